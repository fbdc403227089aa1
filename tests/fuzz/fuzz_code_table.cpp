// Fuzz target: one line of a code table. A line qualifies exactly when its trimmed form has a
// 'Y' in column 91; a longer name is cut to 19 or 20 bytes and never in half a two-byte
// character, the other columns hold at most their widths, all trimmed.
#include "shared/code_table.h"
#include "text/bytes.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool trimmed(std::string_view s) {
    return moxe::text::trim(s) == s;
}

// True when `cut` is a prefix of `whole` that ends on a character boundary of `whole`.
bool endsOnBoundary(std::string_view whole, std::string_view cut) {
    std::size_t i = 0;
    while (i < cut.size())
        i += moxe::text::isLeadByte(static_cast<unsigned char>(whole[i])) ? 2 : 1;
    return i == cut.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace moxe::shared;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto rec = ParseCodeTableLine(line);
    const std::string_view t = moxe::text::trim(line);
    const bool qualifies = t.size() >= 91 && t[90] == 'Y';
    if (rec.has_value() != qualifies)
        std::abort();
    if (!rec)
        return 0;
    const std::string_view nameColumn = moxe::text::trim(t.substr(0, 40));
    // A name column of up to 20 bytes is taken whole; a longer one is cut at a character
    // boundary.
    if (nameColumn.size() <= 20
            ? rec->Name != nameColumn
            : rec->Name.size() > 20 || !nameColumn.starts_with(rec->Name) ||
                  !endsOnBoundary(nameColumn, rec->Name) || rec->Name.size() < 19)
        std::abort();
    for (const std::string* column :
         {&rec->Code, &rec->Attr1, &rec->Attr2, &rec->Attr3, &rec->Attr4})
        if (column->size() > 10 || !trimmed(*column))
            std::abort();
    if (rec->UseYN != "Y")
        std::abort();
    return 0;
}
