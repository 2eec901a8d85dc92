// Writes the test edition's game into its 64 KB image: every table at the address where the
// edition's routines, as the engine ports them, read it. The game's own data (texts, shapes,
// stage records with their maps and spawn lists, type records and scripts) goes into a data
// area that no routine names.
#include <algorithm>
#include <map>
#include <string>

#include "detail/addr.hpp"
#include "detail/flow_addr.hpp"
#include "detail/play_addr.hpp"
#include "edition_game.hpp"
#include "image_bytes.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/render/framebuffer_tables.hpp"

namespace slv_kit {

namespace {

namespace addr = engine_c::addr;
namespace flow_addr = engine_c::flow_addr;
namespace play_addr = engine_c::play_addr;
using morvi::Addr;
using Memory = std::span<std::uint8_t, 0x10000>;

// Where the engine reads the game.
constexpr Addr line_low = play_addr::line_table_low_8de2;  // entry i: screen row i - 1
constexpr Addr line_high = play_addr::line_table_high_8e00;
constexpr Addr bit_set = play_addr::bit_set_4c37;
constexpr Addr bit_clear = play_addr::bit_clear_4c3f;
constexpr Addr message_low = addr::messages_low_23c9;
constexpr Addr message_high = addr::messages_high_23e1;
constexpr Addr stage_table = addr::stage_records_8fbc;   // word of stage s at + 2 s
constexpr Addr room_table = addr::special_records_8fb0;  // word of special stage 100 + k at + 2 k
constexpr int first_room = 100;
constexpr int room_count = 6;  // the special stages 100-105 that rooms count through
constexpr Addr lift_masks = play_addr::lift_masks_4054;  // of the lift's sprites 7, 6-7, 5-7
constexpr Addr stage_colours = addr::stage_colour_table_873b;
constexpr Addr shape_table = addr::shapes_8757;
constexpr Addr type_table = play_addr::type_table_42a8;
constexpr Addr attributes = play_addr::attributes_be00;
constexpr Addr char_colours = play_addr::char_colours_bf00;
constexpr Addr charset = play_addr::charset_c000;
constexpr Addr swapped_glyphs = addr::swap_glyphs_4d8c;  // codes 28-38 while the charset is swapped
constexpr Addr glyph_block = addr::glyph_block_b410;     // the six glyphs a clear screen puts back
constexpr Addr sprite_set = addr::sprite_blocks_ed00;    // the player's blocks, frame $B4 on
constexpr Addr power_set = addr::spare_blocks_b5c0;      // the sprite set of the raised forms
constexpr int player_blocks = 33;                        // frames $B4-$D4
constexpr std::uint8_t first_player_frame = 0xb4;
constexpr std::uint8_t power_mark = 124;        // byte 4 of the power set's first block
constexpr Addr speeds = play_addr::speed_8d1b;  // 36 entries of pixels per frame
constexpr Addr jump_speeds =
    play_addr::jump_speed_8d5c;  // 27 steps, then the apex's 7 and the flier's turn
constexpr Addr object_rows =
    play_addr::lift_y_4c19;  // Y by row index, also the prize Y by probe row
constexpr int object_row_count = 29;
constexpr Addr prize_rise = play_addr::prize_rise_3582;
constexpr Addr prize_colours = play_addr::prize_colours_8e1c;
constexpr Addr run_frames_left = play_addr::run_frames_2add;
constexpr Addr run_frames_right = play_addr::run_frames_2ae1;
constexpr Addr walk_frames_left = play_addr::walk_frames_2ae5;
constexpr Addr walk_frames_right = play_addr::walk_frames_2ae9;
constexpr Addr bob_delays = play_addr::bob_delays_2d89;
constexpr Addr player_gaps = addr::player_top_gap_3543;  // and $3548
constexpr Addr player_colours = addr::player_colours_3606;
constexpr Addr form_colours = play_addr::form_colour_7a6c;
constexpr Addr form_graphic_low = play_addr::form_graphic_low_26ce;
constexpr Addr form_graphic_high = play_addr::form_graphic_high_26d7;
constexpr Addr form_icon_colours = play_addr::form_icon_colour_26e0;
constexpr Addr timer_flash = play_addr::timer_flash_27a7;
constexpr Addr flash_colours = play_addr::flash_colours_4c5b;
constexpr Addr bomb_colours = play_addr::bomb_colours_4c47;
constexpr Addr homing_speeds = play_addr::homing_speeds_4c4c;
constexpr Addr wave_bytes = play_addr::wave_bytes_1ad8;
constexpr Addr charset_restarts = play_addr::charset_restarts_8e25;
constexpr Addr charset_frames_low = play_addr::charset_low_8e2c;
constexpr Addr charset_frames_high = play_addr::charset_high_8e33;
constexpr Addr band_colours = addr::band_colours_1878;  // three bars of eight lines' colours
constexpr Addr group_store_page = 0x7510;  // high byte of the group lists' store address
constexpr Addr score_screen_shapes =
    flow_addr::table_data_4c81;                     // shape records of the high-score screen
constexpr Addr stage_pair = addr::stage_pair_49b4;  // two stage numbers that change a colour
constexpr Addr score_table = addr::score_block_5192;
constexpr Addr second_table = addr::second_table_523e;
constexpr Addr entry_offsets = addr::entry_offsets_52bb;
constexpr Addr title_colours = addr::scroller_colours_185e;  // the title's three bars
constexpr Addr title_irq_lines = addr::scroller_lines_309b;  // the title's interrupts, by count
constexpr Addr score_irq_lines =
    addr::screens_lines_508b;  // the high-score screen's interrupts, by count
// Where the bars between the high-score screen's interrupts read their flashing colours from
// the flash table: past it, into bytes kept 0, so that those rows stay black.
constexpr int steady_black = 0x50;
constexpr int flash_phases = 14;
// The variant markers, set so that the stages' variant flags (all clear) move nothing.
constexpr Addr marker_be7f = addr::marker_be7f;
constexpr Addr marker_bfaa = addr::marker_bfaa;
constexpr Addr marker_bfb8 = addr::marker_bfb8;
constexpr Addr marker_c6d1 = addr::marker_c6d1;

// The data area: from here up to the glyph block.
constexpr Addr data_start = 0x9600;
constexpr Addr data_end = 0xb410;

constexpr std::uint8_t transparent = 0x1c;
constexpr int restart = 0xff;  // a movement script's command to begin again
constexpr std::uint8_t skip_code = 0x80;
constexpr std::uint8_t end_code = 0xff;
constexpr std::uint8_t colour_code = 0xf0;  // colours 0-14; 15 has a code of its own
constexpr std::uint8_t colour_15 = 0xef;

class Writer {
public:
    explicit Writer(Memory mem) : mem_(mem) {}

