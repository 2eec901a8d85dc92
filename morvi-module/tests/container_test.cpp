// The module file: reading with its limits and messages in their order, the manifest rules,
// disk-file names, and the writer's fixed bytes.
#include "morvi/module/container.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "morvi/base/fileio.hpp"
#include "morvi/testkit/text_bytes.hpp"
#include "raw_zip.hpp"

namespace {

using rawzip::Bytes;
using rawzip::Member;
using testkit::text_bytes;

// The base value every manifest carries; read-back tests compare meta.base with it.
const std::string base_digest(64, 'a');

// Builds a format-1 manifest with name "Hop" and the base, and appends extra fields after a comma.
// Fields may repeat a key: disk_zip adds "format":2 after the first "format":1, and the cases
// expect a format-2 module, so the later key is the one the reader keeps.
std::string manifest(std::string_view fields) {
    return "{\"format\":1,\"name\":\"Hop\",\"base\":\"" + base_digest + "\"" +
           (fields.empty() ? "" : ",") + std::string(fields) + "}";
}

// An archive of a manifest text, a one-byte title patch and further members.
Bytes module_zip(std::string_view manifest_text, std::vector<Member> more = {}) {
    // Every archive gets the manifest first and a one-byte f_2.bps. A read stops at "the module
    // contains no patch" only when a case builds its archive itself.
    std::vector<Member> members{{"module.json", text_bytes(manifest_text)}, {"f_2.bps", {1}}};
    members.insert(members.end(), more.begin(), more.end());
    return rawzip::archive(members);
}

// A format-2 archive with the given members beside its manifest and patch.
Bytes disk_zip(std::vector<Member> more) {
    // The engine "b" is valid (lowercase, 1 to 16 characters), so faults from these archives come
    // from the added members.
    return module_zip(manifest("\"engine\":\"b\",\"format\":2"), std::move(more));
}

// Empty text means the read succeeded.
std::string error_of(const morvi::Result<Module>& r) { return r ? "" : r.error(); }

std::string repeat(std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

// A stored member that pads the archive to an exact size.
Bytes padded_zip(std::size_t total) {
    // The first archive, with an empty pad, measures the fixed overhead. The second fills the pad
    // with total minus that overhead, so the result is exactly total bytes long; total must not be
    // below the overhead.
    const Bytes without = module_zip(manifest(""), {{"pad", {}}});
    return module_zip(manifest(""), {{"pad", Bytes(total - without.size(), 0x55)}});
}

struct ReadCase {
    const char* what;
    Bytes file;
    std::string error;  // empty: the read succeeds
};

TEST(ModuleRead, FaultsGiveTheirMessagesInOrder) {
    // Two million zero bytes deflate to a small member yet inflate far past the member limit.
    const Bytes zeros(2'000'000, 0);
    // Seventeen escapes decode to a 17-byte name, one more than the 16 that "name of 16 escapes"
    // shows to pass.
    const std::string too_long_name = "files/" + repeat("%41", 17);
    // The file size is checked first: 1048576 bytes pass and 1048577 are refused. Both a "PK" text
    // and an empty file are bad ZIPs. The manifest name must match in case. Whitespace after the
    // JSON is accepted. An empty title patch counts as present. A member inflating past the limit
    // is refused whether its declared size is honest or hides as 100, while one of exactly 1048576
    // bytes passes.
    const ReadCase cases[] = {
        {"exactly 1 MiB", padded_zip(1048576), ""},
        {"one byte more", padded_zip(1048577), "module file is larger than 1 MB"},
        {"not a zip", text_bytes("PK nothing else"),
         "not a ROM module (bad ZIP): Not a zip archive"},
        {"empty file", {}, "not a ROM module (bad ZIP): Not a zip archive"},
        {"manifest named in capitals",
         rawzip::archive({{"Module.json", text_bytes(manifest(""))}, {"f_2.bps", {1}}}),
         "not a ROM module (module.json is missing)"},
        {"manifest with line breaks after it", module_zip(manifest("") + "\r\n\n\t "), ""},
        {"manifest is an array", module_zip("[]"), "module.json must be an object"},
        {"manifest alone", rawzip::archive({{"module.json", text_bytes(manifest(""))}}),
         "the module contains no patch"},
        {"empty title patch",
         rawzip::archive({{"module.json", text_bytes(manifest(""))}, {"f_2.bps", {}}}), ""},
        {"empty in-game patch, deflated",
         rawzip::archive({{"module.json", text_bytes(manifest(""))}, {"ingame.bps", {}, true}}),
         ""},
        {"encrypted patch", module_zip(manifest(""), {{"ingame.bps", {1, 2}, false, 1}}),
         "cannot read ingame.bps: No password provided"},
        {"patch with a wrong CRC", module_zip(manifest(""), {{"ingame.bps", {1, 2}, true, 0, 7}}),
         "cannot read ingame.bps: CRC error"},
        {"inflate bomb, size declared", module_zip(manifest(""), {{"ingame.bps", zeros, true}}),
         "ingame.bps is too large"},
        {"inflate bomb, size hidden",
         module_zip(manifest(""), {{"ingame.bps", zeros, true, 0, std::nullopt, 100}}),
         "ingame.bps is too large"},
        {"member of exactly 1 MiB",
         module_zip(manifest(""), {{"ingame.bps", Bytes(1048576, 0), true}}), ""},
        {"format 1 ignores an encrypted other member",
         module_zip(manifest(""), {{"files/A", {1}, false, 1}, {"x/../y", {2}, false, 1}}), ""},
        {"format 2 opens every member", disk_zip({{"notes/x", {1}, false, 1}}),
         "cannot read the module: No password provided"},
        {"disk file member without a name", disk_zip({{"files/", {}}}),
         "bad disk file entry name \"files/\""},
        {"escape cut short", disk_zip({{"files/%4", {}}}), "bad disk file entry name \"files/%4\""},
        {"escape not hexadecimal", disk_zip({{"files/%zz", {}}}),
         "bad disk file entry name \"files/%zz\""},
        {"two names for one file", disk_zip({{"files/%41", {1}}, {"files/A", {2}}}),
         "two disk files have the same name"},
        {"name of 17 bytes", disk_zip({{too_long_name, {}}}),
         "disk file name too long: \"" + too_long_name + "\""},
        {"name of 16 escapes", disk_zip({{"files/" + repeat("%41", 16), {}}}), ""},
        {"disk file of 32768 bytes", disk_zip({{"files/A", Bytes(32768, 7)}}), ""},
        {"disk file of 32769 bytes", disk_zip({{"files/A\tB", Bytes(32769, 7)}}),
         "disk file \"files/A\\tB\" is too large"},
        {"broken disk member passes its read fault", disk_zip({{"files/A", {1}, true, 0, 9}}),
         "cannot read files/A: CRC error"},
        {"names quoted with escapes", disk_zip({{std::string("files/\"\\\r\n\x01%", 12), {}}}),
         "bad disk file entry name \"files/\\\"\\\\\\r\\n\\u{1}%\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = container::read_module(c.file);
        EXPECT_EQ(error_of(read), c.error);
    }
}

// Sixteen files of 32768 bytes, 524288 in all, are accepted. One more byte in a seventeenth file
// goes over the total even though each file is within its own limit.
TEST(ModuleRead, DiskDataAddsUpToItsLimit) {
    std::vector<Member> full;
    for (char c = 'A'; c < 'A' + 16; ++c)
        full.push_back({std::string("files/") + c, Bytes(32768, 1)});
    EXPECT_EQ(error_of(container::read_module(disk_zip(full))), "");
    full.push_back({"files/Z", {1}});
    EXPECT_EQ(error_of(container::read_module(disk_zip(full))),
              "the disk files of the module are too large");
}

// All 256 one-byte names are distinct, so only the count limit can refuse. The 257 in the message
// shows every file is read before the count is judged.
TEST(ModuleRead, AtMost256DiskFilesCountedAfterReading) {
    std::vector<Member> files;
    for (int i = 0; i < 256; ++i)
        files.push_back({container::encode_entry_name({{static_cast<std::uint8_t>(i)}}), {}});
    EXPECT_EQ(error_of(container::read_module(disk_zip(files))), "");
    files.push_back({"files/AB", {}});
    EXPECT_EQ(error_of(container::read_module(disk_zip(files))),
              "too many disk files (257, at most 256)");
}

struct ManifestCase {
    const char* what;
    std::string json;
    std::string error;
};

TEST(ModuleRead, ManifestFaults) {
    const std::string base = "\"base\":\"" + base_digest + "\"";
    // A format counts as present only as a JSON non-negative integer: 1.0, -1, "1" and null all
    // read as missing, while 0 and 3 are present but unsupported. A name of a space, U+3000 and a
    // tab counts as empty. Yet the leading space of " " plus 24 letters counts toward 25
    // characters. Lengths count characters, not bytes, so 24 two-byte é pass. An engine fault is
    // reported before a name fault, and a missing name before a missing base.
    const ManifestCase cases[] = {
        {"second value after it", manifest("") + " {}", "module.json is not valid JSON: "},
        {"byte-order mark", "\xEF\xBB\xBF" + manifest(""), "module.json is not valid JSON: "},
        {"format 1.0", "{\"format\":1.0,\"name\":\"x\"," + base + "}",
         "module.json: \"format\" is missing"},
        {"format -1", "{\"format\":-1,\"name\":\"x\"," + base + "}",
         "module.json: \"format\" is missing"},
        {"format as text", "{\"format\":\"1\",\"name\":\"x\"," + base + "}",
         "module.json: \"format\" is missing"},
        {"format null", "{\"format\":null,\"name\":\"x\"," + base + "}",
         "module.json: \"format\" is missing"},
        {"no format", "{\"name\":\"x\"," + base + "}", "module.json: \"format\" is missing"},
        {"format 0", "{\"format\":0,\"name\":\"x\"," + base + "}", "unsupported module format 0"},
        {"format 3", "{\"format\":3,\"name\":\"x\"," + base + "}", "unsupported module format 3"},
        {"author a number", manifest("\"author\":5"),
         "module.json: \"author\" is missing or not a string"},
        {"description an array", manifest("\"description\":[]"),
         "module.json: \"description\" is missing or not a string"},
        {"engine in capitals", manifest("\"engine\":\"B\""),
         "module engine must be 1 to 16 lowercase letters or digits"},
        {"engine of 17", manifest("\"engine\":\"" + std::string(17, 'a') + "\""),
         "module engine must be 1 to 16 lowercase letters or digits"},
        {"empty name", "{\"format\":1,\"name\":\"\"," + base + "}", "the module needs a name"},
        {"blank name", "{\"format\":1,\"name\":\" \\u3000\\t\"," + base + "}",
         "the module needs a name"},
        {"no name", "{\"format\":1," + base + "}",
         "module.json: \"name\" is missing or not a string"},
        {"neither name nor base", "{\"format\":1}",
         "module.json: \"name\" is missing or not a string"},
        {"no base", "{\"format\":1,\"name\":\"x\"}",
         "module.json: \"base\" is missing or not a string"},
        {"base null", "{\"format\":1,\"name\":\"x\",\"base\":null}",
         "module.json: \"base\" is missing or not a string"},
        {"engine fault before name fault",
         "{\"format\":1,\"name\":\"\",\"engine\":\"B\"," + base + "}",
         "module engine must be 1 to 16 lowercase letters or digits"},
        {"name of a space and 24 letters",
         "{\"format\":1,\"name\":\" " + std::string(24, 'x') + "\"," + base + "}",
         "module name is too long (25 characters, at most 24)"},
        {"author of 25", manifest("\"author\":\"" + std::string(25, 'a') + "\""),
         "module author is too long (25 characters, at most 24)"},
        {"version of 13", manifest("\"version\":\"" + std::string(13, 'v') + "\""),
         "module version is too long (13 characters, at most 12)"},
        {"description of 201", manifest("\"description\":\"" + std::string(201, 'd') + "\""),
         "module description is too long (201 characters, at most 200)"},
        {"url of 201", manifest("\"url\":\"" + std::string(201, 'u') + "\""),
         "module url is too long (201 characters, at most 200)"},
        {"name of 24 two-byte characters",
         "{\"format\":1,\"name\":\"" + repeat("\xC3\xA9", 24) + "\"," + base + "}", ""},
        {"description of 200", manifest("\"description\":\"" + std::string(200, 'd') + "\""), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = container::read_module(module_zip(c.json));
        const std::string error = error_of(read);
        // Messages ending in ": " are followed by the JSON parser's own text, so only the prefix
        // is fixed, and some detail must follow it.
        if (c.error.ends_with(": ")) {
            EXPECT_TRUE(error.starts_with(c.error)) << error;
            EXPECT_GT(error.size(), c.error.size());
        } else {
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST(ModuleRead, OptionalTextsAndOddValues) {
    const auto read = container::read_module(module_zip(
        manifest("\"author\":null,\"url\":5,\"engine\":\"\",\"version\":\"1.0\",\"other\":[1],"
                 "\"description\":\"a\\u00e9\\n\"")));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->meta.author, "");
    EXPECT_EQ(read->meta.url, std::nullopt);
    EXPECT_EQ(read->meta.engine, std::nullopt);
    EXPECT_EQ(read->meta.version, "1.0");
    EXPECT_EQ(read->meta.description, "a\xC3\xA9\n");
    EXPECT_EQ(read->meta.base, base_digest);

    // An empty url string is read as absent, like a missing one.
    const auto empty_url = container::read_module(module_zip(manifest("\"url\":\"\"")));
    ASSERT_TRUE(empty_url);
    EXPECT_EQ(empty_url->meta.url, std::nullopt);
}

TEST(ModuleRead, MembersByExactNameOnly) {
    // Only exact member names count: "Readme.txt" is passed over for "readme.txt", and
    // "dir/ingame.bps" leaves ingame_bps absent. The three broken sequences are a stray 0xFF, 0xC3
    // followed by a space, and 0xE2 0x82 cut off at the end.
    const auto read = container::read_module(
        module_zip(manifest(""), {{"Readme.txt", text_bytes("no")},
                                  {"readme.txt", text_bytes("ok \xFF\xC3 \xE2\x82")},
                                  {"dir/ingame.bps", {9}}}));
    ASSERT_TRUE(read) << read.error();
    // Each broken sequence becomes one replacement character.
    EXPECT_EQ(read->readme, "ok \xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD");
    EXPECT_EQ(read->ingame_bps, std::nullopt);
    EXPECT_EQ(read->f2_bps, Bytes{1});
}

TEST(ModuleRead, Format1IgnoresDiskFilesAndStaysFormat1) {
    // A files/ member in a format-1 module is neither read as a disk file nor refused, and writing
    // the module back keeps it format 1.
    const auto read = container::read_module(module_zip(manifest(""), {{"files/A", {1, 2}}}));
    ASSERT_TRUE(read) << read.error();
    EXPECT_TRUE(read->disk_files.empty());
    const auto again = container::read_module(container::write_module(*read));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->meta.format, 1u);
    EXPECT_TRUE(again->disk_files.empty());
}

TEST(ModuleRead, DiskFileNamesDecodeAndSort) {
    // A name that is not UTF-8 is read as code page 437; "../" is only bytes of a disk name.
    const auto read = container::read_module(disk_zip({{"files/b", {2}},
                                                       {"files/%+5", {5}},
                                                       {"files/\x8E", {8}},
                                                       {"files/../x", {3}},
                                                       {"files/a%2fB%3A", {1}},
                                                       {"files/ba", {4}}}));
    ASSERT_TRUE(read) << read.error();
    std::vector<std::pair<std::string, Bytes>> got;
    for (const auto& f : read->disk_files)
        got.emplace_back(std::string(f.name.begin(), f.name.end()), f.data);
    // Names are decoded: "%+5" becomes byte 5, "%2f" and "%3A" become "/" and ":" in either hex
    // case, and 0x8E becomes Ä as C3 84. The files come back sorted by the decoded bytes: 0x05,
    // '.', 'a', 'b', "ba", then 0xC3.
    const std::vector<std::pair<std::string, Bytes>> expected{
        {"\x05", {5}}, {"../x", {3}}, {"a/B:", {1}}, {"b", {2}}, {"ba", {4}}, {"\xC3\x84", {8}}};
    EXPECT_EQ(got, expected);
}

struct DecodeCase {
    std::string_view member;
    std::optional<std::string> name;
};

TEST(ModuleNames, DecodeEntryName) {
    // "%" takes two hex digits in either case and "%+" takes one. A trailing or doubled "%", an
    // empty name after "files/" and any other prefix are refused. "%00" yields a zero byte inside
    // the name.
    const DecodeCase cases[] = {
        {"files/LEVEL%201", "LEVEL 1"},
        {"files/%41", "A"},
        {"files/%4a%4A", "JJ"},
        {"files/%+5", "\x05"},
        {"files/%+z", {}},
        {"files/%4", {}},
        {"files/%zz", {}},
        {"files/%", {}},
        {"files/", {}},
        {"file/A", {}},
        {"files/100%", {}},
        {"files/%%41", {}},
        {"files/a%00b", std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        const auto decoded = container::decode_entry_name(c.member);
        ASSERT_EQ(decoded.has_value(), c.name.has_value());
        if (decoded) {
            EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.name);
        }
    }
}

TEST(ModuleNames, EncodeEscapesTheUnsafeBytes) {
    // Space, '%', '/', ':', backslash, 0x7F, 0xA0 and 0x00 are escaped as uppercase two-digit hex,
    // while 'A', '-', '~' and '!' stay as they are; decoding gives the same bytes back.
    const Bytes name{0x20, 0x25, 0x2F, 0x3A, 0x5C, 0x7F, 0xA0, 0x00, 'A', '-', '~', 0x21};
    const std::string member = container::encode_entry_name(name);
    EXPECT_EQ(member, "files/%20%25%2F%3A%5C%7F%A0%00A-~!");
    EXPECT_EQ(container::decode_entry_name(member), name);
}

TEST(ModuleMetaRules, NewManifestAndRules) {
    // create sets format 1, leaves base empty and url and engine absent, and check_meta accepts
    // that. It then refuses format 5 and an empty engine, and accepts the engine "b2" in format 2.
    auto meta = ModuleMeta::create("Hop", "me", "1", "a hack");
    EXPECT_EQ(meta.format, 1u);
    EXPECT_EQ(meta.base, "");
    EXPECT_EQ(meta.url, std::nullopt);
    EXPECT_EQ(meta.engine, std::nullopt);
    EXPECT_TRUE(container::check_meta(meta));

    meta.format = 5;
    EXPECT_EQ(container::check_meta(meta).error(), "unsupported module format 5");
    meta.format = 2;
    meta.engine = "";
    EXPECT_EQ(container::check_meta(meta).error(),
              "module engine must be 1 to 16 lowercase letters or digits");
    meta.engine = "b2";
    meta.url = "";  // a present but empty url is the writer's caller's business
    EXPECT_TRUE(container::check_meta(meta));
}

// The module of the golden file: every member kind, names that need escapes.
Module golden_module() {
    // The disk names contain a space, ':' and '/', and the bytes 0x01 and 0xA0, so each needs
    // escapes. ingame_bps holds seven bytes without a footer, which read_module accepts as stored.
    Module m;
    m.meta = ModuleMeta::create("Golden Hop", "morvi", "1.0", "the writer's fixed bytes");
    m.meta.base = base_digest;
    m.meta.engine = "b";
    m.meta.url = "https://example.invalid/hop";
    m.ingame_bps = Bytes{'B', 'P', 'S', '1', 0x80, 0x80, 0x80};
    m.f2_bps = Bytes{};
    m.readme = "Golden \xC3\xA9 readme\n";
    m.disk_files = {{text_bytes("LEVEL 1"), Bytes(300, 0x11)},
                    {text_bytes("A:B/C"), text_bytes("disk file")},
                    {{0x01, 0xA0}, {}}};
    return m;
}

// MORVI_MODULE_TEST_DATA must be defined by the build as the directory holding golden.mrom.
std::filesystem::path golden_path() {
    return std::filesystem::path(MORVI_MODULE_TEST_DATA) / "golden.mrom";
}

TEST(ModuleWrite, GoldenFileNeverChanges) {
    const Bytes written = container::write_module(golden_module());
    const auto golden = morvi::read_file(golden_path());
    // On a mismatch or a missing golden file, the written bytes go to golden.mrom.actual under
    // MORVI_TEST_TMP, or the system temp directory when it is unset, and the test fails. The last
    // check writes a second time and requires identical bytes.
    if (!golden || written != *golden) {
        // Left for review: a changed writer means every installed module file changes too.
        const char* tmp = std::getenv("MORVI_TEST_TMP");
        const auto actual =
            (tmp != nullptr ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path()) /
            "golden.mrom.actual";
        ASSERT_TRUE(fileio::write_atomic(actual, written));
        ADD_FAILURE() << "the writer's bytes changed; they are in " << actual;
    }
    EXPECT_EQ(container::write_module(golden_module()), written);
}

TEST(ModuleWrite, FixedHeaderFieldsInEveryMember) {
    const auto entries = rawzip::directory(container::write_module(golden_module()));
    std::vector<std::string> names;
    // Every member must carry the same fixed date, time, mode, flags and method 8 (deflate), so
    // the archive's bytes depend only on the module's content.
    for (const auto& e : entries) {
        SCOPED_TRACE(e.name);
        names.push_back(e.name);
        EXPECT_EQ(e.date, 0x0021);  // 1980-01-01
        EXPECT_EQ(e.time, 0x0000);  // 00:00:00
        // 0100644 is octal: a regular file with mode 644, placed in the top 16 bits of the
        // external attributes as ZIP does for Unix.
        EXPECT_EQ(e.external, 0100644u << 16);
        EXPECT_EQ(e.method, 8);
        EXPECT_EQ(e.flags, 0);
        EXPECT_EQ(e.made_by >> 8, 3);  // Unix, so the mode counts
        EXPECT_EQ(e.extra_length, 0);
        EXPECT_EQ(e.comment_length, 0);
    }
    // Members come as manifest, ingame.bps, f_2.bps and readme.txt, then disk files ordered by
    // member name, where '%' (0x25) sorts before 'A' and 'L'.
    const std::vector<std::string> expected{"module.json",    "ingame.bps",   "f_2.bps",
                                            "readme.txt",     "files/%01%A0", "files/A%3AB%2FC",
                                            "files/LEVEL%201"};
    EXPECT_EQ(names, expected);
}

TEST(ModuleWrite, ManifestIsCompactWithSortedKeys) {
    Module m = golden_module();
    m.meta.description = "quote \" slash / tab \t \xC3\xA9";
    // Keys come in byte order with no spaces. The quote and tab are escaped, while '/' and é are
    // written as they are. The engine and disk files make it format 2.
    const auto zip = container::write_module(m);
    const auto entries = rawzip::directory(zip);
    ASSERT_FALSE(entries.empty());
    const Bytes text = rawzip::inflate_member(zip, entries[0]);
    EXPECT_EQ(std::string(text.begin(), text.end()),
              "{\"author\":\"morvi\",\"base\":\"" + base_digest +
                  "\",\"description\":\"quote \\\" slash / tab \\t \xC3\xA9\",\"engine\":\"b\","
                  "\"format\":2,\"name\":\"Golden Hop\",\"url\":\"https://example.invalid/hop\","
                  "\"version\":\"1.0\"}");

    // Without an engine or disk files the module is format 1, and the absent keys are left out.
    m.disk_files.clear();
    m.meta.engine.reset();
    m.meta.url.reset();
    const auto plain = container::write_module(m);
    const Bytes plain_text = rawzip::inflate_member(plain, rawzip::directory(plain)[0]);
    EXPECT_EQ(std::string(plain_text.begin(), plain_text.end()),
              "{\"author\":\"morvi\",\"base\":\"" + base_digest +
                  "\",\"description\":\"quote \\\" slash / tab \\t \xC3\xA9\",\"format\":1,"
                  "\"name\":\"Golden Hop\",\"version\":\"1.0\"}");
}

TEST(ModuleWrite, ReadingGivesTheModuleBack) {
    Module m = golden_module();
    // The read equals the module once format is set to 2 and the disk files are sorted by name, as
    // the reader returns them.
    const auto read = container::read_module(container::write_module(m));
    ASSERT_TRUE(read) << read.error();
    m.meta.format = 2;
    std::ranges::sort(m.disk_files, {}, &DiskFile::name);
    EXPECT_EQ(*read, m);

    // An empty engine is written yet comes back absent; it still makes format 2.
    Module plain = golden_module();
    plain.disk_files.clear();
    plain.meta.engine = "";
    plain.meta.url = "";
    const auto back = container::read_module(container::write_module(plain));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->meta.format, 2u);
    EXPECT_EQ(back->meta.engine, std::nullopt);
    EXPECT_EQ(back->meta.url, std::nullopt);
}

TEST(ModuleWrite, RepeatedDiskNameWrittenOnce) {
    Module m = golden_module();
    // This adds a second "LEVEL 1" with other data. The read gives three files, and the LEVEL 1
    // entry, last in name order, holds the first one's 300 bytes, so the first of a repeated name
    // is kept.
    m.disk_files.push_back({text_bytes("LEVEL 1"), {9}});
    const auto read = container::read_module(container::write_module(m));
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->disk_files.size(), 3u);
    EXPECT_EQ(read->disk_files[2].data, Bytes(300, 0x11));
}

}  // namespace
