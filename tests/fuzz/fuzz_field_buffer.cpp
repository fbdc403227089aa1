// Fuzz target: a FIELD buffer. What decodes must read back entry by entry through the field
// index and encode to the same bytes.
#include "wire/field_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace moxe::wire;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    FieldBuffer buffer;
    if (decodeFieldBuffer(bytes, Limits{}, buffer) != DecodeError::None) {
        return 0;
    }
    for (std::size_t i = 0; i < buffer.entries().size(); ++i) {
        const auto& entry = buffer.entries()[i];
        if (buffer.position(entry.id, entry.occurrence) != i) {
            std::abort();
        }
        const bool isInt = fieldType(entry.id) == FieldType::Int32;
        if (isInt != buffer.integer(entry.id, entry.occurrence).has_value() ||
            isInt == buffer.text(entry.id, entry.occurrence).has_value()) {
            std::abort();
        }
    }
    std::string again;
    buffer.encodeTo(again);
    if (again != bytes || again.size() != buffer.encodedSize()) {
        std::abort();
    }
    return 0;
}