    void put(Addr a, std::uint8_t v) { mem_[a] = v; }
    void put_word(Addr a, Addr w) { slv_kit::put_word(mem_, a, w); }
    void put_bytes(Addr a, const std::vector<std::uint8_t>& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) put(static_cast<Addr>(a + i), bytes[i]);
    }
    // Places bytes in the data area and gives their address.
    Addr data(const std::vector<std::uint8_t>& bytes) {
        morvi::check(next_ + bytes.size() <= data_end, "the test edition's data area is full");
        const auto at = static_cast<Addr>(next_);
        put_bytes(at, bytes);
        next_ += bytes.size();
        return at;
    }

private:
    Memory mem_;
    std::size_t next_ = data_start;
};

std::uint8_t byte(int v) { return static_cast<std::uint8_t>(v & 0xff); }

// The screen code of a character of the texts.
std::uint8_t screen_code(char c) {
    if (c >= 'A' && c <= 'Z') return byte(c - 'A' + 1);
    return byte(c);
}

// A message from its readable form: "{n}" skips n cells, "<n>" is screen code n.
std::vector<std::uint8_t> encode_message(std::string_view text) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{' || c == '<' || c == '[') {
            const char end = c == '{' ? '}' : c == '<' ? '>' : ']';
            const auto close = text.find(end, i);
            morvi::check(close != std::string_view::npos, "an unclosed mark in a message");
            const int n = std::stoi(std::string(text.substr(i + 1, close - i - 1)));
            if (c == '{') {
                // A skip byte takes its own cell besides those it skips.
                if (n > 0) out.push_back(byte(skip_code + n - 1));
            } else if (c == '<') {
                out.push_back(byte(n));
            } else {
                out.push_back(byte(n == 15 ? colour_15 : colour_code + n));
            }
            i = close;
        } else {
            out.push_back(screen_code(c));
        }
    }
    out.push_back(end_code);
    return out;
}

