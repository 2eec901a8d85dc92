// Writes a hack disk of the test game, as a fan hack comes: one program that starts from BASIC,
// runs an unpacker-like loop below $0820 and enters the game's area, with every stage's sky
// turned green in the game it carries.
//   write_test_hack OUT.d64
#include <cstdio>
#include <filesystem>
#include <vector>

#include "morvi/base/fileio.hpp"
#include "morvi/testkit/disk_writer.hpp"
#include "morvi/testkit/game.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: write_test_hack OUT.d64\n", stderr);
        return 2;
    }
    testkit::TestGame hacked;
    for (std::size_t stage = 0; stage <= 32; ++stage) {
        auto palette = hacked.stage_palette(stage);
        palette.sky = 0x05;
        hacked.set_stage_palette(stage, palette);
    }
    // 10 SYS 2061; then about 51,500 instructions below $0820 and a jump to $C000, a byte the
    // game only uses at run time, where a jam opcode ends the run.
    std::vector<std::uint8_t> program{
        0x01, 0x08,                                                          // load address
        0x0b, 0x08, 0x0a, 0x00, 0x9e, '2', '0', '6', '1', 0x00, 0x00, 0x00,  // the BASIC line
        0xa9, 0x02, 0x8d, 0x00, 0xc0,                                        // LDA #$02; STA $C000
        0xa0, 0x64,                                                          // LDY #100
        0xa2, 0x00,                                                          // LDX #0
        0xca, 0xd0, 0xfd,                                                    // DEX; BNE -3
        0x88, 0xd0, 0xf8,                                                    // DEY; BNE -8
        0x4c, 0x00, 0xc0,                                                    // JMP $C000
    };
    program.resize(2 + 0x0820 - 0x0801, 0);
    const auto game = hacked.ingame_program();
    program.insert(program.end(), game.begin() + 2, game.end());
    const auto disk = testkit::write_d64({{"HACK", 0x82, program}});
    if (auto written = fileio::write_atomic(argv[1], disk); !written) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[1], written.error().c_str());
        return 1;
    }
    return 0;
}
