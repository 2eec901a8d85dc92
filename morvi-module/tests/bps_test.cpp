// BPS patches: every refusal of the reader in its check order, and the writer's fixed choices.
#include "morvi/module/bps.hpp"

#include <gtest/gtest.h>

#include <random>

#include "bps_patch.hpp"
#include "morvi/testkit/text_bytes.hpp"

namespace {

using bpskit::Bytes;
using bpskit::Kind;
using bpskit::Patch;
using testkit::text_bytes;

// One action of a patch as the writer chose it; delta 0 for reads.
struct Step {
    // The action kind, taken from the low two bits of the action number. Only the values 0 to 3
    // occur, and the names table in operator<< depends on that.
    Kind kind;
    std::uint64_t length;
    // Left at 0 for SourceRead and TargetRead, so expected lists can omit it. For SourceCopy and
    // TargetCopy it holds the signed offset change as decoded, e.g. -10 for a copy that steps back
    // ten bytes.
    std::int64_t delta = 0;
    // Defaulted equality over kind, length and delta lets EXPECT_EQ compare whole vectors of
    // steps.
    friend bool operator==(const Step&, const Step&) = default;
};

// Lets gtest print a differing step as kind name, length and delta rather than as raw bytes.
std::ostream& operator<<(std::ostream& os, const Step& s) {
    static const char* const names[] = {"SourceRead", "TargetRead", "SourceCopy", "TargetCopy"};
    return os << names[s.kind] << " " << s.length << " " << s.delta;
}

// The actions of a well-formed patch without metadata.
std::vector<Step> steps(const Bytes& patch) {
    // Starts past the four magic bytes "BPS1".
    std::size_t pos = 4;
    // Decodes the variable-length number that Patch::number writes. Each byte adds its low seven
    // bits times shift, and a set high bit ends the number. Otherwise the next shift is added once
    // more, which undoes the decrement the encoder makes after each open byte. Example: 128 is
    // written 0x00 0x80; the first byte gives 0 + 128, and the second adds 0 and ends, giving 128.
    // patch.at throws on a number that runs off the end.
    const auto number = [&] {
        std::uint64_t value = 0, shift = 1;
        for (;;) {
            const std::uint8_t b = patch.at(pos++);
            value += (b & 0x7fu) * shift;
            if (b & 0x80) return value;
            shift <<= 7;
            value += shift;
        }
    };
    // Source size, target size and metadata size are read and dropped. No metadata bytes are
    // skipped, so a nonzero metadata size would be misread as actions.
    number();
    number();
    number();
    std::vector<Step> out;
    // The last 12 bytes are the footer of three 4-byte CRCs, so actions are read only up to it.
    while (pos < patch.size() - 12) {
        const std::uint64_t n = number();
        // The action number packs length minus one above the two kind bits. A TargetRead of 3 is
        // (2 << 2) | 1 = 9, which gives kind 1 and length 2 + 1.
        Step s{static_cast<Kind>(n & 3), (n >> 2) + 1};
        // A TargetRead's literal bytes follow its number and are stepped over.
        if (s.kind == bpskit::TargetRead) pos += s.length;
        // Kinds 2 and 3 are the copies. Each is followed by an offset whose low bit is the sign
        // and whose other bits are the magnitude: 21 decodes to -10, and 20 to +10.
        if (s.kind >= bpskit::SourceCopy) {
            const std::uint64_t d = number();
            s.delta =
                (d & 1) ? -static_cast<std::int64_t>(d >> 1) : static_cast<std::int64_t>(d >> 1);
        }
        out.push_back(s);
    }
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Returns empty text on success, otherwise the message. The default cap is the module's own limit,
// so only cases that name a cap try a different one.
std::string apply_error(const Bytes& source, const Bytes& patch,
                        std::uint64_t cap = bps::module_target_cap) {
    const auto r = bps::apply(source, patch, cap);
    return r ? "" : r.error();
}

TEST(BpsCreate, EmptyToEmptyIsTheSmallestPatch) {
    const Bytes patch = bps::create({}, {});
    // 19 bytes is the four magic bytes, three one-byte zero numbers (0x80 is zero with the end bit
    // set) and the 12-byte footer.
    ASSERT_EQ(patch.size(), 19u);
    EXPECT_EQ(Bytes(patch.begin(), patch.begin() + 7),
              (Bytes{'B', 'P', 'S', '1', 0x80, 0x80, 0x80}));
    EXPECT_EQ(Bytes(patch.begin() + 7, patch.begin() + 15), Bytes(8, 0));  // CRCs of nothing
    // A cap of 0 is enough for an empty target, so a target equal to the cap is allowed.
    const auto target = bps::apply({}, patch, 0);
    ASSERT_TRUE(target) << target.error();
    EXPECT_TRUE(target->empty());
}

// One input pair for the writer, with the exact action list it is expected to choose.
struct CreateCase {
    const char* what;
    Bytes source;
    Bytes target;
    std::vector<Step> expected;
};

// The expectations pin the writer's thresholds. A SourceRead is written from 4 matching bytes but
// not from 3, and a SourceCopy from 8 bytes but not from 7. A copy must be 3 bytes longer than the
// SourceRead at the same place to win: 12 against 10 loses, 13 wins. From an empty source, 100
// equal bytes become four literal bytes and then a TargetCopy of 96 from target offset 0, which
// reads bytes it is itself writing.
TEST(BpsCreate, GreedyChoices) {
    const Bytes p1 = text_bytes("ABCDEFGHIJ");
    const Bytes p2 = text_bytes("klmnopqrst");
    const Bytes run10 = text_bytes("0123456789");
    // In the first tie case p2 lies at source offsets 0 and 20 and p1 at 10. After copying p1 from
    // 10 the source offset is 20, so the second copy takes p2 there with delta 0 instead of going
    // back to 0. In the last case p1 sits at source offset 1 and at target offset 0; the source
    // copy with delta -10 (offset 11 back to 1) is the one expected.
    const CreateCase cases[] = {
        {"equal inputs of 4 bytes",
         text_bytes("wxyz"),
         text_bytes("wxyz"),
         {{bpskit::SourceRead, 4}}},
        {"equal inputs of 300 bytes", Bytes(300, 9), Bytes(300, 9), {{bpskit::SourceRead, 300}}},
        {"equal inputs of 3 bytes",
         text_bytes("xyz"),
         text_bytes("xyz"),
         {{bpskit::TargetRead, 3}}},
        {"equal inputs of 1 byte", {7}, {7}, {{bpskit::TargetRead, 1}}},
        {"100 equal bytes from nothing",
         {},
         Bytes(100, 0x42),
         {{bpskit::TargetRead, 4}, {bpskit::TargetCopy, 96, 0}}},
        {"run of 10 beats a copy of 12",
         cat({run10, text_bytes("zz"), Bytes(8, 0), run10, text_bytes("KL")}),
         cat({run10, text_bytes("KL")}),
         {{bpskit::SourceRead, 10}, {bpskit::TargetRead, 2}}},
        {"copy of 13 beats a run of 10",
         cat({run10, text_bytes("zzz"), Bytes(7, 0), run10, text_bytes("KLM")}),
         cat({run10, text_bytes("KLM")}),
         {{bpskit::SourceCopy, 13, 20}}},
        {"run of 3 is no SourceRead",
         text_bytes("abcdefgh"),
         text_bytes("abcXYZUV"),
         {{bpskit::TargetRead, 8}}},
        {"copy of 7 stays literal",
         text_bytes("0123456zzzz"),
         text_bytes("xx0123456yy"),
         {{bpskit::TargetRead, 11}}},
        {"copy of 8 is written",
         text_bytes("01234567zzz"),
         text_bytes("xx01234567y"),
         {{bpskit::TargetRead, 2}, {bpskit::SourceCopy, 8, 0}, {bpskit::TargetRead, 1}}},
        {"tie keeps the current source offset",
         cat({p2, p1, p2}),
         cat({text_bytes("#"), p1, text_bytes("@"), p2}),
         {{bpskit::TargetRead, 1},
          {bpskit::SourceCopy, 10, 10},
          {bpskit::TargetRead, 1},
          {bpskit::SourceCopy, 10, 0}}},
        {"tie between source and target copy",
         cat({text_bytes("#"), p1}),
         cat({p1, text_bytes("@"), p1}),
         {{bpskit::SourceCopy, 10, 1}, {bpskit::TargetRead, 1}, {bpskit::SourceCopy, 10, -10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes patch = bps::create(c.source, c.target);
        // The created patch must decode to exactly the expected actions, not merely apply to the
        // right target.
        EXPECT_EQ(steps(patch), c.expected);
        // The cap is the target's own size, which apply must accept.
        const auto applied = bps::apply(c.source, patch, c.target.size());
        ASSERT_TRUE(applied) << applied.error();
        EXPECT_EQ(*applied, c.target);
    }
}

// Hacks in miniature: the source with stretches changed, moved, repeated and inserted.
Bytes mutated(const Bytes& source, std::mt19937& rng, std::size_t size) {
    // Pieces are appended until the wanted size is reached or passed, then the overshoot is cut
    // off. A size of 0 gives an empty output.
    Bytes out;
    std::uniform_int_distribution<int> byte(0, 255);
    while (out.size() < size) {
        // Each piece is 1 to 600 bytes, though a source stretch is shorter when it meets the end
        // of the source.
        const std::size_t piece = std::uniform_int_distribution<std::size_t>(1, 600)(rng);
        // There are five outcomes, and the source stretch takes both 3 and 4, so two in five
        // pieces come from the source.
        switch (rng() % 5) {
            case 0:  // fresh bytes
                for (std::size_t i = 0; i < piece; ++i)
                    out.push_back(static_cast<std::uint8_t>(byte(rng)));
                break;
            case 1:  // a run of one value
                out.insert(out.end(), piece, static_cast<std::uint8_t>(byte(rng)));
                break;
            case 2:  // a repeat of what came before
                if (!out.empty()) {
                    const std::size_t from = rng() % out.size();
                    // from is below out.size() and the vector grows by one per push, so from + i
                    // always indexes a byte already present. The repeat may overlap what it is
                    // writing, as a TargetCopy does.
                    for (std::size_t i = 0; i < piece; ++i) out.push_back(out[from + i]);
                }
                break;
            default:  // a stretch of the source, often in place
                if (!source.empty()) {
                    const std::size_t from =
                        rng() % 2 ? std::min(out.size(), source.size() - 1) : rng() % source.size();
                    // Cuts the stretch at the end of the source.
                    const std::size_t n = std::min(piece, source.size() - from);
                    out.insert(out.end(), source.begin() + static_cast<std::ptrdiff_t>(from),
                               source.begin() + static_cast<std::ptrdiff_t>(from + n));
                }
        }
    }
    out.resize(size);
    return out;
}

TEST(BpsCreate, SeededRoundTripsUpTo64K) {
    std::mt19937 rng(20240601);
    // The fixed seed makes every round reproducible from its number.
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const auto size = [&] {
            // Mostly small inputs, with the full 64 KB among them.
            const std::size_t limit = round % 8 == 0 ? 65536 : 4096;
            return std::uniform_int_distribution<std::size_t>(0, limit)(rng);
        };
        Bytes source(size());
        // Every third round uses only four byte values, which gives many short and repeated
        // matches.
        for (auto& b : source) b = static_cast<std::uint8_t>(rng() % (round % 3 == 0 ? 4 : 256));
        const Bytes target = mutated(source, rng, size());
        const Bytes patch = bps::create(source, target);
        const auto applied = bps::apply(source, patch, target.size());
        ASSERT_TRUE(applied) << applied.error();
        ASSERT_EQ(*applied, target);
        // Creating the patch again from the same inputs must give identical bytes.
        ASSERT_EQ(bps::create(source, target), patch);
    }
}

// One patch with the exact message apply must give; the cap defaults to the module limit.
struct ApplyCase {
    const char* what;
    Bytes source;
    Bytes patch;
    std::string error;
    std::uint64_t cap = bps::module_target_cap;
};

// The cases run in the order apply checks. Each patch is built by Patch with real checksums, so it
// passes every earlier check and fails at the one its case names.
TEST(BpsApply, RefusalsInCheckOrder) {
    const Bytes src = text_bytes("source");  // 6 bytes
    const Bytes out3 = text_bytes("abc");
    // good is the magic, the header 6/3/0, one TargetRead number, "abc" and the footer: 4 + 3 + 1
    // + 3 + 12 = 23 bytes.
    const Bytes good = Patch().header(6, 3).literal(out3).finish(src, out3);
    Bytes damaged = good;
    // Byte 8 is the literal's first byte, so only the patch's own CRC stops matching.
    damaged[8] ^= 1;
    Bytes not_bps = good;
    // Index 3 is the '1' of the magic.
    not_bps[3] = '2';
    // "18 bytes" is one below the 19 of the smallest patch. "other source of another size" shows
    // the source CRC is checked before the declared source size. The two "number too large" cases
    // cover both limits: ten bytes without an end bit, and nine open bytes whose tenth byte 0x82
    // adds 2 times a shift of 2^63. In "copy offset overflows" the offset is 2 after the first
    // copy, so adding INT64_MAX - 1 would pass INT64_MAX. "SourceRead past the source" asks for 7
    // bytes of a 6-byte source.
    const ApplyCase cases[] = {
        {"18 bytes", src, Bytes(good.begin(), good.begin() + 18), "BPS: not a BPS patch"},
        {"wrong magic", src, not_bps, "BPS: not a BPS patch"},
        {"damaged", src, damaged, "BPS: patch checksum mismatch (damaged file)"},
        {"other source", text_bytes("SOURCE"), good,
         "BPS: the patch was made for different original data (source checksum mismatch)"},
        {"other source of another size", text_bytes("src"), good,
         "BPS: the patch was made for different original data (source checksum mismatch)"},
        {"number cut by the footer", src, Patch().raw({0x00, 0x00, 0x00}).finish(src, {}),
         "BPS: patch ends inside a number"},
        {"number of ten open bytes", src, Patch().raw(Bytes(10, 0x00)).finish(src, {}),
         "BPS: number too large"},
        {"number beyond 64 bits", src, Patch().raw(Bytes(9, 0x00)).raw({0x82}).finish(src, {}),
         "BPS: number too large"},
        {"declared source size", src, Patch().header(5, 0).finish(src, {}),
         "BPS: source size mismatch"},
        {"target one above the cap", src, Patch().header(6, 4).finish(src, {}),
         "BPS: target too large", 3},
        {"metadata past the footer", src, Patch().header(6, 0, 2).raw({'m'}).finish(src, {}),
         "BPS: metadata exceeds the patch"},
        {"action past the target", src, Patch().header(6, 2).literal(out3).finish(src, out3),
         "BPS: action writes past the end of the target"},
        {"SourceRead past the source", src,
         Patch().header(6, 8).action(bpskit::SourceRead, 7).finish(src, {}),
         "BPS: SourceRead past the end of the source"},
        {"literal past the footer", src,
         Patch().header(6, 8).action(bpskit::TargetRead, 5).raw({1, 2}).finish(src, {}),
         "BPS: literal data exceeds the patch"},
        {"copy before the source", src,
         Patch().header(6, 3).copy(bpskit::SourceCopy, 1, -1).finish(src, {}),
         "BPS: copy offset out of range"},
        {"copy offset overflows", src,
         Patch()
             .header(6, 3)
             .copy(bpskit::SourceCopy, 1, 1)
             .copy(bpskit::SourceCopy, 1, INT64_MAX - 1)
             .finish(src, {}),
         "BPS: copy offset out of range"},
        {"target copy before the target", src,
         Patch().header(6, 3).literal({1}).copy(bpskit::TargetCopy, 1, -1).finish(src, {}),
         "BPS: copy offset out of range"},
        {"SourceCopy past the source", src,
         Patch().header(6, 8).copy(bpskit::SourceCopy, 3, 4).finish(src, {}),
         "BPS: SourceCopy outside the source"},
        {"SourceCopy far past the source", src,
         Patch().header(6, 8).copy(bpskit::SourceCopy, 1, 100).finish(src, {}),
         "BPS: SourceCopy outside the source"},
        {"TargetCopy at the write position", src,
         Patch().header(6, 3).literal({1}).copy(bpskit::TargetCopy, 1, 1).finish(src, {}),
         "BPS: TargetCopy from data not yet written"},
        {"TargetCopy of nothing written", src,
         Patch().header(6, 3).copy(bpskit::TargetCopy, 1, 0).finish(src, {}),
         "BPS: TargetCopy from data not yet written"},
        {"one byte short", src, Patch().header(6, 4).literal(out3).finish(src, out3),
         "BPS: patch produces the wrong number of bytes"},
        {"result checksum", src, Patch().header(6, 3).literal(out3).finish(src, out3, 1),
         "BPS: result checksum mismatch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(apply_error(c.source, c.patch, c.cap), c.error);
    }
}

TEST(BpsApply, EveryActionKindAndTheEdgesThatPass) {
    const Bytes src = text_bytes("0123456789");
    // SourceRead 2, literal, SourceCopy back to 0, TargetCopy that repeats its own output.
    const Bytes target = text_bytes("01xy01232323232");
    // The trace runs as follows. SourceRead 2 gives "01", then the literal gives "xy". SourceCopy
    // 4 from source offset 0 gives "0123". TargetCopy 7 from target offset 6 starts at "23" and
    // keeps reading what it writes, giving "2323232" for 15 bytes in all.
    const Bytes patch = Patch()
                            .header(10, target.size())
                            .action(bpskit::SourceRead, 2)
                            .literal(text_bytes("xy"))
                            .copy(bpskit::SourceCopy, 4, 0)
                            .copy(bpskit::TargetCopy, 7, 6)
                            .finish(src, target);
    const auto applied = bps::apply(src, patch, target.size());
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(*applied, target);

    // Metadata that ends at the footer: no actions, an empty target.
    const Bytes meta_only = Patch().header(10, 0, 3).raw(text_bytes("abc")).finish(src, {});
    // The metadata size 3 matches the 3 bytes before the footer exactly; one byte fewer is the
    // refused case "metadata past the footer".
    const auto empty = bps::apply(src, meta_only, 0);
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_TRUE(empty->empty());
}

TEST(BpsApply, DeclaredTargetAtTheCapIsReadNotReserved) {
    // A large declared size passes the cap test and fails only where the output stops.
    const Bytes src = text_bytes("s");
    // The declared size equals the cap and passes that check. The single literal byte then leaves
    // an output of 1 byte against the declared size, which is the refusal expected.
    const Bytes patch = Patch().header(1, bps::module_target_cap).literal({1}).finish(src, {});
    EXPECT_EQ(apply_error(src, patch), "BPS: patch produces the wrong number of bytes");
    // One above the cap is refused by the cap check itself.
    const Bytes over = Patch().header(1, bps::module_target_cap + 1).finish(src, {});
    EXPECT_EQ(apply_error(src, over), "BPS: target too large");
}

}  // namespace
