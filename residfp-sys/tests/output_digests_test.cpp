// The chip's raw output pinned sample for sample: the test game's title and in-game music as
// the program plays them, the busy stream and the set-up with everything on, on both chip
// models with the default preset. A change meant to keep every sample keeps these digests; a
// change that moves samples updates them and says why.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "morvi/base/sha256.hpp"
#include "morvi/testkit/game_music.hpp"
#include "morvi/testkit/sid_stream.hpp"
#include "residfp/residfp.h"
#include "sid_measure.hpp"

namespace {

using measure::clock_hz;

// One frame of a stream: its length in cycles and its writes, stamped within it.
struct Frame {
    std::uint32_t cycles = 0;
    std::vector<SidWrite> writes;
};
using FrameStream = std::vector<Frame>;

FrameStream music(const std::vector<std::vector<SidWrite>>& lists) {
    FrameStream s;
    for (const auto& list : lists) s.push_back({testkit::music_frame_cycles, list});
    return s;
}

FrameStream busy(int frames) {
    FrameStream s;
    for (const auto& list : testkit::busy_sid_stream(frames)) {
        Frame f{testkit::sid_stream_frame_cycles, {}};
        for (const auto& w : list)
            f.writes.push_back({testkit::sid_stream_write_cycle, w.reg, w.value});
        s.push_back(std::move(f));
    }
    return s;
}

FrameStream everything_on(int frames) {
    FrameStream s;
    for (int n = 0; n < frames; ++n) {
        Frame f{testkit::music_frame_cycles, {}};
        if (n == 0) {
            for (const auto& w : testkit::everything_on_writes())
                f.writes.push_back({0, w.reg, w.value});
        }
        f.writes.push_back({0, 22, testkit::everything_on_sweep(n)});
        s.push_back(std::move(f));
    }
    return s;
}

// SHA-256 of the samples, little-endian, of a stream played on a fresh chip with the default
// preset; writes stamped past their frame's end are lost, as the player loses them.
std::string digest(const FrameStream& stream, std::int32_t model) {
    ResidFpWrapper* chip = residfp_create(model);
    residfp_set_sampling_parameters(chip, clock_hz, 1, 44100.0);
    residfp_reset(chip);
    residfp_set_filter6581_curve(chip, 0.5);
    residfp_set_filter6581_range(chip, 0.5);
    residfp_set_combined_waveforms(chip, 2);
    residfp_set_external_filter(chip, 1.0);
    std::vector<std::uint8_t> bytes;
    std::vector<std::int16_t> buffer(1000);
    const auto run = [&](std::uint32_t cycles) {
        const auto n = residfp_clock(chip, static_cast<std::int32_t>(cycles), buffer.data());
        for (std::int32_t i = 0; i < n; ++i) {
            const auto v = static_cast<std::uint16_t>(buffer[static_cast<std::size_t>(i)]);
            bytes.push_back(static_cast<std::uint8_t>(v & 0xff));
            bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    };
    for (const Frame& f : stream) {
        std::uint32_t at = 0;
        for (const SidWrite& w : f.writes) {
            if (w.cycle >= f.cycles) break;
            run(w.cycle - at);
            at = w.cycle;
            residfp_write(chip, w.reg, w.value);
        }
        run(f.cycles - at);
    }
    residfp_destroy(chip);
    return sha256_hex(bytes);
}

struct DigestCase {
    const char* stream;
    std::int32_t model;  // 0 the 6581, 1 the 8580
    const char* sha256;
};

}  // namespace

TEST(OutputDigests, EverySampleOfTheMusicAndTheStreamsHolds) {
    // Ten seconds of each music, eight of the busy stream, two with everything on.
    const FrameStream title = music(testkit::title_music_frames(500));
    const FrameStream ingame = music(testkit::ingame_music_frames(500));
    const FrameStream busy_stream = busy(400);
    const FrameStream all_on = everything_on(100);
    const auto stream_of = [&](std::string_view name) -> const FrameStream& {
        if (name == "title") return title;
        if (name == "in-game") return ingame;
        if (name == "busy") return busy_stream;
        return all_on;
    };
    constexpr DigestCase cases[] = {
        {"title", 0, "dbc81b37341fc08ad841fbe8ec2b89422d7eaf4e3c52a6eb7b10c505e337e2d9"},
        {"in-game", 0, "319a76a958fbd1aab3572c7c9408c4e4ea2cc1caccf5a1d662a9f165bcbfd53c"},
        {"busy", 0, "96c88859c7484793d409106698ff87b05378371383ed9ae6a133652389e354f2"},
        {"everything on", 0, "c7d83e7f759c90db0d7157f672758214ab78c9a2752da9710869ba8802ea87c1"},
        {"title", 1, "eb6fe9273969887235cac28177e96c2b74187e41688ec5c7ccff4a0c3ed1f81d"},
        {"in-game", 1, "d36c21c32e52d385a84d4e670e60ac0b01cae69e55544aa64a92f36be4d8c6fa"},
        {"busy", 1, "45e27023ade97180ada3023291519e457120ebf148637066a5f77520aa0c0e8b"},
        {"everything on", 1, "55588509cd495440d0d85548b96f9ba7bd0f128f1d17dd651110b1eceb5b1c26"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.stream << " on the " << (c.model == 0 ? "6581" : "8580"));
        EXPECT_EQ(digest(stream_of(c.stream), c.model), c.sha256);
    }
}
