// The run loop: boots a program on a new runner machine, serves the KERNAL and BASIC before
// instructions would run there, watches for the moment the game's own code takes over,
// presses keys whenever the program waits for input, and returns the memory with a log.
#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "detail/cpu_execute.hpp"
#include "detail/runner_addr.hpp"
#include "detail/runner_log.hpp"
#include "morvi/extract/g64.hpp"
#include "morvi/module/cpu.hpp"
#include "morvi/module/runner.hpp"

using morvi::Addr;
using runner_detail::add_log;

const std::array<InputStep, 10> INPUT_SCRIPT{{
    {"key n", {{4, 7}}, 0, 0},
    {"joystick 2 fire", {}, 0, 0x10},
    {"joystick 1 fire", {}, 0x10, 0},
    {"key 1", {{7, 0}}, 0, 0},
    {"key 2", {{7, 3}}, 0, 0},
    {"return", {{0, 1}}, 0, 0},
    {"space", {{7, 4}}, 0, 0},
    {"key y", {{3, 1}}, 0, 0},
    {"key e", {{1, 6}}, 0, 0},
    {"key d", {{2, 2}}, 0, 0},
}};

namespace {

constexpr std::size_t memory_size = 0x10000;
// Where a program that overwrites the stack (an autostart trick) keeps its start address - 1.
constexpr Addr stack_start_address = 0x01f5;
constexpr Addr stack_area = 0x0200;
constexpr Addr stack_overwritten_from = 0x01f1;
constexpr Addr second_basic_start = 0x0810;
// Services live from here on: BASIC's RUN and exits, the KERNAL's routines and jump table.
constexpr Addr services_start = 0xa000;
constexpr Addr basic_run_statement = 0xa871;
constexpr Addr basic_warm_start = 0xe37b;
constexpr Addr jump_table_first = 0xff81;
// BASIC's RUN and exits below the KERNAL: the READY prompt, the main loop, CLR, statement start
// and execution.
constexpr std::array<Addr, 8> basic_traps{0xa474, 0xa480, 0xa483, 0xa659,
                                          0xa68e, 0xa7ae, 0xa7e1, 0xa871};
// Addresses at which an event may take place.
constexpr Addr event_area_end = 0xff80;

constexpr std::uint64_t idle_check_interval = 100'000;
constexpr std::uint64_t unpacker_low_run = 50'000;
constexpr std::uint64_t entry_time = 40'000'000;    // cycles a game may run after its entry
constexpr std::uint64_t forced_wait = 3'000'000;    // the deadline's move when it presses a step
constexpr std::uint64_t hold_time = 1'500'000;      // cycles a step is held
constexpr std::uint32_t waiting_getin_calls = 201;  // empty GETIN calls of a waiting program
constexpr std::uint64_t scanning_before_event = 1000;
constexpr std::uint64_t scanning_after_event = 8;
constexpr std::size_t busy_code_size = 1025;  // addresses run between two checks
constexpr int waiting_score = 100;
constexpr int threshold_before_event = 3;
constexpr int threshold_after_event = 12;
constexpr Addr hash_start = addr::screen_page_end;

constexpr std::uint8_t opcode_jsr = 0x20;
constexpr std::uint8_t opcode_jmp = 0x4c;

// FNV-style hash of $0800-$FFFF, eight bytes at a time: only has to see whether memory
// changed between two idle checks.
std::uint64_t memory_hash(const std::array<std::uint8_t, memory_size>& ram) {
    std::uint64_t hash = 0xcbf29ce484222325;
    for (std::size_t at = hash_start; at < memory_size; at += 8) {
        std::uint64_t w = 0;
        for (std::size_t k = 0; k < 8; ++k) w |= std::uint64_t{ram[at + k]} << (8 * k);
        hash = std::rotl((hash ^ w) * 0x100000001b3, 5);
    }
    return hash;
}

using Memory = std::array<std::uint8_t, memory_size>;

std::vector<std::uint8_t> copy_of(const Memory& ram) { return {ram.begin(), ram.end()}; }

// An entry event, kept as its numbers: a game may re-enter its entry millions of times, and
// only the last event's text is ever read.
struct Event {
    enum class Kind : std::uint8_t { GameEntry, UnpackerFinished, MainProgramLoaded };
    Kind kind = Kind::GameEntry;
    Addr pc = 0;
    std::uint64_t low_run = 0;  // instructions below $0820 before an unpacker's jump

