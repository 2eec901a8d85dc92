// The audio side's menu sound drivers and the split of a game's driver calls.
#include "morvi/core/driver_pair.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

#include "morvi/base/bytes.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/data.hpp"

namespace driver_pair {
namespace {

// Voice 3's registers and the filter routing.
constexpr std::size_t voice3_freq_lo = 14;
constexpr std::size_t voice3_freq_hi = 15;
constexpr std::size_t voice3_pw_lo = 16;
constexpr std::size_t voice3_pw_hi = 17;
constexpr std::size_t voice3_control = 18;
constexpr std::size_t voice3_attack_decay = 19;
constexpr std::size_t voice3_sustain_release = 20;
constexpr std::size_t filter_routing = 23;
// Registers 0 to 13 belong to voices 1 and 2, which carry the music.
constexpr std::size_t music_voice_registers = 14;

// The soft tone's voice 3: pulse width $800, triangle, sustain 0 and release 3, and voice 3
// taken out of the filter.
constexpr std::uint8_t blip_pw_hi = 0x08;
constexpr std::uint8_t blip_gate_on = 0x11;
constexpr std::uint8_t blip_gate_off = 0x10;
constexpr std::uint8_t blip_sustain_release = 0x03;
constexpr std::uint8_t voice3_filter_bit = 0x04;
constexpr std::uint8_t no_blip = 255;
constexpr std::uint8_t duck_sustain_cap = 6;

// The game's effect numbers for the classic clicks, by click code.
constexpr std::array<std::uint8_t, 3> click_effects{2, 1, 12};

// The entry address of a logged call; nothing for a resume.
std::optional<morvi::Addr> entry_of(const DriverCall& call) {
    return std::visit(
        [](const auto& c) -> std::optional<morvi::Addr> {
            if constexpr (std::is_same_v<std::decay_t<decltype(c)>, driver_call::Resume>) {
                return std::nullopt;
            } else {
                return c.entry;
            }
        },
        call);
}

}  // namespace

std::uint16_t sid_frequency(double hz) {
    const double value = std::round(hz * 16777216.0 / 985248.0);
    return static_cast<std::uint16_t>(std::clamp(value, 0.0, 65535.0));
}

SidRegisters sid_registers(const Driver& driver) {
    SidRegisters regs{};
    std::copy_n(driver.sid.begin(), regs.size(), regs.begin());
    return regs;
}

void replay_split(std::span<const DriverCall> calls, Driver& music, Driver& effects) {
    for (const auto& call : calls) {
        const auto entry = entry_of(call);
        if (entry != sound_driver::effect_entry) music.replay(call);
        if (entry != sound_driver::music_entry) effects.replay(call);
    }
}

}  // namespace driver_pair

SoundDriverUnit::SoundDriverUnit(UnitRole unit_role, MenuSounds sounds)
    : role(unit_role), menu_sounds(sounds) {
    reload();
}

void SoundDriverUnit::reload() {
    driver = Driver(data::game_image());
    driver.call(sound_driver::init_entry, 0, 0, sound_driver::init_y, false);
    frame_count = 0;
    saved.reset();
    duck = 0;
    blip = driver_pair::no_blip;
}

void SoundDriverUnit::start_music() {
    if (role == UnitRole::EffectsOnly) return;
    driver.call(sound_driver::music_entry, driver_pair::menu_track, 0, 0, false);
    music_started = true;
}

SoundDrivers::SoundDrivers()
    : units_{SoundDriverUnit(UnitRole::MusicAndEffects), SoundDriverUnit(UnitRole::EffectsOnly)} {}

const SoundDriverUnit& SoundDrivers::unit(std::size_t index) const {
    morvi::check(index < units_.size(), "sound driver unit out of range");
    return units_[index];
}

void SoundDrivers::reset() {
    for (auto& u : units_) {
        u.reload();
        u.start_music();
    }
}

void SoundDrivers::stop_music() {
    for (auto& u : units_) {
        u.reload();
        u.music_started = false;
    }
}

void SoundDrivers::set_mode(bool split, bool play_music) {
    if (split == split_) return;
    split_ = split;
    units_[0] =
        SoundDriverUnit(split ? UnitRole::MusicOnly : UnitRole::MusicAndEffects, menu_sounds_);
    auto& second = units_[1];
    second.reload();
    if (play_music) {
        units_[0].start_music();
        second.start_music();
    } else {
        units_[0].music_started = false;
        second.music_started = false;
    }
}

void SoundDrivers::set_menu_sounds(MenuSounds mode) {
    menu_sounds_ = mode;
    for (auto& u : units_) {
        u.menu_sounds = mode;
        u.blip = driver_pair::no_blip;
        u.duck = 0;
    }
}

