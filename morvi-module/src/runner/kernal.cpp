// The KERNAL and BASIC without ROMs: the jump table, the few routines that programs call or
// jump to directly, BASIC's RUN and the ways back into BASIC, served natively before an
// instruction would run there; LOAD and OPEN read the hack's disk image. Whatever a real 1541
// would need its own processor for is refused with a device error.
#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "detail/runner_addr.hpp"
#include "detail/runner_log.hpp"
#include "morvi/base/utf8.hpp"
#include "morvi/module/cpu.hpp"
#include "morvi/module/runner.hpp"

using morvi::Addr;
using runner_detail::add_log;

namespace {

// The jump table: 39 entries three bytes apart.
constexpr Addr jump_table_first = 0xff81;
// The highest entry. serve_jump_table also requires (pc - $FF81) to be a multiple of 3, so the
// bytes between entries are not served there.
constexpr Addr jump_table_last = 0xfff3;
// Routines at and above $E000 up to here are served; the jump table follows.
constexpr Addr kernal_routines_end = 0xff80;

// Jump-table entries.
namespace entry {
constexpr Addr memtop = 0xff99;
constexpr Addr membot = 0xff9c;
constexpr Addr acptr = 0xffa5;
constexpr Addr ciout = 0xffa8;
constexpr Addr listen = 0xffb1;
constexpr Addr talk = 0xffb4;
constexpr Addr readst = 0xffb7;
constexpr Addr setlfs = 0xffba;
constexpr Addr setnam = 0xffbd;
constexpr Addr open = 0xffc0;
constexpr Addr close = 0xffc3;
constexpr Addr chkin = 0xffc6;
constexpr Addr chkout = 0xffc9;
constexpr Addr clrchn = 0xffcc;
constexpr Addr chrin = 0xffcf;
constexpr Addr chrout = 0xffd2;
constexpr Addr load = 0xffd5;
constexpr Addr save = 0xffd8;
constexpr Addr stop = 0xffe1;
constexpr Addr getin = 0xffe4;
constexpr Addr clall = 0xffe7;
constexpr Addr screen = 0xffed;
constexpr Addr plot = 0xfff0;
constexpr Addr iobase = 0xfff3;
}  // namespace entry

// Routines that programs jump to directly.
namespace routine {
constexpr Addr clear_screen_1 = 0xe518;
constexpr Addr clear_screen_2 = 0xe51b;
constexpr Addr clear_screen_3 = 0xe544;
constexpr Addr clear_screen_4 = 0xe55f;
// Served by typing a held key, then leaving as the interrupt handler's tail does.
constexpr Addr irq_keyboard = 0xea31;
constexpr Addr irq_exit_1 = 0xea7e;
constexpr Addr irq_exit_2 = 0xea81;
constexpr Addr restor = 0xfd15;
constexpr Addr ioinit_keyboard = 0xfda3;
}  // namespace routine

// BASIC's RUN, and the places at which a program has given up: the READY prompt, the main
// loop, CLR, statement start and execution, BASIC's warm and cold start, the reset and the BRK
// and RESTORE warm start.
constexpr Addr basic_run_statement = 0xa871;
// Also listed among the exits, but basic_run sees it first and serves it only when "RUN" and
// RETURN wait in the keyboard buffer.
constexpr Addr basic_warm_start = 0xe37b;
constexpr std::array<Addr, 11> basic_exits{0xa474, 0xa480, 0xa483, 0xa659, 0xa68e, 0xa7ae,
                                           0xa7e1, 0xe37b, 0xe394, 0xfce2, 0xfe66};
// "RUN" and RETURN, as an autostart loader leaves them in the keyboard buffer.
constexpr std::array<std::uint8_t, 4> typed_run{0x52, 0x55, 0x4e, 0x0d};
// More RUN starts than this fail the run, so a stub that keeps coming back to RUN cannot loop
// forever.
constexpr std::uint32_t max_basic_runs = 16;

constexpr std::uint8_t sys_token = 0x9e;
constexpr std::size_t max_basic_lines = 16;
constexpr std::uint8_t status_end_of_file = 0x40;
constexpr std::uint8_t error_file_not_found = 4;
constexpr std::uint8_t error_device_not_present = 5;
// type_held_key drops a key when the buffer already holds this many.
constexpr std::uint8_t key_buffer_size = 10;
constexpr std::uint8_t command_channel = 15;
constexpr std::size_t screen_size = 1000;
constexpr std::uint8_t blank = 0x20;
// A LOAD this large into memory, called from low memory, has brought in the main program.
constexpr std::size_t main_program_size = 32768;
// A JSR return address (stacked minus one) below this counts as a call from low memory.
constexpr Addr low_loader_limit = 0x07ff;

// Devices 8 to 11 inclusive; LOAD from any other device fails with device not present.
bool is_disk_device(std::uint8_t device) { return device >= 8 && device <= 11; }

// Each served step costs a fixed runner::service_cycles. The machine's copy of the counter is kept
// equal to the processor's, so raster and timer reads follow it.
void add_service_cycles(Machine& m, Cpu& cpu) {
    cpu.cycles += runner::service_cycles;
    m.cycles = cpu.cycles;
}

// A pre-incrementing 6502 pull that wraps within page one: with sp at $FF it reads $0100 and
// leaves sp at $00.
std::uint8_t pull(Machine& m, Cpu& cpu) {
    cpu.sp = morvi::wrap8(cpu.sp + 1);
    return m.ram[static_cast<Addr>(addr::stack_page | cpu.sp)];
}

// What RTS does.
void return_from_call(Machine& m, Cpu& cpu) {
    // Pulled in its own statement because the evaluation order of function arguments is
    // unspecified. JSR stacked the return address minus one, hence the +1, and $FFFF wraps to
    // $0000.
    const std::uint8_t low = pull(m, cpu);
    cpu.pc = morvi::wrap16(morvi::word(low, pull(m, cpu)) + 1);
}

// The end of the KERNAL's interrupt handler: Y, X, A, then RTI.
void interrupt_exit(Machine& m, Cpu& cpu) {
    // The reverse of frame_interrupt's pushes: Y, X and A come off first, then status and PC.
    // Unlike RTS, nothing is added to the PC.
    cpu.y = pull(m, cpu);
    cpu.x = pull(m, cpu);
    cpu.a = pull(m, cpu);
    cpu.set_status(pull(m, cpu));
    const std::uint8_t low = pull(m, cpu);
    cpu.pc = morvi::word(low, pull(m, cpu));
}

// A little-endian read straight from RAM, not through the memory map; at $FFFF the high byte comes
// from $0000.
Addr ram_word(const Machine& m, Addr at) {
    return morvi::word(m.ram[at], m.ram[static_cast<Addr>(at + 1)]);
}

// Written through poke, low byte first, with the high byte wrapping to $0000 at $FFFF.
void set_ram_word(Machine& m, Addr at, Addr value) {
    m.poke(at, morvi::lo(value));
    m.poke(static_cast<Addr>(at + 1), morvi::hi(value));
}

// Name bytes as UTF-8 text for messages, broken sequences as U+FFFD.
std::string name_text(std::span<const std::uint8_t> bytes) {
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string text;
    for (std::size_t pos = 0; pos < raw.size();) {
        const auto decoded = utf8::decode(raw, pos);
        if (decoded.valid) {
            text.append(raw.substr(pos, decoded.length));
        } else {
            utf8::append(text, utf8::replacement);
        }
        pos += decoded.length;
    }
    return text;
}

// A directory name (one character per byte) back to its bytes.
std::vector<std::uint8_t> entry_name_bytes(const DirEntry& entry) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t pos = 0; pos < entry.name.size();) {
        const auto decoded = utf8::decode(entry.name, pos);
        bytes.push_back(static_cast<std::uint8_t>(decoded.code_point & 0xff));
        pos += decoded.length;
    }
    return bytes;
}

