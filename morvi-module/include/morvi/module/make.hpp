// Module making's front half: engine tests, run-time data ranges and similarity of a hack's
// 64 KB in-game image; the recognition of the file a player hands over, with the runs of the
// module runner that capture a hack's memory; and the disk files that engine hacks load.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "morvi/base/result.hpp"
#include "morvi/core/make.hpp"  // make::is_ruvo_image: the core engine needs it too
#include "morvi/extract/d64.hpp"
#include "morvi/module/container.hpp"
#include "morvi/module/runner.hpp"

// A hack's file as module making recognised it.
struct MakeInput {
    struct Image {  // a 64 KB memory image
        std::vector<std::uint8_t> bytes;
        bool operator==(const Image&) const = default;
    };
    struct Program {  // a program file loading at $0820, load address included
        std::vector<std::uint8_t> bytes;
        bool operator==(const Program&) const = default;
    };
    struct Snapshot {  // a VICE snapshot file
        std::vector<std::uint8_t> bytes;
        bool operator==(const Snapshot&) const = default;
    };
    struct Patch {  // a BPS patch against ingame.bin
        std::vector<std::uint8_t> bytes;
        bool operator==(const Patch&) const = default;
    };
    struct Captured {  // the 64 KB memory that the module runner captured
        std::vector<std::uint8_t> ram;
        bool operator==(const Captured&) const = default;
    };
    std::variant<Image, Program, Snapshot, Patch, Captured> value;
    bool operator==(const MakeInput&) const = default;
};

namespace make {

// The length of a whole memory image, the one length the tool's image inputs may have.
inline constexpr std::size_t image_size = 0x10000;

// "t" for the ybx hack's code, "b" for the construction-set engine, nothing otherwise (and
// for an image of any length but 65536 bytes).
std::optional<std::string> detect_engine(std::span<const std::uint8_t> image);

// True when the older construction-set engine, whose stage files have another format, is in
// place at $776E-$7776.
bool has_older_engine_signature(std::span<const std::uint8_t> image);

// Copies the original's bytes of every address where the hack's engine keeps run-time state
// over the hacked image, so a memory captured in play does not count as changes. Does nothing
// unless both images have 65536 bytes.
void data_ranges(std::span<const std::uint8_t> original, std::span<std::uint8_t> image);

// A new image holding only the compared range $0820-$FFF0 of the input; zero elsewhere.
morvi::Result<std::vector<std::uint8_t>> normalise_image(std::span<const std::uint8_t> image);

struct Similarity {
    std::size_t equal = 0;  // equal bytes in $0820-$FFF0, 0 to 63,441
    bool passes = false;

