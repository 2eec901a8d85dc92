// The test game's title music as acme assembled it.
#include "morvi/testkit/title_music.hpp"

#include <array>
#include <utility>

#include "morvi/base/internal_error.hpp"
#include "morvi/testkit/title_music_labels.hpp"
#include "morvi/testkit/title_picture.hpp"

namespace testkit {
namespace detail {
// The array's size runs from title_music_address up to $CC5E, so the bytes cover the music from
// its load address to that end.
extern const std::array<std::uint8_t, 0xcc5e - title_music_address> title_music_bytes;
}  // namespace detail

TitleMusicCode title_music_code() {
    // The code's address is the NMI handler's label.
    return {title_music_labels::nmi_low, detail::title_music_bytes};
}

morvi::Mem64 title_music_image() {
    morvi::Mem64 image;
    const auto code = title_music_code();
    // write fails when the bytes do not fit in 64K of memory, and the check turns that into an
    // error.
    morvi::check(image.write(code.address, code.bytes).has_value(), "the title music fits");
    // The NMI vector is stored low byte first, so the two set calls point it at the handler.
    image.set(title_music_labels::nmi_vector, morvi::lo(title_music_labels::nmi_low));
    image.set(title_music_labels::nmi_vector + 1, morvi::hi(title_music_labels::nmi_low));
    return image;
}

std::uint32_t run_title_music_counted(TitleMusic& m, morvi::Addr entry) {
    // The call state, stop marker and cycle count are reset so a previous run cannot carry into
    // this one; the collected writes are left alone.
    m.ret.clear();
    m.stack.clear();
    m.pc = entry;
    m.stopped_at.reset();
    m.cycles = 0;
    return title_music::run(m);
}

std::vector<SidWrite> run_title_music_at(TitleMusic& m, morvi::Addr entry) {
    run_title_music_counted(m, entry);
    // exchange returns the SID writes of this run and leaves m.writes empty for the next one.
    return std::exchange(m.writes, {});
}

}  // namespace testkit
