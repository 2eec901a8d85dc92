// Texts for the 8 x 8 font, counted in Unicode scalar values.
#include "morvi/app/text.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "morvi/base/ascii.hpp"
#include "morvi/base/utf8.hpp"

namespace {

// The byte offset after the first n characters (the text's size when it has fewer).
std::size_t offset_after(std::string_view text, std::size_t n) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < n && pos < text.size(); ++i) pos += utf8::decode(text, pos).length;
    return pos;
}

bool in_font(char32_t c) {
    constexpr std::u32string_view punctuation = U" -_.:,'+/*[]=;!?()>";
    if (c >= U'A' && c <= U'Z') return true;
    if (c >= U'a' && c <= U'z') return true;
    if (c >= U'0' && c <= U'9') return true;
    return punctuation.find(c) != std::u32string_view::npos;
}

}  // namespace

namespace text {

std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += utf8::decode(text, pos).length) ++count;
    return count;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::optional<std::uint64_t> parse_decimal(std::string_view text, std::uint64_t max) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (digit > max || value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::string to_font_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const auto c = utf8::decode(text, pos);
        out += c.valid && in_font(c.code_point) ? text[pos] : '?';  // the font's set is ASCII
        pos += c.length;
    }
    return out;
}

std::string to_upper_font_text(std::string_view text) { return to_font_text(ascii::upper(text)); }

std::string terminal_text(std::string_view text, bool keep_line_feeds) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const auto c = utf8::decode(text, pos);
        const char32_t cp = c.code_point;
        const bool control = cp < 0x20 || (cp >= 0x7f && cp <= 0x9f);
        if (!c.valid || (control && !(keep_line_feeds && cp == '\n'))) {
            out += '?';
        } else {
            out.append(text.substr(pos, c.length));
        }
        pos += c.length;
    }
    return out;
}

std::string take_chars(std::string_view text, std::size_t n) {
    return std::string(text.substr(0, offset_after(text, n)));
}

std::string skip_chars(std::string_view text, std::size_t n) {
    return std::string(text.substr(offset_after(text, n)));
}

std::vector<std::string> wrap_lines(std::string_view text) {
    // Words: maximal runs of characters that are not white space.
    std::vector<std::string_view> words;
    std::size_t word_start = 0;
    bool in_word = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto c = utf8::decode(text, pos);
        const bool space = c.valid && is_white_space(c.code_point);
        if (space && in_word) words.push_back(text.substr(word_start, pos - word_start));
        if (!space && !in_word) word_start = pos;
        in_word = !space;
        pos += c.length;
    }
    if (in_word) words.push_back(text.substr(word_start));

    std::vector<std::string> lines;
    std::string line;
    std::size_t line_chars = 0;
    for (std::string_view word_view : words) {
        std::string word(word_view);
        std::size_t word_chars = char_count(word);
        // A word longer than a line is cut into full lines of its own; its rest goes on.
        while (word_chars > wrap_width) {
            if (!line.empty()) {
                lines.push_back(std::move(line));
                line.clear();
                line_chars = 0;
            }
            lines.push_back(take_chars(word, wrap_width));
            word = skip_chars(word, wrap_width);
            word_chars -= wrap_width;
        }
        if (line.empty()) {
            line = std::move(word);
            line_chars = word_chars;
        } else if (line_chars + 1 + word_chars <= wrap_width) {
            line += ' ';
            line += word;
            line_chars += 1 + word_chars;
        } else {
            lines.push_back(std::move(line));
            line = std::move(word);
            line_chars = word_chars;
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

}  // namespace text

namespace main {

std::string address_text(const std::optional<IpAddress>& address, std::string_view fallback) {
    if (!address) return std::string(fallback);
    // The C library's own formatting: dotted decimal, and RFC 5952 for IPv6 (the longest
    // run of two or more zero groups compressed, the first of equal runs, lower-case hex,
    // mapped IPv4 addresses with a dotted tail).
    char buffer[INET6_ADDRSTRLEN] = {};
    const bool v4 = std::holds_alternative<Ipv4Address>(*address);
    const void* bytes = v4 ? static_cast<const void*>(std::get<Ipv4Address>(*address).data())
                           : static_cast<const void*>(std::get<Ipv6Address>(*address).data());
    if (inet_ntop(v4 ? AF_INET : AF_INET6, bytes, buffer, sizeof buffer) == nullptr) {
        return std::string(fallback);  // cannot happen with a buffer of this size
    }
    return std::string(buffer);
}

}  // namespace main
