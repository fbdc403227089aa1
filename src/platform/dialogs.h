#pragma once
// The dialog service: every message box of the program goes through it. The platform layer
// only declares it; the windows install the Qt implementation, the command-line tools one
// that writes to standard error, and tests a recorder that answers at once.
// Texts are CP949 bytes.
#include <exception>
#include <string>
#include <string_view>

namespace moxe::platform {

enum class MsgIcon { None, Information, Warning, Error, Question };

class DialogService {
public:
    virtual ~DialogService() = default;
    // A modal box with one OK button. Returns when the operator has closed it.
    virtual void messageBox(std::string_view caption, std::string_view text, MsgIcon icon) = 0;
    // The windowing layer's error-kind dialog: caption "Error", the error icon and a button
    // "OK" that no translation changes. By default a messageBox of that caption and icon.
    virtual void errorDialog(std::string_view text);
};

// The service in force; never null (the default writes to standard error).
DialogService& dialogs();
// Installs a service (not owned); nullptr restores the default.
void setDialogs(DialogService* service);

// A plain message box: the application title as caption, no icon, one OK button.
void showMessage(std::string_view text);
// The windowing layer's error-kind dialog: caption "Error", error icon, one OK button.
void showErrorDialog(std::string_view text);
// The application's general error report for an error that ended an action: a box with an
// error icon captioned with the application title, showing the error's text.
void reportError(const std::exception& e);
void reportError(std::string_view text);

// The application title (CP949), the caption of plain message boxes.
const std::string& applicationTitle();
void setApplicationTitle(std::string_view title);

// Writes each box to standard error as "caption: text" in UTF-8.
class StderrDialogs : public DialogService {
public:
    void messageBox(std::string_view caption, std::string_view text, MsgIcon icon) override;
};

} // namespace moxe::platform
