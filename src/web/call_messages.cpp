/*
 * Implements the dialog service for a server: each message box's raw CP949 text is kept in a
 * thread-local slot for the current request, and the box is logged as one UTF-8 line with its line
 * breaks turned into spaces.
 */
#include "web/call_messages.h"

#include "text/cp949.h"
#include "web/log.h"

namespace moxe::web {
namespace {
thread_local std::string t_last;
} // namespace

void CallMessages::messageBox(std::string_view caption, std::string_view text, platform::MsgIcon) {
    t_last.assign(text);
    std::string line = "client: ";
    line += text::toUtf8(caption);
    line += ": ";
    for (char c : text::toUtf8(text))
        line += c == '\r' || c == '\n' ? ' ' : c;
    logLine(line);
}

const std::string& CallMessages::last() {
    return t_last;
}

void CallMessages::clear() {
    t_last.clear();
}

} // namespace moxe::web
