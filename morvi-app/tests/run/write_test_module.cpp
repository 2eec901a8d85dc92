// Writes a ROM module of the test game into a modules folder, as an installed module: every
// stage's sky turned red, so a picture of a stage shows the module at once.
//   write_test_module MODULES_FOLDER   prints the module's id
#include <cstdio>
#include <filesystem>

#include "morvi/base/fileio.hpp"
#include "morvi/module/apply.hpp"
#include "red_skies.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: write_test_module MODULES_FOLDER\n", stderr);
        return 2;
    }
    const Module module = red_skies_module();
    const auto ingame = testkit::TestGame().image();
    const auto title = testkit::TestGame::title_program();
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