void SoundDrivers::queue_click(Click code) {
    for (auto& u : units_) {
        if (u.pending_clicks.size() <= 1 && u.role != UnitRole::MusicOnly &&
            u.menu_sounds != MenuSounds::Off) {
            u.pending_clicks.push_back(code);
        }
    }
}

void SoundDrivers::clear_clicks() {
    for (auto& u : units_) u.pending_clicks.clear();
}

SidRegisters SoundDrivers::step(std::size_t unit) {
    using namespace driver_pair;
    morvi::check(unit < units_.size(), "sound driver unit out of range");
    auto& u = units_[unit];

    // The clicks since the last step become tones or effects.
    for (const Click c : u.pending_clicks) {
        switch (u.menu_sounds) {
            case MenuSounds::Off:
                break;
            case MenuSounds::Soft:
                // Select and back always start a tone; a move tone at most every 4 frames.
                if (c != Click::Move || u.since_move >= move_spacing) {
                    u.blip = static_cast<std::uint8_t>(c);
                    u.blip_step = 0;
                    if (c == Click::Move) u.since_move = 0;
                }
                break;
            case MenuSounds::Classic:
                u.driver.call(sound_driver::effect_entry,
                              click_effects[static_cast<std::size_t>(c)], 0, 0, false);
                u.duck = duck_frames;
                break;
        }
    }
    u.pending_clicks.clear();
    if (u.since_move != 0xFFFFFFFF) ++u.since_move;

    // One frame of the driver.
    u.driver.call(sound_driver::play_entry, 0, 0, 0, false);

    // The music plays frames 1 to 3748 once, then 101 to 3748 over and over, each pass
    // continuing from the driver as it was after the 100th call.
    ++u.frame_count;
    if (u.music_started) {
        if (u.frame_count == loop_end_frame && u.saved) {
            u.driver = *u.saved;
            u.frame_count = loop_start_frame;
        } else if (u.frame_count == loop_start_frame) {
            u.saved = u.driver;
        }
    }

    // The frame: voices 1 and 2 only while the music plays, voice 3 and the rest always.
    SidRegisters frame = sid_registers(u.driver);
    if (!u.music_started) std::fill_n(frame.begin(), music_voice_registers, std::uint8_t{0});

    // A soft tone replaces voice 3: one frame with the gate off, the gate-on steps, then the
    // release of the last step.
    if (u.blip != no_blip) {
        morvi::check(u.blip < MENU_BLIPS.size(), "soft tone out of range");
        const Blip& blip = MENU_BLIPS[u.blip];
        int total = 0;
        for (std::size_t i = 0; i < blip.step_count; ++i) {
            total = morvi::wrap8(total + blip.steps[i].frames);
        }
        const BlipStep* tone = nullptr;
        bool gate = false;
        const int s = u.blip_step;
        const BlipStep& first = blip.steps[0];
        const BlipStep& last = blip.steps[blip.step_count - 1];
        if (s == 0) {
            tone = &first;
        } else if (const int m = s - 1; m < first.frames) {
            tone = &first;
            gate = true;
        } else if (blip.step_count == 2 && m < total) {
            tone = &blip.steps[1];
            gate = true;
        } else if (m < total + release_frames) {
            tone = &last;
        } else {
            u.blip = no_blip;
        }
        if (tone != nullptr) {
            const std::uint16_t freq = sid_frequency(tone->hz);
            frame[voice3_freq_lo] = morvi::lo(freq);
            frame[voice3_freq_hi] = morvi::hi(freq);
            frame[voice3_pw_lo] = 0x00;
            frame[voice3_pw_hi] = blip_pw_hi;
            frame[voice3_control] = gate ? blip_gate_on : blip_gate_off;
            frame[voice3_attack_decay] = static_cast<std::uint8_t>(tone->attack << 4);
            frame[voice3_sustain_release] = blip_sustain_release;
            frame[filter_routing] =
                static_cast<std::uint8_t>(frame[filter_routing] & ~voice3_filter_bit);
            u.blip_step = morvi::wrap8(u.blip_step + 1);
        }
    }

    // After a classic click voice 3's sustain level stays at most 6.
    if (u.duck > 0) {
        --u.duck;
        const std::uint8_t sr = frame[voice3_sustain_release];
        const int sustain = std::min(sr >> 4, int{duck_sustain_cap});
        frame[voice3_sustain_release] = static_cast<std::uint8_t>((sustain << 4) | (sr & 0x0F));
    }
    return frame;
}
