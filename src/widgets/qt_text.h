#pragma once
// The one crossing between the system's CP949 byte text and Qt's QString. Widgets take and
// give QString; everything behind them holds CP949 std::string.
#include <QString>

#include <string>
#include <string_view>

namespace moxe::widgets {

// CP949 bytes to a QString; bytes that are not valid CP949 show as U+FFFD. Never throws.
QString toQ(std::string_view cp949);

// A QString to CP949 bytes; characters that CP949 cannot hold become '?'. Never throws.
std::string fromQ(const QString& text);

} // namespace moxe::widgets
