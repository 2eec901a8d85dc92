// The disk-image import on temporary folders: what it refuses and how it says so, and what it
// leaves in the data folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "morvi/app/firstrun.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/core/data.hpp"
#include "morvi/extract/derive.hpp"
#include "morvi/testkit/digests.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/tempdir.hpp"
#include "test_files.hpp"

namespace fs = std::filesystem;

// Failures show the problem's texts.
void PrintTo(const DiskProblem& p, std::ostream* os) {
    *os << "{" << p.title << " | " << p.hint << " | " << p.detail << "}";
}

namespace {

using Bytes = std::vector<std::uint8_t>;

using test_files::write;

std::vector<std::string> part_files(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().extension() == ".part") out.push_back(e.path().filename().string());
    }
    return out;
}

std::uint32_t crc32(const Bytes& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const auto b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A ZIP archive holding one stored file, as an archiver writes it.
Bytes zip_holding(const std::string& name, const Bytes& content) {
    Bytes out;
    const auto u16 = [&out](std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    };
    const auto u32 = [&u16](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const auto size = static_cast<std::uint32_t>(content.size());
    const auto name_size = static_cast<std::uint32_t>(name.size());
    const std::uint32_t crc = crc32(content);
    u32(0x04034B50);  // local file header
    u16(20), u16(0), u16(0), u16(0), u16(0), u32(crc), u32(size), u32(size), u16(name_size), u16(0);
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), content.begin(), content.end());
    const auto directory = static_cast<std::uint32_t>(out.size());
    u32(0x02014B50);  // central directory header
    u16(20), u16(20), u16(0), u16(0), u16(0), u16(0), u32(crc), u32(size), u32(size);
    u16(name_size), u16(0), u16(0), u16(0), u16(0), u32(0), u32(0);
    out.insert(out.end(), name.begin(), name.end());
    const auto directory_size = static_cast<std::uint32_t>(out.size()) - directory;
    u32(0x06054B50);  // end of central directory
    u16(0), u16(0), u16(1), u16(1), u32(directory_size), u32(directory), u16(0);
    return out;
}

// Runs the body on a thread of its own that file permissions bind, also when the tests run as
// root: that thread alone gives up the capabilities that pass permissions by (Linux keeps
// them per thread), so the rest of the process is untouched.
void with_file_permissions_binding(const std::function<void()>& body) {
    std::thread([&body] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> caps{};
        ASSERT_EQ(::syscall(SYS_capget, &header, caps.data()), 0);
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
            caps[static_cast<std::size_t>(cap / 32)].effective &= ~(1u << (cap % 32));
        }
        ASSERT_EQ(::syscall(SYS_capset, &header, caps.data()), 0);
        body();
    }).join();
}

// Standard error on a full device while it lives, as with 2>/dev/full.
class StderrOnFullDevice {
public:
    StderrOnFullDevice() : saved_(::dup(STDERR_FILENO)) {
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (full >= 0) {
            ::dup2(full, STDERR_FILENO);
            ::close(full);
        }
    }
    ~StderrOnFullDevice() {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    StderrOnFullDevice(const StderrOnFullDevice&) = delete;
    StderrOnFullDevice& operator=(const StderrOnFullDevice&) = delete;

private:
    int saved_;
};

class Import : public testing::Test {
protected:
    std::optional<DiskProblem> import(const fs::path& path) {
        return firstrun::import_disk_image(path, data_);
    }
    testkit::TempDir dir_;
    fs::path data_ = dir_ / "data";
};

// Imports of the test game; only a build with the shipped digests accepts it.
class ImportGame : public Import {
protected:
    void SetUp() override {
        if (!testkit::shipped_digests) GTEST_SKIP() << "built with an owner's digests file";
    }
    fs::path game_d64() {
        const auto path = dir_ / "game.d64";
        write(path, testkit::game_d64());
        return path;
    }
};

}  // namespace

