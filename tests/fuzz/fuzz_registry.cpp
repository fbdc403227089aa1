// Fuzz target: the registry file. Whatever the bytes, the keys that come out are paths in
// capitals below a root key, without empty components, each with its parents; value names
// are in capitals and unique per key.
#include "platform/registry_file.h"
#include "text/bytes.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace moxe::platform;
    const RegistryHive hive =
        parseRegistryFile(std::string(reinterpret_cast<const char*>(data), size));
    static const std::set<std::string_view> roots = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                                     "HKEY_LOCAL_MACHINE", "HKEY_USERS",
                                                     "HKEY_CURRENT_CONFIG"};
    for (const auto& [path, values] : hive.keys) {
        std::vector<std::string_view> parts;
        if (!splitKeyPath(path, parts) || !roots.contains(parts[0]))
            std::abort();
        if (moxe::text::asciiUpper(path) != path)
            std::abort();
        const std::size_t parent = path.rfind('\\');
        if (parent != std::string::npos && !hive.keys.contains(path.substr(0, parent)))
            std::abort();
        std::set<std::string> names;
        for (const RegistryValue& v : values) {
            if (!names.insert(v.upperName).second)
                std::abort();
            if (moxe::text::asciiUpper(v.upperName) != v.upperName)
                std::abort();
        }
    }
    return 0;
}
