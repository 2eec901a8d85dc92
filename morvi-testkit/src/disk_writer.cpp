// Test disk images: the CBM DOS layout of a list of files, stored as D64 sectors or recorded
// as G64 GCR tracks, with the damage that the options ask for.
#include "morvi/testkit/disk_writer.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

#include "morvi/base/bytes.hpp"
#include "morvi/base/internal_error.hpp"

namespace testkit {
namespace {

using morvi::check;
using morvi::wrap8;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t sector_size = 256;
constexpr int dir_track = 18;
// File chains step ten sectors at a time within a track; the directory chain steps three.
constexpr int file_interleave = 10;
constexpr int dir_interleave = 3;
// Names and the BAM's fixed header bytes are padded with $A0.
constexpr std::uint8_t name_pad = 0xa0;

std::uint8_t byte_of(char c) { return static_cast<std::uint8_t>(c); }

// Byte offset of a sector in D64 order.
std::size_t sector_offset(int track, int sector) {
    std::size_t index = 0;
    // Sums the sector counts of all earlier tracks: track 18 sector 0 follows 17 tracks of 21, so
    // it sits at 357 * 256 = 91392.
    for (int t = 1; t < track; ++t) index += static_cast<std::size_t>(sectors_per_track(t));
    return (index + static_cast<std::size_t>(sector)) * sector_size;
}

// The CBM DOS layout being built: all sectors of the disk, zero-filled.
class Layout {
public:
    explicit Layout(int tracks) : tracks_(tracks) {
        check(tracks >= 1 && tracks <= 42, "test disk: tracks must be 1 to 42");
        // The offset of the sector just past the last track is the image size: 35 tracks give 683
        // sectors, 174848 bytes.
        bytes_.resize(sector_offset(tracks + 1, 0));
        // One used flag per sector, in the same D64 order as the bytes.
        used_.resize(bytes_.size() / sector_size);
    }

    std::uint8_t* sector(int track, int sector) {
        check(track >= 1 && track <= tracks_ && sector >= 0 && sector < sectors_per_track(track),
              "test disk: sector off the disk");
        return bytes_.data() + sector_offset(track, sector);
    }
    void mark_used(int track, int sector) { used_[sector_offset(track, sector) / sector_size] = 1; }
    bool used(int track, int sector) const {
        return used_[sector_offset(track, sector) / sector_size] != 0;
    }
    int tracks() const { return tracks_; }
    // Moves the bytes out and leaves the layout empty, so this is called once, after everything is
    // written.
    Bytes take() { return std::move(bytes_); }

