/*
 * Converts each recorded box's text from CP949 to UTF-8, in recording order.
 */
#include "support/recording_dialogs.h"

#include "text/cp949.h"

namespace moxe::test {

std::vector<std::string> RecordingDialogs::textsUtf8() const {
    std::vector<std::string> out;
    for (const auto& b : boxes)
        out.push_back(text::toUtf8(b.text));
    return out;
}

} // namespace moxe::test
