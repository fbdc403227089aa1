#include "shared/formatting.h"

#include "text/bytes.h"

namespace moxe::shared {

namespace {

std::string_view patternForLength(std::string_view text) {
    switch (text.size()) {
    case 6:
        return "3-3";
    case 8:
        return "4-2-2";
    case 9:
        return "2-3-4";
    case 10:
        return text.substr(0, 2) == "02" ? "2-4-4" : "3-3-4";
    case 11:
        return "3-4-4";
    case 13:
        return "6-7";
    default:
        return {};
    }
}

// A width of the pattern: its decimal digits; anything else makes it 0 so that a malformed
// pattern gives a short result instead of a failure.
std::size_t parseWidth(std::string_view piece) {
    if (piece.empty() || piece.size() > 4)
        return 0;
    std::size_t width = 0;
    for (char c : piece) {
        if (c < '0' || c > '9')
            return 0;
        width = width * 10 + static_cast<std::size_t>(c - '0');
    }
    return width;
}

// A byte that can end a two-byte CP949 character.
bool isTrailByte(unsigned char b) {
    return (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A) || (b >= 0x81 && b <= 0xFE);
}

} // namespace

std::string DashByLength(std::string_view text) {
    std::string_view pattern = patternForLength(text);
    if (pattern.empty())
        return std::string(text);
    return DashByPattern(text, pattern);
}

std::string DashByPattern(std::string_view text, std::string_view pattern) {
    const bool masked = pattern == "6-7";
    std::string out;
    out.reserve(text.size() + pattern.size());
    std::size_t pos = 0;
    bool first = true;
    std::size_t start = 0;
    while (start <= pattern.size()) {
        std::size_t dash = pattern.find('-', start);
        if (dash == std::string_view::npos)
            dash = pattern.size();
        const std::size_t width = parseWidth(pattern.substr(start, dash - start));
        if (!first)
            out += '-';
        if (masked && !first && width == 7) {
            // The second part of a registration number is never shown: only its first
            // character (the seventh of the whole) stays.
            if (text.size() > 6)
                out += text[6];
            out += "******";
        } else if (pos < text.size()) {
            out.append(text.substr(pos, width));
        }
        pos += width;
        first = false;
        start = dash + 1;
    }
    return out;
}

std::string RemoveChar(std::string_view text, char ch) {
    std::string out;
    out.reserve(text.size());
    std::size_t pieceStart = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text::isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() &&
            isTrailByte(static_cast<unsigned char>(text[i + 1]))) {
            i += 2; // a two-byte character: its trail byte is no match
            continue;
        }
        if (text[i] == ch) {
            out.append(text::trim(text.substr(pieceStart, i - pieceStart)));
            pieceStart = i + 1;
        }
        ++i;
    }
    out.append(text::trim(text.substr(pieceStart)));
    return out;
}

std::string RemoveDashes(std::string_view text) {
    return RemoveChar(text, '-');
}

std::string FormatComma(std::string_view text) {
    std::string out;
    if (!text.empty() && text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    out.reserve(out.size() + text.size() + text.size() / 3);
    // The first group takes what is left over after whole groups of three from the right.
    std::size_t head = text.size() % 3;
    if (head == 0 && !text.empty())
        head = 3;
    out.append(text.substr(0, head));
    for (std::size_t i = head; i < text.size(); i += 3) {
        out += ',';
        out.append(text.substr(i, 3));
    }
    return out;
}

int PostInc(int& counter) {
    return counter++;
}

} // namespace moxe::shared
