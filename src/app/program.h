#pragma once
// The program's start, shared by the entry and the start-up measurement: the Korean desktop,
// the dialog service, the application title, and the windows created in their order.
#include "app/main_window.h"
#include "picker/picker_window.h"

#include <memory>

namespace moxe::widgets {
class Application;
}

namespace moxe::app {

struct Program {
    // Created first, the application's main window; closing it ends the event loop.
    std::unique_ptr<Tfm_MOXET250Q> fm_MOXET250Q;
    // The topic picker, created hidden after the main window (and destroyed before it).
    std::unique_ptr<picker::Tfm_MOXET250Q_CHILD> fm_MOXET250Q_CHILD;
};

// Prepares the application and creates the main window and shows it; the event loop is not
// yet run. The topic picker, which stays hidden until the topic button, is created as soon
// as the main window has painted itself once (or at the topic button, should that come
// first), so that the window the operator waits for does not wait for it. Start-up makes no
// service call.
std::unique_ptr<Program> startProgram(widgets::Application& app);

} // namespace moxe::app
