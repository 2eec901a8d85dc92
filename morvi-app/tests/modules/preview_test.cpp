// The Silvara preview among the modules: its disk image kept unchanged under the preview id,
// its fixed entry in the list, its removal, and the ways a file reaches it (installing, the
// ADD SLV PREVIEW... dialog).
#include <chrono>
#include <fstream>
#include <thread>

#include "edition.hpp"
#include "modules/fixture.hpp"
#include "morvi/app/main/dispatch.hpp"
#include "morvi/app/menu.hpp"
#include "morvi/app/modules.hpp"
#include "morvi/app/settings.hpp"
#include "morvi/base/ascii.hpp"
#include "morvi/core/datadir.hpp"
#include "morvi/engine_c/decrunch.hpp"

namespace {

namespace fs = std::filesystem;
using modules_test::Bytes;

#ifdef MORVI_SLV_SHIPPED_DIGEST
// Set from the build. When it is false, every PreviewHome test is skipped, because the fixture
// disks are expected to match only the digest this build was made with.
constexpr bool shipped_digest = true;
#else
constexpr bool shipped_digest = false;
#endif

// Built once on first use. It holds a short program before the edition program, so the preview
// must be found among other files. Case keeps a reference to it, which its static lifetime makes
// valid.
const Bytes& edition_d64() {
    static const Bytes disk =
        slv_kit::disk_d64({slv_kit::short_program(), slv_kit::edition_program()});
    return disk;
}

const Bytes& edition_g64() {
    static const Bytes disk = slv_kit::disk_g64({slv_kit::edition_program()});
    return disk;
}

struct PreviewHome : modules_test::ModulesHome {
    void SetUp() override {
        // GTEST_SKIP in SetUp returns before ModulesHome::SetUp runs. Derived fixtures must check
        // IsSkipped before using the folders.
        if (!shipped_digest) GTEST_SKIP() << "the build carries another preview digest";
        ModulesHome::SetUp();
    }

    // The preview always lives at the id plus ".d64", whatever the player's file was called or its
    // format; the G64 case below expects this same path.
    fs::path stored() const { return folder / (modules::slv_preview_id() + ".d64"); }

