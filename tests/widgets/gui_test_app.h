#pragma once
// The QApplication of a GUI test process: the windows' application class (with the general
// error report), on the offscreen platform unless another one was chosen.
#include "widgets/error_report.h"

#include <QByteArray>

namespace moxe::test {

inline widgets::Application& guiApp() {
    static int argc = 1;
    static char arg0[] = "moxe-gui-test";
    static char* argv[] = {arg0, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: Qt's device registry may go before it at exit.
    static auto* app = new widgets::Application(argc, argv);
    return *app;
}

} // namespace moxe::test
