// Installing modules: the player's file within its limit and recognised as a module, a module
// from a peer, the default name of a hack, and the command line's add.
#include <fstream>

#include "modules/fixture.hpp"
#include "morvi/app/modules.hpp"
#include "morvi/app/settings.hpp"

namespace {

using modules_test::Bytes;
using modules_test::ModulesHome;

// A file counts as a module by the extension .mrom in any case, or by content starting with "PK".
// One byte is too short, and a lower-case "pk" does not count. A bare ".mrom" is not taken as an
// extension.
TEST(ModuleFiles, RecognisedByExtensionOrZipStart) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool module;
    };
    const Case cases[] = {
        {"a.mrom", {}, true},    {"A.MRom", {1}, true}, {"a.bin", {'P', 'K', 3}, true},
        {"a.bin", {'P'}, false}, {".mrom", {}, false},  {"a", {'p', 'k'}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(modules::is_module_file(c.name, c.bytes), c.module);
    }
}

// The file's stem is turned into the name: punctuation and underscores become single spaces,
// brackets go, and the text is upper-cased and cut to 24 characters. "abcdefghijklmnopqrstuvw_x"
// cuts to 23 letters plus a space, and the space is then trimmed. The valid é is simply dropped,
// but the invalid byte \xff turns the whole name into the fallback "MY MODULE", as does a stem
// left empty.
TEST(ModuleFiles, DefaultNamesOfHacks) {
    struct Case {
        const char* file;
        const char* name;
    };
    const Case cases[] = {
        {"my_great.hack.d64", "MY GREAT HACK"},
        {"dream hop  2 (final).prg", "DREAM HOP 2 FINAL"},
        {"a_very_long_name_of_a_hack_file.d64", "A VERY LONG NAME OF A HA"},
        {"abcdefghijklmnopqrstuvw_x.d64", "ABCDEFGHIJKLMNOPQRSTUVW"},  // cut, then trimmed
        {"__--!!.d64", "MY MODULE"},
        {"caf\xc3\xa9 2.d64", "CAF 2"},
        {"bad\xff.d64", "MY MODULE"},
        {".d64", "D64"},  // a leading dot starts no extension
        {"--.d64", "MY MODULE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(modules::default_module_name(c.file), c.name);
    }
}

// Reading fails with the system's message for a directory or a missing file. A file one byte over
// max_input_file is refused before its content is looked at.
TEST_F(ModulesHome, ThePlayersFileIsReadWithinItsLimit) {
    std::filesystem::create_directories(dir / "folder.mrom");
    EXPECT_EQ(modules::read_input_file(dir / "folder.mrom").error(),
              "cannot read " + (dir / "folder.mrom").string() + ": Is a directory");
    EXPECT_EQ(modules::read_input_file(dir / "missing.mrom").error(),
              "cannot read " + (dir / "missing.mrom").string() + ": No such file or directory");
    std::filesystem::resize_file(
        [&] {
            // The temporary ofstream creates the empty file so that resize_file has something to
            // grow.
            std::ofstream(dir / "big.mrom");
            return dir / "big.mrom";
        }(),
        modules::max_input_file + 1);
    EXPECT_EQ(modules::read_input_file(dir / "big.mrom").error(),
              (dir / "big.mrom").string() + " is too large to be a ROM module or a game image");
    // 2 MB pass the input limit and meet the module file's own.
    std::filesystem::resize_file(dir / "big.mrom", 2 * 1024 * 1024);
    const auto two_mb = modules::install_file(folder, dir / "big.mrom", data);
    ASSERT_FALSE(two_mb);
    EXPECT_EQ(two_mb.error(), "this is not a valid ROM module: module file is larger than 1 MB");
}

TEST_F(ModulesHome, InstallingWritesTheModuleAsThisProgramWritesIt) {
    const Module m = module_named("Alpha");
    Bytes bytes = container::write_module(m);
    // The player's file under another extension, found by its ZIP start.
    ASSERT_TRUE(fileio::write_atomic(dir / "alpha.zip", bytes));
    // The .zip file is accepted on its "PK" start. It is stored as <id>.mrom, byte for byte as
    // written, with a code_changes count of 0 because $0700 of the default address $3700 lies
    // outside the code.
    const auto entry = modules::install_file(folder, dir / "alpha.zip", data);
    ASSERT_TRUE(entry) << entry.error();
    EXPECT_EQ(entry->path, folder / (entry->id + ".mrom"));
    EXPECT_EQ(entry->code_changes, 0u);
    EXPECT_EQ(*morvi::read_file(entry->path), bytes);

    // The same game content under another name replaces the stored file when installed from a
    // file, and is kept when it comes from a peer.
    Module renamed = m;
    renamed.meta.name = "Renamed";
    const Bytes renamed_bytes = container::write_module(renamed);
    // Same content means the same id. A peer's copy under a new name returns that id but leaves
    // the stored file alone, while installing the same bytes from a file overwrites it.
    const auto received = modules::install_received(folder, renamed_bytes, data);
    ASSERT_TRUE(received) << received.error();
    EXPECT_EQ(received->id, entry->id);
    EXPECT_EQ(*morvi::read_file(entry->path), bytes);
    ASSERT_TRUE(fileio::write_atomic(dir / "renamed.mrom", renamed_bytes));
    ASSERT_TRUE(modules::install_file(folder, dir / "renamed.mrom", data));
    EXPECT_EQ(*morvi::read_file(entry->path), renamed_bytes);

    // 1048577 is one byte over 1 MiB, refused as "too large" before any parsing.
    EXPECT_EQ(modules::install_received(folder, Bytes(1048577), data).error(),
              "the module is too large");
}

// Content starting with "PK" that is not a real archive is refused with the container's message,
// both from a file and from a peer.
TEST_F(ModulesHome, RefusalsLeaveTheFolderAsItWas) {
    ASSERT_TRUE(fileio::write_atomic(dir / "zip.mrom", Bytes{'P', 'K', 5, 6}));
    const auto damaged = modules::install_file(folder, dir / "zip.mrom", data);
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().rfind("this is not a valid ROM module: ", 0), 0u);
    EXPECT_EQ(modules::install_received(folder, Bytes{'P', 'K'}, data)
                  .error()
                  .rfind("this is not a valid ROM module: ", 0),
              0u);

    // Without game data the data's message comes first, whatever the file.
    std::filesystem::remove(data / "ingame.bin");
    // The missing game data is checked first, so the error is not the container's message. The
    // modules folder is never created on this path.
    const auto no_data = modules::install_file(folder, dir / "zip.mrom", data);
    ASSERT_FALSE(no_data);
    EXPECT_EQ(no_data.error().find("this is not a valid ROM module"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(ModulesHome, TheCommandLinesModuleIsInstalledAndRemembered) {
    ASSERT_TRUE(
        fileio::write_atomic(dir / "alpha.mrom", container::write_module(module_named("Alpha"))));
    Settings settings;
    std::optional<std::string> notice;
    testing::internal::CaptureStdout();
    // On success the tool prints the added line, stores the id in settings.module and leaves the
    // notice unset.
    const auto id =
        modules::add_from_command_line(folder, data, notice, dir / "alpha.mrom", settings, true);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(id);
    EXPECT_EQ(out, "ROM module added: Alpha (" + *id + ")\n");
    EXPECT_EQ(settings.module, *id);
    EXPECT_FALSE(notice);

    Settings untouched;
    testing::internal::CaptureStderr();
    // On failure the error goes to stderr, the notice gets an upper-case line meant for the
    // screen, and the settings stay untouched.
    EXPECT_FALSE(modules::add_from_command_line(std::nullopt, data, notice, dir / "alpha.mrom",
                                                untouched, true));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "morvi-app: could not add " +
                                                          (dir / "alpha.mrom").string() +
                                                          ": there is no folder for the modules\n");
    EXPECT_EQ(notice, "ROM MODULE COULD NOT BE LOADED");
    EXPECT_EQ(untouched.module, "");
}

}  // namespace