// '*' matches whatever follows, '?' matches any one byte, and every other byte must be equal.
// Without '*' the lengths must agree: "G?ME" matches "GAME" but not "GAMES", "GA*" matches both,
// and an empty pattern matches only an empty name.
bool pattern_matches(std::span<const std::uint8_t> pattern, std::span<const std::uint8_t> name) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '*') return true;
        if (i >= name.size()) return false;
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    }
    return name.size() == pattern.size();
}

void set_status_byte(Machine& m, std::uint8_t st) { m.poke(addr::status_byte, st); }

// The KERNAL's error convention: carry set and the error code in A.
void kernal_error(Cpu& cpu, std::uint8_t code) {
    cpu.c = true;
    cpu.a = code;
}

// The next byte of the input channel's file; ST = $40 with the last byte and after it.
void next_file_byte(Machine& m, Cpu& cpu) {
    // With no input channel, or one naming no open file, A is 0 and ST is left unchanged.
    const auto file = m.input_channel ? m.open_files.find(*m.input_channel) : m.open_files.end();
    if (file == m.open_files.end()) {
        cpu.a = 0;
        return;
    }
    auto& f = file->second;
    if (f.position < f.data.size()) {
        cpu.a = f.data[f.position++];
        // ST is set on the byte that empties the file, so a caller checking READST after each
        // CHRIN stops there. With a 3-byte file, the third read sets $40 and a fourth returns 0
        // with $40 again.
        if (f.position == f.data.size()) set_status_byte(m, status_end_of_file);
        return;
    }
    cpu.a = 0;
    set_status_byte(m, status_end_of_file);
}

