// The VIC's sprite sequencer, line by line: which sprites fetch data and show on each raster
// line, a span of three data bytes for each shown sprite line, and the sprite-to-sprite
// collisions; and the two routines that place the player's and the objects' sprites.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "morvi/base/mem64.hpp"

namespace engine_c {

struct EngineCMachine;

// One shown line of one sprite, as the renderers draw it.
struct SpriteSpan {
    std::uint16_t line = 0;  // raster line
    std::uint16_t x = 0;     // 9-bit X position
    std::uint8_t sprite = 0;
    std::array<std::uint8_t, 3> data{};  // leftmost byte first
    std::uint8_t colour = 0;             // $D027 + sprite, low nibble
    std::uint8_t multicolour = 0;        // its bit of $D01C
    std::uint8_t x_expand = 0;           // its bit of $D01D
    std::uint8_t priority = 0;           // its bit of $D01B: behind the foreground
    bool operator==(const SpriteSpan&) const = default;
};

// The sequencer's state of one sprite.
struct SpriteState {
    std::uint8_t dma = 0;      // data fetching on
    std::uint8_t display = 0;  // shown on this line
    std::uint8_t expand = 0;   // the Y-expansion flip-flop
    std::uint8_t mcbase = 0;   // data counters, 0-63
    std::uint8_t mc = 0;
    bool operator==(const SpriteState&) const = default;
};

using VicFile = std::span<const std::uint8_t, 64>;

struct SpriteUnit {
    std::vector<SpriteSpan> spans;  // recorded since the frame's list was last replaced
    std::array<SpriteState, 8> sprite{};
    std::uint64_t bank = 0xc000;      // VIC bank base in RAM
    std::uint64_t pointers = 0xcbf8;  // the eight sprite pointers
    std::uint16_t line = 65;          // current raster line, 0-311
    std::uint8_t record = 1;          // 1: record spans
    std::uint8_t collisions = 0;      // bit n: sprite n collided; readers clear the byte
    std::uint8_t phase = 0;  // work done on the line: 0 none, 1 drawn, 2 DMA checked, 3 shown

    // Advances to the target line (through the wrap at 312 when it lies behind) and completes
    // that line's work; a second call for the same line does nothing more.
    void step_line(std::uint16_t target, VicFile vic, const morvi::Mem64& ram);
    // The checks of cycles 55-56: Y expansion and the start of data fetching.
    void check_dma(VicFile vic);
    // The check of cycle 58: the data counter and whether the sprite shows.
    void check_display(VicFile vic);

    bool operator==(const SpriteUnit&) const = default;
};

namespace sprites {

// Draws the current line: a span for each shown sprite, and the collisions among them.
void collide_line(SpriteUnit& unit, VicFile vic, const morvi::Mem64& ram);

// The player's three stacked sprites 0-2 from the game's variables.
void place_player(EngineCMachine& machine);
// The object sprites' pointers, and the object sprite row flag.
void place_objects(EngineCMachine& machine);
// Points the raster compare (bits 0-7; bit 8 stays) and the interrupt vector at $FFFE at the
// next routine of a chain.
void set_next_irq(EngineCMachine& machine, std::uint8_t line, std::uint16_t vector);

}  // namespace sprites

}  // namespace engine_c
