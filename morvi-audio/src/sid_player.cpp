// The SID player: PAL frames fed from the queue, the live snapshot or the timeline, with each
// queued write reaching the chip at its own cycle.
#include "morvi/audio/sid_player.hpp"

#include <algorithm>
#include <utility>

SidPlayer::SidPlayer(std::unique_ptr<SidChip> chip) : chip_(std::move(chip)) {}

void SidPlayer::set_live(const std::optional<SidRegisters>& regs) {
    live_ = regs.has_value();
    if (regs) live_regs_ = *regs;
}

void SidPlayer::queue_frame(std::vector<SidWrite> list) {
    if (list.empty() || queue_count_ >= queue_capacity) return;
    // The slot's old buffer leaves with `list`, here on the calling thread.
    std::swap(queue_[(queue_head_ + queue_count_) % queue_capacity], list);
    ++queue_count_;
}

std::vector<TimelineWrite> SidPlayer::play_timeline(std::vector<TimelineWrite> timeline,
                                                    std::uint16_t end, std::uint16_t loop) {
    chip_->reset();
    shadow_.fill(0);
    timeline_frame_ = 0;
    timeline_pos_ = 0;
    cycles_left_ = 0;
    std::swap(timeline_, timeline);
    timeline_end_ = end;
    timeline_loop_ = loop;
    const auto first = std::find_if(timeline_.begin(), timeline_.end(),
                                    [loop](const TimelineWrite& w) { return w.frame() >= loop; });
    timeline_loop_pos_ = static_cast<std::size_t>(first - timeline_.begin());
    return timeline;
}

// The writes of a new frame from the first feed that has any.
void SidPlayer::start_frame() {
    current_.clear();
    current_pos_ = 0;
    if (queue_count_ > 0) {
        // The list's final values are in the shadow from the frame's start on; its writes
        // reach the chip at their cycles.
        auto& list = queue_[queue_head_];
        for (const SidWrite& w : list) {
            if (w.reg < sid_register_count) shadow_[w.reg] = w.value;
        }
        std::swap(current_, list);
        queue_head_ = (queue_head_ + 1) % queue_capacity;
        --queue_count_;
    } else if (live_) {
        for (std::size_t reg = 0; reg < sid_register_count; ++reg) {
            if (live_regs_[reg] != shadow_[reg]) {
                chip_->write(static_cast<std::uint8_t>(reg), live_regs_[reg]);
                shadow_[reg] = live_regs_[reg];
            }
        }
    } else {
        // Entries of earlier frames are passed over; the timeline leaves the shadow alone.
        while (timeline_pos_ < timeline_.size()) {
            const TimelineWrite w = timeline_[timeline_pos_];
            if (w.frame() > timeline_frame_) break;
            if (w.frame() == timeline_frame_) chip_->write(w.reg(), w.value());
            ++timeline_pos_;
        }
        timeline_frame_ = static_cast<std::uint16_t>(timeline_frame_ + 1);
        if (timeline_frame_ >= timeline_end_) {
            timeline_frame_ = timeline_loop_;
            timeline_pos_ = timeline_loop_pos_;
        }
    }
    cycles_left_ = PAL_FRAME_CYCLES;
}

void SidPlayer::render(std::span<std::int16_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        if (cycles_left_ == 0) start_frame();
        if (current_pos_ >= current_.size()) {
            const auto r = chip_->clock(cycles_left_, out.subspan(done));
            done += r.samples;
            cycles_left_ = r.cycles_left;
            continue;
        }
        // A write stamped t reaches the chip once t cycles of its frame have run; the chip
        // runs in pieces between stamps, and writes stamped beyond the frame never come.
        const SidWrite& w = current_[current_pos_];
        const std::uint32_t elapsed = PAL_FRAME_CYCLES - cycles_left_;
        if (w.cycle <= elapsed) {
            chip_->write(w.reg, w.value);
            ++current_pos_;
            continue;
        }
        const std::uint32_t run = std::min(w.cycle - elapsed, cycles_left_);
        const auto r = chip_->clock(run, out.subspan(done));
        done += r.samples;
        cycles_left_ = cycles_left_ - run + r.cycles_left;
    }
}
