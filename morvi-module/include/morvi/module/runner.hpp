// The module runner: a small PAL C64 without ROMs that boots a hack's program, serves the
// KERNAL and BASIC entry points natively, reads the hack's disk image for LOAD and OPEN, and
// captures the memory once the game's own code has taken over.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "morvi/base/bytes.hpp"
#include "morvi/base/result.hpp"
#include "morvi/extract/d64.hpp"

struct Cpu;

// One key of the C64 keyboard matrix.
struct KeyPosition {
    std::uint8_t column = 0;  // the CIA 1 port A bit that selects it
    std::uint8_t row = 0;     // the port B bit it pulls low
    bool operator==(const KeyPosition&) const = default;
};

// A file opened with OPEN: the whole file with its load address, or nothing for a command
// channel.
struct OpenFile {
    std::vector<std::uint8_t> data;
    std::size_t position = 0;  // the next byte to hand out
};

namespace runner_detail {

// Pages whose reads or writes may not be plain RAM: the processor port, the BASIC vectors
// and the I/O area. Everything else goes straight to RAM.
inline constexpr std::array<bool, 256> mapped_pages = [] {
    std::array<bool, 256> pages{};
    pages[0x00] = true;
    pages[0xa0] = true;
    for (std::size_t p = 0xd0; p <= 0xdf; ++p) pages[p] = true;
    return pages;
}();

}  // namespace runner_detail

// The runner's C64: RAM, the processor port, the little of the VIC-II and the CIAs that
// loaders and title screens look at, the keyboard and joysticks, and the KERNAL's file state.
struct Machine {
    std::array<std::uint8_t, 0x10000> ram{};
    std::vector<KeyPosition> held_keys;
    std::vector<std::uint8_t> command_buffer;  // all bytes sent to the drive's command channel
    std::vector<std::uint8_t> bus_bytes;       // CIOUT bytes since the last LISTEN or TALK
    std::vector<std::string> log;
    std::optional<std::string> error;  // the first device error; never replaced
    std::map<std::uint8_t, OpenFile> open_files;
    const DiskImage* disk = nullptr;  // borrowed for the run
    std::uint64_t cycles = 0;         // the clock as the I/O chips see it
    std::uint64_t keyboard_scans = 0;
    std::array<std::uint8_t, 64> vic{};
    std::uint64_t load_count = 0;
    std::uint64_t next_irq = 19656;
    std::uint32_t serial_toggles = 0;
    std::uint8_t name_length = 0;
    morvi::Addr name_address = 0;
    std::uint32_t empty_getin_count = 0;
    std::optional<std::uint8_t> input_channel;
    std::optional<std::uint8_t> output_channel;
    std::uint8_t joystick_port1 = 0;  // bit 4 fire, bits 0-3 directions; 1 = pressed
    std::uint8_t joystick_port2 = 0;
    bool main_program_loaded = false;
    bool load_vector_replaced = false;
    bool key_typed = false;
    std::uint8_t port = 0x37;
    std::uint8_t port_direction = 0x2f;
    std::uint8_t serial_port = 0x97;
    std::uint8_t keyboard_columns = 0x7f;
    std::uint8_t file_number = 0;
    std::uint8_t device = 8;
    std::uint8_t secondary_address = 0;
    std::uint8_t cia1_irq_mask = 1;
    // The 64-byte lines of `ram` written since the run last brought its entry snapshot up to
    // date, one bit each: a game that re-enters its entry in a tight loop renews the snapshot
    // at every entry, and only the changed lines are copied then. Every write to `ram` while
    // the processor runs marks its line (`poke`, `mark_written`).
    std::array<std::uint64_t, 16> written_lines{};

