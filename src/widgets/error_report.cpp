#include "widgets/error_report.h"

#include "platform/dialogs.h"
#include "text/cp949.h"

#include <exception>
#include <string>

namespace moxe::widgets {
namespace {

const std::string& unknownErrorText() {
    static const std::string text = text::cp949("알 수 없는 오류가 발생했습니다.");
    return text;
}

// Reports the exception in flight. Must be called from a catch block.
void reportCurrentException() noexcept {
    try {
        try {
            throw;
        } catch (const std::exception& e) {
            platform::reportError(e);
        } catch (...) {
            platform::reportError(unknownErrorText());
        }
    } catch (...) {
        // A dialog service that fails while reporting leaves nothing more to tell.
    }
}

} // namespace

void runGuarded(const std::function<void()>& handler) noexcept {
    try {
        handler();
    } catch (...) {
        reportCurrentException();
    }
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportCurrentException();
    }
    return false;
}

} // namespace moxe::widgets
