// The class loop and the class behaviours: the kind of each slot, the pause, a lift ending the
// loop, rising items, movement scripts with their commands, script reading that never ends,
// jumpers, walkers turning at walls and edges, projectiles exploding and the flashing colour.
#include "morvi/engine_c/classes.hpp"

#include <gtest/gtest.h>

#include "detail/play_addr.hpp"
#include "morvi/engine_c/machine.hpp"
#include "play_rig.hpp"

namespace engine_c {

using namespace play_addr;

namespace {

using slv_kit::PlayRig;

// Host that counts calls to unported subroutines and returns the registers unchanged; tests that
// expect the count to stay 0 show their path runs only ported code.
class NoHost final : public EngineCHost {
public:
    std::uint32_t unported_subroutine(EngineCMachine&, morvi::Addr, std::uint32_t r) override {
        ++calls;
        return r;
    }
    void unported_irq(EngineCMachine&, morvi::Addr, const EngineCLayout&) override {}
    int calls = 0;
};

struct KindCase {
    std::uint8_t class_byte, state;
    ClassKind kind;
};
// Class byte 3 gives a script, or the death script when the state is 5; 0 gives a rising item, $80
// a jumper, 4 a projectile and 5 a lift, while 1, 2 and 127 give a body in the states tried.
constexpr KindCase kind_cases[] = {
    {0, 0, ClassKind::RisingItem}, {0x80, 3, ClassKind::Jumper}, {1, 0, ClassKind::Body},
    {2, 5, ClassKind::Body},       {3, 0, ClassKind::Script},    {3, 5, ClassKind::DeathScript},
    {4, 0, ClassKind::Projectile}, {5, 0, ClassKind::Lift},      {127, 1, ClassKind::Body},
};

TEST(ClassesKind, FollowsTheClassByteAndTheState) {
    for (const auto& c : kind_cases) {
        SCOPED_TRACE(testing::Message() << int{c.class_byte} << "/" << int{c.state});
        EXPECT_EQ(classes::kind_of(c.class_byte, c.state), c.kind);
    }
}

// The shown byte has bit n set for each live slot n, here $80 for slot 7. With the pause at 2 the
// first two calls only count it down to 1 and then 0, and the third moves slot 7 by its speed 3.
TEST(ClassesLoop, PausesWhileTheCounterRuns) {
    PlayRig r;
    NoHost host;
    r.set(shown_007a, 0x80);
    r.set_slot(class_0209, 7, 4);
    r.set_slot(speed_0240, 7, 3);
    r.set(pause_02de, 2);
    // $FF at the probe's top byte leaves the probe reading nothing, so the move is not held by
    // terrain.
    r.set(probe_top_7b19, 0xff);
    classes::update(*r.m, host);
    EXPECT_EQ(r.get(pause_02de), 1);
    EXPECT_EQ(r.slot(sprite_x_0070, 7), 0);
    classes::update(*r.m, host);
    classes::update(*r.m, host);
    EXPECT_EQ(r.get(pause_02de), 0);
    EXPECT_EQ(r.slot(sprite_x_0070, 7), 3);
}

// Shown byte $60 marks slots 6 and 5. While slot 6 is a lift it moves by 1 and slot 5 below it
// stays at 0; once slot 6 is a projectile, the loop reaches slot 5 and moves it by 3.
TEST(ClassesLoop, ALiftEndsTheLoopForLowerSlots) {
    PlayRig r;
    NoHost host;
    r.set(probe_top_7b19, 0xff);
    r.set(shown_007a, 0x60);
    r.set_slot(class_0209, 6, 5);  // a lift
    r.set_slot(speed_0240, 6, 1);
    r.set_slot(class_0209, 5, 4);  // a projectile below it
    r.set_slot(speed_0240, 5, 3);
    classes::update(*r.m, host);
    EXPECT_EQ(r.slot(sprite_x_0070, 6), 1);
    EXPECT_EQ(r.slot(sprite_x_0070, 5), 0);
    r.set_slot(class_0209, 6, 4);
    classes::update(*r.m, host);
    EXPECT_EQ(r.slot(sprite_x_0070, 5), 3);
}

// Slots 4 and 5 both name 5 as their group leader and the list byte at +5 holds 5; only the leader
// moves, by its speed 2, and member 4 stays at 0.
TEST(ClassesLoop, VisitsOnlyHeadsOfGroups) {
    PlayRig r;
    NoHost host;
    r.set(probe_top_7b19, 0xff);
    r.set(shown_007a, 0x30);
    for (const int n : {4, 5}) {
        r.set_slot(class_0209, n, 4);
        r.set_slot(speed_0240, n, 2);
        r.set_slot(group_leader_02b4, n, 5);
    }
    r.set(group_list_02a4 + 5, 5);
    classes::update(*r.m, host);
    EXPECT_EQ(r.slot(sprite_x_0070, 5), 2);
    EXPECT_EQ(r.slot(sprite_x_0070, 4), 0);
}

// Fifteen calls, each returning 1, lift the item 2 lines apiece from 150 to 120, and its kind goes
// from 3 to 18.
TEST(ClassesRising, AnItemFromKind3RisesThirtyLinesThenMovesAsABody) {
    PlayRig r;
    r.set(probe_top_7b19, 0xff);
    r.set_slot(item_kind_0222, 4, 3);
    r.set_slot(sprite_y_0078, 4, 150);
    for (int f = 0; f < 15; ++f) {
        EXPECT_EQ(classes::run_class(*r.m, ClassKind::RisingItem, 4), 1);
    }
    EXPECT_EQ(r.slot(sprite_y_0078, 4), 120);
    EXPECT_EQ(r.slot(item_kind_0222, 4), 18);
    // Kind 18 is no longer rising: as a body it falls four lines with nothing below.
    r.set(probe_top_7b19, 51);
    classes::run_class(*r.m, ClassKind::RisingItem, 4);
    EXPECT_EQ(r.slot(sprite_y_0078, 4), 124);
}

// Kind 2 stays at 150 while special_block_02dc is 0; once it is $FF the item rises 2 lines on that
// call and the flag is cleared to 0.
TEST(ClassesRising, AWaitingItemOfKind2StartsOnTheReleaseFlag) {
    PlayRig r;
    r.set_slot(item_kind_0222, 4, 2);
    r.set_slot(sprite_y_0078, 4, 150);
    EXPECT_EQ(classes::run_class(*r.m, ClassKind::RisingItem, 4), 1);
    EXPECT_EQ(r.slot(sprite_y_0078, 4), 150);
    r.set(special_block_02dc, 0xff);
    classes::run_class(*r.m, ClassKind::RisingItem, 4);
    EXPECT_EQ(r.slot(sprite_y_0078, 4), 148);
    EXPECT_EQ(r.get(special_block_02dc), 0);
}

// Writes the script bytes from $6800, points slot 5's script at them through its low and high
// bytes, places it at 100, 100 and marks slot 5 shown with bit 5 ($20).
struct Scripted : PlayRig {
    static constexpr morvi::Addr script = 0x6800;
    Scripted(std::initializer_list<std::uint8_t> bytes) {
        morvi::Addr a = script;
        for (const auto b : bytes) set(a++, b);
        set_slot(script_low_022c, 5, morvi::lo(script));
        set_slot(script_high_0231, 5, morvi::hi(script));
        set_slot(sprite_x_0070, 5, 100);
        set_slot(sprite_y_0078, 5, 100);
        set(shown_007a, 0x20);
    }
};

// The first entry is applied on four calls, adding 2 to X and taking 1 from Y each time (102 to
// 108, 99 to 96), and leaves direction 0, vertical direction $FF and speed 2. The fifth call
// applies the next entry and the sixth restarts at index 0 with direction 0 and no move.
TEST(ClassesScript, AnEntryLastsItsFramesPlusOne) {
    Scripted s({0, 0, 0, 3, 2, 0xff, 0, 0xfe, 0, 0xff});
    objects::start_script(*s.m, 5, 1);
    for (int f = 1; f <= 4; ++f) {
        classes::run_script(*s.m, 5);
        EXPECT_EQ(s.slot(sprite_x_0070, 5), 100 + 2 * f);
        EXPECT_EQ(s.slot(sprite_y_0078, 5), 100 - f);
    }
    EXPECT_EQ(s.slot(direction_0268, 5), 0);
    EXPECT_EQ(s.slot(vertical_dir_02c1, 5), 0xff);
    EXPECT_EQ(s.slot(speed_0240, 5), 2);
    // The next entry moves left by 2 and turns the object left.
    classes::run_script(*s.m, 5);
    EXPECT_EQ(s.slot(sprite_x_0070, 5), 106);
    EXPECT_EQ(s.slot(direction_0268, 5), 1);
    // Then the list restarts at its first entry.
    classes::run_script(*s.m, 5);
    EXPECT_EQ(s.slot(script_index_02cb, 5), 0);
    EXPECT_EQ(s.slot(sprite_x_0070, 5), 106);
    EXPECT_EQ(s.slot(direction_0268, 5), 0);
}

// One call applies the frame command ($40 becomes $44, animation count 127), follows the jump
// whose bytes $10 $68 give $6810, and applies the entry there: X 100 to 97 and Y 100 to 101.
TEST(ClassesScript, JumpsAndFrameCommandsAreReadInTheSameFrame) {
    Scripted s({0, 1, 0, 0xfc, 4, 0, 0xfe, 0x10, 0x68});
    s.set(0x6810, 0);
    s.set(0x6811, 0xfd);  // 3 left
    s.set(0x6812, 1);
    s.set_slot(sprite_frame_0080, 5, 0x40);
    objects::start_script(*s.m, 5, 0);
    classes::run_script(*s.m, 5);
    EXPECT_EQ(s.slot(sprite_frame_0080, 5), 0x44);
    EXPECT_EQ(s.slot(anim_count_0263, 5), 127);
    EXPECT_EQ(s.word(script_low_022c + 5) & 0xff, 0x10);
    EXPECT_EQ(s.slot(script_high_0231, 5), 0x68);
    EXPECT_EQ(s.slot(sprite_x_0070, 5), 100 - 3);
    EXPECT_EQ(s.slot(sprite_y_0078, 5), 101);
}

// A jump that leads only back to itself makes run_script return 2 without moving the object.
TEST(ClassesScript, AScriptOfNothingButJumpsEndsTheFrame) {
    Scripted s({0xfe, 0x00, 0x68});  // jumps to itself for ever
    objects::start_script(*s.m, 5, 0);
    s.set_slot(script_index_02cb, 5, 0xfd);  // the next read is at index 0
    EXPECT_EQ(classes::run_script(*s.m, 5), 2);
    EXPECT_EQ(s.slot(sprite_x_0070, 5), 100);
}

// The child in slot 7 takes the parent's position 33, 66 and its X high bit: the parent's bit 5
// ($20) is copied to bit 7, giving $A0, and the shown byte likewise goes from $20 to $A0. Its
// frame $70 is the first byte given to type 9; its direction is 1 and the placement count becomes
// 1.
TEST(ClassesScript, AChildSpawnsAtTheParentsPlace) {
    Scripted s({0, 0, 0, 0xfd, 1, 9});
    s.set(0x7510, 0x02);
    s.set_type(9, {0x70, 0x01, 0x02, 3});
    s.set_slot(sprite_x_0070, 5, 33);
    s.set_slot(sprite_y_0078, 5, 66);
    s.set(x_high_0088, 0x20);
    objects::start_script(*s.m, 5, 0);
    s.set_slot(script_frames_02c6, 5, 0);
    classes::run_script(*s.m, 5);
    EXPECT_EQ(s.get(shown_007a), 0xa0);
    EXPECT_EQ(s.slot(sprite_x_0070, 7), 33);
    EXPECT_EQ(s.slot(sprite_y_0078, 7), 66);
    EXPECT_EQ(s.get(x_high_0088), 0xa0);
    EXPECT_EQ(s.slot(direction_0268, 7), 1);
    EXPECT_EQ(s.slot(sprite_frame_0080, 7), 0x70);
    EXPECT_EQ(s.get(placement_00f6), 1);
}

// State 5 becomes 4, the frame is taken from defeat_left_023b ($77), the script pointer is set to
// $4296 (low $96, high $42), the frame count becomes 8 and the call returns 1.
TEST(ClassesDeath, ADefeatedScriptObjectRunsTheDeathScript) {
    PlayRig r;
    r.set(death_script_4296, 5);
    r.set(0x4297, 0);
    r.set(0x4298, 3);
    r.set_slot(object_state_1800, 6, 5);
    r.set_slot(defeat_left_023b, 6, 0x77);
    r.set_slot(sprite_y_0078, 6, 50);
    EXPECT_EQ(classes::run_class(*r.m, ClassKind::DeathScript, 6), 1);
    EXPECT_EQ(r.slot(object_state_1800, 6), 4);
    EXPECT_EQ(r.slot(sprite_frame_0080, 6), 0x77);
    EXPECT_EQ(r.slot(script_low_022c, 6), 0x96);
    EXPECT_EQ(r.slot(script_high_0231, 6), 0x42);
    EXPECT_EQ(r.slot(script_frames_02c6, 6), 8);
    EXPECT_EQ(r.slot(sprite_y_0078, 6), 53);  // the death script's first entry is applied
}

// Starting from state 1, 13 calls show frames 251, 252, 253 and 254 for three calls each and then
// 255, after which slot 4's bit is gone from the shown byte ($10 to 0).
TEST(ClassesProjectile, ExplodesOnASpecialCharacterThroughFrames251To254) {
    PlayRig r;
    r.set_slot(object_state_1800, 4, 1);
    r.set_slot(sprite_frame_0080, 4, 0x20);
    r.set(shown_007a, 0x10);
    std::vector<int> frames;
    for (int f = 0; f < 13; ++f) {
        classes::run_class(*r.m, ClassKind::Projectile, 4);
        frames.push_back(r.slot(sprite_frame_0080, 4));
    }
    const std::vector<int> expected{251, 251, 251, 252, 252, 252, 253,
                                    253, 253, 254, 254, 254, 255};
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(r.get(shown_007a), 0);
}

// Moving right with nothing ahead while standing, the walker turns to direction 1 and takes its
// step of 2 in the new direction, 100 to 98; with a wall flagged on the left it turns back to 0
// and steps to 100.
TEST(ClassesWalk, AWalkerTurnsAtAWallAndAtAPlatformsEdge) {
    PlayRig r;
    r.set(probe_top_7b19, 0xff);  // the probe reads nothing; the flags are set by hand
    r.set_slot(class_0209, 4, 5);
    r.set_slot(move_mode_024a, 4, 1);
    r.set_slot(speed_0240, 4, 2);
    r.set_slot(sprite_x_0070, 4, 100);
    r.set(0x005a, 1);  // standing
    r.set(0x005b, 0);  // nothing ahead on the right
    classes::move_body(*r.m, 4);
    EXPECT_EQ(r.slot(direction_0268, 4), 1);
    EXPECT_EQ(r.slot(sprite_x_0070, 4), 98);
    r.set(0x0059, 1);
    r.set(0x0056, 1);  // a wall on the left
    classes::move_body(*r.m, 4);
    EXPECT_EQ(r.slot(direction_0268, 4), 0);
    EXPECT_EQ(r.slot(sprite_x_0070, 4), 100);
}

// Speed $83 moves 3. With the player (slot 0's X) at 150 the follower steps right to 103; with the
// player at 50 it turns to direction 1 but still steps right to 106, and only the third call steps
// left to 103.
TEST(ClassesWalk, AFollowerGoesTowardThePlayer) {
    PlayRig r;
    r.set_slot(speed_0240, 4, 0x83);
    r.set_slot(sprite_x_0070, 4, 100);
    r.set(sprite_x_0070, 150);
    classes::walk(*r.m, 4, 2);
    EXPECT_EQ(r.slot(sprite_x_0070, 4), 103);
    r.set(sprite_x_0070, 50);
    classes::walk(*r.m, 4, 2);
    EXPECT_EQ(r.slot(direction_0268, 4), 1);
    // Kept: the move takes the direction from before the turn.
    EXPECT_EQ(r.slot(sprite_x_0070, 4), 106);
    classes::walk(*r.m, 4, 2);
    EXPECT_EQ(r.slot(sprite_x_0070, 4), 103);
}

// Bit 7 of the item colour marks a flashing slot; its colour is the flash table entry at frame
// counter 3, $0C. Slots $30 and $F0 both reach register $17 ($57 and $117 masked with $3F). The
// finish returns code 0 and never calls the host.
TEST(ClassesFinish, FlashingObjectsTakeTheFrameCountersColour) {
    // A slot byte from memory can lie past the eight sprites: the VIC decodes the register
    // number $27 + slot modulo 64.
    for (const int slot : {6, 0x30, 0xf0}) {
        SCOPED_TRACE(slot);
        PlayRig r;
        NoHost host;
        r.set_slot(item_colour_0277, slot, 0x80);
        r.set(frame_counter_00c5, 3);
        r.set(flash_colours_4c5b + 3, 0x0c);
        const auto next = classes::finish_slot(*r.m, 1, static_cast<ObjectSlot>(slot), host);
        EXPECT_EQ(r.m->vic[static_cast<std::size_t>((0x27 + slot) & 0x3f)], 0x0c);
        EXPECT_EQ(next.code, 0);
        EXPECT_EQ(host.calls, 0);
    }
}

// With 17 at $0057, slot 4 of kind 0 is defeated (state 5) and its points_low $10 brings the score
// to $10, without any host call.
TEST(ClassesFinish, ASpecialCharacterAtTheCentreDefeatsTheObject) {
    PlayRig r;
    NoHost host;
    r.set(shown_007a, 0x10);
    r.set(0x0057, 17);
    r.set_slot(item_kind_0222, 4, 0);
    r.set_slot(points_low_0227, 4, 0x10);
    classes::finish_slot(*r.m, 1, 4, host);
    EXPECT_EQ(r.slot(object_state_1800, 4), 5);
    EXPECT_EQ(r.get(score_cbf0), 0x10);
    EXPECT_EQ(host.calls, 0);
}

}  // namespace

}  // namespace engine_c
