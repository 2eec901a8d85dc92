// The test edition's game as a player meets it, described in readable terms: what each stage is
// for, the tiles and shapes its maps are drawn from, the objects and their scripts, the texts.
// edition_writer.cpp turns this into the bytes where the engine reads them.
#include "edition_game.hpp"

namespace slv_kit {

namespace {

// Screen codes of the tiles. The text glyphs (1-26, the digits at $30-$39 and the
// punctuation) and the codes that the engine changes by itself (the charset swap, the animated
// and the variant codes) are left alone; the block and the collectible codes are the ones the
// play routines recognise.
std::vector<Tile> tiles() {
    const Art used_block{"#.#.#.#.", ".#.#.#.#", "#.#.#.#.", ".#.#.#.#",
                         "#.#.#.#.", ".#.#.#.#", "#.#.#.#.", ".#.#.#.#"};
    return {
        {' ', 0x00, 0x00, 0, {}},  // the empty cell that a stage's map starts from
        {'G',
         0x60,
         0x01,
         5,
         {"########", "#.#.#.##", "########", "##.###.#", "#.#.#.##", "########", "#.###.##",
          "########"}},  // grass on top of the ground
        {'D',
         0x61,
         0x01,
         2,
         {"##.#####", "#####.##", ".#######", "####.###", "##.#####", "######.#", "#.######",
          "####.###"}},  // earth
        {'B',
         0x62,
         0x01,
         4,
         {"########", "#...#...", "#...#...", "########", "..#...#.", "..#...#.", "..#...#.",
          "########"}},  // a brick platform
        {'W',
         0x63,
         0x01,
         3,
         {"########", "##....##", "#.#..#.#", "#..##..#", "#..##..#", "#.#..#.#", "##....##",
          "########"}},  // a crate wall
        {'S',
         0xa1,
         0x01,
         1,
         {"........", "...#....", "...#....", "..###...", "..###...", ".#####..", ".#####..",
          "########"}},  // spikes: standing on them loses a life
        // The prize block: its top row sums to $D5 over the block bottom row $49-$4B.
        {'p',
         0x46,
         0x01,
         7,
         {"########", "########", "##.#####", "########", "########", "########", "########",
          "########"}},
        {'q',
         0x47,
         0x01,
         7,
         {"########", "########", "###...##", "##.###.#", "######.#", "#####.##", "####.###",
          "########"}},
        {'r',
         0x48,
         0x01,
         7,
         {"########", "########", "#####.##", "########", "########", "########", "########",
          "########"}},
        // The special block: its top row sums to $81 over the same bottom row; it lets the
        // item waiting in it rise.
        {'s',
         0x56,
         0x01,
         3,
         {"########", "########", "##.#####", "########", "########", "#######.", "######..",
          "#####..."}},
        {'t',
         0x57,
         0x01,
         3,
         {"########", "########", "###..###", "##....##", "#......#", "........", "........",
          "........"}},
        {'u',
         0xd4,
         0x01,
         3,
         {"########", "########", "#####.##", "########", "########", ".#######", "..######",
          "...#####"}},
        {'x',
         0x49,
         0x01,
         7,
         {"########", "########", "########", "########", "########", "##.#####", "########",
          "########"}},
        {'y',
         0x4a,
         0x01,
         7,
         {"########", "####.###", "########", "########", "########", "########", "########",
          "########"}},
        {'z',
         0x4b,
         0x01,
         7,
         {"########", "########", "########", "########", "########", "#####.##", "########",
          "########"}},
        // The used block that a hit block turns into (the engine colours it).
        // The used block that a hit block turns into; the engine gives it a multicolour
        // colour, so its pixel pairs are drawn in the two shared colours.
        {'0', 0x4c, 0x01, 8, used_block},
        {'1', 0x4d, 0x01, 8, used_block},
        {'2', 0x4e, 0x01, 8, used_block},
        {'3', 0x4f, 0x01, 8, used_block},
        {'4', 0x50, 0x01, 8, used_block},
        {'5', 0x51, 0x01, 8, used_block},
        // A collectible gem, two by two; the engine animates its glyphs.
        {'a', 0xa6, 0x80, 7, {}},
        {'b', 0xa8, 0x80, 7, {}},
        {'c', 0xa7, 0x80, 7, {}},
        {'d', 0xa9, 0x80, 7, {}},
        // The stage exit: walking into its lower cell ends the stage.
        {'E',
         0xd9,
         0x00,
         6,
         {"..####..", ".#....#.", "#......#", "#......#", "#...##.#", "#......#", "#......#",
          "#......#"}},
        {'e',
         0x64,
         0x00,
         6,
         {"........", "........", "........", "..####..", ".#....#.", "#......#", "#......#",
          "#......#"}},
        // A room's entrance: standing on it leads into the room below.
        {'O',
         0x8f,
         0x01,
         10,
         {"########", "#......#", "#.####.#", "#.#..#.#", "#.#..#.#", "#.####.#", "#......#",
          "########"}},
        // Crumbling floor, which the entrance turns into once the room is left (the engine
        // colours it).
        {'m',
         0x52,
         0x09,
         8,
         {"########", "#..#...#", "##.#.#.#", ".#...#..", "#.#.#..#", "..#..#.#", "#...#...",
          "#.#.#.#."}},
        {'n',
         0x53,
         0x09,
         8,
         {"########", "#...#..#", "#.#.#.##", "..#...#.", "#..#.#.#", "#.#..#..", "...#...#",
          ".#.#.#.#"}},
        // Backdrop: a cloud and a bush, touched without effect.
        {'k',
         0x65,
         0x00,
         1,
         {"........", "...##...", ".######.", "########", "########", ".######.", "........",
          "........"}},
        {'h',
         0x66,
         0x00,
         5,
         {"........", "........", "..##.#..", ".######.", "########", "########", "########",
          "########"}},
    };
}

// Shapes, numbered in this order. Each row is one map row; '.' keeps what lies under it.
std::vector<Shape> shapes() {
    return {
        {"ground", {"G", "D", "D"}},
        {"platform", {"BBBB"}},
        {"wall", {"W", "W"}},
        {"prize block", {"pqr", "xyz"}},
        {"special block", {"stu", "xyz"}},
        {"gem", {"ab", "cd"}},
        {"exit", {"e", "E", "E"}},
        {"spikes", {"SS"}},
        {"cloud", {"kk"}},
        {"bush", {"h"}},
        {"blank", {" "}},
        {"room entrance", {"OOO"}},
        // The high-score screen's bottom row: bricks with an empty pair of cells on each side
        // of the name entry's line.
        {"entry bar", {"BBBB  BBBBBBBBBBBBBBBBBBBBBBBBBBBB  BBBB"}},
    };
}

// Object types. A walker walks along its floor and turns at its edges and at walls; a flier
// bobs up and down the speed table; the platform moves left and right by its script and
// carries the player; the pickup waits in the special block, rises when it is hit and raises
// the player's form, which from form 2 on fires shots.
std::vector<ObjectType> types() {
    std::vector<ObjectType> t;
    {
        ObjectType walker{"walker", 0x40, 0x01, 10, 0, {0x40, 0x41, 0x42, 0x43}, 0, 0x50, {}};
        walker.defeated = {0x44, 0x44};
        walker.speed = 1;
        walker.anim_delay = 6;
        walker.move_mode = 1;  // walks, turning at the edges of its floor
        walker.edge_mode = 1;
        t.push_back(walker);
    }
    {
        ObjectType flier{"flier", 0x48, 0x01, 14, 1, {0x48, 0x49, 0x48, 0x49}, 0, 0x00, {}};
        flier.word_low = 0x00;  // no seeking, no extra step
        flier.word_high = 18;   // up and down the speed table from index 18
        flier.defeated = {0x44, 0x44};
        flier.speed = 1;
        flier.anim_delay = 4;
        flier.move_mode = 0;
        flier.edge_mode = 1;
        flier.points_mid = 0x01;
        t.push_back(flier);
    }
    {
        ObjectType platform{"platform", 0x4c, 0x01,
                            12,         2,    {0x4c, 0x4c, 0x4c, 0x4c},
                            127,        0x00, {{47, 1, 0}, {47, -1, 0}, {0xff, 0, 0}}};
        platform.speed = 1;
        platform.anim_delay = 50;
        platform.move_mode = 0;
        platform.edge_mode = 0;
        t.push_back(platform);
    }
    {
        ObjectType pickup{"pickup", 0x4d, 0x03,          13, 0, {0x4d, 0x4d, 0x4d, 0x4d},
                          2,        0x00, {{0xff, 0, 0}}};
        pickup.move_mode = 0;  // once out of its block it falls and walks
        pickup.edge_mode = 0;
        t.push_back(pickup);
    }
    {
        // The boss: four sprites in a square led by the bottom left one, walking to and fro;
        // its contact kind counts the shots up to 0, at which the next shot defeats it.
        ObjectType boss{"boss", 0x50, 0x01,
                        4,      2,    {0x50, 0x50, 0x50, 0x50},
                        0xfc,   0x00, {{63, -1, 0}, {63, 1, 0}, {0xff, 0, 0}}};
        boss.defeated = {0xfc, 0xfc};  // it bursts into pieces
        boss.anim_delay = 50;
        boss.move_mode = 0;
        boss.edge_mode = 0x80;
        boss.points_mid = 0x20;
        boss.members = 3;
        boss.shape = 1;
        t.push_back(boss);
    }
    {
        // The trophy: collecting it leaves the stage and ends the game.
        ObjectType trophy{"trophy", 0x54, 0x01, 7, 0, {0x54, 0x54, 0x54, 0x54}, 18, 0x80, {}};
        trophy.speed = 0;
        trophy.move_mode = 2;
        trophy.edge_mode = 0;
        t.push_back(trophy);
    }
    return t;
}

// Stage 1: the first stage of a new game. Ground with a gap of spikes, platforms to jump onto,
// a moving platform over the spikes, a prize block and two special blocks with pickups (the
// second pickup brings the form to 2, which shoots), gems, a walker and a flier, and the exit
// at the end of a map that scrolls through four screens.
Stage stage_one() {
    Stage s;
    s.number = 1;
    s.purpose = "walking, jumping, the moving platform, scrolling, blocks, pickups, the shot";
    s.name = "GREEN HILLS";
    s.name_column = 14;
    s.colours = 0;
    s.step = 1;
    s.track = 0;
    s.timer = 0x0300;
    s.background = 0;
    s.status_colour = 1;
    s.starts = {40, 21, 40, 21};
    s.map = {
        {"ground", 0, 21, 76},     {"spikes", 76, 23, 6}, {"ground", 88, 21, 90},
        {"cloud", 6, 6},           {"cloud", 30, 5},      {"cloud", 58, 7},
        {"cloud", 96, 6},          {"cloud", 130, 5},     {"bush", 3, 20},
        {"bush", 25, 20},          {"bush", 96, 20, 2},   {"platform", 14, 17},
        {"prize block", 10, 15},   {"gem", 15, 15},       {"special block", 22, 15},
        {"special block", 34, 15}, {"gem", 42, 19, 3},    {"wall", 70, 19},
        {"gem", 66, 15},           {"platform", 112, 17}, {"gem", 113, 15},
        {"gem", 124, 19, 2},       {"exit", 164, 18},     {"wall", 170, 17, 1, 2},
    };
    s.objects = {
        {25, 18, "pickup"},  // inside the first special block
        {37, 18, "pickup"},  // inside the second
        {62, 20, "walker"}, {80, 18, "platform"}, {118, 12, "flier"},
    };
    return s;
}

// Stage 2: a short stage reached by clearing stage 1; the player crosses it to its exit.
Stage stage_two() {
    Stage s;
    s.number = 2;
    s.purpose = "the stage after the first stage clear and its bonus";
    s.name = "CRATE FIELD";
    s.name_column = 14;
    s.colours = 1;
    s.step = 1;
    s.track = 0;
    s.timer = 0x0200;
    s.background = 14;
    s.status_colour = 1;
    s.starts = {40, 21, 40, 21};
    s.map = {
        {"ground", 0, 21, 100}, {"cloud", 10, 6},       {"cloud", 50, 5},
        {"wall", 20, 19},       {"wall", 34, 17, 1, 2}, {"platform", 40, 16},
        {"gem", 41, 14},        {"exit", 70, 18},       {"wall", 76, 17, 1, 2},
    };
    s.objects = {
        {30, 20, "walker"},
        {54, 20, "walker"},
    };
    return s;
}

// Stage 3: the last stage: a boss of four sprites that takes five shots, and behind it the
// trophy, whose pickup ends the game with its tallies.
Stage stage_three() {
    Stage s;
    s.number = 3;
    s.purpose = "the room below its entrance, the boss and the end of the game";
    s.name = "THE GUARDIAN";
    s.name_column = 14;
    s.colours = 2;
    s.step = 1;
    s.track = 0;
    s.timer = 0x0300;
    s.background = 11;
    s.status_colour = 1;
    s.starts = {40, 21, 40, 21};
    s.map = {
        {"ground", 0, 21, 120},   {"cloud", 12, 6}, {"cloud", 44, 5},
        {"platform", 18, 17},     {"gem", 19, 15},  {"wall", 100, 17, 1, 2},
        {"room entrance", 8, 21},
    };
    s.objects = {
        {46, 20, "boss"},
        {70, 20, "trophy"},
    };
    return s;
}

// The room under stage 3's entrance: one screen of cellar between two walls, a gem, and the
// lift on the floor at the right that carries the player back up to the stage.
Stage room() {
    Stage s;
    s.number = 101;
    s.purpose = "entering a room, boarding its lift and riding back to the stage";
    s.colours = 2;
    s.step = 0;
    s.track = 0;
    s.timer = 0x0300;
    s.background = 9;
    s.status_colour = 1;
    s.starts = {40, 21, 12, 28};  // the player's x and floor row; the lift's column and row
    s.map = {
        {"ground", 0, 21, 40}, {"platform", 0, 4, 10}, {"wall", 0, 5, 1, 8},
        {"wall", 30, 5, 1, 8}, {"gem", 6, 19},         {"bush", 24, 20},
    };
    return s;
}

// The texts, in the message format written readably: "{n}" skips n cells, "<n>" is the screen
// code n, "[c]" switches to colour c (the code takes a cell). The screens between stages show
// the texts in the raster bars' colours through the glyphs; in play the codes 3, 8, 10, 11, 16
// and 26 show the form icon, so the texts of play (the names and the status line) do without
// C, H, J, K, P and Z.
std::vector<std::string> messages() {
    return {
        "ROVER",  // 0, 1: the players' names
        "LUNAR",
        " ",       // 2: between the name and the stage caption
        "STAGE ",  // 3
        // 4: the rest of the status line: the form icon in two rows and the labels over the
        // digits of the collectibles, the lives, the stage and the timer.
        "{3}<3><26><8>{5}GEMS{2}LIVES{2}AREA{1}TIME{10}<10><11><16>",
        " HAS CLEARED",            // 5
        "THE LAST ",               // 6
        "LIFE LOST",               // 7
        "BONUS",                   // 8
        " WELL DONE",              // 9
        "STAGE",                   // 10
        "SILVARA TEST EDITION",    // 11: the first intro page
        "STAGE BONUS",             // 12
        "PRESS FIRE",              // 13
        "TIME",                    // 14
        "A GAME OF THE TEST KIT",  // 15: the second intro page
        "GAME OVER",               // 16
        // 17: the pause menu: its title and lines 0 to 3 on rows 1 to 4, all in one colour
        // over whatever the status line left in the colour cells.
        "[7]PAUSED{34}CONTINUE{32}LOSE A LIFE{29}QUIT TO TITLE{27}SAVE AND QUIT",
        // 18: the offer of a saved game: the line to continue it on row 9, the line to start
        // a new game on row 12, both from column 5 (the screen marks the chosen one).
        "CONTINUE THE SAVED GAME{97}START A NEW GAME",
        "SAVING ONLY AT THE START",  // 19: over line 3 away from the start
        "STAGE",                     // 20
        "HIGH SCORES",               // 21
        "TODAY",                     // 22
        "PRESS FIRE",                // 23
    };
}

// Sprites. The player is three sprites over each other (frames f, f + 1 and f + 2 of a pose):
// the figure, its face in white and a multicolour layer left empty. Its right-facing poses
// are blocks of the sprite set at $ED00 (frame $B4 on); the engine mirrors them for the left.
// Poses: running $B4 and $B7, jumping $C0, standing $C3, skidding $CF, losing a life $D2.
const Art player_stand{
    "........######..........", ".......########.........", ".......##.##.##.........",
    ".......########.........", "........######..........", "..........##............",
    "......##########........", ".....############.......", ".....##.######.##.......",
    ".....##.######.##.......", ".....##.######.##.......", "........######..........",
    "........######..........", "........##..##..........", "........##..##..........",
    "........##..##..........", "........##..##..........", "........##..##..........",
    "........##..##..........", ".......###..###.........", "......####..####........"};
const Art player_run_a{
    "........######..........", ".......########.........", ".......##.##.##.........",
    ".......########.........", "........######..........", "..........##............",
    ".......#########........", "......###########.......", ".....##.######..##......",
    "....##..######...##.....", "........######..........", "........######..........",
    ".......##....##.........", "......##......##........", ".....##........##.......",
    "....##..........##......", "...##............##.....", "..###.............###...",
    "........................", "........................", "........................"};
const Art player_run_b{
    "........................", "........######..........", ".......########.........",
    ".......##.##.##.........", ".......########.........", "........######..........",
    "..........##............", ".......########.........", "......##########........",
    "......##.######.##......", "........######..........", "........######..........",
    "........##..##..........", ".......##....##.........", ".......##....##.........",
    "......##......##........", "......##......##........", ".....###......###.......",
    "........................", "........................", "........................"};
const Art player_jump{
    "...##...######....##....", "...##..########...##....", "...##..##.##.##...##....",
    "....##.########..##.....", ".....##.######.##.......", "......##..##..##........",
    ".......########.........", "........######..........", "........######..........",
    "........######..........", "........######..........", ".......##....##.........",
    "......##......##........", ".....##........##.......", ".....##........##.......",
    "....###........###......", "........................", "........................",
    "........................", "........................", "........................"};
const Art player_skid{
    "..........######........", ".........########.......", ".........##.##.##.......",
    ".........########.......", "..........######........", "............##..........",
    "....###########.........", "...###########..........", "........######..........",
    "........######..........", "........######..........", "........######..........",
    ".......##....##.........", "......##.....##.........", ".....##......##.........",
    "....##.......##.........", "...##........##.........", "..###........###........",
    "........................", "........................", "........................"};
const Art player_lost{
    "...##..............##...", "....##...######...##....", ".....##.########.##.....",
    "......###.#..#.###......", ".......##########.......", "........##....##........",
    "........########........", "........######..........", "........######..........",
    "........######..........", ".......##....##.........", "......##......##........",
    ".....##........##.......", "....##..........##......", "...##............##.....",
    "........................", "........................", "........................",
    "........................", "........................", "........................"};
// The face layer: the eyes where the figure's head is.
const Art face{"........................", "........................", "........#..#............",
               "........................", "........................"};

const Art walker_a{
    "........................", "........................", "......##....##..........",
    ".......##..##...........", "........####............", "......########..........",
    ".....##########.........", "....############........", "...##############.......",
    "..###..######..###......", "..###..######..###......", "..################......",
    "..################......", "...##############.......", "....############........",
    ".....##########.........", "....###......###........", "...###........###.......",
    "..###..........###......", ".####..........####.....", "........................"};
const Art walker_b{
    "........................", "........................", ".......##..##...........",
    ".......##..##...........", "........####............", "......########..........",
    ".....##########.........", "....############........", "...##############.......",
    "..###..######..###......", "..###..######..###......", "..################......",
    "..################......", "...##############.......", "....############........",
    ".....##########.........", "......###..###..........", "......###..###..........",
    ".....####..####.........", ".....####..####.........", "........................"};
const Art squashed{
    "........................", "........................", "........................",
    "........................", "........................", "........................",
    "........................", "........................", "........................",
    "........................", "........................", "........................",
    "........................", "........................", "........................",
    "........................", "....##############......", "...################.....",
    "..##################....", "..##################....", "........................"};
const Art flier_a{
    "##....................##", "###..................###", ".####..............####.",
    "..#####..........#####..", "...######.####.######...", "....################....",
    ".....##.########.##.....", ".......##########.......", ".......###.##.###.......",
    "........########........", ".........######.........", "..........####..........",
    "........................", "........................", "........................",
    "........................", "........................", "........................",
    "........................", "........................", "........................"};
const Art flier_b{
    "........................", "........................", "........................",
    "........................", ".........######.........", "....################....",
    "...##################...", "..###.##########.###...",  ".##....##########....##.",
    "##.....###.##.###.....##", "........########........", ".........######.........",
    "..........####..........", "........................", "........................",
    "........................", "........................", "........................",
    "........................", "........................", "........................"};
const Art platform{
    "........................", "........................", "........................",
    "########################", "#.#.#.#.#.#.#.#.#.#.#.##", "########################",
    ".##..................##.", "..##................##..", "...##..............##...",
    "........................", "........................", "........................",
    "........................", "........................", "........................",
    "........................", "........................", "........................",
    "........................", "........................", "........................"};
const Art star{"........................", "...........##...........", "...........##...........",
               "..........####..........", "..........####..........", ".##################.....",
               "...##############.......", ".....##########.........", "......########..........",
               ".....####..####.........", "....###......###........", "...##..........##.......",
               "........................", "........................", "........................",
               "........................", "........................", "........................",
               "........................", "........................", "........................"};
const Art shot{"........................", "........................", "........................",
               "........................", "........................", "........................",
               "........................", "........................", "........................",
               "........................", "........................", "........................",
               "..........####..........", ".........######.........", "........########........",
               "........########........", ".........######.........", "..........####..........",
               "........................", "........................", "........................"};
const Art burst_small{
    "........................", "........................", "........................",
    "........................", "........................", "........................",
    "..........#..#..........", "........#..##..#........", "..........####..........",
    "........#..##..#........", "..........#..#..........", "........................"};
const Art burst_large{
    "........................", "........................", "........................",
    "........................", "........#....#..........", ".....#...#..#...#.......",
    ".......#..##..#.........", "...#..#...##...#..#.....", ".......#..##..#.........",
    ".....#...#..#...#.......", "........#....#..........", "........................"};

// A room's lift: three sprites side by side, a plate on a frame.
const Art lift_left{
    "........................", "........................", "........................",
    "########################", "#.#.#.#.#.#.#.#.#.#.#.#.", "########################",
    "##......................", "#.#.....................", "#..#....................",
    "#...#...................", "#....#..................", "#.....#................."};
const Art lift_middle{
    "........................", "........................", "........................",
    "########################", "#.#.#.#.#.#.#.#.#.#.#.#.", "########################",
    "..........######........", "..........#....#........", "..........#....#........",
    "..........#....#........", "..........#....#........", "..........######........"};
const Art lift_right{
    "........................", "........................", "........................",
    "########################", ".#.#.#.#.#.#.#.#.#.#.#.#", "########################",
    "......................##", ".....................#.#", "....................#..#",
    "...................#...#", "..................#....#", ".................#.....#"};

// The boss, a square of four sprites: bottom left, top left, top right, bottom right.
const Art boss_bottom_left{
    "......##################", ".....###################", "....####################",
    "...#####################", "..######################", "..######################",
    "..######################", "..#####.....############", "..####.......###########",
    "..####.......###########", "...####.....############", "....####################",
    ".....###################", "......#####....#########", ".......####....#########",
    ".......####....#########", "......#####....#########", ".....######....#########",
    "....#######....#########", "...########....#########", "........................"};
const Art boss_top_left{
    "........................", "........................", "..............##########",
    "...........#############", ".........###############", "........################",
    ".......#################", "......##################", "......####....##########",
    ".....####......#########", ".....####..##..#########", ".....####..##..#########",
    ".....####......#########", "......####....##########", "......##################",
    "......##################", "......##################", "......##################",
    "......##################", "......##################", "......##################"};
const Art boss_top_right{
    "........................", "........................", "##########..............",
    "#############...........", "###############.........", "################........",
    "#################.......", "##################......", "##########....####......",
    "#########......####.....", "#########..##..####.....", "#########..##..####.....",
    "#########......####.....", "##########....####......", "##################......",
    "##################......", "##################......", "##################......",
    "##################......", "##################......", "##################......"};
const Art boss_bottom_right{
    "##################......", "###################.....", "####################....",
    "#####################...", "######################..", "######################..",
    "######################..", "############.....#####..", "###########.......####..",
    "###########.......####..", "############.....####...", "####################....",
    "###################.....", "#########....#####......", "#########....####.......",
    "#########....####.......", "#########....#####......", "#########....######.....",
    "#########....#######....", "#########....########...", "........................"};
const Art trophy{
    "........................", "...####################.", "...####################.",
    ".####.##############.###", "##.##.##############.#.#", "##.##..############..#.#",
    ".####..############..###", "...##...##########...#..", "....##...########...#...",
    ".....###..######..###...", ".......###########......", "..........####..........",
    "..........####..........", "..........####..........", "........########........",
    ".......##########.......", ".......##########.......", "......############......",
    "........................", "........................", "........................"};

std::vector<Sprite> sprites() {
    std::vector<Sprite> s;
    const auto pose = [&](std::uint8_t frame, const Art& figure) {
        s.push_back({frame, true, figure});
        s.push_back({static_cast<std::uint8_t>(frame + 1), true, face});
        s.push_back({static_cast<std::uint8_t>(frame + 2), false, {}});
    };
    pose(0xb4, player_run_a);
    pose(0xb7, player_run_b);
    pose(0xc0, player_jump);
    pose(0xc3, player_stand);
    pose(0xcf, player_skid);
    pose(0xd2, player_lost);
    s.push_back({0x40, true, walker_a});
    s.push_back({0x41, true, walker_b});
    s.push_back({0x42, true, walker_a});
    s.push_back({0x43, true, walker_b});
    s.push_back({0x44, true, squashed});
    s.push_back({0x48, true, flier_a});
    s.push_back({0x49, true, flier_b});
    s.push_back({0x4c, true, platform});
    s.push_back({0x4d, true, star});
    s.push_back({0x50, true, boss_bottom_left});
    s.push_back({0x51, true, boss_top_left});
    s.push_back({0x52, true, boss_top_right});
    s.push_back({0x53, true, boss_bottom_right});
    s.push_back({0x54, true, trophy});
    s.push_back({0x91, true, lift_left});
    s.push_back({0x92, true, lift_middle});
    s.push_back({0x93, true, lift_right});
    s.push_back({0xab, true, star});  // the prize that flies out of a prize block
    s.push_back({0xfa, true, shot});
    s.push_back({0xfb, true, burst_small});
    s.push_back({0xfc, true, burst_large});
    s.push_back({0xfd, true, burst_large});
    s.push_back({0xfe, true, burst_small});
    return s;
}

}  // namespace

const EditionGame& test_game() {
    // The high-score screen: each heading (rows 0 and 12) on a bar, over a band of clouds and
    // bricks and then its table. The screen copies rows 13-17 to rows 1-5, so the band below
    // the second heading also stands below the first, and the saved table goes under the band
    // at the top (screen rows 6-10), the second under the lower band (rows 18-22). The name
    // entry's line (row 24) lies on the third bar, where the name's letters, drawn in black,
    // show against the bar's colours. The two cells on each side of the line are empty: the
    // table takes the cell after the name's places into the name, as an empty place.
    static const EditionGame game{messages(),
                                  tiles(),
                                  shapes(),
                                  types(),
                                  {stage_one(), stage_two(), stage_three(), room()},
                                  sprites(),
                                  {{"blank", 0, 4, 40, 20},
                                   {"entry bar", 0, 23},
                                   {"cloud", 3, 13},
                                   {"cloud", 19, 14},
                                   {"cloud", 34, 13},
                                   {"platform", 0, 16, 10}},
                                  {8, 5},
                                  {8, 17},
                                  {{{0, {14, 3, 13, 7, 7, 13, 3, 14}},
                                    {12, {14, 3, 13, 7, 7, 13, 3, 14}},
                                    {24, {9, 8, 10, 7, 7, 10, 8, 9}}}}};
    return game;
}

}  // namespace slv_kit