Glyph glyph_from_art(const Art& art) {
    Glyph g{};
    for (std::size_t r = 0; r < art.size() && r < 8; ++r) {
        for (std::size_t b = 0; b < 8 && b < art[r].size(); ++b) {
            if (art[r][b] == '#') g[r] = byte(g[r] | (0x80 >> b));
        }
    }
    return g;
}

void put_glyph(Writer& w, Addr set, int code, const Glyph& g) {
    for (std::size_t r = 0; r < 8; ++r)
        w.put(static_cast<Addr>(set + 8 * code + static_cast<int>(r)), g[r]);
}

// The sprite's 63 bytes from its art: '#' pixels for hires, pixel pairs '1'-'3' for
// multicolour.
std::array<std::uint8_t, 63> sprite_bytes(const Sprite& s) {
    std::array<std::uint8_t, 63> b{};
    for (std::size_t r = 0; r < s.art.size() && r < 21; ++r) {
        const auto& row = s.art[r];
        for (std::size_t x = 0; x < 24 && x < row.size(); ++x) {
            int bits = 0;
            if (s.hires) {
                bits = row[x] == '#' ? 1 : 0;
            } else if (x % 2 == 0 && row[x] >= '1' && row[x] <= '3') {
                bits = (row[x] - '0') << 1;  // the pair's high bit on the even pixel
            }
            if (bits) {
                const std::size_t i = 3 * r + x / 8;
                b[i] = byte(b[i] | (bits << (7 - x % 8)) >> (s.hires ? 0 : 1));
            }
        }
    }
    return b;
}

