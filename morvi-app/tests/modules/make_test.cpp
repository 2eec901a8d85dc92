// Making a module from a hack's file: the files read within their limit, the refusals that
// reach the player as advice, and a hack installed as a module named after its file.
#include <string>

#include "modules/fixture.hpp"
#include "morvi/app/module_make.hpp"
#include "morvi/app/modules.hpp"
#include "morvi/testkit/disk_writer.hpp"

namespace {

using modules_test::Bytes;
using modules_test::ModulesHome;

// The test game with the stage 1 sky turned green: a hack in its plainest form.
testkit::TestGame green_game() {
    testkit::TestGame hacked;
    auto palette = hacked.stage_palette(0);
    palette.sky = 0x05;
    hacked.set_stage_palette(0, palette);
    return hacked;
}

Bytes green_program() { return green_game().ingame_program(); }

// A disk whose one program drives the serial bus itself, as a fast loader does.
Bytes fast_loader_disk() {
    const Bytes program{0x01, 0x08, 0x0b, 0x08, 0x0a, 0x00, 0x9e, '2',  '0',  '6',
                        '1',  0x00, 0x00, 0x00, 0xa2, 0x30, 0xad, 0x00, 0xdd, 0x49,
                        0x10, 0x8d, 0x00, 0xdd, 0xca, 0xd0, 0xf5, 0x4c, 0x1a, 0x08};
    return testkit::write_d64({{"LOADER", 0x82, program}});
}

TEST_F(ModulesHome, MakingGivesTheModuleAndItsAppliedData) {
    ASSERT_TRUE(fileio::write_atomic(dir / "green.prg", green_program()));
    const auto meta = ModuleMeta::create("GREEN", "ME", "", "");
    const auto made = modules::make_from_file(ingame, title, dir / "green.prg", std::nullopt, meta);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made->module.meta.name, "GREEN");
    EXPECT_EQ(made->applied.image, green_game().image());
    EXPECT_TRUE(made->applied.changed.empty());

    // A title program given beside it goes into the module too.
    Bytes other_title = title;
    other_title[200] ^= 1;
    ASSERT_TRUE(fileio::write_atomic(dir / "title.prg", other_title));
    const auto with_title =
        modules::make_from_file(ingame, title, dir / "green.prg", dir / "title.prg", meta);
    ASSERT_TRUE(with_title) << with_title.error();
    EXPECT_EQ(with_title->applied.title, other_title);
}

TEST_F(ModulesHome, MakingRefusalsReachThePlayerAsAdvice) {
    Bytes unlike(0x10000);
    for (std::size_t i = 0; i < unlike.size(); ++i) unlike[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE(fileio::write_atomic(dir / "unlike.bin", unlike));
    ASSERT_TRUE(fileio::write_atomic(dir / "fast.d64", fast_loader_disk()));
    ASSERT_TRUE(fileio::write_atomic(dir / "odd.bin", Bytes{1, 2, 3, 4}));
    ASSERT_TRUE(fileio::write_atomic(dir / "green.prg", green_program()));
    const auto meta = ModuleMeta::create("X", "", "", "");
    struct Case {
        const char* what;
        std::filesystem::path file;
        std::optional<std::filesystem::path> title;
        std::string error;
    };
    const Case cases[] = {
        {"a fast loader", dir / "fast.d64", std::nullopt,
         "this disk loads with its own fast loader, which this program cannot run. Use a version "
         "of the hack that loads with the normal disk routines"},
        {"another game", dir / "unlike.bin", std::nullopt,
         "the input does not look like a hack of this game (only 0% of the program is the same as "
         "the original). If this is a disk, its game may need a construction tool or an engine "
         "this program does not know"},
        {"unrecognized", dir / "odd.bin", std::nullopt,
         "unrecognized input: expected a 64K image or RAM dump, a PRG of disk file 1, a VICE "
         "snapshot or a .bps patch"},
        {"a missing title program", dir / "green.prg", dir / "none.prg",
         "cannot read " + (dir / "none.prg").string() + ": "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto made = modules::make_from_file(ingame, title, c.file, c.title, meta);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().substr(0, c.error.size()), c.error);
    }
}

TEST_F(ModulesHome, AHackIsInstalledAsAModuleNamedAfterItsFile) {
    ASSERT_TRUE(fileio::write_atomic(dir / "green_hack.v2.prg", green_program()));
    const auto entry = modules::install_file(folder, dir / "green_hack.v2.prg", data);
    ASSERT_TRUE(entry) << entry.error();
    EXPECT_EQ(entry->meta.name, "GREEN HACK V2");
    EXPECT_EQ(entry->meta.author, "UNKNOWN");
    EXPECT_EQ(entry->path, folder / (entry->id + ".mrom"));
    const auto stored = morvi::read_file(entry->path);
    ASSERT_TRUE(stored) << stored.error();
    const auto module = container::read_module(*stored);
    ASSERT_TRUE(module) << module.error();
    EXPECT_EQ(module->meta, entry->meta);

    // A file that is no hack leaves the folder as it was, with making's message.
    ASSERT_TRUE(fileio::write_atomic(dir / "odd.bin", Bytes{1, 2, 3, 4}));
    const auto refused = modules::install_file(folder, dir / "odd.bin", data);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().rfind("unrecognized input: ", 0), 0u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

}  // namespace