    // What texts show: equal × 100 / 63,440, rounded down.
    std::size_t percent() const;
};

// How much of the game a hacked image keeps; both images must have 65536 bytes.
Similarity similarity(std::span<const std::uint8_t> original, std::span<const std::uint8_t> image);

// --- Recognising a hack's file and capturing its memory ---

// The settings of every run that module making starts: the game is entered at $0820.
inline const BootOptions BOOT_OPTIONS{{0x0820}, 200'000'000, 64, true};

// What makes an input "unrecognized".
inline constexpr std::string_view unrecognized_text =
    "unrecognized input: expected a 64K image or RAM dump, a PRG of disk file 1, a VICE "
    "snapshot or a .bps patch";
inline constexpr std::string_view original_disk_text =
    "this is the original game disk: its data is extracted automatically on the first start; a "
    "module needs a fan hack";
inline constexpr std::string_view older_engine_text =
    "this game uses an older version of the construction-set engine (Dreamhop II, Ruvodusk): its "
    "stage files have another format, which this program cannot play yet";

// True when the bytes begin with the G64 signature or the lower-cased name ends in ".d64" or
// ".g64" or the length is one of the D64 sizes.
bool is_disk_image(std::span<const std::uint8_t> bytes, std::string_view name);

// A run that reached the game's entry, or whose memory holds a start instruction at $0820,
// as `MakeInput::Captured`; otherwise the message that the game never started.
morvi::Result<MakeInput> check_started(const BootResult& result);

// The G64 reader for bytes that begin with "GCR-1541", the D64 reader otherwise.
morvi::Result<DiskImage> open_disk(std::span<const std::uint8_t> bytes);

// The first step of making: the recognised input, after booting a disk's first program or
// running a program that starts from BASIC; a message when nothing applies or the run fails.
morvi::Result<MakeInput> recognise_input(std::span<const std::uint8_t> bytes,
                                         std::string_view name);

// The further boots of a disk (its programs 1 to 5) when the first attempt failed or did not
// look like the game. `first` is that attempt: a capture or its message.
morvi::Result<MakeInput> capture_from_disk(std::span<const std::uint8_t> disk,
                                           std::string_view name,
                                           std::span<const std::uint8_t> original,
                                           const morvi::Result<MakeInput>& first);

// The 65536 bytes of C64 RAM in a VICE snapshot's C64MEM module, a view into the snapshot.
morvi::Result<std::span<const std::uint8_t>> snapshot_memory(
    std::span<const std::uint8_t> snapshot);

// The hacked 65536-byte in-game image of an input (a patch's result may have another length).
morvi::Result<std::vector<std::uint8_t>> input_image(const MakeInput& input,
                                                     std::span<const std::uint8_t> original);

// An input ready for the module: the recognised input (a capture not normalised) and, for a
// captured engine hack, the files of its disk.
struct PreparedInput {
    MakeInput input;
    std::vector<DiskFile> disk_files;
};

// Recognition, capture with the further boots of a disk, and the disk files of an engine hack:
// everything of making before the module is put together.
morvi::Result<PreparedInput> prepare_input(std::span<const std::uint8_t> original,
                                           std::span<const std::uint8_t> bytes,
                                           std::string_view name);

// --- Making the module ---

// From the recognised input to the module: the manifest gets the original's digest as `base`
// and the engine letter, the hacked image and title program become patches that carry none of
// the original data, and the module is proved by applying it.
morvi::Result<Module> make_module(std::span<const std::uint8_t> original_ingame,
                                  std::span<const std::uint8_t> original_title,
                                  const MakeInput& input, ModuleMeta meta,
                                  const std::optional<std::vector<std::uint8_t>>& title,
                                  std::vector<DiskFile> disk_files);

// Recognition, capture and disk files (prepare_input), then make_module.
morvi::Result<Module> make_from_input(std::span<const std::uint8_t> original_ingame,
                                      std::span<const std::uint8_t> original_title,
                                      std::span<const std::uint8_t> bytes, std::string_view name,
                                      const std::optional<std::vector<std::uint8_t>>& title,
                                      const ModuleMeta& meta);

// --- Disk files of engine hacks ---

// Load addresses of a construction-set game's stage, monster and sprite files.
inline constexpr std::array<morvi::Addr, 3> ENGINE_B_LOAD_ADDRESSES{0x83f0, 0x7505, 0xfb80};
// The ybx hack's stage files load here.
inline constexpr morvi::Addr ybx_stage_load = 0x6182;

// The ybx hack's stage files (loading at $6182), each stored as the program file or, when it
// repeats the game's own stage data, as a patch against it.
morvi::Result<std::vector<DiskFile>> ybx_disk_files(std::span<const std::uint8_t> input,
                                                    std::span<const std::uint8_t> original);
morvi::Result<std::vector<DiskFile>> ybx_disk_files(const DiskImage& disk,
                                                    std::span<const std::uint8_t> original);

// The stage files that a construction-set engine image names for its loaded stages.
morvi::Result<std::vector<DiskFile>> ruvo_disk_files(std::span<const std::uint8_t> input,
                                                     std::span<const std::uint8_t> image);
morvi::Result<std::vector<DiskFile>> ruvo_disk_files(const DiskImage& disk,
                                                     std::span<const std::uint8_t> image);

// The stage, monster and sprite files of a construction-set game, by their load addresses.
morvi::Result<std::vector<DiskFile>> engine_b_disk_files(std::span<const std::uint8_t> input);
morvi::Result<std::vector<DiskFile>> engine_b_disk_files(const DiskImage& disk);

}  // namespace make
