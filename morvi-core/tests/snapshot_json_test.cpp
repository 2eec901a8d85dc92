// The saved form's JSON rules: float and string texts, the strict reader's refusals, the
// nesting limit and the widescreen counters' record in both forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "morvi/core/snapshot.hpp"
#include "snapshot_kit.hpp"

namespace {

using snapshot::JsonReader;
using snapshot_kit::read_whole;

struct FloatCase {
    float value;
    std::string_view text;
};

const FloatCase float_cases[] = {
    {0.0F, "0.0"},
    {-0.0F, "-0.0"},
    {1.0F, "1.0"},
    {0.1F, "0.1"},
    {1.5F, "1.5"},
    {12.375F, "12.375"},
    {250.0F, "250.0"},
    {-2.5F, "-2.5"},
    {0.000001F, "0.000001"},
    {1e-7F, "1e-7"},
    {1.5e-7F, "1.5e-7"},
    {1e12F, "1000000000000.0"},
    {1e13F, "1e+13"},
    {std::numeric_limits<float>::max(), "3.4028235e+38"},
    {std::numeric_limits<float>::quiet_NaN(), "null"},
    {-std::numeric_limits<float>::infinity(), "null"},
};

TEST(SnapshotJson, FloatTextsAreShortestRoundTripDigits) {
    for (const auto& c : float_cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(snapshot::float_text(c.value), c.text);
    }
}

TEST(SnapshotJson, FloatTextsReadBackToTheSameFloat) {
    // Through an enemy's x, which is a float32 field.
    for (const auto& c : float_cases) {
        if (!std::isfinite(c.value)) continue;
        SCOPED_TRACE(std::string(c.text));
        const std::string text =
            "[[\"Crab\"," + std::string(c.text) + ",0,0,0,true,false,0,0,0,0]]";
        const auto enemies = read_whole(text, snapshot::read_enemies);
        ASSERT_TRUE(enemies) << enemies.error();
        EXPECT_EQ(std::signbit((*enemies)[0].x), std::signbit(c.value));
        EXPECT_EQ((*enemies)[0].x, c.value);
    }
}

TEST(SnapshotJson, FloatFieldsTakeIntegersAndRoundToTheNearestFloat) {
    const auto spawns =
        read_whole("[[1,3,1e39,\"Crab\"],[2,16777217,-1e39,\"Crab\"],[3,0.1,1e-400,\"Crab\"]]",
                   snapshot::read_enemy_spawns);
    ASSERT_TRUE(spawns) << spawns.error();
    EXPECT_EQ(std::get<1>((*spawns)[0]), 3.0F);
    EXPECT_EQ(std::get<2>((*spawns)[0]), std::numeric_limits<float>::infinity());
    EXPECT_EQ(std::get<1>((*spawns)[1]), 16777216.0F);
    EXPECT_EQ(std::get<2>((*spawns)[1]), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(std::get<1>((*spawns)[2]), 0.1F);
    EXPECT_EQ(std::get<2>((*spawns)[2]), 0.0F);
    // null is no number, and a number beyond a 64-bit float is no JSON number here.
    EXPECT_FALSE(read_whole("[[1,null,0,\"Crab\"]]", snapshot::read_enemy_spawns));
    EXPECT_FALSE(read_whole("[[1,1e309,0,\"Crab\"]]", snapshot::read_enemy_spawns));
}

TEST(SnapshotJson, StringsAreWrittenWithTheirEscapes) {
    std::string out;
    snapshot::write_string(out, "a\"b\\c/\b\t\n\f\r\x01\x1f\x7f \xc3\xa9");
    EXPECT_EQ(out, "\"a\\\"b\\\\c/\\b\\t\\n\\f\\r\\u0001\\u001f\x7f \xc3\xa9\"");
}

TEST(SnapshotJson, StringEscapesResolveAndSurrogatesPair) {
    struct Case {
        std::string_view json;
        bool accepted;
    };
    const Case cases[] = {
        {R"("\"\\\/\b\f\n\r\t")", true},
        {R"("\u00e9\ud83d\ude00")", true},
        {R"("\ud800")", false},        // lone high surrogate
        {R"("\udc00")", false},        // lone low surrogate
        {R"("\ud800\u0041")", false},  // high surrogate without its low half
        {R"("\x")", false},
        {"\"a\tb\"", false},          // raw control character
        {"\"\xc3\"", false},          // cut UTF-8
        {"\"\xed\xa0\x80\"", false},  // an encoded surrogate
        {R"("abc)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.json));
        // A key that names no field still has to be a well-formed value.
        const std::string text =
            "{\"extra\":" + std::string(c.json) + ",\"in_water\":true,\"ladder\":false}";
        EXPECT_EQ(bool(read_whole(text, snapshot::read_water)), c.accepted);
    }
}

TEST(SnapshotJson, ByteFieldsTakeOnlyPlainIntegersInRange) {
    struct Case {
        std::string_view first;
        bool accepted;
    };
    const Case cases[] = {
        {"0", true},   {"255", true},    {"256", false},  {"-1", false},
        {"01", false}, {"+1", false},    {"2.0", false},  {"1e0", false},
        {"-0", false}, {"\"1\"", false}, {"true", false}, {"null", false},
        {"1.", false}, {".5", false},    {"NaN", false},  {"99999999999999999999", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first));
        const std::string text = "[" + std::string(c.first) + ",2,3,4,5]";
        EXPECT_EQ(bool(read_whole(text, snapshot::read_platforms)), c.accepted);
    }
}