    fs::path player_file(const std::string& name, const Bytes& bytes) const {
        const auto path = dir / "Downloads" / name;
        // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void.
        EXPECT_TRUE(fileio::write_atomic(path, bytes));
        return path;
    }
};

TEST(PreviewEntry, TheFixedEntryOfTheStoredImage) {
    // The path need not exist: the entry is fixed metadata plus the given path, and it reports no
    // code changes.
    const auto entry = modules::slv_preview_info("/m/x.d64");
    EXPECT_EQ(entry.id, modules::slv_preview_id());
    EXPECT_TRUE(modules::is_module_id(entry.id));
    EXPECT_EQ(entry.id, ascii::lower(entry.id));
    // The id is the first 16 characters of the preview digest. It is lower case and passes
    // is_module_id like any module id.
    EXPECT_EQ(entry.id, std::string(engine_c::decrunch::preview_digest().substr(0, 16)));
    EXPECT_FALSE(entry.code_changes);
    EXPECT_EQ(entry.meta.name, "SILVARA");
    EXPECT_EQ(entry.meta.author, "VORTAN, PELLIX");
    EXPECT_EQ(entry.meta.version, "2.0");
    EXPECT_EQ(entry.meta.description, "THE FAN SEQUEL OF 2018 BY THE FOUR-K-EIGHT, 16 STAGES");
    EXPECT_EQ(entry.meta.engine, "c");
    EXPECT_EQ(entry.engine, "c");
    EXPECT_EQ(entry.path, fs::path("/m/x.d64"));
}

TEST_F(PreviewHome, AD64OrG64IsStoredUnchangedUnderThePreviewId) {
    struct Case {
        const char* name;
        const Bytes& disk;
    };
    // The names differ in case and extension, yet both must end up at the same stored path with
    // their bytes unchanged.
    const Case cases[] = {{"silvara.d64", edition_d64()}, {"Silvara Demo.G64", edition_g64()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied for each case, so add_slv_preview must create it and cannot reuse
        // the previous case's file.
        std::filesystem::remove_all(folder);
        const auto added = modules::add_slv_preview(folder, player_file(c.name, c.disk));
        ASSERT_TRUE(added) << added.error();
        EXPECT_EQ(added->id, modules::slv_preview_id());
        EXPECT_EQ(added->path, stored());
        const auto kept = morvi::read_file(stored());
        ASSERT_TRUE(kept);
        EXPECT_EQ(*kept, c.disk);
        // The stored copy still starts the preview, whatever its name says.
        EXPECT_TRUE(engine_c::decrunch::load_slv_program(*kept));
        EXPECT_EQ(modules::find_slv_preview(folder), stored());
        // Adding it again keeps the same bytes.
        ASSERT_TRUE(modules::add_slv_preview(folder, player_file(c.name, c.disk)));
        EXPECT_EQ(*morvi::read_file(stored()), c.disk);
    }
}

TEST_F(PreviewHome, FilesThatAreNotTheKnownPreviewAreRefusedAndNothingIsStored) {
    const auto big = dir / "big.d64";
    { std::ofstream(big) << 'x'; }
    // The file is one byte over max_input_file. Its refusal shows the size is checked without the
    // contents being looked at.
    fs::resize_file(big, modules::max_input_file + 1);
    fs::create_directories(dir / "a folder.d64");

    struct Case {
        fs::path path;
        std::string error;
    };
    // A disk of another version gives unknown_version. A disk with only the short program, or the
    // game's own disk, gives not_the_disk. The oversized file gives the size message. Each message
    // must match in full.
    const Case cases[] = {
        {player_file("other version.d64", slv_kit::disk_d64({slv_kit::small_program().file})),
         std::string(engine_c::decrunch::unknown_version)},
        {player_file("basic.d64", slv_kit::disk_d64({slv_kit::short_program()})),
         std::string(engine_c::decrunch::not_the_disk)},
        {player_file("game.d64", testkit::game_d64()),
         std::string(engine_c::decrunch::not_the_disk)},
        {big, big.string() + " is too large to be a ROM module or a game image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        const auto added = modules::add_slv_preview(folder, c.path);
        ASSERT_FALSE(added);
        EXPECT_EQ(added.error(), c.error);
        // A refused file must not even create the modules folder.
        EXPECT_FALSE(fs::exists(folder));
    }
    // A directory passes the name check but fails to read. Only the prefix is compared, since the
    // reason that follows comes from the system.
    const auto from_folder = modules::add_slv_preview(folder, dir / "a folder.d64");
    ASSERT_FALSE(from_folder);
    EXPECT_EQ(from_folder.error().rfind("cannot read " + (dir / "a folder.d64").string() + ": ", 0),
              0u);
}

TEST_F(PreviewHome, AnImageThatCannotBeStoredSaysWhere) {
    // The modules folder's place is taken by a file, so nothing can be written inside it.
    ASSERT_TRUE(fileio::write_atomic(folder, Bytes{1}));
    const auto added = modules::add_slv_preview(folder, player_file("s.d64", edition_d64()));
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().rfind("cannot store the disk image in " + stored().string() + ": ", 0),
              0u)
        << added.error();
}

TEST_F(PreviewHome, OnlyARegularFileOfThatNameIsThePreview) {
    EXPECT_EQ(modules::find_slv_preview(folder), std::nullopt);
    // A directory at the stored path is neither found as the preview nor listed.
    fs::create_directories(stored());
    EXPECT_EQ(modules::find_slv_preview(folder), std::nullopt);
    EXPECT_TRUE(modules::list_modules(folder, data).empty());
    // Removing the id then looks for a module file of it, which is not there either.
    const auto removed = modules::remove_module(folder, modules::slv_preview_id());
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().rfind("cannot remove the module: ", 0), 0u);
    EXPECT_TRUE(fs::is_directory(stored()));
}

TEST_F(PreviewHome, ThePreviewIsListedBesideTheModulesAndRemovedByItsId) {
    const std::string zeta = install(module_named("Zeta", 0x3700));
    const std::string alpha = install(module_named("Alpha", 0x3701));
    ASSERT_TRUE(modules::add_slv_preview(folder, player_file("s.d64", edition_d64())));

    // The preview's entry is listed alongside the modules with its stored path. The expected
    // order, Alpha, SILVARA, Zeta, agrees with ordering by name.
    const auto entries = modules::list_modules(folder, data);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].id, alpha);
    EXPECT_EQ(entries[1].id, modules::slv_preview_id());
    EXPECT_EQ(entries[1].path, stored());
    EXPECT_FALSE(entries[1].code_changes);
    EXPECT_EQ(entries[2].id, zeta);

    // It heads the game list by its popularity, noted as the preview.
    Settings settings;
    // In the game list the preview comes first and is flagged as the preview without code changes;
    // the modules' rows are not flagged.
    const auto rows = modules::build_game_list(folder, data, settings);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].title, "SILVARA");
    EXPECT_TRUE(rows[0].is_preview);
    EXPECT_FALSE(rows[0].changes_code);
    EXPECT_FALSE(rows[1].is_preview);

    // Removing by the preview id deletes the stored disk, and the listing drops back to the two
    // modules.
    ASSERT_TRUE(modules::remove_module(folder, modules::slv_preview_id()));
    EXPECT_FALSE(fs::exists(stored()));
    EXPECT_EQ(modules::list_modules(folder, data).size(), 2u);
}

