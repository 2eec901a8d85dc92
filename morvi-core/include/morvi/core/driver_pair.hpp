// The audio side's own copies of the game's sound driver: the menu music in an endless loop
// and the menu clicks, as soft tones on voice 3 or as the game's own effects. Also the split
// of a game's logged driver calls between a music driver and an effects driver.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "morvi/core/menu_sounds.hpp"
#include "morvi/core/sid_write.hpp"
#include "morvi/core/sound_driver.hpp"

// A menu input that makes a click.
enum class Click : std::uint8_t { Move = 0, Select = 1, Back = 2 };

// One step of a soft click tone on voice 3.
struct BlipStep {
    double hz = 0.0;          // tone frequency
    std::uint8_t attack = 0;  // attack nibble
    std::uint8_t frames = 0;  // frames with the gate on
};
struct Blip {
    std::array<BlipStep, 2> steps{};
    std::uint8_t step_count = 0;
};

// The soft tones, indexed by click code.
inline constexpr std::array<Blip, 3> MENU_BLIPS{{
    {{{{1319.0, 5, 1}, {}}}, 1},             // move
    {{{{784.0, 9, 1}, {1046.0, 9, 1}}}, 2},  // select
    {{{{1046.0, 9, 1}, {698.0, 9, 1}}}, 2},  // back
}};

namespace driver_pair {

// The menu music: track 3, which plays frames 1 to 3748 once and then loops back to the state
// after frame 100.
inline constexpr std::uint8_t menu_track = 3;
inline constexpr std::uint32_t loop_end_frame = 3748;
inline constexpr std::uint32_t loop_start_frame = 100;
// Frames after a classic click in which voice 3's sustain level is capped.
inline constexpr std::uint8_t duck_frames = 30;
// Frames of a soft tone's release after its last gate-on frame.
inline constexpr int release_frames = 5;
// A soft move tone starts at most once every this many frames.
inline constexpr std::uint32_t move_spacing = 4;

// The SID frequency value of a tone: hz x 2^24 / PAL clock, rounded half away from zero and
// clamped to 16 bits.
std::uint16_t sid_frequency(double hz);

// Registers 0 to 24 of a driver's SID shadow, as the mixer takes them.
SidRegisters sid_registers(const Driver& driver);

// Replays a game tick's logged driver calls on the two drivers of split sound: the music
// driver gets every call but the effect calls, the effects driver every call but the music
// starts.
void replay_split(std::span<const DriverCall> calls, Driver& music, Driver& effects);

}  // namespace driver_pair

// What a unit plays.
enum class UnitRole : std::uint8_t { MusicAndEffects = 0, MusicOnly = 1, EffectsOnly = 2 };

// One sound driver of the audio side on its own copy of the game image.
struct SoundDriverUnit {
    Driver driver;
    std::vector<Click> pending_clicks;      // queued since the last step, at most 2
    std::optional<Driver> saved;            // the driver after the music's 100th play call
    std::uint32_t frame_count = 0;          // play calls since the last reload
    std::uint32_t since_move = 0xFFFFFFFF;  // frames since the last soft move tone; stays at max
    std::uint8_t blip = 255;                // click code of the soft tone playing; 255 none
    std::uint8_t blip_step = 0;             // frames of that tone played so far
    bool music_started = false;             // the music entry was called since the last reload
    UnitRole role = UnitRole::MusicAndEffects;
    MenuSounds menu_sounds = MenuSounds::Classic;
    std::uint8_t duck = 0;  // frames left with voice 3's sustain capped at 6

    // A unit of `role` on a fresh copy of the game image, reloaded.
    explicit SoundDriverUnit(UnitRole unit_role, MenuSounds sounds = MenuSounds::Classic);

    // A new driver on a fresh copy of the store's game image, initialised; the music loop,
    // the soft tone and the duck start over. Role, mode, clicks and music_started are kept.
    void reload();
    // Calls the music entry with the menu track unless the unit plays effects only.
    void start_music();
};

// The two units of the audio side's menu sound: unit 0 plays music (and effects unless
// split), unit 1 plays the effects when music and effects are split.
class SoundDrivers {
public:
    // Both units on fresh copies of the game image; no music is started yet.
    SoundDrivers();

    // Reloads both units and starts the music on those that play music.
    void reset();
    // Reloads both units without music (the game itself is playing).
    void stop_music();
    // Changes between one unit for all sound and split music and effects.
    void set_mode(bool split, bool play_music);
    void set_menu_sounds(MenuSounds mode);
    // Queues a click on the units that take clicks (at most two waiting per unit).
    void queue_click(Click code);
    void clear_clicks();
    // One tick of a unit (0 or 1): its clicks, one play call, the music loop, and the unit's
    // 25-register frame with the soft tone and the duck applied.
    SidRegisters step(std::size_t unit);

    bool split() const { return split_; }
    MenuSounds menu_sounds() const { return menu_sounds_; }
    const SoundDriverUnit& unit(std::size_t index) const;

private:
    std::array<SoundDriverUnit, 2> units_;
    bool split_ = false;
    MenuSounds menu_sounds_ = MenuSounds::Classic;
};
