// The whole game state in its saved form: the writer's 206 keys in order, the object and
// array readers with their absent-field rules, the field rows' boundaries, and the checks a
// state read back must pass before it runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "detail/snapshot_tables.hpp"
#include "morvi/core/snapshot.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/store.hpp"

namespace {

using json = nlohmann::ordered_json;
namespace d = snapshot::detail;

// Type traits that let fill tell standard containers, optionals and variants apart at compile
// time.
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsDeque : std::false_type {};
template <class T>
struct IsDeque<std::deque<T>> : std::true_type {};
template <class T>
struct IsArray : std::false_type {};
template <class T, std::size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVariant : std::false_type {};
template <class... Ts>
struct IsVariant<std::variant<Ts...>> : std::true_type {};
// Matches pairs and tuples. std::array also has a tuple_size, so it is excluded here and filled
// element by element instead.
template <class T>
concept TupleLike = requires {
    std::tuple_size<T>::value;
}
&&!IsArray<T>::value;

// Gives every field of a value something that differs from its neighbours and its default,
// derived from `seed`.
template <class T>
void fill(T& v, unsigned seed);

// Visits the fields listed in Def with their index, giving field i the seed seed * 31 + i; with
// seed 1000 the third field gets 31002. A field whose value type is the record's own type is left
// unfilled.
template <class Def, class T>
void fill_fields(T& v, unsigned seed) {
    d::for_each_indexed(Def::fields, [&](std::size_t i, const auto& f) {
        using M = typename std::remove_cvref_t<decltype(f)>::value_type;
        if constexpr (!std::is_same_v<M, T>) fill(f.get(v), seed * 31 + static_cast<unsigned>(i));
    });
}

// Emplaces the alternative at seed % count and fills it; with seed 1007 and three alternatives it
// picks the third. The fold over || stops at the first index that matches. Records are filled
// field by field, other non-empty alternatives through their single member, and empty ones stay
// default.
template <class V, std::size_t... I>
void fill_variant(V& v, unsigned seed, std::index_sequence<I...>) {
    const std::size_t pick = seed % sizeof...(I);
    (void)((I == pick ? (
                            [&] {
                                auto& alt = v.template emplace<I>();
                                using A = std::remove_cvref_t<decltype(alt)>;
                                if constexpr (d::Record<A>) {
                                    fill_fields<d::RecordDef<A>>(alt, seed + 1);
                                } else if constexpr (!std::is_empty_v<A>) {
                                    // The binding takes exactly one member, so such an alternative
                                    // must wrap a single value.
                                    auto& [content] = alt;
                                    fill(content, seed + 1);
                                }
                            }(),
                            true)
                      : false) ||
           ...);
}

// Each type gets a value tied to its seed. Bools are flipped, so they differ from whatever default
// they had. 32-bit signed numbers go negative (seed 5 gives -6). Unsigned numbers get seed + 1
// truncated to their width, so a byte with seed 1000 holds 233. Floats get a quarter past the
// seed.
template <class T>
void fill(T& v, unsigned seed) {
    if constexpr (std::is_same_v<T, bool>) {
        v = !v;
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        v = -static_cast<std::int32_t>(seed) - 1;
    } else if constexpr (std::is_unsigned_v<T>) {
        v = static_cast<T>(seed + 1);
    } else if constexpr (std::is_same_v<T, float>) {
        v = static_cast<float>(seed) + 0.25F;
    } else if constexpr (std::is_same_v<T, std::string>) {
        // The text holds quotes, a newline and non-ASCII bytes, so both the writer's escaping and
        // the reader's decoding are exercised.
        v = "text_" + std::to_string(seed) + "_\"\xc3\xa9\"\n";
    } else if constexpr (std::is_enum_v<T>) {
        // Enums take the seed modulo the count of their names, so only named values are written.
        v = static_cast<T>(seed % d::VariantNames<T>::names.size());
    } else if constexpr (std::is_same_v<T, morvi::Mem64>) {
        // Every 97th address gets a byte from seed + address; the rest keep their defaults.
        for (unsigned a = 0; a < 0x10000; a += 97)
            v.set(static_cast<morvi::Addr>(a), static_cast<std::uint8_t>(seed + a));
    } else if constexpr (std::is_same_v<T, engine_b::Water>) {
        v = {1, 1};
    } else if constexpr (std::is_same_v<T, YbxBackup>) {
        fill(v.screen_ram, seed);
        fill(v.color_ram, seed + 1);
    } else if constexpr (std::is_same_v<T, engine_b::NameTemplate>) {
        v = {seed, seed + 1};
    } else if constexpr (std::is_same_v<T, engine_b::RuvoMemory>) {
        fill_fields<d::RuvoLayoutDef>(v, seed);
        fill_fields<d::RuvoTablesDef>(v, seed + 1);
        v.mem.assign(0x10000, static_cast<std::uint8_t>(seed));
        v.loaded = static_cast<std::uint8_t>(seed);
    } else if constexpr (IsOptional<T>::value) {
        // An empty optional is made present first, so nested parts are written as values rather
        // than null.
        if (!v) v.emplace();
        fill(*v, seed + 1);
    } else if constexpr (IsVector<T>::value || IsDeque<T>::value) {
        // An empty list gets two elements so the written form has contents; element i is filled
        // with seed + i.
        if (v.empty()) v.resize(2);
        unsigned i = 0;
        for (auto& e : v) fill(e, seed + i++);
    } else if constexpr (IsArray<T>::value) {
        unsigned i = 0;
        for (auto& e : v) fill(e, seed + i++);
    } else if constexpr (IsVariant<T>::value) {
        fill_variant(v, seed, std::make_index_sequence<std::variant_size_v<T>>{});
    } else if constexpr (TupleLike<T>) {
        std::apply(
            [&](auto&... e) {
                unsigned k = 0;
                (fill(e, seed + k++), ...);
            },
            v);
    } else {
        fill_fields<d::RecordDef<T>>(v, seed);
    }
}

// A state whose every field and nested record holds a value made from its place.
GameState distinct_state() {
    GameState s;
    // Both engine parts are made present, so their bodies are filled and written.
    s.ybx.emplace();
    s.engine_b.emplace();
    unsigned i = 0;
    // Top-level field k is filled from seed 1000 + 7k, so neighbouring fields start seven apart.
    GameState::for_each_field(s, [&](const char*, auto& field) { fill(field, 1000 + 7 * i++); });
    // Values that the saved form keeps as they are but the checks before a run ask of them.
    s.main = main_line::SpriteSwap{3, SpriteSwapTiming{{1, 2, 3}, 4}};
    s.death_vel_y = -0.0F;
    return s;
}

// The names of every field in the order for_each_field visits them, which the writer's key order
// must match.
std::vector<std::string> field_keys() {
    std::vector<std::string> keys;
    GameState probe;
    GameState::for_each_field(probe,
                              [&](const char* name, const auto&) { keys.emplace_back(name); });
    return keys;
}

// Records a test failure when writing fails and then returns an empty text, so the caller goes on.
std::string written(const GameState& s) {
    const auto text = snapshot::write_game_state(s);
    EXPECT_TRUE(text) << text.error();
    return text.value_or(std::string());
}

// Builds the positional form: the first `count` values in key order, without their keys. With 206
// it is the whole state.
std::string as_array(const json& object, std::size_t count) {
    auto array = json::array();
    for (const auto& [key, value] : object.items()) {
        if (array.size() == count) break;
        array.push_back(value);
    }
    return array.dump();
}

TEST(GameStateForm, WritesAll206KeysInOrderAndReadsBackThroughBothForms) {
    const GameState s = distinct_state();
    const std::string text = written(s);
    // The writer emits no white space; the newline inside the filled strings must come out escaped
    // for this to hold.
    EXPECT_EQ(text.find_first_of(" \n\t\r"), std::string::npos);
    const json tree = json::parse(text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : tree.items()) keys.push_back(key);
    EXPECT_EQ(keys.size(), 206u);
    EXPECT_EQ(keys, field_keys());

    const auto from_object = snapshot::read_game_state_body(text);
    ASSERT_TRUE(from_object) << from_object.error();
    // Reading back gives an equal state, and writing that state again gives the same bytes.
    EXPECT_TRUE(*from_object == s);
    EXPECT_EQ(written(*from_object), text);
    const auto from_array = snapshot::read_game_state_body(as_array(tree, 206));
    ASSERT_TRUE(from_array) << from_array.error();
    EXPECT_TRUE(*from_array == s);

    // Any order of the keys gives the same state.
    auto items = std::vector<std::pair<std::string, json>>();
    for (const auto& [key, value] : tree.items()) items.emplace_back(key, value);
    std::mt19937 shuffle_rng(7);
    // A fixed seed shuffles the keys the same way on each run. The dump with a tab indent also
    // puts white space between tokens.
    std::shuffle(items.begin(), items.end(), shuffle_rng);
    json shuffled = json::object();
    for (auto& [key, value] : items) shuffled[key] = std::move(value);
    const auto from_shuffled = snapshot::read_game_state_body(shuffled.dump(1, '\t'));
    ASSERT_TRUE(from_shuffled) << from_shuffled.error();
    EXPECT_TRUE(*from_shuffled == s);
}

TEST(GameStateForm, FreshStateWritesNoEngineParts) {
    const std::string text = written(GameState{});
    // A default state has neither engine part, written as two adjacent nulls in this order, and
    // starts on the title screen.
    EXPECT_NE(text.find("\"engine_b\":null,\"ybx\":null"), std::string::npos);
    EXPECT_NE(text.find("\"screen\":\"Title\""), std::string::npos);
}

// A NaN makes the writer fail with an error naming the field; an infinity inside a list element
// fails too.
TEST(GameStateForm, ANumberThatIsNotFiniteWritesNoText) {
    GameState s;
    s.death_vel_y = std::numeric_limits<float>::quiet_NaN();
    const auto text = snapshot::write_game_state(s);
    ASSERT_FALSE(text);
    EXPECT_NE(text.error().find("death_vel_y"), std::string::npos);
    GameState enemy;
    enemy.enemies.push_back(Enemy{});
    enemy.enemies[0].vel_y = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(snapshot::write_game_state(enemy));
}

TEST(GameStateForm, ArraysEndOnlyInsideTheDefaultedTail) {
    const GameState s = distinct_state();
    const json tree = json::parse(written(s));
    // Arrays of 199 to 206 values are accepted. The last seven fields may be left off and then
    // take their defaults, which is checked at length 199, where all seven are missing.
    for (std::size_t n = 199; n <= 206; ++n) {
        SCOPED_TRACE(n);
        const auto r = snapshot::read_game_state_body(as_array(tree, n));
        ASSERT_TRUE(r) << r.error();
        if (n == 199) {
            EXPECT_EQ(r->wide_k, 0);
            EXPECT_TRUE(r->wide_left.empty() && r->wide_right.empty());
            EXPECT_EQ(r->wide_stage, (std::array<std::uint8_t, 20>{}));
            EXPECT_EQ(r->wide_stats, WideStats{});
        }
    }
    // Shorter lengths are refused, from empty up to one value short of the optional tail.
    for (const std::size_t n : {0u, 63u, 64u, 68u, 71u, 198u}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(snapshot::read_game_state_body(as_array(tree, n)));
    }
    std::string longer = as_array(tree, 206);
    // A 207th value is refused, and so is a trailing comma.
    EXPECT_FALSE(snapshot::read_game_state_body(longer.substr(0, longer.size() - 1) + ",0]"));
    EXPECT_FALSE(snapshot::read_game_state_body(longer.substr(0, longer.size() - 1) + ",]"));
    json nulls = json::parse(as_array(tree, 206));
    // Position 197 holds engine_b, and null there reads as no engine part. Null at position 0, the
    // screen, is refused.
    nulls[197] = nullptr;
    EXPECT_FALSE(snapshot::read_game_state_body(nulls.dump())->engine_b);
    nulls[0] = nullptr;
    EXPECT_FALSE(snapshot::read_game_state_body(nulls.dump()));
}

TEST(GameStateForm, AbsentKeysFollowTheirRules) {
    const json tree = json::parse(written(distinct_state()));
    const auto without = [&](std::initializer_list<std::string_view> keys) {
        json copy = tree;
        for (const auto key : keys) copy.erase(std::string(key));
        return snapshot::read_game_state_body(copy.dump());
    };
    // Missing fields are reported in field order. With nothing given, screen comes first; of
    // player_save, lives and stage, only stage is named, being the first of the three in that
    // order.
    const auto empty = snapshot::read_game_state_body("{}");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "missing field `screen`");
    EXPECT_EQ(without({"player_save"}).error(), "missing field `player_save`");
    EXPECT_EQ(without({"player_save", "lives", "stage"}).error(), "missing field `stage`");
    EXPECT_EQ(without({"score"}).error(), "missing field `score`");
    // These twenty-one keys may be absent; each then takes its default, which the checks below
    // compare for most of them.
    const auto lean = without({"vars_save_pending",
                               "death_hold",
                               "death_go",
                               "store_budget",
                               "lives_deferred",
                               "sprites_after_copy",
                               "music_deferred",
                               "chain_cut",
                               "music_resume",
                               "store_log",
                               "split_sound",
                               "default_restart_timing",
                               "engine_b",
                               "ybx",
                               "wide_k",
                               "wide_left",
                               "wide_left_colour",
                               "wide_stage",
                               "wide_stage_colour",
                               "wide_right",
                               "wide_stats"});
    ASSERT_TRUE(lean) << lean.error();
    EXPECT_FALSE(lean->vars_save_pending || lean->store_budget || lean->lives_deferred ||
                 lean->music_deferred || lean->store_log || lean->split_sound ||
                 lean->default_restart_timing || lean->engine_b || lean->ybx);
    EXPECT_FALSE(lean->death_hold || lean->death_go || lean->sprites_after_copy ||
                 lean->chain_cut || lean->music_resume);
    EXPECT_EQ(lean->wide_stats, WideStats{});
    EXPECT_TRUE(lean->wide_left.empty());
}

