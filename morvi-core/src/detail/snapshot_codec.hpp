// The machinery of the saved form: a codec per value type, and records described by one table
// of fields (key, member, what an absent key gives) that both the writer and the two reader
// forms walk, so that they cannot drift apart.
#pragma once

#include <fmt/format.h>

#include <array>
#include <bitset>
#include <charconv>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "morvi/core/snapshot.hpp"

namespace snapshot::detail {

// The text being written; `finite` drops to false when a float could only be written as null.
struct Writer {
    // The writer appends to the caller's string through this reference, so that string must
    // outlive the Writer.
    std::string& out;
    // Only the float codec clears this, when it writes a value that is not finite; nothing here
    // sets it back to true, so it tells whether any float of the whole write was non-finite.
    bool finite = true;
};

// What an absent key gives. None: none in the object form, but the array form needs the
// element. Default: the type's zero value in both forms (the array form may end before it).
enum class Absent : std::uint8_t { Required, None, Default };

// read_with and write_with turn this tag into ValueCodec<M>; any other Codec given to a field must
// have static read and write of its own.
struct Auto {};  // the codec of the value's own type

template <class C, class M, class Codec = Auto>
struct Field {
    using codec = Codec;
    using value_type = M;
    std::string_view key;
    M C::*member;
    Absent absent = Absent::Required;
    M& get(C& obj) const { return obj.*member; }
    const M& get(const C& obj) const { return obj.*member; }
};

// A key whose value is another view of the whole record (a record that keeps a nested
// record's fields as its own).
template <class C, class Codec>
struct SelfField {
    using codec = Codec;
    using value_type = C;
    std::string_view key;
    Absent absent = Absent::Required;
    C& get(C& obj) const { return obj; }
    const C& get(const C& obj) const { return obj; }
};

// The codec comes first so that a caller can name only it and let C and M be deduced from the
// member pointer, as in field<SomeCodec>("key", &Rec::member).
template <class Codec = Auto, class C, class M>
constexpr Field<C, M, Codec> field(std::string_view key, M C::*member,
                                   Absent absent = Absent::Required) {
    return {key, member, absent};
}

// Specialised for each record with `name` and `fields` (a tuple of Field).
template <class T>
struct RecordDef;
// The primary RecordDef is only declared, so the requirement holds just for types that have a
// specialisation with `fields`.
template <class T>
concept Record = requires {
    RecordDef<T>::fields;
};

// Specialised for each enumeration (plain or with data) with `names`, one per variant.
template <class T>
struct VariantNames;

// Only declared: a value type with no specialisation below fails to compile where it is read or
// written.
template <class T>
struct ValueCodec;

template <class Codec, class M>
bool read_with(JsonReader& in, M& v) {
    if constexpr (std::is_same_v<Codec, Auto>) {
        return ValueCodec<M>::read(in, v);
    } else {
        return Codec::read(in, v);
    }
}

template <class Codec, class M>
void write_with(Writer& w, const M& v) {
    if constexpr (std::is_same_v<Codec, Auto>) {
        ValueCodec<M>::write(w, v);
    } else {
        Codec::write(w, v);
    }
}

// A negative peek is the end of input and is reported as such rather than as a wrong type; the
// result of in.fail is passed back by callers as their own failure.
inline bool fail_type(JsonReader& in, std::string_view expected) {
    if (in.peek() < 0) return in.fail("end of input where a value was expected");
    return in.fail(fmt::format("invalid type, expected {}", expected));
}

// The key goes between the quotes unchanged, so the keys in the record tables must be text that
// needs no escaping.
inline void write_key(Writer& w, std::string_view key) {
    w.out.push_back('"');
    w.out += key;
    w.out += "\":";
}

template <class T>
void write_number(Writer& w, T v) {
    // Twenty-four characters hold any 64-bit integer in decimal (at most 20 digits and a sign), so
    // to_chars always fits and its error code is not looked at.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    w.out.append(buf, r.ptr);
}

// The elements of an array whose count is known: "[", then element(i) for i = 0.. with the
// commas between, up to `count` elements. `on_short(i)` decides an array that closes after i
// elements (i < count); more than `count` are refused as trailing characters.
template <class Element, class Short>
bool read_counted(JsonReader& in, std::size_t count, Element&& element, Short&& on_short) {
    // Each element after the first must follow a comma. With count 3, "[1,2]" calls on_short(2),
    // "[1,2,3,4]" fails as trailing characters and "[1,2,3]" succeeds; with count 0, "[]" succeeds
    // without calling on_short.
    const int c = in.peek();
    if (c != '[') return fail_type(in, "an array");
    in.consume();
    if (!in.enter()) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            const int next = in.peek();
            if (next == ']') {
                in.consume();
                in.leave();
                return on_short(i);
            }
            if (next != ',') {
                return in.fail(next < 0 ? "end of input inside an array"
                                        : "expected a comma or a closing bracket");
            }
            in.consume();
            // A comma straight before the bracket is refused here, before element(i) would try to
            // read "]" as a value.
            if (in.peek() == ']') return in.fail("trailing comma");
        } else if (in.peek() == ']') {
            in.consume();
            in.leave();
            return on_short(0);
        }
        if (!element(i)) return false;
    }
    const int end = in.peek();
    if (end == ']') {
        in.consume();
        in.leave();
        return true;
    }
    if (end == ',') {
        in.consume();
        // The comma is consumed first so that "[1,2,3,]" with count 3 is named a trailing comma
        // and "[1,2,3,4]" trailing characters.
        return in.fail(in.peek() == ']' ? "trailing comma" : "trailing characters");
    }
    return in.fail(end < 0 ? "end of input inside an array" : "trailing characters");
}

