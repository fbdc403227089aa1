/*
 * Tests the wire format: field names map to numeric ids with a type, a FieldBuffer keeps typed
 * values in put order with per-field occurrence numbers, and buffers are encoded into request and
 * reply frames made of a fixed header and a body. The decoding tests take a good frame built from
 * sample, spoil it one byte or length at a time, and expect the matching DecodeError under the
 * given Limits. decodeRequestFrame chains the header and body decoders for every frame test.
 */
#include "wire/frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace moxe::wire {
namespace {

TEST(WireFieldId, NamesGiveIdsAndTypes) {
    struct Case {
        const char* name;
        bool valid;
        FieldType type;
    };
    // Only the upper-case prefixes INF and STR (text) and INT (32-bit integer) followed by exactly
    // three digits are valid, INF000 included. A valid id turns back into the same name.
    const Case cases[] = {
        {"INF002", true, FieldType::Text},
        {"STR101", true, FieldType::Text},
        {"INT100", true, FieldType::Int32},
        {"INT999", true, FieldType::Int32},
        {"INF000", true, FieldType::Text},
        {"inf002", false, {}},
        {"ABC001", false, {}},
        {"INF01", false, {}},
        {"INF0012", false, {}},
        {"INF 12", false, {}},
        {"", false, {}},
        {"STR-01", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FieldId id = fieldId(c.name);
        EXPECT_EQ(id != kBadFieldId, c.valid);
        if (c.valid) {
            EXPECT_TRUE(validFieldId(id));
            EXPECT_EQ(fieldType(id), c.type);
            EXPECT_EQ(fieldName(id), c.name);
        }
    }
    // The prefix is part of the id, so the same number under different prefixes gives different
    // ids.
    EXPECT_NE(fieldId("INF002"), fieldId("STR002"));
    EXPECT_FALSE(validFieldId(0x40001));        // unknown prefix
    EXPECT_FALSE(validFieldId(0x10000 | 1000)); // number beyond three digits
}

TEST(WireFieldBuffer, KeepsPutOrderAndOccurrencesPerField) {
    FieldBuffer b;
    b.putText("INF002", "7059");
    b.putText("INF002", "\xB0\xA1\xB3\xAA\xB4\xD9"); // CP949 bytes pass unchanged
    b.putInt("INT001", -5);
    b.putText("INF002", "DELM");
    b.putText("STR003", "");

    // Five puts make five entries; occurrences are counted per field, so the three INF002 texts
    // are occurrences 0, 1 and 2, and entry 3 is the third of them.
    ASSERT_EQ(b.size(), 5u);
    EXPECT_EQ(b.count("INF002"), 3u);
    EXPECT_EQ(b.text("INF002", 0), "7059");
    EXPECT_EQ(b.text("INF002", 1), "\xB0\xA1\xB3\xAA\xB4\xD9");
    EXPECT_EQ(b.text("INF002", 2), "DELM");
    // Reading past the last occurrence gives nullopt instead of throwing.
    EXPECT_EQ(b.text("INF002", 3), std::nullopt);
    EXPECT_EQ(b.text("STR003", 0), "");
    EXPECT_EQ(b.integer("INT001", 0), -5);
    EXPECT_EQ(b.text("INT001", 0), std::nullopt); // wrong type reads as absent
    EXPECT_EQ(b.integer("INF002", 0), std::nullopt);
    EXPECT_EQ(b.entries()[3].id, fieldId("INF002"));
    EXPECT_EQ(b.entries()[3].occurrence, 2u);
    // position maps (id, occurrence) back to the entry index, so occurrence 2 of INF002 is entry
    // 3.
    EXPECT_EQ(b.position(fieldId("INF002"), 2), 3u);
    // Each text is followed by a NUL, so the C API can hand it out as is.
    EXPECT_EQ(b.text("INF002", 0)->data()[4], '\0');

    // A put is refused when the value type differs from the name's type, when the name is invalid,
    // or when a text holds a NUL, which would cut it short as a C string.
    EXPECT_THROW(b.putText("INT001", "x"), std::invalid_argument);
    EXPECT_THROW(b.putInt("STR001", 1), std::invalid_argument);
    EXPECT_THROW(b.putText("BAD001", "x"), std::invalid_argument);
    EXPECT_THROW(b.putText("STR001", std::string_view("a\0b", 3)), std::invalid_argument);
    EXPECT_EQ(b.size(), 5u); // refused puts change nothing

    b.clear();
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.count("INF002"), 0u);
    // An empty buffer still encodes to its header bytes.
    EXPECT_EQ(b.encodedSize(), kBufferHeaderBytes);
}

TEST(WireFieldBuffer, CopiesMovesAndReuseStayIndependent) {
    FieldBuffer a;
    a.putText("STR001", "a0");
    // After the copy, each buffer's next STR001 lands at occurrence 1 without touching the other.
    FieldBuffer copy = a; // then each goes its own way
    copy.putText("STR001", "c1");
    a.putText("STR001", "a1");
    EXPECT_EQ(a.text("STR001", 1), "a1");
    EXPECT_EQ(copy.text("STR001", 1), "c1");

    FieldBuffer moved = std::move(a);
    a.clear(); // a moved-from buffer can be filled again
    a.putText("STR001", "new");
    moved.putText("STR001", "m2");
    EXPECT_EQ(a.count("STR001"), 1u);
    // moved carries a0 and a1 from a plus m2, three in all.
    EXPECT_EQ(moved.count("STR001"), 3u);
    EXPECT_EQ(moved.text("STR001", 2), "m2");

    // After the swap, a holds the three-entry buffer and moved holds the one-entry one, so their
    // next STR001 puts become occurrences 3 and 1.
    std::swap(a, moved);
    a.putText("STR001", "s3");
    moved.putText("STR001", "s1");
    EXPECT_EQ(a.text("STR001", 3), "s3");
    EXPECT_EQ(moved.text("STR001", 1), "s1");

    // Refilled after clear, a kept field index gives the same answers as a fresh one.
    a.clear();
    a.putInt("INT002", 5);
    EXPECT_EQ(a.count("STR001"), 0u);
    EXPECT_EQ(a.text("STR001", 0), std::nullopt);
    EXPECT_EQ(a.integer("INT002", 0), 5);
    EXPECT_EQ(a.entries().size(), 1u);
}

// Mixes repeated fields, names out of numeric order, both int32 extremes and an empty text, so
// encoding meets every kind of entry.
FieldBuffer sample() {
    FieldBuffer b;
    b.putText("INF002", "7059");
    b.putText("INF002", "\xB0\xA1\xB3\xAA\xB4\xD9");
    b.putText("INF002", "DELM");
    b.putText("INF003", "ECHO");
    b.putText("INF001", "S01");
    b.putInt("INT004", INT32_MIN);
    b.putInt("INT004", INT32_MAX);
    b.putText("STR005", "");
    return b;
}

TEST(WireFieldBuffer, EncodingRoundTripsAndSizeIsExact) {
    const FieldBuffer b = sample();
    std::string bytes;
    b.encodeTo(bytes);
    // encodedSize must predict the exact byte count of the encoding.
    EXPECT_EQ(bytes.size(), b.encodedSize());
    FieldBuffer back;
    ASSERT_EQ(decodeFieldBuffer(bytes, Limits{}, back), DecodeError::None);
    EXPECT_TRUE(back == b);
    EXPECT_EQ(back.integer("INT004", 0), INT32_MIN);
    EXPECT_EQ(back.text("INF002", 1), "\xB0\xA1\xB3\xAA\xB4\xD9");
    // Integers travel as 32-bit little-endian.
    const std::string tail = bytes.substr(bytes.size() - 12, 4);
    EXPECT_EQ(tail, std::string("\xFF\xFF\xFF\x7F", 4));
}

TEST(WireFrame, RequestAndReplyRoundTrip) {
    const FieldBuffer b = sample();
    std::string frame;
    // The call id 77 and flags 8 must come back from the header and body decoders.
    encodeRequest(77, 8u, "MOXET250Q", b, frame);
    FrameHeader h;
    ASSERT_EQ(decodeHeader(frame, Limits{}, h), DecodeError::None);
    EXPECT_EQ(h.kind, FrameKind::Request);
    EXPECT_EQ(h.callId, 77u);
    // bodyLength counts everything after the fixed header.
    EXPECT_EQ(h.bodyLength, frame.size() - kHeaderBytes);
    Request request;
    ASSERT_EQ(decodeRequestBody(std::string_view(frame).substr(kHeaderBytes), Limits{}, request),
              DecodeError::None);
    EXPECT_EQ(request.service, "MOXET250Q");
    EXPECT_EQ(request.flags, 8u);
    EXPECT_TRUE(request.fields == b);

    std::string reply;
    // A reply with a failure status still carries its fields intact.
    encodeReply(78, ReplyStatus::ServiceFailure, 0, b, reply);
    ASSERT_EQ(decodeHeader(reply, Limits{}, h), DecodeError::None);
    EXPECT_EQ(h.kind, FrameKind::Reply);
    Reply r;
    ASSERT_EQ(decodeReplyBody(std::string_view(reply).substr(kHeaderBytes), Limits{}, r),
              DecodeError::None);
    EXPECT_EQ(r.status, ReplyStatus::ServiceFailure);
    EXPECT_TRUE(r.fields == b);

    // Service names must be non-empty and contain no blank.
    EXPECT_THROW(encodeRequest(1, 0, "", b, frame), std::invalid_argument);
    EXPECT_THROW(encodeRequest(1, 0, "TWO WORDS", b, frame), std::invalid_argument);
}

// Decodes a whole request frame as the host does.
DecodeError decodeRequestFrame(std::string_view bytes, const Limits& limits = {}) {
    FrameHeader h;
    if (const auto e = decodeHeader(bytes, limits, h); e != DecodeError::None) {
        return e;
    }
    // A header can announce more body than was received; this reports Truncated instead of
    // decoding a partial body.
    if (bytes.size() - kHeaderBytes < h.bodyLength) {
        return DecodeError::Truncated;
    }
    Request r;
    // Only bodyLength bytes reach the body decoder, so the body decoder's TrailingData check
    // covers only excess inside the announced length.
    return decodeRequestBody(bytes.substr(kHeaderBytes, h.bodyLength), limits, r);
}

// Writes v little-endian at offset at, the byte order the frames use; the caller must make sure
// four bytes exist there.
void putU32At(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        s[at + i] = static_cast<char>(v >> (8 * i));
    }
}

