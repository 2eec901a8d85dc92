// BPS patches: the checked reader and the deterministic greedy writer.
#include "morvi/module/bps.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "detail/bps_format.hpp"
#include "detail/crc32.hpp"
#include "morvi/base/byte_reader.hpp"

namespace bps {
namespace {

using namespace bps::detail;
using Bytes = std::vector<std::uint8_t>;

// The output grows as the actions write it, never up front beyond the largest result that
// the game's files can have: a damaged or hostile patch may declare up to the cap, and the
// module list applies every patch on each rebuild.
constexpr std::size_t up_front_reserve = 65536;

// moved() refuses any forward move that would pass this value.
constexpr std::uint64_t offset_max = INT64_MAX;  // relative offsets are signed 64-bit

// Makes room for `extra` more bytes without letting the capacity pass the declared size.
void make_room(Bytes& out, std::uint64_t extra, std::uint64_t target_size) {
    // Grows to at least double the capacity, so that many small actions stay cheap, but never
    // reserves beyond the declared size: capacity 65536, need 70000 and a 100000-byte target
    // reserve 100000, not 131072.
    const std::uint64_t need = out.size() + extra;
    if (need <= out.capacity()) return;
    const std::uint64_t grown = std::max<std::uint64_t>(need, 2 * std::uint64_t{out.capacity()});
    out.reserve(static_cast<std::size_t>(std::min(grown, target_size)));
}

// Moves a relative offset by a delta number: bit 0 the sign, the rest the magnitude.
std::optional<std::uint64_t> moved(std::uint64_t offset, std::uint64_t delta) {
    // Example: offset 100 with delta 7 (magnitude 3, sign set) gives 97, and delta 6 gives 103. A
    // backward move below zero or a forward one past offset_max fails instead of wrapping.
    const std::uint64_t magnitude = delta >> 1;
    if ((delta & 1) != 0) {
        if (magnitude > offset) return std::nullopt;
        return offset - magnitude;
    }
    if (magnitude > offset_max - offset) return std::nullopt;
    return offset + magnitude;
}

}  // namespace

morvi::Result<Bytes> apply(std::span<const std::uint8_t> source,
                           std::span<const std::uint8_t> patch, std::uint64_t max_target) {
    if (!has_magic(patch)) return morvi::fail("BPS: not a BPS patch");
    const std::size_t footer = patch.size() - footer_size;
    // The last four bytes hold the CRC-32 of everything before them, so a damaged patch fails here
    // before any of its numbers are trusted.
    if (checksum::crc32(patch.first(patch.size() - 4)) != le32_at(patch, patch.size() - 4)) {
        return morvi::fail("BPS: patch checksum mismatch (damaged file)");
    }
    // Before any size: a patch for other data says so, whatever else is wrong with it.
    if (checksum::crc32(source) != le32_at(patch, footer)) {
        return morvi::fail(
            "BPS: the patch was made for different original data (source checksum mismatch)");
    }

    // The reader ends at the footer, whose words are read by position: the source CRC at footer,
    // the result CRC four bytes later and the patch's own CRC last. The four skipped bytes are the
    // magic.
    morvi::ByteReader in(patch.first(footer));
    (void)in.skip(4);
    const auto header = read_header(in);
    if (!header) return morvi::fail(header.error());
    if (header->source_size != source.size()) return morvi::fail("BPS: source size mismatch");
    const std::uint64_t target_size = header->target_size;
    if (target_size > max_target) return morvi::fail("BPS: target too large");
    // Compared with what is left, so that the skip cannot pass the end of the actions.
    if (header->metadata_size > in.remaining()) {
        return morvi::fail("BPS: metadata exceeds the patch");
    }
    (void)in.skip(static_cast<std::size_t>(header->metadata_size));

    Bytes out;
    // Reserves the declared size only up to 64K; make_room grows the rest as the actions actually
    // write.
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(target_size, up_front_reserve)));
    std::uint64_t source_offset = 0;
    std::uint64_t target_offset = 0;
    while (!in.at_end()) {
        const auto number = read_number(in);
        if (!number) return morvi::fail(number.error());
        const auto [kind, length] = split_action(*number);
        // Every action must fit in what the target still lacks; out never exceeds target_size, so
        // the subtraction cannot wrap.
        if (length > target_size - out.size()) {
            return morvi::fail("BPS: action writes past the end of the target");
        }
        switch (kind) {
            case Action::SourceRead: {
                // SourceRead copies source bytes at the target's own current position; the first
                // test keeps the subtraction from wrapping once the target is longer than the
                // source.
                if (out.size() > source.size() || length > source.size() - out.size()) {
                    return morvi::fail("BPS: SourceRead past the end of the source");
                }
                make_room(out, length, target_size);
                const auto from = source.subspan(out.size(), static_cast<std::size_t>(length));
                out.insert(out.end(), from.begin(), from.end());
                break;
            }
            case Action::TargetRead: {
                const auto literal = in.bytes(static_cast<std::size_t>(length));
                if (!literal) return morvi::fail("BPS: literal data exceeds the patch");
                make_room(out, length, target_size);
                out.insert(out.end(), literal->begin(), literal->end());
                break;
            }
            case Action::SourceCopy: {
                const auto delta = read_number(in);
                if (!delta) return morvi::fail(delta.error());
                const auto start = moved(source_offset, *delta);
                if (!start) return morvi::fail("BPS: copy offset out of range");
                if (*start > source.size() || length > source.size() - *start) {
                    return morvi::fail("BPS: SourceCopy outside the source");
                }
                make_room(out, length, target_size);
                const auto from = source.subspan(static_cast<std::size_t>(*start),
                                                 static_cast<std::size_t>(length));
                out.insert(out.end(), from.begin(), from.end());
                // The next SourceCopy delta is measured from the end of this copy.
                source_offset = *start + length;
                break;
            }
            case Action::TargetCopy: {
                const auto delta = read_number(in);
                if (!delta) return morvi::fail(delta.error());
                const auto start = moved(target_offset, *delta);
                if (!start) return morvi::fail("BPS: copy offset out of range");
                // The start must already be written; the length may still run past out.size(),
                // because the bytes are filled in order.
                if (*start >= out.size())
                    return morvi::fail("BPS: TargetCopy from data not yet written");
                // Byte by byte in order: a copy may repeat what it has itself just written.
                const std::size_t from = static_cast<std::size_t>(*start);
                const std::size_t to = out.size();
                make_room(out, length, target_size);
                out.resize(to + static_cast<std::size_t>(length));
                // With start 5, out.size() 6 and length 4, bytes 6 to 9 all repeat byte 5, each
                // read only after the loop has written it.
                for (std::size_t i = 0; i < length; ++i) out[to + i] = out[from + i];
                target_offset = *start + length;
                break;
            }
        }
    }
    // A patch whose actions end early is refused, whatever its result checksum says.
    if (out.size() != target_size) {
        return morvi::fail("BPS: patch produces the wrong number of bytes");
    }
    if (checksum::crc32(out) != le32_at(patch, footer + 4)) {
        return morvi::fail("BPS: result checksum mismatch");
    }
    return out;
}

