// The strict JSON reader of saved games and the float and string forms of the writer. A
// general JSON library is not strict enough here (duplicate keys, integer forms, nesting
// limit, positions), so the reader is a small pull parser over the text.
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "morvi/base/ascii.hpp"
#include "morvi/base/utf8.hpp"
#include "morvi/core/snapshot.hpp"

namespace snapshot {

namespace {

// Takes an int so that peek's -1 for end of input is never a digit.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

// Skips JSON whitespace (space, tab, LF, CR) by moving pos_, so on return pos_ sits on the byte it
// reports. The byte comes back as 0..255, so bytes of 0x80 and above never look like -1, the end
// of input.
int JsonReader::peek() {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            return static_cast<unsigned char>(c);
        }
        ++pos_;
    }
    return -1;
}

// Whitespace is skipped even when the byte does not match; pos_ moves past the byte only on a
// match.
bool JsonReader::take(char c) {
    if (peek() != static_cast<unsigned char>(c)) return false;
    ++pos_;
    return true;
}

// Fails at 1 rather than 0, so the count never reaches zero. In skip_value and
// read_game_state_body each successful enter is matched by a leave when its container closes.
bool JsonReader::enter() {
    if (levels_left_ <= 1) return fail("recursion limit exceeded");
    --levels_left_;
    return true;
}

// Only the first failure is kept; later ones just return false, so error() names the earliest
// cause. The position becomes a 1-based line and column.
bool JsonReader::fail_at(std::size_t at, std::string_view message) {
    if (failed()) return false;
    const auto [line, column] = line_column(at);
    error_ = fmt::format("{} at line {} column {}", message, line, column);
    return false;
}

// The same first-failure rule as fail_at, with no position appended.
bool JsonReader::fail_plain(std::string message) {
    if (!failed()) error_ = std::move(message);
    return false;
}

std::pair<std::size_t, std::size_t> JsonReader::line_column(std::size_t at) const {
    const std::size_t end = std::min(at, text_.size());
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < end; ++i) {
        if (text_[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return {line, end - line_start + 1};
}

// Called with pos_ just past the backslash; the decoded bytes are appended to buffer.
bool JsonReader::read_escape(std::string& buffer) {
    if (pos_ >= text_.size()) return fail("end of input inside a string");
    const char e = text_[pos_++];
    switch (e) {
        case '"':
            buffer.push_back('"');
            return true;
        case '\\':
            buffer.push_back('\\');
            return true;
        case '/':
            buffer.push_back('/');
            return true;
        case 'b':
            buffer.push_back('\b');
            return true;
        case 'f':
            buffer.push_back('\f');
            return true;
        case 'n':
            buffer.push_back('\n');
            return true;
        case 'r':
            buffer.push_back('\r');
            return true;
        case 't':
            buffer.push_back('\t');
            return true;
        case 'u':
            break;
        default:
            // Steps back onto the bad escape letter before failing.
            --pos_;
            return fail("invalid escape");
    }
    // Reads exactly four hex digits, most significant first, so "00e9" gives 0xe9.
    const auto hex4 = [&](std::uint32_t& out) {
        if (text_.size() - pos_ < 4) return fail("end of input inside a string");
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const int v = ascii::hex_value(text_[pos_]);
            if (v < 0) return fail("invalid escape");
            out = out * 16 + static_cast<std::uint32_t>(v);
            ++pos_;
        }
        return true;
    };
    std::uint32_t cp = 0;
    if (!hex4(cp)) return false;
    // A low surrogate may only follow a high one, never stand first.
    if (cp >= 0xdc00 && cp <= 0xdfff) return fail("lone surrogate in a string");
    if (cp >= 0xd800 && cp <= 0xdbff) {
        // The high half needs its low half as the next escape.
        if (text_.size() - pos_ < 2 || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
            return fail("lone surrogate in a string");
        }
        pos_ += 2;
        std::uint32_t low = 0;
        if (!hex4(low)) return false;
        if (low < 0xdc00 || low > 0xdfff) return fail("lone surrogate in a string");
        cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
    }
    utf8::append(buffer, static_cast<char32_t>(cp));
    return true;
}

// Called with pos_ past the opening quote. Until the first backslash the result is a view into
// text_, with no copy. At the first backslash the raw prefix is copied into buffer_, and
// everything after it is appended there. A result that views buffer_ stays valid only until the
// next string with an escape is read.
bool JsonReader::read_string(std::string_view& out) {
    const std::size_t start = pos_;
    bool escaped = false;
    while (true) {
        if (pos_ >= text_.size()) return fail("end of input inside a string");
        const auto c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"') {
            out = escaped ? std::string_view(buffer_) : text_.substr(start, pos_ - start);
            ++pos_;
            return true;
        }
        // Raw bytes below 0x20 are rejected; JSON requires them escaped.
        if (c < 0x20) return fail("control character inside a string");
        if (c == '\\') {
            if (!escaped) {
                buffer_.assign(text_.substr(start, pos_ - start));
                escaped = true;
            }
            ++pos_;
            if (!read_escape(buffer_)) return false;
            continue;
        }
        std::size_t n = 1;
        // A multi-byte UTF-8 sequence is checked whole, and its decoded length says how many bytes
        // to copy or skip.
        if (c >= 0x80) {
            const auto decoded = utf8::decode(text_, pos_);
            if (!decoded.valid) return fail("invalid UTF-8 in a string");
            n = decoded.length;
        }
        if (escaped) buffer_.append(text_.substr(pos_, n));
        pos_ += n;
    }
}