// The lambda keeps a reference to the reader, so it must not outlive it; with got 2 and expected
// "an array of length 3" it reports "invalid length 2, expected an array of length 3".
inline auto refuse_short(JsonReader& in, std::string_view expected) {
    return [&in, expected](std::size_t got) {
        return in.fail_plain(fmt::format("invalid length {}, expected {}", got, expected));
    };
}

// The elements of an array of any length, element() called for each.
template <class Element>
bool read_list(JsonReader& in, Element&& element) {
    if (in.peek() != '[') return fail_type(in, "an array");
    in.consume();
    if (!in.enter()) return false;
    // The empty array is taken before the loop, so "[]" calls element() no times, while "[1,]"
    // fails as a trailing comma.
    if (in.take(']')) {
        in.leave();
        return true;
    }
    while (true) {
        if (!element()) return false;
        const int c = in.peek();
        if (c == ',') {
            in.consume();
            if (in.peek() == ']') return in.fail("trailing comma");
            continue;
        }
        if (c == ']') {
            in.consume();
            in.leave();
            return true;
        }
        return in.fail(c < 0 ? "end of input inside an array"
                             : "expected a comma or a closing bracket");
    }
}

// --- scalars ---

template <>
struct ValueCodec<bool> {
    // v is set before expect_literal checks the rest of the word, so a failed read such as "tru"
    // can still leave v changed.
    static bool read(JsonReader& in, bool& v) {
        const int c = in.peek();
        if (c == 't') {
            v = true;
            return in.expect_literal("true");
        }
        if (c == 'f') {
            v = false;
            return in.expect_literal("false");
        }
        return fail_type(in, "true or false");
    }
    static void write(Writer& w, bool v) { w.out += v ? "true" : "false"; }
};

