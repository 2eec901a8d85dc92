// The test game's graphics: the character set with its font and tiles, the tile animation's
// frames, the sparkle tiles and the player's two sprite sets, all from the hand-drawn art.
#include "detail/graphics.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "detail/charset_tables.hpp"
#include "detail/sprite_tables.hpp"
#include "morvi/base/internal_error.hpp"

namespace testkit::detail {
namespace {

// Height of a sprite in lines; at three bytes a line, sprite_bytes_of and mirrored pack the 21
// lines into bytes 0 to 62.
constexpr std::size_t sprite_lines = 21;

// Maps a multicolour art mark to its two-bit pair value: '.' is 0 and each digit stands for
// itself. Any other mark stops with an internal error, so no value is made up for it.
std::uint8_t pair_value(char mark) {
    switch (mark) {
        case '.':
            return 0;
        case '1':
            return 1;
        case '2':
            return 2;
        case '3':
            return 3;
        default:
            morvi::internal_error("multicolour art holds '.', '1', '2' or '3'");
    }
}

// The art of tile `code` in the tile list.
const GlyphArt& tile_rows(std::uint8_t code) {
    // Linear search of tile_art by code. With duplicate codes the first entry wins, and an absent
    // code fails the check instead of dereferencing end().
    const auto* t =
        std::ranges::find_if(tile_art, [&](const TileArt& a) { return a.code == code; });
    morvi::check(t != tile_art.end(), "the tile has its art");
    return t->rows;
}

// Hires art allows two marks only: '#' is a set pixel and '.' a clear one.
bool hires_set(char mark) {
    morvi::check(mark == '.' || mark == '#', "hires art holds '.' or '#'");
    return mark == '#';
}

// One line of art as its bits, leftmost first in the top bit of `width` bits.
std::uint32_t line_bits(std::string_view line, std::size_t width) {
    // The line's length picks the mode: width marks are hires pixels of one bit each, and width/2
    // marks are multicolour pairs of two bits each. For width 8 the line "..1." gives pairs 0, 0,
    // 1, 0, so bits ends as 0b00000100 = 4. A hires line of the wrong length is read as
    // multicolour, and its '#' then fails in pair_value.
    std::uint32_t bits = 0;
    if (line.size() == width) {
        for (const char mark : line) bits = (bits << 1) | (hires_set(mark) ? 1u : 0u);
    } else {
        morvi::check(line.size() == width / 2, "art lines are all of one width");
        for (const char mark : line) bits = (bits << 2) | pair_value(mark);
    }
    return bits;
}

// The player's art split into her three sprites (body, head, dress).
struct PlayerSprites {
    // Multicolour body sprite, filled from the s, k and r marks on art rows 0 to 20.
    std::array<std::uint8_t, sprite_bytes> body{};
    // Multicolour head sprite: the o marks, moved up one line.
    std::array<std::uint8_t, sprite_bytes> head{};
    // Hires dress sprite: each y mark becomes two set pixels, moved up two lines.
    std::array<std::uint8_t, sprite_bytes> dress{};
};

// The art is two lines taller than a sprite because the head starts one line and the dress two
// lines below the body's top. Each art line holds 12 marks, one per multicolour pair.
constexpr std::size_t player_lines = 23;
constexpr std::size_t player_pairs = 12;

PlayerSprites split_player(const std::vector<std::string>& art) {
    morvi::check(art.size() == player_lines, "the player's art is 23 lines");
    std::array<std::string, sprite_lines> body, head, dress;
    for (std::size_t j = 0; j < sprite_lines; ++j) {
        // Body and head lines have 12 marks, so line_bits reads them as multicolour pairs; dress
        // lines have 24, so they are read as hires pixels.
        body[j] = head[j] = std::string(player_pairs, '.');
        dress[j] = std::string(2 * player_pairs, '.');
    }
    for (std::size_t row = 0; row < player_lines; ++row) {
        morvi::check(art[row].size() == player_pairs, "the player's art is 12 pairs wide");
        for (std::size_t p = 0; p < player_pairs; ++p) {
            const char mark = art[row][p];
            if (mark == '.') continue;
            if (mark == 'o') {
                // Art row 0 cannot hold an o, because row - 1 would wrap the unsigned index. Row
                // 22 would fall past the head's last line, 20.
                morvi::check(row >= 1 && row <= sprite_lines, "the head sprite's lines");
                head[row - 1][p] = '2';
            } else if (mark == 'y') {
                morvi::check(row >= 2, "the dress sprite's lines");
                dress[row - 2][2 * p] = dress[row - 2][2 * p + 1] = '#';
            } else {
                morvi::check(row < sprite_lines, "the body sprite's lines");
                // Any mark other than s, k or r becomes '?', which the next check rejects.
                body[row][p] = mark == 's' ? '1' : mark == 'k' ? '2' : mark == 'r' ? '3' : '?';
                morvi::check(body[row][p] != '?', "the player's art holds s, r, k, o or y");
            }
        }
    }
    // The views point into lines, which outlives the call to sprite_bytes_of.
    const auto sprite = [](const std::array<std::string, sprite_lines>& lines) {
        std::array<std::string_view, sprite_lines> views;
        std::ranges::transform(lines, views.begin(),
                               [](const std::string& l) { return std::string_view(l); });
        return sprite_bytes_of(views);
    };
    // The aggregate order matches PlayerSprites: body, head, dress.
    return {sprite(body), sprite(head), sprite(dress)};
}

// Stacks head, body and legs into one list of art rows; split_player later checks that the total
// is 23. Facing left reverses each row's marks. Because each mark is a whole pair, this mirrors
// the pairs while keeping each pair's value, rather than swapping the two bits inside a pair.
std::vector<std::string> compose(const HeadArt& head, const BodyArt& body, const LegsArt& legs,
                                 bool facing_right) {
    std::vector<std::string> art;
    for (const auto& l : head) art.emplace_back(l);
    for (const auto& l : body) art.emplace_back(l);
    for (const auto& l : legs) art.emplace_back(l);
    if (!facing_right) {
        for (auto& l : art) std::ranges::reverse(l);
    }
    return art;
}

// The player's poses at their sprite pointers: the walk cycles right ($30) and left ($3C), the
// jumps ($48, $4B), standing ($4E, $51), braking facing left ($54) and right ($57). The powered
// set wears the crown and the striped dress.
struct Pose {
    // First of three consecutive sprite pointers: the body goes here, the head at +1 and the dress
    // at +2.
    std::uint8_t pointer;
    const BodyArt* body;
    const LegsArt* legs;
    // When false, compose mirrors the art.
    bool facing_right;
};

// Each walk step takes three pointers, so the four steps fill 12 pointers per side. Side 1
// therefore starts at $3C, and side 1, step 2 lands on $30 + 12 + 6 = $42. Even steps use
// body_walk_a and odd ones body_walk_b. The last pose, at $57, reaches $59 with its dress.
std::vector<Pose> walking_poses() {
    std::vector<Pose> poses;
    const std::array<const LegsArt*, 4> steps{&legs_stride, &legs_pass, &legs_short_stride,
                                              &legs_stand};
    for (std::size_t side = 0; side < 2; ++side) {
        for (std::size_t k = 0; k < steps.size(); ++k) {
            poses.push_back({static_cast<std::uint8_t>(0x30 + 12 * side + 3 * k),
                             k % 2 == 0 ? &body_walk_a : &body_walk_b, steps[k], side == 0});
        }
    }
    poses.push_back({0x48, &body_jump, &legs_jump, true});
    poses.push_back({0x4B, &body_jump, &legs_jump, false});
    poses.push_back({0x4E, &body_walk_a, &legs_stand, true});
    poses.push_back({0x51, &body_walk_a, &legs_stand, false});
    poses.push_back({0x54, &body_walk_b, &legs_brake, false});
    poses.push_back({0x57, &body_walk_b, &legs_brake, true});
    return poses;
}

// Writes body, head and dress to pointer, pointer+1 and pointer+2. The swapped set goes through
// set_swap_sprite, whose range check rejects pointers outside the exchanged set.
void put_player(TestGame& game, std::uint8_t pointer, const std::vector<std::string>& art,
                bool swapped_set) {
    const auto sprites = split_player(art);
    const std::array<const std::array<std::uint8_t, sprite_bytes>*, 3> parts{
        &sprites.body, &sprites.head, &sprites.dress};
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const auto p = static_cast<std::uint8_t>(pointer + k);
        if (swapped_set) {
            game.set_swap_sprite(p, *parts[k]);
        } else {
            game.set_sprite(p, *parts[k]);
        }
    }
}

void fill_player(TestGame& game) {
    for (const auto& pose : walking_poses()) {
        put_player(game, pose.pointer,
                   compose(head_plain, *pose.body, *pose.legs, pose.facing_right), false);
        // Only body_walk_a has a powered variant; every other body is reused unchanged.
        const BodyArt* powered_body = pose.body == &body_walk_a ? &body_walk_a_powered : pose.body;
        // Pointers $58 and $59 lie past the exchanged sets: braking right keeps the plain
        // head and dress there.
        if (pose.pointer + 2u < swap_first_pointer + swap_sprite_count) {
            // All three of the pose's pointers lie in the exchanged set, so all three crowned
            // sprites go there.
            put_player(game, pose.pointer,
                       compose(head_crowned, *powered_body, *pose.legs, pose.facing_right), true);
        } else if (pose.pointer + 0u < swap_first_pointer + swap_sprite_count) {
            // Only the pose's first pointer lies in the exchanged set, so just the crowned body is
            // stored; its head and dress are discarded.
            const auto sprites =
                split_player(compose(head_crowned, *powered_body, *pose.legs, pose.facing_right));
            game.set_swap_sprite(pose.pointer, sprites.body);
        }
    }
    // Hit ($5A), and the three hires frames of the exchange ($5D): her outline, sparkles, none.
    const std::vector<std::string> dying(player_dying.begin(), player_dying.end());
    // The hit pose fills $5A to $5C, in the plain set only. Its art is copied into a vector
    // because split_player takes one.
    put_player(game, 0x5A, dying, false);
    // Both are hires frames, 24 pixels a line.
    std::array<std::string, sprite_lines> outline, sparkles;
    // The same art as the standing pose at $4E.
    const auto standing = compose(head_plain, body_walk_a, legs_stand, true);
    for (std::size_t j = 0; j < sprite_lines; ++j) {
        outline[j] = sparkles[j] = std::string(2 * player_pairs, '.');
        for (std::size_t p = 0; p < player_pairs; ++p) {
            if (standing[j + 1][p] != '.') outline[j][2 * p] = outline[j][2 * p + 1] = '#';
        }
        if (j % 4 == 1) sparkles[j][(5 * j + 3) % 24] = sparkles[j][(11 * j + 7) % 24] = '#';
    }
    // The same conversion as the lambda in split_player.
    const auto as_sprite = [](const std::array<std::string, sprite_lines>& lines) {
        std::array<std::string_view, sprite_lines> views;
        std::ranges::transform(lines, views.begin(),
                               [](const std::string& l) { return std::string_view(l); });
        return sprite_bytes_of(views);
    };
    game.set_sprite(0x5D, as_sprite(outline));
    game.set_sprite(0x5E, as_sprite(sparkles));
    game.set_sprite(0x5F, std::array<std::uint8_t, sprite_bytes>{});
    // The exchange's start test reads byte 3 of sprite $30: 3 while the plain set is in place.
    morvi::check(game.byte(static_cast<Addr>(sprite_bank_address + 64 * 0x30 + 3)) == 3 &&
                     game.byte(static_cast<Addr>(swap_sprites_address + 3)) != 3,
                 "the player's sprite sets carry their mark");
}

// The first 26 font glyphs go to codes 1 to 26 and the next 10 to $30 to $39. Tile art is written
// after them, so a tile code that coincides with one of these overwrites it. Water and water_deep
// are written after the tile list and take precedence over it. The character after the spikes gets
// a copy of the spikes glyph.
void fill_charset(TestGame& game) {
    for (std::size_t i = 0; i < 26; ++i) {
        game.set_char(static_cast<std::uint8_t>(1 + i), glyph_bytes(font_art[i]));
    }
    for (std::size_t i = 0; i < 10; ++i) {
        game.set_char(static_cast<std::uint8_t>(0x30 + i), glyph_bytes(font_art[26 + i]));
    }
    for (const auto& t : tile_art) game.set_char(t.code, glyph_bytes(t.rows));
    // The resting water character shows the first surface frame.
    game.set_char(tile::water, glyph_bytes(water_surface_frames[0]));
    game.set_char(tile::water_deep, glyph_bytes(water_deep));
    game.set_char(static_cast<std::uint8_t>(tile::spikes + 1),
                  glyph_bytes(tile_rows(tile::spikes)));
    for (std::size_t i = 0; i < sparkle_art.size(); ++i) {
        // Sparkle glyphs occupy consecutive codes from tile::sparkle, one per entry of
        // sparkle_art.
        game.set_char(static_cast<std::uint8_t>(tile::sparkle + i), glyph_bytes(sparkle_art[i]));
    }
}

// The character animation: the water's surface ripples through four frames, the big diamond
// glints and the exit flag flutters in two; slots 3 to 6 are idle (long period, nothing
// copied).
void fill_tile_animation(TestGame& game) {
    // One animated region. Each frame copies its glyphs to consecutive characters starting at
    // first_char. All frames must hold as many glyphs as frame 0, because the byte count is taken
    // from it.
    struct Slot {
        std::uint8_t period;
        std::uint8_t first_char;
        std::vector<std::vector<std::array<std::uint8_t, 8>>> frames;  // frames of chars
    };
    std::vector<Slot> slots;
    {
        Slot water{5, tile::water, {}};
        // One glyph per frame, so each step copies a single character.
        for (const auto& f : water_surface_frames) water.frames.push_back({glyph_bytes(f)});
        slots.push_back(water);
    }
    {
        std::vector<std::array<std::uint8_t, 8>> gem;
        // The gem is four characters; the glint frame differs from the plain one only in its first
        // character.
        for (std::uint8_t c = 0; c < 4; ++c) {
            gem.push_back(glyph_bytes(tile_rows(static_cast<std::uint8_t>(tile::gem + c))));
        }
        auto glint = gem;
        glint[0] = glyph_bytes(gem_glint);
        slots.push_back({9, tile::gem, {gem, glint}});
    }
    slots.push_back({12,
                     tile::exit_flag,
                     {{glyph_bytes(tile_rows(tile::exit_flag))}, {glyph_bytes(exit_flag_blown)}}});
    constexpr std::size_t idle_slots = 4;
    constexpr std::uint8_t idle_period = 127;

    // Layout as written here. Byte 0 picks the first slot to scan. Slot c owns bytes 8c+1 to 8c+8:
    // the period at +1, the last frame index at +2, the byte count less one at +3, and the
    // frame-table pointer at +7 and +8. The destination address is split, with low bytes at 57+c
    // and high bytes at 64+c. Seven slots fill bytes 1 to 70.
    std::array<std::uint8_t, anim_table_size> table{};
    table[0] = 7;  // the first scan starts at slot 6
    Addr frame_tables = anim_frames_address;
    // Frame pointers take two bytes each and use the first $10 bytes, so all slots together hold
    // at most eight frames. The glyph bitmaps follow them.
    Addr frames = static_cast<Addr>(anim_frames_address + 0x10);
    std::size_t c = 0;
    for (const auto& slot : slots) {
        const std::size_t bytes = slot.frames[0].size() * 8;
        table[8 * c + 1] = slot.period;
        // Stored as the last index: the gem's two frames give 1.
        table[8 * c + 2] = static_cast<std::uint8_t>(slot.frames.size() - 1);
        // The gem's four glyphs make 32 bytes, stored as 31.
        table[8 * c + 3] = static_cast<std::uint8_t>(bytes - 1);
        table[8 * c + 7] = morvi::lo(frame_tables);
        table[8 * c + 8] = morvi::hi(frame_tables);
        // The same character address that set_char writes, 8 bytes per code.
        const auto dest = static_cast<Addr>(charset_address + slot.first_char * 8);
        table[57 + c] = morvi::lo(dest);
        table[64 + c] = morvi::hi(dest);
        for (const auto& frame : slot.frames) {
            // Each frame gets a pointer entry to its glyphs, and the glyphs are then laid out back
            // to back.
            const std::array<std::uint8_t, 2> pointer{morvi::lo(frames), morvi::hi(frames)};
            game.set_bytes(frame_tables, pointer);
            frame_tables = static_cast<Addr>(frame_tables + 2);
            for (const auto& glyph : frame) {
                game.set_bytes(frames, glyph);
                frames = static_cast<Addr>(frames + 8);
            }
        }
        ++c;
    }
    morvi::check(frame_tables <= anim_frames_address + 0x10, "the frame tables fit before frames");
    // The idle slots continue c from 3 to 6. Their frame count, byte count and destination stay 0,
    // and their frame-table pointer aims at the start of the frame area.
    for (std::size_t i = 0; i < idle_slots; ++i, ++c) {
        table[8 * c + 1] = idle_period;
        table[8 * c + 7] = morvi::lo(anim_frames_address);
        table[8 * c + 8] = morvi::hi(anim_frames_address);
    }
    game.set_anim_table(table);
}

// A bonus block's sparkle: the middle cells grow to the big star, the corners stay smaller.
void fill_sparkles(TestGame& game) {
    // For each cell, the sparkle glyph to show in each of six frames. The middle sequence reaches
    // glyph 3; the corner one reaches only glyph 2.
    constexpr std::array<std::uint8_t, 6> middle{0, 1, 2, 3, 2, 1};
    constexpr std::array<std::uint8_t, 6> corner{0, 0, 1, 2, 1, 0};
    std::array<std::uint8_t, 36> tiles{};
    for (std::size_t k = 0; k < 6; ++k) {
        // Cells 1 and 4 take the middle sequence. Cell k, frame f lands at index 6k+f, so cell 1,
        // frame 3 is tiles[9] = sparkle + 3, while cell 0, frame 3 is sparkle + 2.
        const auto& seq = (k == 1 || k == 4) ? middle : corner;
        for (std::size_t f = 0; f < 6; ++f) {
            tiles[6 * k + f] = static_cast<std::uint8_t>(tile::sparkle + seq[f]);
        }
    }
    game.set_sparkle_tiles(tiles);
}

}  // namespace

