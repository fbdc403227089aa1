#pragma once
// Reading the topic item of the topic box: the survey's key by byte columns (CP949), as the
// criteria load and the statistics inquiry send it.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace moxe::app {

// A text that is no whole number where the window needs one: "'<text>' is not a valid
// integer value". It ends the action and reaches the general error report.
class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole number `text` writes, as Windows' integer conversion reads it (optional blanks
// and sign, decimal or 0x/$ hexadecimal digits, within 32 bits). Raises ConvertError for
// anything else, the empty text too.
std::int32_t StrToInt(std::string_view text);

struct TopicKey {
    std::string workDate;     // columns 101-110, trimmed
    std::int32_t workSeq = 0; // columns 111-113, trimmed, as a number
};

// The key of a topic item. A column range past the item's end reads as empty. Raises
// ConvertError when columns 111-113 hold no whole number.
TopicKey readTopicItem(std::string_view item);

} // namespace moxe::app