// GETIN from the keyboard: the held key on every call while it is held.
void held_key(Machine& m, Cpu& cpu) {
    // A held key with a character is returned with Z and N set as loading it would set them, and
    // the count of empty calls restarts.
    if (const auto key = runner::key_character(m.held_keys)) {
        cpu.a = key->character;
        cpu.z = false;
        cpu.n = (cpu.a & 0x80) != 0;
        m.empty_getin_count = 0;
        return;
    }
    cpu.a = 0;
    cpu.z = true;
    cpu.n = false;
    // Read by run.cpp's idle check, which takes 201 empty calls between two checks as a program
    // waiting for input.
    ++m.empty_getin_count;
}

// CHROUT reaches the drive only through a command channel.
void command_output(Machine& m, const Cpu& cpu) {
    // A byte counts as a drive command when the channel is the file number last set by SETLFS with
    // secondary address 15, or when its open file has no data, as kernal_open leaves command
    // channels. All other output is dropped.
    if (!m.output_channel) return;
    const std::uint8_t channel = *m.output_channel;
    const auto file = m.open_files.find(channel);
    const bool command = (channel == m.file_number && m.secondary_address == command_channel) ||
                         (file != m.open_files.end() && file->second.data.empty());
    if (!command) return;
    m.command_buffer.push_back(cpu.a);
    runner::drive_command(m, runner::Buffer::Command);
}

// Types the held key into the keyboard buffer once per press, as the KERNAL's interrupt
// handler does with what its scan found.
void type_held_key(Machine& m) {
    // key_typed is cleared only while no key is held, so a key held across many interrupts is
    // typed once, and the next key after a release is typed again. A key that meets a full buffer
    // is lost but still marked typed.
    const auto key = runner::key_character(m.held_keys);
    if (!key) {
        m.key_typed = false;
        return;
    }
    if (m.key_typed) return;
    m.key_typed = true;
    const std::uint8_t count = m.ram[addr::key_count];
    if (count < key_buffer_size) {
        m.poke(static_cast<Addr>(addr::key_buffer + count), key->character);
        m.poke(addr::key_count, static_cast<std::uint8_t>(count + 1));
    }
}

// The same five vectors that Run::start sets before the boot.
void restore_vectors(Machine& m) {
    set_ram_word(m, addr::irq_vector, addr::kernal_irq);
    set_ram_word(m, addr::brk_vector, addr::kernal_brk);
    set_ram_word(m, addr::nmi_vector, addr::kernal_nmi);
    set_ram_word(m, addr::load_vector, addr::kernal_load);
    set_ram_word(m, addr::save_vector, addr::kernal_save);
}

}  // namespace