// The character set in its plain state, the one of play: the text glyphs and the tiles. The
// swapped state of the screens between stages inverts the text glyphs, so that the raster
// bars' colours show through the letters.
void write_charset(Writer& w, const EditionGame& game) {
    const Glyph blank{};
    for (int c = 0; c < 256; ++c) put_glyph(w, charset, c, blank);
    for (std::size_t k = 0; k < 26; ++k)
        put_glyph(w, charset, 1 + static_cast<int>(k), BUILTIN_FONT[k]);
    for (std::size_t k = 0; k < 10; ++k)
        put_glyph(w, charset, 0x30 + static_cast<int>(k), BUILTIN_FONT[26 + k]);
    // The dot that marks an empty place of a name.
    put_glyph(w, charset, 0x2e, Glyph{0, 0, 0, 0, 0, 0x18, 0x18, 0});
    // Codes 28-38 are exchanged with $4D8C while the charset is swapped: there the space is
    // solid like the inverted blank around it.
    const Glyph solid{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    for (int c = 28; c <= 38; ++c) put_glyph(w, swapped_glyphs, c - 28, solid);
    // The letters C, Z, H over J, K, P, which a cleared screen takes back from the glyph block.
    const std::array<int, 6> block_codes{3, 26, 8, 10, 11, 16};
    for (int half = 0; half < 2; ++half) {
        for (int r = 0; r < 8; ++r) {
            for (int j = 0; j < 3; ++j) {
                const int code = block_codes[static_cast<std::size_t>(3 * half + j)];
                w.put(
                    static_cast<Addr>(glyph_block + 24 * half + 3 * r + j),
                    BUILTIN_FONT[static_cast<std::size_t>(code - 1)][static_cast<std::size_t>(r)]);
            }
        }
    }
    // Text and digits in white wherever the engine colours cells by code.
    for (int c = 1; c < 64; ++c) w.put(static_cast<Addr>(char_colours + c), 1);
    for (const auto& t : game.tiles) {
        if (!t.glyph.empty()) put_glyph(w, charset, t.code, glyph_from_art(t.glyph));
        w.put(static_cast<Addr>(attributes + t.code), t.attribute);
        w.put(static_cast<Addr>(char_colours + t.code), t.colour);
    }
    w.put(marker_be7f, 1);
    w.put(static_cast<Addr>(marker_be7f + 1), 1);
    w.put(static_cast<Addr>(marker_be7f + 2), 1);
    w.put(static_cast<Addr>(marker_be7f + 3), 1);
    w.put(marker_bfaa, 6);
    w.put(marker_bfb8, 1);
    w.put(marker_c6d1, 0x80);
    w.put(stage_pair, 0xfe);
    w.put(static_cast<Addr>(stage_pair + 1), 0xfe);
}

void write_tables(Writer& w) {
    // The row tables: the low bytes run into the high bytes' table after 30 entries, and the
    // prize colours follow the high bytes' 28.
    for (int i = 0; i < 30; ++i) {
        const auto row = static_cast<Addr>(0xc800 + 40 * (i - 1));
        w.put(static_cast<Addr>(line_low + i), morvi::lo(row));
        if (i < 28) w.put(static_cast<Addr>(line_high + i), morvi::hi(row));
    }
    for (int n = 0; n < 8; ++n) {
        w.put(static_cast<Addr>(bit_set + n), byte(1 << n));
        w.put(static_cast<Addr>(bit_clear + n), byte(~(1 << n)));
    }
    // Horizontal speed by index: a start from a standstill, then 2 and 3 pixels alternating
    // at the top (entries 32-35 follow the frame counter).
    for (int i = 0; i < 36; ++i) {
        const int v = i == 0 ? 0 : i < 8 ? 1 : i < 32 ? 2 : 2 + (i & 1);
        w.put(static_cast<Addr>(speeds + i), byte(v));
    }
    // The jump: fast at first, slower to the top; the apex; the flier's turn at entry 34.
    for (int i = 0; i < 27; ++i) {
        const int v = i < 4 ? 4 : i < 9 ? 3 : i < 16 ? 2 : 1;
        w.put(static_cast<Addr>(jump_speeds + i), byte(v));
    }
    const std::array<int, 7> apex{1, 1, 0, 1, 0, 0, 0};
    for (std::size_t i = 0; i < apex.size(); ++i)
        w.put(static_cast<Addr>(jump_speeds + 27 + i), byte(apex[i]));
    w.put(static_cast<Addr>(jump_speeds + 34), 0xf0);
    w.put(static_cast<Addr>(jump_speeds + 35), 0xf0);
    // Objects stand with their feet on the floor of row index i - 4 at Y 8 i + 3; a prize
    // flies from the block over probe row d at the same table's entry d + 2.
    for (int i = 0; i < object_row_count; ++i)
        w.put(static_cast<Addr>(object_rows + i), byte(8 * i + 3));
    for (int j = 0; j < 24; ++j) w.put(static_cast<Addr>(prize_rise + j), byte(2 * (23 - j)));
    // A lift placed far right has its right sprite, its two right ones or all three past X 255.
    w.put_bytes(lift_masks, {0x80, 0xc0, 0xe0});
    const std::array<int, 8> prize_colour{1, 7, 1, 7, 1, 7, 8, 8};
    for (std::size_t i = 0; i < prize_colour.size(); ++i)
        w.put(static_cast<Addr>(prize_colours + i), byte(prize_colour[i]));
    // The player's frames: running right, then the mirrored set's frames for the left.
    const std::array<std::uint8_t, 4> run{0xb4, 0xb7, 0xb4, 0xc3};
    for (std::size_t i = 0; i < run.size(); ++i) {
        const auto left = byte(run[i] + 0x21);
        w.put(static_cast<Addr>(run_frames_left + i), left);
        w.put(static_cast<Addr>(run_frames_right + i), run[i]);
        w.put(static_cast<Addr>(walk_frames_left + i), left);
        w.put(static_cast<Addr>(walk_frames_right + i), run[i]);
    }
    for (int i = 0; i < 8; ++i) w.put(static_cast<Addr>(bob_delays + i), 2);
    // The spawner stores a group's members through a word whose low byte it sets; its high
    // byte is the page of the group lists at $02A4.
    w.put(group_store_page, 0x02);

    w.put(player_gaps, 1);
    w.put(static_cast<Addr>(player_gaps + 5), 1);
    w.put(player_colours, 7);
    w.put(static_cast<Addr>(player_colours + 1), 3);
    // Colours: the forms', the timer's flashing, the flashing objects', the bomb's steps.
    for (int n = 0; n < 9; ++n) {
        w.put(static_cast<Addr>(form_colours + n), byte(n == 0 ? 13 : 3 + n % 5));
        w.put(static_cast<Addr>(form_icon_colours + n), byte(n == 0 ? 7 : 3 + n % 5));
    }
    const std::array<int, 8> flash{2, 10, 7, 1, 7, 10, 2, 9};
    for (std::size_t i = 0; i < flash.size(); ++i)
        w.put(static_cast<Addr>(timer_flash + i), byte(flash[i]));
    // The flash of a marked menu line: colours below 8, which keep its text hires where the
    // top rows are multicolour.
    const std::array<int, 8> line_flash{2, 7, 1, 7, 2, 5, 3, 5};
    for (std::size_t i = 0; i < 32; ++i)
        w.put(static_cast<Addr>(flash_colours + i), byte(line_flash[i % 8]));
    // The raster bars behind the texts between stages: a warm, a cool and a green bar.
    const std::array<int, 24> bars{9, 8, 10, 7, 1,  7, 10, 8, 6, 14, 3, 1,
                                   1, 3, 14, 6, 11, 5, 13, 1, 1, 13, 5, 11};
    for (std::size_t i = 0; i < bars.size(); ++i)
        w.put(static_cast<Addr>(band_colours + i), byte(bars[i]));
    const std::array<int, 4> bomb{0, 1, 15, 12};
    for (std::size_t i = 0; i < bomb.size(); ++i)
        w.put(static_cast<Addr>(bomb_colours + i), byte(bomb[i]));
    for (int i = 0; i < 16; ++i) w.put(static_cast<Addr>(homing_speeds + i), byte(1 + i / 4));
}

// The high-score screen's three interrupts: each draws its bar of eight lines from the line
// after its own, then points the compare register at the next one's line; between the bars
// the background stays black.
void write_score_bars(Writer& w, const EditionGame& game) {
    for (int c = 0; c < 3; ++c) {
        // The count runs 2, 1, 0: the first bar of the frame is taken with count 2.
        const auto& bar = game.score_bars[static_cast<std::size_t>(2 - c)];
        const auto& next = game.score_bars[static_cast<std::size_t>((3 - c) % 3)];
        const auto b = static_cast<Addr>(score_irq_lines + c);
        // The first display line is 51, and a bar's first colour is written two lines after
        // its interrupt's line: the interrupt is taken two lines above its bar.
        w.put(b, byte(49 + 8 * next.row));
        // The bar's table is read from its last byte to its first, top line first.
        std::vector<std::uint8_t> table(bar.colours.rbegin(), bar.colours.rend());
        const Addr at = w.data(table);
        w.put(static_cast<Addr>(b + 3), morvi::lo(at));
        w.put(static_cast<Addr>(b + 6), morvi::hi(at));
        if (c != 0) {
            w.put(static_cast<Addr>(b + 8), byte(steady_black));
            w.put(static_cast<Addr>(b + 10), 0);
        }
    }
    for (int i = 0; i < flash_phases; ++i)
        w.put(static_cast<Addr>(flash_colours + steady_black + i), 0);
}

// The title's three interrupts colour the rows of its texts: the heading's row 0 and the two
// scrollers' rows 2 and 4, nine, nine and eight lines from the table's start, each bar read
// from its last byte to its first. An interrupt is taken two lines above its bar; after the
// third the in-game interrupt takes over at line 252.
void write_title_bars(Writer& w) {
    const std::array<std::vector<std::uint8_t>, 3> bars{{{2, 8, 10, 7, 1, 7, 10, 8, 2},
                                                         {6, 14, 3, 13, 1, 13, 3, 14, 6},
                                                         {11, 5, 13, 7, 7, 13, 5, 11}}};
    std::vector<std::uint8_t> table;
    for (const auto& bar : bars) table.insert(table.end(), bar.rbegin(), bar.rend());
    w.put_bytes(title_colours, table);
    // By the count 2, 1, 0: the line of the interrupt that follows.
    w.put_bytes(title_irq_lines, {252, byte(49 + 8 * 4), byte(49 + 8 * 2)});
}

// The form icon of the status line: a little figure, the same for every form.
void write_form_graphics(Writer& w) {
    const Art icon{
        "........................", "........................", "........................",
        "..........####..........", ".........######.........", "..........####..........",
        "........########........", ".......##.####.##.......", "..........####..........",
        ".........##..##.........", "........##....##........", "........................",
        "........................", "........................", "........................",
        "........................"};
    std::vector<std::uint8_t> bytes(48, 0);
    for (std::size_t r = 0; r < icon.size(); ++r) {
        for (std::size_t x = 0; x < 24; ++x) {
            if (icon[r][x] == '#') bytes[3 * r + x / 8] |= byte(0x80 >> (x % 8));
        }
    }
    const Addr at = w.data(bytes);
    for (int n = 0; n < 9; ++n) {
        w.put(static_cast<Addr>(form_graphic_low + n), morvi::lo(at));
        w.put(static_cast<Addr>(form_graphic_high + n), morvi::hi(at));
    }
}

// The charset animation: the collectible's glyphs pulse with the wave bytes; the other phases
// copy blank frames into codes the stages do not use.
void write_charset_animation(Writer& w) {
    const std::array<std::uint8_t, 8> wave{0xff, 0xff, 0x7f, 0xfe, 0x3f, 0xfc, 0x7f, 0xfe};
    for (std::size_t i = 0; i < wave.size(); ++i) w.put(static_cast<Addr>(wave_bytes + i), wave[i]);
    const Addr blank = w.data(std::vector<std::uint8_t>(48, 0));
    std::vector<std::uint8_t> list;
    for (int g = 0; g < 8; ++g) {
        list.push_back(morvi::lo(blank));
        list.push_back(morvi::hi(blank));
    }
    const Addr frames = w.data(list);
    for (int q = 0; q < 7; ++q) {
        w.put(static_cast<Addr>(charset_frames_low + q), morvi::lo(frames));
        w.put(static_cast<Addr>(charset_frames_high + q), morvi::hi(frames));
        w.put(static_cast<Addr>(charset_restarts + q), q == 1 ? 3 : 0);
    }
}

void write_sprites(Writer& w, Memory mem, const EditionGame& game) {
    for (const auto& s : game.sprites) {
        const auto bytes = sprite_bytes(s);
        const auto at = static_cast<Addr>(charset + 64 * s.frame);
        for (std::size_t i = 0; i < bytes.size(); ++i) w.put(static_cast<Addr>(at + i), bytes[i]);
        // The player's blocks carry their flag byte: hires, and the end of the set.
        if (s.frame >= first_player_frame && s.frame < first_player_frame + player_blocks) {
            const int block = s.frame - first_player_frame;
            w.put(static_cast<Addr>(at + 63),
                  byte((s.hires ? 1 : 0) | (block == player_blocks - 1 ? 0x80 : 0)));
        }
    }
    // The last block ends the set even where no pose fills it.
    w.put(static_cast<Addr>(sprite_set + 64 * (player_blocks - 1) + 63), 0x80);
    // The raised forms' set: the same poses, marked as the power set.
    morvi::check(mem[sprite_set + 4] != power_mark, "the first pose reads as the power set");
    for (int i = 0; i < 64 * player_blocks; ++i) {
        w.put(static_cast<Addr>(power_set + i), mem[static_cast<Addr>(sprite_set + i)]);
    }
    w.put(static_cast<Addr>(power_set + 4), power_mark);
}

std::vector<std::uint8_t> shape_bytes(const Shape& s, const std::map<char, std::uint8_t>& codes) {
    const std::size_t width = s.rows.front().size();
    std::vector<std::uint8_t> b{byte(static_cast<int>(width) - 1),
                                byte(static_cast<int>(s.rows.size()) - 1)};
    for (const auto row : s.rows) {
        morvi::check(row.size() == width, "a shape's rows differ in width");
        for (const char c : row) {
            if (c == '.') {
                b.push_back(transparent);
            } else {
                const auto it = codes.find(c);
                morvi::check(it != codes.end(), "a shape uses a tile that is not described");
                b.push_back(it->second);
            }
        }
    }
    return b;
}

// A shape record in the five-byte form, which takes any repeats.
std::vector<std::uint8_t> shape_record(int shape, const Placement& p) {
    morvi::check(p.row >= 4 && p.row <= 23, "a shape lies outside the map rows");
    return {byte(shape), byte(p.column), byte(p.row - 4), byte(p.across), byte(p.down)};
}

std::uint8_t player_y(int floor_row) {
    // The player stands on the map row's cells: its feet one row above it.
    return byte(8 * (floor_row + 1) + 27);
}

}  // namespace

