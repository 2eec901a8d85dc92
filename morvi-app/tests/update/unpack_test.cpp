// The program taken out of a release package: which entry of a ZIP or gzip-compressed tar
// archive counts, the damaged and missing cases, and the size limit on the recorded size and
// while reading.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "morvi/app/update.hpp"
#include "morvi/testkit/text_bytes.hpp"
#include "package.hpp"

namespace {

using update_test::Entry;
using update_test::Kind;
using Bytes = update::Bytes;

constexpr std::string_view zip_name = "morvi-port-1.2.0-windows-x86_64.zip";
constexpr std::string_view tar_name = "morvi-port-1.2.0-linux-x86_64.tar.gz";
// The expected texts: missing and too_big must match the whole message, while damaged and
// unreadable are only prefixes, since a library's reason follows them.
const std::string missing = "the download looks wrong (morvi-app is missing in it)";
const std::string too_big = "the download looks wrong (the program in it is too big)";
const std::string damaged = "the download is damaged: ";
const std::string unreadable = "could not unpack the download: ";

// What a case expects: the program's bytes, or a failure whose message begins with a text.
struct Expect {
    std::optional<std::string> program;
    std::string failure_start;
};
// found expects these program bytes; fails expects a failure whose message begins with the given
// text.
Expect found(std::string data) { return {std::move(data), {}}; }
Expect fails(std::string start) { return {std::nullopt, std::move(start)}; }

struct UnpackCase {
    const char* name;
    std::string_view package_name;
    Bytes package;
    Expect expect;
    // Defaults to the program's own size limit. Some cases lower it to test the limit while
    // reading.
    std::size_t limit = update::max_program_bytes;
};

void check(const UnpackCase& c) {
    SCOPED_TRACE(c.name);
    // The name of the entry to look for is always "morvi-app".
    const auto got = update::extract_program(c.package_name, c.package, "morvi-app", c.limit);
    if (c.expect.program) {
        ASSERT_TRUE(got) << std::get<install_outcome::Failed>(got.error()).message;
        EXPECT_EQ(std::string(got->begin(), got->end()), *c.expect.program);
        return;
    }
    ASSERT_FALSE(got);
    const auto* failed = std::get_if<install_outcome::Failed>(&got.error());
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->message.starts_with(c.expect.failure_start)) << failed->message;
    if (c.expect.failure_start == missing || c.expect.failure_start == too_big) {
        EXPECT_EQ(failed->message, c.expect.failure_start);
    }
}

Bytes zip(const std::vector<Entry>& entries) { return update_test::zip_package(entries); }

// A ZIP archive whose first entry is marked encrypted in both of its headers.
Bytes zip_with_encrypted_first_entry() {
    // Two entries are used, so the flagged entry comes before the program.
    Bytes bytes = zip({{"readme.txt", "read me"}, {"morvi-app", "NEW"}});
    bytes[6] |= 1;                                       // local header flags
    bytes[update_test::central_header(bytes) + 8] |= 1;  // central directory flags
    return bytes;
}

// A ZIP archive whose central directory claims an uncompressed size for its program.
Bytes zip_claiming(std::uint32_t size) {
    // Only the size recorded in the central directory changes; the stored data is still "NEW".
    Bytes bytes = zip({{"morvi-app", "NEW"}});
    update_test::put_u32(bytes, update_test::central_header(bytes) + 24, size);
    return bytes;
}

// Archives are told apart by the exact lower-case ending of their name, so ".ZIP" is read as gzip
// and tar and fails as damaged. A name that climbs above the root, an absolute name or a drive
// name never matches, while "a/../morvi-app" does. A backslash separates folders. Links and
// folders are passed over, the first match wins, case must match exactly, and an encrypted entry
// before the program fails the whole archive.
TEST(Unpack, ZipEntriesCountOnlyAsSafeFilesNamedLikeTheProgram) {
    const std::vector<UnpackCase> cases = {
        {"in a folder", zip_name,
         zip({{"morvi-port-1.2.0/", "", Kind::Folder},
              {"morvi-port-1.2.0/readme.txt", "read me"},
              {"morvi-port-1.2.0/morvi-app", "NEW"}}),
         found("NEW")},
        {"leading out of the root", zip_name, zip({{"../morvi-app", "EVIL"}}), fails(missing)},
        {"out of the root after a folder", zip_name, zip({{"a/../../morvi-app", "EVIL"}}),
         fails(missing)},
        {"back into the root", zip_name, zip({{"a/../morvi-app", "NEW"}}), found("NEW")},
        {"absolute", zip_name, zip({{"/morvi-app", "EVIL"}}), fails(missing)},
        {"a drive", zip_name, zip({{"C:morvi-app", "EVIL"}}), fails(missing)},
        {"a symbolic link is passed over", zip_name,
         zip({{"morvi-app", "/bin/sh", Kind::Link}, {"bin/morvi-app", "NEW"}}), found("NEW")},
        {"a folder of that name", zip_name, zip({{"morvi-app/", "", Kind::Folder}}),
         fails(missing)},
        {"the first of two", zip_name, zip({{"a/morvi-app", "FIRST"}, {"b/morvi-app", "SECOND"}}),
         found("FIRST")},
        {"case differs", zip_name, zip({{"MORVI-APP", "NEW"}}), fails(missing)},
        {"backslash folders", zip_name, zip({{"dir\\morvi-app", "NEW"}}), found("NEW")},
        {"an empty program is given back", zip_name, zip({{"morvi-app", ""}}), found("")},
        {"encrypted entry before the program", zip_name, zip_with_encrypted_first_entry(),
         fails(damaged)},
        {"upper-case ending is read as gzip and tar", "morvi-port-1.2.0-windows-x86_64.ZIP",
         zip({{"morvi-app", "NEW"}}), fails(damaged)},
        {"not a ZIP archive", zip_name, testkit::text_bytes("no archive here"), fails(damaged)},
        {"recorded size over the limit", zip_name, zip_claiming(0x20000001), fails(too_big)},
        {"recorded size at the limit, then read", zip_name, zip_claiming(0x20000000),
         fails(unreadable)},
        {"read up to a smaller limit", zip_name, zip({{"morvi-app", "abcd"}}), found("abcd"), 4},
        {"one byte over a smaller limit", zip_name, zip({{"morvi-app", "abcd"}}), fails(too_big),
         3},
    };
    // In the limit cases, 0x20000001 fails on the recorded size alone, while 0x20000000 passes
    // that check and then fails while reading. Limits of 4 and 3 show a program exactly at the
    // limit is accepted and one byte more is not.
    for (const auto& c : cases) check(c);
}