TEST(GameStateForm, DuplicatesFailBeforeTheirColonAndUnknownKeysAreSkipped) {
    const std::string text = written(GameState{});
    const auto cut = [&](std::string_view tail) {
        return snapshot::read_game_state_body("{\"score\":1," + std::string(tail));
    };
    EXPECT_EQ(cut("\"score\"").error(), "duplicate field `score`");
    EXPECT_EQ(cut("\"\\u0073core\" 7").error(), "duplicate field `score`");
    EXPECT_EQ(cut(R"("ybx":null,"ybx":)").error(), "duplicate field `ybx`");
    // A missing field is reported after a duplicate only when no duplicate came first.
    EXPECT_EQ(cut(R"("score":2})").error(), "duplicate field `score`");
    for (const std::size_t depth : {10'000u, 100'000u}) {
        SCOPED_TRACE(depth);
        // Unknown keys are skipped whatever their depth, here 10,000 and 100,000 nested arrays,
        // and a key that differs only in case is unknown too. The saved text without its opening
        // brace supplies the real fields.
        const std::string deep = "{\"zz\":" + std::string(depth, '[') + "{\"a\":null}" +
                                 std::string(depth, ']') + ",\"Score\":{}," + text.substr(1);
        const auto r = snapshot::read_game_state_body(deep);
        ASSERT_TRUE(r) << r.error();
    }
    // A value inside a field still counts its levels.
    std::string nested = text;
    // Ten is the length of the timing key with its colon and brace. An unknown key with 200 levels
    // of arrays therefore goes inside the timing record, where depth counts and the text is
    // refused.
    nested.insert(nested.find("\"timing\":{") + 10,
                  "\"x\":" + std::string(200, '[') + std::string(200, ']') + ",");
    EXPECT_FALSE(snapshot::read_game_state_body(nested));
    // Each breaks the grammar: stray or trailing commas, a missing colon or comma, a bad literal,
    // or text that ends early.
    const std::string_view malformed[] = {
        "{,\"score\":1}", "{\"score\":1,,", "{\"score\":1,}", "{\"score\":1 \"x\":2}",
        "{\"score\" 1}",  "{\"x\":[1,]}",   "{\"x\":tru}",    "{",
        "{\"score\":1,",
    };
    for (const auto bad : malformed) {
        SCOPED_TRACE(std::string(bad));
        EXPECT_FALSE(snapshot::read_game_state_body(bad));
    }
    // Only white space may surround the one object. Extra text, a second copy, blank input and a
    // bare string are refused.
    EXPECT_FALSE(snapshot::read_game_state_body(text + "x"));
    EXPECT_FALSE(snapshot::read_game_state_body(text + text));
    EXPECT_TRUE(snapshot::read_game_state_body(" \n" + text + "\r\n "));
    EXPECT_FALSE(snapshot::read_game_state_body("  "));
    EXPECT_FALSE(snapshot::read_game_state_body("\"text\""));
}

