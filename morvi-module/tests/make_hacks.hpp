// Hacks of the test game for module making's tests: program files that the runner boots into
// the game, and the signatures of the engines planted into the test game or into a seeded image.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "morvi/testkit/game.hpp"
#include "runner_disks.hpp"

namespace make_test {

using runner_test::Bytes;

// $0820 of every booted hack: JMP $0823, and a jam there, so that the run stops right after
// the game entry.
inline constexpr std::uint8_t entry_and_jam[] = {0x4c, 0x23, 0x08, 0x02};

// The test game's image: the original that the hacks change.
inline const Bytes& original() {
    static const Bytes image = testkit::TestGame().image();
    return image;
}

// The test game with the entry that stops the runner.
inline testkit::TestGame bootable_game() {
    testkit::TestGame game;
    game.set_bytes(0x0820, entry_and_jam);
    return game;
}

// A program file loading at $0801: 10 SYS 2061, JMP $0820 at $080D, then the memory from $0820
// up to the end of `image` (a 64 KB image).
inline Bytes basic_program(const Bytes& image, std::size_t end) {
    Bytes program = runner_test::prg(0x0801, {0x0b, 0x08, 0x0a, 0x00, 0x9e, '2', '0', '6', '1',
                                              0x00, 0x00, 0x00, 0x4c, 0x20, 0x08});
    program.resize(2 + 0x0820 - 0x0801, 0);
    program.insert(program.end(), image.begin() + 0x0820, image.begin() + static_cast<long>(end));
    return program;
}

// The game's whole program behind a BASIC start.
inline Bytes hack_program(const testkit::TestGame& game) {
    return basic_program(game.image(), game.program_end());
}

// The construction-set engine's signature (not the ruvo layout).
inline void plant_construction_set(testkit::TestGame& game) {
    const std::uint8_t at_9936[] = {0xa9, 0x00, 0x85, 0x9d, 0x20, 0x54,
                                    0x2f, 0xa9, 0xac, 0xa2, 0x13};
    const std::uint8_t at_9952[] = {0x4c, 0x10, 0x90};
    game.set_bytes(0x9936, at_9936);
    game.set_bytes(0x9952, at_9952);
}

// The ybx hack's signature.
inline void plant_ybx(testkit::TestGame& game) {
    const std::uint8_t at_0996[] = {0x20, 0xc0, 0x7a};
    const std::uint8_t at_9936[] = {0x20, 0x80, 0x6f};
    const std::uint8_t at_33f2[] = {0x20, 0xc8, 0x6f};
    const std::uint8_t at_0a58[] = {0xbd, 0x00, 0x6f};
    game.set_bytes(0x0996, at_0996);
    game.set_bytes(0x9936, at_9936);
    game.set_bytes(0x33f2, at_33f2);
    game.set_bytes(0x0a58, at_0a58);
}

// A memory image of any length.
using MemoryImage = std::vector<std::uint8_t>;

// Bytes from a generator of the given seed, so that no signature is there by chance.
inline MemoryImage seeded_image(std::uint32_t seed, std::size_t size = 0x10000) {
    std::mt19937 rng(seed);
    MemoryImage image(size);
    for (auto& b : image) b = static_cast<std::uint8_t>(rng());
    return image;
}

inline void plant(MemoryImage& image, std::uint16_t address,
                  std::initializer_list<std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), image.begin() + address);
}

inline void plant_ybx(MemoryImage& image) {
    plant(image, 0x0996, {0x20, 0xc0, 0x7a});
    plant(image, 0x9936, {0x20, 0x80, 0x6f});
    plant(image, 0x33f2, {0x20, 0xc8, 0x6f});
    plant(image, 0x0a58, {0xbd, 0x00, 0x6f});
}

inline void plant_construction_set(MemoryImage& image) {
    plant(image, 0x9936, {0xa9, 0x00, 0x85, 0x9d, 0x20, 0x54, 0x2f, 0xa9, 0xac, 0xa2, 0x13});
    plant(image, 0x9952, {0x4c, 0x10, 0x90});
}

}  // namespace make_test
