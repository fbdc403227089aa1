/*
 * Carries out the platform dialog requests with modal QMessageBoxes. Texts arrive as CP949 and are
 * converted with toQ. installQtDialogs hands a function-local static service to the platform
 * layer, so the service lives until exit, and calling it again installs that same object again.
 */
#include "widgets/qt_dialogs.h"

#include "widgets/qt_text.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace moxe::widgets {
namespace {

QMessageBox::Icon toQtIcon(platform::MsgIcon icon) {
    switch (icon) {
    case platform::MsgIcon::Information:
        return QMessageBox::Information;
    case platform::MsgIcon::Warning:
        return QMessageBox::Warning;
    case platform::MsgIcon::Error:
        return QMessageBox::Critical;
    case platform::MsgIcon::Question:
        return QMessageBox::Question;
    case platform::MsgIcon::None:
        break;
    }
    // MsgIcon::None, and any value the switch does not list, shows no icon.
    return QMessageBox::NoIcon;
}

} // namespace

void QtDialogs::messageBox(std::string_view caption, std::string_view text,
                           platform::MsgIcon icon) {
    QMessageBox box(toQtIcon(icon), toQ(caption), toQ(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

void QtDialogs::errorDialog(std::string_view text) {
    // The caption is fixed and the text passed in is the body.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), toQ(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    // Setting the text by hand overrides the button's translated text.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
}

void installQtDialogs() {
    static QtDialogs service;
    platform::setDialogs(&service);
}

} // namespace moxe::widgets
