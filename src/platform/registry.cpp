#include "platform/registry.h"

#include "platform/root.h"
#include "text/bytes.h"
#include "text/cp949.h"

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace moxe::platform {

namespace {

struct Value {
    std::string upperName;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct KeyData {
    std::vector<Value> values;
};

// One reading of registry.reg: keys by their full path in capitals ("HKEY_LOCAL_MACHINE\A\B").
struct Hive {
    std::map<std::string, KeyData> keys;
};

constexpr std::string_view kRootNames[] = {
    "HKEY_CLASSES_ROOT",  "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS", "",
    "HKEY_CURRENT_CONFIG"};
// A registry file bigger than this is not one we wrote; reading it would only waste memory.
constexpr std::uintmax_t kMaxFileSize = 16 * 1024 * 1024;

std::optional<std::string_view> rootName(HKEY key) {
    auto v = reinterpret_cast<std::uintptr_t>(key);
    if (v < 0x80000000u || v > 0x80000005u)
        return std::nullopt;
    std::string_view name = kRootNames[v - 0x80000000u];
    if (name.empty())
        return std::nullopt;
    return name;
}

bool isKnownRoot(std::string_view upper) {
    for (auto name : kRootNames)
        if (!name.empty() && name == upper)
            return true;
    return false;
}

std::string_view trimRight(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20)
        s.remove_suffix(1);
    return s;
}

std::string_view trimLeft(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20)
        s.remove_prefix(1);
    return s;
}

// Splits a key path at backslashes; false when a component is empty.
bool splitKeyPath(std::string_view path, std::vector<std::string_view>& parts) {
    parts.clear();
    size_t pos = 0;
    while (true) {
        size_t bs = path.find('\\', pos);
        std::string_view part =
            path.substr(pos, bs == std::string_view::npos ? std::string_view::npos : bs - pos);
        if (part.empty())
            return false;
        parts.push_back(part);
        if (bs == std::string_view::npos)
            return true;
        pos = bs + 1;
    }
}

// A quoted text starting at s[0] == '"', with \" and \\ escapes. Returns the text and moves
// `s` past the closing quote; nothing for an unterminated text or an unknown escape.
std::optional<std::string> parseQuoted(std::string_view& s) {
    std::string out;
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

std::optional<std::uint32_t> parseHexNumber(std::string_view s, size_t maxDigits) {
    if (s.empty() || s.size() > maxDigits)
        return std::nullopt;
    std::uint32_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        v = v * 16 + static_cast<std::uint32_t>(d);
    }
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

std::optional<Value> parseValueData(std::string_view data) {
    Value v;
    if (!data.empty() && data.front() == '"') {
        auto textValue = parseQuoted(data);
        if (!textValue || !text::trim(data).empty())
            return std::nullopt;
        v.type = REG_SZ;
        v.data.assign(textValue->begin(), textValue->end());
        v.data.push_back(0);
        return v;
    }
    std::string lower;
    for (char c : data.substr(0, std::min<size_t>(data.size(), 16)))
        lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    std::string_view head = lower;
    if (head.starts_with("dword:")) {
        auto n = parseHexNumber(text::trim(data.substr(6)), 8);
        if (!n)
            return std::nullopt;
        v.type = REG_DWORD;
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
    explicit HiveParser(Hive& hive) : hive_(hive) {}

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
        if (!isKnownRoot(path))
            return;
        if (remove) {
            // Drops the key with everything below it.
            for (size_t i = 1; i < parts.size(); ++i)
                path += '\\' + text::asciiUpper(parts[i]);
            if (parts.size() == 1)
                return;
            std::string below = path + '\\';
            for (auto it = hive_.keys.begin(); it != hive_.keys.end();)
                it = (it->first == path || it->first.starts_with(below)) ? hive_.keys.erase(it)
                                                                         : std::next(it);
            return;
        }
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
        line = trimLeft(line);
        if (line.empty() || line.front() != '=')
            return;
        line = text::trim(line.substr(1));
        std::string upper = text::asciiUpper(name);
        auto& values = current_->values;
        auto existing = values.end();
        for (auto it = values.begin(); it != values.end(); ++it)
            if (it->upperName == upper)
                existing = it;
        if (line == "-") {
            if (existing != values.end())
                values.erase(existing);
            return;
        }
        auto v = parseValueData(line);
        if (!v)
            return;
        v->upperName = std::move(upper);
        if (existing != values.end())
            *existing = std::move(*v);
        else
            values.push_back(std::move(*v));
    }

    Hive& hive_;
    KeyData* current_ = nullptr;
};

std::shared_ptr<const Hive> loadHive() {
    auto hive = std::make_shared<Hive>();
    std::filesystem::path file = systemRoot() / "registry.reg";
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    if (ec || size > kMaxFileSize)
        return hive;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return hive;
    std::ostringstream ss;
    ss << in.rdbuf();
    std::string content = ss.str();
    if (content.starts_with("\xEF\xBB\xBF"))
        content = text::fromUtf8(std::string_view(content).substr(3));

    HiveParser parser(*hive);
    bool sawHeader = false;
    std::string logical;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string::npos)
            end = content.size();
        std::string_view raw = trimRight(std::string_view(content).substr(pos, end - pos));
        pos = end + 1;
        if (!logical.empty())
            raw = trimLeft(raw);
        // A trailing backslash continues the line (long hex lists).
        if (!raw.empty() && raw.back() == '\\') {
            logical.append(raw.substr(0, raw.size() - 1));
            continue;
        }
        logical.append(raw);
        std::string_view line = text::trim(logical);
        if (!sawHeader) {
            if (!line.empty()) {
                if (line != "REGEDIT4" && line != "Windows Registry Editor Version 5.00")
                    return std::make_shared<Hive>(); // not a registry file: nothing in it
                sawHeader = true;
            }
        } else {
            parser.line(line);
        }
        logical.clear();
    }
    if (sawHeader && !logical.empty())
        parser.line(logical);
    return hive;
}

} // namespace