// One row: a raw value put in place of a field's value in the default saved text, and whether the
// reader takes it.
struct Boundary {
    std::string_view key;
    std::string_view value;
    bool accepted;
};

// Enums read as a name or as a one-key object holding null. Integers must fit their width and be
// written as plain integers, so fractions, exponents and -0 are refused. Floats take exponents.
// Fixed-size lists need their exact length.
const Boundary boundaries[] = {
    {"screen", R"("InGame")", true},
    {"screen", R"({"InGame":null})", true},
    {"screen", R"("ingame")", false},
    {"screen", R"({"InGame":0})", false},
    {"screen", "2", false},
    {"score", "4294967295", true},
    {"score", "4294967296", false},
    {"score", "-1", false},
    {"player_x", "-2147483648", true},
    {"player_x", "2147483648", false},
    {"jump_frame", "18446744073709551615", true},
    {"jump_frame", "18446744073709551616", false},
    {"jump_frame", "1.5", false},
    {"lives", "3.0", false},
    {"lives", "1e0", false},
    {"lives", "-0", false},
    {"lives", "\"3\"", false},
    {"is_jumping", "1", false},
    {"is_jumping", "null", false},
    {"death_vel_y", "2", true},
    {"death_vel_y", "1e39", true},
    {"death_vel_y", "null", false},
    {"current_map", "[]", true},
    {"current_map", "[256]", false},
    {"enemy_spawns", R"([[1,2.5,3,"Crab"]])", true},
    {"enemy_spawns", "[[1,2.5,3]]", false},
    {"ground_hit_flag", "true", false},
    {"particle_slots", "[1]", false},
    {"vars_save_pending", "0", true},
    {"store_deferred", "[[true,5,7]]", true},
    {"store_deferred", "[[1,5,7]]", false},
    {"store_log", "[]", true},
    {"music_deferred", "256", false},
    {"sound_requests", "[[3,100]]", true},
    {"sound_requests", "[[256,0]]", false},
    {"sound_requests", "null", false},
    {"scroll_split", "65535", true},
    {"scroll_split", "65536", false},
    {"dec", "[1,2,3,4,5,6,7]", false},
    {"dec", "[1,2,3,4,5,6,7,8,9]", false},
    {"split_sound", "null", true},
    {"vic_mc", "[3,4]", true},
    {"vic_mc", "[3]", false},
    {"first_in_game_tick", "1", false},
    {"en", "null", false},
    {"main", R"("Loop")", true},
    {"main", R"("Warp")", false},
    {"swap_state", "[18446744073709551615,255,255,255]", true},
    {"swap_state", "[5,1,2]", false},
    {"swap_state", "[5,1,2,3,4]", false},
    {"swap_state", "[5,1,2,3,]", false},
    {"player", "7", true},
    {"player", "256", false},
    {"player_save", "[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15]", false},
    {"timing", "null", false},
    {"wide_stage", "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]", false},
    {"wide_left", "[[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]]", false},
    {"wide_right", "[[1,2,3,4],[5,6,7,8]]", true},
    {"wide_right", "[[1,2,3]]", false},
    {"wide_stats", "[1,2,3,4,5]", false},
    {"wide_stats", "null", false},
};

