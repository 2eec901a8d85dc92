// The test edition's game, written from readable descriptions: its texts, its character set
// with the cell attributes and colours, its shapes, its stages with their maps and spawn lists,
// its object types and movement scripts, the player's sprite set and the speed and position
// tables of the play routines. The writer puts each where the engine reads it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "morvi/base/bytes.hpp"

namespace slv_kit {

// An 8 x 8 glyph or a 24 x 21 sprite drawn in text: '#' is ink, anything else background. A
// multicolour sprite uses '1', '2' and '3' for its three colours in pixel pairs.
using Art = std::vector<std::string_view>;

// A map cell: its code, what touching it does and its colour.
struct Tile {
    char key;  // the letter that shapes use for it
    std::uint8_t code;
    std::uint8_t attribute;
    std::uint8_t colour;
    Art glyph;
};

// A shape: rows of tile letters; '.' leaves the map cell as it was.
struct Shape {
    std::string_view name;
    std::vector<std::string_view> rows;
};

// One use of a shape on a stage: its left column and top map row (4-23), repeated across and
// down.
struct Placement {
    std::string_view shape;
    int column;
    int row;
    int across = 1;
    int down = 1;
};

// An object of the spawn list: it appears when the scroll reaches `column`, standing with its
// feet on map row `floor_row` (the objects' row table gives its height).
struct Spawn {
    int column;
    int floor_row;
    std::string_view type;
};

// The stage record's fields that the flow reads, its name, its map and its objects. A number
// from 101 on makes it a room: it has no name, stands for every room the flow counts through,
// and the second pair of `starts` is its lift's column and row index.
struct Stage {
    int number;
    std::string_view purpose;  // what the stage is for in the tests
    std::string_view name;
    int name_column;
    int colours;     // index into the stage colour table
    int step;        // added to the stage number when it is cleared
    int track;       // the music track of play
    int timer;       // BCD, four digits
    int background;  // the play field's background colour
    int status_colour;
    std::array<int, 4> starts;  // x, y of the start and of the restart
    std::vector<Placement> map;
    std::vector<Spawn> objects;
};

// One entry of a movement script: frames + 1 frames of (dx, dy) per frame; frames $FF alone
// starts the script again.
struct ScriptStep {
    int frames;
    int dx;
    int dy;
};

// An object type: the 21-byte record with names for its fields.
struct ObjectType {
    std::string_view name;
    std::uint8_t first_frame;
    std::uint8_t flags;  // bit 0 hires, bit 1 behind the background
    std::uint8_t colour;
    std::uint8_t class_byte;
    std::array<std::uint8_t, 4> frames;      // right first, right last, left first, left last
    std::uint8_t contact;                    // 0 enemy, 18 pickup, 127 solid, ...
    std::uint8_t points_low;                 // or the pickup's code
    std::vector<ScriptStep> script;          // for script-driven classes; else the two bytes below
    std::uint8_t word_low = 0;               // class 1: vertical seeking; lifts: vertical step
    std::uint8_t word_high = 0;              // class 1: speed table start
    std::array<std::uint8_t, 2> defeated{};  // frames when defeated, right and left
    std::uint8_t speed = 1;
    std::uint8_t anim_delay = 6;
    std::uint8_t move_mode = 1;
    std::uint8_t edge_mode = 0;
    std::uint8_t points_mid = 0;
    std::uint8_t members = 0;
    std::uint8_t shape = 0;
};

// A sprite drawn from art at frame `frame` (its data at $C000 + 64 x frame).
struct Sprite {
    std::uint8_t frame;
    bool hires;
    Art art;
};

// Where the high-score screen shows a table: its left column and top map row. The table is
// drawn as a shape whose five rows are its entries, so the screen shows them as they stand
// when it is drawn.
struct TablePlace {
    int column;
    int row;
};

// A raster bar of the high-score screen: the screen row it lies behind and the colours of its
// eight lines, top first.
struct ScreenBar {
    int row;
    std::array<std::uint8_t, 8> colours;
};

// The whole game as the kit's test edition carries it.
struct EditionGame {
    std::vector<std::string> messages;  // 24, in the message format
    std::vector<Tile> tiles;
    std::vector<Shape> shapes;
    std::vector<ObjectType> types;
    std::vector<Stage> stages;
    std::vector<Sprite> sprites;
    std::vector<Placement> score_screen;  // the high-score screen's background
    TablePlace saved_table;               // the table that the scores file keeps
    TablePlace second_table;
    // The bars behind the screen's two headings and its bottom line, top first; the rows
    // between them stay black.
    std::array<ScreenBar, 3> score_bars;
};

// The kit's game.
const EditionGame& test_game();

// Stage s's record as the writer places it: the fields the flow reads, the name, the shape
// records of the map and the spawn list, shapes and types numbered in the game's order.
std::vector<std::uint8_t> stage_record(const EditionGame& game, const Stage& s);

// Writes the game into a 64 KB image. Internal error when the description does not fit where
// the engine reads it.
void write_game(std::span<std::uint8_t, 0x10000> mem, const EditionGame& game);

}  // namespace slv_kit
