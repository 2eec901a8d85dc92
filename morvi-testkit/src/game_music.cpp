// The test game's title and in-game music as frame lists of SID writes.
#include "morvi/testkit/game_music.hpp"

#include <cstddef>
#include <utility>

#include "morvi/base/mem64.hpp"
#include "morvi/core/sound_driver.hpp"
#include "morvi/core/title.hpp"
#include "morvi/core/title_music.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/title_music.hpp"

namespace testkit {

std::vector<std::vector<SidWrite>> title_music_frames(int frames) {
    // The title machine's scheduler alone: the picture and the program around it play no part
    // in the music, which starts once the title is shown.
    TitleMachine machine;
    const morvi::Mem64 image = title_music_image();
    machine.music.emplace(image, title_music::decode(image));
    machine.display_mark = 2;
    std::vector<std::vector<SidWrite>> out;
    out.reserve(static_cast<std::size_t>(frames));
    for (int f = 0; f < frames; ++f) {
        title::schedule_music(machine);
        out.push_back(std::exchange(machine.sid_writes, {}));
    }
    return out;
}

std::vector<std::vector<SidWrite>> ingame_music_frames(int frames) {
    const morvi::Mem64 image(TestGame().image());
    Driver driver(image, sound_driver::decode(image));
    driver.call(sound_driver::init_entry, 0, 0, sound_driver::init_y, false);
    driver.call(sound_driver::music_entry, image.byte(stage_music_table + 1), 0, 0, false);
    SidRegisters chip{};
    std::vector<std::vector<SidWrite>> out;
    out.reserve(static_cast<std::size_t>(frames));
    for (int f = 0; f < frames; ++f) {
        driver.call(sound_driver::play_entry, 0, 0, 0, false);
        std::vector<SidWrite> list;
        for (std::size_t reg = 0; reg < chip.size(); ++reg) {
            if (driver.sid[reg] == chip[reg]) continue;
            chip[reg] = driver.sid[reg];
            list.push_back({0, static_cast<std::uint8_t>(reg), chip[reg]});
        }
        out.push_back(std::move(list));
    }
    return out;
}

}  // namespace testkit