// The magnitude of an integer token, or false when it exceeds 64 bits.
inline bool token_magnitude(std::string_view digits, std::uint64_t& out) {
    out = 0;
    for (const char c : digits) {
        const auto d = static_cast<std::uint64_t>(c - '0');
        // The bound is tested before multiplying, so the sum never wraps: for
        // "18446744073709551616", out 1844674407370955161 with d 6 exceeds (max - 6) / 10 =
        // 1844674407370955160 and the token is refused, while the last digit 5 gives exactly the
        // 64-bit maximum. The digits must be decimal only; callers strip the sign.
        if (out > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return false;
        out = out * 10 + d;
    }
    return true;
}

// An integer token: no fraction, no exponent, not "-0".
inline bool read_integer_token(JsonReader& in, JsonReader::Number& n) {
    const int c = in.peek();
    if (c != '-' && (c < '0' || c > '9')) return fail_type(in, "an integer");
    if (!in.read_number(n)) return false;
    // "1.0" and "1e2" are refused as not integral, and "-0" is refused as text even though its
    // value is zero.
    if (!n.integral || n.text == "-0") {
        return in.fail_at(
            n.at, "invalid type: a number with a fraction or exponent, expected an integer");
    }
    return true;
}

template <class T>
requires(std::unsigned_integral<T> && !std::same_as<T, bool>) struct ValueCodec<T> {
    static bool read(JsonReader& in, T& v) {
        JsonReader::Number n;
        if (!read_integer_token(in, n)) return false;
        if (n.negative) {
            return in.fail_at(n.at, "invalid value: a negative number for an unsigned field");
        }
        std::uint64_t m = 0;
        // The range test uses T's own maximum, so for a byte "255" reads and "256" is out of
        // range; a magnitude past 64 bits fails the same way.
        if (!token_magnitude(n.text, m) || m > std::numeric_limits<T>::max()) {
            return in.fail_at(n.at, fmt::format("invalid value: {} is out of range", n.text));
        }
        v = static_cast<T>(m);
        return true;
    }
    static void write(Writer& w, T v) { write_number(w, v); }
};

template <>
struct ValueCodec<std::int32_t> {
    static bool read(JsonReader& in, std::int32_t& v) {
        JsonReader::Number n;
        if (!read_integer_token(in, n)) return false;
        std::uint64_t m = 0;
        const std::string_view digits = n.negative ? n.text.substr(1) : n.text;
        // The negative limit is one larger, so "-2147483648" is accepted; the negation at 606 is
        // done in 64 bits because the magnitude 2147483648 does not fit a positive int32.
        const std::uint64_t limit = n.negative ? 2147483648u : 2147483647u;
        if (!token_magnitude(digits, m) || m > limit) {
            return in.fail_at(n.at, fmt::format("invalid value: {} is out of range", n.text));
        }
        v = n.negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(m))
                       : static_cast<std::int32_t>(m);
        return true;
    }
    static void write(Writer& w, std::int32_t v) { write_number(w, v); }
};

// The nearest float32 of a double, infinities beyond the largest float's rounding range.
inline float nearest_float(double d) {
    constexpr double overflow = 0x1.ffffffp127;  // halfway between FLT_MAX and 2^128
    if (std::fabs(d) >= overflow) {
        return d > 0 ? std::numeric_limits<float>::infinity()
                     : -std::numeric_limits<float>::infinity();
    }
    // Between FLT_MAX and the halfway point the value rounds down, so it is clamped to FLT_MAX
    // with d's sign; the cast at 623 then only meets values inside float's finite range.
    if (std::fabs(d) > std::numeric_limits<float>::max()) {
        return static_cast<float>(std::copysign(std::numeric_limits<float>::max(), d));
    }
    return static_cast<float>(d);
}

template <>
struct ValueCodec<float> {
    static bool read(JsonReader& in, float& v) {
        const int c = in.peek();
        if (c != '-' && (c < '0' || c > '9')) return fail_type(in, "a number");
        JsonReader::Number n;
        if (!in.read_number(n)) return false;
        std::uint64_t m = 0;
        // A whole number that fits 64 bits converts from its exact integer in one rounding, so
        // "16777217" gives 16777216.0f; other numbers go through a double first. "-0" takes this
        // path and gives negative zero.
        if (n.integral && token_magnitude(n.negative ? n.text.substr(1) : n.text, m)) {
            // Whole numbers round once, straight to the nearest float.
            const auto f = static_cast<float>(m);
            v = n.negative ? -f : f;
            return true;
        }
        double d = 0;
        if (!in.number_value(n, d)) return false;
        v = nearest_float(d);
        return true;
    }
    static void write(Writer& w, float v) {
        // The text itself comes from float_text; only the flag in the Writer records that a
        // non-finite value was met.
        if (!std::isfinite(v)) w.finite = false;
        w.out += float_text(v);
    }
};