namespace {

constexpr std::size_t key_size = 4;
constexpr std::size_t min_copy = 8;  // shorter copies cost more than their literal
constexpr std::size_t min_source_read = 4;
constexpr std::size_t around_candidates = 8;  // source positions on each side of p
constexpr std::size_t early_candidates = 8;   // the key's first source positions
constexpr std::size_t target_candidates = 16;
constexpr std::uint32_t no_position = UINT32_MAX;

// Reads four bytes little-endian; callers pass only positions that have four bytes left.
std::uint32_t key_at(std::span<const std::uint8_t> bytes, std::size_t pos) {
    return le32_at(bytes, pos);
}

// Equal bytes of a and b from their starts, up to the shorter one.
std::size_t common_length(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t k = 0;
    while (k < n && a[k] == b[k]) ++k;
    return k;
}

// Every 4-byte window of the source by its key; each key's positions stay ascending.
class SourceIndex {
public:
    // Each entry packs the key into the high 32 bits and the position into the low, so one sort
    // groups the entries by key with ascending positions inside each group. A source shorter than
    // four bytes leaves the index empty.
    explicit SourceIndex(std::span<const std::uint8_t> source) {
        if (source.size() < key_size) return;
        entries_.reserve(source.size() - key_size + 1);
        for (std::size_t i = 0; i + key_size <= source.size(); ++i) {
            entries_.push_back(std::uint64_t{key_at(source, i)} << 32 | i);
        }
        std::sort(entries_.begin(), entries_.end());
    }

