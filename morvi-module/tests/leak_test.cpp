// The leak test: literal runs of a patch against 32-byte stretches of the original.
#include "morvi/module/leak.hpp"

#include <gtest/gtest.h>

#include "bps_patch.hpp"
#include "morvi/module/bps.hpp"

namespace {

using bpskit::Bytes;
using bpskit::Patch;

constexpr const char* leaked = "the patch would contain original game data as literal bytes";

// An original of 200 bytes in which every 32-byte stretch has many values, with a stretch of
// only three values at 100.
Bytes varied_original() {
    Bytes o(200);
    for (std::size_t i = 0; i < o.size(); ++i) o[i] = static_cast<std::uint8_t>(i * 7 + 3);
    for (std::size_t i = 100; i < 132; ++i) o[i] = static_cast<std::uint8_t>(i % 3);
    return o;
}

Bytes piece(const Bytes& from, std::size_t at, std::size_t n) {
    return {from.begin() + static_cast<std::ptrdiff_t>(at),
            from.begin() + static_cast<std::ptrdiff_t>(at + n)};
}

// A patch whose literal runs are the given pieces, between copies that the test skips.
Bytes patch_of(std::initializer_list<Bytes> runs) {
    Patch p;
    p.header(0, 0).action(bpskit::SourceRead, 3);
    for (const auto& r : runs) p.literal(r).copy(bpskit::TargetCopy, 2, -5);
    return p.finish({}, {});
}

struct LeakCase {
    const char* what;
    Bytes original;
    Bytes patch;
    std::string error;  // empty: no leak found
};

TEST(Leak, FindsStretchesOfTheOriginal) {
    const Bytes o = varied_original();
    Bytes filler_plus = piece(o, 100, 32);
    filler_plus[31] = 9;  // a fourth value makes the same stretch telling
    Bytes o_with_fourth = o;
    o_with_fourth[131] = 9;
    Bytes damaged = patch_of({piece(o, 10, 32)});
    damaged.back() ^= 0xff;
    const LeakCase cases[] = {
        {"a stretch of 32 bytes", o, patch_of({piece(o, 10, 32)}), leaked},
        {"inside a longer run", o, patch_of({Bytes(5, 1), piece(o, 150, 40)}), leaked},
        {"the last stretch", o, patch_of({piece(o, 168, 32)}), leaked},
        {"a run of 31 bytes", o, patch_of({piece(o, 10, 31)}), ""},
        {"a stretch across two runs", o, patch_of({piece(o, 10, 16), piece(o, 26, 16)}), ""},
        {"a stretch of three values", o, patch_of({piece(o, 100, 32)}), ""},
        {"the same stretch with a fourth value", o_with_fourth, patch_of({filler_plus}), leaked},
        {"an original under 32 bytes", piece(o, 0, 31), patch_of({piece(o, 0, 31), o}), ""},
        {"a wrong checksum is no defence", o, damaged, leaked},
        {"no literal at all", o, Patch().header(0, 0).finish({}, {}), ""},
        {"not a patch", o, Bytes(18, 'B'), "BPS: not a BPS patch"},
        {"cut number", o, Patch().raw({0, 0, 0}).finish({}, {}), "BPS: patch ends inside a number"},
        {"open number", o, Patch().raw(Bytes(10, 0)).finish({}, {}), "BPS: number too large"},
        {"metadata past the footer", o, Patch().header(0, 0, 9).finish({}, {}),
         "BPS: metadata exceeds the patch"},
        {"literal past the footer", o,
         Patch().header(0, 0).action(bpskit::TargetRead, 40).raw(piece(o, 0, 39)).finish({}, {}),
         "BPS: literal data exceeds the patch"},
        {"copy offset cut", o, Patch().header(0, 0).action(bpskit::SourceCopy, 9).finish({}, {}),
         "BPS: patch ends inside a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = leak::find_leaks(c.original, c.patch);
        EXPECT_EQ(r ? "" : r.error(), c.error);
    }
}

TEST(Leak, PatchesOfTheWriterPassUnlessTheyCarryTheOriginal) {
    const Bytes o = varied_original();
    Bytes hack = o;
    hack[50] ^= 0x55;
    EXPECT_TRUE(leak::find_leaks(o, bps::create(o, hack)));
    // Against an empty source the writer can only spell the original out.
    EXPECT_EQ(leak::find_leaks(o, bps::create({}, hack)).error(), leaked);
}

}  // namespace