template <>
struct ValueCodec<std::string> {
    static bool read(JsonReader& in, std::string& v) {
        // The opening quote is consumed here and read_string reads up to the closing one; the view
        // is copied into v before the reader moves on.
        if (in.peek() != '"') return fail_type(in, "a string");
        in.consume();
        std::string_view text;
        if (!in.read_string(text)) return false;
        v.assign(text);
        return true;
    }
    static void write(Writer& w, const std::string& v) { write_string(w.out, v); }
};

// --- containers ---

template <class Seq>
struct ListCodec {
    using T = typename Seq::value_type;
    static bool read(JsonReader& in, Seq& v) {
        // The list is cleared first, and each element is built in place by emplace_back and read
        // into, so a failed element leaves the elements read so far plus that one.
        v.clear();
        return read_list(in, [&] { return ValueCodec<T>::read(in, v.emplace_back()); });
    }
    static void write(Writer& w, const Seq& v) {
        w.out.push_back('[');
        bool first = true;
        for (const auto& e : v) {
            if (!first) w.out.push_back(',');
            first = false;
            ValueCodec<T>::write(w, e);
        }
        w.out.push_back(']');
    }
};

// Vectors and deques share the list codec; both keep their elements in read order.
template <class T>
struct ValueCodec<std::vector<T>> : ListCodec<std::vector<T>> {};
template <class T>
struct ValueCodec<std::deque<T>> : ListCodec<std::deque<T>> {};

template <class T>
struct ValueCodec<std::optional<T>> {
    static bool read(JsonReader& in, std::optional<T>& v) {
        // "null" empties the optional; anything else emplaces a fresh T and reads it, so a wrong
        // value fails with T's own type message.
        if (in.peek() == 'n') {
            v.reset();
            return in.expect_literal("null");
        }
        return ValueCodec<T>::read(in, v.emplace());
    }
    static void write(Writer& w, const std::optional<T>& v) {
        if (v) {
            ValueCodec<T>::write(w, *v);
        } else {
            w.out += "null";
        }
    }
};

// Byte arrays longer than this are read whole as a list and counted afterwards, so that a
// byte out of range is reported before a wrong count.
inline constexpr std::size_t counted_while_read = 32;

template <class T, std::size_t N>
struct ValueCodec<std::array<T, N>> {
    static bool read(JsonReader& in, std::array<T, N>& v) {
        // Byte arrays over 32 entries read any length: with N 40, a list of 41 bytes has each byte
        // range-checked, so a 300 at position 5 is reported as out of range, and only afterwards
        // does the count 41 fail.
        if constexpr (std::is_same_v<T, std::uint8_t> && N > counted_while_read) {
            std::size_t count = 0;
            const bool ok = read_list(in, [&] {
                std::uint8_t b = 0;
                if (!ValueCodec<std::uint8_t>::read(in, b)) return false;
                // Bytes past N are still read and counted, but never stored, so v is never written
                // out of bounds.
                if (count < N) v[count] = b;
                ++count;
                return true;
            });
            if (!ok) return false;
            if (count != N) {
                return in.fail_plain(
                    fmt::format("invalid length {}, expected an array of the right length", count));
            }
            return true;
        } else {
            // Shorter arrays and other element types stop at N: fewer elements fail as an invalid
            // length, more as trailing characters.
            const std::string expected = fmt::format("an array of length {}", N);
            return read_counted(
                in, N, [&](std::size_t i) { return ValueCodec<T>::read(in, v[i]); },
                refuse_short(in, expected));
        }
    }
    static void write(Writer& w, const std::array<T, N>& v) {
        w.out.push_back('[');
        for (std::size_t i = 0; i < N; ++i) {
            if (i > 0) w.out.push_back(',');
            ValueCodec<T>::write(w, v[i]);
        }
        w.out.push_back(']');
    }
};

