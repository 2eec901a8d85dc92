// Texts for the 8 x 8 font: filtered to its character set, upper-cased, wrapped and cut, all
// counted in characters (Unicode scalar values), never in bytes; and the text of a network
// address for the hosting screen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "morvi/base/utf8.hpp"

namespace text {

// The longest line of `wrap_lines`, in characters.
inline constexpr std::size_t wrap_width = 34;

// Every character in the font's set stays, every other one becomes one "?".
std::string to_font_text(std::string_view text);
// ASCII letters upper-cased first, then as `to_font_text`.
std::string to_upper_font_text(std::string_view text);
// Lines of at most `wrap_width` characters; white space only separates words.
std::vector<std::string> wrap_lines(std::string_view text);
// The first n characters, or the whole text when it is shorter.
std::string take_chars(std::string_view text, std::size_t n);
// What follows the first n characters, or nothing.
std::string skip_chars(std::string_view text, std::size_t n);

// The text as a terminal shows it literally: each control character (C0, DEL and C1, line
// feeds too unless `keep_line_feeds`) and each broken UTF-8 sequence becomes one "?", so that
// text from a module, a disk or the network cannot move the cursor, clear the screen or set
// the terminal's modes when it is printed.
std::string terminal_text(std::string_view text, bool keep_line_feeds = false);

// Characters of the text. A broken UTF-8 sequence counts as one character, so a bad name is
// still cut and filtered without losing bytes.
std::size_t char_count(std::string_view text);

// The Unicode White_Space property, and the text without it at either end.
using utf8::is_white_space;
using utf8::trim_white_space;

// The pieces between the separators (one piece more than there are separators).
std::vector<std::string_view> split(std::string_view text, char separator);
// The text's bytes, for writing it to a file.
std::span<const std::uint8_t> as_bytes(std::string_view text);

// A decimal number making up the whole text: an optional "+" and one or more digits (leading
// zeros allowed), at most `max`; nothing for any other text.
std::optional<std::uint64_t> parse_decimal(std::string_view text, std::uint64_t max);

}  // namespace text

namespace main {

using Ipv4Address = std::array<std::uint8_t, 4>;   // network byte order
using Ipv6Address = std::array<std::uint8_t, 16>;  // network byte order
using IpAddress = std::variant<Ipv4Address, Ipv6Address>;

// Dotted decimal for IPv4, the compressed lower-case form of RFC 5952 for IPv6; the fallback
// unchanged when there is no address.
std::string address_text(const std::optional<IpAddress>& address, std::string_view fallback);

}  // namespace main