// Compares the exact bytes, so a short or misspelled word fails. A byte right after the word is
// left to the caller's comma or closer check.
bool JsonReader::expect_literal(std::string_view word) {
    const int c = peek();
    if (c < 0) return fail("end of input where a value was expected");
    if (text_.substr(pos_, word.size()) != word) return fail("invalid literal");
    pos_ += word.size();
    return true;
}

// Checks the JSON number grammar only: an optional minus, then a lone 0 or digits without a
// leading zero, then an optional fraction and an optional signed exponent, each needing at least
// one digit. "-012" stops after "-0" and leaves "12" for the caller to reject. The value itself
// comes later from number_value.
bool JsonReader::read_number(Number& out) {
    const int first = peek();
    if (first < 0) return fail("end of input where a value was expected");
    const std::size_t start = pos_;
    const auto digit_at = [&](std::size_t i) {
        return i < text_.size() && is_digit(static_cast<unsigned char>(text_[i]));
    };
    out = Number{};
    out.at = start;
    // Safe to index, because peek returned a byte and so pos_ is inside the text.
    if (text_[pos_] == '-') {
        out.negative = true;
        ++pos_;
    }
    if (!digit_at(pos_)) return fail("malformed number");
    if (text_[pos_] == '0') {
        ++pos_;
    } else {
        while (digit_at(pos_)) ++pos_;
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
        out.integral = false;
        ++pos_;
        if (!digit_at(pos_)) return fail("malformed number");
        while (digit_at(pos_)) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        out.integral = false;
        ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        if (!digit_at(pos_)) return fail("malformed number");
        while (digit_at(pos_)) ++pos_;
    }
    out.text = text_.substr(start, pos_ - start);
    return true;
}

// The whole text must parse, or the number is malformed.
bool JsonReader::number_value(const Number& n, double& out) {
    const char* begin = n.text.data();
    const char* end = begin + n.text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, out);
    if (ec == std::errc() && ptr == end) return true;
    if (ec != std::errc::result_out_of_range) return fail_at(n.at, "malformed number");
    // Out of range: too large, or so small that it is zero. The decimal exponent of the first
    // significant digit tells which.
    std::string_view t = n.text;
    if (n.negative) t.remove_prefix(1);
    const std::size_t e_at = t.find_first_of("eE");
    const std::string_view mantissa = t.substr(0, e_at);
    std::int64_t exponent = 0;
    if (e_at != std::string_view::npos) {
        std::string_view e = t.substr(e_at + 1);
        const bool negative = !e.empty() && e[0] == '-';
        if (!e.empty() && (e[0] == '-' || e[0] == '+')) e.remove_prefix(1);
        for (const char c : e) {
            // Capping at 1e9 keeps a long run of exponent digits from overflowing int64.
            exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000'000);
        }
        if (negative) exponent = -exponent;
    }
    // first_nonzero counts the point as a position, and that gives the right power. Example:
    // "1e400" has magnitude 0 + 400 and is too large. "0.001e-400" has int_digits 1 and
    // first_nonzero 4, so -3 - 400, and reads as zero.
    const std::size_t point = mantissa.find('.');
    const std::size_t int_digits = point == std::string_view::npos ? mantissa.size() : point;
    const std::size_t first_nonzero = mantissa.find_first_of("123456789");
    std::int64_t magnitude = exponent;
    if (first_nonzero != std::string_view::npos) {
        magnitude += first_nonzero < int_digits
                         ? static_cast<std::int64_t>(int_digits - first_nonzero) - 1
                         : -static_cast<std::int64_t>(first_nonzero - int_digits);
    }
    if (first_nonzero != std::string_view::npos && magnitude >= 0) {
        return fail_at(n.at, "number too large");
    }
    // An underflow becomes zero and keeps the number's sign.
    out = n.negative ? -0.0 : 0.0;
    return true;
}

