// The saved forms of the records nested in a game state: timings and their rings, the main
// line, the legacy lists, the register mirrors, the sound driver, the ybx hack and engine B.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "morvi/core/snapshot.hpp"
#include "snapshot_kit.hpp"

namespace {

using snapshot::JsonReader;
using snapshot_kit::read_whole;

// The array form of a written object: its first `count` values in key order.
std::string as_array(const std::string& object, std::size_t count) {
    // Stops once count values are taken, so this can also build arrays that are too short for the
    // checks.
    const auto parsed = nlohmann::ordered_json::parse(object);
    auto array = nlohmann::ordered_json::array();
    for (const auto& [key, value] : parsed.items()) {
        if (array.size() == count) break;
        array.push_back(value);
    }
    return array.dump();
}

// The written object without the given keys.
std::string without(const std::string& object, std::initializer_list<std::string_view> keys) {
    // Keys that are not present are passed over, and the other keys keep their order.
    auto parsed = nlohmann::ordered_json::parse(object);
    for (const auto key : keys) parsed.erase(std::string(key));
    return parsed.dump();
}

// A negative sound_extra and the largest 64-bit value in tile_progress check signed and full-width
// numbers.
StageTiming sample_stage_timing() {
    StageTiming t;
    t.banner_steps = {23, 24, 0};
    t.death_late = 77;
    t.tile_progress = {1600, 0, 18446744073709551615u};
    t.sound_extra = -3;
    t.text_cut = 5;
    t.clear_cut = 9;
    t.skip_inc = true;
    t.tail_pre = false;
    return t;
}

TEST(StageTimingForm, RoundTripsAndWritesNegativeNumbers) {
    std::string text;
    snapshot::write_stage_timing(text, sample_stage_timing());
    EXPECT_NE(text.find("\"sound_extra\":-3"), std::string::npos);
    const auto back = read_whole(text, snapshot::read_stage_timing);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, sample_stage_timing());
    // The positional form holds all 35 fields in written order, and it reads to the same timing.
    const auto array = read_whole(as_array(text, 35), snapshot::read_stage_timing);
    ASSERT_TRUE(array) << array.error();
    EXPECT_EQ(*array, sample_stage_timing());
}

TEST(StageTimingForm, ArraysNeedAll35AndObjectsTheRequiredKeys) {
    std::string text;
    snapshot::write_stage_timing(text, sample_stage_timing());
    // Shorter arrays at several lengths up to 34 are all refused.
    for (const std::size_t n : {20u, 24u, 30u, 33u, 34u}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(read_whole(as_array(text, n), snapshot::read_stage_timing));
    }
    // Putting "0," after the opening bracket gives 36 values, which is refused too.
    const std::string longer = as_array(text, 35).insert(1, "0,");
    EXPECT_FALSE(read_whole(longer, snapshot::read_stage_timing));
    // Each of these eleven keys may be left out. The optional ones then read as empty, and
    // end_after_copy reads as 0, while the keys still present keep their values.
    const auto lean =
        read_whole(without(text, {"text_cut", "sprites_late", "end_after_copy", "clear_cut",
                                  "irq_on_early", "banner_chain_cut", "text_music_cut",
                                  "death_next", "fine_cut", "death_late", "header_cut"}),
                   snapshot::read_stage_timing);
    ASSERT_TRUE(lean) << lean.error();
    EXPECT_FALSE(lean->death_late || lean->text_cut || lean->clear_cut);
    EXPECT_EQ(lean->end_after_copy, 0);
    EXPECT_TRUE(lean->skip_inc);
    // skip_inc is required, and the error names it exactly.
    const auto no_skip = read_whole(without(text, {"skip_inc"}), snapshot::read_stage_timing);
    ASSERT_FALSE(no_skip);
    EXPECT_EQ(no_skip.error(), "missing field `skip_inc`");
}

TEST(StageTimingForm, RingsAndTheOptionalRecord) {
    std::deque<StageTiming> ring;
    // A ring whose front has moved: pushed at both ends.
    for (std::uint64_t i = 0; i < 40; ++i) {
        StageTiming t;
        t.post_fire = i;
        if (i % 2 == 0) {
            ring.push_front(t);
        } else {
            ring.push_back(t);
        }
    }
    std::string text = "[";
    for (std::size_t i = 0; i < ring.size(); ++i) {
        if (i > 0) text += ',';
        snapshot::write_stage_timing(text, ring[i]);
    }
    text += ']';
    const auto back = read_whole(text, snapshot::read_restart_timing);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, ring);
    // An empty array is an empty ring, and an object is no ring.
    EXPECT_TRUE(read_whole("[]", snapshot::read_restart_timing)->empty());
    EXPECT_FALSE(read_whole("{}", snapshot::read_restart_timing));
    // The default restart timing is null for none. A cut-off "nul" is a syntax fault and is
    // refused.
    EXPECT_FALSE(read_whole("null", snapshot::read_default_restart_timing).value().has_value());
    EXPECT_FALSE(read_whole("nul", snapshot::read_default_restart_timing));
}

