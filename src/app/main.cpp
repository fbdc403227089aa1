// MOXET250Q, survey result statistics by age: the program entry.
#include "app/app_texts.h"
#include "app/main_window.h"
#include "app/startup.h"

#include "platform/dialogs.h"
#include "widgets/error_report.h"
#include "widgets/qt_dialogs.h"

#include <memory>

int main(int argc, char** argv) {
    moxe::widgets::Application app(argc, argv);
    moxe::app::setupKoreanDesktop(app);
    moxe::widgets::installQtDialogs();
    moxe::platform::setApplicationTitle(moxe::app::texts().applicationTitle);

    // Created first, the main window is the application's main window; closing it ends the
    // event loop.
    auto fm_MOXET250Q = std::make_unique<moxe::app::Tfm_MOXET250Q>();

    // ---- The topic picker fm_MOXET250Q_CHILD is created here, hidden, once it exists. ----

    fm_MOXET250Q->show();
    return app.exec();
}