TEST(GameStateForm, FieldRowsTakeTheirFormsAndRanges) {
    const json tree = json::parse(written(GameState{}));
    for (const auto& b : boundaries) {
        SCOPED_TRACE(std::string(b.key) + " = " + std::string(b.value));
        json copy = tree;
        // A placeholder string is written and then swapped for the raw value. Forms the JSON
        // library would never write, such as -0 or 1e0, thus reach the reader as they are.
        copy[std::string(b.key)] = "@@";
        std::string text = copy.dump();
        text.replace(text.find("\"@@\""), 4, b.value);
        const auto r = snapshot::read_game_state_body(text);
        EXPECT_EQ(bool(r), b.accepted) << (r ? std::string() : r.error());
    }
    json copy = tree;
    copy["death_vel_y"] = "@@";
    std::string text = copy.dump();
    text.replace(text.find("\"@@\""), 4, "1e39");
    // 1e39 is above the largest float, so it reads as infinity, even though the writer refuses to
    // write one.
    EXPECT_EQ(snapshot::read_game_state_body(text)->death_vel_y,
              std::numeric_limits<float>::infinity());
}

// A default state passes; each change below breaks a size, a length or a range that the run
// depends on.
TEST(GameStateChecks, SizesAndIndexesThatTheEngineRelyOn) {
    EXPECT_TRUE(snapshot::check_runnable(GameState{}));
    const auto refused = [](auto&& change) {
        GameState s;
        change(s);
        return !snapshot::check_runnable(s);
    };
    EXPECT_TRUE(refused([](GameState& s) { s.current_map.pop_back(); }));
    EXPECT_TRUE(refused([](GameState& s) { s.sprite_mem.clear(); }));
    EXPECT_TRUE(refused([](GameState& s) { s.sprite_swap.push_back(0); }));
    EXPECT_TRUE(refused([](GameState& s) { s.anim_9d.resize(77); }));
    EXPECT_TRUE(refused([](GameState& s) { s.en.vic_frame.draw_chars.resize(8); }));
    EXPECT_TRUE(refused([](GameState& s) { s.en.vic_frame.draw_clouds.clear(); }));
    EXPECT_TRUE(refused([](GameState& s) { s.player = 2; }));
    EXPECT_TRUE(refused([](GameState& s) {
        s.ybx.emplace();
        s.ybx->mem.resize(100);
    }));
    EXPECT_TRUE(refused([](GameState& s) {
        s.ybx.emplace();
        s.ybx->mode = 3;
    }));
    EXPECT_TRUE(refused([](GameState& s) {
        s.engine_b.emplace();
        s.engine_b->ruvo.emplace();
    }));
}

