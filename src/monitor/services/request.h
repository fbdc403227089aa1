#pragma once
// Reading a request body: every value that a service needs is present with its type, or the
// call fails with a Korean INF012 that names the field.
#include "monitor/service.h"
#include "monitor/services/texts.h"
#include "text/bytes.h"

#include <cstdint>
#include <string_view>

namespace moxe::monitor::services {

// Occurrence 0 of a text field, trimmed (bytes up to 0x20 removed at both ends).
inline std::string_view requireText(const wire::FieldBuffer& request, std::string_view field,
                                    const std::string& label) {
    auto v = request.text(field, 0);
    if (!v)
        throw ServiceFailure(texts::missingField(field, label));
    return text::trim(*v);
}

// Occurrence 0 of an integer field.
inline std::int32_t requireInt(const wire::FieldBuffer& request, std::string_view field,
                               const std::string& label) {
    auto v = request.integer(field, 0);
    if (!v)
        throw ServiceFailure(texts::missingField(field, label));
    return *v;
}

inline bool isEightDigits(std::string_view s) {
    if (s.size() != 8)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Puts a count into an INT field, refusing one that the 32-bit field cannot carry.
inline void putCount(wire::FieldBuffer& reply, wire::FieldId id, std::int64_t n) {
    if (n < 0 || n > INT32_MAX)
        throw ServiceFailure(texts::countTooLarge());
    reply.putInt(id, static_cast<std::int32_t>(n));
}

} // namespace moxe::monitor::services
