// Digests of the pictures of two whole sequences, every few frames: the AUTHENTIC
// presentation from its start screen into a game walked to the right, and the title machine
// from its first screen past the title picture. A change that moves them updates the tables in
// the same commit and says why; the failure prints the new table.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "morvi/base/fileio.hpp"
#include "morvi/core/highscore_game.hpp"
#include "morvi/core/title.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/render/title.hpp"
#include "morvi/render/vic.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/run_pins.hpp"
#include "morvi/testkit/store.hpp"
#include "morvi/testkit/tempdir.hpp"
#include "morvi/testkit/title_picture.hpp"

namespace {

const testkit::Pins authentic_pins{
    {40, "3a6a9f073906d9fb"},  {80, "3a6a9f073906d9fb"},  {120, "3a6a9f073906d9fb"},
    {160, "dbbd8a3e54fbdc77"}, {200, "9ab1cf614094f00f"}, {240, "5cd1ce630f1d5c6e"},
    {280, "ff051ceb6e82a803"}, {320, "8c7754f7504e73ad"}, {360, "e51b88e9417d9655"},
    {400, "b251f86575097f1a"}, {440, "89dd235ac71a4c2b"}, {480, "3a6a9f073906d9fb"},
    {520, "3a6a9f073906d9fb"}, {560, "3a6a9f073906d9fb"}, {600, "3a6a9f073906d9fb"},
    {640, "3a6a9f073906d9fb"}, {680, "a9e1f7bb1e75bb25"}, {720, "ab04e506be67b9c5"},
    {760, "e9a1f367e5917909"}, {800, "e80336db9dd1f16d"},
};

const testkit::Pins title_pins{
    {10, "202531110c928cf9"},  {20, "2ce572b9127abc0c"},  {30, "40cc0a6b30c4c674"},
    {40, "0078942da4ac9128"},  {50, "0078942da4ac9128"},  {60, "82fceea1c5349d12"},
    {70, "82fceea1c5349d12"},  {80, "82fceea1c5349d12"},  {90, "82fceea1c5349d12"},
    {100, "82fceea1c5349d12"}, {110, "82fceea1c5349d12"}, {120, "82fceea1c5349d12"},
    {130, "82fceea1c5349d12"}, {140, "82fceea1c5349d12"}, {150, "82fceea1c5349d12"},
};

// The start screen for 20 ticks, then a one-player game walked to the right with a jump now
// and then; the game's picture every 40 ticks.
TEST(SequencePins, AuthenticStartScreenIntoAWalk) {
    testkit::install_game(testkit::TestGame());
    AuthenticGame a;
    a.new_start_screen();
    testkit::Pins pins;
    std::vector<std::uint32_t> frame(384 * 272);
    for (std::uint64_t tick = 1; tick <= 800; ++tick) {
        AuthenticInput in;
        in.one = tick == 20;
        in.right = tick > 20 && tick % 200 < 170;
        in.left = tick > 20 && tick % 200 >= 180;
        in.jump = tick > 20 && tick % 64 < 10;
        a.step(in);
        if (tick % 40 != 0) continue;
        const auto* game = std::get_if<authentic::Game>(&a.phase);
        ASSERT_NE(game, nullptr) << "tick " << tick;
        vic::render_view(frame, nullptr, RenderView::from_state(game->state));
        pins.push_back({tick, testkit::pixels_digest(frame)});
    }
    EXPECT_EQ(pins, authentic_pins) << "the sequence moved; its pins now:\n"
                                    << testkit::pins_source(pins);
}

// The title machine's first screen with its bars, fire at frame 30, then the title picture;
// the machine's lines every 10 frames.
TEST(SequencePins, TitleMachineFirstScreenAndPicture) {
    testkit::TempDir dir;
    ASSERT_TRUE(fileio::write_atomic(dir / "f_2.prg", testkit::TestGame::title_program()));
    ASSERT_TRUE(fileio::write_atomic(dir / "title_koala.bin", testkit::expected_title_koala()));
    auto m = title::load_title_assets(dir.path(), title::render_line);
    ASSERT_TRUE(m.has_value()) << m.error();
    testkit::Pins pins;
    for (std::uint64_t n = 1; n <= 150; ++n) {
        title::run_frame(**m, n == 30);
        if (n % 10 != 0) continue;
        const auto borrowed = (*m)->pixels->borrow();
        pins.push_back({n, testkit::bytes_digest(borrowed.bytes())});
    }
    EXPECT_EQ(pins, title_pins) << "the sequence moved; its pins now:\n"
                                << testkit::pins_source(pins);
}

}  // namespace
