// The title music's timer interrupts, played by the title machine at the end of every tick:
// the events of the frame run the carried-over routine, and its writes are stamped with their
// cycle in the frame, late ones carried into the next.
#include <algorithm>
#include <utility>

#include "morvi/core/title.hpp"

namespace title {
namespace {

constexpr std::uint64_t frame_cycles = 19656;
constexpr std::uint8_t volume_register = 24;
constexpr std::uint32_t music_irq_entry = title_music::irq_entry;

// A cycle counted by the routine is placed at 107/100 of it in the frame, rounded down.
std::uint64_t stretched(std::uint32_t cycles) { return std::uint64_t{cycles} * 107 / 100; }

// One event's run of the routine from `entry`, its writes appended to `list`.
void run_event(TitleMachine& m, morvi::Addr entry, std::uint64_t offset, std::uint32_t entry_cycles,
               std::vector<SidWrite>& list) {
    TitleMusic& music = *m.music;
    music.ret.clear();
    music.stack.clear();
    music.stopped_at.reset();
    music.cycles = 0;
    music.pc = entry;
    // A routine that reaches an address it does not cover only ends this run early.
    title_music::run(music);
    for (const auto& w : std::exchange(music.writes, {})) {
        if (w.reg < m.sid_regs.size()) m.sid_regs[w.reg] = w.value;
        const std::uint64_t stamp = offset + entry_cycles + stretched(w.cycle);
        list.push_back({static_cast<std::uint32_t>(stamp), w.reg, w.value});
    }
}

}  // namespace

void schedule_music(TitleMachine& m) {
    m.sid_writes.clear();
    if (!m.music) return;
    if (m.display_mark == 2) m.music_on = true;
    if (!m.music_on) return;
    // The blank before the title ends, or the end itself, silences the music for good.
    if (m.display_mark == 0 || m.state == TitleState::Finished) {
        if (!m.music_muted) {
            m.music_muted = true;
            m.sid_regs[volume_register] = 0;
            m.sid_writes.push_back({0, volume_register, 0});
        }
        return;
    }
    std::vector<SidWrite> list = std::exchange(m.carried_writes, {});
    if (m.music_muted) {
        m.sid_writes = std::move(list);
        return;
    }
    const std::uint64_t end = m.music_frame_start + frame_cycles;
    for (;;) {
        const std::uint64_t t = std::min(m.next_irq, m.next_nmi);
        if (t >= end) break;
        const std::uint64_t offset = t > m.music_frame_start ? t - m.music_frame_start : 0;
        if (m.next_irq <= m.next_nmi) {
            // The period is the latch as it stands before this event's run changes it.
            m.next_irq = t + m.music->irq_latch + m.irq_extra + 1;
            m.irq_extra = 0;
            run_event(m, static_cast<morvi::Addr>(music_irq_entry), offset,
                      title_music::irq_entry_cycles, list);
        } else {
            m.next_nmi = t + m.music->nmi_latch + 1;
            run_event(m, m.music->mem.word_at(title_music::nmi_vector), offset,
                      title_music::nmi_entry_cycles, list);
        }
    }
    m.music_frame_start = end;
    std::ranges::stable_sort(list, {}, &SidWrite::cycle);
    const auto late =
        std::ranges::find_if(list, [](const SidWrite& w) { return w.cycle >= frame_cycles; });
    for (auto it = late; it != list.end(); ++it) {
        m.carried_writes.push_back(
            {static_cast<std::uint32_t>(it->cycle - frame_cycles), it->reg, it->value});
    }
    list.erase(late, list.end());
    m.sid_writes = std::move(list);
}

}  // namespace title
