// The edition's C64 as one record: its RAM (shared with the music driver), colour RAM, VIC
// register file, sprite unit, the frame's logs and latched rows, and the interrupt state the
// frame scheduler carries from frame to frame; with the host for code without a native port.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "morvi/base/bytes.hpp"
#include "morvi/base/result.hpp"
#include "morvi/engine_c/layout.hpp"
#include "morvi/engine_c/music/driver.hpp"
#include "morvi/engine_c/sprites.hpp"

namespace engine_c {

struct MainProgram;
class EngineCHost;

// The VIC register numbers that the machine's accessors use; the rest are named among the
// engine's memory names.
namespace vic_reg {

inline constexpr std::uint8_t irq_latch_d019 = 0x19;
inline constexpr std::uint8_t sprite_colour_d027 = 0x27;  // sprite n's at + n
// The registers that hold state, $D000-$D02E; the rest read as unused.
inline constexpr std::size_t file_size = 47;
// The chip decodes six address bits, so the registers repeat every 64 bytes.
inline constexpr std::uint8_t mirror_mask = 0x3f;

}  // namespace vic_reg

// VIC registers $D000-$D02E: byte i is register $D000 + i.
using VicRegisters = std::array<std::uint8_t, vic_reg::file_size>;

// One VIC register write, at the raster line where the new value takes effect.
struct VicWrite {
    std::uint16_t line = 0;
    std::uint8_t reg = 0;
    std::uint8_t value = 0;
    bool operator==(const VicWrite&) const = default;
};

// One raster interrupt taken.
struct IrqEntry {
    std::uint16_t line = 0;
    std::uint16_t vector = 0;
    bool operator==(const IrqEntry&) const = default;
};

// A background colour set from a raster line on.
struct ColourBand {
    std::uint16_t line = 0;
    std::uint8_t colour = 0;  // 0-15
    bool operator==(const ColourBand&) const = default;
};

struct EngineCMachine {
    std::optional<std::int64_t> masked_since;     // frame time at which the masking began
    MusicDriver music;                            // music.mem is the machine's RAM
    std::array<std::uint8_t, 1024> colour_ram{};  // byte k: $D800 + k, low nibble counts
    SpriteUnit sprites;
    std::vector<ColourBand> colour_log;
    std::deque<std::uint8_t> byte_queue;  // typed characters, oldest first
    std::vector<IrqEntry> irq_log;
    std::vector<VicWrite> vic_log;
    std::vector<SpriteSpan> carried_spans;  // lines 0-64 after the wrap, for the next frame
    VicRegisters prev_start_regs{};
    std::vector<VicWrite> prev_vic_log;
    std::array<std::uint8_t, 80> top_rows_screen{};
    std::array<std::uint8_t, 80> top_rows_colour{};
    std::array<std::uint8_t, 1000> screen_latch{};
    std::array<std::uint8_t, 1000> colour_latch{};
    std::array<std::uint8_t, 2048> charset_copy{};
    std::uint32_t latched_rows = 0;  // bit r: row r latched in this frame
    std::array<std::uint8_t, 2> scroll_at_start{};
    VicRegisters start_regs{};
    bool charset_copied = false;
    const EngineCLayout* layout = &engine_c_layout;
    std::array<std::uint8_t, 64> vic{};  // live registers $D000-$D03F
    std::array<std::uint8_t, 8> key_matrix{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    std::uint64_t frame_counter = 0;
    std::int64_t next_compare = -1;  // earliest frame time for the next compare interrupt
    std::uint16_t raster_line = 65;
    bool irq_pending = false;
    bool main_held = false;
    bool irq_vic_dirty = false;
    std::uint8_t joystick = 0xff;  // active low: 0 up, 1 down, 2 left, 3 right, 4 fire
    std::uint8_t key_code = 64;    // C64 matrix code; 64 = no key
    // The text of a failure that ends the current frame (the default host sets it).
    std::optional<std::string> failure;

    // A fresh machine over a copy of the unpacked image, which must be 65536 bytes long.
    static morvi::Result<EngineCMachine> build(std::span<const std::uint8_t> image);

    // One PAL frame: the main program's steps and the raster interrupts on the cycle budget.
    morvi::Result<void> run_frame(MainProgram& program, EngineCHost& host);
    // The same with another main-program step in place of MainProgram::step.
    using MainStep = std::function<void(MainProgram&, EngineCMachine&)>;
    morvi::Result<void> run_frame(MainProgram& program, EngineCHost& host, const MainStep& step);

    // Copies screen rows [first, end) and their colour nibbles into the latches.
    void latch_rows(int first, int end);
    // Blanks the screen with its colours at 7 (`colour_on`) or 0; with the character set
    // plain, its glyph block is put back.
    void clear_screen(bool colour_on);

    std::uint8_t ram(morvi::Addr a) const { return music.mem.byte(a); }
    void set_ram(morvi::Addr a, std::uint8_t v) { music.mem.set(a, v); }
    std::uint16_t ram_word(morvi::Addr a) const { return music.mem.word_at(a); }
    void set_ram_word(morvi::Addr a, std::uint16_t w) {
        set_ram(a, morvi::lo(w));
        set_ram(static_cast<morvi::Addr>(a + 1), morvi::hi(w));
    }

    // Writes and reads through a computed address: colour RAM keeps the low nibble and reads
    // back with the high one set, the rest of $D000-$DFFF takes no writes.
    void c64_store(morvi::Addr a, std::uint8_t v);
    std::uint8_t c64_load(morvi::Addr a) const;

    // VIC registers by a computed number: the registers repeat every 64 bytes, and a write to
    // the interrupt latch ($D019) changes nothing, the scheduler keeping the latch itself.
    std::uint8_t vic_register(std::uint8_t r) const { return vic[r & vic_reg::mirror_mask]; }
    void set_vic_register(std::uint8_t r, std::uint8_t v) {
        if ((r & vic_reg::mirror_mask) != vic_reg::irq_latch_d019)
            vic[r & vic_reg::mirror_mask] = v;
    }
    // Sprite n's colour register, $D027 + n, for a sprite number read from memory.
    std::uint8_t sprite_colour(int n) const {
        return vic_register(morvi::wrap8(vic_reg::sprite_colour_d027 + n));
    }
    void set_sprite_colour(int n, std::uint8_t v) {
        set_vic_register(morvi::wrap8(vic_reg::sprite_colour_d027 + n), v);
    }

    bool operator==(const EngineCMachine&) const = default;
};

// Code without a native port.
class EngineCHost {
public:
    virtual ~EngineCHost() = default;
    // A subroutine at `address` with A, X and Y packed in bits 0-7, 8-15 and 16-23; the
    // registers after it, packed alike.
    virtual std::uint32_t unported_subroutine(EngineCMachine& machine, morvi::Addr address,
                                              std::uint32_t registers) = 0;
    // A raster interrupt through `vector`.
    virtual void unported_irq(EngineCMachine& machine, morvi::Addr vector,
                              const EngineCLayout& layout) = 0;
};

// The edition loop's host: any code without a port fails the frame, which ends the preview.
class EngineCDefaultHost final : public EngineCHost {
public:
    std::uint32_t unported_subroutine(EngineCMachine& machine, morvi::Addr address,
                                      std::uint32_t registers) override;
    void unported_irq(EngineCMachine& machine, morvi::Addr vector,
                      const EngineCLayout& layout) override;
};

}  // namespace engine_c
