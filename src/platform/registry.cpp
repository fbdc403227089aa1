/*
 * Serves the read-only registry calls from a parsed snapshot of registry.reg. Each open from a
 * root key reads and parses the file afresh. The handle it returns holds a shared pointer to that
 * snapshot plus the upper-case key path, and handles opened from it share the same snapshot. Every
 * live handle is recorded in g_open under g_mutex, so resolve and RegCloseKey can tell an open
 * handle from any other pointer before touching it.
 */
#include "platform/registry.h"

#include "platform/registry_file.h"
#include "platform/root.h"
#include "text/bytes.h"

#include <cstring>
#include <fstream>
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

using Hive = RegistryHive;

// A registry file bigger than this is not one we wrote; reading it would only waste memory.
constexpr std::uintmax_t kMaxFileSize = 16 * 1024 * 1024;

std::optional<std::string_view> rootName(HKEY key) {
    const std::string_view name = rootKeyName(key);
    return name.empty() ? std::nullopt : std::optional(name);
}

std::shared_ptr<const Hive> loadHive() {
    const std::filesystem::path file = systemRoot() / "registry.reg";
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    // A missing file, a size query error or a file over the limit all read as an empty registry
    // instead of failing the call.
    if (ec || size > kMaxFileSize)
        return std::make_shared<Hive>();
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::make_shared<Hive>();
    std::ostringstream ss;
    ss << in.rdbuf();
    return std::make_shared<Hive>(parseRegistryFile(std::move(ss).str()));
}

} // namespace

struct RegKeyHandle {
    std::shared_ptr<const Hive> hive;
    std::string path;
};

namespace {

std::mutex g_mutex;
std::unordered_set<HKEY> g_open;

// The hive and path behind a handle (a root key reads the file afresh); false for a handle
// that is neither a root nor open.
bool resolve(HKEY key, std::shared_ptr<const Hive>& hive, std::string& path) {
    // Root pseudo-handles are recognised by value alone and never dereferenced.
    if (auto root = rootName(key)) {
        hive = loadHive();
        path = std::string(*root);
        return true;
    }
    std::lock_guard lock(g_mutex);
    if (!g_open.count(key))
        return false;
    // The shared pointer is copied under the lock, so the snapshot stays alive even if another
    // thread closes this handle right afterwards.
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

    std::string_view sub = subKey ? std::string_view(subKey) : std::string_view();
    // "Software\Foo\" below HKEY_LOCAL_MACHINE loses its trailing backslash and becomes path
    // "HKEY_LOCAL_MACHINE\SOFTWARE\FOO". A doubled backslash fails splitKeyPath and reads as not
    // found.
    if (!sub.empty() && sub.front() == '\\')
        return ERROR_BAD_PATHNAME;
    if (!sub.empty() && sub.back() == '\\')
        sub.remove_suffix(1);
    // An empty sub-key skips the existence check, so a root key opens even when the file lists
    // nothing below it.
    if (!sub.empty()) {
        std::vector<std::string_view> parts;
        if (!splitKeyPath(sub, parts))
            return ERROR_FILE_NOT_FOUND;
        for (auto part : parts)
            path += '\\' + text::asciiUpper(part);
        if (!hive->keys.count(path))
            return ERROR_FILE_NOT_FOUND;
    }
    // The rights check comes after the lookup, so a missing key reports ERROR_FILE_NOT_FOUND even
    // when write rights are asked for.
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
    auto it = hive->keys.find(path);
    if (it == hive->keys.end())
        return ERROR_FILE_NOT_FOUND;
    // A null or empty name matches the "@" default value, which the parser stores under the empty
    // name.
    std::string upper = text::asciiUpper(name ? std::string_view(name) : std::string_view());
    for (const RegistryValue& v : it->second) {
        if (v.upperName != upper)
            continue;
        if (type)
            *type = v.type;
        // A REG_SZ "abc" holds 4 bytes. With *size 3 the call sets *size to 4 and returns
        // ERROR_MORE_DATA, having already filled *type.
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
        // A handle not recorded in g_open, whether already closed or never opened, is rejected
        // here before any delete.
        if (!g_open.erase(key))
            return ERROR_INVALID_HANDLE;
    }
    delete key;
    return ERROR_SUCCESS;
}

} // namespace moxe::platform