// Each of the 8 rows becomes one byte: a row of 8 marks is read as hires pixels and a row of 4
// marks as multicolour pairs.
std::array<std::uint8_t, 8> glyph_bytes(std::span<const std::string_view, 8> rows) {
    std::array<std::uint8_t, 8> out{};
    for (std::size_t r = 0; r < 8; ++r) out[r] = static_cast<std::uint8_t>(line_bits(rows[r], 8));
    return out;
}

// Lines are 24 pixels or 12 pairs, packed three bytes each with the leftmost pixels in the first
// byte, so bits 0x800001 give 0x80, 0x00, 0x01. With fewer than 21 lines, the remaining bytes stay
// zero.
std::array<std::uint8_t, sprite_bytes> sprite_bytes_of(std::span<const std::string_view> lines) {
    morvi::check(lines.size() <= sprite_lines, "a sprite has 21 lines");
    std::array<std::uint8_t, sprite_bytes> out{};
    for (std::size_t y = 0; y < lines.size(); ++y) {
        const std::uint32_t bits = line_bits(lines[y], 24);
        out[3 * y] = static_cast<std::uint8_t>(bits >> 16);
        out[3 * y + 1] = static_cast<std::uint8_t>(bits >> 8);
        out[3 * y + 2] = static_cast<std::uint8_t>(bits);
    }
    return out;
}