TEST_F(Import, RefusesFilesItCannotUseWithTheirProblem) {
    fs::create_directories(dir_ / "x.d64");
    write(dir_ / "plain.txt", Bytes{1, 2, 3});
    const std::string missing = (dir_ / "missing.d64").string();
    struct Case {
        fs::path path;
        std::string title;
        std::string hint;
        std::string detail;
    };
    const Case cases[] = {
        {dir_ / "missing.d64", "Could not find that file.", "Check the path or drop it here.",
         "(" + missing + ")"},
        // A typed path holding a NUL must not be cut short to another file's name.
        {fs::path(missing + std::string(1, '\0') + "x"), "Could not find that file.",
         "Check the path or drop it here.", "(" + missing + std::string(1, '\0') + "x)"},
        {dir_ / "plain.txt/inner.d64", "Could not open that file.",
         "Copy it to Downloads and choose it there.", "(Not a directory)"},
        {dir_ / "x.d64", "That is a folder, not a file.", "Choose the .g64 or .d64 file inside it.",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(import(c.path), DiskProblem(c.title, c.hint, c.detail));
    }
    EXPECT_FALSE(fs::exists(data_));
}

TEST_F(Import, TakesExactlyFourMebibytesAndNoMore) {
    write(dir_ / "limit.g64", Bytes(firstrun::max_disk_image_size, 0));
    write(dir_ / "over.g64", Bytes(firstrun::max_disk_image_size + 1, 0));
    testing::internal::CaptureStderr();
    const auto at_limit = import(dir_ / "limit.g64");
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(at_limit);
    EXPECT_EQ(at_limit->title, "That is not a disk image.");
    EXPECT_EQ(import(dir_ / "over.g64"),
              DiskProblem("That file is too big.", "Choose the .g64 or .d64 file."));
}

TEST_F(Import, PipesAndDevicesAreRefusedWithoutBeingRead) {
    const auto fifo = dir_ / "pipe.d64";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir_ / "zero.g64");
    for (const auto& path : {fifo, dir_ / "zero.g64"}) {
        SCOPED_TRACE(path.string());
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(import(path),
                  DiskProblem("Could not read that file.",
                              "Copy it to Downloads and choose it there.", "(not a regular file)"));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    }
}

// The path is looked at before it is opened: what exists is named for what it is, also when it
// cannot be opened; only a path that cannot even be looked at needs permission.
TEST_F(Import, WhatCannotBeOpenedIsNamedForWhatItIs) {
    const auto locked = dir_ / "locked.d64";
    write(locked, Bytes(174848, 0));
    fs::permissions(locked, fs::perms::none);
    fs::create_directories(dir_ / "x.d64");
    fs::permissions(dir_ / "x.d64", fs::perms::none);
    fs::create_directories(dir_ / "closed");
    write(dir_ / "closed" / "game.d64", Bytes(174848, 0));
    fs::permissions(dir_ / "closed", fs::perms::none);
    const std::string copy_hint = "Copy it to Downloads and choose it there.";
    const std::pair<fs::path, DiskProblem> cases[] = {
        {locked, DiskProblem("Could not read that file.", copy_hint, "(Permission denied)")},
        {dir_ / "x.d64",
         DiskProblem("That is a folder, not a file.", "Choose the .g64 or .d64 file inside it.")},
        {dir_ / "closed" / "game.d64",
         DiskProblem("No permission to open that file.", copy_hint,
                     "(" + (dir_ / "closed" / "game.d64").string() + ")")},
    };
    with_file_permissions_binding([&] {
        for (const auto& [path, problem] : cases) {
            SCOPED_TRACE(path.string());
            EXPECT_EQ(import(path), problem);
        }
    });
    fs::permissions(dir_ / "x.d64", fs::perms::owner_all);
    fs::permissions(dir_ / "closed", fs::perms::owner_all);
}

// A line that cannot be written is dropped: the import says what it found all the same.
TEST_F(Import, ErrorLinesThatCannotBeWrittenAreDropped) {
    write(dir_ / "damaged.d64", Bytes(174848, 0));
    std::optional<DiskProblem> found;
    {
        const StderrOnFullDevice full;
        found = import(dir_ / "damaged.d64");
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->hint, "Choose the disk image of the game.");
}

TEST_F(Import, ZipArchivesAreNamedByExtensionOrMagic) {
    write(dir_ / "game.ZIP", Bytes(100, 7));
    Bytes magic(100, 7);
    magic[0] = 0x50, magic[1] = 0x4B, magic[2] = 0x03, magic[3] = 0x04;
    write(dir_ / "game.dat", magic);
    write(dir_ / ".zip", Bytes(100, 7));
    struct Case {
        const char* name;
        const char* title;
    };
    const Case cases[] = {
        {"game.ZIP", "That is a ZIP archive."},
        {"game.dat", "That is a ZIP archive."},
        {".zip", "That is not a disk image."},  // a name that is all extension has none
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        const auto found = import(dir_ / c.name);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(found);
        EXPECT_EQ(found->title, c.title);
        EXPECT_EQ(err.rfind("morvi-app: disk image not accepted: not a G64 or D64 disk image", 0),
                  0u)
            << err;
    }
}