    // The positions of a key, ascending, as the low halves of the entries.
    std::span<const std::uint64_t> positions(std::uint32_t key) const {
        // A key's entries lie between key<<32 and key<<32 | 0xFFFFFFFF; the second search starts
        // at the first hit.
        const std::uint64_t low = std::uint64_t{key} << 32;
        const auto first = std::lower_bound(entries_.begin(), entries_.end(), low);
        const auto last = std::lower_bound(first, entries_.end(), low | 0xffffffffu);
        return {first, last};
    }

private:
    std::vector<std::uint64_t> entries_;
};

// The target's 4-byte windows that lie wholly before the position being examined, newest
// first per key: the latest position of each key and a link from each position to the
// previous one with the same key.
class TargetIndex {
public:
    // previous_ holds, for each target position, the earlier position with the same key, or
    // no_position for a key's first window.
    explicit TargetIndex(std::span<const std::uint8_t> target)
        : target_(target), previous_(target.size(), no_position) {}

    void cover_up_to(std::size_t p) {
        // Repeating a p that is already covered does nothing: next_ only advances, and a window is
        // added once all four of its bytes lie before p.
        for (; next_ + key_size <= p; ++next_) {
            const auto [slot, fresh] =
                latest_.try_emplace(key_at(target_, next_), static_cast<std::uint32_t>(next_));
            // A key's first window just becomes its latest; a repeat links back to the former
            // latest and takes its place.
            if (!fresh) {
                previous_[next_] = slot->second;
                slot->second = static_cast<std::uint32_t>(next_);
            }
        }
    }

    std::uint32_t latest(std::uint32_t key) const {
        const auto found = latest_.find(key);
        return found == latest_.end() ? no_position : found->second;
    }
    std::uint32_t previous(std::uint32_t pos) const { return previous_[pos]; }

private:
    std::span<const std::uint8_t> target_;
    std::vector<std::uint32_t> previous_;
    std::unordered_map<std::uint32_t, std::uint32_t> latest_;
    std::size_t next_ = 0;
};

// BPS numbers: seven bits per byte, lowest first, with the top bit marking the last byte and one
// subtracted after each shift so that every value has one encoding. 127 is FF and 128 is 00 80.
void write_number(Bytes& out, std::uint64_t v) {
    for (;;) {
        const auto x = static_cast<std::uint8_t>(v & 0x7f);
        v >>= 7;
        if (v == 0) {
            out.push_back(static_cast<std::uint8_t>(x | 0x80));
            return;
        }
        out.push_back(x);
        --v;
    }
}

void write_action(Bytes& out, Action kind, std::uint64_t length) {
    // Lengths are stored minus one, with the action kind in the low two bits; every caller passes
    // a length of at least one.
    write_number(out, (length - 1) << 2 | static_cast<std::uint64_t>(kind));
}

// A relative offset: the magnitude above the sign bit.
void write_delta(Bytes& out, std::int64_t delta) {
    // Negating through unsigned keeps INT64_MIN defined. Example: -3 becomes 7 and +3 becomes 6.
    const std::uint64_t magnitude = delta < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(delta)
                                              : static_cast<std::uint64_t>(delta);
    write_number(out, magnitude << 1 | (delta < 0 ? 1u : 0u));
}

void write_le32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

struct Copy {
    std::size_t position = 0;
    std::size_t length = 0;
    // A later candidate replaces the best one only when strictly longer.
    void offer(std::size_t pos, std::size_t len) {
        if (len > length) *this = {pos, len};
    }
};

}  // namespace

