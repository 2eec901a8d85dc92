// G64 images: sync search, GCR, header and data blocks, track entries and the error texts,
// on images recorded by the test kit with and without damage.
#include "morvi/extract/g64.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "morvi/base/bytes.hpp"
#include "morvi/testkit/disk_writer.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testkit::DiskFile;
using testkit::G64Options;
using testkit::SectorFault;

// A disk whose first file fills all of track 1 and more, so that damage to a sector of
// track 1 hits file data.
const std::vector<DiskFile>& files() {
    static const std::vector<DiskFile> list = [] {
        Bytes data(30 * 254);
        for (std::size_t i = 0; i < data.size(); ++i) {
            data[i] = morvi::wrap8(static_cast<int>(i * 13 + i / 256));
        }
        return std::vector<DiskFile>{{"1", 0x82, data}, {"2", 0x82, {0x01, 0x08, 0x60}}};
    }();
    return list;
}

const SectorMap& reference() {
    static const SectorMap map = d64::read_d64(testkit::write_d64(files())).value();
    return map;
}

SectorMap read_ok(const Bytes& image) {
    auto map = g64::read_g64(image);
    EXPECT_TRUE(map.has_value()) << map.error();
    return map.has_value() ? *map : SectorMap{};
}

std::string read_error(const Bytes& image) {
    const auto map = g64::read_g64(image);
    EXPECT_FALSE(map.has_value());
    return map.has_value() ? std::string{} : map.error();
}

G64Options fault(int track, int sector, SectorFault f) {
    G64Options o;
    o.sector_faults.push_back({track, sector, f});
    return o;
}

std::set<int> tracks_of(const SectorMap& map) {
    std::set<int> tracks;
    for (const auto& [key, data] : map) tracks.insert(key.track);
    return tracks;
}

TEST(G64, ReadsTheSameSectorsAsTheD64) {
    EXPECT_EQ(read_ok(testkit::write_g64(files())), reference());
    // Headers that carry another ID than the BAM are still read.
    G64Options other_id;
    other_id.header_id = "XY";
    EXPECT_EQ(read_ok(testkit::write_g64(files(), {}, other_id)), reference());
}

TEST(G64, ReadsWholeTracksOneTo35Only) {
    struct Case {
        int slots;
        int disk_tracks;
        bool half_tracks;
        int last_track;
    };
    const Case cases[] = {
        {84, 35, false, 35}, {70, 35, false, 35}, {70, 35, true, 35},
        {84, 42, true, 35},  // tracks 36 to 42 are recorded but not read
        {40, 35, false, 20}, {39, 35, false, 20}, {36, 35, false, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slots << " slots, " << c.disk_tracks << " tracks");
        testkit::DiskOptions disk;
        disk.tracks = c.disk_tracks;
        G64Options g64;
        g64.track_slots = c.slots;
        g64.half_tracks = c.half_tracks;
        const auto map = read_ok(testkit::write_g64(files(), disk, g64));
        const auto tracks = tracks_of(map);
        ASSERT_FALSE(tracks.empty());
        EXPECT_EQ(*tracks.rbegin(), c.last_track);
        EXPECT_EQ(tracks.size(), static_cast<std::size_t>(c.last_track));
        for (const auto& [key, data] : map) ASSERT_EQ(data, reference().at(key));
    }
}

TEST(G64, TrackWithoutEntryIsLeftOut) {
    G64Options g64;
    g64.missing_tracks = {20};
    const auto map = read_ok(testkit::write_g64(files(), {}, g64));
    EXPECT_FALSE(tracks_of(map).contains(20));
    EXPECT_EQ(map.size(), reference().size() - 19);
}

TEST(G64, TrackEntryPointingAtAnotherTrackGivesNoSectors) {
    // Track 19's entry points at track 18's data: its headers name track 18.
    G64Options g64;
    g64.track_copies = {{19, 18}};
    const auto map = read_ok(testkit::write_g64(files(), {}, g64));
    EXPECT_FALSE(tracks_of(map).contains(19));
    EXPECT_TRUE(map.contains(SectorKey{18, 1}));
}

TEST(G64, ErrorTexts) {
    const auto good = testkit::write_g64(files());
    const std::size_t table_end = 12 + 4 * 84;

    auto wrong_signature = good;
    wrong_signature[7] = '0';
    EXPECT_EQ(read_error(wrong_signature), "not a G64 image (signature GCR-1541 missing)");
    EXPECT_EQ(read_error(Bytes(good.begin(), good.begin() + 11)),
              "not a G64 image (signature GCR-1541 missing)");
    EXPECT_EQ(read_error(testkit::write_d64(files())),
              "not a G64 image (signature GCR-1541 missing)");

    EXPECT_EQ(read_error(Bytes(good.begin(), good.begin() + table_end - 1)),
              "G64 header is truncated");
    // The speed-zone table is not needed: a file that ends after the offsets has no tracks.
    EXPECT_EQ(read_error(Bytes(good.begin(), good.begin() + 12 + 4 * 84)),
              "directory sector 18/1 could not be read");

    G64Options short_track;
    short_track.short_tracks = {5};
    EXPECT_EQ(read_error(testkit::write_g64(files(), {}, short_track)), "track 5 is truncated");
    EXPECT_EQ(read_error(Bytes(good.begin(), good.end() - 1)), "track 35 is truncated");

    EXPECT_EQ(read_error(testkit::write_g64(files(), {}, fault(18, 1, SectorFault::DataChecksum))),
              "directory sector 18/1 could not be read");
}

