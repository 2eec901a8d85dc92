// The object routines reached by address: the dispatcher and its host fall-back, firing plain
// and homing shots, shots that wear down and defeat objects, pickups, extra lives, falling on
// enemies, touching other objects, solid objects, the shot's burst and the bomb.
#include "morvi/engine_c/pickups.hpp"

#include <gtest/gtest.h>

#include "detail/memory_names.hpp"
#include "detail/play_addr.hpp"
#include "morvi/engine_c/machine.hpp"
#include "play_rig.hpp"

namespace engine_c {

using namespace play_addr;

namespace {

using slv_kit::PlayRig;

// The player, slot 0, stands at 100, 100. object() marks slot n shown and sets its kind and
// position, and touch() sets the sprite collision bits contacts() reads. Slot 3 is the shot:
// 0x0073, 0x007b and 0x0083 are its bytes at sprite_x_0070, sprite_y_0078 and sprite_frame_0080.
struct Objects : PlayRig {
    Objects() {
        set(sprite_x_0070, 100);
        set(sprite_y_0078, 100);
        set(probe_top_7b19, 0xff);  // the shot's probe sees nothing
    }
    void object(int n, std::uint8_t kind, std::uint8_t x, std::uint8_t y) {
        set(shown_007a, get(shown_007a) | static_cast<std::uint8_t>(1 << n));
        set_slot(item_kind_0222, n, kind);
        set_slot(sprite_x_0070, n, x);
        set_slot(sprite_y_0078, n, y);
    }
    void touch(std::uint8_t sprites) { m->sprites.collisions = sprites; }
    // score() joins the three score bytes as 0xcbf2:0xcbf1:score_cbf0; the defeat test reads
    // 0x999999 as 999999.
    std::uint32_t score() const {
        return static_cast<std::uint32_t>(get(0xcbf2) << 16 | get(0xcbf1) << 8 | get(score_cbf0));
    }
    // Tests slot n's bit in shown_007a.
    bool shown(int n) const { return (get(shown_007a) >> n & 1) != 0; }
};

TEST(PickupsDispatch, AnAddressWithoutAPortGoesToTheHost) {
    PlayRig r;
    EngineCDefaultHost host;
    // An address with no port is handed to the host. The registers come back cut to 24 bits,
    // 0xff123456 becoming 0x123456, and m->failure names the address.
    const auto regs = pickups::run_routine(*r.m, host, 0x1234, 0xff123456);
    EXPECT_EQ(regs, 0x123456u);
    ASSERT_TRUE(r.m->failure.has_value());
    EXPECT_EQ(*r.m->failure, "no native port of $1234");

    // The ported address 0x7d9e returns its registers unchanged and, given registers(1, 6, 2),
    // puts slot 6 in state 5 without a failure.
    PlayRig defeat;
    EXPECT_EQ(pickups::run_routine(*defeat.m, host, 0x7d9e, pickups::registers(1, 6, 2)),
              pickups::registers(1, 6, 2));
    EXPECT_EQ(defeat.slot(object_state_1800, 6), 5);
    EXPECT_FALSE(defeat.m->failure.has_value());
}

// Forms 0 and 1 fire nothing and forms 2 and 3 fire a plain shot. Form 4 aims at slot 5 (kind
// 0x81, ahead), not at slot 7 behind the player or slot 6 of kind 1.
TEST(PickupsFire, TheFormDecidesBetweenNoShotAPlainOneAndAHomingOne) {
    struct Case {
        std::uint8_t form;
        bool shot;
        std::uint8_t target;
    };
    constexpr Case cases[] = {
        {0, false, 0}, {1, false, 0}, {2, true, 0}, {3, true, 0}, {4, true, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.form});
        Objects o;
        o.set(fire_0032, 0x10);
        o.set(form_00fd, c.form);
        o.object(7, 0, 50, 100);   // behind the player
        o.object(6, 1, 150, 100);  // harmful but not a target
        o.object(5, 0x81, 150, 100);
        o.object(4, 0, 160, 100);
        pickups::fire(*o.m);
        EXPECT_EQ(o.shown(3), c.shot);
        EXPECT_EQ(o.get(shot_target_00d0), c.target);
        if (!c.shot) continue;
        // A new shot starts in slot 3 at the player's X 100 and 15 above the player's Y, with
        // frame 250, life 192 and effect request 10.
        EXPECT_EQ(o.get(0x0083), 250);
        EXPECT_EQ(o.get(shot_life_02d5), 192);
        EXPECT_EQ(o.get(0x0073), 100);
        EXPECT_EQ(o.get(0x007b), 85);
        EXPECT_EQ(o.get(effect_request_00d5), 10);
    }
    // Form 5 facing left, with the only object to the right, still fires, but with target 0.
    Objects none;
    none.set(fire_0032, 0x10);
    none.set(form_00fd, 5);
    none.set(facing_0037, 1);  // facing left, every object is to the right
    none.object(5, 0, 150, 100);
    pickups::fire(*none.m);
    EXPECT_TRUE(none.shown(3));
    EXPECT_EQ(none.get(shot_target_00d0), 0);
}

// Slot 5's kind counts up by one on each shot contact, 0xfe to 0xff to 0x00, and the shot's frame
// goes to 0xff. The object stays undefeated until the next hit.
TEST(PickupsShot, WearsDownAnObjectWithHitPointsAndThenDefeatsIt) {
    Objects o;
    o.set(sprite_x_0070, 0);
    o.object(5, 0xfe, 200, 100);
    o.set_slot(points_low_0227, 5, 0x00);
    o.set_slot(points_mid_0254, 5, 0x02);
    o.set(shown_007a, 0x28);
    o.set(0x0073, 200);
    o.set(0x007b, 102);
    const std::uint8_t kinds[] = {0xff, 0x00};
    for (const std::uint8_t kind : kinds) {
        o.set(0x0083, 250);
        o.touch(0x28);
        pickups::contacts(*o.m);
        EXPECT_EQ(o.slot(item_kind_0222, 5), kind);
        EXPECT_EQ(o.get(0x0083), 0xff);
        EXPECT_EQ(o.slot(object_state_1800, 5), 0);
    }
    // The third hit defeats slot 5, adds its 0x0200 points and clears the collision bits.
    o.set(0x0083, 250);
    o.touch(0x28);
    pickups::contacts(*o.m);
    EXPECT_EQ(o.slot(object_state_1800, 5), 5);
    EXPECT_EQ(o.score(), 0x200u);
    EXPECT_EQ(o.m->sprites.collisions, 0);
}

// Collecting kind 18 at form 7 sets form 4 and adds a life, taking 0x99 to 0x00. It requests
// effect 8, sets power_sprites_02db to 1, hides slot 6 and scores 0x50.
TEST(PickupsCollect, ARaisedFormPastTheLastGivesForm4AndALife) {
    Objects o;
    o.object(6, 18, 100, 100);
    o.set_slot(points_low_0227, 6, 0x10);
    o.set(form_00fd, 7);
    o.set(lives_00fb, 0x99);
    o.touch(0x41);
    pickups::contacts(*o.m);
    EXPECT_EQ(o.get(form_00fd), 4);
    EXPECT_EQ(o.get(lives_00fb), 0x00);
    EXPECT_EQ(o.get(effect_request_00d5), 8);
    EXPECT_EQ(o.get(power_sprites_02db), 1);
    EXPECT_FALSE(o.shown(6));
    EXPECT_EQ(o.score(), 0x50u);

    // From form 2 the pickup raises the form to 3 with effect request 3.
    Objects raise;
    raise.object(6, 18, 100, 100);
    raise.set(form_00fd, 2);
    raise.touch(0x40);
    pickups::contacts(*raise.m);
    EXPECT_EQ(raise.get(form_00fd), 3);
    EXPECT_EQ(raise.get(effect_request_00d5), 3);

    // A points byte of 0x83 is copied to stage_exit_0098, inactive_0020 and exit_code_02d6
    // instead, and map_column_0021 drops to 0.
    Objects exit;
    exit.object(6, 18, 100, 100);
    exit.set_slot(points_low_0227, 6, 0x83);
    exit.set(map_column_0021, 9);
    exit.touch(0x40);
    pickups::contacts(*exit.m);
    EXPECT_EQ(exit.get(stage_exit_0098), 0x83);
    EXPECT_EQ(exit.get(inactive_0020), 0x83);
    EXPECT_EQ(exit.get(exit_code_02d6), 0x83);
    EXPECT_EQ(exit.get(map_column_0021), 0);
}

// Falling (vertical 0xff) onto slot 7 defeats it even from below when zone is 0. With zone 1 the
// player's Y must be at least 4 above the enemy's. Loss 255 marks the cases where the contact
// hurts instead.
TEST(PickupsEnemy, FallingOnAnEnemyDefeatsItAndInZoneModeOnlyFromFourPixelsAbove) {
    struct Case {
        const char* what;
        std::uint8_t vertical, zone, player_y;
        bool defeated;
    };
    constexpr Case cases[] = {
        {"falling, below it", 0xff, 0, 110, true},
        {"falling in zone mode, 4 above", 0xff, 1, 96, true},
        {"falling in zone mode, 3 above", 0xff, 1, 97, false},
        {"standing", 0x00, 0, 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Objects o;
        o.object(7, 0, 100, 100);
        o.set(vertical_0017, c.vertical);
        o.set(zone_0019, c.zone);
        o.set(sprite_y_0078, c.player_y);
        o.touch(0x80);
        pickups::contacts(*o.m);
        EXPECT_EQ(o.slot(object_state_1800, 7), c.defeated ? 5 : 0);
        EXPECT_EQ(o.get(loss_0099), c.defeated ? 0 : 255);
    }
}

TEST(PickupsContacts, AnotherKindGoesOnFromTheLeadersSlot) {
    Objects o;
    // Slot 7 follows leader 5 of kind 5; the scan then reads slot 6's bit against slot 5, so
    // the pickup in slot 6 is not collected in this frame.
    o.object(7, 0, 100, 100);
    o.object(6, 18, 100, 100);
    o.object(5, 5, 100, 100);
    o.set_slot(group_leader_02b4, 7, 5);
    o.touch(0xc0);
    pickups::contacts(*o.m);
    EXPECT_TRUE(o.shown(6));
    EXPECT_EQ(o.get(loss_0099), 0);
    EXPECT_EQ(o.get(power_sprites_02db), 0);
}

// Falling onto the kind-127 slot 5 makes it the ridden slot, sets riding to 1, stops vertical
// movement and records slot 5 in solid_touched_00f9.
TEST(PickupsSolid, LandingOnASolidObjectStandsThePlayerOnIt) {
    Objects o;
    o.object(5, 127, 105, 110);
    o.set(vertical_0017, 0xff);
    o.touch(0x20);
    pickups::solid_contacts(*o.m);
    EXPECT_EQ(o.get(ridden_slot_0022), 5);
    EXPECT_EQ(o.get(riding_001f), 1);
    EXPECT_EQ(o.get(vertical_0017), 0);
    EXPECT_EQ(o.get(solid_touched_00f9), 5);

    // With points_low 0xff, the same landing changes slot 5 to class 2 and points_low 2.
    Objects drop;
    drop.object(5, 127, 105, 110);
    drop.set_slot(points_low_0227, 5, 0xff);
    drop.set(vertical_0017, 0xff);
    drop.touch(0x20);
    pickups::solid_contacts(*drop.m);
    EXPECT_EQ(drop.slot(class_0209, 5), 2);
    EXPECT_EQ(drop.slot(points_low_0227, 5), 2);
}

// Rising into an object 10 above turns vertical to 0xff and prize_gate_0201 to 0xff without moving
// the player. At 30 above there is no contact at all.
TEST(PickupsSolid, HittingItsUndersideWhileRisingTurnsTheJumpIntoAFall) {
    Objects o;
    o.object(5, 127, 100, 90);
    o.set(vertical_0017, 1);
    pickups::solid_contact(*o.m, 5);
    EXPECT_EQ(o.get(vertical_0017), 0xff);
    EXPECT_EQ(o.get(prize_gate_0201), 0xff);
    EXPECT_EQ(o.get(sprite_y_0078), 100);

    // Too far below or above for a contact: nothing happens.
    Objects far;
    far.object(5, 127, 100, 70);
    far.set(vertical_0017, 1);
    pickups::solid_contact(*far.m, 5);
    EXPECT_EQ(far.get(vertical_0017), 1);
    EXPECT_EQ(far.get(solid_touched_00f9), 0);
}

// An object 15 to the left pushes the player right by its speed, 100 + 3. One 15 to the right
// moving with direction 1 pushes it to 97 and resets motion_0015 to 0.
TEST(PickupsSolid, AnObjectBesideThePlayerPushesIt) {
    Objects o;
    o.object(5, 127, 85, 100);  // left of the player
    o.set_slot(speed_0240, 5, 3);
    pickups::solid_contact(*o.m, 5);
    EXPECT_EQ(o.get(sprite_x_0070), 103);
    Objects right;
    right.object(5, 127, 115, 100);
    right.set_slot(speed_0240, 5, 3);
    right.set_slot(direction_0268, 5, 1);
    right.set(motion_0015, 0xff);
    pickups::solid_contact(*right.m, 5);
    EXPECT_EQ(right.get(sprite_x_0070), 97);
    EXPECT_EQ(right.get(motion_0015), 0);
}

// With life 2 the shot makes one flying step of +8 X and +2 Y. It then bursts through frames 251
// to 254, holds 254 and ends hidden.
TEST(PickupsShot, FliesThenBurstsWhenItsLifeRunsOut) {
    Objects o;
    o.set(shown_007a, 0x08);
    o.set(0x0083, 250);
    o.set(shot_life_02d5, 2);
    o.set(0x0073, 100);
    o.set(0x007b, 100);
    o.set(probe_top_7b19, 51);
    pickups::move_shot(*o.m);
    EXPECT_EQ(o.get(0x0073), 108);
    EXPECT_EQ(o.get(0x007b), 102);
    std::vector<int> frames;
    for (int f = 0; f < 5; ++f) {
        pickups::move_shot(*o.m);
        frames.push_back(o.get(0x0083));
    }
    EXPECT_EQ(frames, (std::vector<int>{251, 252, 253, 254, 254}));
    EXPECT_FALSE(o.shown(3));
}

// Target slot 6 is not shown, so the shot bursts to 251 with colour 13 and moves to Y 107. A frame
// of 255 also goes on at 251.
TEST(PickupsShot, AHomingShotWhoseTargetIsGoneBursts) {
    Objects o;
    o.set(shown_007a, 0x08);
    o.set(0x0083, 250);
    o.set(shot_life_02d5, 50);
    o.set(shot_target_00d0, 6);
    o.set(0x007b, 100);
    pickups::move_shot(*o.m);
    EXPECT_EQ(o.get(0x0083), 251);
    EXPECT_EQ(o.m->vic[vic_reg::sprite_colour(3)], 13);
    EXPECT_EQ(o.get(0x007b), 107);
    // A burst frame of 255 goes on at 251.
    o.set(0x0083, 255);
    pickups::move_shot(*o.m);
    EXPECT_EQ(o.get(0x0083), 251);
}

// The target at 150, 120 is right of and below the shot at 100, 100. half_x_00d4 holds 75, the
// target's X halved, and the shot moves 5 right and 3 down while keeping frame 250.
TEST(PickupsShot, AHomingShotSteersTowardItsTarget) {
    Objects o;
    o.object(6, 0, 150, 120);
    o.set(shown_007a, 0x48);
    o.set(0x0083, 250);
    o.set(shot_life_02d5, 50);
    o.set(shot_target_00d0, 6);
    o.set(0x0073, 100);
    o.set(0x007b, 100);
    o.set(homing_speeds_4c4c + 1, 2);  // the speed for a distance of 16 to 31 half pixels
    pickups::move_shot(*o.m);
    EXPECT_EQ(o.get(shot_dir_00cc), 0);     // toward the target on the right
    EXPECT_EQ(o.get(shot_rising_00cd), 0);  // and below
    EXPECT_EQ(o.get(homing_half_00d3), 5);
    EXPECT_EQ(o.get(half_x_00d4), 75);
    EXPECT_EQ(o.get(homing_class_00d1), 3);
    EXPECT_EQ(o.get(0x0073), 105);
    EXPECT_EQ(o.get(0x007b), 103);
    EXPECT_EQ(o.get(0x0083), 250);
}

// Kinds 0, 1, 0xfd, 0xfe and 0xff are defeated, while 2, 0x82 and 0xfc survive. Step 4 stores 3 in
// bomb_steps_02df and takes the background from bomb_colours_4c47 + 3.
TEST(PickupsBomb, DefeatsByTheLeadersKind) {
    struct Case {
        std::uint8_t kind;
        bool defeated;
    };
    constexpr Case cases[] = {{0, true},     {1, true},    {2, false},   {0x82, false},
                              {0xfc, false}, {0xfd, true}, {0xfe, true}, {0xff, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.kind});
        Objects o;
        o.object(7, c.kind, 10, 10);
        o.set(bomb_colours_4c47 + 3, 0x06);
        pickups::bomb_step(*o.m, 4);
        EXPECT_EQ(o.slot(object_state_1800, 7), c.defeated ? 5 : 0);
        EXPECT_EQ(o.get(bomb_steps_02df), 3);
        EXPECT_EQ(o.m->vic[vic_reg::background_d021], 0x06);
        EXPECT_EQ(o.get(effect_request_00d5), 13);
    }
}

// 0x999950 plus the slot's 0x0100 points would pass 999999, so the score stays at 0x999999.
// Direction 1 shows defeat_left_023b's frame, with effect request 5.
TEST(PickupsDefeat, AddsThePointsAndStopsAt999999) {
    Objects o;
    o.set(score_cbf0, 0x50);
    o.set(0xcbf1, 0x99);
    o.set(0xcbf2, 0x99);
    o.set_slot(points_low_0227, 4, 0x00);
    o.set_slot(points_mid_0254, 4, 0x01);
    o.set_slot(direction_0268, 4, 1);
    o.set_slot(defeat_left_023b, 4, 0x66);
    pickups::defeat(*o.m, 4);
    EXPECT_EQ(o.score(), 0x999999u);
    EXPECT_EQ(o.slot(sprite_frame_0080, 4), 0x66);
    EXPECT_EQ(o.get(effect_request_00d5), 5);
}

}  // namespace

}  // namespace engine_c
