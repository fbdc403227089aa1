#pragma once
// Frames of the monitor protocol: a 16-byte header (magic, version, kind, body length, call
// id) and a body, a request (flags, service name, FIELD buffer) or a reply (status, error
// number, FIELD buffer). docs/protocol.md gives the byte layout. Decoders check every length
// against the bytes present and against the limits before they allocate anything.
#include "wire/field_buffer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace moxe::wire {

inline constexpr char kMagic[4] = {'M', 'O', 'X', 'W'};
inline constexpr std::uint8_t kVersion = 1;
inline constexpr std::size_t kHeaderBytes = 16;

enum class FrameKind : std::uint8_t { Request = 1, Reply = 2 };

struct FrameHeader {
    FrameKind kind = FrameKind::Request;
    std::uint32_t bodyLength = 0;
    std::uint32_t callId = 0;
};

enum class ReplyStatus : std::uint8_t {
    Success = 0,
    ServiceFailure = 1, // the service failed; its reply buffer (INF012) is delivered
    SystemError = 2,    // the call did not run; the error number says why
};

struct Request {
    std::uint32_t flags = 0;
    std::string service;
    FieldBuffer fields;
};

struct Reply {
    ReplyStatus status = ReplyStatus::Success;
    std::int32_t error = 0; // an XATMI error number for SystemError, else 0
    FieldBuffer fields;
};

// Decodes the first kHeaderBytes of `bytes` (which must hold at least that many). Checks
// the magic, the version, the kind and the body length against limits.maxFrameBytes.
DecodeError decodeHeader(std::string_view bytes, const Limits& limits, FrameHeader& out);

// Appends a whole request frame (header and body) to `out`. Throws std::length_error when
// the body would not fit a 32-bit length, std::invalid_argument for a bad service name.
void encodeRequest(std::uint32_t callId, std::uint32_t flags, std::string_view service,
                   const FieldBuffer& fields, std::string& out);
// Appends a whole reply frame to `out`. Throws std::length_error as above.
void encodeReply(std::uint32_t callId, ReplyStatus status, std::int32_t error,
                 const FieldBuffer& fields, std::string& out);

// Decode the body that follows a header (exactly bodyLength bytes).
DecodeError decodeRequestBody(std::string_view body, const Limits& limits, Request& out);
DecodeError decodeReplyBody(std::string_view body, const Limits& limits, Reply& out);

// True for a service name the protocol carries: 1 to `maxLength` printable ASCII bytes
// without blanks.
bool validServiceName(std::string_view name, std::size_t maxLength) noexcept;

} // namespace moxe::wire
