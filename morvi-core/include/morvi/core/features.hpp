// What the core engine takes from the active ROM module: the named files of an engine-B or
// ybx module in two process-wide slots, and the module's rule variant.
#pragma once

#include <cstdint>
#include <memory>

#include "morvi/engine_b/ruvo.hpp"  // Features: the named files, with their lookups

namespace features {

// The active module's engine-B files, or none. GameState builds its engine-B part only while
// this holds a list.
std::shared_ptr<const Features> active_features();
// Set by the module loader when it loads the game data; nullptr clears the slot.
void set_active_features(std::shared_ptr<const Features> files);

namespace ybx {
// The active ybx files, or none.
std::shared_ptr<const Features> active_ybx();
void set_active_ybx(std::shared_ptr<const Features> files);
}  // namespace ybx

}  // namespace features

// The rule variant that the core engine sees: 0 (none), 1 or 2. The module loader sets it each
// time it loads the game data; it does not change while a game runs.
std::uint8_t rule_variant();
void set_rule_variant(std::uint8_t variant);
// The rule variant of a module whose variant byte is `module_variant`: 1 and 2 for the bytes
// 0 and 1, 0 (no variant) for any other byte. The original game has none.
constexpr std::uint8_t rule_variant_of_module(std::uint8_t module_variant) {
    return module_variant <= 1 ? static_cast<std::uint8_t>(module_variant + 1) : 0;
}
