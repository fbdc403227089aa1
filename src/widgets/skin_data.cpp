#include "widgets/skin_data.h"

#include "platform/paths.h"

#include <QApplication>
#include <QFile>

#include <optional>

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

namespace {

// The style sheet of a skin file, or nothing when it cannot be a skin.
std::optional<QString> readSkin(const std::string& windowsPath) {
    if (!platform::fileExists(windowsPath))
        return std::nullopt;
    QFile file(QString::fromStdString(platform::mapPath(windowsPath).string()));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSkinSize)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

} // namespace

void SkinData::update() {
    if (!active_) {
        restore();
        return;
    }
    if (!qApp)
        return;
    const std::optional<QString> sheet = readSkin(skinFile_);
    if (!sheet)
        return;
    if (!applied_)
        previousSheet_ = qApp->styleSheet();
    // Applied early by prepareSkin: setting it again would only polish every control anew.
    if (qApp->styleSheet() != *sheet)
        qApp->setStyleSheet(*sheet);
    applied_ = true;
}

void SkinData::prepareSkin(const std::string& windowsPath) {
    if (!qApp)
        return;
    if (const std::optional<QString> sheet = readSkin(windowsPath))
        qApp->setStyleSheet(*sheet);
}

void SkinData::restore() {
    if (!applied_)
        return;
    if (qApp && qApp->styleSheet() != previousSheet_)
        qApp->setStyleSheet(previousSheet_);
    applied_ = false;
}

} // namespace moxe::widgets
