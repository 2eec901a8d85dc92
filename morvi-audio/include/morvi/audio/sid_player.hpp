// One sound source of the audio side: an emulated chip played in PAL frames from queued frame
// lists, a live register snapshot, or a looping recorded timeline.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "morvi/audio/chip.hpp"
#include "morvi/core/sid_write.hpp"
#include "morvi/core/sound_driver.hpp"

// Chip cycles of one PAL frame: 63 cycles a line, 312 lines.
inline constexpr std::uint32_t PAL_FRAME_CYCLES = 19656;

// Takes the writes of each frame at the frame's start from the first feed that has any: a
// queued frame list, else the live snapshot when it is on, else the timeline. Not locked:
// render runs on the audio thread, everything else on the main thread while it holds the
// audio device lock.
class SidPlayer {
public:
    // Frame lists that may wait; more are dropped.
    static constexpr std::size_t queue_capacity = 25;

    // A player on a chip with nothing to play: the first sample begins a frame.
    explicit SidPlayer(std::unique_ptr<SidChip> chip);

    // Fills the whole output from the feeds and the chip. Allocates nothing: frame lists
    // change places with the queue's slots, and only the chip may grow its buffer once.
    void render(std::span<std::int16_t> out);

    // The live snapshot of registers 0 to 24 feeds the player from the next frame on;
    // nothing turns the live feed off (the timeline takes over) and keeps the last snapshot.
    void set_live(const std::optional<SidRegisters>& regs);
    // Appends a frame list of writes sorted by cycle; an empty list, or one beyond the 25 that
    // may wait, is dropped.
    void queue_frame(std::vector<SidWrite> list);
    // Restarts the chip and plays `timeline` from its first frame; when the frame counter
    // reaches `end` it goes back to `loop`. Record the timeline before taking the audio lock
    // (a recording takes thousands of play calls), and release the replaced timeline, which
    // comes back, after it.
    std::vector<TimelineWrite> play_timeline(std::vector<TimelineWrite> timeline, std::uint16_t end,
                                             std::uint16_t loop);

    bool live() const { return live_; }
    std::size_t queued() const { return queue_count_; }
    // Registers 0 to 24 as the queue and live feeds last wrote them.
    const SidRegisters& shadow() const { return shadow_; }

private:
    void start_frame();

    std::unique_ptr<SidChip> chip_;
    // A ring of frame lists; a taken list changes places with `current_`, so that the buffers
    // are released on the main thread when a slot is filled again.
    std::array<std::vector<SidWrite>, queue_capacity> queue_;
    std::size_t queue_head_ = 0;
    std::size_t queue_count_ = 0;
    std::vector<SidWrite> current_;  // the list of the frame being played
    std::size_t current_pos_ = 0;    // its next write
    std::uint32_t cycles_left_ = 0;  // of the frame being played; 0: a new frame begins
    bool live_ = false;
    SidRegisters live_regs_{};
    SidRegisters shadow_{};
    std::vector<TimelineWrite> timeline_;
    std::size_t timeline_pos_ = 0;
    std::size_t timeline_loop_pos_ = 0;  // the first entry of the loop frame or later
    std::uint16_t timeline_frame_ = 0;
    std::uint16_t timeline_end_ = 0;
    std::uint16_t timeline_loop_ = 0;
};
