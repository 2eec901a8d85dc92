// Writes a ROM module of the test game into a modules folder, as an installed module: every
// stage's sky turned red, so a picture of a stage shows the module at once.
//   write_test_module MODULES_FOLDER   prints the module's id
#include <cstdio>
#include <filesystem>

#include "morvi/base/fileio.hpp"
#include "morvi/base/sha256.hpp"
#include "morvi/module/apply.hpp"
#include "morvi/module/bps.hpp"
#include "morvi/module/container.hpp"
#include "morvi/testkit/game.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: write_test_module MODULES_FOLDER\n", stderr);
        return 2;
    }
    const testkit::TestGame original;
    testkit::TestGame hacked;
    for (std::size_t stage = 0; stage <= 32; ++stage) {
        auto palette = original.stage_palette(stage);
        palette.sky = 0x02;
        hacked.set_stage_palette(stage, palette);
    }
    const auto ingame = original.image();
    const auto title = testkit::TestGame::title_program();
    Module module;
    module.meta = ModuleMeta::create("Red Skies", "MORVI", "1.0", "The test game in red.");
    module.meta.base = sha256_hex(ingame);
    module.ingame_bps = bps::create(ingame, hacked.image());
    const auto applied = apply::apply_module(module, ingame, title);
    if (!applied) {
        std::fprintf(stderr, "write_test_module: %s\n", applied.error().c_str());
        return 1;
    }
    const auto path = std::filesystem::path(argv[1]) / (applied->id + ".mrom");
    if (auto written = fileio::write_atomic(path, container::write_module(module)); !written) {
        std::fprintf(stderr, "write_test_module: %s\n", written.error().c_str());
        return 1;
    }
    std::printf("%s\n", applied->id.c_str());
    return 0;
}