template <class Tuple>
struct TupleCodec {
    static constexpr std::size_t n = std::tuple_size_v<Tuple>;
    static bool read(JsonReader& in, Tuple& v) {
        const std::string expected = fmt::format("a tuple of size {}", n);
        return read_counted(
            in, n, [&](std::size_t i) { return read_at(in, v, i, std::make_index_sequence<n>{}); },
            refuse_short(in, expected));
    }
    template <std::size_t... I>
    static bool read_at(JsonReader& in, Tuple& v, std::size_t i, std::index_sequence<I...>) {
        // The fold compares each compile-time index with the runtime i; only the matching element
        // is read, and its comma expression yields true so that || stops there, leaving the read's
        // result in ok.
        bool ok = false;
        (void)((I == i ? (ok = ValueCodec<std::tuple_element_t<I, Tuple>>::read(in, std::get<I>(v)),
                          true)
                       : false) ||
               ...);
        return ok;
    }
    static void write(Writer& w, const Tuple& v) {
        w.out.push_back('[');
        // std::apply also unpacks std::pair, so pairs and tuples are written the same way, as a
        // JSON array.
        std::apply(
            [&](const auto&... e) {
                bool first = true;
                ((w.out += first ? "" : ",", first = false,
                  ValueCodec<std::remove_cvref_t<decltype(e)>>::write(w, e)),
                 ...);
            },
            v);
        w.out.push_back(']');
    }
};

template <class A, class B>
struct ValueCodec<std::pair<A, B>> : TupleCodec<std::pair<A, B>> {};
template <class... Ts>
struct ValueCodec<std::tuple<Ts...>> : TupleCodec<std::tuple<Ts...>> {};

// --- records ---

template <class Tuple, class F>
void for_each_indexed(Tuple& fields, F&& f) {
    std::apply(
        [&](auto&... each) {
            // The comma fold calls f in field order, with indices counting up from 0.
            std::size_t i = 0;
            (f(i++, each), ...);
        },
        fields);
}

// The number of entries in a record's fields tuple, which sizes every array of its RecordTable.
template <class Def>
constexpr std::size_t field_count = std::tuple_size_v<decltype(Def::fields)>;

// A record's table as data: its keys, what each absent key gives, and a reader, a resetter and
// a writer per field. The readers and the writer below walk it without knowing the record's
// type, so a record costs one small function per field and not a copy of the whole reader
// unrolled over its fields.
struct RecordOps {
    // The pointers below are parallel arrays of `count` entries, one per field, indexed by the
    // field's position in the table.
    std::string_view name;
    std::size_t count;
    const std::string_view* keys;
    const Absent* absent;
    bool (*const* read)(JsonReader&, void*);
    void (*const* reset)(void*);
    void (*const* write)(Writer&, const void*);
};

// The most fields a record may have (the object reader marks the keys it has seen).
inline constexpr std::size_t max_record_fields = 128;

template <class Def, class T, std::size_t I>
struct FieldFns {
    // A reference to the field's entry in the constexpr fields tuple, so each function reaches its
    // key, member and codec without storing them.
    static constexpr const auto& field = std::get<I>(Def::fields);
    using F = std::remove_cvref_t<decltype(field)>;
    using M = typename F::value_type;
    // The void pointer must point to a T; it is cast back without a check.
    static bool read(JsonReader& in, void* obj) {
        return read_with<typename F::codec>(in, field.get(*static_cast<T*>(obj)));
    }
    // A key that views the whole record has nothing of its own to reset.
    static void reset(void* obj) {
        // Gives the member its value-initialised state, such as 0, an empty list or no value in an
        // optional.
        if constexpr (!std::is_same_v<M, T>) field.get(*static_cast<T*>(obj)) = M{};
    }
    static void write(Writer& w, const void* obj) {
        write_with<typename F::codec>(w, field.get(*static_cast<const T*>(obj)));
    }
};