namespace runner {

// Reads name_length bytes from name_address as SETNAM left them, wrapping past $FFFF; a zero
// length gives an empty name.
std::vector<std::uint8_t> file_name_bytes(const Machine& m) {
    std::vector<std::uint8_t> name(m.name_length);
    for (std::size_t i = 0; i < name.size(); ++i) {
        name[i] = m.ram[static_cast<Addr>(m.name_address + i)];
    }
    return name;
}

// Returns the first held key, in held_keys order, that has an entry in KEY_CHARACTERS. Keys
// without a character are skipped, and when none qualifies the result is nullopt.
std::optional<KeyCharacter> key_character(std::span<const KeyPosition> held_keys) {
    for (const auto& held : held_keys) {
        const auto key = std::ranges::find(KEY_CHARACTERS, held, &KeyCharacter::position);
        if (key != KEY_CHARACTERS.end()) return *key;
    }
    return std::nullopt;
}

void drive_command(Machine& m, Buffer buffer) {
    const auto& bytes = buffer == Buffer::Command ? m.command_buffer : m.bus_bytes;
    // Fewer than three bytes cannot hold a command, and once an error is set nothing more is
    // checked.
    if (bytes.size() < 3 || m.error) return;
    // Every append is checked at once and adds at most a 255-byte name, so a command that is
    // new ends within the last 257 bytes: only they are searched, however long the buffer has
    // grown.
    constexpr std::size_t window = 255 + 2;
    const auto tail = std::span(bytes).last(std::min(bytes.size(), window));
    // Memory write, execute and read in the drive: only drive code needs them.
    for (const std::string_view command : {"M-W", "M-E", "M-R"}) {
        // The command letters are widened to uint8_t so they compare with the buffer's bytes.
        if (!std::ranges::search(tail, command, {}, {}, [](char c) {
                 return static_cast<std::uint8_t>(c);
             }).empty()) {
            // Run::step and the quiet stretch both stop on this error before the next instruction.
            m.error = std::string(fast_loader_text);
            return;
        }
    }
}

morvi::Result<std::optional<DirEntry>> match_file_name(const DiskImage& disk,
                                                       std::span<const std::uint8_t> name) {
    // The pattern ends at a type suffix such as ",P" or ",S,R"; "0:" names drive 0.
    auto pattern =
        name.subspan(0, static_cast<std::size_t>(std::ranges::find(name, ',') - name.begin()));
    if (pattern.size() >= 2 && pattern[0] == '0' && pattern[1] == ':') pattern = pattern.subspan(2);
    auto entries = d64::read_directory(disk.map);
    if (!entries) return morvi::fail(entries.error());
    for (const auto& entry : *entries) {
        // Only entries whose low three type bits are 1, 2 or 3 are matched, and the first match in
        // directory order wins.
        const int kind = entry.file_type & 7;
        if (kind < 1 || kind > 3) continue;
        if (pattern_matches(pattern, entry_name_bytes(entry))) return std::optional(entry);
    }
    return std::optional<DirEntry>();
}

// Walks the BASIC lines from addr::basic_program: each has a two-byte link and a two-byte line
// number, then tokens up to a zero byte. Only the first SYS found is examined.
std::optional<Addr> find_sys_address(std::span<const std::uint8_t, 0x10000> ram) {
    constexpr std::size_t memory_end = 0x10000;
    const auto is_digit = [](std::uint8_t b) { return b >= '0' && b <= '9'; };
    Addr line = addr::basic_program;
    for (std::size_t n = 0; n < max_basic_lines; ++n) {
        const Addr link = morvi::word(ram[line], ram[morvi::wrap16(line + 1)]);
        // Keeps line + 4 inside memory: a line above $FFFB is not scanned, though its link is
        // still followed.
        if (line <= 0xfffb) {
            for (std::size_t p = line + 4u; p < memory_end && ram[p] != 0; ++p) {
                if (ram[p] != sys_token) continue;
                // The first SYS decides: its number, or no address at all.
                std::size_t q = p + 1;
                while (q < memory_end && (ram[q] == ' ' || ram[q] == '(')) ++q;
                // Spaces and opening parentheses are skipped first, so "SYS 2061" and "SYS(2061)"
                // both give 2061. Anything else, such as a variable, ends the search with no
                // address.
                if (q >= memory_end || !is_digit(ram[q])) return std::nullopt;
                std::uint32_t value = 0;
                for (; q < memory_end && is_digit(ram[q]); ++q) {
                    // Clamped at 65536 so a long digit run cannot overflow; "SYS 99999" then
                    // yields no address.
                    value = std::min<std::uint32_t>(value * 10 + (ram[q] - '0'), memory_end);
                }
                if (value >= memory_end) return std::nullopt;
                return static_cast<Addr>(value);
            }
        }
        // An end link of zero, or one pointing backwards, ends the walk, so a looping chain cannot
        // repeat.
        if (link <= line) return std::nullopt;
        line = link;
    }
    return std::nullopt;
}

// Only exact entry addresses are served, and only while the KERNAL is visible. Each answer ends as
// the routine's RTS would and is charged service cycles.
bool serve_jump_table(Machine& m, Cpu& cpu) {
    const Addr pc = cpu.pc;
    if (!m.kernal_visible() || pc < jump_table_first || pc > jump_table_last ||
        (pc - jump_table_first) % 3 != 0) {
        return false;
    }
    switch (pc) {
        case entry::memtop:
            // MEMTOP answers $A000 and MEMBOT $0800, with the low byte in X and the high byte in
            // Y.
            cpu.x = 0x00;
            cpu.y = 0xa0;
            break;
        case entry::membot:
            cpu.x = 0x00;
            cpu.y = 0x08;
            break;
        case entry::acptr:
            cpu.a = 0;
            break;
        case entry::ciout:
            // Bytes sent with CIOUT are collected and checked for drive commands; LISTEN and TALK
            // start a new collection.
            m.bus_bytes.push_back(cpu.a);
            drive_command(m, Buffer::Bus);
            break;
        case entry::listen:
        case entry::talk:
            m.bus_bytes.clear();
            break;
        case entry::readst:
            cpu.a = m.ram[addr::status_byte];
            break;
        case entry::setlfs:
            m.file_number = cpu.a;
            m.device = cpu.x;
            m.secondary_address = cpu.y;
            break;
        case entry::setnam:
            m.name_length = cpu.a;
            // X holds the low byte of the name's address and Y the high byte.
            m.name_address = morvi::word(cpu.x, cpu.y);
            break;
        case entry::open:
            // Carry is cleared first; kernal_open sets it only when it reports an error.
            cpu.c = false;
            kernal_open(m, cpu);
            break;
        case entry::close:
            // The number is erased whether or not it was open, and any channel naming it is reset.
            m.open_files.erase(cpu.a);
            if (m.input_channel == cpu.a) m.input_channel.reset();
            if (m.output_channel == cpu.a) m.output_channel.reset();
            cpu.c = false;
            break;
        case entry::chkin:
            // The file number is not checked here; next_file_byte answers 0 while it names no open
            // file.
            m.input_channel = cpu.x;
            cpu.c = false;
            break;
        case entry::chkout:
            m.output_channel = cpu.x;
            cpu.c = false;
            break;
        case entry::clrchn:
        case entry::clall:
            // Open files stay open.
            m.input_channel.reset();
            m.output_channel.reset();
            break;
        case entry::chrin:
            if (m.input_channel) {
                next_file_byte(m, cpu);
            } else {
                // Without an input channel, CHRIN reads 0 rather than the keyboard.
                cpu.a = 0;
            }
            cpu.c = false;
            break;
        case entry::chrout:
            command_output(m, cpu);
            cpu.c = false;
            break;
        case entry::load:
            kernal_load(m, cpu);
            break;
        case entry::save:
            cpu.c = false;
            break;
        case entry::stop:
            // Z clear tells the caller the STOP key is not pressed.
            cpu.z = false;
            break;
        case entry::getin:
            if (m.input_channel) {
                next_file_byte(m, cpu);
            } else {
                held_key(m, cpu);
            }
            cpu.c = false;
            break;
        case entry::screen:
            cpu.x = 40;
            cpu.y = 25;
            break;
        case entry::plot:
            // The cursor is always reported at row 0, column 0, and setting it changes nothing.
            cpu.x = 0;
            cpu.y = 0;
            break;
        case entry::iobase:
            cpu.x = 0x00;
            cpu.y = 0xdc;
            break;
        default:
            // CINT, IOINIT, RAMTAS, RESTOR, VECTOR, SETMSG, SECOND, TKSA, SCNKEY, SETTMO, UNTLK,
            // UNLSN, SETTIM, RDTIM, UDTIM: nothing to do without the hardware.
            break;
    }
    // Pops the return address the program's JSR left, as the routine's own RTS would.
    return_from_call(m, cpu);
    add_service_cycles(m, cpu);
    return true;
}

morvi::Result<bool> basic_run(Machine& m, Cpu& cpu, std::string_view name, std::uint32_t& runs) {
    if (!m.basic_visible()) return false;
    const bool typed =
        m.ram[addr::key_count] >= typed_run.size() &&
        std::equal(typed_run.begin(), typed_run.end(), m.ram.begin() + addr::key_buffer);
    if (cpu.pc != basic_run_statement && !(cpu.pc == basic_warm_start && typed)) return false;
    const auto sys = find_sys_address(m.ram);
    if (!sys) return false;
    ++runs;
    // Only starts that found a SYS are counted. A SYS into BASIC's ROM or above fails the whole
    // run.
    if (runs > max_basic_runs || *sys >= addr::basic_rom) {
        return morvi::fail(
            fmt::format("{}: the BASIC stub does not start a program (SYS {})", name, *sys));
    }
    add_log(m, fmt::format("RUN (BASIC stub: SYS {})", *sys));
    // The stub itself is not run: control goes straight to the SYS address, with the stack as it
    // is.
    cpu.pc = *sys;
    add_service_cycles(m, cpu);
    return true;
}

bool returns_to_basic(const Machine& m, Addr pc) {
    return m.basic_visible() && std::ranges::find(basic_exits, pc) != basic_exits.end();
}

// Any address from the KERNAL's start through $FF80 is served; addresses not listed simply return
// as if called.
bool serve_kernal_routine(Machine& m, Cpu& cpu) {
    if (!m.kernal_visible() || cpu.pc < addr::kernal_rom || cpu.pc > kernal_routines_end) {
        return false;
    }
    switch (cpu.pc) {
        case routine::clear_screen_1:
        case routine::clear_screen_2:
        case routine::clear_screen_3:
        case routine::clear_screen_4:
            // Spaces fill the screen, and the lines are marked written so EntrySnapshot::take
            // copies them at the next event.
            std::fill_n(m.ram.begin() + addr::screen, screen_size, blank);
            m.mark_written(addr::screen, screen_size);
            return_from_call(m, cpu);
            break;
        case routine::irq_keyboard:
            type_held_key(m);
            interrupt_exit(m, cpu);
            break;
        case routine::irq_exit_1:
        case routine::irq_exit_2:
            interrupt_exit(m, cpu);
            break;
        case routine::restor:
            restore_vectors(m);
            return_from_call(m, cpu);
            break;
        case routine::ioinit_keyboard:
            // keyboard_rows counts a held key only when its column's bit is 0, so $7F leaves
            // column 7 alone selected.
            m.keyboard_columns = 0x7f;
            return_from_call(m, cpu);
            break;
        default:
            return_from_call(m, cpu);
            break;
    }
    add_service_cycles(m, cpu);
    return true;
}

void kernal_load(Machine& m, Cpu& cpu) {
    // A nonzero A asks for VERIFY: nothing is copied, but the end address, ST and the log are set
    // as for a load.
    const bool verify = cpu.a != 0;
    // Counted before any check, so failed loads count too; both the max_loads limit and the input
    // script's restart read this count.
    ++m.load_count;
    const Addr vector = ram_word(m, addr::load_vector);
    // Reported once per run. finish later treats a replaced vector without an entry event as a
    // fast loader.
    if (vector != addr::kernal_load && !m.load_vector_replaced) {
        m.load_vector_replaced = true;
        add_log(m, fmt::format("NOTE the program replaced the LOAD vector (now ${:02X}{:02X}); "
                               "loads are done from "
                               "the disk image",
                               morvi::hi(vector), morvi::lo(vector)));
    }
    const auto name = file_name_bytes(m);
    const std::string requested = name_text(name);
    if (!is_disk_device(m.device)) {
        add_log(m,
                fmt::format("LOAD \"{}\" from device {}: not a disk device", requested, m.device));
        kernal_error(cpu, error_device_not_present);
        return;
    }
    if (m.disk == nullptr) {
        add_log(m, fmt::format("LOAD \"{}\": no disk (single PRG)", requested));
        kernal_error(cpu, error_file_not_found);
        return;
    }
    std::optional<DirEntry> entry;
    // An empty name or "*" loads the disk's first program. "$", an unmatched name, or a directory
    // that cannot be read all leave entry empty and end in file not found.
    if (name.empty() || (name.size() == 1 && name[0] == '*')) {
        if (auto programs = m.disk->programs(); programs && !programs->empty()) {
            entry = programs->front();
        }
    } else if (!(name.size() == 1 && name[0] == '$')) {
        // The directory itself is not served.
        if (auto match = match_file_name(*m.disk, name)) entry = *match;
    }
    if (!entry) {
        add_log(m, fmt::format("LOAD \"{}\": file not found", requested));
        kernal_error(cpu, error_file_not_found);
        return;
    }
    const auto file = m.disk->read_file(*entry);
    if (!file) {
        add_log(m, fmt::format("LOAD \"{}\": {}", requested, file.error()));
        kernal_error(cpu, error_file_not_found);
        return;
    }
    // A file needs at least its two-byte load address.
    if (file->size() < 2) {
        kernal_error(cpu, error_file_not_found);
        return;
    }
    // A nonzero secondary address loads to the file's own address; zero loads to the address the
    // caller set in X/Y.
    const Addr start =
        m.secondary_address != 0 ? morvi::word((*file)[0], (*file)[1]) : morvi::word(cpu.x, cpu.y);
    // Clipped at the end of memory: a file with 8192 data bytes loaded at $F000 copies only 4096.
    const std::size_t count = std::min(file->size() - 2, std::size_t{0x10000} - start);
    if (!verify) {
        std::copy_n(file->begin() + 2, count, m.ram.begin() + start);
        m.mark_written(start, count);
    }
    // With no data bytes the range wraps: a load at $0801 logs $0801..$0800.
    add_log(m, fmt::format("LOAD \"{}\" -> ${:04X}..${:04X}", entry->name, start,
                           morvi::wrap16(static_cast<int>(start + count) - 1)));
    // The caller's return address, as JSR left it on the stack.
    const auto stacked = [&](int offset) {
        return m.ram[static_cast<Addr>(addr::stack_page | morvi::wrap8(cpu.sp + offset))];
    };
    // JSR stacked its address minus one, low byte at sp+1 and high byte at sp+2.
    const Addr return_address = morvi::word(stacked(1), stacked(2));
    // A load of 32768 or more bytes called from below $07FF sets the flag that Run::entry_events
    // turns into a main-program event at the next address in the game's area.
    if (count >= main_program_size && return_address < low_loader_limit) {
        m.main_program_loaded = true;
    }
    // The first address past the data: $0801 with $1000 bytes gives $1801 in X/Y and in load_end.
    const Addr end = morvi::wrap16(static_cast<int>(start + count));
    cpu.x = morvi::lo(end);
    cpu.y = morvi::hi(end);
    set_ram_word(m, addr::load_end, end);
    set_status_byte(m, status_end_of_file);
    cpu.c = false;
}

// A secondary address of 15, or above 15 on devices 9 to 11, makes a command channel. The name
// goes to the drive as a command, and the file is opened with no data, which command_output then
// treats as a command channel.
void kernal_open(Machine& m, Cpu& cpu) {
    const auto name = file_name_bytes(m);
    if (m.secondary_address == command_channel ||
        (m.secondary_address > command_channel && m.device >= 9 && m.device <= 11)) {
        m.command_buffer.insert(m.command_buffer.end(), name.begin(), name.end());
        drive_command(m, Buffer::Command);
        m.open_files[m.file_number] = OpenFile{};
        return;
    }
    // Other devices are ignored without an error, and carry stays clear as OPEN left it.
    if (!is_disk_device(m.device)) return;
    // A name starting with '#' asks for a drive buffer for direct access; if an error is already
    // set, that first error is kept.
    if (!name.empty() && name[0] == '#') {
        if (!m.error) m.error = std::string(direct_access_text);
        return;
    }
    if (m.disk != nullptr) {
        // A directory error or a failed read ends in file not found, just like a miss.
        if (auto match = match_file_name(*m.disk, name); match && *match) {
            if (auto file = m.disk->read_file(**match)) {
                add_log(m, fmt::format("OPEN \"{}\" ({} bytes)", (*match)->name, file->size()));
                // The whole file is held in memory and read from its first byte.
                m.open_files[m.file_number] = OpenFile{std::move(*file), 0};
                return;
            }
        }
    }
    add_log(m, fmt::format("OPEN \"{}\": file not found", name_text(name)));
    kernal_error(cpu, error_file_not_found);
}

}  // namespace runner
