// Writes 1541 disk images for tests: D64 (sectors in order) and G64 (GCR bit streams) from a
// list of files, with switches that damage them in the ways the disk readers must survive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testkit {

// One file of a test disk.
struct DiskFile {
    // Raw name bytes (PETSCII, one char per byte, at most 16); padded with $A0 on the disk.
    std::string name;
    // Directory type byte as stored: $82 a closed program file, $02 an unclosed one,
    // $81 a sequential file.
    std::uint8_t type = 0x82;
    // The contents; a program file's first two bytes are its load address.
    std::vector<std::uint8_t> bytes;
};

struct TrackSector {
    int track = 0;
    int sector = 0;
};

// Breaks of a file's sector chain or directory entry.
enum class ChainFault : std::uint8_t {
    Loop,       // the file's last sector links back to its first sector
    BadLength,  // the last sector's length byte is 0
    LinkTo,     // the first sector links to `target` (a sector off the disk or a damaged one)
    NoStart,    // the directory entry's first track is 0
};

struct FileFault {
    std::size_t file = 0;  // index into the list of files
    ChainFault fault = ChainFault::Loop;
    TrackSector target;  // for LinkTo
};

// The CBM DOS layout, common to both formats. Files are stored from track 1 sector 0 on with
// a sector interleave of 10, skipping the directory track 18; the directory starts at 18/1
// with an interleave of 3; the BAM at 18/0 holds the disk name and ID.
struct DiskOptions {
    std::string name = "MORVI TEST";  // disk name bytes, at most 16
    std::string id = "MT";            // the two disk ID bytes
    int tracks = 35;                  // 35, 40 or 42 (G64: 1 to 42)
    std::vector<FileFault> file_faults;
    // The last directory sector links here instead of ending the chain: {18, 1} makes the
    // directory loop, a track beyond the disk makes a sector unreadable.
    std::optional<TrackSector> directory_link;
};

struct D64Options {
    bool error_bytes = false;  // append one error byte per sector (all "no error")
};

// Damage to one recorded sector of a G64 track.
enum class SectorFault : std::uint8_t {
    Missing,                 // the sector is not recorded at all
    HeaderChecksum,          // the header's checksum byte is wrong
    DataChecksum,            // the data block's checksum byte is wrong
    HeaderGcr,               // the header holds a 5-bit group that is no GCR code
    DataGcr,                 // the data block holds a 5-bit group that is no GCR code
    WrongTrack,              // the header names the next track (with a matching checksum)
    SectorOutOfRange,        // the header's sector number is the track's sector count
    NoHeaderSync,            // the header block follows the gap without a sync mark
    NoDataSync,              // the data block follows the gap without a sync mark
    HeaderSyncNineBits,      // the header's sync mark is exactly nine 1 bits
    HeaderSyncTenBits,       // the header's sync mark is exactly ten 1 bits
    DuplicateBadFirst,       // recorded twice; the first copy has a bad data checksum
    DuplicateSecondDiffers,  // recorded twice, both good; the second copy's data differs
    WrapsAround,    // the track's stream starts between this sector's header and data block
    SyncAcrossEnd,  // the track's stream starts inside this sector's header sync mark
};

struct G64SectorFault {
    int track = 0;
    int sector = 0;
    SectorFault fault = SectorFault::Missing;
};

struct G64Options {
    int track_slots = 84;       // N, one entry per half track
    int max_track_size = 7928;  // the header's figure; raised when a track is longer
    // The two ID bytes that the sector headers carry; empty: the disk ID. (Some tools write
    // headers whose ID differs from the BAM's.)
    std::string header_id;
    std::vector<G64SectorFault> sector_faults;
    std::vector<int> missing_tracks;  // their entries are 0
    std::vector<int> short_tracks;    // recorded with a stream of 15 bytes
    bool half_tracks = false;         // each half-track entry points at a copy of its track
    // Each pair (t, source): the entry of track t points at the data of track `source`.
    std::vector<std::pair<int, int>> track_copies;
};

// The sectors of a test disk in D64 order (track 1 sector 0 first), 256 bytes each, after the
// file and directory faults; what both writers record.
std::vector<std::uint8_t> disk_sectors(const std::vector<DiskFile>& files,
                                       const DiskOptions& disk = {});

// Option records are best filled by assignment (`DiskOptions disk; disk.tracks = 40;`): a
// designated initializer that leaves fields out warns under -Wextra.

// A D64 image. Internal error when the files do not fit.
std::vector<std::uint8_t> write_d64(const std::vector<DiskFile>& files,
                                    const DiskOptions& disk = {}, const D64Options& d64 = {});

// A G64 image: every whole track as one revolution of GCR (header and data blocks behind
// sync marks, 0x55 gaps, filled to the track's zone capacity), speed zones per the 1541 zone
// table. Track records are stored in track order, so cutting the file's tail truncates the
// last recorded track.
std::vector<std::uint8_t> write_g64(const std::vector<DiskFile>& files,
                                    const DiskOptions& disk = {}, const G64Options& g64 = {});

// Sectors per track of the 1541 zone table (tracks 1 to 42).
int sectors_per_track(int track);

}  // namespace testkit