TEST(WireFrame, EveryTruncationIsRefused) {
    std::string frame;
    encodeRequest(1, 0, "ECHO", sample(), frame);
    // Every proper prefix, from the empty string upward, must fail.
    for (std::size_t n = 0; n < frame.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_NE(decodeRequestFrame(std::string_view(frame).substr(0, n)), DecodeError::None);
    }
    // A body that claims to be shorter than it is leaves the field data truncated.
    for (std::size_t body = 0; body < frame.size() - kHeaderBytes; ++body) {
        // Offset 8 holds the body length; any smaller value makes the body decoder reach its end
        // before the fields do.
        std::string lying = frame;
        putU32At(lying, 8, static_cast<std::uint32_t>(body));
        EXPECT_NE(decodeRequestFrame(lying), DecodeError::None);
    }
}

TEST(WireFrame, BadBytesAreRefusedWithTheirReason) {
    std::string good;
    encodeRequest(1, 0, "ECHO", sample(), good);
    const std::size_t body = kHeaderBytes;
    const std::size_t fields = body + 5 + 4; // after flags, name length and "ECHO"
    struct Case {
        const char* what;
        std::function<void(std::string&)> spoil;
        DecodeError expected;
    };
    // Header offsets are 0 magic, 4 version, 5 kind, 7 reserved (nonzero also reports BadKind),
    // and 8 body length. In the body, byte 4 is the name length, where 33 is over the limit.
    const Case cases[] = {
        {"magic", [](std::string& s) { s[0] = 'X'; }, DecodeError::BadMagic},
        {"version", [](std::string& s) { s[4] = 2; }, DecodeError::BadVersion},
        {"kind", [](std::string& s) { s[5] = 9; }, DecodeError::BadKind},
        {"reserved", [](std::string& s) { s[7] = 1; }, DecodeError::BadKind},
        {"2 GiB announced", [](std::string& s) { putU32At(s, 8, 0x80000000u); },
         DecodeError::TooLarge},
        {"name length beyond limit", [&](std::string& s) { s[body + 4] = 33; },
         DecodeError::BadName},
        {"name length beyond body",
         [&](std::string& s) {
             // Cut to flags plus the length byte, with the header saying 5, so a 20-byte name
             // cannot fit.
             s.resize(body + 5);
             s[body + 4] = 20;
             putU32At(s, 8, 5);
         },
         DecodeError::Truncated},
        {"empty name", [&](std::string& s) { s[body + 4] = 0; }, DecodeError::BadName},
        {"blank in name", [&](std::string& s) { s[body + 6] = ' '; }, DecodeError::BadName},
        {"field count lies", [&](std::string& s) { putU32At(s, fields, 1000000); },
         DecodeError::Truncated},
        {"field count beyond limit", [&](std::string& s) { putU32At(s, fields, 0xFFFFFFFFu); },
         DecodeError::TooLarge},
        {"unknown field id", [&](std::string& s) { putU32At(s, fields + 4, 0x90001u); },
         DecodeError::BadField},
        {"text length lies", [&](std::string& s) { putU32At(s, fields + 8, 0x7FFFFFF0u); },
         DecodeError::Truncated},
        {"NUL in a text", [&](std::string& s) { s[fields + 12] = '\0'; }, DecodeError::BadField},
        {"trailing byte",
         [&](std::string& s) {
             // The body length is raised to include the extra byte, so the header passes and only
             // the body decoder sees the leftover.
             s.push_back('x');
             putU32At(s, 8, static_cast<std::uint32_t>(s.size() - kHeaderBytes));
         },
         DecodeError::TrailingData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string s = good;
        c.spoil(s);
        EXPECT_EQ(decodeRequestFrame(s), c.expected);
    }
}

TEST(WireFrame, LimitsApplyBeforeAllocation) {
    Limits small;
    small.maxFrameBytes = 64;
    small.maxFields = 3;
    std::string frame;
    encodeRequest(1, 0, "ECHO", sample(), frame);
    EXPECT_EQ(decodeRequestFrame(frame, small), DecodeError::TooLarge); // body over 64 bytes
    // With the frame limit raised, the field-count limit trips next.
    small.maxFrameBytes = 1 << 20;
    EXPECT_EQ(decodeRequestFrame(frame, small), DecodeError::TooLarge); // 8 fields over 3

    std::string reply;
    encodeReply(1, ReplyStatus::Success, 0, {}, reply);
    reply[kHeaderBytes] = 7; // no such status
    Reply r;
    EXPECT_EQ(decodeReplyBody(std::string_view(reply).substr(kHeaderBytes), Limits{}, r),
              DecodeError::BadStatus);
    // Three bytes are too few for a reply body.
    EXPECT_EQ(decodeReplyBody("abc", Limits{}, r), DecodeError::Truncated);
}

} // namespace
} // namespace moxe::wire
