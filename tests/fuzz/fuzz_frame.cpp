// Fuzz target: a whole frame as the host and the client read it. Whatever decodes must encode
// back to the same bytes, since the encoding is canonical.
#include "wire/frame.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace moxe::wire;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Limits limits;
    limits.maxFrameBytes = 1 << 20;
    FrameHeader header;
    if (decodeHeader(bytes, limits, header) != DecodeError::None) {
        return 0;
    }
    if (bytes.size() - kHeaderBytes < header.bodyLength) {
        return 0;
    }
    const std::string_view body = bytes.substr(kHeaderBytes, header.bodyLength);
    std::string again;
    if (header.kind == FrameKind::Request) {
        Request request;
        if (decodeRequestBody(body, limits, request) != DecodeError::None) {
            return 0;
        }
        encodeRequest(header.callId, request.flags, request.service, request.fields, again);
    } else {
        Reply reply;
        if (decodeReplyBody(body, limits, reply) != DecodeError::None) {
            return 0;
        }
        encodeReply(header.callId, reply.status, reply.error, reply.fields, again);
    }
    if (again != bytes.substr(0, kHeaderBytes + header.bodyLength)) {
        std::abort();
    }
    return 0;
}
