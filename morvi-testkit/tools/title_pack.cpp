// Build step: writes the packed title picture that the title program's source includes.
#include <cstdio>
#include <fstream>

#include "morvi/testkit/title_picture.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: morvi_title_pack OUTPUT\n");
        return 2;
    }
    const auto packed = testkit::pack_title_picture(testkit::expected_title_koala());
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(packed.data()),
              static_cast<std::streamsize>(packed.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "morvi_title_pack: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
