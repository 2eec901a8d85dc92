// Installing test data into the game-data store.
#include "morvi/testkit/store.hpp"

#include <string>
#include <utility>
#include <vector>

#include "morvi/base/internal_error.hpp"
#include "morvi/core/data.hpp"
#include "morvi/testkit/sound_driver.hpp"

namespace testkit {
namespace {

// Builds a game-data record from the named files and passes it to the data store together with a
// copy of the verified bytes; the default empty span installs an empty verified vector.
void install(const std::vector<GameData::NamedFile>& files,
             std::span<const std::uint8_t> verified = {}) {
    auto record = GameData::from_files(files);
    // from_files yields no record when a file lacks the size it needs, and the check then stops
    // with this message.
    morvi::check(record.has_value(), "the kit's data files have their sizes");
    data::install_game_data(std::move(*record),
                            std::vector<std::uint8_t>(verified.begin(), verified.end()));
}

}  // namespace

void install_game(const TestGame& game, std::span<const std::uint8_t> verified) {
    install(game_data_files(game), verified);
}

void install_image(std::span<const std::uint8_t> image, std::span<const std::uint8_t> verified) {
    std::vector<GameData::NamedFile> files;
    for (const auto& file : data::data_files) {
        // Every data file gets a zero-filled buffer of its listed size, so the list has the sizes
        // from_files expects.
        files.emplace_back(std::string(file.name), std::vector<std::uint8_t>(file.size));
    }
    // Only the first data file takes the image, and assign replaces its zeroed buffer with the
    // image at whatever length the image has.
    files[0].second.assign(image.begin(), image.end());
    install(files, verified);
}

// The sound driver's whole memory image is installed with no verified bytes.
void install_sound_driver() { install_image(sound_driver_image().all()); }

}  // namespace testkit
