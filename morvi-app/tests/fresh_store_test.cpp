// Every test of this program starts from an empty game-data store, as it would in a process of
// its own: otherwise the game that one test installs would decide the letters that later tests
// draw (the game's own character set instead of the built-in font), and what the engines and
// their caches read.
#include "morvi/testkit/fresh_store.hpp"

#include <gtest/gtest.h>

#include "morvi/core/data.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/testkit/frame_text.hpp"
#include "morvi/testkit/store.hpp"

namespace {

testkit::FreshStoreForEachTest* const fresh_store = testkit::empty_store_before_each_test();

}  // namespace

TEST(FreshStore, TheNextTestDrawsWithTheBuiltInFontAgain) {
    testkit::install_game();
    ASSERT_TRUE(data::holds_game_data());
    fresh_store->OnTestStart(*testing::UnitTest::GetInstance()->current_test_info());
    EXPECT_FALSE(data::holds_game_data());
    Framebuffer fb = testkit::filled_frame();
    framebuffer::draw_text(fb.view(), 40, 60, "MORVI 0.6", 0xFFFFFFFF);
    EXPECT_EQ(testkit::read_text(fb.view(), 40, 60, 9, 0xFFFFFFFF), "MORVI 0.6");
}