TEST(TimingRings, StretchesWriteOneArrayFrontFirst) {
    // The first timing is changed and then popped, and a new one is pushed at the back, so the
    // ring's storage no longer begins at its front.
    std::deque<ExitTiming> exits(3);
    exits[0].bonus_budget = -5;
    exits[2].banner_steps.clear();
    exits.pop_front();
    exits.push_back(ExitTiming{});
    exits.back().clear_late = true;
    std::string text = "[";
    // The ring is written as two stretches into one array. true marks only the first stretch, so
    // that the joined text is still one valid array and reads back in front-first order.
    snapshot::write_exit_timing(text, exits.cbegin(), exits.cbegin() + 1, true);
    snapshot::write_exit_timing(text, exits.cbegin() + 1, exits.cend(), false);
    text += ']';
    const auto back = read_whole(text, snapshot::read_exit_timing);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, exits);

    // A warp timing is written as an object with wait, to_banner and steps.
    std::deque<WarpTiming> warps{WarpTiming{7, 8, {1, 2}}};
    text = "[";
    snapshot::write_warp_timing(text, warps.cbegin(), warps.cend(), true);
    text += ']';
    EXPECT_EQ(text, R"([{"wait":7,"to_banner":8,"steps":[1,2]}])");
    EXPECT_EQ(*read_whole(text, snapshot::read_warp_timing), warps);
    // A positional warp timing with four values is refused, and so is a negative wait.
    EXPECT_FALSE(read_whole("[[7,8,[1],0]]", snapshot::read_warp_timing));
    EXPECT_FALSE(
        read_whole(R"([{"wait":-1,"to_banner":8,"steps":[]}])", snapshot::read_warp_timing));

    // A time-out record is one list: [[]] lacks it, [[[]]] holds it empty.
    EXPECT_FALSE(read_whole("[[]]", snapshot::read_timeout_timing));
    // The second element is the object form with an empty steps list and an unknown key "x", which
    // is skipped.
    const auto empty_steps =
        read_whole("[[[]],{\"steps\":[],\"x\":{}}]", snapshot::read_timeout_timing);
    ASSERT_TRUE(empty_steps) << empty_steps.error();
    ASSERT_EQ(empty_steps->size(), 2u);
    EXPECT_TRUE((*empty_steps)[0].steps.empty());
    EXPECT_TRUE((*empty_steps)[1].steps.empty());
    // A single exit timing missing clear_late is refused, as is a positional one of seven values.
    std::string exit_text;
    snapshot::write_exit_timing(exit_text, exits.cbegin(), exits.cbegin() + 1, true);
    EXPECT_FALSE(
        read_whole("[" + without(exit_text, {"clear_late"}) + "]", snapshot::read_exit_timing));
    EXPECT_FALSE(read_whole("[" + as_array(exit_text, 7) + "]", snapshot::read_exit_timing));
}

