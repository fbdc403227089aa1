/*
 * Holds, encodes and decodes a list of fields named by a prefix (INF, STR or INT) plus three
 * digits, packed into a 32-bit id with the prefix in the high 16 bits. FieldBuffer appends entries
 * in call order: order_ and values_ grow in step, texts go into bytes_, each followed by a NUL,
 * and fields_ maps each id to the positions of its values. encodedSize_ tracks the wire size so
 * encodeTo can grow its output once. decodeFieldBuffer clears the target and refills it through
 * putInt and putText.
 */
#include "wire/field_buffer.h"

#include "wire/le.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace moxe::wire {

namespace {

// Prefix codes index kPrefixes; code 0 has an empty prefix and counts as invalid.
constexpr std::uint32_t kPrefixInf = 1;
constexpr std::uint32_t kPrefixStr = 2;
constexpr std::uint32_t kPrefixInt = 3;
constexpr const char* kPrefixes[] = {"", "INF", "STR", "INT"};

std::uint32_t prefixOf(FieldId id) noexcept {
    return id >> 16;
}
std::uint32_t numberOf(FieldId id) noexcept {
    return id & 0xFFFFu;
}

} // namespace

// Example: "STR012" gives prefix 2 and number 12, so the id is (2 << 16) | 12 = 131084. A name
// that is not six characters, has an unknown prefix or has a non-digit in the last three places
// yields kBadFieldId.
FieldId fieldId(std::string_view name) noexcept {
    if (name.size() != 6) {
        return kBadFieldId;
    }
    std::uint32_t prefix = 0;
    for (std::uint32_t p = kPrefixInf; p <= kPrefixInt; ++p) {
        if (name.substr(0, 3) == kPrefixes[p]) {
            prefix = p;
        }
    }
    if (prefix == 0) {
        return kBadFieldId;
    }
    std::uint32_t number = 0;
    for (char c : name.substr(3)) {
        if (c < '0' || c > '9') {
            return kBadFieldId;
        }
        // Three digits keep the number at most 999, so every id built here passes validFieldId.
        number = number * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return (prefix << 16) | number;
}

bool validFieldId(FieldId id) noexcept {
    const std::uint32_t prefix = prefixOf(id);
    return prefix >= kPrefixInf && prefix <= kPrefixInt && numberOf(id) <= 999;
}

FieldType fieldType(FieldId id) noexcept {
    // Only INT ids are integers; every other prefix, invalid ones included, reports Text, so
    // callers check validity separately.
    return prefixOf(id) == kPrefixInt ? FieldType::Int32 : FieldType::Text;
}

std::string fieldName(FieldId id) {
    if (!validFieldId(id)) {
        return {};
    }
    // Writes the number as exactly three digits: 131084 gives "STR012", the inverse of fieldId.
    std::string name = kPrefixes[prefixOf(id)];
    const std::uint32_t n = numberOf(id);
    name += static_cast<char>('0' + n / 100);
    name += static_cast<char>('0' + n / 10 % 10);
    name += static_cast<char>('0' + n % 10);
    return name;
}

std::size_t encodedEntrySize(FieldType type, std::size_t textBytes) noexcept {
    // After the entry header, an integer adds 4 bytes; a text adds 4 for its length plus its
    // bytes.
    return kEntryHeaderBytes + (type == FieldType::Int32 ? 4 : 4 + textBytes);
}

FieldBuffer::Field& FieldBuffer::fieldFor(FieldId id) {
    // A small cache indexed by id modulo its size. A hit skips the hash lookup and a miss
    // overwrites the slot. The cached pointer stays valid because unordered_map elements do not
    // move on rehash.
    Field*& slot = recent_.slots[id % recent_.slots.size()];
    if (slot != nullptr && slot->id == id) {
        return *slot;
    }
    auto [it, inserted] = fields_.try_emplace(id);
    // A new field records its id once, along with the type derived from its prefix.
    if (inserted) {
        it->second.id = id;
        it->second.type = fieldType(id);
    }
    slot = &it->second;
    return it->second;
}

void FieldBuffer::putText(FieldId id, std::string_view value) {
    if (!validFieldId(id) || fieldType(id) != FieldType::Text) {
        throw std::invalid_argument("not a text field: " + std::to_string(id));
    }
    // Texts may hold no NUL bytes; each one is stored followed by a terminating NUL.
    if (value.find('\0') != std::string_view::npos) {
        throw std::invalid_argument("a field text holds a NUL byte");
    }
    // Offsets and lengths are 32-bit, so the byte store, terminator included, must stay within
    // that range.
    if (bytes_.size() + value.size() + 1 > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("field buffer too large");
    }
    Field& field = fieldFor(id);
    const auto offset = static_cast<std::uint32_t>(bytes_.size());
    bytes_.append(value);
    bytes_.push_back('\0');
    // field.values gets this entry's index in values_, which is also its index in order_. The
    // order entry records which occurrence of the id this is.
    field.values.push_back(static_cast<std::uint32_t>(values_.size()));
    values_.push_back({offset, static_cast<std::uint32_t>(value.size())});
    order_.push_back({id, static_cast<std::uint32_t>(field.values.size() - 1)});
    // Keeps encodedSize_ equal to what encodeTo writes.
    encodedSize_ += encodedEntrySize(FieldType::Text, value.size());
}

void FieldBuffer::putText(std::string_view name, std::string_view value) {
    putText(fieldId(name), value);
}

void FieldBuffer::putInt(FieldId id, std::int32_t value) {
    if (!validFieldId(id) || fieldType(id) != FieldType::Int32) {
        throw std::invalid_argument("not an integer field: " + std::to_string(id));
    }
    Field& field = fieldFor(id);
    field.values.push_back(static_cast<std::uint32_t>(values_.size()));
    // An integer has no bytes; its value is kept, reinterpreted as unsigned, in the length slot,
    // and integer() casts it back.
    values_.push_back({0, static_cast<std::uint32_t>(value)});
    order_.push_back({id, static_cast<std::uint32_t>(field.values.size() - 1)});
    encodedSize_ += encodedEntrySize(FieldType::Int32, 0);
}

void FieldBuffer::putInt(std::string_view name, std::int32_t value) {
    putInt(fieldId(name), value);
}

const FieldBuffer::Value* FieldBuffer::find(FieldId id, std::size_t nth,
                                            FieldType type) const noexcept {
    const auto it = fields_.find(id);
    // A type mismatch yields nullptr, so text() on an INT field gives nullopt, as does an
    // occurrence past the last.
    if (it == fields_.end() || it->second.type != type || nth >= it->second.values.size()) {
        return nullptr;
    }
    return &values_[it->second.values[nth]];
}

std::optional<std::string_view> FieldBuffer::text(FieldId id, std::size_t nth) const noexcept {
    const Value* v = find(id, nth, FieldType::Text);
    if (v == nullptr) {
        return std::nullopt;
    }
    return std::string_view(bytes_.data() + v->offset, v->length);
}

std::optional<std::string_view> FieldBuffer::text(std::string_view name,
                                                  std::size_t nth) const noexcept {
    return text(fieldId(name), nth);
}

std::optional<std::int32_t> FieldBuffer::integer(FieldId id, std::size_t nth) const noexcept {
    const Value* v = find(id, nth, FieldType::Int32);
    if (v == nullptr) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(v->length);
}

std::optional<std::int32_t> FieldBuffer::integer(std::string_view name,
                                                 std::size_t nth) const noexcept {
    return integer(fieldId(name), nth);
}

std::string_view FieldBuffer::textOr(std::string_view name, std::size_t nth,
                                     std::string_view def) const noexcept {
    return text(name, nth).value_or(def);
}

std::size_t FieldBuffer::position(FieldId id, std::size_t nth) const noexcept {
    const auto it = fields_.find(id);
    if (it == fields_.end() || nth >= it->second.values.size()) {
        return npos;
    }
    // The occurrence's index among all entries in order; the type is not checked.
    return it->second.values[nth];
}

std::size_t FieldBuffer::count(FieldId id) const noexcept {
    const auto it = fields_.find(id);
    return it == fields_.end() ? 0 : it->second.values.size();
}

std::size_t FieldBuffer::count(std::string_view name) const noexcept {
    return count(fieldId(name));
}

void FieldBuffer::clear() noexcept {
    // A buffer that held a large reply gives its memory back; a small one keeps its room and
    // its field index, so that filling it again allocates nothing.
    constexpr std::size_t kKeepEntries = 4096;
    constexpr std::size_t kKeepBytes = 64 * 1024;
    // Past 4096 entries of room, 64 KiB of text room or 64 distinct fields, each container is
    // swapped with an empty one to free its memory. The cache slots are nulled because they would
    // point into the freed map.
    if (order_.capacity() > kKeepEntries || bytes_.capacity() > kKeepBytes || fields_.size() > 64) {
        std::vector<Entry>().swap(order_);
        std::vector<Value>().swap(values_);
        std::string().swap(bytes_);
        std::unordered_map<FieldId, Field>().swap(fields_);
        recent_.slots.fill(nullptr);
    } else {
        order_.clear();
        values_.clear();
        bytes_.clear();
        // The field index and the cache stay valid; only each field's list of value positions is
        // emptied.
        for (auto& [id, field] : fields_) {
            field.values.clear();
        }
    }
    // An empty buffer encodes to its header alone.
    encodedSize_ = kBufferHeaderBytes;
}

void FieldBuffer::reserve(std::size_t entries, std::size_t textBytes) {
    order_.reserve(entries);
    values_.reserve(entries);
    bytes_.reserve(textBytes);
}

void FieldBuffer::encodeTo(std::string& out) const {
    const std::size_t start = out.size();
    // Grows out once by the precomputed size and writes in place, after any existing content.
    out.resize(start + encodedSize_);
    char* p = out.data() + start;
    // Layout: the entry count, then for each entry its id and either the integer or the text
    // length followed by the text bytes.
    p = putU32(p, static_cast<std::uint32_t>(order_.size()));
    for (std::size_t i = 0; i < order_.size(); ++i) {
        const FieldId id = order_[i].id;
        // values_ is indexed by entry position, in step with order_.
        const Value& v = values_[i];
        p = putU32(p, id);
        if (fieldType(id) == FieldType::Int32) {
            p = putU32(p, v.length);
        } else {
            p = putU32(p, v.length);
            std::memcpy(p, bytes_.data() + v.offset, v.length);
            p += v.length;
        }
    }
}

// Equal when both hold the same entries in the same order; capacity, cache and byte layout do not
// matter.
bool FieldBuffer::operator==(const FieldBuffer& other) const {
    if (order_.size() != other.order_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < order_.size(); ++i) {
        const FieldId id = order_[i].id;
        if (id != other.order_[i].id) {
            return false;
        }
        const Value& a = values_[i];
        const Value& b = other.values_[i];
        if (fieldType(id) == FieldType::Int32) {
            if (a.length != b.length) {
                return false;
            }
        } else if (std::string_view(bytes_.data() + a.offset, a.length) !=
                   std::string_view(other.bytes_.data() + b.offset, b.length)) {
            return false;
        }
    }
    return true;
}

const char* describe(DecodeError e) noexcept {
    switch (e) {
    case DecodeError::None:
        return "no error";
    case DecodeError::Truncated:
        return "truncated data";
    case DecodeError::TooLarge:
        return "length beyond the limits";
    case DecodeError::BadMagic:
        return "not a frame of this protocol";
    case DecodeError::BadVersion:
        return "unsupported protocol version";
    case DecodeError::BadKind:
        return "unexpected frame kind";
    case DecodeError::BadField:
        return "bad field";
    case DecodeError::BadName:
        return "bad service name";
    case DecodeError::BadStatus:
        return "bad reply status";
    case DecodeError::TrailingData:
        return "bytes after the end";
    }
    // For a value that matches none of the cases above.
    return "unknown error";
}

DecodeError decodeFieldBuffer(std::string_view bytes, const Limits& limits, FieldBuffer& out) {
    // out is cleared first; on an error it keeps the entries decoded before the failing one.
    out.clear();
    if (bytes.size() < kBufferHeaderBytes) {
        return DecodeError::Truncated;
    }
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    const std::uint32_t count = getU32(p);
    p += 4;
    // Every entry takes at least 8 bytes: a count that the bytes cannot hold is a lie, found
    // before any room is reserved for it.
    if (count > limits.maxFields) {
        return DecodeError::TooLarge;
    }
    // Example: 28 bytes after the count allow at most 3 entries, so a count of 4 fails here before
    // anything is reserved.
    if (count > static_cast<std::size_t>(end - p) / 8) {
        return DecodeError::Truncated;
    }
    // Reserves room for count entries and for text up to the remaining byte count. That is enough
    // for the texts and their terminators, since each entry also spends 8 header bytes.
    out.reserve(count, static_cast<std::size_t>(end - p));
    for (std::uint32_t i = 0; i < count; ++i) {
        if (end - p < 8) {
            return DecodeError::Truncated;
        }
        const FieldId id = getU32(p);
        // The second word is the integer value for INT fields and the text length otherwise.
        const std::uint32_t word = getU32(p + 4);
        p += 8;
        if (!validFieldId(id)) {
            return DecodeError::BadField;
        }
        if (fieldType(id) == FieldType::Int32) {
            out.putInt(id, static_cast<std::int32_t>(word));
            continue;
        }
        // A length beyond the remaining bytes means truncation.
        if (word > static_cast<std::size_t>(end - p)) {
            return DecodeError::Truncated;
        }
        const std::string_view value(p, word);
        // Checked here so a NUL becomes BadField instead of the exception putText would raise.
        if (value.find('\0') != std::string_view::npos) {
            return DecodeError::BadField;
        }
        out.putText(id, value);
        p += word;
    }
    // Every byte must belong to an entry.
    if (p != end) {
        return DecodeError::TrailingData;
    }
    return DecodeError::None;
}

DecodeError decodeFieldBuffer(std::span<const std::byte> bytes, const Limits& limits,
                              FieldBuffer& out) {
    // Views the bytes as characters without copying them.
    return decodeFieldBuffer(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), limits, out);
}

} // namespace moxe::wire
