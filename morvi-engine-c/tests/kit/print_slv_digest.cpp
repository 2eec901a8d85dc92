// Prints the preview digest file that describes the current test edition.
#include <cstdio>

#include "edition.hpp"
#include "morvi/base/sha256.hpp"

// Writes the digest file's text to standard output: comment lines that each start with "#", then
// one data line, "slv_preview" followed by the SHA-256 of the test edition's 64 KB image in
// lower-case hexadecimal.
int main() {
    std::printf(
        "# Built-in digest of the known Silvara preview: the SHA-256 (64 lower-case hexadecimal "
        "digits)\n"
        "# of its unpacked 64 KB image, which the program loader accepts. This file ships with "
        "the value\n"
        "# of the project's synthetic test edition; an owner of the preview disk builds with a "
        "file of\n"
        "# the preview's value:\n"
        "#   cmake -DMORVI_SLV_DIGEST_FILE=path/to/slv_digest.txt ...\n"
        "# Printed by morvi_print_slv_digest (built with the tests): after a change of the test\n"
        "# edition, run it and commit its output here.\n"
        "slv_preview %s\n",
        sha256_hex(slv_kit::edition_image()).c_str());
    // The exit status is 0 whatever printf did, so a build step that runs this tool cannot tell a
    // failed write from a good one.
    return 0;
}
