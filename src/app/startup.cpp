/*
 * Prepares the Korean desktop: the default locale, font substitutions so that the layouts' Gulim
 * families, by Latin or Hangul name, are drawn with Nanum fonts, and Qt's Korean qtbase
 * translation. The translator is parented to app; when it cannot load, it is deleted at once and
 * false is returned.
 */
#include "app/startup.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace moxe::app {

bool setupKoreanDesktop(QApplication& app) {
    const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
    QLocale::setDefault(korean);

    QFont::insertSubstitution(QString::fromLatin1(kWindowFont), QStringLiteral("NanumGothic"));
    QFont::insertSubstitution(QStringLiteral("굴림"), QStringLiteral("NanumGothic"));
    QFont::insertSubstitution(QString::fromLatin1(kBannerFont),
                              QStringLiteral("NanumGothicCoding"));
    QFont::insertSubstitution(QStringLiteral("굴림체"), QStringLiteral("NanumGothicCoding"));

    auto* translator = new QTranslator(&app);
    if (!translator->load(korean, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace moxe::app