std::vector<std::uint8_t> stage_record(const EditionGame& game, const Stage& s) {
    std::map<std::string_view, int> shape_number;
    for (std::size_t n = 0; n < game.shapes.size(); ++n)
        shape_number[game.shapes[n].name] = static_cast<int>(n);
    std::map<std::string_view, int> type_number;
    for (std::size_t n = 0; n < game.types.size(); ++n)
        type_number[game.types[n].name] = static_cast<int>(n);
    const bool room = s.number > first_room;
    std::vector<std::uint8_t> r{0,
                                byte(s.colours),
                                byte(s.step),
                                byte(s.track),
                                byte(s.timer & 0xff),
                                byte(s.timer >> 8),
                                0,
                                0,
                                0,  // no backdrop rows
                                byte(s.background),
                                0x6d,  // a solid exit glyph, no goal, item colour 13
                                byte(s.status_colour),
                                byte(s.starts[0]),
                                player_y(s.starts[1]),
                                byte(s.starts[2]),
                                room ? byte(s.starts[3]) : player_y(s.starts[3])};
    if (!room) {
        r.push_back(byte(s.name_column));
        const auto name = encode_message(s.name);
        r.insert(r.end(), name.begin(), name.end());
    }
    for (const auto& p : s.map) {
        const auto it = shape_number.find(p.shape);
        morvi::check(it != shape_number.end(), "a stage uses a shape that is not described");
        const auto rec = shape_record(it->second, p);
        r.insert(r.end(), rec.begin(), rec.end());
    }
    r.push_back(end_code);
    for (const auto& o : s.objects) {
        const auto it = type_number.find(o.type);
        morvi::check(it != type_number.end(), "a stage spawns a type that is not described");
        r.push_back(byte(o.column));
        r.push_back(byte(o.floor_row + 4));
        r.push_back(byte(it->second));
    }
    r.push_back(end_code);
    return r;
}