template <class Def, class T, class Seq = std::make_index_sequence<field_count<Def>>>
struct RecordTable;
template <class Def, class T, std::size_t... I>
struct RecordTable<Def, T, std::index_sequence<I...>> {
    static constexpr std::size_t n = sizeof...(I);
    // The object reader marks seen keys in a bitset of this size, so a larger record would not fit
    // it.
    static_assert(n <= max_record_fields);
    static constexpr std::array<std::string_view, n> keys{std::get<I>(Def::fields).key...};
    static constexpr std::array<Absent, n> absent{std::get<I>(Def::fields).absent...};
    static constexpr std::array<bool (*)(JsonReader&, void*), n> read{
        &FieldFns<Def, T, I>::read...};
    static constexpr std::array<void (*)(void*), n> reset{&FieldFns<Def, T, I>::reset...};
    static constexpr std::array<void (*)(Writer&, const void*), n> write{
        &FieldFns<Def, T, I>::write...};
    // One RecordOps per record type, pointing into the static arrays above, so every reader and
    // writer of that record shares it.
    static constexpr RecordOps ops{
        Def::name, n, keys.data(), absent.data(), read.data(), reset.data(), write.data()};
};

// With `first` false the first of these fields is preceded by a comma, so they can follow fields
// the caller has already written into the same object.
inline void write_record_fields(Writer& w, const RecordOps& r, const void* obj, bool first) {
    for (std::size_t i = 0; i < r.count; ++i) {
        if (!first) w.out.push_back(',');
        first = false;
        write_key(w, r.keys[i]);
        r.write[i](w, obj);
    }
}

template <class Def, class T>
void write_record_fields(Writer& w, const T& v, bool first) {
    write_record_fields(w, RecordTable<Def, T>::ops, &v, first);
}

template <class Def, class T>
void write_record(Writer& w, const T& v) {
    w.out.push_back('{');
    write_record_fields<Def>(w, v, true);
    w.out.push_back('}');
}

// The object form after its "{" (counted by the caller), up to and including its "}".
inline bool read_record_object(JsonReader& in, const RecordOps& r, void* obj) {
    // Bit i marks that field i has been read, indexed as the table's keys are.
    std::bitset<max_record_fields> seen;
    bool first = true;
    while (true) {
        int c = in.peek();
        if (c < 0) return in.fail("end of input inside an object");
        if (c == '}') break;
        if (!first) {
            if (c != ',') return in.fail("expected a comma or a closing brace");
            in.consume();
            c = in.peek();
            if (c < 0) return in.fail("end of input where a value was expected");
            if (c == '}') return in.fail("trailing comma");
        }
        first = false;
        if (c != '"') return in.fail("key must be a string");
        in.consume();
        std::string_view key;
        if (!in.read_string(key)) return false;
        std::size_t index = 0;
        while (index < r.count && r.keys[index] != key) ++index;
        // Only known keys are checked for repeats; an unknown key may appear any number of times,
        // as it is skipped each time.
        if (index < r.count && seen[index]) {
            return in.fail_plain(fmt::format("duplicate field `{}`", r.keys[index]));
        }
        if (in.peek() < 0) return in.fail("end of input inside an object");
        if (!in.take(':')) return in.fail("expected a colon");
        if (index == r.count) {
            if (!in.skip_value(true)) return false;
            continue;
        }
        if (!r.read[index](in, obj)) return false;
        seen[index] = true;
    }
    // Consumes the closing brace found at 878.
    in.consume();
    for (std::size_t i = 0; i < r.count; ++i) {
        if (seen[i]) continue;
        // With fields a Required and b Default, {"a":1} resets b, while {"b":2} fails with
        // "missing field `a`"; None and Default fields are both reset here.
        if (r.absent[i] == Absent::Required) {
            return in.fail_plain(fmt::format("missing field `{}`", r.keys[i]));
        }
        r.reset[i](obj);
    }
    return true;
}

