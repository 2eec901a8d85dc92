// Stage set-up and the map: the record and name, the guarded variant exchanges, the three
// shape-record forms with clipping and transparency, the window on the screen, and Level.
#include "morvi/engine_c/game.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "detail/addr.hpp"
#include "detail/memory_names.hpp"
#include "fresh_machine.hpp"
#include "morvi/engine_c/flow.hpp"
#include "morvi/engine_c/machine.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/render/framebuffer_tables.hpp"
#include "morvi/testkit/png.hpp"

namespace engine_c {

using namespace addr;

namespace {

using morvi::Addr;

// Stage 3's 16-byte record goes here. After it come the name's column, the name's codes, an end
// byte of $FF and then the shape records. With the default `rest` that makes 4 bytes of name, so
// the shape records start at $7014.
constexpr Addr stage_record = 0x7000;
// Stage 100 uses this record. A special stage has no name, so its shape records follow directly at
// $7210.
constexpr Addr special_record = 0x7200;
// A shape's first two bytes are its width and height less one, and its cell codes follow row by
// row.
constexpr Addr shape_a = 0x6000;  // 2 x 2: codes 1, 2 / 3, 4
// Code $1C is transparent. The BuildMap tests show it leaves whatever cell lies under it.
constexpr Addr shape_b = 0x6010;  // 3 x 1: 5, $1C, 6

// Writes the bytes one after another from `at`. The address is cast to Addr, so a run past $FFFF
// wraps to $0000.
void put(EngineCMachine& m, Addr at, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) m.set_ram(static_cast<Addr>(at + i), bytes[i]);
}

// The map keeps one 256-byte page per row, so row r, column c sits at r * 256 + c. Map row 4 is
// therefore $0400, the stage map that clear_map empties.
std::uint8_t map_cell(const EngineCMachine& m, int row, int column) {
    return m.ram(static_cast<Addr>(row * 256 + column));
}

// A machine with a line table (row r at $C800 + 40 r), two shapes, ordinary stage 3 and
// special stage 100, whose records are followed by `shapes` (and for stage 3 its name).
std::unique_ptr<EngineCMachine> stage_machine(const std::vector<std::uint8_t>& shapes = {0xff}) {
    // The line table is split into a low-byte table and a high-byte table indexed from 1. Entry r
    // + 1 holds row r, so for r = 16 the line $CA80 puts $80 at $8DF3 and $CA at $8E11.
    auto m = slv_kit::fresh_machine();
    for (int r = 0; r < 25; ++r) {
        const auto line = static_cast<Addr>(0xc800 + 40 * r);
        m->set_ram(static_cast<Addr>(0x8de2 + r + 1), morvi::lo(line));
        m->set_ram(static_cast<Addr>(0x8e00 + r + 1), morvi::hi(line));
    }
    // The shape table at $8757 holds one word per shape number, so shape n's address is at $8757 +
    // 2n. Shape 0 is used only by the RecordsWithoutAnEnd test.
    m->set_ram_word(static_cast<Addr>(0x8757 + 2 * 1), shape_a);
    put(*m, shape_a, {1, 1, 1, 2, 3, 4});
    m->set_ram_word(static_cast<Addr>(0x8757 + 2 * 2), shape_b);
    put(*m, shape_b, {2, 0, 5, 0x1c, 6});
    // The variant markers in the state an image would hold them: bit-4, bit-7 variants plain.
    m->set_ram(marker_bfaa, 6);
    m->set_ram(variant_ffbf, 5);
    m->set_ram(marker_bfb8, 1);
    m->set_ram(variant_ffcd, 10);

    // The ordinary stage records form a table of words indexed by the stage number.
    m->set_ram_word(stage_records_8fbc + 2 * 3, stage_record);
    std::vector<std::uint8_t> record(16, 0);
    record[9] = 0x01;  // variant flags all clear, background 1
    put(*m, stage_record, record);
    // Byte 12 is the column the name is printed at, and $08 and $09 are its two codes. The $FF
    // ends the name, and the caller's shape bytes follow.
    std::vector<std::uint8_t> rest{12, 0x08, 0x09, 0xff};
    rest.insert(rest.end(), shapes.begin(), shapes.end());
    put(*m, stage_record + 16, rest);

    // Stage 100 reads the first word of the special table, so only that entry needs setting.
    m->set_ram_word(special_records_8fb0, special_record);
    put(*m, special_record, record);
    put(*m, special_record + 16, shapes);
    return m;
}

// setup_stage returns true when it printed a name. The name lands on screen row 16 at the record's
// column 12, and $0002 is left just past the $FF, on the first shape record.
TEST(SetupStage, PrintsTheNameAndFindsTheShapesAfterIt) {
    auto m = stage_machine();
    m->set_ram(stage_00fc, 3);
    EXPECT_TRUE(screens::setup_stage(*m));
    EXPECT_EQ(m->ram(screen_c800 + 16 * 40 + 12), 0x08);
    EXPECT_EQ(m->ram(screen_c800 + 16 * 40 + 13), 0x09);
    EXPECT_EQ(m->ram_word(pointer_0002), stage_record + 16 + 4);
    EXPECT_EQ(m->ram(stage_background_0109), 0x01);
    EXPECT_EQ(m->ram(highest_stage_520f), 3);
}

// In a room the name is not printed and the call returns false. Yet $0002 still skips the name
// bytes, so the shape records are found the same way.
TEST(SetupStage, InARoomTheNameIsPassedOver) {
    auto m = stage_machine();
    m->set_ram(stage_00fc, 3);
    m->set_ram(room_state_00c8, 1);
    EXPECT_FALSE(screens::setup_stage(*m));
    EXPECT_EQ(m->ram(screen_c800 + 16 * 40 + 12), 0);
    EXPECT_EQ(m->ram_word(pointer_0002), stage_record + 16 + 4);
}

// The record at $7000 keeps the fresh machine's fill. The name scan from $7010 meets no $FF, so
// the routine records a failure instead of reading on.
TEST(SetupStage, ANameWithoutAnEndByteStopsTheFrame) {
    auto m = slv_kit::fresh_machine();
    m->set_ram(stage_00fc, 5);  // fills its variant bytes with $AA, not $FF
    m->set_ram(room_state_00c8, 1);
    m->set_ram_word(stage_records_8fbc + 2 * 5, stage_record);
    EXPECT_FALSE(screens::setup_stage(*m));
    EXPECT_EQ(m->failure, "the stage name at $7010 has no end byte");
}

// No name is printed, so the call returns false and $0002 points straight after the 16-byte
// record.
TEST(SetupStage, ASpecialStagePrintsNoName) {
    auto m = stage_machine();
    m->set_ram(stage_00fc, 100);
    EXPECT_FALSE(screens::setup_stage(*m));
    EXPECT_EQ(m->ram_word(pointer_0002), special_record + 16);
    EXPECT_EQ(m->ram(highest_stage_520f), 0);  // not an ordinary stage below 14
}

// Bit 4 of record byte 9 asks for the other variant. The exchange swaps the two-byte blocks at
// $C550 and $52FF and moves the marker from 6 to 5. It runs only when the marker disagrees with
// the bit.
TEST(SetupStage, EachVariantBlockMovesOnlyWhenTheStageNeedsTheOtherOne) {
    auto m = stage_machine();
    put(*m, 0xc550, {0x11, 0x12});
    put(*m, 0x52ff, {0x21, 0x22});
    m->set_ram(stage_00fc, 3);
    m->set_ram(static_cast<Addr>(stage_record + 9), 0x10);  // bit 4: the other variant
    screens::setup_stage(*m);
    EXPECT_EQ(m->ram(marker_bfaa), 5);
    EXPECT_EQ(m->ram(variant_c550), 0x21);
    EXPECT_EQ(m->ram(variant_52ff), 0x11);
    // A second stage with the same bit leaves the blocks where they are.
    screens::setup_stage(*m);
    EXPECT_EQ(m->ram(marker_bfaa), 5);
    EXPECT_EQ(m->ram(variant_c550), 0x21);
    // Back to the plain variant: the exchange undoes itself.
    m->set_ram(static_cast<Addr>(stage_record + 9), 0x00);
    screens::setup_stage(*m);
    EXPECT_EQ(m->ram(marker_bfaa), 6);
    EXPECT_EQ(m->ram(variant_c550), 0x11);
    EXPECT_EQ(m->ram(variant_52ff), 0x21);
    EXPECT_EQ(m->ram(background_switch_44e5), 6);  // background nibble 0
}

// Stages 3 and 5 differ only in the fill byte at $C698 ($FF against $AA). Stage 12 changes all
// three bytes: 0, $D0 and 6.
TEST(SetupStage, TheStageDecidesTheSmallVariants) {
    struct Case {
        std::uint8_t stage;
        std::uint8_t c698;
        std::uint8_t v3729;
        std::uint8_t v372c;
    };
    for (const auto c : {Case{3, 0xff, 0x10, 5}, Case{5, 0xaa, 0x10, 5}, Case{12, 0x00, 0xd0, 6}}) {
        SCOPED_TRACE(int{c.stage});
        auto m = stage_machine();
        // Each stage in the loop needs its own table entry pointed at the one record, or
        // setup_stage would read an unset word.
        m->set_ram_word(static_cast<Addr>(0x8fbc + 2 * c.stage), stage_record);
        m->set_ram(stage_00fc, c.stage);
        screens::setup_stage(*m);
        EXPECT_EQ(m->ram(variant_fill_c698), c.c698);
        EXPECT_EQ(m->ram(charset_switch_3729), c.v3729);
        EXPECT_EQ(m->ram(charset_restart_372c), c.v372c);
    }
}

TEST(BuildMap, TheThreeRecordFormsAndTheEnd) {
    // 5-byte form: shape 1 at column 2, map row 4, twice across, once down.
    // 4-byte form: shape 1 at column 10, row (2 & $1F) + 4 = 6, byte 2 >> 5 = 2 down.
    // 3-byte form: shape 2 at column 20, row 10, (b2 >> 6) + 1 = 2 across.
    auto m = stage_machine();
    // Three records of 5, 4 and 3 bytes take 12 bytes, and the 13th byte is the $FF end record.
    put(*m, 0x7400, {0x01, 2, 0, 2, 1, 0x01, 10, 0x42, 1, 0x82, 20, 0x86, 0xff});
    m->set_ram_word(pointer_0002, 0x7400);
    screens::build_map(*m);
    EXPECT_EQ(map_cell(*m, 4, 2), 1);
    EXPECT_EQ(map_cell(*m, 4, 3), 2);
    EXPECT_EQ(map_cell(*m, 5, 2), 3);
    EXPECT_EQ(map_cell(*m, 4, 4), 1);  // the second copy across
    EXPECT_EQ(map_cell(*m, 6, 10), 1);
    EXPECT_EQ(map_cell(*m, 8, 10), 1);  // the second copy down, one shape height lower
    // The second copy down covers rows 8 and 9, so its bottom-right cell is shape 1's last code,
    // 4.
    EXPECT_EQ(map_cell(*m, 9, 11), 4);
    EXPECT_EQ(map_cell(*m, 10, 20), 5);
    EXPECT_EQ(map_cell(*m, 10, 22), 6);
    EXPECT_EQ(map_cell(*m, 10, 23), 5);
    // The end pointer is one past the $FF: $7400 + 13 = $740D.
    EXPECT_EQ(m->ram_word(map_end_009a), 0x740d);
    EXPECT_FALSE(m->failure);
}

// Shape 1 placed at map row 23 would cover rows 23 and 24. Row 24 is clipped, so $1800 + 5 keeps
// its $99. Shape 2's middle $1C cell leaves the $77 at column 21 in place.
TEST(BuildMap, ClipsAtRow23AndLeavesTransparentCells) {
    auto m = stage_machine();
    m->set_ram(static_cast<Addr>(23 * 256 + 21), 0x77);
    m->set_ram(static_cast<Addr>(24 * 256 + 5), 0x99);  // past the map: never written
    // Shape 1 at map row 23, twice down; shape 2 over a filled cell.
    put(*m, 0x7400, {0x01, 5, 19, 1, 2, 0x82, 20, 0x13, 0xff});
    m->set_ram_word(pointer_0002, 0x7400);
    screens::build_map(*m);
    EXPECT_EQ(map_cell(*m, 23, 5), 1);
    EXPECT_EQ(map_cell(*m, 24, 5), 0x99);
    EXPECT_EQ(map_cell(*m, 23, 20), 5);
    EXPECT_EQ(map_cell(*m, 23, 21), 0x77);
    EXPECT_EQ(map_cell(*m, 23, 22), 6);
}

TEST(BuildMap, ARepeatOf0Counts256) {
    auto m = stage_machine();
    // Shape 2 (3 wide, middle transparent) 256 times across row 12 from column 0. The column
    // wraps in 8 bits: copy 85 starts at 255 and runs into row 13, and copy 255 starts at 253.
    put(*m, 0x7400, {0x02, 0, 8, 0, 1, 0xff});
    m->set_ram_word(pointer_0002, 0x7400);
    screens::build_map(*m);
    EXPECT_EQ(map_cell(*m, 12, 0), 5);
    EXPECT_EQ(map_cell(*m, 12, 253), 5);
    EXPECT_EQ(map_cell(*m, 12, 255), 6);
    EXPECT_EQ(map_cell(*m, 13, 1), 6);
    // Copy 86 starts at column 258 & $FF = 2, but still on row 12. Only the cells within one copy
    // carry into row 13's page, so row 13, column 2 stays 0.
    EXPECT_EQ(map_cell(*m, 13, 2), 0);
}

// With RAM filled with $80, every record byte is $80 and no $FF ever appears. The routine
// therefore stops with a failure naming the record start.
TEST(BuildMap, RecordsWithoutAnEndStopTheFrame) {
    // Every byte a 3-byte record of shape 0, a single cell of code $80 three times across.
    auto m = slv_kit::fresh_machine(0x80);
    m->set_ram_word(pointer_0002, 0x7400);
    m->set_ram_word(shapes_8757, 0x6000);
    put(*m, 0x6000, {0, 0, 0x80});
    screens::build_map(*m);
    EXPECT_EQ(m->failure, "the shape records at $7400 have no end record");
}

// draw_window copies map rows 4 to 23 onto screen rows 5 to 24. A cell's colour comes from the
// table at $BF00 indexed by its code: $F4 for code $22 gives colour 4.
TEST(MapWindow, DrawAndSwapPutMapRowsOnScreenRows5To24) {
    auto m = stage_machine();
    m->set_ram(static_cast<Addr>(4 * 256 + 0), 0x21);
    m->set_ram(static_cast<Addr>(23 * 256 + 0), 0x22);
    m->set_ram(static_cast<Addr>(23 * 256 + 39), 0x23);
    m->set_ram(static_cast<Addr>(0xbf00 + 0x22), 0xf4);
    screens::draw_window(*m, 0);
    EXPECT_EQ(m->ram(screen_c800 + 40 * 24), 0x22);
    EXPECT_EQ(m->colour_ram[40 * 24], 4);
    EXPECT_EQ(m->ram(screen_c800 + 40 * 24 + 39), 0x23);
    EXPECT_EQ(m->ram(screen_c800 + 40 * 5), 0x21);
    EXPECT_EQ(m->ram(0x00e7), 3);

    auto s = stage_machine();
    s->set_ram(static_cast<Addr>(5 * 256 + 1), 0x31);
    s->set_ram(static_cast<Addr>(0xc800 + 40 * 6 + 1), 0x41);
    s->set_ram(static_cast<Addr>(0xbf00 + 0x31), 0x0e);
    // swap_window exchanges map cells with screen cells one row lower: map row 5, column 1 trades
    // with screen row 6, column 1. The colour of the incoming code is set from the $BF00 table.
    screens::swap_window(*s);
    EXPECT_EQ(s->ram(screen_c800 + 40 * 6 + 1), 0x31);
    EXPECT_EQ(s->ram(5 * 256 + 1), 0x41);
    EXPECT_EQ(s->colour_ram[40 * 6 + 1], 0x0e);
    // It ends with the colour pointer at $D800 + 1000 = $DBE8, one past the last colour cell, and
    // with $00EA at $FF.
    EXPECT_EQ(s->ram_word(colour_pointer_0008), 0xdbe8);
    EXPECT_EQ(s->ram(window_00ea), 0xff);
}

// The one shape record puts shape 1 (first code 1) at map row 4, column 0, so map_cell(4, 0) shows
// that the Level step built the map.
TEST(Level, ClearsTheMapBuildsTheStageAndReturns) {
    auto m = stage_machine({0x01, 0, 0, 1, 1, 0xff});
    m->set_ram(stage_00fc, 3);
    m->set_ram(static_cast<Addr>(0x0400 + 300), 0x55);
    MainProgram p;
    p.flow = flow_at(FlowKind::Room, 1);
    // clear_map takes a resume address and the flow to return to. It empties the map, moves to
    // Level step 1 with a burn of 56520 cycles, and resumes at $8C23.
    screens::clear_map(p, *m, 0x1234, flow_at(FlowKind::Room, 2));
    EXPECT_EQ(m->ram(stage_map_0400 + 300), 0);
    EXPECT_EQ(p.flow, flow_at(FlowKind::Level, 1));
    EXPECT_EQ(p.burn, 56520);
    EXPECT_EQ(p.resume, 0x8c23);
    // The test zeroes burn and wait_kind itself between steps, so that each step runs the next
    // part of the Level flow.
    p.burn = 0;
    p.step(*m);
    EXPECT_EQ(map_cell(*m, 4, 0), 1);
    EXPECT_EQ(p.flow, flow_at(FlowKind::Level, 2));
    EXPECT_EQ(p.wait_kind, 5);  // the name was printed: the display goes on
    p.wait_kind = 0;
    p.step(*m);
    EXPECT_EQ(p.burn, 20000);
    EXPECT_EQ(p.resume, 0x1234);
    p.burn = 0;
    p.step(*m);
    EXPECT_EQ(p.flow, flow_at(FlowKind::Room, 2));
    EXPECT_TRUE(p.return_stack.empty());
}

}  // namespace

