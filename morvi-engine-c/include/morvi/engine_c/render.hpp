// The edition's pictures: one tick's view of the machine, and the three renderers that draw
// it into a 384 x 272 ARGB picture the way the VIC showed it: the raster renderer with a
// register file per line, and two that hand the character screen (and the sprites) to the
// shared VIC renderer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "morvi/base/mem64.hpp"
#include "morvi/engine_c/machine.hpp"
#include "morvi/engine_c/sprites.hpp"

namespace engine_c {

// The render view of one tick: the machine's RAM and colour RAM with the picture rows as the
// frame showed them, its sprite spans, the register file of each raster line when the loop
// built them, and the registers at the frame's start.
struct SlvView {
    morvi::Mem64 ram;
    std::array<std::uint8_t, 1024> colour{};  // low nibbles
    std::vector<SpriteSpan> spans;
    std::optional<std::vector<VicRegisters>> line_registers;  // 312, one per raster line
    VicRegisters start_regs{};
};

namespace render {

// The picture's size.
inline constexpr std::size_t picture_width = 384;
inline constexpr std::size_t picture_height = 272;
inline constexpr int raster_lines = 312;

// The horizontal offset in pixels of the character screen on a raster line.
struct LineCallback {
    std::int64_t (*offset)(const void* context, int line) = nullptr;  // none: 0 on every line
    const void* context = nullptr;
};

// Pixels added to every span of a sprite: dx and dy for each sprite number.
struct SpriteOffset {
    std::int64_t dx = 0;
    std::int64_t dy = 0;
};
using SpriteOffsets = std::array<SpriteOffset, 8>;

// The offsets of the interpolated picture: the upper strip's and the play field's.
struct OverlayOffsets {
    std::int64_t strip = 0;
    std::int64_t playfield = 0;
};
// The per-line hook of the interpolated picture (context: OverlayOffsets): 0 up to line 66,
// the strip's offset on lines 67-89, the play field's from line 90 on.
std::int64_t overlay_line_callback(const void* context, int line);

// Draws the view with the register file of each line (line L takes file L mod their number;
// at least one), the spans (collected from the view when absent), the line callback and the
// sprite offsets.
void render_raster(const SlvView& view, std::span<std::uint32_t> picture,
                   std::span<const VicRegisters> lines, const std::vector<SpriteSpan>* spans,
                   LineCallback callback, const SpriteOffsets& offsets);
// Draws the character screen through the VIC renderer and the spans over it.
void render_spans(const SlvView& view, std::span<std::uint32_t> picture,
                  const std::vector<SpriteSpan>& spans);
// Draws the character screen and the enabled sprites through the VIC renderer.
void render_registers(const SlvView& view, std::span<std::uint32_t> picture);
// The spans of the enabled sprites as the start registers place them.
std::vector<SpriteSpan> collect_sprite_spans(const SlvView& view);

// The view of the frame the machine has just run: its RAM and colour RAM with the picture rows,
// the character set and the fine scrolls as the frame showed them, the frame's sprite spans,
// its start registers, and the register file of each raster line unless the raster chain's
// interrupts drew the frame without logging their own writes.
SlvView tick_view(const EngineCMachine& machine);
// Draws a tick's view: by raster line with its register files, else with its spans, else
// with its start registers.
void draw_tick(const SlvView& view, std::span<std::uint32_t> picture);

}  // namespace render

}  // namespace engine_c
