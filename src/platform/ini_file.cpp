/*
 * Reads an INI file once, whole, and parses it into sections kept in file order, each holding its
 * key and value entries in order. Every lookup then scans those lists, matching names without
 * regard to ASCII case. readString and readInteger both go through find, which stops at the first
 * section of a name. readInteger turns the text into a number with parseInt32 and falls back to
 * the caller's default when that fails.
 */
#include "platform/ini_file.h"

#include "platform/paths.h"
#include "text/bytes.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace moxe::platform {

IniFile::IniFile(std::string_view windowsPath) : IniFile(mapPath(windowsPath)) {}

IniFile::IniFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file leaves sections_ empty, so every later read gives its default.
    if (!in)
        return;
    std::ostringstream ss;
    ss << in.rdbuf();
    parse(ss.str());
}

IniFile IniFile::fromText(std::string_view content) {
    IniFile f;
    f.parse(content);
    return f;
}

void IniFile::parse(std::string_view content) {
    Section* current = nullptr;
    size_t pos = 0;
    // "<=" also takes a last line with no newline. After a final newline, the one extra empty line
    // this yields is skipped.
    while (pos <= content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string_view::npos)
            end = content.size();
        std::string_view line = text::trim(content.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            // Without "]" the name runs to the end of the line, so "[Main" names section "Main". A
            // repeated name adds another section, which sections() lists again but find never
            // reaches.
            std::string_view name = text::trim(
                line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
            sections_.push_back(Section{std::string(name), {}});
            current = &sections_.back();
            continue;
        }
        // Key lines above the first section header are dropped.
        if (!current)
            continue;
        // Only the first "=" splits the line, so "a=b=c" gives key "a" and value "b=c".
        size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string_view key = text::trim(line.substr(0, eq));
        std::string_view value = text::trim(line.substr(eq + 1));
        // Quotes come off only as a pair: ` Key = "x y" ` gives `x y`, while `"x` stays as
        // written.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        current->entries.push_back(Entry{std::string(key), std::string(value)});
    }
}

std::vector<std::string> IniFile::sections() const {
    std::vector<std::string> names;
    names.reserve(sections_.size());
    for (const auto& s : sections_)
        names.push_back(s.name);
    return names;
}

bool IniFile::sectionExists(std::string_view section) const {
    for (const auto& s : sections_)
        if (text::equalsIgnoreAsciiCase(s.name, section))
            return true;
    return false;
}

std::optional<std::string> IniFile::find(std::string_view section, std::string_view key) const {
    // Windows looks at the first section of a name, then the first key of a name in it.
    for (const auto& s : sections_) {
        if (!text::equalsIgnoreAsciiCase(s.name, section))
            continue;
        for (const auto& e : s.entries)
            if (text::equalsIgnoreAsciiCase(e.key, key))
                return e.value;
        return std::nullopt;
    }
    return std::nullopt;
}

bool IniFile::valueExists(std::string_view section, std::string_view key) const {
    return find(section, key).has_value();
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view def) const {
    auto v = find(section, key);
    return v ? *v : std::string(def);
}

std::int32_t IniFile::readInteger(std::string_view section, std::string_view key,
                                  std::int32_t def) const {
    auto v = find(section, key);
    if (!v)
        return def;
    auto n = parseInt32(*v);
    return n ? *n : def;
}

std::optional<std::int32_t> parseInt32(std::string_view s) {
    s = text::trim(s);
    bool negative = false;
    // At most one sign is taken off here, for example "-12" gives -12 and "+7" gives 7.
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    // The length checks leave a bare "0x" or "$" untouched, so it then fails as decimal digits and
    // gives nothing. "$1F" and "0x1F" both give 31.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    } else if (s.size() > 1 && s[0] == '$') {
        base = 16;
        s.remove_prefix(1);
    }
    // One sign at most, and only in front: the digits are read unsigned, so "--5", "+-5" and
    // "0x-5" are no numbers.
    std::uint64_t magnitude = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    if (s.empty() || ec != std::errc() || ptr != s.data() + s.size())
        return std::nullopt;
    // 2147483648, the size of INT32_MIN: "-2147483648" is accepted, while "2147483648" without a
    // sign fails the positive check below.
    constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 31; // of INT32_MIN
    if (negative)
        return magnitude <= kMinMagnitude
                   ? std::optional(static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude)))
                   : std::nullopt;
    if (magnitude <= INT32_MAX)
        return static_cast<std::int32_t>(magnitude);
    // Hexadecimal text is a bit pattern: 0xFFFFFFFF is -1, as Windows reads it.
    if (base == 16 && magnitude <= UINT32_MAX)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
    return std::nullopt;
}

} // namespace moxe::platform
