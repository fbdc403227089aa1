#pragma once
// The dialog service of the windows: modal QMessageBoxes with one OK button, whose text comes
// from Qt's own translation (확인 once the Korean translation is loaded), but for the
// error-kind dialog, whose button says "OK" as the windowing layer's own dialog does.
#include "platform/dialogs.h"

namespace moxe::widgets {

class QtDialogs : public platform::DialogService {
public:
    // Shows a modal box owned by the active window (none when no window is active) and returns
    // when the operator has closed it.
    void messageBox(std::string_view caption, std::string_view text,
                    platform::MsgIcon icon) override;
    // The error-kind dialog keeps its button "OK" under the Korean translation.
    void errorDialog(std::string_view text) override;
};

// Makes a process-wide QtDialogs the dialog service in force. Call after the QApplication
// exists.
void installQtDialogs();

} // namespace moxe::widgets
