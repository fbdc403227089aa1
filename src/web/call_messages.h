#pragma once
// The message boxes of the standard call sequence, as a server meets them: nobody is there to
// close a box, so each is logged and kept for the thread that raised it. A request handler
// clears the thread's message before a call and, when the call fails on the client side (the
// monitor unreachable), answers with exactly the text the window would have shown.
#include "platform/dialogs.h"

#include <string>

namespace moxe::web {

class CallMessages : public platform::DialogService {
public:
    void messageBox(std::string_view caption, std::string_view text,
                    platform::MsgIcon icon) override;

    // The last text (CP949) shown on this thread since clear(); empty when none.
    static const std::string& last();
    static void clear();
};

} // namespace moxe::web
