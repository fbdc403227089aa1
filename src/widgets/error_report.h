#pragma once
// The application's general error report: an exception that escapes an action's handler ends
// that action and is shown in a box with an error icon captioned with the application title
// (platform::reportError); the program goes on running.
#include <QApplication>

#include <functional>
#include <utility>

namespace moxe::widgets {

// Runs `handler`; an exception it raises goes to the general error report. Never throws.
void runGuarded(const std::function<void()>& handler) noexcept;

// Wraps a handler for a signal connection so that its exceptions reach the general error
// report instead of unwinding through Qt's event dispatch, e.g.
//   connect(btn, &QToolButton::clicked, this, guarded([this] { btn_InquiryClick(); }));
template <class F> auto guarded(F handler) {
    return [handler = std::move(handler)]() {
        runGuarded(handler);
    };
}

// The application object of the windows. Exceptions that escape an event handler (those not
// wrapped by `guarded`) are caught at the dispatch and reported the same way.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace moxe::widgets