namespace {

void write_stages(Writer& w, const EditionGame& game) {
    std::map<char, std::uint8_t> codes;
    for (const auto& t : game.tiles) codes[t.key] = t.code;
    std::map<std::string_view, int> shape_number;
    for (std::size_t n = 0; n < game.shapes.size(); ++n) {
        const Addr at = w.data(shape_bytes(game.shapes[n], codes));
        w.put_word(static_cast<Addr>(shape_table + 2 * n), at);
        shape_number[game.shapes[n].name] = static_cast<int>(n);
    }
    // Gem colours by the stages' colour index.
    const std::array<int, 3> gem{7, 13, 10};
    for (std::size_t c = 0; c < gem.size(); ++c) {
        for (std::size_t k = 0; k < 3; ++k)
            w.put(static_cast<Addr>(stage_colours + c + 9 * k), byte(gem[c]));
    }
    // The high-score screen's shape records, its tables last. A table is a shape of five
    // rows of 25 codes whose size bytes stand just before it.
    std::vector<std::uint8_t> screen;
    for (const auto& p : game.score_screen) {
        const auto rec = shape_record(shape_number.at(p.shape), p);
        screen.insert(screen.end(), rec.begin(), rec.end());
    }
    int table_shape = static_cast<int>(game.shapes.size());
    for (const auto& [table, place] :
         {std::pair{score_table, game.saved_table}, std::pair{second_table, game.second_table}}) {
        const auto header = static_cast<Addr>(table - 2);
        w.put(header, 24);
        w.put(static_cast<Addr>(header + 1), 4);
        w.put_word(static_cast<Addr>(shape_table + 2 * table_shape), header);
        const auto rec = shape_record(table_shape, {"", place.column, place.row});
        screen.insert(screen.end(), rec.begin(), rec.end());
        ++table_shape;
    }
    screen.push_back(end_code);
    morvi::check(score_screen_shapes + screen.size() <= flash_colours + steady_black,
                 "the high-score screen's shape records run into its steady colours");
    w.put_bytes(score_screen_shapes, screen);
    for (const auto& s : game.stages) {
        const bool room = s.number > first_room;
        const auto r = stage_record(game, s);
        const Addr at = w.data(r);
        if (room) {
            for (int k = 0; k < room_count; ++k)
                w.put_word(static_cast<Addr>(room_table + 2 * k), at);
            continue;
        }
        // Stage 1 also stands for the stages that the edition does not have: the title's
        // demonstration (stage 0) and the stages after the last.
        if (s.number == 1) {
            for (int t = 0; t < 14; ++t) w.put_word(static_cast<Addr>(stage_table + 2 * t), at);
        }
        w.put_word(static_cast<Addr>(stage_table + 2 * s.number), at);
    }
}

std::vector<std::uint8_t> script_bytes(const std::vector<ScriptStep>& script) {
    std::vector<std::uint8_t> b;
    for (const auto& step : script) {
        b.push_back(byte(step.frames));
        if (step.frames == restart) continue;  // the restart command has no operands
        b.push_back(byte(step.dx));
        b.push_back(byte(step.dy));
    }
    return b;
}

void write_types(Writer& w, const EditionGame& game) {
    for (std::size_t n = 0; n < game.types.size(); ++n) {
        const auto& t = game.types[n];
        std::uint8_t low = t.word_low;
        std::uint8_t high = t.word_high;
        if (!t.script.empty()) {
            const Addr script = w.data(script_bytes(t.script));
            low = morvi::lo(script);
            high = morvi::hi(script);
        }
        const std::vector<std::uint8_t> r{
            t.first_frame, t.flags,       t.colour,  t.class_byte, t.frames[0], t.frames[1],
            t.frames[2],   t.frames[3],   t.contact, t.points_low, low,         high,
            t.defeated[0], t.defeated[1], t.speed,   t.anim_delay, t.move_mode, t.edge_mode,
            t.points_mid,  t.members,     t.shape};
        w.put_word(static_cast<Addr>(type_table + 2 * n), w.data(r));
    }
}

void write_messages(Writer& w, const EditionGame& game) {
    morvi::check(game.messages.size() == 24, "the edition has 24 messages");
    for (std::size_t k = 0; k < game.messages.size(); ++k) {
        const Addr at = w.data(encode_message(game.messages[k]));
        w.put(static_cast<Addr>(message_low + k), morvi::lo(at));
        w.put(static_cast<Addr>(message_high + k), morvi::hi(at));
    }
}

// The high-score tables: five entries each of score codes, a name and the stage reached.
void write_scores(Writer& w) {
    struct Entry {
        const char* score;
        const char* name;
        int stage;
    };
    const std::array<Entry, 5> entries{{{"005000", "ROVER", 3},
                                        {"004000", "LUNAR", 2},
                                        {"003000", "SILVARA", 2},
                                        {"002000", "THE KIT", 1},
                                        {"001000", "MORVI", 1}}};
    for (int k = 0; k < 5; ++k) w.put(static_cast<Addr>(entry_offsets + k), byte(25 * k));
    for (const Addr table : {score_table, second_table}) {
        for (int k = 0; k < 5; ++k) {
            const auto at = static_cast<Addr>(table + 25 * k);
            const auto& e = entries[static_cast<std::size_t>(k)];
            for (int i = 0; i < 6; ++i) w.put(static_cast<Addr>(at + i), byte(e.score[i]));
            // A name starts with a space, as a typed one does: the entry stores the cell
            // before its places with the name.
            const std::string name = std::string(" ") + e.name;
            for (std::size_t i = 0; i < 13; ++i) {
                // A space is code 32, which the swapped charset shows solid in the text
                // colour like the cells around it; code 0, an empty place, stays black.
                w.put(static_cast<Addr>(at + 6 + i), i < name.size() ? screen_code(name[i]) : 0);
            }
            w.put(static_cast<Addr>(at + 19), 0x30);
            w.put(static_cast<Addr>(at + 20), byte(0x30 | e.stage));
        }
    }
}

}  // namespace

void write_game(std::span<std::uint8_t, 0x10000> mem, const EditionGame& game) {
    Writer w(mem);
    std::fill(mem.begin() + data_start, mem.begin() + data_end, std::uint8_t{0});
    write_tables(w);
    write_charset(w, game);
    write_messages(w, game);
    write_form_graphics(w);
    write_charset_animation(w);
    write_types(w, game);
    write_stages(w, game);
    write_sprites(w, mem, game);
    write_scores(w);
    write_score_bars(w, game);
    write_title_bars(w);
}

}  // namespace slv_kit
