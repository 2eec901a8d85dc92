// The edition's program loader and its depacker, a port of the edition's own 6502 depacker
// that unpacks a stream lying in the same 64 KB image from the top down.
#include "morvi/engine_c/decrunch.hpp"

#include <algorithm>
#include <memory>
#include <string>

#include "morvi/base/sha256.hpp"
#include "morvi/extract/d64.hpp"
#include "morvi/extract/g64.hpp"

namespace engine_c::decrunch {

namespace {

using morvi::fail;
using morvi::hi;
using morvi::lo;
using morvi::Result;
using morvi::word;

// The packed program loads at $0801 and starts through "SYS 2064" into its stub at $0810.
constexpr Addr load_address = 0x0801;
constexpr std::uint16_t sys_number = 2064;
constexpr std::size_t min_file = 4096;
constexpr std::size_t max_file = 63489;  // the last byte lands at $FFFF

// The stub: SEI; LDX #$FB; TXS; CLD; LDA #$38; STA $01 ... JMP.
constexpr Addr stub = 0x0810;
constexpr std::array<std::uint8_t, 8> stub_start{0x78, 0xa2, 0xfb, 0x9a, 0xd8, 0xa9, 0x38, 0x85};
constexpr Addr stub_zp_operand = 0x0818;
constexpr Addr stub_jmp = 0x082a;
constexpr std::uint8_t opcode_jmp = 0x4c;
// The stub's parameters.
constexpr Addr first_literals = 0x082d;
constexpr Addr stream_end = 0x0830;
constexpr Addr output_end = 0x0832;
// The tail move: LDA abs,Y; STA abs,Y; LDA abs,Y; STA abs,Y over Y = 0..255.
constexpr Addr tail_move = 0x0834;
constexpr std::uint8_t opcode_lda_y = 0xb9;
constexpr std::uint8_t opcode_sta_y = 0x99;
// Taking a byte at this address ends the stream; no stream ends below its next address.
constexpr Addr end_marker = 0x0a00;

// The first BASIC line: its first token and the characters scanned for the number.
constexpr Addr sys_token_at = 0x0805;
constexpr std::uint8_t sys_token = 0x9e;
constexpr Addr digits_first = 0x0806;
constexpr Addr digits_last = 0x080b;
constexpr Addr digit_extra = 0x080c;

bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// Takes one byte of the stream; false when it was taken at the end address.
bool take(DecrunchState& s, std::uint8_t& value) {
    s.read = static_cast<Addr>(s.read - 1);
    ++s.work;
    if (s.read == end_marker) return false;
    value = s.image[s.read];
    return true;
}

// A literal run: the block just below the read position goes just below the output position.
void literal_run(DecrunchState& s) {
    s.source = s.read;
    copy_match(s);
    s.read = s.source;
}

// The long form of a match offset: one byte above the page-crossed flag, else two bytes.
bool take_long_offset(DecrunchState& s, std::uint16_t& offset) {
    std::uint8_t b = 0;
    if (!take(s, b)) return false;
    if (b > s.crossed) {
        offset = static_cast<std::uint16_t>(b - s.crossed);
        return true;
    }
    std::uint8_t low = 0;
    if (!take(s, low)) return false;
    offset = word(low, b);
    return true;
}

}  // namespace

std::unique_ptr<DecrunchState> unpack_program(std::span<const std::uint8_t> file) {
    const std::size_t length = file.size();
    if (length < min_file || file[0] != lo(load_address) || file[1] != hi(load_address)) {
        return nullptr;
    }
    if (length > max_file) return nullptr;

    auto state = std::make_unique<DecrunchState>();
    auto& image = state->image;
    std::ranges::copy(file.subspan(2), image.begin() + load_address);

    if (parse_sys_address(image) != sys_number) return nullptr;
    if (!std::equal(stub_start.begin(), stub_start.end(), image.begin() + stub) ||
        image[stub_zp_operand] != 0x01 || image[stub_jmp] != opcode_jmp) {
        return nullptr;
    }
    const std::uint16_t end = read_word(image, stream_end, 0);
    if (end < end_marker + 1 || end > length + 0x07ff) return nullptr;
    if (image[tail_move] != opcode_lda_y || image[tail_move + 3] != opcode_sta_y ||
        image[tail_move + 6] != opcode_lda_y || image[tail_move + 9] != opcode_sta_y) {
        return nullptr;
    }

    const std::uint8_t literals = image[first_literals];
    const std::uint16_t out_end = read_word(image, output_end, 0);
    const std::uint16_t source_1 = read_word(image, tail_move, 1);
    const std::uint16_t target_1 = read_word(image, tail_move, 4);
    const std::uint16_t source_2 = read_word(image, tail_move, 7);
    const std::uint16_t target_2 = read_word(image, tail_move, 10);

    // The two copies interleave byte by byte, which matters where the ranges overlap; the
    // operands come from the file, so every address wraps within 64 KB as abs,Y does.
    for (int y = 0; y < 256; ++y) {
        image[static_cast<Addr>(target_1 + y)] = image[static_cast<Addr>(source_1 + y)];
        image[static_cast<Addr>(target_2 + y)] = image[static_cast<Addr>(source_2 + y)];
    }

    state->read = end;
    state->out = out_end;
    state->count = literals;
    state->pages = 0;
    state->crossed = 0;
    if (decrunch(*state) != Ending::Finished) return nullptr;
    if (!parse_sys_address(state->image)) return nullptr;
    return state;
}

namespace {

Result<DiskImage> read_disk(std::span<const std::uint8_t> disk) {
    const bool g64 = g64::has_signature(disk);
    auto map = g64 ? g64::read_g64(disk) : d64::read_d64(disk);
    if (!map) return fail(map.error());
    return DiskImage{g64 ? DiskKind::G64 : DiskKind::D64, std::move(*map)};
}

}  // namespace

Result<std::vector<std::uint8_t>> unpack_slv_disk(std::span<const std::uint8_t> disk) {
    const auto image = read_disk(disk);
    if (!image) return fail(std::string(not_the_disk));
    const auto programs = image->programs();
    if (!programs) return fail(std::string(not_the_disk));
    for (const auto& entry : *programs) {
        const auto file = image->read_file(entry);
        if (!file) return fail(std::string(not_the_disk));
        const auto unpacked = unpack_program(*file);
        if (!unpacked) continue;
        return std::vector<std::uint8_t>(unpacked->image.begin(), unpacked->image.end());
    }
    return fail(std::string(not_the_disk));
}

Result<std::vector<std::uint8_t>> load_slv_program(std::span<const std::uint8_t> disk) {
    auto unpacked = unpack_slv_disk(disk);
    if (!unpacked) return unpacked;
    // The first file that unpacks decides the load.
    if (sha256_hex(*unpacked) != preview_digest()) return fail(std::string(unknown_version));
    return unpacked;
}

std::optional<std::uint16_t> parse_sys_address(ImageView image) {
    if (image[sys_token_at] != sys_token) return std::nullopt;
    std::uint32_t value = 0;
    int digits = 0;
    bool reached_end = true;
    for (Addr a = digits_first; a <= digits_last; ++a) {
        const std::uint8_t c = image[a];
        if (c == ' ') continue;
        if (!is_digit(c)) {
            reached_end = false;
            break;
        }
        value = value * 10 + (c - '0');
        ++digits;
    }
    if (reached_end && is_digit(image[digit_extra])) {
        value = value * 10 + (image[digit_extra] - '0');
        ++digits;
    }
    if (digits == 0 || value >= 0x10000) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::uint16_t read_word(ImageView image, Addr base, std::uint16_t offset) {
    const auto at = static_cast<Addr>(base + offset);
    return word(image[at], image[static_cast<Addr>(at + 1)]);
}

void copy_match(DecrunchState& s) {
    // Both ends move down by the low byte first; a borrow takes their high bytes down.
    if (s.count > lo(s.out)) s.crossed = 1;
    s.out = static_cast<Addr>(s.out - s.count);
    s.source = static_cast<Addr>(s.source - s.count);
    if (s.count == 0 && s.pages == 0) return;
    s.work += s.count + 256u * s.pages;

    // Then the bytes from the top down, one page lower each time y wraps.
    auto y = static_cast<std::uint8_t>(s.count - 1);
    for (;;) {
        if (y == 0xff) {
            --s.pages;
            s.source = static_cast<Addr>(s.source - 0x100);
            s.crossed = 1;
            s.out = static_cast<Addr>(s.out - 0x100);
        }
        s.image[static_cast<Addr>(s.out + y)] = s.image[static_cast<Addr>(s.source + y)];
        if (y == 0 && s.pages == 0) return;
        --y;
    }
}

Ending decrunch(DecrunchState& s) {
    std::uint8_t control = 0;
    bool literals = true;  // the stub's first literal run opens the stream
    for (;;) {
        if (s.work > work_bound) return Ending::TooLong;
        if (literals) literal_run(s);
        literals = false;
        if (!take(s, control)) return Ending::Finished;
        if (control == 0x00) {
            s.count = 0;
            s.pages = 1;
            literals = true;
            continue;
        }
        std::uint8_t length = 0;
        std::uint8_t length_pages = 0;
        std::uint16_t offset = 0;
        s.pending = control & 0x3f;
        switch (control >> 6) {
            case 0:
                length = 2;
                offset = control;
                s.pending = 0;
                break;
            case 1: {
                length = 3;
                std::uint8_t b = 0;
                if (!take(s, b)) return Ending::Finished;
                offset = b;
                break;
            }
            case 2:
                length = 4;
                if (s.pending == 0x3f && !take(s, s.pending)) return Ending::Finished;
                if (!take_long_offset(s, offset)) return Ending::Finished;
                break;
            default: {
                const std::uint8_t n = control & 0x3f;
                if (n < 5) {
                    if (!take(s, length)) return Ending::Finished;
                    length_pages = n;
                } else {
                    length = n;
                }
                if (!take(s, s.pending)) return Ending::Finished;
                if (!take_long_offset(s, offset)) return Ending::Finished;
                break;
            }
        }
        s.source = static_cast<Addr>(s.out + offset);
        s.count = length;
        s.pages = length_pages;
        copy_match(s);
        if (s.pending != 0) {
            s.count = s.pending;
            s.pages = 0;
            literals = true;
        }
    }
}

}  // namespace engine_c::decrunch
