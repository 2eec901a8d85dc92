// The title machine: its construction from the data folder, the VIC cycle with the title
// program's registers, the main loop's cycle-counted states and the timed scripts of its
// raster interrupt and screen changes.
#include "morvi/core/title.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "detail/vic_cycle.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/datadir.hpp"
#include "morvi/extract/mini6502.hpp"

namespace title {
namespace {

using morvi::Addr;
using morvi::check;

// Where the title program keeps what the machine takes from it.
constexpr Addr bar_colours_at = 0x0963;
constexpr Addr bitmap_at = 0xe000;
constexpr std::size_t bitmap_size = 8000;
constexpr Addr screen_at = 0xdc00;
constexpr std::size_t screen_size = 1000;
constexpr Addr colours_at = 0xd800;
constexpr std::size_t colours_size = 1000;
// The title picture's parts in title_koala.bin.
constexpr std::size_t koala_screen = 8000;
constexpr std::size_t koala_colours = 9000;

// The music's memory: the title program's player and samples, copied up to where the music
// runs, its interrupt vectors and two variables that the program sets before it starts.
constexpr Addr music_source = 0x4c00;
constexpr Addr music_source_end = 0x88ff;
constexpr Addr music_target = 0x9000;
constexpr Addr irq_vector = 0x0314;
constexpr Addr irq_routine = 0xc022;
constexpr Addr nmi_routine = 0x9b19;
constexpr std::uint16_t cia1_latch = 0x4295;
constexpr std::uint16_t cia2_latch = 0xffff;

// The title program's start values when the warm-up ends.
constexpr std::uint16_t warm_cycle = 50;
constexpr std::uint16_t warm_line = 304;
constexpr std::uint16_t warm_compare = 60;
// The raster line at which the program, polling with interrupts off, changes the screen.
constexpr std::uint8_t change_line = 250;
constexpr std::uint8_t warmup_ticks = 7;

// Cycles between the bar colour writes of a group, in units of five.
constexpr std::array<std::uint32_t, 16> bar_spacing{10, 10, 10, 10, 10, 10, 2, 10,
                                                    10, 10, 8,  10, 10, 10, 2, 4};

struct Chip {
    static std::uint8_t d011(const TitleMachine& m) { return m.d011; }
    static std::uint8_t d016(const TitleMachine& m) { return m.d016; }
    static std::uint8_t d018(const TitleMachine& m) { return m.d018; }
    static std::uint8_t d01a(const TitleMachine& m) { return m.d01a; }
    static int raster_compare(const TitleMachine& m) { return m.raster_compare; }
    // Kept: the title program's background is latched as written, high bits and all.
    static std::uint8_t line_start_background(const TitleMachine& m) { return m.d021; }
    static std::uint8_t border(const TitleMachine&) { return 0; }
    // The title program never sets the extra background colours.
    static std::uint8_t multicolour1(const TitleMachine&) { return 0; }
    static std::uint8_t multicolour2(const TitleMachine&) { return 0; }
    static std::span<const std::uint8_t> bank(const TitleMachine& m) {
        return m.mem.all().subspan(0xc000, 0x4000);
    }
};

void write_cycle(TitleMachine& m) { vic_cycle::stall<Chip>(m, vic_cycle::write_stall_first); }

void idle(TitleMachine& m, int count) {
    for (int k = 0; k < count; ++k) idle_cycle(m);
}

TitleOp wait(std::uint32_t n) { return {TitleOpKind::Wait, 0, 0, n}; }
TitleOp with_byte(TitleOpKind kind, std::uint8_t b) { return {kind, b, 0, 0}; }
TitleOp plain(TitleOpKind kind) { return {kind, 0, 0, 0}; }

// Copies as much of `part` of the picture as the file holds.
void copy_picture_part(std::span<const std::uint8_t> koala, std::size_t from, std::size_t count,
                       std::span<std::uint8_t> to) {
    if (from >= koala.size()) return;
    const auto part = koala.subspan(from, std::min(count, koala.size() - from));
    std::ranges::copy(part, to.begin());
}

void show_picture(TitleMachine& m) {
    auto all = m.mem.all();
    copy_picture_part(m.koala, 0, bitmap_size, all.subspan(bitmap_at, bitmap_size));
    copy_picture_part(m.koala, koala_screen, screen_size, all.subspan(screen_at, screen_size));
    copy_picture_part(m.koala, koala_colours, colours_size,
                      std::span<std::uint8_t>(m.colour_ram).first(colours_size));
}

// Runs the front operation of the queue.
void run_op(TitleMachine& m) {
    check(!m.ops.empty(), "the title machine ran out of operations while running them");
    TitleOp& op = m.ops.front();
    switch (op.kind) {
        case TitleOpKind::Wait:
            idle_cycle(m);
            if (op.n >= 2) {
                --op.n;
                return;
            }
            break;
        case TitleOpKind::SetD011:
            write_cycle(m);
            m.d011 = op.b;
            vic_step(m);
            m.display_mark = op.b != 0 ? 2 : 0;
            break;
        case TitleOpKind::SetD01A:
            write_cycle(m);
            m.d01a = op.b;
            vic_step(m);
            break;
        case TitleOpKind::SetD021:
            write_cycle(m);
            m.d021 = op.b;
            m.bg_writes.push_back({m.cycle, op.b});
            vic_step(m);
            break;
        case TitleOpKind::ShowPicture:
            show_picture(m);
            break;
        case TitleOpKind::Resume:
            m.state = TitleState::MainLoop;
            m.page = op.b;
            m.step = 0;
            break;
        case TitleOpKind::Finish:
            m.state = TitleState::Finished;
            break;
        case TitleOpKind::WriteCycle:
            write_cycle(m);
            vic_step(m);
            break;
        case TitleOpKind::SetIrqDisabled:
            m.irq_disabled = op.b != 0;
            break;
        case TitleOpKind::AckRaster:
            write_cycle(m);
            m.irq_latch = static_cast<std::uint8_t>(m.irq_latch & ~1u);
            vic_step(m);
            break;
        case TitleOpKind::Return:
            m.state = static_cast<TitleState>(op.b);
            m.page = morvi::lo(op.w);
            m.step = morvi::hi(op.w);
            break;
    }
    m.ops.pop_front();
}

// The title program's main loop, one step per dispatch; the raster interrupt is taken
// between its steps.
void main_loop(TitleMachine& m) {
    if (!m.irq_disabled && (m.irq_history & 0x02) != 0) {
        build_title_script(m, morvi::word(m.page, m.step));
        return;
    }
    switch (m.step) {
        case 0:
            spend_three_cycles(m);
            idle(m, 1);
            m.fire_seen = m.fire_input;
            m.step = 1;
            break;
        case 1:
            idle(m, 2);
            m.step = 2;
            break;
        case 2:
            if (m.fire_seen == 0) {
                spend_three_cycles(m);
                m.step = 0;
            } else {
                idle(m, 2);
                m.irq_disabled = true;
                idle(m, 2);
                m.state = TitleState::RasterPoll;
            }
            break;
        default:
            spend_three_cycles(m);
            m.step = 0;
            break;
    }
}

// Polling the raster line with interrupts off until line 250.
void raster_poll(TitleMachine& m) {
    spend_three_cycles(m);
    vic_cycle::stall<Chip>(m, vic_cycle::read_stall_first);
    const std::uint8_t sampled = morvi::lo(m.raster_line);
    vic_step(m);
    idle(m, 2);
    if (sampled == change_line) {
        idle(m, 2);
        build_fixed_script(m, m.page);
    } else {
        spend_three_cycles(m);
    }
}

void warm_up_done(TitleMachine& m) {
    m.cycle = warm_cycle;
    m.raster_line = warm_line;
    m.raster_compare = warm_compare;
    m.d01a = 0x01;
    m.d011 = 0x3b;
    m.d016 = 0x18;
    m.d018 = 0x78;
    m.irq_latch = 0x01;
    m.irq_history = 0x03;
    idle(m, 2);
    m.irq_disabled = false;
    m.state = TitleState::MainLoop;
    m.page = 1;
    m.step = 3;
}

}  // namespace

morvi::Result<std::vector<std::uint8_t>> read_data_file(const std::filesystem::path& folder,
                                                        const std::string& name) {
    auto read = datadir::read_folder_file(folder, name);
    if (!read) return morvi::fail(fmt::format("cannot read {}: {}", name, read.error()));
    return std::move(*read);
}

std::unique_ptr<TitleMachine> build_title_machine(std::span<const std::uint8_t> program_memory,
                                                  std::vector<std::uint8_t> koala,
                                                  LineCallbackMaker make_line_callback) {
    morvi::check(program_memory.size() == morvi::Mem64::size,
                 "the title program's run gives 64 KB of memory");
    auto m = std::make_unique<TitleMachine>();
    std::ranges::copy(program_memory.subspan(bar_colours_at, m->bar_colours.size()),
                      m->bar_colours.begin());
    auto mem = m->mem.all();
    std::ranges::copy(program_memory.subspan(bitmap_at, bitmap_size), mem.begin() + bitmap_at);
    std::ranges::copy(program_memory.subspan(screen_at, screen_size), mem.begin() + screen_at);
    std::ranges::copy(program_memory.subspan(colours_at, colours_size), m->colour_ram.begin());
    m->koala = std::move(koala);
    if (make_line_callback != nullptr) m->line_callback = make_line_callback(m->pixels);
    for (std::size_t k = 0; k < m->bar_row.size(); ++k) {
        m->bar_row[k] = static_cast<std::uint8_t>(k & 1);
    }

    morvi::Mem64 music_memory(program_memory);
    auto music_all = music_memory.all();
    std::ranges::copy(program_memory.subspan(music_source, music_source_end - music_source + 1u),
                      music_all.begin() + music_target);
    music_memory.set(irq_vector, morvi::lo(irq_routine));
    music_memory.set(irq_vector + 1, morvi::hi(irq_routine));
    music_memory.set(title_music::nmi_vector, morvi::lo(nmi_routine));
    music_memory.set(title_music::nmi_vector + 1, morvi::hi(nmi_routine));
    music_memory.set(0x0002, 1);
    music_memory.set(0x0004, 1);
    m->music.emplace(music_memory, title_music::decode(music_memory));
    m->music->irq_latch = cia1_latch;
    m->music->nmi_latch = cia2_latch;
    return m;
}

morvi::Result<std::unique_ptr<TitleMachine>> load_title_assets(
    const std::filesystem::path& folder, LineCallbackMaker make_line_callback) {
    auto program = read_data_file(folder, "f_2.prg");
    if (!program) return morvi::fail(program.error());
    auto memory = mini6502::run_title_program(*program, setup_done);
    if (!memory) return morvi::fail(memory.error());
    auto koala = read_data_file(folder, "title_koala.bin");
    if (!koala) return morvi::fail(koala.error());
    return build_title_machine(*memory, std::move(*koala), make_line_callback);
}

void vic_step(TitleMachine& m) { vic_cycle::step<Chip>(m); }

void idle_cycle(TitleMachine& m) {
    vic_cycle::stall<Chip>(m, vic_cycle::read_stall_first);
    vic_step(m);
}

void spend_three_cycles(TitleMachine& m) { idle(m, 3); }

void build_title_script(TitleMachine& m, std::uint16_t return_word) {
    using K = TitleOpKind;
    auto& ops = m.ops;
    ops.clear();
    // Entry, the handler's saves, the acknowledgement.
    for (const auto& op :
         {wait(2), plain(K::WriteCycle), plain(K::WriteCycle), plain(K::WriteCycle),
          with_byte(K::SetIrqDisabled, 1), wait(31), wait(5), plain(K::AckRaster), wait(8)}) {
        ops.push_back(op);
    }
    // The groups of bars: sixteen background changes each, at the program's pace.
    for (int group = 0; group <= m.bar_groups; ++group) {
        for (std::size_t j = 0; j < bar_spacing.size(); ++j) {
            ops.push_back(wait(4));
            ops.push_back(wait(3));
            ops.push_back(with_byte(K::SetD021, m.bar_row[j]));
            ops.push_back(wait(5 * bar_spacing[j] + 6));
        }
        for (const auto& op : {wait(2), wait(4), plain(K::WriteCycle), plain(K::WriteCycle)}) {
            ops.push_back(op);
        }
        ops.push_back(wait(group < m.bar_groups ? 5 : 3));
    }
    // The first interrupt draws one group, every later one five.
    m.bar_groups = 4;
    for (const auto& op : {wait(5), with_byte(K::SetD021, 0), wait(5), plain(K::WriteCycle),
                           wait(9), plain(K::WriteCycle)}) {
        ops.push_back(op);
    }
    // The next colours, from one half of the table or the other in turn.
    const std::uint8_t old_half = m.bar_half;
    m.bar_half = static_cast<std::uint8_t>(1 - old_half);
    ops.push_back(wait(old_half == 1 ? 9 : 8));
    const std::size_t base = old_half == 1 ? 32 : 0;
    for (std::size_t k = 0; k < m.bar_row.size(); ++k) {
        const std::size_t from = base + m.bar_offset - k;
        check(from < m.bar_colours.size(), "bar colour index within the table");
        m.bar_row[15 - k] = m.bar_colours[from];
        ops.push_back(wait(12));
        ops.push_back(plain(K::WriteCycle));
        ops.push_back(wait(k == 15 ? 2 : 3));
    }
    // Every second interrupt moves on by one colour, from 31 back to 16.
    if (old_half == 0) {
        ops.push_back(wait(3));
    } else {
        ops.push_back(wait(6));
        ops.push_back(wait(7));
        ops.push_back(plain(K::WriteCycle));
        if (m.bar_offset >= 31) {
            ops.push_back(wait(3));
            m.bar_offset = 16;
        } else {
            ops.push_back(plain(K::WriteCycle));
            m.bar_offset = static_cast<std::uint8_t>(m.bar_offset + 1);
        }
    }
    ops.push_back(wait(22));
    ops.push_back(with_byte(K::SetIrqDisabled, 0));
    ops.push_back({K::Return, 1, return_word, 0});
    m.state = TitleState::RunningOps;
}

void build_fixed_script(TitleMachine& m, std::uint8_t page) {
    using K = TitleOpKind;
    m.ops.clear();
    if (page == 1) {
        // Fire on the first screen: blank, the interrupt off for good, the picture shown.
        m.ops = {wait(5),
                 with_byte(K::SetD011, 0),
                 wait(3),
                 with_byte(K::SetD01A, 0),
                 wait(3),
                 with_byte(K::SetD021, 0),
                 wait(405250),
                 plain(K::ShowPicture),
                 with_byte(K::SetD011, 0x3b),
                 with_byte(K::SetIrqDisabled, 0),
                 with_byte(K::Resume, 2)};
    } else {
        // Fire on the title picture: blank, then the title ends.
        m.ops = {wait(11), with_byte(K::SetD011, 0), wait(4), wait(11290), plain(K::Finish)};
    }
    m.state = TitleState::RunningOps;
}

void run_frame(TitleMachine& m, bool fire_held) {
    m.fire_input = fire_held ? 1 : 0;
    m.frame_done = false;
    bool quiet = false;
    if (m.state == TitleState::WarmUp) {
        if (m.warmup_frames < warmup_ticks) {
            m.warmup_frames = static_cast<std::uint8_t>(m.warmup_frames + 1);
            quiet = true;
        } else {
            warm_up_done(m);
        }
    }
    // The frame test comes between dispatches only, so a tick may end a few cycles into the
    // next frame; the next tick goes on from there.
    while (!quiet && !m.frame_done && m.state != TitleState::Finished) {
        switch (m.state) {
            case TitleState::MainLoop:
                main_loop(m);
                break;
            case TitleState::RasterPoll:
                raster_poll(m);
                break;
            case TitleState::RunningOps:
                run_op(m);
                break;
            case TitleState::WarmUp:
            case TitleState::Finished:
                morvi::internal_error("the title machine dispatched no state");
        }
    }
    schedule_music(m);
}

}  // namespace title
