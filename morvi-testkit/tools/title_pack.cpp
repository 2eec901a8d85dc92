// Build step: writes the packed title picture and title music that the title program's source
// includes.
#include <cstdio>
#include <fstream>

#include "morvi/base/fileio.hpp"
#include "morvi/testkit/title_picture.hpp"

int main(int argc, char** argv) {
    // Exactly two arguments, the output path and then the music file; a wrong count exits with 2,
    // while failed reads or writes exit with 1.
    if (argc != 3) {
        std::fprintf(stderr, "usage: morvi_title_pack OUTPUT TITLE_MUSIC_BIN\n");
        return 2;
    }
    const auto music = morvi::read_file(argv[2]);
    if (!music) {
        std::fprintf(stderr, "morvi_title_pack: cannot read %s: %s\n", argv[2],
                     music.error().c_str());
        return 1;
    }
    const auto packed = testkit::pack_title_picture(
        testkit::title_unpacked(testkit::expected_title_koala(), *music));
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(packed.data()),
              static_cast<std::streamsize>(packed.size()));
    // Closing before the check lets an error while flushing the buffered bytes set the stream's
    // failure state, as a failed open or write would.
    out.close();
    if (!out) {
        std::fprintf(stderr, "morvi_title_pack: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
