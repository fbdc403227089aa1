#pragma once
// INI files with Windows profile semantics: sections and keys match without regard to ASCII
// case, values are trimmed (a pair of enclosing double quotes is removed), a missing file,
// section or key gives the caller's default, ';' starts a comment line, and the section list
// keeps file order. Texts are CP949 bytes. The file is read once, when the reader is made.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace moxe::platform {

class IniFile {
public:
    // Reads a Windows path (mapped by mapPath); a file that cannot be read holds nothing.
    explicit IniFile(std::string_view windowsPath);
    explicit IniFile(const std::filesystem::path& path);

    // Names of all sections, in file order, as written.
    std::vector<std::string> sections() const;
    bool sectionExists(std::string_view section) const;
    bool valueExists(std::string_view section, std::string_view key) const;

    std::string readString(std::string_view section, std::string_view key,
                           std::string_view def) const;
    // A decimal integer (optional sign) or 0x hexadecimal; anything else gives `def`.
    std::int32_t readInteger(std::string_view section, std::string_view key,
                             std::int32_t def) const;

    // Parses INI text (for tests and for callers that hold the bytes already).
    static IniFile fromText(std::string_view content);

private:
    IniFile() = default;
    void parse(std::string_view content);
    std::optional<std::string> find(std::string_view section, std::string_view key) const;

    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };
    std::vector<Section> sections_;
};

// A whole number as Windows' integer conversions read it: optional blanks around, optional
// sign, decimal digits (or 0x/$ hexadecimal), within 32 bits.
std::optional<std::int32_t> parseInt32(std::string_view s);

} // namespace moxe::platform