Bytes create(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target) {
    // The header: the magic, then the source and target sizes and a zero metadata length.
    Bytes out{'B', 'P', 'S', '1'};
    write_number(out, source.size());
    write_number(out, target.size());
    write_number(out, 0);  // no metadata

    const SourceIndex source_index(source);
    TargetIndex target_index(target);
    std::size_t literal_start = 0;
    // Copy offsets start at zero, as the reader's do, and move to the end of each copy that is
    // written.
    std::int64_t source_offset = 0;
    std::int64_t target_offset = 0;
    // Writes the target bytes from literal_start up to x as one TargetRead, and nothing when that
    // span is empty.
    const auto flush_literal = [&](std::size_t x) {
        if (literal_start >= x) return;
        write_action(out, Action::TargetRead, x - literal_start);
        out.insert(out.end(), target.begin() + static_cast<std::ptrdiff_t>(literal_start),
                   target.begin() + static_cast<std::ptrdiff_t>(x));
    };

    std::size_t p = 0;
    while (p < target.size()) {
        target_index.cover_up_to(p);
        const auto rest = target.subspan(p);
        // How long the target agrees with the source at the same position, which a SourceRead
        // would cover without any offset.
        const std::size_t run = p < source.size() ? common_length(source.subspan(p), rest) : 0;

        Copy from_source;
        Copy from_target;
        if (rest.size() >= key_size) {
            const std::uint32_t key = key_at(target, p);
            const auto source_match = [&](std::size_t c) {
                from_source.offer(c, common_length(source.subspan(c), rest));
            };
            // The spot right after the last source copy is tried first, so among equally long
            // matches it wins and its delta is zero.
            if (source_offset >= 0 && static_cast<std::uint64_t>(source_offset) < source.size()) {
                source_match(static_cast<std::size_t>(source_offset));
            }
            const auto list = source_index.positions(key);
            if (!list.empty()) {
                // The index of this key's first entry at or after p; the eight entries before it,
                // the eight from it on and the key's first eight are tried.
                const auto below = static_cast<std::size_t>(
                    std::lower_bound(list.begin(), list.end(), std::uint64_t{key} << 32 | p) -
                    list.begin());
                const std::size_t first = below > around_candidates ? below - around_candidates : 0;
                const std::size_t last = std::min(below + around_candidates, list.size());
                for (std::size_t i = first; i < last; ++i) source_match(list[i] & 0xffffffffu);
                for (std::size_t i = 0; i < std::min(early_candidates, list.size()); ++i) {
                    source_match(list[i] & 0xffffffffu);
                }
            }
            // Walks back from the newest earlier target window with this key, for at most sixteen
            // steps.
            std::uint32_t q = target_index.latest(key);
            for (std::size_t n = 0; n < target_candidates && q != no_position; ++n) {
                // May run past p: the copy repeats bytes that it writes itself.
                from_target.offer(q, common_length(target.subspan(q), rest));
                q = target_index.previous(q);
            }
        }
        const std::size_t best = std::max(from_source.length, from_target.length);

        // A SourceRead is taken when it is at least four bytes and at most two shorter than the
        // best copy, since it needs no delta: a run of 10 against a copy of 12 still reads.
        if (run >= min_source_read && run + 2 >= best) {
            flush_literal(p);
            write_action(out, Action::SourceRead, run);
            p += run;
            literal_start = p;
        } else if (best < min_copy) {
            ++p;
        } else if (from_source.length < from_target.length) {
            flush_literal(p);
            write_action(out, Action::TargetCopy, from_target.length);
            write_delta(out, static_cast<std::int64_t>(from_target.position) - target_offset);
            target_offset = static_cast<std::int64_t>(from_target.position + from_target.length);
            p += from_target.length;
            literal_start = p;
        } else {
            flush_literal(p);
            write_action(out, Action::SourceCopy, from_source.length);
            write_delta(out, static_cast<std::int64_t>(from_source.position) - source_offset);
            source_offset = static_cast<std::int64_t>(from_source.position + from_source.length);
            p += from_source.length;
            literal_start = p;
        }
    }
    // Any bytes still pending at the end go out as a last literal.
    flush_literal(target.size());

    write_le32(out, checksum::crc32(source));
    write_le32(out, checksum::crc32(target));
    // The patch checksum covers everything written so far, including the two checksums just
    // appended.
    write_le32(out, checksum::crc32(out));
    return out;
}

}  // namespace bps
