// The title machine drawing through the raster-line renderer: the first screen with its raster
// bars and the title picture after the first fire, written as pictures for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "line_picture.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/core/title.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/render/title.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/png.hpp"
#include "morvi/testkit/tempdir.hpp"
#include "morvi/testkit/title_picture.hpp"

namespace {

std::unique_ptr<TitleMachine> rendering_machine() {
    testkit::TempDir dir;
    EXPECT_TRUE(fileio::write_atomic(dir / "f_2.prg", testkit::TestGame::title_program()));
    EXPECT_TRUE(fileio::write_atomic(dir / "title_koala.bin", testkit::expected_title_koala()));
    auto m = title::load_title_assets(dir.path(), title::render_line);
    EXPECT_TRUE(m.has_value()) << m.error();
    return std::move(*m);
}

std::vector<std::uint32_t> picture(TitleMachine& m, const std::string& name) {
    return line_picture::write(*m.pixels, name);
}

TEST(TitleMachinePicture, FirstScreenWithBarsThenTheTitlePicture) {
    auto m = rendering_machine();
    for (int tick = 0; tick < 12; ++tick) title::run_frame(*m, false);
    const auto first = picture(*m, "title_machine_first_screen.png");
    // The bars: many background colours down the left edge of the display window.
    std::set<std::uint32_t> bar_colours;
    for (std::size_t line = 45; line < 140; ++line) bar_colours.insert(first[line * 384 + 40]);
    EXPECT_GE(bar_colours.size(), 5u);

    title::run_frame(*m, true);
    for (int tick = 0; tick < 30 && m->page != 2; ++tick) title::run_frame(*m, false);
    ASSERT_EQ(m->page, 2);
    title::run_frame(*m, false);
    const auto shown = picture(*m, "title_machine_picture.png");
    // The title picture's row 100 sits on raster line 151 (display row 0 is line 51).
    // The machine's background is black, not the file's background byte.
    auto koala = testkit::expected_title_koala();
    koala[10000] = 0;
    const auto decoded = framebuffer::decode_title_picture(koala);
    int same = 0;
    for (std::size_t x = 0; x < 320; ++x) {
        // decode_title_picture moves the picture up one row.
        same += shown[(151 - 16) * 384 + 32 + x] == framebuffer::c64_colour(decoded[99 * 320 + x])
                    ? 1
                    : 0;
    }
    EXPECT_EQ(same, 320);
}

}  // namespace