// Reverses the units of every line: single bits in hires, two-bit pairs in multicolour, so each
// pair keeps its own bit order. A hires pixel at bit 0 moves to bit 23; a multicolour pair at bits
// 0 and 1 moves to bits 22 and 23.
std::array<std::uint8_t, sprite_bytes> mirrored(const std::array<std::uint8_t, sprite_bytes>& s,
                                                bool multicolour) {
    std::array<std::uint8_t, sprite_bytes> out{};
    for (std::size_t y = 0; y < sprite_lines; ++y) {
        const std::uint32_t bits =
            (std::uint32_t{s[3 * y]} << 16) | (std::uint32_t{s[3 * y + 1]} << 8) | s[3 * y + 2];
        std::uint32_t flipped = 0;
        const int step = multicolour ? 2 : 1;
        for (int i = 0; i < 24; i += step) {
            const std::uint32_t unit = (bits >> i) & (multicolour ? 3u : 1u);
            flipped |= unit << (24 - step - i);
        }
        out[3 * y] = static_cast<std::uint8_t>(flipped >> 16);
        out[3 * y + 1] = static_cast<std::uint8_t>(flipped >> 8);
        out[3 * y + 2] = static_cast<std::uint8_t>(flipped);
    }
    return out;
}

void fill_graphics(TestGame& game) {
    fill_charset(game);
    fill_tile_animation(game);
    fill_sparkles(game);
    fill_player(game);
}

}  // namespace testkit::detail

namespace testkit {

// Characters lie 8 bytes apart from charset_address, so code 3 starts at offset 24.
void TestGame::set_char(std::uint8_t code, std::span<const std::uint8_t, 8> glyph) {
    set_bytes(static_cast<Addr>(charset_address + 8 * code), glyph);
}

// Exchanged sprites lie 64 bytes apart, counted from swap_first_pointer, so the first exchanged
// pointer lands at swap_sprites_address itself.
void TestGame::set_swap_sprite(std::uint8_t pointer,
                               std::span<const std::uint8_t, sprite_bytes> bitmap) {
    morvi::check(pointer >= swap_first_pointer && pointer < swap_first_pointer + swap_sprite_count,
                 "the exchanged set holds sprites $30..$57");
    set_bytes(static_cast<Addr>(swap_sprites_address + 64 * (pointer - swap_first_pointer)),
              bitmap);
}

}  // namespace testkit
