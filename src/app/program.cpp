#include "app/program.h"

#include "app/app_texts.h"
#include "app/startup.h"
#include "platform/dialogs.h"
#include "widgets/error_report.h"
#include "widgets/qt_dialogs.h"

namespace moxe::app {

Program startProgram(widgets::Application& app) {
    setupKoreanDesktop(app);
    widgets::installQtDialogs();
    platform::setApplicationTitle(texts().applicationTitle);

    Program program;
    program.fm_MOXET250Q = std::make_unique<Tfm_MOXET250Q>();

    // ---- The topic picker fm_MOXET250Q_CHILD is created here, hidden, once it exists. ----

    program.fm_MOXET250Q->show();
    return program;
}

} // namespace moxe::app
