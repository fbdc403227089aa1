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

    program.fm_MOXET250Q_CHILD = std::make_unique<picker::Tfm_MOXET250Q_CHILD>(
        *program.fm_MOXET250Q->cmb_topic, *program.fm_MOXET250Q);
    program.fm_MOXET250Q->setTopicPicker(program.fm_MOXET250Q_CHILD.get());

    program.fm_MOXET250Q->show();
    return program;
}

} // namespace moxe::app
