// The installed modules: which files of the folder list as modules, their order, finding by id
// or prefix, removing, and the id texts.
#include <cctype>
#include <fstream>

#include "modules/fixture.hpp"
#include "morvi/app/modules.hpp"

namespace {

using modules_test::Bytes;
using modules_test::ModulesHome;

using modules_test::upper;

std::vector<std::string> ids(const std::vector<ModuleEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.id);
    return out;
}

// Listed: the id file and an upper-cased id before a lower-case ".mrom", in name order. Skipped:
// the ".MROM" extension (unlike is_module_file), an id-named file that is not a module, and other
// files.
TEST_F(ModulesHome, OnlyWholeModulesUnderTheirIdAreListed) {
    const std::string a = install(module_named("Alpha", 0x3700));
    const std::string b = install(module_named("Beta", 0x3701));
    std::filesystem::rename(folder / (b + ".mrom"), folder / (upper(b) + ".mrom"));
    const std::string c = install(module_named("Gamma", 0x3702));
    std::filesystem::rename(folder / (c + ".mrom"), folder / (c + ".MROM"));
    std::ofstream(folder / "0123456789abcdef.mrom") << "not a module";
    std::ofstream(folder / "notes.txt") << "hello";

    const auto listed = modules::list_modules(folder, std::nullopt);
    EXPECT_EQ(ids(listed), (std::vector<std::string>{a, b}));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].meta.name, "Beta");
    EXPECT_EQ(listed[1].path.filename(), upper(b) + ".mrom");
    // code_changes is empty when nothing was applied and holds a count once applied; here that
    // count is 0.
    EXPECT_FALSE(listed[0].code_changes);  // not applied without a data folder

    // Applied to the player's data: the changed byte at $3700 lies outside the game's code.
    const auto applied = modules::list_modules(folder, data);
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_EQ(applied[0].code_changes, 0u);

    // A folder that does not exist lists as empty rather than failing.
    EXPECT_TRUE(modules::list_modules(dir / "missing", data).empty());
}

// "Same" precedes both longer names as their prefix. The two names that differ only in case are
// tied, and ordered by id.
TEST_F(ModulesHome, ANameInAnotherCaseIsOrderedById) {
    const std::string x = install(module_named("same name", 0x3700));
    const std::string y = install(module_named("SAME NAME", 0x3701));
    const std::string z = install(module_named("Same", 0x3702));
    std::vector<std::string> expected{std::min(x, y), std::max(x, y)};
    expected.insert(expected.begin(), z);  // a prefix comes first
    EXPECT_EQ(ids(modules::list_modules(folder, std::nullopt)), expected);
}

TEST_F(ModulesHome, ModulesThatDoNotApplyAreListedWithoutACount) {
    install(module_named("Alpha"));
    std::filesystem::remove(data / "ingame.bin");
    const auto listed = modules::list_modules(folder, data);
    ASSERT_EQ(listed.size(), 1u);
    // A module that cannot be applied is still listed, with an empty count.
    EXPECT_FALSE(listed[0].code_changes);
}

// The query is trimmed and read case-blind. A four-character prefix finds `a`, but three
// characters do not. Text longer than the id, blank text and an unknown prefix find nothing.
TEST_F(ModulesHome, FindingByIdOrPrefix) {
    const std::string a = install(module_named("Alpha", 0x3700));
    const std::string b = install(module_named("Beta", 0x3701));
    const std::string first_four = a.substr(0, 4);
    std::string mixed = "  " + upper(first_four) + "\t";
    EXPECT_EQ(modules::find_module(folder, mixed)->id, a);
    EXPECT_EQ(modules::find_module(folder, b)->id, b);
    EXPECT_EQ(modules::find_module(folder, upper(b))->id, b);
    EXPECT_FALSE(modules::find_module(folder, a.substr(0, 3)));
    EXPECT_FALSE(modules::find_module(folder, a + "0"));
    EXPECT_FALSE(modules::find_module(folder, "   "));
    EXPECT_FALSE(modules::find_module(folder, "ffffffff"));
}

TEST_F(ModulesHome, RemovingAModule) {
    const std::string a = install(module_named("Alpha"));
    // Text that is not an id is refused before any file is touched.
    EXPECT_EQ(modules::remove_module(folder, "alpha").error(), "not a module id");
    ASSERT_TRUE(modules::remove_module(folder, upper(a)));
    EXPECT_FALSE(std::filesystem::exists(folder / (a + ".mrom")));
    // A second removal passes on the system's "No such file or directory".
    const auto again = modules::remove_module(folder, a);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "cannot remove the module: No such file or directory");
}

TEST(ModuleIds, TheTextsThatNameAModule) {
    // An id is exactly 16 hex digits in either case. is_original is case-blind but does not trim
    // spaces.
    EXPECT_TRUE(modules::is_module_id("0123456789ABCDEF"));
    EXPECT_TRUE(modules::is_module_id("0123456789abcdef"));
    EXPECT_FALSE(modules::is_module_id("0123456789abcdeg"));
    EXPECT_FALSE(modules::is_module_id("0123456789abcde "));
    EXPECT_FALSE(modules::is_module_id("0123456789abcde"));
    EXPECT_TRUE(modules::is_original("OriGinal"));
    EXPECT_FALSE(modules::is_original("original "));

    using Id = std::array<std::uint8_t, 8>;
    constexpr Id ones{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    struct Case {
        const char* text;
        Id bytes;
    };
    // The hex text is read as a 64-bit number stored high byte first. A leading '+' is allowed,
    // and extra leading zeros are fine while the value fits. Any bad digit, a lone '+' or a value
    // needing 65 bits gives all 0xff bytes.
    const Case cases[] = {
        {"0123456789abcdef", {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}},
        {"+FF", {0, 0, 0, 0, 0, 0, 0, 0xff}},
        {"", {}},
        {"+", ones},
        {"12g4", ones},
        {"10000000000000000", ones},  // 65 bits
        {"0000000000000000ff", {0, 0, 0, 0, 0, 0, 0, 0xff}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(modules::parse_module_id(c.text), c.bytes);
    }
}

}  // namespace