// Pictures between two ticks.
namespace {

// Cell i holds a code made from i + shift_left, so a view built with shift 1 holds shift 0's
// screen moved one cell left. For example, cell 0 with shift 1 equals cell 1 with shift 0. The
// characters at $C000–$C7FF vary with the address, so different codes draw differently.
std::unique_ptr<SlvView> view_with_screen(int shift_left) {
    auto v = std::make_unique<SlvView>();
    for (int i = 0; i < 1000; ++i) {
        const int source = i + shift_left;
        v->ram.set(static_cast<Addr>(0xc800 + i),
                   static_cast<std::uint8_t>((source * 7 + source / 40) & 0x3f));
        v->colour[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((source / 3) & 0x0f);
    }
    for (Addr a = 0xc000; a < 0xc800; ++a) v->ram.set(a, static_cast<std::uint8_t>(a * 13));
    v->start_regs[vic_reg::control_d011] = 0x1b;
    v->start_regs[vic_reg::background_d021] = 6;
    return v;
}

// Sprite 0 takes pointer 20, so its data is at $C000 + 20 * 64 = $C500. Each of its 63 bytes is
// $80, which sets the leftmost pixel of every 8-pixel group in colour 1.
void sprite_at(SlvView& v, int x, int y) {
    v.start_regs[vic_reg::sprite_enable_d015] = 0x01;
    v.start_regs[vic_reg::sprite_x(0)] = static_cast<std::uint8_t>(x);
    v.start_regs[vic_reg::sprite_y(0)] = static_cast<std::uint8_t>(y);
    v.start_regs[vic_reg::sprite_colour(0)] = 1;
    v.ram.set(sprite_pointers_cbf8, 20);
    for (int i = 0; i < 63; ++i) v.ram.set(static_cast<Addr>(0xc000 + 20 * 64 + i), 0x80);
}

// With the first two fields at false and 0 and the last three at true, only rates 60, 75 and 144
// give true. Changing any one of the other five fields turns it off at 60.
TEST(Blending, AppliesOnlyAtARefreshOfItsOwnWithSmoothMotionInEnhancedMode) {
    struct Case {
        int rate;
        bool applies;
    };
    for (const auto c : {Case{60, true}, Case{75, true}, Case{144, true}, Case{100, false},
                         Case{150, false}, Case{50, false}, Case{0, false}}) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(game::blending_applies({false, 0, c.rate, true, true, true}), c.applies);
    }
    EXPECT_FALSE(game::blending_applies({true, 0, 60, true, true, true}));
    EXPECT_FALSE(game::blending_applies({false, 1, 60, true, true, true}));
    EXPECT_FALSE(game::blending_applies({false, 0, 60, false, true, true}));
    EXPECT_FALSE(game::blending_applies({false, 0, 60, true, false, true}));
    EXPECT_FALSE(game::blending_applies({false, 0, 60, true, true, false}));
}

// The shift is the current fine scroll less the previous one, less 8 per character moved left. The
// four cases work out as 7 − 0 − 8 = −1, 3 − 3 = 0, 5 − 2 = 3 and 0 − 7 + 8 = 1. The $10 added to
// the current byte shows that only the low three bits count.
TEST(Blending, DetectsACharacterShiftWithTheFineScroll) {
    struct Case {
        int moved_left;
        std::uint8_t previous_fine;
        std::uint8_t current_fine;
        std::int64_t shift;
    };
    for (const auto c :
         {Case{1, 0, 7, -1}, Case{0, 3, 3, 0}, Case{0, 2, 5, 3}, Case{-1, 7, 0, 1}}) {
        SCOPED_TRACE(c.shift);
        auto previous = view_with_screen(0);
        auto current = view_with_screen(c.moved_left);
        previous->ram.set(fine_scroll_0067, c.previous_fine);
        current->ram.set(fine_scroll_0067, static_cast<std::uint8_t>(0x10 | c.current_fine));
        const auto result = game::detect_char_shift(*previous, *current, 5, 25, 0x0067);
        EXPECT_TRUE(result.valid);
        EXPECT_EQ(result.shift, c.shift);
    }
    // The strip's fine scroll is bits 1-3 of $0068.
    auto previous = view_with_screen(0);
    auto current = view_with_screen(0);
    previous->ram.set(backdrop_scroll_0068, 0x02);
    current->ram.set(backdrop_scroll_0068, 0x0c);
    // The strip's values give (0x0C >> 1) & 7 − (0x02 >> 1) & 7 = 6 − 1 = 5.
    EXPECT_EQ(game::detect_char_shift(*previous, *current, 2, 5, 0x0068).shift, 5);
    // No rows: the fine scroll alone; too far is not valid.
    previous->ram.set(fine_scroll_0067, 0);
    current->ram.set(fine_scroll_0067, 7);
    EXPECT_EQ(game::detect_char_shift(*previous, *current, 5, 5, 0x0067).shift, 7);
}

// Two all-zero screens match at every shift, so the result is valid and taken from the fine scroll
// alone: 4 − 1 = 3. Rewriting every cell from 200 on leaves no shift that matches, so the result
// is not valid.
TEST(Blending, RunsOfEqualCellsCountNothingAndChangedScreensAreNotValid) {
    auto previous = std::make_unique<SlvView>();
    auto current = std::make_unique<SlvView>();
    previous->ram.set(fine_scroll_0067, 1);
    current->ram.set(fine_scroll_0067, 4);
    const auto flat = game::detect_char_shift(*previous, *current, 5, 25, 0x0067);
    EXPECT_TRUE(flat.valid);
    EXPECT_EQ(flat.shift, 3);

    auto before = view_with_screen(0);
    auto after = view_with_screen(0);
    for (int i = 200; i < 1000; ++i)
        after->ram.set(static_cast<Addr>(0xc800 + i), static_cast<std::uint8_t>(i * 11 + 3));
    EXPECT_FALSE(game::detect_char_shift(*before, *after, 5, 25, 0x0067).valid);
}

TEST(Blending, FindsASpritesTopSpan) {
    auto v = view_with_screen(0);
    sprite_at(*v, 120, 80);
    const auto collected = game::find_sprite_span(*v, 0);
    EXPECT_TRUE(collected.found);
    EXPECT_EQ(collected.x, 120);
    EXPECT_EQ(collected.line, 81);
    EXPECT_FALSE(game::find_sprite_span(*v, 1).found);
    v->spans = {SpriteSpan{90, 7, 1}, SpriteSpan{60, 8, 1}, SpriteSpan{60, 9, 1}};
    const auto recorded = game::find_sprite_span(*v, 1);
    EXPECT_EQ(recorded.line, 60);
    EXPECT_EQ(recorded.x, 8);
    EXPECT_FALSE(game::find_sprite_span(*v, 0).found);  // the recorded list has no sprite 0
}

TEST(Blending, TheLineHookGivesTheStripsAndThePlayFieldsOffsets) {
    const render::OverlayOffsets offsets{-2, 3};
    for (const auto& [line, offset] : {std::pair{0, 0}, std::pair{66, 0}, std::pair{67, -2},
                                       std::pair{89, -2}, std::pair{90, 3}, std::pair{311, 3}}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(render::overlay_line_callback(&offsets, line), offset);
    }
}

// The blended picture against the current view drawn as it stands.
struct Pictures {
    Framebuffer blended;
    Framebuffer unchanged;
};
// The same current view is drawn twice, once blended with the previous view at the fraction and
// once as it stands, so the two can be compared pixel for pixel.
Pictures pictures(const SlvView& previous, const SlvView& current, double fraction) {
    Pictures p;
    game::draw_blended(previous, current, fraction, p.blended.view());
    game::draw_unchanged(current, p.unchanged.view());
    return p;
}

std::int64_t first_sprite_column(const Framebuffer& fb, int line) {
    for (int c = 0; c < 320; ++c) {
        if (fb.pixels[static_cast<std::size_t>(line - 16) * 384 +
                      static_cast<std::size_t>(32 + c)] == C64_PALETTE[1]) {
            return c;
        }
    }
    return -1;
}

TEST(Blending, WithoutMotionOrPastTheTickTheCurrentViewIsDrawn) {
    auto previous = view_with_screen(0);
    auto current = view_with_screen(0);
    sprite_at(*previous, 100, 120);
    // A 9-pixel move is not blended, and neither is a fraction of 0.999 or 1.0; each time the
    // blended picture equals the unchanged one.
    sprite_at(*current, 109, 120);  // 9 pixels: not blended
    const auto still = pictures(*previous, *current, 0.3);
    EXPECT_EQ(still.blended.pixels, still.unchanged.pixels);

    sprite_at(*current, 104, 120);
    const auto late = pictures(*previous, *current, 0.999);
    EXPECT_EQ(late.blended.pixels, late.unchanged.pixels);
    const auto past = pictures(*previous, *current, 1.0);
    EXPECT_EQ(past.blended.pixels, past.unchanged.pixels);
}

TEST(Blending, ASpriteIsDrawnBackPartOfTheWayRoundingHalvesAwayFromZero) {
    struct Case {
        int moved;
        double fraction;
        std::int64_t back;
    };
    // Moved 4 at 0.5: 2 back; 3 at 0.5: -1.5 rounds to 2 back; 3 at 0.9: 0.3 rounds to 0.
    for (const auto c : {Case{4, 0.5, 2}, Case{3, 0.5, 2}, Case{-3, 0.5, -2}, Case{8, 0.25, 6}}) {
        SCOPED_TRACE(c.moved);
        auto previous = view_with_screen(0);
        auto current = view_with_screen(0);
        // Both views get the same $D016 value, so they differ only in the sprite's x.
        previous->start_regs[vic_reg::control2_d016] = current->start_regs[vic_reg::control2_d016] =
            0x08;
        sprite_at(*previous, 100, 120);
        sprite_at(*current, 100 + c.moved, 120);
        const auto p = pictures(*previous, *current, c.fraction);
        const std::int64_t now = first_sprite_column(p.unchanged, 121);
        // A sprite at register x appears at column x − 24. The fourth case draws it back 8 × (1 −
        // 0.25) = 6 columns.
        EXPECT_EQ(now, 100 + c.moved - 24);
        EXPECT_EQ(first_sprite_column(p.blended, 121), now - c.back);
    }
}

TEST(Blending, AScrolledPlayFieldIsMovedBackAndPicturesAreWritten) {
    auto previous = view_with_screen(0);
    auto current = view_with_screen(1);  // moved left a character
    previous->ram.set(fine_scroll_0067, 0);
    current->ram.set(fine_scroll_0067, 7);  // net one pixel left
    current->ram.set(backdrop_scroll_0068, 0x20);
    previous->ram.set(backdrop_scroll_0068, 0x20);
    const auto p = pictures(*previous, *current, 0.0);
    // At fraction 0 the play field stands where it stood: one pixel right of the current.
    const auto row = static_cast<std::size_t>(150 - 16) * 384;
    for (std::size_t c = 40; c < 300; ++c) {
        ASSERT_EQ(p.blended.pixels[row + 32 + c + 1], p.unchanged.pixels[row + 32 + c]) << c;
    }
    // The blended 384 × 272 picture is written as a PNG to the test picture folder, and the test
    // fails with the writer's error if that does not succeed.
    const auto written = testkit::write_png(testkit::picture_folder() / "engine_c_blended.png",
                                            p.blended.pixels, 384, 272);
    EXPECT_TRUE(written) << written.error();
}

}  // namespace

}  // namespace engine_c
