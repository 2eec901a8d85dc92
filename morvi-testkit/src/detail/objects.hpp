// The default object tables, lists, boss script and sprite images of the test game.
#pragma once

namespace testkit {

class TestGame;

namespace detail {
void fill_objects(TestGame& game);
// The death arc and the texts of the time-out and the ending.
void fill_ending(TestGame& game);
// The blocks and the stage maps.
void fill_stage_maps(TestGame& game);
}  // namespace detail

}  // namespace testkit