    // The processor's only way to memory. A handful of comparisons on the common path: runs
    // go to hundreds of millions of cycles.
    std::uint8_t read(morvi::Addr address) {
        if (runner_detail::mapped_pages[address >> 8]) return read_mapped(address);
        return ram[address];
    }
    void write(morvi::Addr address, std::uint8_t value) {
        if (runner_detail::mapped_pages[address >> 8]) {
            write_mapped(address, value);
            return;
        }
        poke(address, value);
    }
    // A write to `ram` itself, past the memory map.
    void poke(morvi::Addr address, std::uint8_t value) {
        ram[address] = value;
        mark_written(address);
    }
    void mark_written(morvi::Addr address) {
        written_lines[address >> 12] |= std::uint64_t{1} << ((address >> 6) & 63);
    }
    // `count` bytes from `start`, which stay below $10000.
    void mark_written(morvi::Addr start, std::size_t count);
    std::uint8_t read_mapped(morvi::Addr address);
    void write_mapped(morvi::Addr address, std::uint8_t value);

    bool io_visible() const { return (port & 3) != 0 && (port & 4) != 0; }
    bool basic_visible() const { return (port & 3) == 3; }
    bool kernal_visible() const { return (port & 2) != 0; }
    // (cycles / 63) mod 312: 63 cycles a line, 312 lines a PAL frame.
    unsigned raster_line() const;
};

// One step of the input script: the keys and joystick lines pressed while a program waits.
struct InputStep {
    std::string_view name;
    std::vector<KeyPosition> keys;
    std::uint8_t joystick_port1 = 0;
    std::uint8_t joystick_port2 = 0;
};

// The steps pressed one after another whenever the program waits for input.
extern const std::array<InputStep, 10> INPUT_SCRIPT;

// A key that types a character into the keyboard buffer.
struct KeyCharacter {
    std::string_view key;
    KeyPosition position;
    std::uint8_t character = 0;
};

// The only source of typed characters; a held key that is not here types nothing.
inline constexpr std::array<KeyCharacter, 8> KEY_CHARACTERS{{
    {"SPACE", {7, 4}, 0x20},
    {"1", {7, 0}, 0x31},
    {"2", {7, 3}, 0x32},
    {"RETURN", {0, 1}, 0x0d},
    {"N", {4, 7}, 0x4e},
    {"Y", {3, 1}, 0x59},
    {"E", {1, 6}, 0x45},
    {"D", {2, 2}, 0x44},
}};

struct BootOptions {
    std::vector<morvi::Addr> entries{0x0820};  // addresses whose execution enters the game
    std::uint64_t max_cycles = 200'000'000;    // budget of the whole run
    std::uint64_t max_loads = 64;              // LOAD calls allowed
    bool allow_input = true;                   // whether the input script may be used
};

struct BootResult {
    // The idle snapshot if one was taken after the last entry event, else the memory at the
    // end of the run; 65536 bytes.
    std::vector<std::uint8_t> ram;
    std::vector<std::string> log;
    std::string note;  // "{event}; then {stop reason}", or the stop reason alone
    std::optional<std::vector<std::uint8_t>> entry_ram;  // the snapshot at the last entry event
    bool captured = false;                               // whether an entry event happened
    std::uint64_t instructions = 0;                      // instructions the run executed
};

