#pragma once
// The content of registry.reg (REGEDIT4 export format) as keys and values; registry.h reads
// it through the Windows calls. Kept apart from the calls so that the parser can be tried on
// any bytes.
#include "platform/registry.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace moxe::platform {

struct RegistryValue {
    std::string upperName; // the value name in capitals; empty for the default value
    DWORD type = REG_NONE;
    std::vector<BYTE> data; // a text value ends with its terminating zero
};

// Keys by their full path in capitals ("HKEY_LOCAL_MACHINE\A\B"), each with its values in
// file order (one per name: a later line for the same name replaces the earlier one). Every
// parent of a listed key is a key too.
struct RegistryHive {
    std::map<std::string, std::vector<RegistryValue>> keys;
};

// Parses the bytes of a registry file. Without the REGEDIT4 (or version 5.00) line at the top
// it holds nothing; a line that cannot be parsed is skipped, and so are the values under a key
// line that cannot be parsed. A UTF-8 byte-order mark marks UTF-8 text, converted to CP949.
RegistryHive parseRegistryFile(std::string content);

// Splits a key path at its backslashes into `parts`; false when a component is empty.
bool splitKeyPath(std::string_view path, std::vector<std::string_view>& parts);

// The name of a root key ("HKEY_LOCAL_MACHINE"), or empty for any other handle.
std::string_view rootKeyName(HKEY key);

} // namespace moxe::platform