// Each index that the engines use to address a table: the largest value that play leaves in
// the field passes, one more is refused.
TEST(GameStateChecks, TableIndexesAtTheirEdges) {
    using Change = void (*)(GameState&);
    // One index: a change that the check accepts and one it refuses, each applied to a default
    // state.
    struct Case {
        const char* what;
        Change accepted;
        Change refused;
    };
    const Case cases[] = {
        {"walk sub-step", [](GameState& s) { s.scroll_subpixel = 3; },
         [](GameState& s) { s.scroll_subpixel = 4; }},
        {"momentum", [](GameState& s) { s.player_momentum = 32; },
         [](GameState& s) { s.player_momentum = 33; }},
        {"momentum in water", [](GameState& s) { s.player_momentum = 255; },
         [](GameState& s) { s.player_momentum = 254; }},
        {"ascent while rising",
         [](GameState& s) {
             s.jump_state = 128;
             s.jump_ascent_idx = 27;
         },
         [](GameState& s) {
             s.jump_state = 128;
             s.jump_ascent_idx = 28;
         }},
        {"ascent spent",
         [](GameState& s) {
             s.jump_state = 0;
             s.jump_ascent_idx = 255;
         },
         [](GameState& s) {
             s.jump_state = 128;
             s.jump_ascent_idx = 255;
         }},
        {"descent at the apex",
         [](GameState& s) {
             s.jump_phase = 255;
             s.jump_descent_idx = 7;
         },
         [](GameState& s) {
             s.jump_phase = 128;
             s.jump_descent_idx = 8;
         }},
        {"scroll copy", [](GameState& s) { s.scroll_copy_done = 1600; },
         [](GameState& s) { s.scroll_copy_done = 1601; }},
        {"legacy stage", [](GameState& s) { s.stage = 33; }, [](GameState& s) { s.stage = 0; }},
        {"stage with engine B",
         [](GameState& s) {
             s.engine_b.emplace();
             s.stage = 200;
         },
         [](GameState& s) { s.stage = 34; }},
        {"animation scan", [](GameState& s) { s.anim_9d[0] = 8; },
         [](GameState& s) { s.anim_9d[0] = 9; }},
        {"animation frame",
         [](GameState& s) {
             s.anim_9d[10] = 3;
             s.anim_060d[9] = 3;
         },
         [](GameState& s) {
             s.anim_9d[10] = 3;
             s.anim_060d[9] = 4;
         }},
        {"item slot", [](GameState& s) { s.en.v[2] = 7; }, [](GameState& s) { s.en.v[2] = 8; }},
        {"crumble slot", [](GameState& s) { s.en.v[6] = 7; },
         [](GameState& s) { s.en.v[6] = 255; }},
        {"deferred store", [](GameState& s) { s.store_deferred.emplace_back(true, 999, 1); },
         [](GameState& s) { s.store_deferred.emplace_back(false, 1000, 1); }},
    };
    // Fresh states for both halves, so only the case's own change differs from the default.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameState good;
        c.accepted(good);
        EXPECT_TRUE(snapshot::check_runnable(good));
        GameState bad;
        c.refused(bad);
        EXPECT_FALSE(snapshot::check_runnable(bad));
    }
}

// The animation table must be the running game's: the engine follows its addresses.
TEST(GameStateChecks, AnimationTableIsTheImages) {
    // A state built from the game's image holds that image's animation table. The scan position at
    // entry 0 may change, but flipping bit 3 of entry 10 makes the table differ from the image,
    // and it is refused.
    const testkit::TestGame game;
    testkit::install_game(game);
    GameState s(morvi::Mem64(game.image()));
    EXPECT_TRUE(snapshot::check_image_tables(s));
    s.anim_9d[0] = 5;  // the scan position moves in play
    EXPECT_TRUE(snapshot::check_image_tables(s));
    s.anim_9d[10] ^= 8;
    EXPECT_FALSE(snapshot::check_image_tables(s));
}

}  // namespace
