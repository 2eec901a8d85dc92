// Sprite collisions and contacts on the test game: pixel-exact overlap with multicolour pairs,
// stomps and hits, items, the boss's hit points, the end-of-game object and the lift.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>

#include "morvi/core/enemy.hpp"
#include "morvi/core/features.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/game.hpp"
#include "object_fixture.hpp"

namespace {

using object_test::playing;
using testkit::ObjectPlacement;
using testkit::TestGame;
namespace object = testkit::object;
namespace sprite = testkit::sprite;

// Rule variant 2 for the length of a test.
class RuleVariant {
public:
    // Sets the shared rule variant for the object's lifetime. The destructor always writes 0, not
    // the earlier value, so a failing ASSERT that leaves the scope early still returns later tests
    // to variant 0. Copies are deleted so the reset runs once.
    explicit RuleVariant(std::uint8_t v) { set_rule_variant(v); }
    ~RuleVariant() { set_rule_variant(0); }
    RuleVariant(const RuleVariant&) = delete;
    RuleVariant& operator=(const RuleVariant&) = delete;
};

// ---------------------------------------------------------------- sprite collisions

// Two sprites of the frame: sprite 0 and sprite 4, each with one row pattern in all 21 rows (bit 23
// the leftmost pixel), at 9-bit X and Y.
struct Pair {
    // Row patterns are 24 bits wide, with bit 23 drawn first. mc0 and mc4 switch a sprite to
    // multicolour, where the cases expect pixels to be judged in pairs.
    std::uint32_t row0, row4;
    bool mc0, mc4;
    int x0, y0, x4, y4;
};

// Builds a playing state whose frame snapshot enables sprites 0 and 4 (me 0x11) and points them at
// blocks 0xd5 and 0xd6 of sprite memory. Each block is 64 bytes with 3 bytes a row, so row r of
// block 0xd5 starts at 0xd5*64+3r = 13632+3r.
GameState frame_of(const Pair& p, std::uint8_t wide_k = 0) {
    auto s = playing();
    s.wide_k = wide_k;
    auto& vic = s.en.vic_frame;
    vic.me = 0x11;
    vic.ptr[0] = 0xd5;
    vic.ptr[4] = 0xd6;
    vic.mmc = static_cast<std::uint8_t>((p.mc0 ? 0x01 : 0) | (p.mc4 ? 0x10 : 0));
    const auto draw = [&](std::uint8_t ptr, std::uint32_t row) {
        for (std::size_t r = 0; r < 21; ++r) {
            const std::size_t at = std::size_t{ptr} * 64 + 3 * r;
            // Bytes are stored high first, so bit 23 of the pattern lands in bit 7 of the row's
            // first byte.
            s.sprite_mem[at] = static_cast<std::uint8_t>(row >> 16);
            s.sprite_mem[at + 1] = static_cast<std::uint8_t>(row >> 8);
            s.sprite_mem[at + 2] = static_cast<std::uint8_t>(row);
        }
    };
    draw(0xd5, p.row0);
    draw(0xd6, p.row4);
    // Sprite n keeps the low 8 bits of X in xy[2n] and Y in xy[2n+1], and bit n of xy[16] holds
    // the ninth bit of X. So X 500 becomes 244, with 0x10 set for sprite 4.
    vic.xy[0] = static_cast<std::uint8_t>(p.x0 & 0xff);
    vic.xy[1] = static_cast<std::uint8_t>(p.y0);
    vic.xy[8] = static_cast<std::uint8_t>(p.x4 & 0xff);
    vic.xy[9] = static_cast<std::uint8_t>(p.y4);
    vic.xy[16] = static_cast<std::uint8_t>((p.x0 >= 256 ? 0x01 : 0) | (p.x4 >= 256 ? 0x10 : 0));
    return s;
}

TEST(SpriteCollisions, PixelExactWithMulticolourPairs) {
    // With bit 23 as pixel 0, bit 13 is pixel 10 and bit 12 is pixel 11, the two halves of
    // multicolour pair 5. An expected 0x11 flags both sprites 0 and 4, and 0 flags neither.
    constexpr std::uint32_t pixel10 = 1u << 13;
    constexpr std::uint32_t pixel11 = 1u << 12;
    constexpr std::uint32_t full = 0xffffff;
    struct Case {
        const char* what;
        Pair pair;
        std::uint8_t bits;
    };
    // Full rows are 24 wide, so X 100 and X 123 share column 123, but X 124 shares none. 21 rows
    // from Y 100 reach Y 120 but not 121. Moving sprite 4 to X 101 puts its pixel 10 at column
    // 111, on sprite 0's pixel 11 but not on its pixel 10.
    const Case cases[] = {
        {"the same pixel", {pixel11, pixel11, false, false, 100, 100, 100, 100}, 0x11},
        {"hi-res pixels side by side", {pixel11, pixel10, false, false, 100, 100, 100, 100}, 0},
        {"a hi-res pixel one to the right",
         {pixel10, pixel10, false, false, 100, 100, 101, 100},
         0},
        {"shifted onto it", {pixel11, pixel10, false, false, 100, 100, 101, 100}, 0x11},
        // Pair 5 (pixels 10 and 11) as 01 in one sprite and 10 in the other.
        {"multicolour 01 against 10", {pixel11, pixel10, true, true, 100, 100, 100, 100}, 0x11},
        {"multicolour pair against a hi-res pixel",
         {pixel10, pixel11, true, false, 100, 100, 100, 100},
         0x11},
        {"hi-res against a multicolour pair",
         {pixel10, pixel11, false, true, 100, 100, 100, 100},
         0x11},
        {"23 apart in X", {full, full, false, false, 100, 100, 123, 100}, 0x11},
        {"24 apart in X", {full, full, false, false, 100, 100, 124, 100}, 0},
        {"24 apart to the left", {full, full, false, false, 124, 100, 100, 100}, 0},
        {"20 apart in Y", {full, full, false, false, 100, 100, 100, 120}, 0x11},
        {"21 apart in Y", {full, full, false, false, 100, 100, 100, 121}, 0},
        {"a sprite far right in the normal picture",
         {full, full, false, false, 0, 100, 500, 100},
         0},
    };
    for (const auto& c : cases) {
        // Names the failing case in the output, since every case runs through the same EXPECT.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(enemy::sprite_collisions(frame_of(c.pair)), c.bits);
    }
}

// A full-width sprite at -12 covers columns -12 to 11 and so overlaps one at 0. Stage 1 must see
// that overlap with wide_k 6, while stage 34 must not.
TEST(SpriteCollisions, InWidescreenFarRightCountsAsLeftOfThePicture) {
    // X 500 stands for -12, 12 left of a sprite at X 0; not on the last stage.
    const Pair pair{0xffffff, 0xffffff, false, false, 0, 100, 500, 100};
    for (const std::uint32_t stage : {1u, 34u}) {
        SCOPED_TRACE(testing::Message() << "stage " << stage);
        auto s = frame_of(pair, 6);
        s.stage = stage;
        EXPECT_EQ(enemy::sprite_collisions(s), stage == 1 ? 0x11 : 0);
        // The box test of the contacts takes the same rule.
        s.en.vic_me = 0x17;
        s.en.spr_xy[2] = 500 - 256;
        s.en.spr_xy[3] = 100;
        s.sprite_x_msb = 0x10;
        s.en.v[60] = 0;
        s.en.v[61] = 0;
        s.en.v[66] = 100;
        EXPECT_EQ(enemy::find_touched_object(s).found, stage == 1);
    }
}

TEST(SpriteCollisions, OnlyEnabledSpritesCollideAndEveryPairCounts) {
    auto s = frame_of({0xffffff, 0xffffff, false, false, 100, 100, 120, 100});
    // Only sprite 4 is enabled, so its 4-column overlap with sprite 0 must not be reported.
    s.en.vic_frame.me = 0x10;
    EXPECT_EQ(enemy::sprite_collisions(s), 0);
    // A third sprite, 23 right of sprite 4 and 43 right of sprite 0, touches sprite 4 only.
    s.en.vic_frame.me = 0x31;
    // Sprite 5 reuses sprite 4's full-row block 0xd6, so no new pattern needs drawing.
    s.en.vic_frame.ptr[5] = 0xd6;
    s.en.vic_frame.xy[10] = 143;
    s.en.vic_frame.xy[11] = 100;
    // 0x31 flags sprites 0, 4 and 5: each sprite in any colliding pair is flagged, even though 0
    // and 5 never meet. At 144, sprite 5 is 24 from sprite 4 and drops out, leaving 0x11.
    EXPECT_EQ(enemy::sprite_collisions(s), 0x31);
    s.en.vic_frame.xy[10] = 144;
    EXPECT_EQ(enemy::sprite_collisions(s), 0x11);
}

// ---------------------------------------------------------------- contacts

// A crawler (kind 0, 10 points) in slot 7 touching the player at X 100, Y 150.
GameState player_touching_crawler() {
    // Copies the crawler's 20 table bytes into slot 7 of col, where table j of slot k sits at
    // col[8*j+k]. Table 15 then gets 1, which the defeat case reads as facing left.
    auto s = playing();
    const auto record = TestGame().object_record(object::crawler);
    for (std::size_t j = 0; j < 20; ++j) s.en.col[8 * j + 7] = record.tables[j];
    s.en.col[8 * 15 + 7] = 1;  // moving left
    s.player_x_low = 100;
    s.player_y_c64 = 150;
    // Puts the crawler sprite 10 right of and 5 below the player's X 100, Y 150.
    s.en.spr_xy[8] = 110;
    s.en.spr_xy[9] = 155;
    s.en.spr_ptr[4] = sprite::crawler + 2;
    // vic_me 0x87 enables sprites 0 to 2 and 7, and vic_d01e 0x81 marks bits 0 and 7 as collided.
    s.en.vic_me = 0x87;
    s.en.vic_d01e = 0x81;
    return s;
}

TEST(Contacts, OnlyThePlayersOwnSpritesTouchingDoesNothing) {
    auto s = player_touching_crawler();
    // With bits 0 to 2 only, the expected state differs from the start just by the cleared
    // collision register, so nothing else may change.
    s.en.vic_d01e = 0x07;
    auto expected = s;
    expected.en.vic_d01e = 0;
    enemy::process_collisions(s);
    EXPECT_EQ(s, expected);
}

TEST(Contacts, AStompDefeatsAndAnyOtherTouchHitsThePlayer) {
    struct Case {
        const char* what;
        std::uint8_t land, jump, map_column;
        bool god;
        bool defeated;
        std::uint8_t spawn_variant;
    };
    constexpr Case cases[] = {
        {"landing on it", 255, 0, 100, false, true, 0},
        {"jumping onto it", 0, 255, 100, false, true, 0},
        {"walking into it at column 0", 0, 0, 0, false, false, 2},
        {"walking into it at column 200", 0, 0, 200, false, false, 2},
        {"walking into it at column 100", 0, 0, 100, false, false, 0},
        {"in god mode", 0, 0, 100, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = player_touching_crawler();
        s.land_flag = c.land;
        s.jump_state = c.jump;
        s.map_column = c.map_column;
        s.god_mode = c.god;
        enemy::process_collisions(s);
        EXPECT_EQ(s.en.vic_d01e, 0);
        if (c.defeated) {
            // Table 17 of the slot, col[8*17+7], becomes 1 on a stomp. score_bcd is least
            // significant byte first, so {0x10,0,0} is the crawler's 10 points.
            EXPECT_EQ(s.en.col[136 + 7], 1);
            EXPECT_EQ(s.en.spr_ptr[4], sprite::crawler_flat + 1);  // facing left
            EXPECT_EQ(s.sfx_queue, 5);
            EXPECT_EQ(s.score_bcd, (std::array<std::uint8_t, 3>{0x10, 0, 0}));
            EXPECT_EQ(s.hazard_hit, 0);
            continue;
        }
        EXPECT_EQ(s.en.col[136 + 7], 0);
        EXPECT_EQ(s.hazard_hit, c.god ? 0 : 255);
        EXPECT_EQ(s.flag_0431, c.god ? 0 : 255);
        EXPECT_EQ(s.spawn_variant, c.spawn_variant);
    }
}

TEST(Contacts, WithoutAFirstDefeatFrameTheSecondIsTaken) {
    auto s = player_touching_crawler();
    // With table 8 zero the defeat frame comes from table 10, and table 17 records 2 instead of
    // the 1 a normal stomp leaves.
    s.en.col[8 * 8 + 7] = 0;      // no first defeat frame moving left
    s.en.col[8 * 10 + 7] = 0x5a;  // the second one
    enemy::defeat_object(s, 7);
    EXPECT_EQ(s.en.spr_ptr[4], 0x5a);
    EXPECT_EQ(s.en.col[136 + 7], 2);
    // Items and slots beyond 7 are not defeated.
    auto item = player_touching_crawler();
    // A non-zero table 5 marks the slot as an item, and defeat_object must leave both it and slot
    // 8 untouched.
    item.en.col[40 + 7] = 0x12;
    auto before = item;
    enemy::defeat_object(item, 7);
    enemy::defeat_object(item, 8);
    EXPECT_EQ(item, before);
}

TEST(Contacts, ItemsRaiseThePowerLevel) {
    auto s = player_touching_crawler();
    s.en.col[40 + 7] = 0x12;
    // anim_counter acts as the power level: 3 rises to 4, sound 3 is queued and bit 7 of vic_me is
    // cleared for the collected item.
    s.anim_counter = 3;
    s.score_bcd = {0x70, 0x01, 0x00};
    enemy::process_collisions(s);
    EXPECT_EQ(s.anim_counter, 4);
    EXPECT_EQ(s.sfx_queue, 3);
    EXPECT_EQ(s.redraw_pending, 1);
    EXPECT_EQ(s.en.vic_me, 0x07);
    EXPECT_EQ(s.score_bcd, (std::array<std::uint8_t, 3>{0x20, 0x02, 0x00}));  // 170 + 50
    // The item after level 7 is a life instead, shown in the status line: "04" from cell 61.
    auto life = player_touching_crawler();
    life.en.col[40 + 7] = 0x12;
    // At level 7 the counter goes back to 4 and lives rise from 3 to 4. Cells 61 and 62 get screen
    // codes 0x30 and 0x34, the digits 0 and 4, and the score gains 50 from zero.
    life.anim_counter = 7;
    life.lives_c64 = 3;
    enemy::process_collisions(life);
    EXPECT_EQ(life.anim_counter, 4);
    EXPECT_EQ(life.lives_c64, 4);
    EXPECT_EQ(life.sfx_queue, 8);
    EXPECT_EQ(life.stage_text_157b, 0x04);
    EXPECT_EQ((std::array{life.screen_ram[61], life.screen_ram[62]}),
              (std::array<std::uint8_t, 2>{0x30, 0x34}));
    EXPECT_EQ(life.score_bcd, (std::array<std::uint8_t, 3>{0x50, 0x00, 0x00}));
    // While the status line's store budget is used up, the lives byte waits for the flush.
    auto deferred = player_touching_crawler();
    deferred.en.col[40 + 7] = 0x12;
    deferred.anim_counter = 7;
    deferred.lives_c64 = 3;
    // store_budget 0 leaves the status line no writes, so the new lives value 0x04 is held in
    // lives_deferred and stage_text_157b stays 0.
    deferred.store_budget = 0;
    enemy::process_collisions(deferred);
    EXPECT_EQ(deferred.lives_deferred, std::optional<std::uint8_t>{0x04});
    EXPECT_EQ(deferred.stage_text_157b, 0);
    // A rising item (kinds 2 to $11) is touched without effect.
    auto rising = player_touching_crawler();
    // Kind 0x05 lies in the rising range, so vic_me keeps bit 7 and the level stays 0.
    rising.en.col[40 + 7] = 0x05;
    enemy::process_collisions(rising);
    EXPECT_EQ(rising.en.vic_me, 0x87);
    EXPECT_EQ(rising.anim_counter, 0);
}

TEST(Contacts, ABossFallsOnItsFortyFirstHit) {
    // Runs under variants 0 and 2. Only the score of the final hit is expected to differ between
    // them.
    for (const std::uint8_t variant : std::array<std::uint8_t, 2>{0, 2}) {
        SCOPED_TRACE(testing::Message() << "rule variant " << int{variant});
        const RuleVariant rules(variant);
        TestGame game;
        game.set_stage_objects(std::vector<ObjectPlacement>{{10, 17, object::boss}});
        auto s = playing(game);
        // ASSERT ends the iteration if the boss failed to spawn, since every later check reads its
        // slot.
        ASSERT_TRUE(enemy::spawn_at_column(s, testkit::stage1_objects_address, 9, 0));
        // The shot right on sprite 7 at 9-bit X 335, Y 205.
        s.en.spr_xy[0] = s.en.spr_xy[8];
        s.en.spr_xy[1] = s.en.spr_xy[9];
        // Bit 3 of the high-X byte and of vic_me gives the shot its ninth X bit and enables it.
        s.sprite_x_msb |= 0x08;
        s.en.vic_me |= 0x08;
        // Each call re-arms the shot pointer and marks bits 3 and 7 as collided, because the
        // previous hit replaced the pointer with the burst frame 0xf8.
        const auto hit = [&] {
            s.en.spr_ptr[0] = sprite::shot;
            s.en.vic_d01e = 0x88;
            enemy::process_collisions(s);
        };
        for (int h = 1; h <= 40; ++h) {
            hit();
            // d[89] counts the hits left: 40 before the first and 0 after the fortieth. The boss
            // survives 40 hits, and the 41st sets it to 255.
            ASSERT_EQ(s.en.d[89], 40 - h);
            ASSERT_EQ(s.en.spr_ptr[0], 0xf8);  // each hit bursts the shot
        }
        EXPECT_EQ(s.en.spr_ptr[4], sprite::boss);
        EXPECT_EQ(s.score_bcd, (std::array<std::uint8_t, 3>{0, 0, 0}));
        hit();
        EXPECT_EQ(s.en.d[89], 255);
        EXPECT_EQ(s.en.d[90], 15);
        EXPECT_EQ((std::array{s.en.spr_ptr[4], s.en.spr_ptr[3], s.en.spr_ptr[2]}),
                  (std::array<std::uint8_t, 3>{sprite::boss_beaten, sprite::boss_beaten + 1,
                                               sprite::boss_beaten + 2}));
        EXPECT_EQ((std::array{s.en.col[141], s.en.col[142], s.en.col[143]}),
                  (std::array<std::uint8_t, 3>{1, 1, 1}));
        // Variant 2 adds 0x10 in the middle BCD byte, 1000 points, while variant 0 adds nothing.
        EXPECT_EQ(s.score_bcd, (std::array<std::uint8_t, 3>{
                                   0, static_cast<std::uint8_t>(variant == 2 ? 0x10 : 0), 0}));
        // Beaten, it takes no more contacts.
        hit();
        // The pointer is still the shot frame, showing that the beaten boss ignored the contact.
        EXPECT_EQ(s.en.spr_ptr[0], sprite::shot);
        // It rises for 14 frames, rests one and falls.
        s.en.vic_me &= 0xf7;
        for (int f = 0; f < 14; ++f) enemy::step_objects(s);
        // The boss rises 2 lines a frame: 14 frames take Y from 205 to 177, the next frame holds,
        // and the one after moves 2 down to 179.
        EXPECT_EQ(s.en.spr_xy[9], 205 - 28);
        enemy::step_objects(s);
        EXPECT_EQ(s.en.spr_xy[9], 205 - 28);
        enemy::step_objects(s);
        EXPECT_EQ(s.en.spr_xy[9], 205 - 26);
        EXPECT_EQ(s.en.spr_xy[5], 205 - 26);  // sprite 5 with it
        // X stays 335, computed as spr_xy[8] plus 256 times bit 7 of sprite_x_msb.
        EXPECT_EQ(s.en.spr_xy[8] + 256 * (s.sprite_x_msb >> 7), 335);
    }
}

TEST(Contacts, TheEndOfGameObject) {
    const auto touching_end = [] {
        auto s = player_touching_crawler();
        s.en.spr_ptr[4] = sprite::end_object;
        // The end object only acts from the left: at X 90 it triggers, while at 100, level with
        // the player, nothing happens.
        s.en.spr_xy[8] = 90;  // left of the player
        s.lives_c64 = 3;
        s.screen_ram.fill(0x20);
        return s;
    };
    {
        SCOPED_TRACE("the original rules start the ending");
        auto s = touching_end();
        enemy::process_collisions(s);
        EXPECT_EQ(s.en.flag_157e, 255);
        EXPECT_EQ(s.flag_0431, 255);
        EXPECT_EQ(s.lives_c64, 3);
    }
    {
        SCOPED_TRACE("right of the player it does nothing");
        auto s = touching_end();
        s.en.spr_xy[8] = 100;
        enemy::process_collisions(s);
        EXPECT_EQ(s.en.flag_157e, 0);
        EXPECT_EQ(s.flag_0431, 0);
    }
    {
        SCOPED_TRACE("rule variant 2: 10000 and 2000 for each life, then the stage exit");
        const RuleVariant rules(2);
        auto s = touching_end();
        s.sound_ticks = 12;
        enemy::process_collisions(s);
        // 10000 plus 3 lives at 2000 each is 16000, least significant byte first {0x00,0x60,0x01},
        // and lives are used up to 0. sound_ticks 12 comes back as the second field of the track 7
        // request.
        EXPECT_EQ(s.score_bcd, (std::array<std::uint8_t, 3>{0x00, 0x60, 0x01}));
        EXPECT_EQ(s.lives_c64, 0);
        EXPECT_TRUE(s.ck_ending_pending);
        EXPECT_EQ(s.en.flag_157e, 0);
        EXPECT_EQ(s.music_track_1527, 7);
        ASSERT_FALSE(s.sound_requests.empty());
        EXPECT_EQ(s.sound_requests.back(), (MusicRequest{7, 12}));
        // The screen was filled with 0x20 beforehand, so the 0 at cell 500 was written during the
        // call.
        EXPECT_EQ(s.screen_ram[500], 0);
        EXPECT_EQ(s.main, MainLine(main_line::StageExit{exit_phase::Cleared{}}));
        EXPECT_TRUE(s.bonus_ran);
        // Touched again, nothing more is added.
        s.en.vic_d01e = 0x81;
        enemy::process_collisions(s);
        EXPECT_EQ(s.score_bcd, (std::array<std::uint8_t, 3>{0x00, 0x60, 0x01}));
    }
}

TEST(Contacts, TheLiftCarriesAPlayerWhoLandsOnItDownToTheExit) {
    // The player is fixed at Y 160, with the lift's Y and the land flag as the variables.
    // move_state 1 is expected to drop to 0 when no ride starts.
    const auto on_lift = [](std::uint8_t lift_y, std::uint8_t land) {
        auto s = player_touching_crawler();
        s.en.spr_ptr[4] = sprite::lift;
        s.en.spr_xy[9] = lift_y;
        s.player_y_c64 = 160;
        s.land_flag = land;
        s.move_state = 1;
        return s;
    };
    // Not landing, or the lift not at least 8 lines below the player: no ride.
    for (const auto& [lift_y, land] : {std::pair<std::uint8_t, std::uint8_t>{170, 0}, {167, 255}}) {
        auto s = on_lift(lift_y, land);
        enemy::process_collisions(s);
        EXPECT_TRUE(s.joystick_enabled);
        EXPECT_EQ(s.move_state, 0);
        EXPECT_EQ(s.player_y_c64, 160);
    }
    auto s = on_lift(170, 255);
    enemy::process_collisions(s);
    EXPECT_FALSE(s.joystick_enabled);
    // The player and both body sprites are moved to X 114 and given frames 0x4e to 0x50.
    EXPECT_EQ((std::array{s.player_x_low, s.sprite_head_x, s.sprite_dress_x}),
              (std::array<std::uint8_t, 3>{114, 114, 114}));
    EXPECT_EQ((std::array{s.sprite_0_frame, s.sprite_1_frame, s.sprite_2_frame}),
              (std::array<std::uint8_t, 3>{0x4e, 0x4f, 0x50}));
    EXPECT_EQ(s.flag_0431, 0x80);
    // Standing on the lift (23 above it), then one step of 2 with the lift.
    EXPECT_EQ((std::array{s.player_y_c64, s.sprite_head_y, s.sprite_dress_y}),
              (std::array<std::uint8_t, 3>{149, 150, 151}));
    EXPECT_EQ(s.en.spr_xy[9], 172);
    // 2 lines a frame until the lift's Y passes 251: 40 more frames.
    for (int f = 0; f < 39; ++f) s.carry_player_down();
    EXPECT_FALSE(s.joystick_enabled);
    s.carry_player_down();
    EXPECT_TRUE(s.joystick_enabled);
    EXPECT_EQ(s.en.spr_xy[9], 252);
    EXPECT_EQ(s.player_y_c64, 229);
    EXPECT_EQ(s.st_046d, 1);
    EXPECT_EQ(s.flag_0431, 0);
}

}  // namespace
