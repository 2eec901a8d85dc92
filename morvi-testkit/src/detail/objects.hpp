// The default object tables, lists, boss script and sprite images of the test game.
#pragma once

namespace testkit {

class TestGame;

namespace detail {
void fill_objects(TestGame &game);
}  // namespace detail

}  // namespace testkit