// The array form: the fields in order; it may end early only where every later field has a
// default.
inline bool read_record_array(JsonReader& in, const RecordOps& r, void* obj) {
    return read_counted(
        in, r.count, [&](std::size_t i) { return r.read[i](in, obj); },
        [&](std::size_t got) {
            // Every field from the first missing one on must be Default: with three fields of
            // which only the last is Default, [1,2] resets the third, while [1] fails as "invalid
            // length 1, expected struct Name with 3 elements".
            for (std::size_t i = got; i < r.count; ++i) {
                if (r.absent[i] != Absent::Default) {
                    return in.fail_plain(
                        fmt::format("invalid length {}, expected struct {} with {} {}", got, r.name,
                                    r.count, r.count == 1 ? "element" : "elements"));
                }
                r.reset[i](obj);
            }
            return true;
        });
}

inline bool read_record(JsonReader& in, const RecordOps& r, void* obj) {
    const int c = in.peek();
    // The object form enters and leaves the nesting here; the array form leaves that to
    // read_counted.
    if (c == '{') {
        in.consume();
        if (!in.enter()) return false;
        if (!read_record_object(in, r, obj)) return false;
        in.leave();
        return true;
    }
    if (c == '[') return read_record_array(in, r, obj);
    return fail_type(in, fmt::format("struct {}", r.name));
}

template <class Def, class T>
bool read_record(JsonReader& in, T& v) {
    return read_record(in, RecordTable<Def, T>::ops, &v);
}

// A record through another table, for fields that view the same object differently.
template <class Def>
struct AsRecord {
    // Lets a field read the same object through another record's table, as a SelfField with codec
    // AsRecord<OtherDef> does.
    template <class T>
    static bool read(JsonReader& in, T& v) {
        return read_record<Def>(in, v);
    }
    template <class T>
    static void write(Writer& w, const T& v) {
        write_record<Def>(w, v);
    }
};

// Every type with a RecordDef reads and writes through its own table in either form.
template <Record T>
struct ValueCodec<T> : AsRecord<RecordDef<T>> {};

// --- enumerations ---

inline void write_name(Writer& w, std::string_view name) {
    // The name goes between the quotes unchanged, as the keys do.
    w.out.push_back('"');
    w.out += name;
    w.out.push_back('"');
}

// The variant's index from its name; `names.size()` when none has it.
template <class Names>
std::size_t variant_index(const Names& names, std::string_view name) {
    // A linear search; callers compare the result with names.size() to detect an unknown name.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return i;
    }
    return names.size();
}

// Reads a variant name or a one-key object. `content(index, bare)` makes the variant: with
// `bare` it has no content to read (a bare name), else it reads the content after the colon.
template <class Names, class Content>
bool read_enumeration(JsonReader& in, const Names& names, Content&& content) {
    const int c = in.peek();
    // A bare name such as "Name" needs no nesting and calls content with bare set.
    if (c == '"') {
        in.consume();
        std::string_view name;
        if (!in.read_string(name)) return false;
        const std::size_t index = variant_index(names, name);
        if (index == names.size()) return in.fail(fmt::format("unknown variant `{}`", name));
        return content(index, true);
    }
    if (c != '{') return fail_type(in, "a variant name or a one-key object");
    in.consume();
    if (!in.enter()) return false;
    const int k = in.peek();
    // An empty object is refused, since it names no variant.
    if (k == '}') return in.fail("invalid length 0, expected a one-key object");
    if (k < 0) return in.fail("end of input inside an object");
    if (k != '"') return in.fail("key must be a string");
    in.consume();
    std::string_view name;
    if (!in.read_string(name)) return false;
    const std::size_t index = variant_index(names, name);
    if (index == names.size()) return in.fail(fmt::format("unknown variant `{}`", name));
    if (in.peek() < 0) return in.fail("end of input inside an object");
    if (!in.take(':')) return in.fail("expected a colon");
    if (!content(index, false)) return false;
    const int end = in.peek();
    // Only the closing brace may follow the content, so a second key is refused here.
    if (end != '}') {
        return in.fail(end < 0 ? "end of input inside an object"
                               : "expected the end of a one-key object");
    }
    in.consume();
    in.leave();
    return true;
}

