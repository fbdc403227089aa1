#pragma once
// The FIELD buffer: named fields with numbered occurrences, the request and reply of every
// service call. Field names are three capital letters and three digits; the letters give the
// type (INF and STR text, INT 32-bit integer). Occurrences of a field count from 0 in put
// order, and the buffer also keeps the order of all puts across fields, which the request
// header check relies on. Texts are CP949 bytes without NUL.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace moxe::wire {

enum class FieldType : std::uint8_t { Text = 1, Int32 = 2 };

// A field identifier derived from the name: (prefix << 16) | number, prefix INF=1, STR=2,
// INT=3. 0 is never a field.
using FieldId = std::uint32_t;
inline constexpr FieldId kBadFieldId = 0;

// The identifier of a field name ("INF002" and the like); kBadFieldId for any other text.
FieldId fieldId(std::string_view name) noexcept;
// True for an identifier that fieldId can give.
bool validFieldId(FieldId id) noexcept;
// The type of a valid identifier.
FieldType fieldType(FieldId id) noexcept;
// The name of a valid identifier ("" for a bad one).
std::string fieldName(FieldId id);

// Bytes one entry costs in the encoded buffer (see docs/protocol.md).
inline constexpr std::size_t kEntryHeaderBytes = 4;
inline constexpr std::size_t kBufferHeaderBytes = 4;
std::size_t encodedEntrySize(FieldType type, std::size_t textBytes) noexcept;

class FieldBuffer {
public:
    // One put, in put order.
    struct Entry {
        FieldId id;
        std::uint32_t occurrence; // its number among the puts of the same field
    };

    FieldBuffer() = default;

    // Adds an occurrence of a text field after its existing ones. Throws
    // std::invalid_argument for an id that is not a text field or a value holding NUL.
    void putText(FieldId id, std::string_view value);
    void putText(std::string_view name, std::string_view value);
    // Adds an occurrence of an integer field. Throws std::invalid_argument for an id that is
    // not an integer field.
    void putInt(FieldId id, std::int32_t value);
    void putInt(std::string_view name, std::int32_t value);

    // Occurrence `nth` of a text field; nothing when absent or not a text field. The view
    // stays valid until the buffer is changed, and is followed by a NUL byte.
    std::optional<std::string_view> text(FieldId id, std::size_t nth) const noexcept;
    std::optional<std::string_view> text(std::string_view name, std::size_t nth) const noexcept;
    // Occurrence `nth` of an integer field; nothing when absent or not an integer field.
    std::optional<std::int32_t> integer(FieldId id, std::size_t nth) const noexcept;
    std::optional<std::int32_t> integer(std::string_view name, std::size_t nth) const noexcept;
    // Text of a text field, or "" when absent (for services reading request bodies).
    std::string_view textOr(std::string_view name, std::size_t nth = 0,
                            std::string_view def = {}) const noexcept;

    // The put position (index in entries()) of occurrence `nth` of a field; npos when absent.
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    std::size_t position(FieldId id, std::size_t nth) const noexcept;

    // Number of occurrences of a field.
    std::size_t count(FieldId id) const noexcept;
    std::size_t count(std::string_view name) const noexcept;
    // Every put in put order.
    const std::vector<Entry>& entries() const noexcept { return order_; }
    std::size_t size() const noexcept { return order_.size(); }
    bool empty() const noexcept { return order_.empty(); }

    // Bytes of the encoded form; kept up to date on every put.
    std::size_t encodedSize() const noexcept { return encodedSize_; }
    // Removes every field.
    void clear() noexcept;
    // Reserves room for `entries` puts holding `textBytes` bytes of text in all.
    void reserve(std::size_t entries, std::size_t textBytes);

    // Appends the encoded form to `out`.
    void encodeTo(std::string& out) const;

    bool operator==(const FieldBuffer& other) const;

private:
    struct Value {
        std::uint32_t offset; // text: start in bytes_ ; integer: unused
        std::uint32_t length; // text: length ; integer: the value's bits
    };
    struct Field {
        FieldId id = kBadFieldId;
        FieldType type = FieldType::Text;
        std::vector<std::uint32_t> values; // index into values_ per occurrence
    };
    const Value* find(FieldId id, std::size_t nth, FieldType type) const noexcept;
    Field& fieldFor(FieldId id);

    std::vector<Entry> order_;
    std::vector<Value> values_; // parallel to order_
    std::string bytes_;         // text values, each followed by NUL
    std::unordered_map<FieldId, Field> fields_;
    // The fields of the last puts, by the low bits of their id: rows put field after field
    // find theirs here without hashing. Map nodes never move, so the pointers stay good until
    // a field is removed (clear). A copied or moved buffer starts with an empty cache, and so
    // does the buffer moved from.
    struct RecentFields {
        std::array<Field*, 16> slots{};
        RecentFields() = default;
        RecentFields(const RecentFields&) noexcept {}
        RecentFields(RecentFields&& other) noexcept { other.slots.fill(nullptr); }
        RecentFields& operator=(const RecentFields&) noexcept {
            slots.fill(nullptr);
            return *this;
        }
        RecentFields& operator=(RecentFields&& other) noexcept {
            slots.fill(nullptr);
            other.slots.fill(nullptr);
            return *this;
        }
    };
    RecentFields recent_;
    std::size_t encodedSize_ = kBufferHeaderBytes;
};

// Limits applied while decoding, each checked before anything is allocated.
struct Limits {
    std::size_t maxFrameBytes = 16u << 20;
    std::size_t maxFields = 1u << 21;
    std::size_t maxServiceName = 32;
};

enum class DecodeError {
    None,
    Truncated,    // fewer bytes than a length says
    TooLarge,     // a length or count beyond the limits
    BadMagic,     // not our protocol
    BadVersion,   // our protocol, another version
    BadKind,      // not a request or reply where one is expected
    BadField,     // an unknown field identifier or a text with NUL
    BadName,      // an empty or invalid service name
    BadStatus,    // an unknown reply status
    TrailingData, // bytes after the last field
};
const char* describe(DecodeError e) noexcept;

// Decodes an encoded FIELD buffer that fills `bytes` exactly. Never throws for bad bytes.
DecodeError decodeFieldBuffer(std::span<const std::byte> bytes, const Limits& limits,
                              FieldBuffer& out);
DecodeError decodeFieldBuffer(std::string_view bytes, const Limits& limits, FieldBuffer& out);

} // namespace moxe::wire