TEST(ProblemLines, UpperCasesFullyFiltersAndWraps) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"Could not find that file.", {"COULD NOT FIND THAT FILE"}},
        {"Try another copy, this one may be damaged.",
         {"TRY ANOTHER COPY, THIS ONE MAY BE", "DAMAGED"}},
        {"Could not save the game data...", {"COULD NOT SAVE THE GAME DATA"}},
        // Full upper-casing can lengthen a word; what the font lacks becomes "?".
        {"Straße Ärger #1.", {"STRASSE ?RGER ?1"}},
        {"...", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(firstrun::problem_lines(c.text), c.lines);
    }
}

TEST_F(ImportGame, D64AndG64FillAFreshFolderThatLoads) {
    const std::pair<const char*, Bytes> disks[] = {{"game.d64", testkit::game_d64()},
                                                   {"game.g64", testkit::game_g64()}};
    for (const auto& [name, bytes] : disks) {
        SCOPED_TRACE(name);
        const auto folder = dir_ / (std::string(name) + "-data") / "nested";
        write(dir_ / name, bytes);
        EXPECT_EQ(firstrun::import_disk_image(dir_ / name, folder), std::nullopt);
        EXPECT_TRUE(derive::verify_folder(folder).empty());
        EXPECT_TRUE(part_files(folder).empty());
        const auto loaded = GameData::load(folder);
        ASSERT_TRUE(loaded) << loaded.error();
        EXPECT_EQ(loaded->ingame.size(), 65536u);
        // A real disk image is taken even when it is named like an archive.
        const auto renamed = dir_ / (std::string(name) + ".zip");
        fs::rename(dir_ / name, renamed);
        EXPECT_EQ(firstrun::import_disk_image(renamed, folder), std::nullopt);
    }
}

TEST_F(ImportGame, ZipHoldingTheDiskIsRefusedAsAnArchive) {
    const auto archive = zip_holding("game.d64", testkit::game_d64());
    write(dir_ / "game.zip", archive);
    write(dir_ / "renamed.d64", archive);
    for (const char* name : {"game.zip", "renamed.d64"}) {
        SCOPED_TRACE(name);
        testing::internal::CaptureStderr();
        EXPECT_EQ(
            import(dir_ / name),
            DiskProblem("That is a ZIP archive.", "Unpack it, then choose the disk image inside."));
        testing::internal::GetCapturedStderr();
    }
    EXPECT_FALSE(fs::exists(data_));
}

TEST_F(ImportGame, ModifiedCopyNamesBothDigests) {
    testkit::TestGame game;
    game.set_byte(0x3000, static_cast<std::uint8_t>(game.byte(0x3000) ^ 0xFF));
    write(dir_ / "hack.d64", testkit::game_d64(game));
    testing::internal::CaptureStderr();
    const auto found = import(dir_ / "hack.d64");
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title, "This is a modified or cracked version.");
    EXPECT_EQ(found->hint, "Use an unmodified disk image.");
    EXPECT_NE(found->detail.find("file 1 SHA-256 "), std::string::npos) << found->detail;
    EXPECT_NE(found->detail.find("expected "), std::string::npos) << found->detail;
    EXPECT_EQ(err.rfind("morvi-app: disk image not accepted: modified or cracked version", 0), 0u);
}

TEST_F(ImportGame, FailedReimportLeavesTheOldFolderValid) {
    const auto disk = game_d64();
    ASSERT_EQ(import(disk), std::nullopt);
    // A folder where the first ".part" file would go makes the write fail before any rename.
    fs::create_directories(data_ / "atg.prg.part" / "inside");
    testing::internal::CaptureStderr();
    const auto found = import(disk);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(found);
    EXPECT_EQ(*found,
              DiskProblem("Could not save the game data.", "Check free space and permissions.",
                          "(folder " + data_.string() + ": Is a directory)"));
    EXPECT_EQ(err, "morvi-app: could not write the data folder: cannot write " +
                       (data_ / "atg.prg.part").string() + ": Is a directory\n");
    EXPECT_TRUE(derive::verify_folder(data_).empty());
}

// A data file kept elsewhere and linked into the folder stays a link through a new import:
// the file it names gets the new bytes and keeps its mode.
TEST_F(ImportGame, ALinkedDataFileStaysALink) {
    const auto disk = game_d64();
    ASSERT_EQ(import(disk), std::nullopt);
    const auto kept = dir_ / "kept" / "atg.prg";
    fs::create_directories(kept.parent_path());
    fs::rename(data_ / "atg.prg", kept);
    write(kept, Bytes{1, 2, 3});
    fs::permissions(kept, fs::perms(0640));
    fs::create_symlink(kept, data_ / "atg.prg");

    ASSERT_EQ(import(disk), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(data_ / "atg.prg"));
    EXPECT_TRUE(derive::verify_folder(data_).empty());
    EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_TRUE(part_files(data_).empty());
    EXPECT_TRUE(part_files(kept.parent_path()).empty());
}

