// The active module's file slots: what they give back, and that a game keeps the list it took.
#include "morvi/core/features.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "morvi/core/features/ybx.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/store.hpp"

namespace {

// Empties both slots at the end of a test, so that no list reaches the next one.
struct EmptySlotsAfter {
    EmptySlotsAfter() = default;
    EmptySlotsAfter(const EmptySlotsAfter&) = delete;
    EmptySlotsAfter& operator=(const EmptySlotsAfter&) = delete;
    // It runs even when an ASSERT ends a test early, so a failed check still leaves both slots
    // empty.
    ~EmptySlotsAfter() {
        features::set_active_features(nullptr);
        features::ybx::set_active_ybx(nullptr);
    }
};

// Builds a new list on each call, so that comparing with *two_files() checks the contents without
// sharing a pointer.
std::shared_ptr<const Features> two_files() {
    return std::make_shared<const Features>(
        Features{{{"01STAGE", {0xf0, 0x83}}, {"01MONSTER", {0x05, 0x75}}}});
}

// Pairs each slot's setter and getter, so one test body covers both slots.
struct Slot {
    const char* name;
    void (*set)(std::shared_ptr<const Features>);
    std::shared_ptr<const Features> (*get)();
};
const Slot slots[] = {
    {"engine B", features::set_active_features, features::active_features},
    {"ybx", features::ybx::set_active_ybx, features::ybx::active_ybx},
};

TEST(FeatureSlots, GiveWhatWasSetUntilEmptied) {
    const EmptySlotsAfter guard;
    for (const auto& slot : slots) {
        SCOPED_TRACE(slot.name);
        // Starts out empty only because every test here empties both slots when it ends.
        EXPECT_EQ(slot.get(), nullptr);
        const auto files = two_files();
        slot.set(files);
        ASSERT_NE(slot.get(), nullptr);
        // The getter gives back the very pointer that was set, not a copy of the list.
        EXPECT_EQ(slot.get(), files);
        EXPECT_EQ(*slot.get(), *two_files());
        // An empty list is a list, not an empty slot.
        slot.set(std::make_shared<const Features>());
        ASSERT_NE(slot.get(), nullptr);
        EXPECT_TRUE(slot.get()->files.empty());
        slot.set(nullptr);
        EXPECT_EQ(slot.get(), nullptr);
    }
}

TEST(FeatureSlots, TheTwoSlotsAreIndependent) {
    const EmptySlotsAfter guard;
    const auto files = two_files();
    features::set_active_features(files);
    // Filling the engine B slot leaves the ybx slot empty, and emptying it again leaves the ybx
    // list in place.
    EXPECT_EQ(features::ybx::active_ybx(), nullptr);
    features::ybx::set_active_ybx(std::make_shared<const Features>());
    features::set_active_features(nullptr);
    EXPECT_NE(features::ybx::active_ybx(), nullptr);
}

TEST(FeatureSlots, AGameKeepsItsListAfterTheSlotIsEmptiedOrRefilled) {
    const EmptySlotsAfter guard;
    testkit::install_game();
    std::weak_ptr<const Features> engine_b_list;
    std::weak_ptr<const Features> ybx_list;
    {
        // The local owner is moved into the slot and goes out of scope, so the slot holds the only
        // reference before the game is created.
        auto files = two_files();
        engine_b_list = files;
        features::set_active_features(std::move(files));
    }
    {
        auto files = two_files();
        ybx_list = files;
        features::ybx::set_active_ybx(std::move(files));
    }
    const auto game = GameState::create();
    // Both slots drop or replace their lists after the game is created.
    features::set_active_features(nullptr);
    features::ybx::set_active_ybx(std::make_shared<const Features>());

    ASSERT_TRUE(game.engine_b.has_value() && game.ybx.has_value());
    // Still alive because the game holds a reference now that the slot has let go.
    ASSERT_FALSE(engine_b_list.expired());
    EXPECT_EQ(game.engine_b->features, engine_b_list.lock());
    EXPECT_EQ(*game.engine_b->features, *two_files());
    EXPECT_EQ(game.ybx->features, ybx_list.lock());
    EXPECT_EQ(game.ybx->features->files.size(), 2u);
    // A copy of the game shares the list; the last holder frees it.
    {
        // The copy holds the same pointer, and when it is destroyed the original still keeps the
        // list alive.
        const auto copy = game;
        EXPECT_EQ(copy.engine_b->features, game.engine_b->features);
    }
    EXPECT_FALSE(engine_b_list.expired());
}

TEST(FeatureSlots, AnEmptyEngineBListStillBuildsTheEngineRecord) {
    const EmptySlotsAfter guard;
    testkit::install_game();
    features::set_active_features(std::make_shared<const Features>());
    const auto game = GameState::create();
    ASSERT_TRUE(game.engine_b.has_value());
    ASSERT_NE(game.engine_b->features, nullptr);
    EXPECT_TRUE(game.engine_b->features->files.empty());
    // Nothing filled the ybx slot in this test, so the game has no ybx record.
    EXPECT_FALSE(game.ybx.has_value());
}

}  // namespace