TEST(BonusTimingForm, TheLastFlagMayBeLeftOut) {
    std::deque<BonusTiming> ring(1);
    ring[0].swap = {{5, 1}, {800, 2}};
    ring[0].swap_late = true;
    std::string text = "[";
    snapshot::write_bonus_timing(text, ring.cbegin(), ring.cend(), true);
    text += ']';
    EXPECT_EQ(*read_whole(text, snapshot::read_bonus_timing), ring);
    const std::string object = text.substr(1, text.size() - 2);
    // In the positional form, 9 values are refused. 10 values are accepted, with swap_late false,
    // and 11 values are accepted with swap_late read from the last value.
    for (const auto& [n, accepted] : {std::pair{9u, false}, {10u, true}, {11u, true}}) {
        SCOPED_TRACE(n);
        const auto r = read_whole("[" + as_array(object, n) + "]", snapshot::read_bonus_timing);
        EXPECT_EQ(bool(r), accepted);
        if (r) {
            EXPECT_EQ((*r)[0].swap_late, n == 11);
        }
    }
    // In the object form, the absent swap_late reads as false, while ret_decomp is required.
    EXPECT_FALSE(
        (*read_whole("[" + without(object, {"swap_late"}) + "]", snapshot::read_bonus_timing))[0]
            .swap_late);
    EXPECT_FALSE(
        read_whole("[" + without(object, {"ret_decomp"}) + "]", snapshot::read_bonus_timing));
    // Each swap entry must be a pair whose second value fits a byte; the first may be 800. The
    // list itself must be an array.
    for (const auto bad : {R"("swap":[[5]])", R"("swap":[[5,256]])", R"("swap":{})"}) {
        SCOPED_TRACE(bad);
        std::string changed = object;
        // 22 is the length of the swap text being replaced.
        changed.replace(changed.find("\"swap\":[[5,1],[800,2]]"), 22, bad);
        EXPECT_FALSE(read_whole("[" + changed + "]", snapshot::read_bonus_timing));
    }
    // The ring must be an array.
    EXPECT_FALSE(read_whole("{}", snapshot::read_bonus_timing));
}

TEST(SpriteSwapTimingForm, ScoreClobberIsOptional) {
    // Only progress is required, and score_clobber reads as empty when left out.
    const auto lean = read_whole(R"([{"progress":[]}])", snapshot::read_swap_timing);
    ASSERT_TRUE(lean) << lean.error();
    EXPECT_FALSE((*lean)[0].score_clobber);
    // The positional form needs both slots, with null allowed for score_clobber. The object needs
    // progress, and score_clobber must fit a byte.
    const auto array = read_whole("[[7,9],null]", snapshot::read_sprite_swap_timing);
    ASSERT_TRUE(array) << array.error();
    EXPECT_EQ(array->progress, (std::vector<std::uint64_t>{7, 9}));
    EXPECT_FALSE(read_whole("[[7,9]]", snapshot::read_sprite_swap_timing));
    EXPECT_FALSE(read_whole(R"({"score_clobber":1})", snapshot::read_sprite_swap_timing));
    EXPECT_FALSE(
        read_whole(R"({"progress":[],"score_clobber":256})", snapshot::read_sprite_swap_timing));
    SpriteSwapTiming t{{1, 2}, 0x42};
    std::string text;
    snapshot::write_sprite_swap_timing(text, t);
    // 0x42 is written as 66.
    EXPECT_EQ(text, R"({"progress":[1,2],"score_clobber":66})");
}

