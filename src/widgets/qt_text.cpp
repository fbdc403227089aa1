/*
 * Converts between CP949 and QString through a UTF-8 string, using the text module's codec. Empty
 * input returns at once, without calling that module.
 */
#include "widgets/qt_text.h"

#include "text/cp949.h"

namespace moxe::widgets {

QString toQ(std::string_view cp949) {
    if (cp949.empty())
        return {};
    const std::string utf8 = text::toUtf8(cp949);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string fromQ(const QString& text) {
    if (text.isEmpty())
        return {};
    const QByteArray utf8 = text.toUtf8();
    return text::fromUtf8(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

} // namespace moxe::widgets