// Checks one whole value without recursion; skip_kinds_ is the stack of open containers (true for
// an object). When counted is true, each nested container takes a level through enter and leave.
// Keys are read only for their form, and numbers are still converted, so a number out of range
// fails here as it would anywhere else.
bool JsonReader::skip_value(bool counted) {
    skip_kinds_.clear();
    const auto open = [&](bool object) {
        consume();
        if (counted && !enter()) return false;
        skip_kinds_.push_back(object);
        return true;
    };
    const auto key_and_colon = [&]() {
        std::string_view key;
        if (!read_string(key)) return false;
        if (peek() < 0) return fail("end of input inside an object");
        if (!take(':')) return fail("expected a colon");
        return true;
    };
    while (true) {
        // A value.
        const int c = peek();
        bool closed_at_once = false;
        if (c == '{') {
            if (!open(true)) return false;
            const int k = peek();
            // An empty container is marked so that the code below consumes its closer and pops it
            // at once.
            if (k == '}') {
                closed_at_once = true;
            } else if (k == '"') {
                consume();
                if (!key_and_colon()) return false;
                // After a key and its colon, the loop goes back to read the member's value.
                continue;
            } else if (k < 0) {
                return fail("end of input inside an object");
            } else {
                return fail("key must be a string");
            }
        } else if (c == '[') {
            if (!open(false)) return false;
            if (peek() == ']') {
                closed_at_once = true;
            } else {
                // A non-empty array goes back to read its first element.
                continue;
            }
        } else if (c == '"') {
            consume();
            std::string_view ignored;
            if (!read_string(ignored)) return false;
        } else if (c == 't') {
            if (!expect_literal("true")) return false;
        } else if (c == 'f') {
            if (!expect_literal("false")) return false;
        } else if (c == 'n') {
            if (!expect_literal("null")) return false;
        } else if (c == '-' || is_digit(c)) {
            Number n;
            double ignored = 0;
            if (!read_number(n) || !number_value(n, ignored)) return false;
        } else if (c < 0) {
            return fail("end of input where a value was expected");
        } else {
            return fail("expected a value");
        }
        if (closed_at_once) {
            consume();
            skip_kinds_.pop_back();
            if (counted) leave();
        }
        // After a value: close containers, or go on to the next element.
        while (true) {
            // Reached when the outermost container has closed, or at once after a lone scalar.
            if (skip_kinds_.empty()) return true;
            const bool object = skip_kinds_.back();
            const int next = peek();
            if (next == ',') {
                consume();
                const int after = peek();
                if (object) {
                    if (after == '"') {
                        consume();
                        if (!key_and_colon()) return false;
                    } else if (after == '}') {
                        return fail("trailing comma");
                    } else if (after < 0) {
                        return fail("end of input where a value was expected");
                    } else {
                        return fail("key must be a string");
                    }
                } else if (after == ']') {
                    return fail("trailing comma");
                }
                break;
            }
            // A matching closer pops one level and loops again, so "[[1]]" closes both arrays
            // after the 1.
            if (next == (object ? '}' : ']')) {
                consume();
                skip_kinds_.pop_back();
                if (counted) leave();
                continue;
            }
            if (next < 0) return fail("end of input inside a value");
            return fail(object ? "expected a comma or a closing brace"
                               : "expected a comma or a closing bracket");
        }
    }
}

// Starts from the shortest round-trip digits of to_chars. Exponents from -6 to 12 become plain
// decimals; others keep a signed exponent. A non-finite value writes null, and zero keeps its
// sign.
std::string float_text(float value) {
    if (!std::isfinite(value)) return "null";
    if (value == 0.0F) return std::signbit(value) ? "-0.0" : "0.0";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    // The scientific form: [-]D[.DDD]e(+|-)XX.
    std::string out;
    std::string_view rest = sci;
    if (rest.front() == '-') {
        out.push_back('-');
        rest.remove_prefix(1);
    }
    const std::size_t e_at = rest.find('e');
    std::string digits;
    for (const char c : rest.substr(0, e_at)) {
        if (c != '.') digits.push_back(c);
    }
    int exponent = 0;
    std::string_view e = rest.substr(e_at + 1);
    const bool negative = e.front() == '-';
    e.remove_prefix(1);
    // from_chars reads "07" as 7.
    std::from_chars(e.data(), e.data() + e.size(), exponent);
    if (negative) exponent = -exponent;
    const int n = static_cast<int>(digits.size());
    if (exponent >= -6 && exponent <= 12) {
        if (exponent < 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        } else if (exponent <= n - 2) {
            const auto split = static_cast<std::size_t>(exponent + 1);
            out += digits.substr(0, split);
            out.push_back('.');
            out += digits.substr(split);
        } else {
            // Example: 100 is "1e+02", which gives "1", two zeros and ".0", so "100.0". The ".0"
            // keeps the text a non-integral number.
            out += digits;
            out.append(static_cast<std::size_t>(exponent - n + 1), '0');
            out += ".0";
        }
        return out;
    }
    // Example: 1.25e-7 is out of range, so it is written "1.25e-7" without a padded exponent.
    out.push_back(digits[0]);
    if (n > 1) {
        out.push_back('.');
        out.append(digits, 1);
    }
    out += exponent > 0 ? "e+" : "e-";
    out += std::to_string(exponent > 0 ? exponent : -exponent);
    return out;
}

void write_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(hex[c >> 4]);
                    out.push_back(hex[c & 15]);
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
}

}  // namespace snapshot
