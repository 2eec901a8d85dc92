// Recognising the file of a hack that a player hands over, booting it in the module runner when
// its memory has to be captured first, and turning every form into the hacked in-game image.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "morvi/base/ascii.hpp"
#include "morvi/base/bytes.hpp"
#include "morvi/extract/g64.hpp"
#include "morvi/extract/image.hpp"
#include "morvi/module/bps.hpp"
#include "morvi/module/make.hpp"

namespace make {

namespace {

using Bytes = std::vector<std::uint8_t>;

// recognise_input tests this prefix first, before any size or load address.
constexpr std::string_view snapshot_magic = "VICE Snapshot File\x1a";
constexpr std::string_view patch_magic = "BPS1";
// Every length a D64 image comes in: 35, 40 and 42 tracks, each without and with error bytes.
constexpr std::array<std::size_t, 6> d64_sizes{174848, 175531, 196608, 197376, 205312, 206114};
// A RAM dump: the 64 KB behind a two-byte load address of $0000.
constexpr std::size_t dump_size = image_size + 2;
constexpr std::uint8_t basic_load_low = 0x01;  // $0801, a program that starts from BASIC
constexpr std::uint8_t game_load_low = 0x20;   // $0820, the game's disk file 1
constexpr std::uint8_t load_high = 0x08;
constexpr morvi::Addr game_start = 0x0820;
// SEI, STA zero page, LDA immediate, JSR, JMP: the ways a start routine begins.
constexpr std::array<std::uint8_t, 5> start_instructions{0x78, 0x85, 0xa9, 0x20, 0x4c};
// Further boots of a disk: programs 1 to 5 at most.
constexpr std::size_t max_boot_programs = 6;
// count_candidates compares only its low byte with load_high, the same form as $0801.
constexpr morvi::Addr second_basic_start = 0x0810;

// Only the name is lowercased, so the suffix must be given in lower case: "GAME.D64" ends with
// ".d64".
bool name_ends_with(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    const auto tail = name.substr(name.size() - suffix.size());
    return std::equal(tail.begin(), tail.end(), suffix.begin(),
                      [](char a, char b) { return ascii::to_lower(a) == b; });
}

// The memory of a capture as making compares it: data ranges restored, only $0820-$FFF0 kept.
morvi::Result<Bytes> normalised_capture(std::span<const std::uint8_t> original,
                                        std::span<const std::uint8_t> ram) {
    // data_ranges writes in place, so it works on a copy of the capture.
    Bytes copy(ram.begin(), ram.end());
    data_ranges(original, copy);
    return normalise_image(copy);
}

// Whether a normalised capture is close enough to the game to go on with.
bool looks_like_game(std::span<const std::uint8_t> original, std::span<const std::uint8_t> image) {
    // When either size is not image_size no test is possible, and the capture counts as close
    // enough.
    return original.size() != image_size || image.size() != image_size ||
           similarity(original, image).passes;
}

// The disk path of recognition: the original game's disk is refused; otherwise program 0 boots.
morvi::Result<MakeInput> boot_first_program(std::span<const std::uint8_t> bytes,
                                            std::string_view name) {
    // The original game's disk is refused before anything is booted.
    if (image::extract_game(bytes)) return morvi::fail(std::string(original_disk_text));
    const auto boot = runner::boot_disk(bytes, name, 0, BOOT_OPTIONS);
    if (!boot) return morvi::fail(boot.error());
    return check_started(*boot);
}

// Which collector supplies the disk files is the engine of the normalised capture's business.
morvi::Result<std::vector<DiskFile>> disk_files_of(std::span<const std::uint8_t> input,
                                                   std::span<const std::uint8_t> original,
                                                   std::span<const std::uint8_t> normalised) {
    // With no engine no disk is read, and the input carries no disk files.
    const auto engine = detect_engine(normalised);
    if (engine == "t") return ybx_disk_files(input, original);
    if (engine == "b") {
        if (is_ruvo_image(normalised)) return ruvo_disk_files(input, normalised);
        return engine_b_disk_files(input);
    }
    return std::vector<DiskFile>{};
}

}  // namespace

bool is_disk_image(std::span<const std::uint8_t> bytes, std::string_view name) {
    // Any one test is enough: a file with one of the D64 lengths counts as a disk whatever its
    // name.
    return g64::has_signature(bytes) || name_ends_with(name, ".d64") ||
           name_ends_with(name, ".g64") ||
           std::ranges::find(d64_sizes, bytes.size()) != d64_sizes.end();
}

morvi::Result<MakeInput> check_started(const BootResult& result) {
    if (result.captured) return MakeInput{MakeInput::Captured{result.ram}};
    // Without a capture, the run still counts as started when the byte at game_start is one of the
    // start instructions. The size test keeps that read inside ram.
    if (result.ram.size() > game_start &&
        std::ranges::find(start_instructions, result.ram[game_start]) != start_instructions.end()) {
        return MakeInput{MakeInput::Captured{result.ram}};
    }
    return morvi::fail(fmt::format(
        "the program never started the game ({}); is this a Dreamhop hack?", result.note));
}

morvi::Result<DiskImage> open_disk(std::span<const std::uint8_t> bytes) {
    const bool g64 = g64::has_signature(bytes);
    // A missing G64 signature means D64, whatever the file's name.
    auto map = g64 ? g64::read_g64(bytes) : d64::read_d64(bytes);
    if (!map) return morvi::fail(map.error());
    return DiskImage{g64 ? DiskKind::G64 : DiskKind::D64, std::move(*map)};
}

morvi::Result<MakeInput> recognise_input(std::span<const std::uint8_t> bytes,
                                         std::string_view name) {
    const auto whole = [&] { return Bytes(bytes.begin(), bytes.end()); };
    // The order decides overlaps: snapshot magic, then patch, then exactly 64 KB, then disk image,
    // then load address.
    if (ascii::starts_with(bytes, snapshot_magic)) return MakeInput{MakeInput::Snapshot{whole()}};
    if (ascii::starts_with(bytes, patch_magic) || name_ends_with(name, ".bps")) {
        return MakeInput{MakeInput::Patch{whole()}};
    }
    if (bytes.size() == image_size) return MakeInput{MakeInput::Image{whole()}};
    if (is_disk_image(bytes, name)) return boot_first_program(bytes, name);
    // Load-address forms need at least three bytes, so a file holding only a load address is
    // unrecognised.
    if (bytes.size() >= 3) {
        // A $0801 program is run, and only a start check lets it through. A $01 low byte with
        // another high byte falls through to the final failure.
        if (bytes[0] == basic_load_low) {
            if (bytes[1] == load_high) {
                const auto run = runner::run_program(bytes, name);
                if (!run) return morvi::fail(run.error());
                return check_started(*run);
            }
        } else if (bytes.size() == dump_size && bytes[0] == 0x00) {
            // A dump of dump_size bytes keeps its last 64 KB, with the two address bytes dropped.
            if (bytes[1] == 0x00)
                return MakeInput{MakeInput::Image{Bytes(bytes.begin() + 2, bytes.end())}};
        } else if (bytes[0] == game_load_low && bytes[1] == load_high) {
            // A $0820 program is kept whole, address included; input_image turns it into an image
            // later.
            return MakeInput{MakeInput::Program{whole()}};
        }
    }
    return morvi::fail(std::string(unrecognized_text));
}

morvi::Result<MakeInput> capture_from_disk(std::span<const std::uint8_t> disk,
                                           std::string_view name,
                                           std::span<const std::uint8_t> original,
                                           const morvi::Result<MakeInput>& first) {
    bool older_engine = false;
    // Boot candidates as the runner counts them: the first program, and later ones that start
    // from BASIC.
    const auto count_candidates = [&]() -> std::size_t {
        const auto opened = open_disk(disk);
        if (!opened) return 0;
        const auto programs = opened->programs();
        if (!programs) return 0;
        std::size_t count = 0;
        for (std::size_t i = 0; i < programs->size(); ++i) {
            const auto file = opened->read_file((*programs)[i]);
            if (!file) return 0;
            const bool from_basic =
                file->size() >= 2 && (*file)[1] == load_high &&
                ((*file)[0] == basic_load_low || (*file)[0] == morvi::lo(second_basic_start));
            // Program 0 always counts, so a readable disk with at least one program gives a count
            // of at least one.
            if (i == 0 || from_basic) ++count;
        }
        return count;
    };
    const std::size_t count = count_candidates();
    // Boot 0 was tried by recognise_input, so this starts at 1. With count 3, boots 1 and 2 run;
    // with count 10, boots 1 to 5.
    for (std::size_t i = 1; i < std::min(count, max_boot_programs); ++i) {
        const auto boot = runner::boot_disk(disk, name, i, BOOT_OPTIONS);
        // A failed boot or normalisation only skips that candidate.
        if (!boot) continue;
        const auto normalised = normalised_capture(original, boot->ram);
        if (!normalised) continue;
        // Records a capture that carries the older engine's signature but no engine detect_engine
        // knows.
        if (normalised->size() == image_size && has_older_engine_signature(*normalised) &&
            !detect_engine(*normalised)) {
            older_engine = true;
        }
        // The first captured boot that passes the similarity test wins.
        if (boot->captured && looks_like_game(original, *normalised)) {
            return MakeInput{MakeInput::Captured{boot->ram}};
        }
    }
    // The older-engine message is given only when no boot was accepted, and it replaces the first
    // result.
    if (older_engine) return morvi::fail(std::string(older_engine_text));
    return first;
}

morvi::Result<std::vector<std::uint8_t>> input_image(const MakeInput& input,
                                                     std::span<const std::uint8_t> original) {
    struct Visit {
        std::span<const std::uint8_t> original;
        morvi::Result<Bytes> operator()(const MakeInput::Image& i) const {
            // A 64 KB image only has the bytes outside the compared range cleared.
            return normalise_image(i.bytes);
        }
        morvi::Result<Bytes> operator()(const MakeInput::Program& p) const {
            auto image = image::program_to_image(p.bytes);
            if (!image) return morvi::fail(image.error());
            return std::move(image->bytes);
        }
        morvi::Result<Bytes> operator()(const MakeInput::Snapshot& s) const {
            const auto ram = snapshot_memory(s.bytes);
            if (!ram) return morvi::fail(ram.error());
            auto image = normalise_image(*ram);
            // A snapshot is taken in play: an engine hack's run-time state is no change.
            if (image && detect_engine(*image)) data_ranges(original, *image);
            return image;
        }
        morvi::Result<Bytes> operator()(const MakeInput::Patch& p) const {
            // The patch is applied to the original image, with the target size capped by
            // bps::module_target_cap.
            return bps::apply(original, p.bytes, bps::module_target_cap);
        }
        morvi::Result<Bytes> operator()(const MakeInput::Captured& c) const {
            return normalised_capture(original, c.ram);
        }
    };
    return std::visit(Visit{original}, input.value);
}

morvi::Result<PreparedInput> prepare_input(std::span<const std::uint8_t> original,
                                           std::span<const std::uint8_t> bytes,
                                           std::string_view name) {
    const bool disk = is_disk_image(bytes, name);
    auto recognised = recognise_input(bytes, name);
    if (!recognised) {
        if (!disk) return morvi::fail(recognised.error());
        // A disk that fails recognition still gets its later programs booted, and any error from
        // that replaces the first one.
        recognised = capture_from_disk(bytes, name, original, recognised);
        if (!recognised) return morvi::fail(recognised.error());
    } else if (const auto* captured = std::get_if<MakeInput::Captured>(&recognised->value)) {
        const auto normalised = normalised_capture(original, captured->ram);
        // A capture from something other than a disk is kept even when it does not look like the
        // game; only disks have other programs to try.
        if (disk && (!normalised || !looks_like_game(original, *normalised))) {
            recognised = capture_from_disk(bytes, name, original, recognised);
            if (!recognised) return morvi::fail(recognised.error());
        }
    }
    const auto* captured = std::get_if<MakeInput::Captured>(&recognised->value);
    // Only a captured input can carry disk files; every other form goes on with an empty list.
    if (!captured) return PreparedInput{std::move(*recognised), {}};
    // Normalised again because the retry above may have replaced the capture.
    const auto normalised = normalised_capture(original, captured->ram);
    if (!normalised) return morvi::fail(normalised.error());
    // The engine of this capture decides which collector reads the disk files from the same input
    // bytes.
    auto files = disk_files_of(bytes, original, *normalised);
    if (!files) return morvi::fail(files.error());
    return PreparedInput{std::move(*recognised), std::move(*files)};
}

}  // namespace make
