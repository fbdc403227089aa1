// Fuzz target: the importer's checks of single values. The date check must agree with the
// Gregorian rule written out by hand; the code check with its grammar; a text passes only
// when CP949 holds it within its limit, and no check fails or throws on any bytes.
#include "store/value_checks.h"
#include "text/cp949.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool referenceDate(std::string_view s) {
    if (s.size() != 8)
        return false;
    int v[8];
    for (int i = 0; i < 8; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v[i] = s[i] - '0';
    }
    const int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
    const int m = v[4] * 10 + v[5];
    const int d = v[6] * 10 + v[7];
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1900 || m < 1 || m > 12 || d < 1)
        return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

bool referenceCode(std::string_view s) {
    if (s.empty() || s.size() > 10)
        return false;
    const bool digits = s.find_first_not_of("0123456789") == std::string_view::npos;
    const bool stars = s.find_first_not_of('*') == std::string_view::npos;
    return digits || stars;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace moxe::store;
    if (size == 0)
        return 0;
    const std::size_t maxBytes = data[0] % 64;
    const std::string_view value(reinterpret_cast<const char*>(data + 1), size - 1);
    if (isValidDate(value) != referenceDate(value) || isCode(value) != referenceCode(value))
        std::abort();
    const std::string problem = textProblem("column", value, maxBytes);
    std::string cp949;
    bool controls = false;
    for (unsigned char c : value)
        controls = controls || c < 0x20 || c == 0x7F;
    const bool passes = !value.empty() && !controls && moxe::text::tryFromUtf8(value, cp949) &&
                        cp949.size() <= maxBytes;
    if (problem.empty() != passes)
        std::abort();
    return 0;
}