    std::string text() const {
        switch (kind) {
            case Kind::GameEntry:
                return fmt::format("game entry ${:04X} reached", pc);
            case Kind::UnpackerFinished:
                return fmt::format(
                    "unpacker finished (ran {} instructions below $0820), entered ${:04X}", low_run,
                    pc);
            case Kind::MainProgramLoaded:
                return fmt::format("main program loaded, entered at ${:04X}", pc);
        }
        return {};
    }
};

// The memory at the last entry event, renewed line by line: at an event only the lines of RAM
// written since the previous one are copied, so the cost of an event does not grow with their
// number.
class EntrySnapshot {
public:
    void take(Machine& m) {
        constexpr std::size_t line_size = 64;
        if (!memory_) {
            memory_ = std::make_unique<Memory>(m.ram);
            m.written_lines.fill(0);
            return;
        }
        for (std::size_t word = 0; word < m.written_lines.size(); ++word) {
            std::uint64_t bits = m.written_lines[word];
            if (bits == 0) continue;
            m.written_lines[word] = 0;
            for (; bits != 0; bits &= bits - 1) {
                const std::size_t at =
                    (word * 64 + static_cast<std::size_t>(std::countr_zero(bits))) * line_size;
                std::copy_n(m.ram.begin() + static_cast<std::ptrdiff_t>(at), line_size,
                            memory_->begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
    }
    std::optional<std::vector<std::uint8_t>> bytes() const {
        if (!memory_) return std::nullopt;
        return copy_of(*memory_);
    }

private:
    std::unique_ptr<Memory> memory_;
};

class Run {
public:
    Run(const DiskImage* disk, std::string_view name, const BootOptions& options)
        : name_(name),
          options_(options),
          m_(std::make_unique<Machine>()),
          visited_(memory_size),
          entries_(memory_size) {
        m_->disk = disk;
        for (const Addr e : options.entries) entries_[e] = 1;
        if (debug_) hit_counts_.assign(memory_size, 0);
    }

    morvi::Result<BootResult> boot(std::span<const std::uint8_t> program);

private:
    // How a stretch of quiet steps ended.
    enum class StretchEnd : std::uint8_t { BeforeInstruction, AfterInstruction, Jam };
    struct Stretch {
        StretchEnd end;
        std::uint8_t jam_opcode;
    };

    morvi::Result<Addr> start(std::span<const std::uint8_t> program);
    morvi::Result<std::string> loop();
    std::optional<morvi::Result<std::string>> step();
    Stretch quiet_steps();
    std::optional<morvi::Result<std::string>> after_instruction();
    std::optional<morvi::Result<std::string>> cycle_check();
    std::optional<morvi::Result<std::string>> jammed(std::uint8_t opcode);
    void entry_events(Addr pc);
    void take_event(Event event);
    std::optional<std::string> idle_check();
    morvi::Result<BootResult> finish(const std::string& reason);
    void debug_bookkeeping(Addr pc);
    // The state report of a run that stops by a limit or a device error, with debugging on.
    void report_state() const {
        if (debug_) runner::dump_state(hit_counts_, *m_, cpu_.pc);
    }

    std::string_view name_;
    const BootOptions& options_;
    std::unique_ptr<Machine> m_;
    Cpu cpu_;

    std::uint64_t instructions_ = 0;
    Addr previous_pc_ = 0;
    std::uint64_t low_run_ = 0;  // instructions in a row below $0820
    std::vector<std::uint8_t> visited_;
    std::size_t visited_count_ = 0;
    std::vector<std::uint8_t> entries_;
    std::uint32_t basic_runs_ = 0;

    std::optional<Event> event_;
    EntrySnapshot entry_ram_;
    std::optional<std::vector<std::uint8_t>> idle_ram_;
    std::uint64_t deadline_ = std::numeric_limits<std::uint64_t>::max();

    std::size_t script_index_ = 0;
    bool holding_ = false;
    std::uint64_t release_at_ = 0;
    std::uint64_t loads_at_input_ = 0;
    int idle_score_ = 0;
    std::uint64_t last_hash_ = 0;
    std::uint64_t scans_at_check_ = 0;
    bool force_idle_ = false;

    // Diagnostics, kept only while MORVI_BOOT_DEBUG is set; read once as the run starts.
    bool debug_ = runner::debug_enabled();
    std::vector<std::uint32_t> hit_counts_;
    runner::RecentPcs recent_pcs_{};
};

morvi::Result<Addr> Run::start(std::span<const std::uint8_t> program) {
    if (program.size() < 3) return morvi::fail(fmt::format("{}: the boot file is empty", name_));
    const Addr load = morvi::word(program[0], program[1]);
    const std::size_t end = load + program.size() - 2;
    if (end > memory_size) {
        return morvi::fail(fmt::format("{}: the boot file does not fit into memory", name_));
    }
    auto& ram = m_->ram;
    ram[0x0000] = 0x2f;
    ram[0x0001] = 0x37;
    std::copy(program.begin() + 2, program.end(), ram.begin() + load);
    // Pointers and vectors as BASIC and the KERNAL leave them after a LOAD.
    const auto set_word = [&](Addr at, Addr value) {
        ram[at] = morvi::lo(value);
        ram[at + 1u] = morvi::hi(value);
    };
    const auto end_address = static_cast<Addr>(end & 0xffff);
    set_word(addr::basic_text_start, addr::basic_program);
    set_word(addr::basic_vars_start, end_address);
    set_word(addr::basic_arrays_start, end_address);
    set_word(addr::basic_arrays_end, end_address);
    set_word(addr::load_end, end_address);
    set_word(addr::basic_strings_bottom, addr::basic_rom);
    set_word(addr::basic_memory_top, addr::basic_rom);
    set_word(addr::irq_vector, addr::kernal_irq);
    set_word(addr::brk_vector, addr::kernal_brk);
    set_word(addr::nmi_vector, addr::kernal_nmi);
    set_word(addr::load_vector, addr::kernal_load);
    set_word(addr::save_vector, addr::kernal_save);
    std::fill(ram.begin() + addr::screen, ram.begin() + addr::screen_page_end, 0x20);

    add_log(*m_, fmt::format("BOOT \"{}\" -> ${:04X}..${:04X}", name_, load, end - 1));
    Addr start = load;
    if (load < stack_area && end >= stack_overwritten_from) {
        start =
            morvi::wrap16(morvi::word(ram[stack_start_address], ram[stack_start_address + 1]) + 1);
    } else if (load == addr::basic_program) {
        const auto sys = runner::find_sys_address(ram);
        if (!sys) {
            return morvi::fail(fmt::format(
                "{}: BASIC program without a SYS call (cannot be started without BASIC)", name_));
        }
        start = *sys;
    }
    add_log(*m_, fmt::format("START at ${:04X}", start));
    return start;
}

void Run::take_event(Event event) {
    if (!runner_detail::log_full(*m_)) add_log(*m_, fmt::format("EVENT {}", event.text()));
    event_ = event;
    entry_ram_.take(*m_);
    idle_ram_.reset();
    deadline_ = cpu_.cycles + entry_time;
    script_index_ = 0;
}

// Checked before the instruction at `pc` runs; the first that applies is taken.
void Run::entry_events(Addr pc) {
    if (entries_[pc] != 0 && instructions_ > 0 && pc != previous_pc_ &&
        (pc != addr::game_start || m_->ram[pc] == opcode_jsr || m_->ram[pc] == opcode_jmp)) {
        take_event({Event::Kind::GameEntry, pc, 0});
        return;
    }
    const bool in_area = pc >= addr::game_start && pc <= event_area_end;
    if (low_run_ >= unpacker_low_run && in_area && previous_pc_ < addr::game_start) {
        take_event({Event::Kind::UnpackerFinished, pc, low_run_});
        return;
    }
    if (m_->main_program_loaded && in_area) {
        m_->main_program_loaded = false;
        take_event({Event::Kind::MainProgramLoaded, pc, 0});
    }
}

// Every 100,000 instructions: is the program waiting for input? Then press the next step of
// the script, or stop when the script is used up.
std::optional<std::string> Run::idle_check() {
    Machine& m = *m_;
    const std::uint64_t hash = memory_hash(m.ram);
    int score = 0;
    if (m.empty_getin_count >= waiting_getin_calls || force_idle_) {
        score = waiting_score;
    } else {
        const std::uint64_t scans = m.keyboard_scans - scans_at_check_;
        const bool scanning = scans > (event_ ? scanning_after_event : scanning_before_event);
        score = (scanning || hash == last_hash_) ? idle_score_ + 1 : 0;
        // A program that runs that much code is busy.
        if (visited_count_ >= busy_code_size) score = 0;
    }
    if (holding_) {
        if (cpu_.cycles >= release_at_) {
            m.held_keys.clear();
            m.joystick_port1 = 0;
            m.joystick_port2 = 0;
            holding_ = false;
        } else {
            score = 0;
        }
    }
    std::optional<std::string> stop;
    const int threshold = event_ ? threshold_after_event : threshold_before_event;
    if (score >= threshold) {
        // A new file since the last press: the script starts over.
        const std::size_t index = m.load_count == loads_at_input_ ? script_index_ : 0;
        if (index >= INPUT_SCRIPT.size() || !options_.allow_input) {
            stop = fmt::format("idle loop around ${:04X} (waiting for input)", cpu_.pc);
        } else {
            const auto& step = INPUT_SCRIPT[index];
            add_log(m, fmt::format("INPUT {} (program waits at ${:04X})", step.name, cpu_.pc));
            if (event_ && !idle_ram_) idle_ram_ = copy_of(m.ram);
            m.held_keys = step.keys;
            m.joystick_port1 = step.joystick_port1;
            m.joystick_port2 = step.joystick_port2;
            release_at_ = cpu_.cycles + hold_time;
            if (event_) deadline_ = cpu_.cycles + entry_time;
            holding_ = true;
            loads_at_input_ = m.load_count;
            script_index_ = index + 1;
            score = 0;
        }
    }
    m.empty_getin_count = 0;
    scans_at_check_ = m.keyboard_scans;
    force_idle_ = false;
    std::fill(visited_.begin(), visited_.end(), std::uint8_t{0});
    visited_count_ = 0;
    last_hash_ = hash;
    idle_score_ = score;
    return stop;
}

// Whether the services of the KERNAL or BASIC may take the step at `pc`.
bool service_address(const Machine& m, Addr pc) {
    if (pc < services_start) return false;
    if (pc >= addr::kernal_rom) return m.kernal_visible();
    return m.basic_visible() && std::ranges::find(basic_traps, pc) != basic_traps.end();
}

// One whole step of the loop; a value when the run ends.
std::optional<morvi::Result<std::string>> Run::step() {
    Machine& m = *m_;
    if (!cpu_.i && cpu_.cycles >= m.next_irq) runner::frame_interrupt(m, cpu_);
    const Addr pc = cpu_.pc;
    if (service_address(m, pc)) {
        bool served = false;
        if (pc >= jump_table_first) served = runner::serve_jump_table(m, cpu_);
        if (!served && (pc == basic_run_statement || pc == basic_warm_start)) {
            const auto run = runner::basic_run(m, cpu_, name_, basic_runs_);
            if (!run) return morvi::fail(run.error());
            served = *run;
        }
        if (!served && runner::returns_to_basic(m, pc)) {
            return fmt::format("the program returned to BASIC / reset (${:04X})", pc);
        }
        if (!served) served = runner::serve_kernal_routine(m, cpu_);
        // A served step ends with the cycle check; the load check waits for an instruction.
        if (served) return cycle_check();
    }
    entry_events(pc);
    if (cpu_.cycles > deadline_) {
        if (options_.allow_input && script_index_ < INPUT_SCRIPT.size() && !holding_) {
            deadline_ = cpu_.cycles + forced_wait;
            force_idle_ = true;
        } else {
            report_state();
            return std::string("time limit after the entry");
        }
    }
    if (m.error) {
        report_state();
        return morvi::fail(*m.error);
    }
    if (debug_) debug_bookkeeping(pc);
    low_run_ = pc < addr::game_start ? low_run_ + 1 : 0;
    previous_pc_ = pc;
    if (visited_[pc] == 0) {
        visited_[pc] = 1;
        ++visited_count_;
    }
    if (const auto jam = cpu_.step(m)) return jammed(jam->opcode);
    ++instructions_;
    return after_instruction();
}

// Counts the address and puts it into the ring; reports a jump from a long run below $0820
// into the game's area, where a loader hands over.
void Run::debug_bookkeeping(Addr pc) {
    constexpr std::uint64_t reported_low_run = 1000;
    constexpr std::size_t shown_bytes = 6;
    ++hit_counts_[pc];
    recent_pcs_[instructions_ % runner::recent_pc_slots] = pc;
    if (pc >= addr::game_start && previous_pc_ < addr::game_start && low_run_ >= reported_low_run) {
        std::string bytes;
        for (std::size_t k = 0; k < shown_bytes && pc + k < memory_size; ++k) {
            if (!bytes.empty()) bytes += ", ";
            bytes += fmt::format("{:02X}", m_->ram[pc + k]);
        }
        std::fputs(fmt::format("  jump {:04X} -> {:04X} after low run {} at insn {}, bytes there "
                               "[{}]\n",
                               previous_pc_, pc, low_run_, instructions_, bytes)
                       .c_str(),
                   stderr);
    }
}

std::optional<morvi::Result<std::string>> Run::jammed(std::uint8_t opcode) {
    const Jam jam{opcode, cpu_.pc};
    if (debug_) {
        std::fputs(fmt::format("  last addresses before the error: {}\n",
                               runner::format_recent_pcs(recent_pcs_, instructions_))
                       .c_str(),
                   stderr);
    }
    if (!event_) return morvi::fail(fmt::format("{}: {}", name_, jam.text()));
    return jam.text();
}

// The idle check every 100,000 instructions, then the cycle and load checks.
std::optional<morvi::Result<std::string>> Run::after_instruction() {
    if (instructions_ % idle_check_interval == 0) {
        if (auto stop = idle_check()) return std::move(*stop);
    }
    if (auto end = cycle_check()) return end;
    if (m_->load_count > options_.max_loads) {
        return morvi::fail(
            fmt::format("{}: more than {} file loads, giving up", name_, options_.max_loads));
    }
    return std::nullopt;
}

std::optional<morvi::Result<std::string>> Run::cycle_check() {
    if (cpu_.cycles <= options_.max_cycles) return std::nullopt;
    report_state();
    if (event_) return std::string("cycle limit after the entry");
    return morvi::fail(fmt::format("{}: no result after {} million cycles (stuck at ${:04X})",
                                   name_, options_.max_cycles / 1'000'000, cpu_.pc));
}

// Runs whole steps in which nothing needs more than the instruction and the bookkeeping: no
// interrupt due, no service or event possible at the address, no deadline passed and no device
// error; and after the instruction no idle check, cycle limit or load limit. Registers and
// counters stay in locals meanwhile: flattened, so that the instruction's helpers are inlined
// and nothing takes their addresses. Ends before an instruction that may need more, or after
// one whose step is not finished.
MORVI_FLATTEN_STEP Run::Stretch Run::quiet_steps() {
    Machine& m = *m_;
    cpu_detail::Core r(cpu_, m);
    std::uint64_t instructions = instructions_;
    std::uint64_t low_run = low_run_;
    Addr previous_pc = previous_pc_;
    std::size_t visited_count = visited_count_;
    std::uint8_t* const visited = visited_.data();
    const std::uint8_t* const entries = entries_.data();
    const std::uint64_t next_check = (instructions / idle_check_interval + 1) * idle_check_interval;
    const std::uint64_t max_cycles = options_.max_cycles;
    const std::uint64_t max_loads = options_.max_loads;
    const std::uint64_t deadline = deadline_;
    Stretch end{StretchEnd::BeforeInstruction, 0};
    for (;;) {
        const Addr pc = r.pc;
        if ((!r.i && r.cycles >= m.next_irq) || service_address(m, pc) || entries[pc] != 0 ||
            (low_run >= unpacker_low_run && pc >= addr::game_start) || m.main_program_loaded ||
            r.cycles > deadline || m.error) {
            break;
        }
        low_run = pc < addr::game_start ? low_run + 1 : 0;
        previous_pc = pc;
        if (visited[pc] == 0) {
            visited[pc] = 1;
            ++visited_count;
        }
        const int jam = r.step();
        if (jam >= 0) {
            end = {StretchEnd::Jam, static_cast<std::uint8_t>(jam)};
            break;
        }
        ++instructions;
        if (instructions == next_check || r.cycles > max_cycles || m.load_count > max_loads) {
            end = {StretchEnd::AfterInstruction, 0};
            break;
        }
    }
    r.store(cpu_);
    instructions_ = instructions;
    low_run_ = low_run;
    previous_pc_ = previous_pc;
    visited_count_ = visited_count;
    return end;
}

// Steps until the run stops with a reason or fails: a whole step, then as many quiet ones as
// follow it.
morvi::Result<std::string> Run::loop() {
    for (;;) {
        if (auto end = step()) return std::move(*end);
        // The quiet stretch skips the bookkeeping of the diagnostics.
        if (debug_) continue;
        const Stretch stretch = quiet_steps();
        if (stretch.end == StretchEnd::Jam) return std::move(*jammed(stretch.jam_opcode));
        if (stretch.end == StretchEnd::AfterInstruction) {
            if (auto end = after_instruction()) return std::move(*end);
        }
    }
}

morvi::Result<BootResult> Run::finish(const std::string& reason) {
    Machine& m = *m_;
    if (m.error) {
        report_state();
        return morvi::fail(*m.error);
    }
    runner::dump_memory(m);
    // A loader that hooks LOAD and never reached the game is taken for a fast loader.
    if (m.load_vector_replaced && !event_)
        return morvi::fail(std::string(runner::fast_loader_text));
    BootResult result;
    result.ram = idle_ram_ ? std::move(*idle_ram_) : copy_of(m.ram);
    result.log = std::move(m.log);
    result.instructions = instructions_;
    if (event_) {
        result.note = fmt::format("{}; then {}", event_->text(), reason);
        result.entry_ram = entry_ram_.bytes();
        result.captured = true;
    } else {
        result.note = reason;
    }
    return result;
}

morvi::Result<BootResult> Run::boot(std::span<const std::uint8_t> program) {
    const auto start_at = start(program);
    if (!start_at) return morvi::fail(start_at.error());
    cpu_.pc = *start_at;
    const auto reason = loop();
    if (!reason) return morvi::fail(reason.error());
    return finish(*reason);
}

}  // namespace

namespace runner {

morvi::Result<BootResult> run(const DiskImage* disk, std::span<const std::uint8_t> program,
                              std::string_view name, const BootOptions& options) {
    Run run(disk, name, options);
    return run.boot(program);
}

morvi::Result<BootResult> boot_disk(std::span<const std::uint8_t> image, std::string_view name,
                                    std::size_t number, const BootOptions& options) {
    const bool g64 = g64::has_signature(image);
    DiskImage disk;
    auto map = g64 ? g64::read_g64(image) : d64::read_d64(image);
    if (!map) return morvi::fail(fmt::format("{}: {}", name, map.error()));
    disk.kind = g64 ? DiskKind::G64 : DiskKind::D64;
    disk.map = std::move(*map);

    const auto programs = disk.programs();
    if (!programs) return morvi::fail(fmt::format("{}: {}", name, programs.error()));
    // The first program is always a candidate; later ones only when they start from BASIC.
    // Every program is read, as a bad one ends the boot, but only the chosen one is kept: a
    // crafted directory can list thousands of long files.
    std::size_t candidates = 0;
    const DirEntry* chosen = nullptr;
    std::vector<std::uint8_t> chosen_bytes;
    for (std::size_t i = 0; i < programs->size(); ++i) {
        const auto& entry = (*programs)[i];
        auto bytes = disk.read_file(entry);
        if (!bytes) return morvi::fail(fmt::format("{}: {}", name, bytes.error()));
        const bool from_basic = bytes->size() >= 2 &&
                                bytes->at(1) == morvi::hi(addr::basic_program) &&
                                (bytes->at(0) == morvi::lo(addr::basic_program) ||
                                 bytes->at(0) == morvi::lo(second_basic_start));
        if (i != 0 && !from_basic) continue;
        if (candidates == number) {
            chosen = &entry;
            chosen_bytes = std::move(*bytes);
        }
        ++candidates;
    }
    if (candidates == 0) {
        return morvi::fail(fmt::format("{}: the disk has no program file (PRG)", name));
    }
    if (chosen == nullptr) {
        return morvi::fail(fmt::format("{}: the disk has no program number {}", name, number));
    }
    return run(&disk, chosen_bytes, chosen->name, options);
}

morvi::Result<BootResult> run_program(std::span<const std::uint8_t> program,
                                      std::string_view name) {
    return run(nullptr, program, name, BootOptions{});
}

}  // namespace runner