TEST(MainLineForm, NamesAndOneKeyObjects) {
    struct Case {
        std::string_view text;
        bool accepted;
    };
    // Variants without data, such as Loop and Sync, may be bare names or one-key objects with
    // null. Variants with data need an object. Names are case-sensitive, and Wait's 4294967296 is
    // beyond 32 bits. A line must be exactly one key or a bare name; zero keys, two keys, numbers
    // and arrays are refused.
    const Case cases[] = {
        {R"("Loop")", true},
        {R"({"Loop":null})", true},
        {R"({"Loop":0})", false},
        {R"("Bonus")", false},
        {R"("SpriteSwap")", false},
        {R"("loop")", false},
        {R"({"Bonus":"Sync"})", true},
        {R"({"Bonus":{"Sync":null}})", true},
        {R"({"Warp":"Wait"})", false},
        {R"({"Warp":{"Wait":3}})", true},
        {R"({"StageExit":"Cleared"})", true},
        {R"({"StageExit":"Bonus"})", true},
        {R"({"Timeout":[4,9]})", true},
        {R"({"Timeout":null})", true},
        {R"({"Timeout":[4]})", false},
        {R"({"DeathArc":["Fall",12,true]})", true},
        {R"({"DeathArc":{"y":1}})", false},
        {R"({"DeathArc":{"phase":{"Wait":4294967296},"y":1,"awaiting_sync":false}})", false},
        {R"({"DeathArc":{"awaiting_sync":false,"x":[],"phase":{"Wait":3},"y":1}})", true},
        {R"({"SpriteSwap":{"plan":{"progress":[]}}})", false},
        {R"({"SpriteSwap":[1]})", false},
        {R"({"Restart":{"Banner":[1]}})", false},
        {R"({"Bonus":{"Swap":{"chain":1}}})", false},
        {R"({"Loop":null,"Warp":{"Wait":1}})", false},
        {R"({})", false},
        {R"(2)", false},
        {R"(["Loop"])", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(bool(read_whole(c.text, snapshot::read_main_line)), c.accepted);
    }
    // The Timeout pair is read in order. A positional DeathArc gives phase, y and awaiting_sync in
    // that order.
    EXPECT_EQ(*read_whole(R"({"Timeout":[4,9]})", snapshot::read_main_line),
              MainLine(main_line::Timeout{std::pair<std::uint64_t, std::uint64_t>{4, 9}}));
    EXPECT_EQ(*read_whole(R"({"DeathArc":["Fall",12,true]})", snapshot::read_main_line),
              MainLine(main_line::DeathArc{death_arc_phase::Fall{}, 12, true}));
}

TEST(EnemyLists, RecordsSpawnsAndKinds) {
    // The kind is a one-key object, y is a fraction, hp is negative, and comment is an unknown key
    // that is skipped.
    const std::string enemy = R"({"enemy_type":{"Dragon":null},"x":115,"y":-0.5,"vel_x":0,)"
                              R"("vel_y":0,"active":true,"is_dying":false,"death_timer":3,)"
                              R"("anim_tick":0,"sprite_pointer":200,"hp":-2,"comment":[1]})";
    const auto enemies = read_whole("[" + enemy + "]", snapshot::read_enemies);
    ASSERT_TRUE(enemies) << enemies.error();
    EXPECT_EQ((*enemies)[0].enemy_type, EnemyKind::Dragon);
    EXPECT_EQ((*enemies)[0].x, 115.0F);
    EXPECT_EQ((*enemies)[0].hp, -2);
    // The eleven fields in positional form read the same. Ten values are refused, and hp is
    // required.
    const auto array =
        read_whole("[" + as_array(without(enemy, {"comment"}), 11) + "]", snapshot::read_enemies);
    ASSERT_TRUE(array) << array.error();
    EXPECT_EQ(*array, *enemies);
    EXPECT_FALSE(read_whole("[" + as_array(enemy, 10) + "]", snapshot::read_enemies));
    EXPECT_FALSE(read_whole("[" + without(enemy, {"hp"}) + "]", snapshot::read_enemies));
    std::string negative_timer = enemy;
    // 15 is the length of "death_timer":3. The negative value is refused, so death_timer takes no
    // sign.
    negative_timer.replace(negative_timer.find("\"death_timer\":3"), 15, "\"death_timer\":-3");
    EXPECT_FALSE(read_whole("[" + negative_timer + "]", snapshot::read_enemies));
    std::string null_x = enemy;
    // 7 is the length of "x":115. A null float field is refused.
    null_x.replace(null_x.find("\"x\":115"), 7, "\"x\":null");
    EXPECT_FALSE(read_whole("[" + null_x + "]", snapshot::read_enemies));

    // A spawn is exactly four positional values: an integer, two numbers and a kind name that is
    // case-sensitive. Three or five values, an object, or a fractional first value are refused.
    const auto spawns = read_whole(R"([[12,96,115,"Crab"]])", snapshot::read_enemy_spawns);
    ASSERT_TRUE(spawns) << spawns.error();
    EXPECT_EQ((*spawns)[0], (EnemySpawn{12, 96.0F, 115.0F, EnemyKind::Crab}));
    for (const auto bad : {R"([[12,96,115]])", R"([[12,96,115,"Crab",1]])", R"([{"column":12}])",
                           R"([[1.5,96,115,"Crab"]])", R"([[12,96,115,"crab"]])"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(read_whole(bad, snapshot::read_enemy_spawns));
    }
    EXPECT_EQ(*read_whole(R"("RollingEye")", snapshot::read_enemy_kind), EnemyKind::RollingEye);
    EXPECT_FALSE(read_whole(R"("dragon")", snapshot::read_enemy_kind));
    // An item's keys may come in any order.
    const auto item =
        read_whole(R"([{"x":1,"y":2,"vel_y":3,"vel_x":9,"is_diamond":true,"active":false}])",
                   snapshot::read_items);
    ASSERT_TRUE(item) << item.error();
    EXPECT_TRUE((*item)[0].is_diamond);
    EXPECT_TRUE(read_whole("[]", snapshot::read_particles)->empty());
    // Projectiles take the positional form, and an object is no list of projectiles.
    EXPECT_TRUE(read_whole("[[1,2,3,true,9,false,0]]", snapshot::read_projectiles));
    EXPECT_FALSE(read_whole("{}", snapshot::read_projectiles));
}

}  // namespace
