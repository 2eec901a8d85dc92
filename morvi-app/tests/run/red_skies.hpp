// The ROM module of the test game that the run checks install: every stage's sky turned red,
// so a picture of a stage shows the module at once.
#pragma once

#include "morvi/base/sha256.hpp"
#include "morvi/module/bps.hpp"
#include "morvi/module/container.hpp"
#include "morvi/testkit/game.hpp"

inline Module red_skies_module() {
    const testkit::TestGame original;
    testkit::TestGame hacked;
    for (std::size_t stage = 0; stage <= 32; ++stage) {
        auto palette = original.stage_palette(stage);
        palette.sky = 0x02;
        hacked.set_stage_palette(stage, palette);
    }
    const auto ingame = original.image();
    Module module;
    module.meta = ModuleMeta::create("Red Skies", "MORVI", "1.0", "The test game in red.");
    module.meta.base = sha256_hex(ingame);
    module.ingame_bps = bps::create(ingame, hacked.image());
    return module;
}
