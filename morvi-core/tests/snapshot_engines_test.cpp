// The saved forms of the register mirrors, the sound driver, the ybx hack and engine B.
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "morvi/core/snapshot.hpp"
#include "snapshot_kit.hpp"

namespace {

using json = nlohmann::ordered_json;
using snapshot_kit::read_whole;

// The saved form of a fresh state, as an ordered tree to take records from.
const json& fresh_state_tree() {
    // Parsed once, on the first call, and reused by later tests. ordered_json keeps keys in
    // written order, which lets as_array give values in the order the writer put them out.
    static const json tree = json::parse(snapshot::write_game_state(GameState{}).value());
    return tree;
}

// Keeps only the values, in key order, so a written object becomes its positional form. For
// example, {"in_water":false,"ladder":true} becomes [false,true]. Nested objects are left as
// objects.
json as_array(const json& object) {
    auto array = json::array();
    for (const auto& [key, value] : object.items()) array.push_back(value);
    return array;
}

TEST(EnemyStateForm, ByteTablesAreCountedAndVicFrameNests) {
    // A copy of the enemy record from a default state: a valid base that each check below edits in
    // one place.
    const json en = fresh_state_tree()["en"];
    const auto object = read_whole(en.dump(), snapshot::read_enemy_state);
    ASSERT_TRUE(object) << object.error();
    EXPECT_EQ(*object, EnemyState{});
    // The nested vic_frame record, at position 15 of the written order, is turned into an array as
    // well. This shows that the positional form is accepted at both levels and reads to the same
    // state.
    json array = as_array(en);
    array[15] = as_array(en["vic_frame"]);
    const auto from_array = read_whole(array.dump(), snapshot::read_enemy_state);
    ASSERT_TRUE(from_array) << from_array.error();
    EXPECT_EQ(*from_array, *object);

    // Each call edits a fresh copy of the valid record and reads it back, so any refusal comes
    // from that one edit.
    const auto changed = [&](auto&& change) {
        json copy = en;
        change(copy);
        return read_whole(copy.dump(), snapshot::read_enemy_state);
    };
    // The col and spr_xy tables must hold exactly their count: one byte short or one byte over is
    // refused.
    EXPECT_FALSE(changed([](json& e) { e["col"].erase(0); }));
    EXPECT_FALSE(changed([](json& e) { e["col"].push_back(0); }));
    EXPECT_FALSE(changed([](json& e) { e["spr_xy"].erase(0); }));
    EXPECT_FALSE(changed([](json& e) { e["spr_xy"].push_back(0); }));
    EXPECT_FALSE(changed([](json& e) { e["vic_frame"]["xy"].erase(0); }));
    // vic_frame is a required key, and its own xy table is counted as well.
    EXPECT_FALSE(changed([](json& e) { e.erase("vic_frame"); }));
    // The byte rule comes before the count rule.
    const auto big = changed([](json& e) {
        e["col"][3] = 256;
        e["col"].push_back(0);
    });
    ASSERT_FALSE(big);
    // The record has two faults, an out-of-range byte and a table one too long. The error must
    // name 256, so the range fault is the one reported.
    EXPECT_NE(big.error().find("256 is out of range"), std::string::npos) << big.error();
    // Empty draw lists are valid values, and an unknown top-level key is skipped rather than
    // refused.
    const auto lists = changed([](json& e) {
        e["vic_frame"]["draw_clouds"] = json::array();
        e["vic_frame"]["draw_chars"] = json::array();
        e["extra"] = {{"a", 1}};
    });
    ASSERT_TRUE(lists) << lists.error();
    EXPECT_TRUE(lists->vic_frame.draw_clouds.empty() && lists->vic_frame.draw_chars.empty());
}

// Every one of the 65536 addresses gets a byte that mixes the low and high parts of the address,
// so a shifted or truncated memory dump would not compare equal. For example, address 0x0101 gives
// 257*7+1 = 1800, kept as 1800 mod 256 = 8.
Driver sample_driver() {
    Driver d;
    for (int a = 0; a < 0x10000; ++a) {
        d.mem.set(static_cast<morvi::Addr>(a), static_cast<std::uint8_t>(a * 7 + (a >> 8)));
    }
    d.sid[31] = 9;
    d.a = 1;
    d.x = 2;
    d.y = 255;
    d.c = true;
    d.pc = 0x49e6;
    // Edge values such as 0xffff, y = 255 and the largest 32-bit limit check that the full width
    // of each field is read back.
    d.stopped_at = 0xffff;
    d.ret = {0x4400, 0x1};
    d.stack = {3, 4};
    d.limit = 4294967295u;
    d.paused = true;
    // One call of each of the three kinds, so the log's form is checked for every variant.
    d.record = std::vector<DriverCall>{driver_call::Call{0x4987, 1, 2, 3, true},
                                       driver_call::Limited{0x49e6, 4, 5, 6, false, 500},
                                       driver_call::Resume{}};
    return d;
}

TEST(DriverForm, RoundTripsWithItsMemoryAndCallLog) {
    std::string text;
    snapshot::write_driver(text, sample_driver());
    const auto back = read_whole(text, snapshot::read_driver);
    ASSERT_TRUE(back) << back.error();
    // sample_driver builds the same value on each call, so a fresh one serves as the expected
    // result.
    EXPECT_EQ(*back, sample_driver());
    // A Call is written as a one-key object with named fields, and 0x4987 is written as 18823.
    // Resume carries no data, so it is written as a bare name; as the last entry, it is followed
    // by the closing bracket.
    EXPECT_NE(text.find(R"({"Call":{"entry":18823,"a":1,"x":2,"y":3,"carry":true}})"),
              std::string::npos);
    EXPECT_NE(text.find(R"("Resume"])"), std::string::npos);

    const json tree = json::parse(text);
    const auto with = [&](auto&& change) {
        json copy = tree;
        change(copy);
        return read_whole(copy.dump(), snapshot::read_driver);
    };
    // stopped_at and record may be left out, and each then reads as an empty optional.
    const auto lean = with([](json& d) {
        d.erase("stopped_at");
        d.erase("record");
    });
    ASSERT_TRUE(lean) << lean.error();
    EXPECT_FALSE(lean->stopped_at || lean->record);
    // limit is required, and the sid and mem tables must keep their full counts.
    EXPECT_FALSE(with([](json& d) { d.erase("limit"); }));
    EXPECT_FALSE(with([](json& d) { d["sid"].erase(0); }));
    EXPECT_FALSE(with([](json& d) { d["mem"].erase(0); }));
    // A variant without data is accepted either as a bare name or as a one-key object with a null
    // value.
    EXPECT_TRUE(with([](json& d) {
        d["record"] = json::array({"Resume", {{"Resume", nullptr}}});
    }));
    // A Call's payload may also be given positionally as five values.
    EXPECT_TRUE(with([](json& d) { d["record"] = json::parse(R"([{"Call":[1,2,3,4,true]}])"); }));
    // A bare "Call" is refused because the variant carries data. An unknown variant name, or a
    // positional payload one value short, is refused as well.
    EXPECT_FALSE(with([](json& d) { d["record"] = json::array({"Call"}); }));
    EXPECT_FALSE(with([](json& d) { d["record"] = json::array({"Jump"}); }));
    EXPECT_FALSE(with([](json& d) { d["record"] = json::parse(R"([{"Call":[1,2,3,4]}])"); }));
    // An empty array is kept apart from an absent key: the log is present but holds no calls.
    const auto empty_log = with([](json& d) { d["record"] = json::array(); });
    ASSERT_TRUE(empty_log) << empty_log.error();
    EXPECT_TRUE(empty_log->record && empty_log->record->empty());

    // In the positional form, the values at positions 10 and 15 are set to null. The check below
    // shows that these are stopped_at and record, which null leaves empty.
    json array = as_array(tree);
    array[10] = nullptr;
    array[15] = nullptr;
    const auto from_array = read_whole(array.dump(), snapshot::read_driver);
    ASSERT_TRUE(from_array) << from_array.error();
    EXPECT_FALSE(from_array->stopped_at || from_array->record);
    // Removing a slot shortens the array, and the positional form is refused even though the
    // removed slot held an optional value.
    array.erase(15);
    EXPECT_FALSE(read_whole(array.dump(), snapshot::read_driver));
    EXPECT_FALSE(read_whole("null", snapshot::read_driver));

    // The split sound form is null for none, or a two-element array. A one-element array is
    // refused, and a pair of drivers reads with the driver as its second member.
    EXPECT_FALSE(read_whole("null", snapshot::read_split_sound).value().has_value());
    EXPECT_FALSE(read_whole("[" + text + "]", snapshot::read_split_sound));
    const auto pair = read_whole("[" + text + "," + text + "]", snapshot::read_split_sound);
    ASSERT_TRUE(pair) << pair.error();
    EXPECT_EQ((*pair)->second, sample_driver());
}

TEST(YbxForm, OptionalKeysAndTheBackupPair) {
    GameState s;
    s.ybx.emplace();
    // Non-default values in the mode, menu, memory and backup fields make the round trip below
    // show a difference if any of them were dropped.
    s.ybx->mode = 2;
    s.ybx->menu = 1;
    s.ybx->mem[8191] = 7;
    s.ybx->backup.emplace();
    s.ybx->backup->color_ram[999] = 5;
    // The ybx record is taken from a whole written game state, so it is tested in the form
    // write_game_state puts out.
    const json ybx = json::parse(snapshot::write_game_state(s).value())["ybx"];
    const auto back = read_whole(ybx.dump(), snapshot::read_ybx);
    ASSERT_TRUE(back && back->has_value()) << back.error();
    EXPECT_EQ(**back, *s.ybx);
    // After reading, features must be set and its file list must be empty.
    ASSERT_NE((*back)->features, nullptr);
    EXPECT_TRUE((*back)->features->files.empty());

    const auto with = [&](auto&& change) {
        json copy = ybx;
        change(copy);
        return read_whole(copy.dump(), snapshot::read_ybx);
    };
    // menu and backup are optional keys, and when absent they read as empty.
    const auto lean = with([](json& y) {
        y.erase("menu");
        y.erase("backup");
    });
    ASSERT_TRUE(lean) << lean.error();
    EXPECT_FALSE((*lean)->menu || (*lean)->backup);
    // mem is required. backup is a pair, so an array missing its second element is refused.
    EXPECT_FALSE(with([](json& y) { y.erase("mem"); }));
    EXPECT_FALSE(with([](json& y) { y["backup"].erase(1); }));
    // In the positional form, null is accepted at positions 2 and 4, but removing position 4
    // shortens the array, and that is refused.
    json array = as_array(ybx);
    array[2] = nullptr;
    array[4] = nullptr;
    EXPECT_TRUE(read_whole(array.dump(), snapshot::read_ybx));
    array.erase(4);
    EXPECT_FALSE(read_whole(array.dump(), snapshot::read_ybx));
    // A string is no ybx record, while null reads as an absent ybx.
    EXPECT_FALSE(read_whole("\"ybx\"", snapshot::read_ybx));
    EXPECT_FALSE(read_whole("null", snapshot::read_ybx).value().has_value());
}

// Types that cycle every four positions, starting at 1, are left empty, and each filled type
// stores its index in byte 20. The stage has 3000 map records and spawns; the spawns point at type
// indexes 0 to 54, so every slot is named. v wraps at 256 through the cast.
EngineB sample_engine_b() {
    EngineB b;
    b.colours[255] = 15;
    b.classes[0] = 3;
    for (int t = 0; t < 55; ++t) {
        if (t % 4 == 1) {
            b.types.emplace_back(std::nullopt);
        } else {
            engine_b::TypeRecord r{};
            r[20] = static_cast<std::uint8_t>(t);
            b.types.emplace_back(r);
        }
    }
    b.monster = b.types[0];
    b.monster_mem = {1, 2, 3};
    engine_b::Stage stage;
    stage.header.time_bcd = 0x0100;
    stage.header.start = {1, 2, 3, 4};
    for (int i = 0; i < 3000; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        stage.records.push_back({v, static_cast<std::uint8_t>(v + 1), 19, 0, 1});
        stage.spawns.push_back({v, 2, static_cast<std::uint8_t>(i % 55)});
    }
    b.loaded = std::pair{std::uint8_t{12}, stage};
    b.current.number = 12;
    b.current.spawns = stage.spawns;
    b.last_hook = 12;
    b.highest_stage = 12;
    // The message holds quotes, so the string escapes are also checked on the round trip.
    b.error = "stage file \"12\" not found";
    // 70000 does not fit in 16 bits, so this checks that spawn_next is read at a wider width.
    b.spawn_next = 70000;
    b.sprites.fe = false;
    b.water.ladder = 1;
    b.plat.fa = 6;
    engine_b::RuvoMemory ruvo;
    ruvo.mem.assign(0x10000, 0xea);
    ruvo.loaded = 12;
    // The largest 64-bit unsigned value.
    ruvo.letter_at = 18446744073709551615u;
    ruvo.name1 = {0x3000, 16};
    ruvo.start_y = 0x1439;
    b.ruvo = ruvo;
    return b;
}

TEST(EngineBForm, RoundTripsAWholeRecord) {
    GameState s;
    s.engine_b = sample_engine_b();
    const json b = json::parse(snapshot::write_game_state(s).value())["engine_b"];
    const auto back = read_whole(b.dump(), snapshot::read_engine_b);
    ASSERT_TRUE(back && back->has_value()) << back.error();
    EXPECT_EQ(**back, sample_engine_b());
    ASSERT_NE((*back)->features, nullptr);
    // Only the top level is turned into an array here, and its nested objects stay objects. It
    // must read to the same record.
    const auto from_array = read_whole(as_array(b).dump(), snapshot::read_engine_b);
    ASSERT_TRUE(from_array) << from_array.error();
    EXPECT_EQ(**from_array, sample_engine_b());
    // water.ladder was set from 1 and is written as true.
    EXPECT_EQ(b["water"].dump(), R"({"in_water":false,"ladder":true})");
    // current's header was never set, so this is its default start, written as a list of pairs.
    EXPECT_EQ(b["current"]["header"]["start"].dump(), "[[28,203],[28,203]]");
    // name1 was set to {0x3000, 16} and is written as [12288,16].
    EXPECT_EQ(b["ruvo"]["layout"]["name1"].dump(), "[12288,16]");
}

TEST(EngineBForm, RequiredKeysCountsAndNestedForms) {
    GameState s;
    s.engine_b = sample_engine_b();
    const json b = json::parse(snapshot::write_game_state(s).value())["engine_b"];
    const auto with = [&](auto&& change) {
        json copy = b;
        change(copy);
        return read_whole(copy.dump(), snapshot::read_engine_b);
    };
    // These five keys are optional, and each reads as empty when left out.
    const auto lean = with([](json& e) {
        for (const auto key : {"monster", "loaded", "last_hook", "error", "ruvo"}) e.erase(key);
    });
    ASSERT_TRUE(lean) << lean.error();
    EXPECT_FALSE((*lean)->monster || (*lean)->loaded || (*lean)->last_hook || (*lean)->error ||
                 (*lean)->ruvo);
    // colours is required, has a fixed count and holds bytes. spawn_next takes no negative value.
    EXPECT_FALSE(with([](json& e) { e.erase("colours"); }));
    EXPECT_FALSE(with([](json& e) { e["colours"].erase(0); }));
    EXPECT_FALSE(with([](json& e) { e["colours"][0] = 256; }));
    EXPECT_FALSE(with([](json& e) { e["spawn_next"] = -1; }));
    // The sprites.m table has a fixed count, and water must be complete in either form.
    EXPECT_FALSE(with([](json& e) { e["sprites"]["m"].push_back(0); }));
    EXPECT_FALSE(with([](json& e) { e["water"].erase("ladder"); }));
    EXPECT_FALSE(with([](json& e) { e["water"] = json::array({true}); }));
    // types must be an array. Each non-null entry must be a full type record: an empty array or an
    // empty object is refused, as is a short raw table.
    EXPECT_FALSE(with([](json& e) { e["types"] = json::object(); }));
    EXPECT_FALSE(with([](json& e) { e["types"][0]["raw"].erase(0); }));
    EXPECT_FALSE(with([](json& e) { e["types"][0] = json::array(); }));
    EXPECT_FALSE(with([](json& e) { e["types"][0] = json::object(); }));
    // The stage header needs time_bcd, a full bg table and start entries of exactly two values.
    EXPECT_FALSE(with([](json& e) { e["current"]["header"].erase("time_bcd"); }));
    EXPECT_FALSE(with([](json& e) { e["current"]["header"]["bg"].erase(0); }));
    EXPECT_FALSE(with([](json& e) { e["current"]["header"]["start"][0].push_back(1); }));
    // loaded is a pair, so one value is refused.
    EXPECT_FALSE(with([](json& e) { e["loaded"] = json::array({12}); }));
    // The ruvo layout needs letter_add. name1 must have two values, and first_room must fit a
    // byte.
    EXPECT_FALSE(with([](json& e) { e["ruvo"]["layout"].erase("letter_add"); }));
    EXPECT_FALSE(with([](json& e) { e["ruvo"]["layout"]["name1"] = json::array({1}); }));
    EXPECT_FALSE(with([](json& e) { e["ruvo"]["layout"]["first_room"] = 256; }));
    // The ruvo record in positional form with one slot removed is refused.
    EXPECT_FALSE(with([](json& e) {
        json three = as_array(e["ruvo"]);
        three.erase(3);
        e["ruvo"] = three;
    }));
    // All of these are accepted: a null type next to one given positionally as a 21-byte raw
    // table, plat as an array, an empty spawn list, ruvo without its loaded key, the loaded stage
    // in array form, and an unknown top-level key.
    EXPECT_TRUE(with([](json& e) {
        e["types"] =
            json::parse(R"([null,[[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21]]])");
        e["plat"] = json::array({1, 2, 3, 4, 5});
        e["current"]["spawns"] = json::array();
        e["ruvo"].erase("loaded");
        e["loaded"][1] = as_array(e["loaded"][1]);
        e["extra"] = "skipped";
    }));
    // The array form cut to its first 11 values is refused, because the positional form needs
    // every slot.
    json eleven = as_array(b);
    eleven.erase(eleven.begin() + 11, eleven.end());
    EXPECT_FALSE(read_whole(eleven.dump(), snapshot::read_engine_b));

    // Duplicate keys are refused; a record's keys may come in any order.
    std::string text = b.dump();
    // A second ruvo key is put just before the closing brace. A null ruvo alone would be accepted,
    // so the refusal comes from the repeated key.
    text.insert(text.size() - 1, R"(,"ruvo":null)");
    EXPECT_FALSE(read_whole(text, snapshot::read_engine_b));
    // The positional order is block, col, row, hrep, vrep, and the same record given as an object
    // with its keys reversed reads equal.
    EXPECT_EQ(*read_whole(R"([[1,2,3,4,5]])", snapshot::read_map_records),
              *read_whole(R"([{"vrep":5,"hrep":4,"row":3,"col":2,"block":1}])",
                          snapshot::read_map_records));
    const auto platforms = read_whole("[1,2,3,4,5]", snapshot::read_platforms);
    ASSERT_TRUE(platforms);
    EXPECT_EQ(*platforms, (engine_b::Platforms{1, 2, 3, 4, 5}));
    // The platforms object without fd is refused. A stage header given as eight values is refused
    // too.
    EXPECT_FALSE(read_whole(R"({"fb":2,"f8":3,"f9":4,"fa":5})", snapshot::read_platforms));
    EXPECT_FALSE(read_whole("[1,2,3,4,5,6,7,8]", snapshot::read_stage_header));
}

}  // namespace
