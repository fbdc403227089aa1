#pragma once
// A read-only registry with the calls and constants the program uses, under their Windows
// names. Its content is <root>/registry.reg, a text file in the REGEDIT4 export format:
//
//   REGEDIT4
//   [HKEY_LOCAL_MACHINE\SoftWare\Microsoft\...]
//   @="default value"
//   "Name"="text with \"quotes\" and \\ backslashes"
//   "Expandable"=hex(2):25,00          (the bytes of a zero-terminated text)
//   "Number"=dword:0000001f
//
// Key and value names match without regard to ASCII case; a key listed in the file implies
// its parent keys. A missing or unreadable file, or one without the REGEDIT4 line, holds no
// keys; a line that cannot be parsed is skipped (the values below a bad key line too), so bad
// content reads as "not found" and never crashes. The file is read when a key is opened from
// a root key; keys opened from it share that reading. Texts are CP949 bytes, as the file
// holds them. Handles may be used from any thread.
#include <cstdint>

namespace moxe::platform {

struct RegKeyHandle;
using HKEY = RegKeyHandle*;
using LONG = std::int32_t;
using DWORD = std::uint32_t;
using REGSAM = DWORD;
using BYTE = std::uint8_t;

// Root keys (pseudo-handles: never closed, closing them succeeds).
inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t{0x80000000});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002});
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(std::uintptr_t{0x80000003});
inline HKEY const HKEY_CURRENT_CONFIG = reinterpret_cast<HKEY>(std::uintptr_t{0x80000005});

// Results.
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_BAD_PATHNAME = 161;
constexpr LONG ERROR_MORE_DATA = 234;

// Access rights.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM DELETE_ACCESS = 0x00010000; // DELETE
constexpr REGSAM READ_CONTROL = 0x00020000;
constexpr REGSAM WRITE_DAC = 0x00040000;
constexpr REGSAM WRITE_OWNER = 0x00080000;
constexpr REGSAM KEY_READ = 0x00020019;
constexpr REGSAM KEY_WRITE = 0x00020006;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// Value kinds.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Opens `subKey` (one or more names separated by backslashes; null or empty for the key
// itself) below an open key or a root key. Returns ERROR_SUCCESS and a handle to close with
// RegCloseKey, ERROR_FILE_NOT_FOUND for a missing key, ERROR_INVALID_HANDLE for a bad `key`,
// ERROR_INVALID_PARAMETER when `result` is null. The registry is read-only, as HKEY_LOCAL_MACHINE
// is to an ordinary user: asking for any right to change a key (KEY_ALL_ACCESS, KEY_WRITE, ...)
// gives ERROR_ACCESS_DENIED; open with KEY_READ.
[[nodiscard]] LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM desired,
                                 HKEY* result);

// Reads value `name` (null or empty: the key's default value) of an open key. With `data`
// null, reports the kind and the size in bytes; with `data`, copies the value when `*size` is
// large enough, else sets `*size` to the size needed and returns ERROR_MORE_DATA. A text
// value's size includes its terminating zero. ERROR_FILE_NOT_FOUND for a missing value,
// ERROR_INVALID_PARAMETER when `reserved` is not null or `data` comes without `size`.
[[nodiscard]] LONG RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type,
                                    BYTE* data, DWORD* size);

// Closes a key opened by RegOpenKeyExA. ERROR_INVALID_HANDLE for a handle that is not open.
LONG RegCloseKey(HKEY key);

} // namespace moxe::platform