TEST(G64, TrackOffsetsBeyondTheFileAreSkipped) {
    auto image = testkit::write_g64(files());
    // Track 35's entry (index 68) points past the end of the file, track 34's to its last byte.
    const auto put = [&](std::size_t entry, std::uint32_t offset) {
        for (std::size_t i = 0; i < 4; ++i)
            image[12 + 4 * entry + i] = morvi::wrap8(static_cast<int>(offset >> (8 * i)));
    };
    put(68, 0xffffffffu);
    put(66, static_cast<std::uint32_t>(image.size() - 1));
    const auto map = read_ok(image);
    EXPECT_FALSE(tracks_of(map).contains(35));
    EXPECT_FALSE(tracks_of(map).contains(34));
    EXPECT_TRUE(tracks_of(map).contains(33));
}

TEST(G64, DamagedBlocksArePassedOver) {
    struct Case {
        SectorFault fault;
        const char* name;
        bool readable;
    };
    const Case cases[] = {
        {SectorFault::Missing, "Missing", false},
        {SectorFault::HeaderChecksum, "HeaderChecksum", false},
        {SectorFault::DataChecksum, "DataChecksum", false},
        {SectorFault::HeaderGcr, "HeaderGcr", false},
        {SectorFault::DataGcr, "DataGcr", false},
        {SectorFault::WrongTrack, "WrongTrack", false},
        {SectorFault::SectorOutOfRange, "SectorOutOfRange", false},
        {SectorFault::NoHeaderSync, "NoHeaderSync", false},
        {SectorFault::NoDataSync, "NoDataSync", false},
        {SectorFault::HeaderSyncNineBits, "HeaderSyncNineBits",
         false},  // nine 1 bits are no sync mark
        {SectorFault::HeaderSyncTenBits, "HeaderSyncTenBits", true},  // ten are
        {SectorFault::DuplicateBadFirst, "DuplicateBadFirst", true},  // taken from the second copy
        {SectorFault::DuplicateSecondDiffers, "DuplicateSecondDiffers",
         true},                                           // the first good copy wins
        {SectorFault::WrapsAround, "WrapsAround", true},  // data block after the stream's start
        {SectorFault::SyncAcrossEnd, "SyncAcrossEnd",
         true},  // sync mark split by the end of the stream
    };
    for (const auto& c : cases) {
        for (const int sector : {0, 20}) {
            SCOPED_TRACE(testing::Message() << c.name << ", sector " << sector);
            const auto map = read_ok(testkit::write_g64(files(), {}, fault(1, sector, c.fault)));
            const SectorKey key{1, static_cast<std::uint8_t>(sector)};
            EXPECT_EQ(map.contains(key), c.readable);
            // Every other sector reads as recorded.
            auto expected = reference();
            if (!c.readable) expected.erase(key);
            EXPECT_EQ(map, expected);
        }
    }
}

TEST(G64, UnreadableSectorIsReportedByTheFileChain) {
    // File "1" starts at 1/0 and goes on at 1/10.
    const auto map = read_ok(testkit::write_g64(files(), {}, fault(1, 10, SectorFault::DataGcr)));
    const auto bytes = d64::read_file_by_name(map, "1");
    ASSERT_FALSE(bytes.has_value());
    EXPECT_EQ(bytes.error(), "file \"1\": sector 1/10 unreadable");
    EXPECT_EQ(d64::read_file_by_name(map, "2").value(), files()[1].bytes);
}

TEST(GcrDecode, DecodesTenBitsPerByteAndWrapsAround) {
    // 12 34 56 78 as the 1541 records them.
    const Bytes stream{0x5c, 0xa6, 0xe7, 0xda, 0xe9};
    const Bytes expected{0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(g64::decode_gcr(stream, 0, 4), expected);
    EXPECT_EQ(g64::decode_gcr(stream, 40, 4), expected);
    EXPECT_EQ(g64::decode_gcr(stream, 20, 2), (Bytes{0x56, 0x78}));
    EXPECT_EQ(g64::decode_gcr(stream, 0, 8),
              (Bytes{0x12, 0x34, 0x56, 0x78, 0x12, 0x34, 0x56, 0x78}));
    // Rotated by one byte: the decode starting at bit 32 runs across the end.
    const Bytes rotated{0xa6, 0xe7, 0xda, 0xe9, 0x5c};
    EXPECT_EQ(g64::decode_gcr(rotated, 32, 4), expected);
    // Rotated by three bits.
    const Bytes shifted{0xe5, 0x37, 0x3e, 0xd7, 0x4a};
    EXPECT_EQ(g64::decode_gcr(shifted, 37, 4), expected);
}

TEST(GcrDecode, GroupThatIsNoCodeFails) {
    EXPECT_EQ(g64::decode_gcr(Bytes{0x00, 0x00}, 0, 1), std::nullopt);
    // 12 34 with the second group turned into 11111.
    EXPECT_EQ(g64::decode_gcr(Bytes{0x5f, 0xe6, 0xe7, 0xda, 0xe9}, 0, 4), std::nullopt);
    EXPECT_EQ(g64::decode_gcr(Bytes{0x5f, 0xe6, 0xe7, 0xda, 0xe9}, 10, 3),
              (Bytes{0x34, 0x56, 0x78}));
    EXPECT_EQ(g64::decode_gcr(Bytes{}, 0, 1), std::nullopt);
    EXPECT_EQ(g64::decode_gcr(Bytes{}, 0, 0), Bytes{});
}

}  // namespace