inline bool read_unit_content(JsonReader& in, bool bare) {
    // A bare name has no content; inside a one-key object a unit variant's value must be null, as
    // in {"Name":null}.
    if (bare) return true;
    if (in.peek() != 'n') return fail_type(in, "null");
    return in.expect_literal("null");
}

template <class E>
requires std::is_enum_v<E>
struct ValueCodec<E> {
    static constexpr const auto& names = VariantNames<E>::names;
    static bool read(JsonReader& in, E& v) {
        return read_enumeration(in, names, [&](std::size_t index, bool bare) {
            // The enumerator's value is taken as its index in names, so the enumerators must run
            // 0, 1, 2 in the order of names; write at 1039 indexes names the same way.
            v = static_cast<E>(index);
            return read_unit_content(in, bare);
        });
    }
    static void write(Writer& w, E v) { write_name(w, names[static_cast<std::size_t>(v)]); }
};

// An alternative that is an empty class carries no data and is written as its bare name.
template <class A>
constexpr bool unit_variant = std::is_empty_v<A>;

template <class... Ts>
struct ValueCodec<std::variant<Ts...>> {
    using V = std::variant<Ts...>;
    static constexpr const auto& names = VariantNames<V>::names;

    template <std::size_t I>
    static bool read_alternative(JsonReader& in, V& v, bool bare) {
        using A = std::variant_alternative_t<I, V>;
        // The alternative is emplaced before anything is read, so v holds variant I,
        // value-initialised, even when the read then fails.
        auto& alt = v.template emplace<I>();
        if constexpr (unit_variant<A>) {
            return read_unit_content(in, bare);
        } else {
            if (bare)
                return in.fail(
                    fmt::format("invalid type: variant `{}` needs its content", names[I]));
            if constexpr (Record<A>) {
                return read_record<RecordDef<A>>(in, alt);
            } else {
                // An alternative that is not a record must be an aggregate with exactly one
                // member, read as that member's own value.
                auto& [content] = alt;
                return ValueCodec<std::remove_cvref_t<decltype(content)>>::read(in, content);
            }
        }
    }
    template <std::size_t... I>
    static bool read_index(JsonReader& in, V& v, std::size_t index, bool bare,
                           std::index_sequence<I...>) {
        // The same fold as in TupleCodec: only the alternative whose index matches runs, and its
        // result is kept in ok.
        bool ok = false;
        (void)((I == index ? (ok = read_alternative<I>(in, v, bare), true) : false) || ...);
        return ok;
    }
    static bool read(JsonReader& in, V& v) {
        return read_enumeration(in, names, [&](std::size_t index, bool bare) {
            return read_index(in, v, index, bare, std::index_sequence_for<Ts...>{});
        });
    }
    static void write(Writer& w, const V& v) {
        std::visit(
            [&](const auto& alt) {
                using A = std::remove_cvref_t<decltype(alt)>;
                const auto name = names[v.index()];
                // Unit alternatives are written as "Name"; all others as {"Name":content}, which
                // the one-key object form of read_enumeration reads back.
                if constexpr (unit_variant<A>) {
                    write_name(w, name);
                } else {
                    w.out.push_back('{');
                    write_name(w, name);
                    w.out.push_back(':');
                    if constexpr (Record<A>) {
                        write_record<RecordDef<A>>(w, alt);
                    } else {
                        const auto& [content] = alt;
                        ValueCodec<std::remove_cvref_t<decltype(content)>>::write(w, content);
                    }
                    w.out.push_back('}');
                }
            },
            v);
    }
};

// The public readers' shape: the value or the reader's error.
template <class T, class Codec = Auto>
morvi::Result<T> read_value(JsonReader& in) {
    // The value starts value-initialised; on failure the reader's stored error is returned instead
    // of the partly read value.
    T value{};
    if (!read_with<Codec>(in, value)) return morvi::fail(in.error());
    return value;
}

}  // namespace snapshot::detail
