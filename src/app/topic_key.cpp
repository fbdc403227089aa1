#include "app/topic_key.h"

#include "platform/ini_file.h"
#include "text/bytes.h"

namespace moxe::app {
namespace {

// Columns `first` to `last` (from 1, inclusive) of `item`, as far as the item reaches.
std::string_view columns(std::string_view item, std::size_t first, std::size_t last) {
    if (item.size() < first)
        return {};
    return item.substr(first - 1, last - first + 1);
}

} // namespace

std::int32_t StrToInt(std::string_view text) {
    if (const auto value = platform::parseInt32(text))
        return *value;
    throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
}

TopicKey readTopicItem(std::string_view item) {
    TopicKey key;
    key.workDate = text::trimmed(columns(item, 101, 110));
    key.workSeq = StrToInt(text::trim(columns(item, 111, 113)));
    return key;
}

} // namespace moxe::app
