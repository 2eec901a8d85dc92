// The ROM module of the test game that the run checks install: every stage's sky turned red,
// so a picture of a stage shows the module at once.
#pragma once

#include "morvi/module/container.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/module_home.hpp"

inline Module red_skies_module() {
    const testkit::TestGame original;
    testkit::TestGame hacked;
    for (std::size_t stage = 0; stage <= 32; ++stage) {
        auto palette = original.stage_palette(stage);
        palette.sky = 0x02;
        hacked.set_stage_palette(stage, palette);
    }
    return testkit::module_of(
        original.image(), hacked.image(),
        ModuleMeta::create("Red Skies", "MORVI", "1.0", "The test game in red."));
}