struct RegKeyHandle {
    std::shared_ptr<const Hive> hive;
    std::string path;
};

namespace {

std::mutex g_mutex;
std::unordered_set<HKEY> g_open;

// The hive and path behind a handle; false for a handle that is neither a root nor open.
bool resolve(HKEY key, std::shared_ptr<const Hive>& hive, std::string& path) {
    if (auto root = rootName(key)) {
        hive = nullptr;
        path = std::string(*root);
        return true;
    }
    std::lock_guard lock(g_mutex);
    if (!g_open.count(key))
        return false;
    hive = key->hive;
    path = key->path;
    return true;
}

// Rights that would change a key; the registry file is never written.
constexpr REGSAM kChangeRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK |
                                 DELETE_ACCESS | WRITE_DAC | WRITE_OWNER | 0x40000000u /*GW*/ |
                                 0x10000000u /*GA*/;

} // namespace

LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD, REGSAM desired, HKEY* result) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::shared_ptr<const Hive> hive;
    std::string path;
    if (!resolve(key, hive, path))
        return ERROR_INVALID_HANDLE;
    if (!hive)
        hive = loadHive();

    std::string_view sub = subKey ? std::string_view(subKey) : std::string_view();
    if (!sub.empty() && sub.front() == '\\')
        return ERROR_BAD_PATHNAME;
    if (!sub.empty() && sub.back() == '\\')
        sub.remove_suffix(1);
    if (!sub.empty()) {
        std::vector<std::string_view> parts;
        if (!splitKeyPath(sub, parts))
            return ERROR_FILE_NOT_FOUND;
        for (auto part : parts)
            path += '\\' + text::asciiUpper(part);
        if (!hive->keys.count(path))
            return ERROR_FILE_NOT_FOUND;
    }
    if (desired & kChangeRights)
        return ERROR_ACCESS_DENIED;

    auto* handle = new RegKeyHandle{std::move(hive), std::move(path)};
    {
        std::lock_guard lock(g_mutex);
        g_open.insert(handle);
    }
    *result = handle;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size) {
    if (reserved || (data && !size))
        return ERROR_INVALID_PARAMETER;
    std::shared_ptr<const Hive> hive;
    std::string path;
    if (!resolve(key, hive, path))
        return ERROR_INVALID_HANDLE;
    if (!hive)
        hive = loadHive();
    auto it = hive->keys.find(path);
    if (it == hive->keys.end())
        return ERROR_FILE_NOT_FOUND;
    std::string upper = text::asciiUpper(name ? std::string_view(name) : std::string_view());
    for (const Value& v : it->second.values) {
        if (v.upperName != upper)
            continue;
        if (type)
            *type = v.type;
        auto needed = static_cast<DWORD>(v.data.size());
        if (data) {
            if (*size < needed) {
                *size = needed;
                return ERROR_MORE_DATA;
            }
            if (needed)
                std::memcpy(data, v.data.data(), needed);
        }
        if (size)
            *size = needed;
        return ERROR_SUCCESS;
    }
    return ERROR_FILE_NOT_FOUND;
}

LONG RegCloseKey(HKEY key) {
    if (rootName(key))
        return ERROR_SUCCESS;
    {
        std::lock_guard lock(g_mutex);
        if (!g_open.erase(key))
            return ERROR_INVALID_HANDLE;
    }
    delete key;
    return ERROR_SUCCESS;
}

} // namespace moxe::platform
