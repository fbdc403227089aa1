/*
 * Routes every message box through one process-wide service. dialogs() returns the installed
 * service, or the built-in standard-error writer while none is installed. The stored application
 * title is the caption for both plain messages and error reports. Neither global is guarded by a
 * lock.
 */
#include "platform/dialogs.h"

#include "text/cp949.h"

#include <cstdio>

namespace moxe::platform {
namespace {
StderrDialogs g_default;
DialogService* g_service = nullptr;
std::string g_title;
} // namespace

DialogService& dialogs() {
    return g_service ? *g_service : g_default;
}
void setDialogs(DialogService* service) {
    g_service = service;
}

const std::string& applicationTitle() {
    return g_title;
}
void setApplicationTitle(std::string_view title) {
    g_title = title;
}

void showMessage(std::string_view text) {
    dialogs().messageBox(g_title, text, MsgIcon::None);
}
void DialogService::errorDialog(std::string_view text) {
    messageBox("Error", text, MsgIcon::Error);
}

void showErrorDialog(std::string_view text) {
    dialogs().errorDialog(text);
}
void reportError(std::string_view text) {
    dialogs().messageBox(g_title, text, MsgIcon::Error);
}
void reportError(const std::exception& e) {
    reportError(std::string_view(e.what()));
}

void StderrDialogs::messageBox(std::string_view caption, std::string_view text, MsgIcon) {
    std::string line = text::toUtf8(caption);
    // An empty caption, such as an application title that was never set, prints the bare text with
    // no ": " in front.
    if (!line.empty())
        line += ": ";
    line += text::toUtf8(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace moxe::platform
