/*
 * Encodes and decodes protocol frames. encodeRequest and encodeReply write the 16-byte header
 * through putHeader, then the body's fixed part (with the service name for a request), then the
 * FIELD buffer's encoded form. A reader calls decodeHeader first, then passes exactly bodyLength
 * bytes to decodeRequestBody or decodeReplyBody, chosen by the header's kind. The body decoders
 * fill out.fields first and set the other members of out only after every check has passed, so a
 * failed decode leaves flags, service, status and error as they were.
 */
#include "wire/frame.h"

#include "wire/le.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace moxe::wire {

namespace {

// The reply's fixed part is a status byte, three zero bytes and a 32-bit error number, so the
// FIELD buffer starts at body offset 8.
constexpr std::size_t kReplyFixedBytes = 8;

// The header bytes are: 0–3 magic, 4 version, 5 kind, 6–7 zero, 8–11 body length and 12–15 call
// id, all little-endian. The length is checked before it is narrowed, so a body over 4 GiB throws
// instead of wrapping around.
void putHeader(std::string& out, FrameKind kind, std::size_t bodyLength, std::uint32_t callId) {
    if (bodyLength > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("frame body too large");
    }
    // The zero initialisation gives bytes 6 and 7 the zeros that decodeHeader requires.
    char h[kHeaderBytes] = {};
    std::memcpy(h, kMagic, 4);
    h[4] = static_cast<char>(kVersion);
    h[5] = static_cast<char>(kind);
    putU32(h + 8, static_cast<std::uint32_t>(bodyLength));
    putU32(h + 12, callId);
    out.append(h, kHeaderBytes);
}

} // namespace

bool validServiceName(std::string_view name, std::size_t maxLength) noexcept {
    // The 255 cap holds because the name length travels in a single byte.
    if (name.empty() || name.size() > maxLength || name.size() > 255) {
        return false;
    }
    for (char c : name) {
        // This rejects control bytes, blank and DEL. Bytes 0x80 and up fail either way: they are
        // negative when char is signed and at least 0x7F when it is unsigned.
        if (c <= 0x20 || c >= 0x7F) {
            return false;
        }
    }
    return true;
}

DecodeError decodeHeader(std::string_view bytes, const Limits& limits, FrameHeader& out) {
    // The checks run in order, and the first one that fails gives the result. out is written only
    // when all of them pass.
    if (bytes.size() < kHeaderBytes) {
        return DecodeError::Truncated;
    }
    if (std::memcmp(bytes.data(), kMagic, 4) != 0) {
        return DecodeError::BadMagic;
    }
    if (static_cast<std::uint8_t>(bytes[4]) != kVersion) {
        return DecodeError::BadVersion;
    }
    const auto kind = static_cast<std::uint8_t>(bytes[5]);
    // Bytes 6 and 7 must be zero, and a nonzero byte there also counts as BadKind.
    if ((kind != static_cast<std::uint8_t>(FrameKind::Request) &&
         kind != static_cast<std::uint8_t>(FrameKind::Reply)) ||
        bytes[6] != 0 || bytes[7] != 0) {
        return DecodeError::BadKind;
    }
    // The length is checked here, before any body is read, so the caller can refuse a frame before
    // allocating for it. With the default limits, a length of 16 MiB + 1 gives TooLarge.
    const std::uint32_t length = getU32(bytes.data() + 8);
    if (length > limits.maxFrameBytes) {
        return DecodeError::TooLarge;
    }
    out.kind = static_cast<FrameKind>(kind);
    out.bodyLength = length;
    out.callId = getU32(bytes.data() + 12);
    return DecodeError::None;
}

void encodeRequest(std::uint32_t callId, std::uint32_t flags, std::string_view service,
                   const FieldBuffer& fields, std::string& out) {
    if (!validServiceName(service, 255)) {
        throw std::invalid_argument("bad service name");
    }
    // The body is 4 bytes of flags, 1 length byte, the name and the fields. For "MOXET110P" and an
    // empty buffer (encodedSize 4), that is 4+1+9+4 = 18, and the frame is 34 bytes. A name of 33
    // to 255 bytes encodes, but a decoder with the default limits rejects it.
    const std::size_t body = 4 + 1 + service.size() + fields.encodedSize();
    // A single reserve lets the header, the fixed part and the fields append without reallocating.
    out.reserve(out.size() + kHeaderBytes + body);
    putHeader(out, FrameKind::Request, body, callId);
    char fixed[5];
    putU32(fixed, flags);
    fixed[4] = static_cast<char>(service.size());
    out.append(fixed, 5);
    out.append(service);
    fields.encodeTo(out);
}

void encodeReply(std::uint32_t callId, ReplyStatus status, std::int32_t error,
                 const FieldBuffer& fields, std::string& out) {
    const std::size_t body = kReplyFixedBytes + fields.encodedSize();
    out.reserve(out.size() + kHeaderBytes + body);
    putHeader(out, FrameKind::Reply, body, callId);
    char fixed[kReplyFixedBytes] = {};
    fixed[0] = static_cast<char>(status);
    // A negative error is stored as its two's-complement bits, and decodeReplyBody casts it back.
    putU32(fixed + 4, static_cast<std::uint32_t>(error));
    out.append(fixed, kReplyFixedBytes);
    fields.encodeTo(out);
}

DecodeError decodeRequestBody(std::string_view body, const Limits& limits, Request& out) {
    if (body.size() < 5) {
        return DecodeError::Truncated;
    }
    const std::uint32_t flags = getU32(body.data());
    const auto nameLength = static_cast<std::uint8_t>(body[4]);
    // The name length is checked against the limit before the name is sliced.
    if (nameLength > limits.maxServiceName) {
        return DecodeError::BadName;
    }
    // The subtraction cannot wrap, because body.size() is at least 5 here.
    if (body.size() - 5 < nameLength) {
        return DecodeError::Truncated;
    }
    const std::string_view name = body.substr(5, nameLength);
    if (!validServiceName(name, limits.maxServiceName)) {
        return DecodeError::BadName;
    }
    // Everything after the name must be exactly one FIELD buffer.
    const DecodeError e = decodeFieldBuffer(body.substr(5 + nameLength), limits, out.fields);
    if (e != DecodeError::None) {
        return e;
    }
    out.flags = flags;
    out.service.assign(name);
    return DecodeError::None;
}

DecodeError decodeReplyBody(std::string_view body, const Limits& limits, Reply& out) {
    if (body.size() < kReplyFixedBytes) {
        return DecodeError::Truncated;
    }
    const auto status = static_cast<std::uint8_t>(body[0]);
    // Any status above SystemError, or nonzero padding, is refused before the fields are decoded.
    if (status > static_cast<std::uint8_t>(ReplyStatus::SystemError) || body[1] != 0 ||
        body[2] != 0 || body[3] != 0) {
        return DecodeError::BadStatus;
    }
    const auto error = static_cast<std::int32_t>(getU32(body.data() + 4));
    const DecodeError e = decodeFieldBuffer(body.substr(kReplyFixedBytes), limits, out.fields);
    if (e != DecodeError::None) {
        return e;
    }
    out.status = static_cast<ReplyStatus>(status);
    out.error = error;
    return DecodeError::None;
}

} // namespace moxe::wire
