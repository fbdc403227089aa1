#pragma once
// Texts for the operator's terminal: counts with their digits grouped, and outside values
// made harmless to show.
#include <cstdint>
#include <string>
#include <string_view>

namespace moxe::cli {

// A count with a comma between groups of three digits: 1234567 gives "1,234,567".
std::string grouped(std::int64_t n);

// The UTF-8 text with every control character shown escaped instead of acted on: C0 controls
// and DEL as \xNN ("\x1B" for ESC), C1 controls as \u0080..\u009F, and a byte that is not
// UTF-8 as \xNN. A value from a file or a peer can then neither move the cursor, change
// colours nor retitle the terminal when it is echoed in a message.
std::string terminalSafe(std::string_view utf8);

} // namespace moxe::cli