TEST_F(PreviewHome, InstallingThePreviewsDiskKeepsItAsThePreviewWithoutGameData) {
    // No game data: a module or a hack could not be installed, the preview can.
    fs::remove_all(data);
    const auto disk = player_file("silvara.g64", edition_g64());
    const auto installed = modules::install_file(folder, disk, data);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(installed->id, modules::slv_preview_id());
    EXPECT_EQ(installed->engine, "c");
    EXPECT_EQ(*morvi::read_file(stored()), edition_g64());
    // The preview is kept only as its disk image, never converted to a .mrom file.
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_NE(entry.path().extension(), ".mrom") << entry.path();
    }
    // Another version is no preview, so it goes on as a hack and meets the missing data.
    const auto other = modules::install_file(
        folder, player_file("other.d64", slv_kit::disk_d64({slv_kit::small_program().file})), data);
    ASSERT_FALSE(other);
    // Another version is not the preview, so it takes the hack path, whose error is exactly
    // datadir::read_originals' own.
    EXPECT_EQ(other.error(), datadir::read_originals(data).error());
}

// ADD SLV PREVIEW... on the main loop: the dialog for the preview's disk, the file installed off
// the main thread as the preview alone, and ROM MODULES with its row selected.
struct PreviewRequests : PreviewHome {
    main::LoopState loop;
    main::TickClock clock;
    main::LoopHooks hooks;
    // Each dialog kind the loop asks for, in order. The tests expect exactly one, of the
    // preview-disk kind.
    std::vector<FileDialogKind> asked;
    // What the stubbed dialog returns; nullopt stands for a cancelled dialog.
    std::optional<fs::path> chosen;

    void SetUp() override {
        PreviewHome::SetUp();
        // The skip in PreviewHome::SetUp only returns from that function, so the loop setup has to
        // stop here as well.
        if (IsSkipped()) return;
        loop.modules_folder = folder;
        loop.data_folder = data;
        loop.menu = MenuState::title_menu(std::nullopt);
        hooks.save = [](const Settings&, MenuState*) {};
        hooks.choose_file = [this](FileDialogKind kind) {
            asked.push_back(kind);
            return chosen;
        };
    }

    // Runs a deferred step every 2 ms until no installation is running, for at most 20 s. The
    // final ASSERT fails the test on timeout, but returns only from this helper.
    void step_until_installed() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ASSERT_TRUE(main::run_deferred_step(loop, clock, hooks, {}));
        } while (loop.installs.busy() && std::chrono::steady_clock::now() < until);
        ASSERT_FALSE(loop.installs.busy());
    }
};

