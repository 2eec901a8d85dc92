// SHA-256 against published digests, across the padding boundaries.
#include "morvi/base/sha256.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// This builds n copies of one byte, for the long padding inputs below.
std::vector<std::uint8_t> repeated(char c, std::size_t n) {
    return std::vector<std::uint8_t>(n, static_cast<std::uint8_t>(c));
}
std::vector<std::uint8_t> text(std::string_view s) { return {s.begin(), s.end()}; }

struct DigestCase {
    const char* name;
    std::vector<std::uint8_t> input;
    const char* digest;
};

// Padding adds one 0x80 byte and an 8-byte length, then fills to a 64-byte block. 55 + 9 = 64 fits
// one block, while 56 bytes (the 448-bit text too) spill the length into a second block. 64 bytes
// need a whole block of padding after them.
TEST(Sha256, MatchesPublishedDigestsAtPaddingBoundaries) {
    const DigestCase cases[] = {
        {"empty", {}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", text("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"55 bytes, one block", repeated('a', 55),
         "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {"56 bytes, length spills", repeated('a', 56),
         "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {"64 bytes, one full block", repeated('a', 64),
         "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {"448-bit message", text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"a million a", repeated('a', 1'000'000),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // sha256_hex is expected to give 64 lowercase hex digits. A million bytes runs over 15625 full
    // blocks before the padding block.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sha256_hex(c.input), c.digest);
    }
}

}  // namespace
