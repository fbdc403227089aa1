#include "text/cp949.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace moxe::text {
namespace {

// One converter per direction and thread: iconv_open loads a gconv module and is far
// slower than a conversion of a short text.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv cannot convert between CP949 and UTF-8");
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts `in`; on an invalid or unconvertible sequence calls onBad(out) and skips
    // `skip(in)` bytes. Returns false when onBad asked to stop.
    template <class OnBad, class Skip>
    bool run(std::string_view in, std::string& out, OnBad onBad, Skip skip) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        out.clear();
        out.reserve(in.size() * 3 / 2 + 8);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buf[1024];
        while (srcLeft > 0) {
            char* dst = buf;
            size_t dstLeft = sizeof buf;
            size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf, dst - buf);
            if (r != static_cast<size_t>(-1))
                continue;
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (a truncated sequence at the end)
            if (!onBad(out))
                return false;
            size_t n = skip(std::string_view(src, srcLeft));
            src += n;
            srcLeft -= n;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return true;
    }

private:
    iconv_t cd_;
};

Converter& toUtf8Converter() {
    thread_local Converter c("UTF-8", "CP949");
    return c;
}

Converter& fromUtf8Converter() {
    thread_local Converter c("CP949", "UTF-8");
    return c;
}

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

// Length of the UTF-8 sequence that starts `s`, at least 1, so that an unconvertible
// character is skipped whole.
size_t utf8SequenceLength(std::string_view s) {
    unsigned char c = static_cast<unsigned char>(s[0]);
    size_t n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (n > s.size())
        return s.size();
    for (size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            return i;
    return n;
}

} // namespace

std::string toUtf8(std::string_view cp949) {
    if (isAscii(cp949))
        return std::string(cp949);
    std::string out;
    toUtf8Converter().run(
        cp949, out,
        [](std::string& o) {
            o += "\xEF\xBF\xBD";
            return true;
        },
        [](std::string_view rest) {
            // A lead byte whose trail is invalid: drop the lead only, the next byte may
            // start a character of its own.
            (void)rest;
            return size_t{1};
        });
    return out;
}

bool tryFromUtf8(std::string_view utf8, std::string& out) {
    if (isAscii(utf8)) {
        out.assign(utf8);
        return true;
    }
    return fromUtf8Converter().run(
        utf8, out, [](std::string&) { return false; }, [](std::string_view) { return size_t{1}; });
}

std::string fromUtf8(std::string_view utf8) {
    std::string out;
    if (isAscii(utf8))
        return std::string(utf8);
    fromUtf8Converter().run(
        utf8, out,
        [](std::string& o) {
            o += '?';
            return true;
        },
        utf8SequenceLength);
    return out;
}

std::string cp949(std::string_view utf8Literal) {
    std::string out;
    if (!tryFromUtf8(utf8Literal, out))
        throw std::logic_error("fixed text is not representable in CP949");
    return out;
}

} // namespace moxe::text
