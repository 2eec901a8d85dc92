// Writes the test game's disk image, to try the program without the original disk:
//   morvi_write_test_disk OUT.d64 [OUT.g64]
#include <cstdio>
#include <filesystem>

#include "morvi/base/fileio.hpp"
#include "morvi/testkit/game.hpp"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: morvi_write_test_disk OUT.d64 [OUT.g64]\n", stderr);
        return 2;
    }
    const auto write = [](const char* path, const std::vector<std::uint8_t>& bytes) {
        const auto written = fileio::write_atomic(path, bytes);
        if (!written) std::fprintf(stderr, "cannot write %s: %s\n", path, written.error().c_str());
        return written.has_value();
    };
    if (!write(argv[1], testkit::game_d64())) return 1;
    if (argc == 3 && !write(argv[2], testkit::game_g64())) return 1;
    return 0;
}