// What stands at a data file's ".part" name, a link to a file of the user's or a named pipe,
// goes as a name: the import neither writes through the link nor waits on the pipe, the linked
// file stays as it was, and the data file is a file of its own that holds the data.
TEST_F(ImportGame, WhatStandsAtAPartFilesNameIsNeitherFollowedNorWaitedOn) {
    const auto disk = game_d64();
    const auto mine = dir_ / "notes.txt";
    write(mine, Bytes{'m', 'i', 'n', 'e'});
    const std::pair<const char*, std::function<void(const fs::path&)>> cases[] = {
        {"a link to a file of the user's",
         [&](const fs::path& at) { fs::create_symlink(mine, at); }},
        {"a named pipe", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(data_);
        fs::create_directories(data_);
        make(data_ / "ingame.bin.part");
        ASSERT_EQ(import(disk), std::nullopt);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data_ / "ingame.bin")));
        EXPECT_TRUE(derive::verify_folder(data_).empty());
        EXPECT_TRUE(part_files(data_).empty());
        EXPECT_TRUE(test_files::read_text(mine) == "mine") << "the linked file was written into";
    }
}

TEST_F(ImportGame, ReadOnlyFolderNamesTheFolderAndTheReason) {
    const auto disk = game_d64();
    fs::create_directories(data_);
    fs::permissions(data_, fs::perms::owner_read | fs::perms::owner_exec);
    testing::internal::CaptureStderr();
    std::optional<DiskProblem> found;
    with_file_permissions_binding([&] { found = import(disk); });
    testing::internal::GetCapturedStderr();
    fs::permissions(data_, fs::perms::owner_all);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title, "Could not save the game data.");
    EXPECT_EQ(found->detail, "(folder " + data_.string() + ": Permission denied)");
}

TEST_F(ImportGame, ConcurrentImportsIntoOneFolderTakeTurns) {
    const auto disk = game_d64();
    std::array<std::optional<DiskProblem>, 4> results;
    std::vector<std::thread> threads;
    for (auto& result : results) {
        threads.emplace_back([&result, &disk, this] { result = import(disk); });
    }
    for (auto& t : threads) t.join();
    for (const auto& result : results) EXPECT_EQ(result, std::nullopt);
    EXPECT_TRUE(derive::verify_folder(data_).empty());
    EXPECT_TRUE(part_files(data_).empty());
}

// Another run that keeps the data folder locked past the wait (an import that hung) fails this
// one as a folder that could not be written, and nothing is written into it.
TEST_F(ImportGame, AFolderLockedPastTheWaitCouldNotBeWritten) {
    using namespace std::chrono_literals;
    const auto disk = game_d64();
    fs::create_directories(data_);
    const auto other = fileio::FolderLock::take(data_, 1s);
    ASSERT_TRUE(other) << other.error();
    testing::internal::CaptureStderr();
    const auto found = firstrun::import_disk_image(disk, data_, 20ms);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string why = "another program kept the folder locked for 20 ms";
    EXPECT_EQ(found,
              DiskProblem("Could not save the game data.", "Check free space and permissions.",
                          "(folder " + data_.string() + ": " + why + ")"));
    EXPECT_EQ(err, "morvi-app: could not write the data folder: cannot lock the data folder " +
                       data_.string() + ": " + why + "\n");
    EXPECT_TRUE(testkit::names_in(data_).empty());
}

TEST_F(ImportGame, WorkerSendsOneReportAndSurvivesALeftScreen) {
    const auto disk = game_d64();
    {
        auto [sender, receiver] = morvi::make_channel<FirstRunReport>();
        std::thread(firstrun::import_worker, std::move(sender), dir_ / "none.d64", data_).join();
        auto polled = receiver.poll();
        ASSERT_EQ(polled.state, morvi::PollState::Ready);
        EXPECT_EQ(*polled.value, (std::vector<std::string>{"COULD NOT FIND THAT FILE", "",
                                                           "CHECK THE PATH OR DROP IT HERE"}));
        EXPECT_EQ(receiver.poll().state, morvi::PollState::Closed);
    }
    auto [sender, receiver] = morvi::make_channel<FirstRunReport>();
    receiver = morvi::make_channel<FirstRunReport>().second;  // the screen was left
    std::thread(firstrun::import_worker, std::move(sender), disk, data_).join();
    EXPECT_TRUE(derive::verify_folder(data_).empty());
}
