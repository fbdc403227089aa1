#include "widgets/skin_data.h"

#include "platform/paths.h"

#include <QApplication>
#include <QFile>

namespace moxe::widgets {

namespace {
// A style sheet is text of a few kilobytes; a bigger file is not a skin.
constexpr qint64 kMaxSkinSize = 4 * 1024 * 1024;
} // namespace

SkinData::SkinData(QObject* parent) : QObject(parent) {
    setObjectName("SkinData1");
}

SkinData::~SkinData() {
    restore();
}

void SkinData::setSkinFile(const std::string& windowsPath) {
    skinFile_ = windowsPath;
    if (active_)
        update();
}

void SkinData::setActive(bool active) {
    active_ = active;
    update();
}

void SkinData::update() {
    if (!active_) {
        restore();
        return;
    }
    if (!qApp || !platform::fileExists(skinFile_))
        return;
    QFile file(QString::fromStdString(platform::mapPath(skinFile_).string()));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSkinSize)
        return;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return;
    if (!applied_)
        previousSheet_ = qApp->styleSheet();
    qApp->setStyleSheet(QString::fromUtf8(bytes));
    applied_ = true;
}

void SkinData::restore() {
    if (!applied_)
        return;
    if (qApp)
        qApp->setStyleSheet(previousSheet_);
    applied_ = false;
}

} // namespace moxe::widgets
