// Writes the test game's disk image, to try the program without the original disk:
//   morvi_write_test_disk [--variant] OUT.d64 [OUT.g64]
// --variant writes a copy of the game with one byte of its colour table changed, a disk that
// only a build with its own digests accepts.
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "morvi/base/fileio.hpp"
#include "morvi/testkit/game.hpp"

int main(int argc, char** argv) {
    testkit::TestGame game;
    int first = 1;
    if (argc > 1 && std::string_view(argv[1]) == "--variant") {
        game.set_byte(testkit::colour_table_address,
                      static_cast<std::uint8_t>(game.byte(testkit::colour_table_address) ^ 0x01));
        first = 2;
    }
    if (argc - first < 1 || argc - first > 2) {
        std::fputs("usage: morvi_write_test_disk [--variant] OUT.d64 [OUT.g64]\n", stderr);
        return 2;
    }
    const auto write = [](const char* path, const std::vector<std::uint8_t>& bytes) {
        const auto written = fileio::write_atomic(path, bytes);
        if (!written) std::fprintf(stderr, "cannot write %s: %s\n", path, written.error().c_str());
        return written.has_value();
    };
    if (!write(argv[first], testkit::game_d64(game))) return 1;
    if (argc - first == 2 && !write(argv[first + 1], testkit::game_g64(game))) return 1;
    return 0;
}