namespace runner {

// Cycles that a natively served call, routine or BASIC RUN costs.
inline constexpr std::uint64_t service_cycles = 64;

// The device error of bus toggling, drive code and hooked loaders.
inline constexpr std::string_view fast_loader_text =
    "THIS DISK USES A FAST LOADER OR CUSTOM DRIVE CODE - IT CANNOT BE LOADED WITHOUT A 1541 "
    "EMULATION. Use a cracked version that loads with the normal KERNAL, or convert it to a RAM "
    "dump / .mrom module with VICE (tools/modules/capture_ram.sh).";
// The device error of OPEN with "#".
inline constexpr std::string_view direct_access_text =
    "THIS DISK USES DIRECT ACCESS (OPEN ...,\"#\") - NOT SUPPORTED WITHOUT A 1541 EMULATION";

// Takes the frame interrupt when it is due and I is clear; advances `next_irq` whenever it
// is checked with I clear.
void frame_interrupt(Machine& machine, Cpu& cpu);

// The KERNAL jump table ($FF81-$FFF3): with the KERNAL visible and PC on an entry, performs
// the entry's service and returns to the caller. False when PC is on no entry.
bool serve_jump_table(Machine& machine, Cpu& cpu);

// BASIC's RUN at $A871, or its warm start at $E37B with "RUN" and RETURN waiting in the
// keyboard buffer, continues at the stub's SYS address. True when redirected; a failure when
// the stub does not lead to a program (after 16 RUNs, or at $A000 and above). `runs` counts the
// redirections of the run; `name` is the boot program's.
morvi::Result<bool> basic_run(Machine& machine, Cpu& cpu, std::string_view name,
                              std::uint32_t& runs);

// Whether PC, with BASIC visible, is on BASIC's READY prompt, main loop or start, or on a
// reset: the program has given up.
bool returns_to_basic(const Machine& machine, morvi::Addr pc);

// With the KERNAL visible and PC in $E000-$FF80: the few routines programs use directly are
// served, any other address returns at once. False when PC is elsewhere.
bool serve_kernal_routine(Machine& machine, Cpu& cpu);

// LOAD and OPEN from the disk image with the SETLFS and SETNAM state.
void kernal_load(Machine& machine, Cpu& cpu);
void kernal_open(Machine& machine, Cpu& cpu);

enum class Buffer : std::uint8_t { Command, Bus };
// Stores the fast-loader text when the buffer holds a memory command for the drive.
void drive_command(Machine& machine, Buffer buffer);

// The name set with SETNAM: `name_length` bytes from `name_address`, wrapping at $FFFF.
std::vector<std::uint8_t> file_name_bytes(const Machine& machine);

// The first directory entry of kind SEQ, PRG or USR that the CBM DOS pattern matches ("*" the
// rest, "?" one byte; a type suffix after a comma and a leading "0:" are ignored); none; or
// the directory's error.
morvi::Result<std::optional<DirEntry>> match_file_name(const DiskImage& disk,
                                                       std::span<const std::uint8_t> name);

// The address after the first SYS token of a BASIC program at $0801, if it is a number.
std::optional<morvi::Addr> find_sys_address(std::span<const std::uint8_t, 0x10000> ram);

// The first held key that types a character.
std::optional<KeyCharacter> key_character(std::span<const KeyPosition> held_keys);

// --- Diagnostics on standard error, switched on by the environment ---

// Slots of the ring of the last instruction addresses.
inline constexpr std::size_t recent_pc_slots = 32;
using RecentPcs = std::array<morvi::Addr, recent_pc_slots>;

// Whether MORVI_BOOT_DEBUG is set (to anything): instruction statistics, jump reports, the
// last addresses before a jam and a state report when a run stops by a limit.
bool debug_enabled();

// How many of the most executed addresses a state report lists: MORVI_BOOT_TOP as a decimal
// count with an optional "+", at most 65536; 12 when absent or anything else.
std::size_t top_count();

// The ring's addresses from the oldest to the newest as four hexadecimal digits each, separated
// by blanks; `instruction` is the number of the newest, which stands in slot instruction mod 32.
std::string format_recent_pcs(const RecentPcs& ring, std::uint64_t instruction);

// The state report of a run that stopped by a limit or a device error: where it stopped, the
// most executed addresses, the files it loaded, and the memory dump.
void dump_state(std::span<const std::uint32_t> hit_counts, const Machine& machine, morvi::Addr pc);

// Writes the machine's 64 KB to the file that MORVI_BOOT_DUMP names, if it names one; a failure
// to write is ignored, as diagnostics never fail a run.
void dump_memory(const Machine& machine);

// Boots a program file (load address first) on a new machine, with the disk for LOAD and
// OPEN when there is one. `name` goes into messages.
morvi::Result<BootResult> run(const DiskImage* disk, std::span<const std::uint8_t> program,
                              std::string_view name, const BootOptions& options);

// Boots program `number` (from 0) of a D64 or G64 image: the first PRG, or a later one that
// loads at $0801 or $0810.
morvi::Result<BootResult> boot_disk(std::span<const std::uint8_t> image, std::string_view name,
                                    std::size_t number, const BootOptions& options);

// Runs a program file without a disk, with the default options.
morvi::Result<BootResult> run_program(std::span<const std::uint8_t> program, std::string_view name);

}  // namespace runner
