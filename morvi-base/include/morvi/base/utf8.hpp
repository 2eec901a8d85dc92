// A UTF-8 decoder that never fails: a broken sequence becomes one U+FFFD for its longest valid
// start, so text from anywhere draws one cell per intended character; readers that must refuse
// broken text see the mark on each decoded piece. Also the encoding of one code point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace utf8 {

struct Decoded {
    char32_t code_point;
    std::size_t length;  // bytes taken, at least 1
    bool valid;          // false for a broken sequence (a U+FFFD in the text itself is valid)
};

inline constexpr char32_t replacement = U'\uFFFD';

inline Decoded decode(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const std::size_t left = text.size() - pos;
    const unsigned lead = byte(0);
    if (lead < 0x80) return {lead, 1, true};

    std::size_t need = 0;
    char32_t value = 0;
    unsigned low = 0x80;   // the range allowed for the second byte excludes overlong forms,
    unsigned high = 0xBF;  // surrogates and values above U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {replacement, 1, false};
    }
    for (std::size_t i = 1; i <= need; ++i) {
        if (i >= left) return {replacement, i, false};
        const unsigned next = byte(i);
        if (next < low || next > high) return {replacement, i, false};
        low = 0x80;
        high = 0xBF;
        value = (value << 6) | (next & 0x3F);
    }
    return {value, need + 1, true};
}

// Appends the UTF-8 bytes of a code point (at most U+10FFFF).
inline void append(std::string& out, char32_t code_point) {
    const auto cp = static_cast<std::uint32_t>(code_point);
    const auto byte = [&](std::uint32_t b) { out.push_back(static_cast<char>(b)); };
    if (cp < 0x80) {
        byte(cp);
    } else if (cp < 0x800) {
        byte(0xc0 | (cp >> 6));
        byte(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        byte(0xe0 | (cp >> 12));
        byte(0x80 | ((cp >> 6) & 0x3f));
        byte(0x80 | (cp & 0x3f));
    } else {
        byte(0xf0 | (cp >> 18));
        byte(0x80 | ((cp >> 12) & 0x3f));
        byte(0x80 | ((cp >> 6) & 0x3f));
        byte(0x80 | (cp & 0x3f));
    }
}

inline bool is_valid(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const auto decoded = decode(text, pos);
        if (!decoded.valid) return false;
        pos += decoded.length;
    }
    return true;
}

// The Unicode White_Space property.
inline bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The text without Unicode white space at either end; a broken sequence is not white space.
inline std::string_view trim_white_space(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        const auto c = decode(text, start);
        if (!c.valid || !is_white_space(c.code_point)) break;
        start += c.length;
    }
    std::size_t end = start;  // just past the last character that is not white space
    for (std::size_t pos = start; pos < text.size();) {
        const auto c = decode(text, pos);
        pos += c.length;
        if (!c.valid || !is_white_space(c.code_point)) end = pos;
    }
    return text.substr(start, end - start);
}

}  // namespace utf8
