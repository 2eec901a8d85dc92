// Each test of a test program starts from an empty game-data store, as it would in a process
// of its own. The store is process-wide: without this, the game that one test installs would
// decide what later tests read from it, such as the letters they draw (the game's own
// character set instead of the built-in font). For test programs only: it needs GoogleTest.
#pragma once

#include <gtest/gtest.h>

#include "morvi/core/data.hpp"

namespace testkit {

class FreshStoreForEachTest : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override { data::clear_game_data(); }
};

// Hands a new listener to GoogleTest, which owns it from then on; call it once per program,
// before the tests run (for instance to initialise a namespace-scope constant).
inline FreshStoreForEachTest* empty_store_before_each_test() {
    auto* listener = new FreshStoreForEachTest;
    testing::UnitTest::GetInstance()->listeners().Append(listener);
    return listener;
}

}  // namespace testkit