TEST(SnapshotJson, SyntaxFaultsAreRefused) {
    const std::string_view refused[] = {
        "[1,2,3,4,5,]",                           // trailing comma
        "[1,2,3,4,5",                             // end of text
        "[1 2,3,4,5]",                            // missing comma
        "{\"fd\" 1}",                             // missing colon
        "{'fd':1}",                               // key in single quotes
        "{fd:1}",                                 // bare key
        "[1,2,3,4,5] x",                          // text after the value
        "[1,2,3,4,5]\f",                          // form feed is no white space
        "{\"fd\":1,\"fd\":1}",                    // duplicate
        "{\"fb\":1,\"f8\":1,\"f9\":1,\"fa\":1}",  // missing fd
        "[1,2,3,4]",                              // too few
        "[1,2,3,4,5,6]",                          // too many
        "{\"fd\":1,\"fb\":1,\"f8\":1,\"f9\":1,\"fa\":1,\"x\":tru}",
        "{\"fd\":1,\"fb\":1,\"f8\":1,\"f9\":1,\"fa\":1,\"x\":[1,]}",
        "null",
    };
    for (const auto text : refused) {
        SCOPED_TRACE(std::string(text));
        EXPECT_FALSE(read_whole(text, snapshot::read_platforms));
    }
    const auto spaced = read_whole(
        " \t\r\n{ \"fa\" :\n5 , \"fd\":1,\"fb\":2,\"f8\":3,\"f9\":4 ,"
        "\"other\": {\"a\": [1, {\"b\": null}]} }\n",
        snapshot::read_platforms);
    ASSERT_TRUE(spaced) << spaced.error();
    EXPECT_EQ(spaced->fa, 5);
    EXPECT_EQ(spaced->fd, 1);
}

TEST(SnapshotJson, ErrorsNameTheirPlaceAndFields) {
    JsonReader in("{\"fd\":1,\n  \"fb\":300}");
    const auto r = snapshot::read_platforms(in);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("line 2 column 8"), std::string::npos) << r.error();
    JsonReader dup("{\"fd\":1,\"fd\":");
    EXPECT_EQ(snapshot::read_platforms(dup).error(), "duplicate field `fd`");
    JsonReader missing("{\"fd\":1,\"fb\":1,\"f8\":1,\"fa\":1}");
    EXPECT_EQ(snapshot::read_platforms(missing).error(), "missing field `f9`");
}

// An object of the six counters with an extra key whose value is `depth` nested arrays.
std::string stats_with_nesting(int depth) {
    return "{\"lost_writes\":0,\"spawned\":0,\"lost_spawns\":0,\"overwrites\":0,\"wipes\":0,"
           "\"prefilled\":0,\"x\":" +
           std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']') + "}";
}

TEST(SnapshotJson, AtMost127ArraysAndObjectsAreOpenAtOnce) {
    // The record's object is the first open level.
    EXPECT_TRUE(read_whole(stats_with_nesting(126), snapshot::read_wide_stats));
    EXPECT_FALSE(read_whole(stats_with_nesting(127), snapshot::read_wide_stats));
    // A deep value inside a nested record fails at the limit, not by exhausting the stack.
    const auto deep = read_whole(stats_with_nesting(100'000), snapshot::read_wide_stats);
    ASSERT_FALSE(deep);
    EXPECT_NE(deep.error().find("recursion limit"), std::string::npos) << deep.error();
}

TEST(WideStatsForm, ObjectAndArrayFormsReadAlike) {
    const auto object = read_whole(
        R"({"prefilled":6,"wipes":5,"overwrites":4,"lost_spawns":3,"spawned":2,"lost_writes":1})",
        snapshot::read_wide_stats);
    const auto array = read_whole("[1,2,3,4,5,6]", snapshot::read_wide_stats);
    ASSERT_TRUE(object) << object.error();
    ASSERT_TRUE(array) << array.error();
    EXPECT_EQ(*object, *array);
    EXPECT_EQ(object->lost_writes, 1u);
    EXPECT_EQ(object->prefilled, 6u);
    EXPECT_TRUE(read_whole("[0,0,0,0,0,4294967295]", snapshot::read_wide_stats));
    EXPECT_FALSE(read_whole("[0,0,0,0,0,4294967296]", snapshot::read_wide_stats));
    EXPECT_FALSE(read_whole("[1,2,3]", snapshot::read_wide_stats));
    EXPECT_FALSE(read_whole("[1,2,3,4,5,6,7]", snapshot::read_wide_stats));
    const auto partial = read_whole(R"({"lost_writes":1})", snapshot::read_wide_stats);
    ASSERT_FALSE(partial);
    EXPECT_EQ(partial.error(), "missing field `spawned`");
    EXPECT_FALSE(read_whole("\"WideStats\"", snapshot::read_wide_stats));
}

}  // namespace
