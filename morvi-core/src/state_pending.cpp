// Engine routines that are declared but not built yet: each stops the program with an internal
// error that names it. A routine leaves this file when it is built.
#include <string>
#include <string_view>

#include "morvi/base/internal_error.hpp"
#include "morvi/core/engine_b.hpp"
#include "morvi/core/state.hpp"

namespace {

[[noreturn]] void not_built(std::string_view routine) {
    morvi::internal_error(std::string(routine) + " is not built yet");
}

}  // namespace

// Routines of other modules that the object code calls.
void engine_b::record_sprite_wrap(GameState&, int) { not_built("engine_b::record_sprite_wrap"); }
void engine_b::step_objects(GameState&) { not_built("engine_b::step_objects"); }
void engine_b::move_shot(GameState&) { not_built("engine_b::move_shot"); }
