/*
 * Parses REGEDIT-format text into a RegistryHive that maps upper-case key paths to their value
 * lists. parseRegistryFile joins continued lines, checks the header and feeds each logical line to
 * a HiveParser. The parser tracks the key named by the latest key line and adds, replaces or
 * removes values under it. parseValueData turns the text after "=" into a kind and raw bytes. A
 * line that fails to parse is skipped, not reported. splitKeyPath and rootKeyName are shared with
 * the registry calls, which build the same upper-case paths for lookups.
 */
#include "platform/registry_file.h"

#include "text/bytes.h"
#include "text/cp949.h"

#include <charconv>
#include <optional>

namespace moxe::platform {
namespace {

// Indexed by a root handle's offset from 0x80000000. The empty slot keeps handle 0x80000004 from
// naming any root.
constexpr std::string_view kRootNames[] = {
    "HKEY_CLASSES_ROOT",  "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS", "",
    "HKEY_CURRENT_CONFIG"};
bool isKnownRoot(std::string_view upper) {
    for (auto name : kRootNames)
        if (!name.empty() && name == upper)
            return true;
    return false;
}

// A quoted text starting at s[0] == '"', with \" and \\ escapes. Returns the text and moves
// `s` past the closing quote; nothing for an unterminated text or an unknown escape.
std::optional<std::string> parseQuoted(std::string_view& s) {
    std::string out;
    // For input `"a\"b" x` this returns `a"b` and leaves s at ` x`. Running out of input before a
    // closing quote gives nothing.
    for (size_t i = 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            s.remove_prefix(i + 1);
            return out;
        }
        if (c == '\\') {
            if (i + 1 >= s.size())
                return std::nullopt;
            char next = s[i + 1];
            if (next != '"' && next != '\\')
                return std::nullopt;
            out += next;
            ++i;
            continue;
        }
        // A lead byte takes its trail byte with it, whatever that byte is.
        if (text::isLeadByte(static_cast<unsigned char>(c)) && i + 1 < s.size()) {
            out += c;
            out += s[++i];
            continue;
        }
        out += c;
    }
    return std::nullopt;
}

// Up to `maxDigits` hexadecimal digits and nothing else (no sign, no prefix).
std::optional<std::uint32_t> parseHexNumber(std::string_view s, size_t maxDigits) {
    std::uint32_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    // For an unsigned target, from_chars reads no sign and no "0x", so only bare digits pass. A
    // maxDigits of 2 rejects "1ff" as a byte.
    if (s.empty() || s.size() > maxDigits || ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

// "41,00,42" (blanks allowed around bytes; an empty list is zero bytes).
std::optional<std::vector<BYTE>> parseHexBytes(std::string_view s) {
    std::vector<BYTE> out;
    s = text::trim(s);
    if (s.empty())
        return out;
    size_t pos = 0;
    while (true) {
        // " 41 , 0a,ff" gives the bytes 41, 0A and FF. A trailing comma leaves an empty item,
        // which fails the whole list.
        size_t comma = s.find(',', pos);
        std::string_view item = text::trim(
            s.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
        auto b = parseHexNumber(item, 2);
        if (!b)
            return std::nullopt;
        out.push_back(static_cast<BYTE>(*b));
        if (comma == std::string_view::npos)
            return out;
        pos = comma + 1;
    }
}

std::optional<RegistryValue> parseValueData(std::string_view data) {
    RegistryValue v;
    if (!data.empty() && data.front() == '"') {
        auto textValue = parseQuoted(data);
        // Anything but blanks after the closing quote rejects the data. `"ab"` gives REG_SZ bytes
        // a, b, 0 (size 3), while `"ab"x` gives nothing.
        if (!textValue || !text::trim(data).empty())
            return std::nullopt;
        v.type = REG_SZ;
        v.data.assign(textValue->begin(), textValue->end());
        v.data.push_back(0);
        return v;
    }
    std::string lower;
    // Only the head is lowered, so the prefix tests match "DWORD:" or "Hex(2):" as well, while the
    // digits are read from the original text.
    for (char c : data.substr(0, std::min<size_t>(data.size(), 16)))
        lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    std::string_view head = lower;
    if (head.starts_with("dword:")) {
        auto n = parseHexNumber(text::trim(data.substr(6)), 8);
        if (!n)
            return std::nullopt;
        v.type = REG_DWORD;
        // The number is stored least significant byte first: dword:0000001f gives 1f 00 00 00.
        for (int i = 0; i < 4; ++i)
            v.data.push_back(static_cast<BYTE>((*n >> (8 * i)) & 0xFF));
        return v;
    }
    std::string_view list;
    if (head.starts_with("hex:")) {
        v.type = REG_BINARY;
        list = data.substr(4);
    } else if (head.starts_with("hex(")) {
        size_t close = data.find(')');
        // The ")" must be followed directly by ":". "hex(7):41,00" takes kind 7 and the bytes
        // after the colon.
        if (close == std::string_view::npos || close + 1 >= data.size() || data[close + 1] != ':')
            return std::nullopt;
        auto kind = parseHexNumber(data.substr(4, close - 4), 8);
        if (!kind)
            return std::nullopt;
        v.type = *kind;
        list = data.substr(close + 2);
    } else {
        return std::nullopt;
    }
    auto bytes = parseHexBytes(list);
    if (!bytes)
        return std::nullopt;
    v.data = std::move(*bytes);
    return v;
}

class HiveParser {
public:
    explicit HiveParser(RegistryHive& hive) : hive_(hive) {}

    void line(std::string_view line) {
        line = text::trim(line);
        if (line.empty() || line.front() == ';')
            return;
        if (line.front() == '[')
            keyLine(line);
        else
            valueLine(line);
    }

private:
    void keyLine(std::string_view line) {
        // Cleared first, so value lines after a key line rejected below are dropped instead of
        // landing in the previous key.
        current_ = nullptr;
        if (line.back() != ']')
            return;
        std::string_view inner = line.substr(1, line.size() - 2);
        bool remove = !inner.empty() && inner.front() == '-';
        if (remove)
            inner.remove_prefix(1);
        std::vector<std::string_view> parts;
        if (!splitKeyPath(inner, parts))
            return;
        std::string path = text::asciiUpper(parts[0]);
        // Only the five named roots are accepted. A path under any other first name is ignored
        // together with its values.
        if (!isKnownRoot(path))
            return;
        if (remove) {
            // Drops the key with everything below it.
            for (size_t i = 1; i < parts.size(); ++i)
                path += '\\' + text::asciiUpper(parts[i]);
            // A removal line naming only a root removes nothing.
            if (parts.size() == 1)
                return;
            // The separator protects a sibling that shares the prefix: removing ...\FOO keeps
            // ...\FOOBAR.
            std::string below = path + '\\';
            for (auto it = hive_.keys.begin(); it != hive_.keys.end();)
                it = (it->first == path || it->first.starts_with(below)) ? hive_.keys.erase(it)
                                                                         : std::next(it);
            return;
        }
        // operator[] creates a missing key empty and leaves an existing one's values untouched, so
        // listing a key a second time adds to it.
        hive_.keys[path];
        for (size_t i = 1; i < parts.size(); ++i) {
            path += '\\' + text::asciiUpper(parts[i]);
            hive_.keys[path]; // a listed key implies its parents
        }
        current_ = &hive_.keys[path];
    }

    void valueLine(std::string_view line) {
        if (!current_)
            return;
        std::string name;
        // "@" names the default value, which keeps the empty name.
        if (line.front() == '@') {
            line.remove_prefix(1);
        } else if (line.front() == '"') {
            auto quoted = parseQuoted(line);
            if (!quoted)
                return;
            name = std::move(*quoted);
        } else {
            return;
        }
        line = text::trimLeft(line);
        if (line.empty() || line.front() != '=')
            return;
        line = text::trim(line.substr(1));
        std::string upper = text::asciiUpper(name);
        auto& values = *current_;
        auto existing = values.end();
        // The replace-or-append step below keeps names unique within a key, so at most one entry
        // can match.
        for (auto it = values.begin(); it != values.end(); ++it)
            if (it->upperName == upper)
                existing = it;
        // `"Name"=-` deletes the value. Deleting a value that is not there does nothing.
        if (line == "-") {
            if (existing != values.end())
                values.erase(existing);
            return;
        }
        auto v = parseValueData(line);
        // Data that does not parse leaves any earlier value of that name in place.
        if (!v)
            return;
        v->upperName = std::move(upper);
        // A replaced value keeps its original position in the list.
        if (existing != values.end())
            *existing = std::move(*v);
        else
            values.push_back(std::move(*v));
    }

    RegistryHive& hive_;
    std::vector<RegistryValue>* current_ = nullptr;
};

} // namespace

bool splitKeyPath(std::string_view path, std::vector<std::string_view>& parts) {
    parts.clear();
    size_t pos = 0;
    while (true) {
        size_t bs = path.find('\\', pos);
        std::string_view part =
            path.substr(pos, bs == std::string_view::npos ? std::string_view::npos : bs - pos);
        // An empty, leading, trailing or doubled backslash gives an empty part. "A\B" splits into
        // A and B, while "A\\B" fails.
        if (part.empty())
            return false;
        parts.push_back(part);
        if (bs == std::string_view::npos)
            return true;
        pos = bs + 1;
    }
}

std::string_view rootKeyName(HKEY key) {
    const auto v = reinterpret_cast<std::uintptr_t>(key);
    // Values outside the six root slots give an empty name, which callers take as "not a root".
    if (v < 0x80000000u || v > 0x80000005u)
        return {};
    return kRootNames[v - 0x80000000u];
}

RegistryHive parseRegistryFile(std::string content) {
    // Content that starts with a UTF-8 byte order mark is taken as UTF-8. The mark is dropped and
    // the rest converted to CP949, which the parser expects.
    if (content.starts_with("\xEF\xBB\xBF"))
        content = text::fromUtf8(std::string_view(content).substr(3));

    RegistryHive hive;
    HiveParser parser(hive);
    bool sawHeader = false;
    std::string logical;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string::npos)
            end = content.size();
        std::string_view raw = text::trimRight(std::string_view(content).substr(pos, end - pos));
        pos = end + 1;
        // A continuation line loses its leading blanks: "hex:41,\" followed by "  42" joins into
        // "hex:41,42".
        if (!logical.empty())
            raw = text::trimLeft(raw);
        // A trailing backslash continues the line (long hex lists).
        if (!raw.empty() && raw.back() == '\\') {
            logical.append(raw.substr(0, raw.size() - 1));
            continue;
        }
        logical.append(raw);
        std::string_view line = text::trim(logical);
        // Blank lines before the header are allowed. The first non-blank logical line must be one
        // of the two headers, or the whole file yields an empty hive.
        if (!sawHeader) {
            if (!line.empty()) {
                if (line != "REGEDIT4" && line != "Windows Registry Editor Version 5.00")
                    return {}; // not a registry file: nothing in it
                sawHeader = true;
            }
        } else {
            parser.line(line);
        }
        logical.clear();
    }
    // A file that ends on a continued line still has that last logical line parsed.
    if (sawHeader && !logical.empty())
        parser.line(logical);
    return hive;
}

} // namespace moxe::platform