    // The next free sector for file data: track 1 sector 0 for the first one, else the
    // sector `interleave` after the previous one, moving on to the next track (skipping the
    // directory track) when a track is full.
    std::optional<TrackSector> next_free(std::optional<TrackSector> after) {
        const int first_track = after ? after->track : 1;
        for (int track = first_track; track <= tracks_; ++track) {
            if (track == dir_track) continue;
            const int count = sectors_per_track(track);
            // The search goes on from the previous sector plus ten and wraps around the track: on
            // track 1 (21 sectors), after 1/0 come 1/10, 1/20, then 30 % 21 = 1/9.
            const int start = after && track == after->track ? after->sector + file_interleave : 0;
            for (int i = 0; i < count; ++i) {
                const int s = (start + i) % count;
                if (!used(track, s)) return TrackSector{track, s};
            }
        }
        // Tracks before the cursor's track are never searched again, so free sectors left behind
        // there stay unused.
        return std::nullopt;
    }

private:
    int tracks_;
    Bytes bytes_;
    std::vector<std::uint8_t> used_;
};

// The first fault of this kind listed for file index `file`; the pointer refers into
// `disk.file_faults`.
const FileFault* fault_for(const DiskOptions& disk, std::size_t file, ChainFault kind) {
    for (const auto& f : disk.file_faults) {
        if (f.file == file && f.fault == kind) return &f;
    }
    return nullptr;
}

// Bytes 0 and 1 of a sector hold the track and sector of the next one in the chain.
void write_link(std::uint8_t* sector, TrackSector to) {
    sector[0] = wrap8(to.track);
    sector[1] = wrap8(to.sector);
}

// Stores one file's sector chain and returns the sectors it took, in chain order.
std::vector<TrackSector> store_file(Layout& layout, std::optional<TrackSector>& cursor,
                                    const DiskFile& file) {
    // Each sector carries 254 data bytes after its two-byte link, and an empty file still takes
    // one sector: 600 bytes give (600 + 253) / 254 = 3 sectors.
    const std::size_t count = std::max<std::size_t>(1, (file.bytes.size() + 253) / 254);
    std::vector<TrackSector> chain;
    // Every sector is taken before any is written, so that each link can name the next one; the
    // cursor is shared by all files, so the next file continues from here.
    for (std::size_t i = 0; i < count; ++i) {
        const auto next = layout.next_free(cursor);
        check(next.has_value(), "test disk: the files do not fit");
        layout.mark_used(next->track, next->sector);
        chain.push_back(*next);
        cursor = *next;
    }
    for (std::size_t i = 0; i < count; ++i) {
        auto* s = layout.sector(chain[i].track, chain[i].sector);
        const std::size_t begin = i * 254;
        // Only the last sector is short: for 600 bytes, 600 - 508 = 92 bytes.
        const std::size_t len = std::min<std::size_t>(254, file.bytes.size() - begin);
        std::copy_n(file.bytes.begin() + static_cast<std::ptrdiff_t>(begin), len, s + 2);
        if (i + 1 < count) {
            write_link(s, chain[i + 1]);
        } else {
            // Track 0 ends the chain and byte 1 is the index of the last used byte, 92 + 1 = 93
            // for the example; an empty file gets 1.
            s[0] = 0;
            s[1] = wrap8(static_cast<int>(len) + 1);
        }
    }
    return chain;
}

void write_padded(std::uint8_t* to, std::string_view text, std::size_t width) {
    check(text.size() <= width, "test disk: name too long");
    std::fill_n(to, width, name_pad);
    for (std::size_t i = 0; i < text.size(); ++i) to[i] = byte_of(text[i]);
}

// The BAM at 18/0 with the disk name and ID, free maps of tracks 1 to 35.
void write_bam(Layout& layout, const DiskOptions& disk) {
    check(disk.id.size() == 2, "test disk: the ID has two bytes");
    auto* bam = layout.sector(dir_track, 0);
    bam[0] = dir_track;
    bam[1] = 1;
    bam[2] = 0x41;
    // Only tracks 1 to 35 get entries, four bytes each at 4 * t, so tracks 36 to 42 of longer
    // disks are left out of the free maps.
    for (int t = 1; t <= std::min(layout.tracks(), 35); ++t) {
        auto* entry = bam + 4 * t;
        std::uint32_t free_bits = 0;
        int free = 0;
        for (int s = 0; s < sectors_per_track(t); ++s) {
            if (!layout.used(t, s)) {
                // A set bit means a free sector, low byte first: track 18 with 0 and 1 used gives
                // 17 free and the bytes $FC $FF $07.
                free_bits |= 1u << s;
                ++free;
            }
        }
        entry[0] = wrap8(free);
        entry[1] = wrap8(static_cast<int>(free_bits));
        entry[2] = wrap8(static_cast<int>(free_bits >> 8));
        entry[3] = wrap8(static_cast<int>(free_bits >> 16));
    }
    write_padded(bam + 0x90, disk.name, 16);
    bam[0xa0] = name_pad;
    bam[0xa1] = name_pad;
    bam[0xa2] = byte_of(disk.id[0]);
    bam[0xa3] = byte_of(disk.id[1]);
    bam[0xa4] = name_pad;
    bam[0xa5] = 0x32;
    bam[0xa6] = 0x41;
    std::fill_n(bam + 0xa7, 4, name_pad);
}

// The directory sectors of track 18 in chain order: 1, 4, 7, ... with interleave 3.
std::vector<int> directory_order() {
    const int count = sectors_per_track(dir_track);
    std::vector<int> order;
    std::vector<bool> taken(static_cast<std::size_t>(count), false);
    // Sector 0 is the BAM and never joins the directory chain.
    taken[0] = true;
    int s = 1;
    while (static_cast<int>(order.size()) < count - 1) {
        while (taken[static_cast<std::size_t>(s)]) s = (s + 1) % count;
        order.push_back(s);
        taken[static_cast<std::size_t>(s)] = true;
        s = (s + dir_interleave) % count;
    }
    return order;
}

// GCR code of each nibble, as the 1541 writes it.
constexpr std::array<std::uint8_t, 16> gcr_codes{0x0a, 0x0b, 0x12, 0x13, 0x0e, 0x0f, 0x16, 0x17,
                                                 0x09, 0x19, 0x1a, 0x1b, 0x0d, 0x1d, 0x1e, 0x15};

// A track's bit stream being recorded, one element per bit.
class BitStream {
public:
    void bit(int b) {
        // Bits are packed highest first, a new byte starting every eight: a set third bit gives
        // $20.
        if (count_ % 8 == 0) bytes_.push_back(0);
        if ((b & 1) != 0) bytes_.back() = wrap8(bytes_.back() | (0x80 >> (count_ % 8)));
        ++count_;
    }
    void ones(int n) {
        for (int i = 0; i < n; ++i) bit(1);
    }
    void raw_byte(std::uint8_t b) {
        // Whole bytes are appended directly when the stream is aligned; otherwise they go in bit
        // by bit.
        if (count_ % 8 == 0) {
            bytes_.push_back(b);
            count_ += 8;
            return;
        }
        for (int i = 7; i >= 0; --i) bit(b >> i);
    }
    void group(std::uint8_t code5) {
        for (int i = 4; i >= 0; --i) bit(code5 >> i);
    }
    // GCR of the bytes; `bad_group`, when set, is replaced by 00000 (no GCR code).
    void gcr(const Bytes& bytes, std::optional<std::size_t> bad_group = std::nullopt) {
        // Groups are counted over the whole block, two per byte with the high nibble first, so
        // group 4 is the header's sector byte and group 300 the high nibble of data block byte
        // 150.
        std::size_t g = 0;
        for (const auto b : bytes) {
            for (const int nibble : {b >> 4, b & 0x0f}) {
                group(bad_group == g ? std::uint8_t{0}
                                     : gcr_codes[static_cast<std::size_t>(nibble)]);
                ++g;
            }
        }
    }
    std::size_t size() const { return count_; }

