// Writes the test edition's disk image, for trying the preview in the program and for the
// window check: morvi_write_slv_disk OUT.d64|OUT.g64 (the suffix picks the format).
#include <cstdio>
#include <string_view>

#include "edition.hpp"
#include "morvi/base/fileio.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: morvi_write_slv_disk OUT.d64|OUT.g64\n");
        return 2;
    }
    const std::string_view path = argv[1];
    const bool g64 = path.ends_with(".g64");
    const auto disk = g64 ? slv_kit::disk_g64({slv_kit::edition_program()})
                          : slv_kit::disk_d64({slv_kit::edition_program()});
    const auto written = fileio::write_atomic(argv[1], disk);
    if (!written) {
        std::fprintf(stderr, "morvi_write_slv_disk: %s\n", written.error().c_str());
        return 1;
    }
    return 0;
}
