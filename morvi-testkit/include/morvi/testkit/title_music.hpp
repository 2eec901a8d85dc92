// The test game's title music (asm/title_music.asm, assembled by acme at build time): a small
// real tune with a sampled drum at the game's title-music addresses and code ranges, which the
// title program unpacks along with its picture. Its labels are in
// "morvi/testkit/title_music_labels.hpp" (namespace testkit::title_music_labels).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "morvi/base/bytes.hpp"
#include "morvi/base/mem64.hpp"
#include "morvi/core/title_music.hpp"

namespace testkit {

// The assembled bytes at their run addresses: the NMI routines at $9B19, the tables, the
// player at $C037, its variables and the raster-interrupt routine at $C478 to $CC5D.
struct TitleMusicCode {
    morvi::Addr address = 0;
    std::span<const std::uint8_t> bytes;
};
TitleMusicCode title_music_code();

// The music's memory as the title machine sets it up: the music at its run addresses, the NMI
// vector at $0318 pointing at $9B19, zeros elsewhere.
morvi::Mem64 title_music_image();

// One run of a music routine as the title machine makes it: both stacks emptied, pc at the
// entry, no stop, cycles 0. Returns the run's writes and takes them out of `m`; its cycles
// stay in m.cycles.
std::vector<SidWrite> run_title_music_at(TitleMusic& m, morvi::Addr entry);
// The same run, leaving its writes in m.writes; returns the instructions it executed.
std::uint32_t run_title_music_counted(TitleMusic& m, morvi::Addr entry);

}  // namespace testkit