// Builds a gzip-compressed tar, GNU form unless another is given.
Bytes tar(const std::vector<Entry>& entries,
          update_test::TarForm form = update_test::TarForm::Gnu) {
    return update_test::tar_gz_package(entries, form);
}

// A tar archive of one header that claims a size, with the two end blocks, gzip-compressed.
Bytes tar_claiming(std::uint64_t size) {
    Bytes bytes = update_test::tar_header_claiming("morvi-app", size);
    return update_test::gzip_raw(bytes);
}

// Entries match by their last path component, whether the path comes from a GNU long-name record
// or a pax path record. A link named morvi-app matches first and gives back empty bytes. A tar
// without gzip and a ZIP archive under a tar name both fail as damaged.
TEST(Unpack, TarEntriesAreFoundByTheirLastPathComponent) {
    // 120 characters push the path past the 100-byte name field of a tar header, so a long-name
    // record is needed.
    const std::string long_folder(120, 'x');
    // A program that does not compress, so that the cut falls into its data.
    std::string noise(200'000, '\0');
    // Fills the program with pseudo-random bytes from a fixed seed, taking the top eight bits of
    // the state for each byte. The bytes do not compress, so halving the archive cuts into the
    // program's own data.
    std::uint32_t state = 12345;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    Bytes truncated = tar({{"morvi-app", noise}});
    truncated.resize(truncated.size() / 2);
    // A header for an empty program followed by the two zero end blocks, left uncompressed.
    Bytes plain_tar = update_test::tar_header_claiming("morvi-app", 0);
    plain_tar.resize(plain_tar.size() + 1024, 0);
    const std::vector<UnpackCase> cases = {
        {"in a folder", tar_name,
         tar({{"morvi-port-1.2.0/", "", Kind::Folder},
              {"morvi-port-1.2.0/readme.txt", "read me"},
              {"morvi-port-1.2.0/morvi-app", "NEW"}}),
         found("NEW")},
        {"GNU long name", tar_name, tar({{long_folder + "/morvi-app", "LONG"}}), found("LONG")},
        {"pax path", tar_name,
         tar({{long_folder + "/morvi-app", "PAX"}}, update_test::TarForm::Pax), found("PAX")},
        {"the first of two", tar_name, tar({{"a/morvi-app", "FIRST"}, {"b/morvi-app", "SECOND"}}),
         found("FIRST")},
        {"case differs", tar_name, tar({{"MORVI-APP", "NEW"}}), fails(missing)},
        {"a link of that name is the first match and empty", tar_name,
         tar({{"morvi-app", "/bin/sh", Kind::Link}, {"b/morvi-app", "NEW"}}), found("")},
        {"a tar archive without gzip", tar_name, plain_tar, fails(damaged)},
        {"a ZIP archive", tar_name, zip({{"morvi-app", "NEW"}}), fails(damaged)},
        {"recorded size over the limit", tar_name, tar_claiming(0x20000001), fails(too_big)},
        {"recorded size at the limit, then read", tar_name, tar_claiming(0x20000000),
         fails(unreadable)},
        {"cut in the middle of the program", tar_name, truncated, fails(unreadable)},
        {"read up to a smaller limit", tar_name, tar({{"morvi-app", "abcd"}}), found("abcd"), 4},
        {"one byte over a smaller limit", tar_name, tar({{"morvi-app", "abcd"}}), fails(too_big),
         3},
    };
    for (const auto& c : cases) check(c);
}

}  // namespace