    // The stream (a whole number of bytes) rotated to start at bit `start`.
    Bytes pack(std::size_t start) const {
        // record_track pads the stream to whole bytes before packing.
        check(count_ % 8 == 0, "test disk: track stream is not whole bytes");
        const std::size_t n = bytes_.size();
        // Output byte i takes the eight bits from bit start + 8i on, wrapping past the end: start
        // 12 takes the low half of byte 1 and the high half of byte 2.
        const std::size_t first = (start / 8) % n;
        const int shift = static_cast<int>(start % 8);
        Bytes out(n);
        for (std::size_t i = 0; i < n; ++i) {
            const int hi = bytes_[(first + i) % n];
            const int lo = bytes_[(first + i + 1) % n];
            // With a shift of 0, lo >> 8 is zero, so the bytes are copied unrotated.
            out[i] = wrap8((hi << shift) | (lo >> (8 - shift)));
        }
        return out;
    }

private:
    Bytes bytes_;
    std::size_t count_ = 0;
};

// Bytes of one 1541 zone's track at its nominal bit rate (one revolution).
int track_capacity(int track) {
    if (track <= 17) return 7692;
    if (track <= 24) return 7142;
    if (track <= 30) return 6666;
    return 6250;
}

int speed_zone(int track) {
    if (track <= 17) return 3;
    if (track <= 24) return 2;
    if (track <= 30) return 1;
    return 0;
}

constexpr int sync_bits = 40;
constexpr int header_gap = 9;
constexpr int sector_gap = 8;

// A sector may carry several faults at once.
std::vector<SectorFault> faults_of(const G64Options& g64, int track, int sector) {
    std::vector<SectorFault> out;
    for (const auto& f : g64.sector_faults) {
        if (f.track == track && f.sector == sector) out.push_back(f.fault);
    }
    return out;
}

bool has(const std::vector<SectorFault>& faults, SectorFault f) {
    return std::find(faults.begin(), faults.end(), f) != faults.end();
}

// Gap bytes are written raw, not as GCR.
void gap(BitStream& bits, int bytes) {
    for (int i = 0; i < bytes; ++i) bits.raw_byte(0x55);
}

// One revolution of a whole track with the given sectors' contents.
Bytes record_track(int track, const std::uint8_t* sectors, const std::string& id,
                   const G64Options& g64) {
    BitStream bits;
    std::optional<std::size_t> start;
    const int count = sectors_per_track(track);
    // Sectors follow each other in number order, with no interleave on the track.
    for (int s = 0; s < count; ++s) {
        const auto faults = faults_of(g64, track, s);
        // A missing sector leaves neither header nor data on the track.
        if (has(faults, SectorFault::Missing)) continue;
        const bool duplicate = has(faults, SectorFault::DuplicateBadFirst) ||
                               has(faults, SectorFault::DuplicateSecondDiffers);
        // A duplicated sector is recorded twice back to back; only the last copy may set the
        // stream's start.
        for (int copy = 0; copy < (duplicate ? 2 : 1); ++copy) {
            const bool last_copy = copy == (duplicate ? 1 : 0);
            const std::uint8_t* content = sectors + static_cast<std::size_t>(s) * sector_size;

            // Header block: id, checksum, sector, track, second ID, first ID, two fill bytes.
            int header_track = has(faults, SectorFault::WrongTrack) ? track + 1 : track;
            // One past the highest sector, for example 21 on track 1.
            int header_sector = has(faults, SectorFault::SectorOutOfRange) ? count : s;
            const std::uint8_t id1 = byte_of(id[0]);
            const std::uint8_t id2 = byte_of(id[1]);
            // The header checksum is the XOR of sector, track and both ID bytes; the fault flips
            // its low bit.
            std::uint8_t header_sum = wrap8(header_sector ^ header_track ^ id1 ^ id2);
            if (has(faults, SectorFault::HeaderChecksum)) header_sum = wrap8(header_sum ^ 0x01);
            const Bytes header{
                0x08, header_sum, wrap8(header_sector), wrap8(header_track), id2, id1, 0x0f, 0x0f};

            // Data block: id, 256 bytes, checksum, two off bytes.
            Bytes data{0x07};
            std::uint8_t data_sum = 0;
            for (std::size_t i = 0; i < sector_size; ++i) {
                std::uint8_t b = content[i];
                // The second copy's byte 2 is inverted before the checksum is summed, so that copy
                // still checks out.
                if (has(faults, SectorFault::DuplicateSecondDiffers) && copy == 1 && i == 2) {
                    b = wrap8(b ^ 0xff);
                }
                data.push_back(b);
                data_sum = wrap8(data_sum ^ b);
            }
            // Flipped on a DataChecksum fault or on the first copy of a DuplicateBadFirst sector.
            const bool bad_data_sum = has(faults, SectorFault::DataChecksum) ||
                                      (has(faults, SectorFault::DuplicateBadFirst) && copy == 0);
            data.push_back(bad_data_sum ? wrap8(data_sum ^ 0x01) : data_sum);
            data.push_back(0);
            data.push_back(0);

            // A 0 bit before each sync mark, so that its length is exact.
            bits.bit(0);
            int header_sync = sync_bits;
            if (has(faults, SectorFault::NoHeaderSync)) header_sync = 0;
            // When several sync faults are set, the later test wins: ten bits over nine over none.
            if (has(faults, SectorFault::HeaderSyncNineBits)) header_sync = 9;
            if (has(faults, SectorFault::HeaderSyncTenBits)) header_sync = 10;
            // Split a short sync mark so that neither end of the stream holds ten 1 bits.
            if (last_copy && has(faults, SectorFault::SyncAcrossEnd)) {
                header_sync = 12;
                // The twelve 1 bits end up split six and six across the end and the start of the
                // rotated stream.
                start = bits.size() + 6;
            }
            bits.ones(header_sync);
            bits.gcr(header, has(faults, SectorFault::HeaderGcr) ? std::optional<std::size_t>(4)
                                                                 : std::nullopt);
            gap(bits, header_gap / 2);
            // The stream then starts inside this sector's header gap, so its header lies at the
            // end and its data at the start; the last sector to set a start wins.
            if (last_copy && has(faults, SectorFault::WrapsAround)) start = bits.size();
            gap(bits, header_gap - header_gap / 2);
            bits.bit(0);
            bits.ones(has(faults, SectorFault::NoDataSync) ? 0 : sync_bits);
            bits.gcr(data, has(faults, SectorFault::DataGcr) ? std::optional<std::size_t>(300)
                                                             : std::nullopt);
            gap(bits, sector_gap);
        }
    }
    while (bits.size() < static_cast<std::size_t>(track_capacity(track)) * 8) bits.raw_byte(0x55);
    while (bits.size() % 8 != 0) bits.bit(0);
    // With no start fault, the stream begins at the first sector's zero bit.
    return bits.pack(start.value_or(0));
}

// Little-endian, as the G64 header and tables need.
void put_u16(Bytes& out, std::size_t at, std::size_t v) {
    out[at] = wrap8(static_cast<int>(v));
    out[at + 1] = wrap8(static_cast<int>(v >> 8));
}

void put_u32(Bytes& out, std::size_t at, std::size_t v) {
    for (std::size_t i = 0; i < 4; ++i) out[at + i] = wrap8(static_cast<int>(v >> (8 * i)));
}

bool listed(const std::vector<int>& tracks, int t) {
    return std::find(tracks.begin(), tracks.end(), t) != tracks.end();
}

}  // namespace

// Tracks 31 and beyond, including 36 to 42, have 17 sectors.
int sectors_per_track(int track) {
    if (track <= 17) return 21;
    if (track <= 24) return 19;
    if (track <= 30) return 18;
    return 17;
}

Bytes disk_sectors(const std::vector<DiskFile>& files, const DiskOptions& disk) {
    Layout layout(disk.tracks);
    const auto dir_sectors = directory_order();
    // Eight 32-byte entries fit a directory sector: 9 files need two, no files still one.
    const std::size_t dir_count = std::max<std::size_t>(1, (files.size() + 7) / 8);
    // Track 18 has 18 sectors besides the BAM, so at most 144 files fit.
    check(dir_count <= dir_sectors.size(), "test disk: too many files for one directory");
    // Marked before the files so the BAM shows them used; next_free skips track 18 anyway.
    layout.mark_used(dir_track, 0);
    for (std::size_t i = 0; i < dir_count; ++i) layout.mark_used(dir_track, dir_sectors[i]);

    // File chains, then their directory entries.
    std::optional<TrackSector> cursor;
    for (std::size_t f = 0; f < files.size(); ++f) {
        const auto& file = files[f];
        const auto chain = store_file(layout, cursor, file);
        const auto first = chain.front();
        // Faults are written over the finished chain; a LinkTo on a one-sector file overrides a
        // Loop, as it is written last.
        if (fault_for(disk, f, ChainFault::Loop)) {
            write_link(layout.sector(chain.back().track, chain.back().sector), first);
        }
        if (fault_for(disk, f, ChainFault::BadLength)) {
            auto* last = layout.sector(chain.back().track, chain.back().sector);
            last[0] = 0;
            last[1] = 0;
        }
        if (const auto* link = fault_for(disk, f, ChainFault::LinkTo)) {
            write_link(layout.sector(first.track, first.sector), link->target);
        }
        // Entry f lies in directory sector f / 8 at (f % 8) * 32; the first entry's bytes 0 and 1
        // carry the directory link, written below.
        auto* entry = layout.sector(dir_track, dir_sectors[f / 8]) + (f % 8) * 32;
        entry[2] = file.type;
        const bool no_start = fault_for(disk, f, ChainFault::NoStart) != nullptr;
        entry[3] = no_start ? std::uint8_t{0} : wrap8(first.track);
        entry[4] = no_start ? std::uint8_t{0} : wrap8(first.sector);
        write_padded(entry + 5, file.name, 16);
        // The block count, little-endian.
        entry[30] = wrap8(static_cast<int>(chain.size()));
        entry[31] = wrap8(static_cast<int>(chain.size() >> 8));
    }

    // The directory chain.
    for (std::size_t i = 0; i < dir_count; ++i) {
        auto* s = layout.sector(dir_track, dir_sectors[i]);
        // Each directory sector links to the next; the last ends with 0 and $FF unless a
        // directory_link is given.
        if (i + 1 < dir_count) {
            write_link(s, TrackSector{dir_track, dir_sectors[i + 1]});
        } else if (disk.directory_link) {
            write_link(s, *disk.directory_link);
        } else {
            s[0] = 0;
            s[1] = 0xff;
        }
    }
    // The BAM comes last, so its free maps see every sector taken.
    write_bam(layout, disk);
    return layout.take();
}

Bytes write_d64(const std::vector<DiskFile>& files, const DiskOptions& disk,
                const D64Options& d64) {
    check(disk.tracks == 35 || disk.tracks == 40 || disk.tracks == 42,
          "test disk: a D64 has 35, 40 or 42 tracks");
    auto out = disk_sectors(files, disk);
    // One error byte of $01 per sector: 35 tracks grow by 683 bytes, to 175531.
    if (d64.error_bytes) out.resize(out.size() + out.size() / sector_size, 0x01);
    return out;
}

Bytes write_g64(const std::vector<DiskFile>& files, const DiskOptions& disk,
                const G64Options& g64) {
    check(g64.track_slots >= 0 && g64.track_slots <= 255, "test disk: 0 to 255 track slots");
    const auto sectors = disk_sectors(files, disk);
    // header_id changes only the sector headers; the BAM keeps disk.id.
    const std::string& id = g64.header_id.empty() ? disk.id : g64.header_id;
    check(id.size() == 2, "test disk: the header ID has two bytes");

    // Records of the whole tracks that have a slot, in track order.
    const auto slots = static_cast<std::size_t>(g64.track_slots);
    std::map<int, Bytes> streams;
    // Track t uses slot 2t - 2, so 70 slots reach track 35 and 84 reach track 42; tracks beyond
    // the slots are not recorded.
    for (int t = 1; t <= disk.tracks && static_cast<std::size_t>(2 * t - 2) < slots; ++t) {
        if (listed(g64.missing_tracks, t)) continue;
        if (listed(g64.short_tracks, t)) {
            // A short track holds 15 gap bytes and no sectors.
            streams[t] = Bytes(15, 0x55);
        } else {
            streams[t] = record_track(t, sectors.data() + sector_offset(t, 0), id, g64);
        }
    }
    // max_track_size is raised to the longest recorded stream.
    std::size_t longest = static_cast<std::size_t>(g64.max_track_size);
    for (const auto& [t, stream] : streams) longest = std::max(longest, stream.size());

    // Twelve header bytes, then the offset table and the speed-zone table, four bytes per slot;
    // slots left at zero have no track.
    Bytes out(12 + 8 * slots, 0);
    const std::string_view signature = "GCR-1541";
    std::copy(signature.begin(), signature.end(), out.begin());
    out[8] = 0;
    out[9] = wrap8(static_cast<int>(slots));
    put_u16(out, 10, longest);
    std::map<int, std::size_t> offsets;
    for (const auto& [t, stream] : streams) {
        // Each track's offset points at its two-byte length, which its bytes follow.
        offsets[t] = out.size();
        out.resize(out.size() + 2);
        put_u16(out, out.size() - 2, stream.size());
        out.insert(out.end(), stream.begin(), stream.end());
    }

    const auto entry = [&](std::size_t index, std::size_t offset, int track) {
        // Slots past the table are ignored, so a half track after the last slot is dropped.
        if (index >= slots) return;
        put_u32(out, 12 + 4 * index, offset);
        put_u32(out, 12 + 4 * slots + 4 * index, static_cast<std::size_t>(speed_zone(track)));
    };
    for (const auto& [t, offset] : offsets) {
        const auto index = static_cast<std::size_t>(2 * t - 2);
        entry(index, offset, t);
        // The odd slot after a track points at the same data.
        if (g64.half_tracks) entry(index + 1, offset, t);
    }
    // A copy points the slot of t at the source's data and overrides whatever t had, with t's
    // speed zone; the source must have been recorded.
    for (const auto& [t, source] : g64.track_copies) {
        const auto found = offsets.find(source);
        check(found != offsets.end(), "test disk: copied track is not recorded");
        entry(static_cast<std::size_t>(2 * t - 2), found->second, t);
    }
    return out;
}

}  // namespace testkit