TEST_F(PreviewRequests, TheChosenDiskBecomesThePreviewAndIsSelected) {
    install(module_named("Alpha", 0x3700));
    chosen = player_file("silvara.d64", edition_d64());
    loop.pending.add_preview = true;
    testing::internal::CaptureStdout();
    // A single step consumes the flag, asks for the file and starts installing it off the main
    // thread. The helper then steps until that work is done.
    ASSERT_TRUE(main::run_deferred_step(loop, clock, hooks, {}));
    EXPECT_FALSE(loop.pending.add_preview);
    step_until_installed();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ROM module added: SILVARA (" + modules::slv_preview_id() + ")\n");
    EXPECT_EQ(asked, std::vector<FileDialogKind>{FileDialogKind::PreviewDisk});
    EXPECT_EQ(*morvi::read_file(stored()), edition_d64());
    // The installed preview is row 0 ahead of Alpha. The menu switches to ROM MODULES with
    // selection 1, which in these tests is the new row's index plus one.
    ASSERT_EQ(loop.module_rows.size(), 2u);
    EXPECT_TRUE(loop.module_rows[0].is_preview);
    EXPECT_EQ(loop.menu->screen, MenuScreen::RomModules);
    EXPECT_EQ(loop.menu->selection, 1u);
    EXPECT_FALSE(loop.menu->modules_notice);
}

TEST_F(PreviewRequests, AModuleFileChosenForThePreviewIsRefused) {
    chosen = dir / "alpha.mrom";
    ASSERT_TRUE(fileio::write_atomic(*chosen, container::write_module(module_named("Alpha"))));
    loop.menu->screen = MenuScreen::RomModules;
    loop.pending.add_preview = true;
    // With both flags set in one step, only the preview dialog is shown, and the module flag is
    // cleared as well.
    loop.pending.add_module = true;  // both asked in one iteration: one dialog, for the preview
    testing::internal::CaptureStderr();
    ASSERT_TRUE(main::run_deferred_step(loop, clock, hooks, {}));
    step_until_installed();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(asked, std::vector<FileDialogKind>{FileDialogKind::PreviewDisk});
    EXPECT_FALSE(loop.pending.add_module);
    // A module file is no preview disk. The refusal goes to standard error and the menu's notice,
    // nothing is stored, and no folder is created.
    EXPECT_EQ(err, "morvi-app: could not add " + chosen->string() + ": " +
                       std::string(engine_c::decrunch::not_the_disk) + "\n");
    EXPECT_EQ(loop.menu->modules_notice, engine_c::decrunch::not_the_disk);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(loop.module_rows.empty());
}

TEST_F(PreviewRequests, ADroppedFileWithThePreviewFlagGoesToThePreviewAlone) {
    // The same path through the synchronous form, with a menu and without one.
    const auto disk = player_file("silvara.d64", edition_d64());
    testing::internal::CaptureStdout();
    // The final true sends the file to the preview alone. With no menu passed, the outcome is seen
    // only in the printed line and the rows.
    modules::add_dropped_file(folder, data, disk, loop.settings, nullptr, loop.module_rows, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ROM module added: SILVARA (" + modules::slv_preview_id() + ")\n");
    ASSERT_EQ(loop.module_rows.size(), 1u);
    EXPECT_TRUE(loop.module_rows[0].is_preview);

    const auto module_path = dir / "alpha.mrom";
    ASSERT_TRUE(fileio::write_atomic(module_path, container::write_module(module_named("Alpha"))));
    testing::internal::CaptureStderr();
    // With a menu passed, the refusal is shown as the menu's notice, and the rows keep only the
    // earlier preview.
    modules::add_dropped_file(folder, data, module_path, loop.settings, &*loop.menu,
                              loop.module_rows, true);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(loop.menu->modules_notice, engine_c::decrunch::not_the_disk);
    EXPECT_EQ(loop.module_rows.size(), 1u);
}

}  // namespace
