// Prints the digests file for the current test game; its output replaces
// morvi-extract/builtin_digests.txt after a deliberate change of the kit.
#include <cstdio>

#include "morvi/testkit/digests.hpp"

int main() {
    const auto text = testkit::digests_file_text();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
