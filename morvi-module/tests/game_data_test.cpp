// A module's data made the running game: the store, the verified image, the rule variant and the
// engine's files, and nothing of it when a step refuses the module.
#include "morvi/module/game_data.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "morvi/core/data.hpp"
#include "morvi/core/features.hpp"
#include "morvi/module/container.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/module_home.hpp"
#include "morvi/testkit/store.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t changed_at = 0x3700;

class ModuleGameData : public testing::Test {
protected:
    void TearDown() override {
        set_rule_variant(0);
        features::set_active_features(nullptr);
        features::ybx::set_active_ybx(nullptr);
        data::clear_game_data();
    }

    // A module of the test game that flips one byte, for the engine letter with one stage file
    // (loading at $6182, which the ybx hack can play too).
    Module module_for(std::optional<std::string> engine) const {
        Bytes image = ingame;
        image[changed_at] ^= 0xff;
        Module m =
            testkit::module_of(ingame, image, ModuleMeta::create("Alpha", "AUTHOR", "1.0", ""));
        m.meta.engine = std::move(engine);
        m.meta.format = 2;
        m.disk_files = {DiskFile{{'F'}, {0x82, 0x61, 0x00}}};
        return m;
    }

    const Bytes ingame = testkit::TestGame().image();
    const Bytes title = [] {
        const auto program = testkit::TestGame::title_program();
        return Bytes(program.begin(), program.end());
    }();
};

TEST_F(ModuleGameData, TheModulesDataRunsOverThePlayersImageWithItsEnginesFiles) {
    struct Case {
        std::optional<std::string> engine;
        bool engine_b;
        bool ybx;
    };
    for (const auto& c :
         {Case{"b", true, false}, Case{"t", false, true}, Case{std::nullopt, false, false}}) {
        SCOPED_TRACE(c.engine.value_or("none"));
        // Whatever an earlier module left in the slots goes.
        features::set_active_features(std::make_shared<const Features>());
        features::ybx::set_active_ybx(std::make_shared<const Features>());
        const auto loaded = module::load_game_data(module_for(c.engine), ingame, title);
        ASSERT_TRUE(loaded) << loaded.error();
        EXPECT_EQ(data::game_data().ingame[changed_at], ingame[changed_at] ^ 0xff);
        // The carried-over routines run the player's own code under the module's data.
        EXPECT_TRUE(std::ranges::equal(data::verified_ingame().bytes, ingame));
        EXPECT_EQ(rule_variant(), 0);  // the test game is of no known family
        ASSERT_EQ(features::active_features() != nullptr, c.engine_b);
        ASSERT_EQ(features::ybx::active_ybx() != nullptr, c.ybx);
        const auto files = c.engine_b ? features::active_features() : features::ybx::active_ybx();
        if (files) {
            ASSERT_EQ(files->files.size(), 1u);
            EXPECT_EQ(files->files[0].first, "F");
        }
    }
}

TEST_F(ModuleGameData, ARefusedModuleLeavesTheRunningGameAsItWas) {
    testkit::install_game();
    const auto generation = data::generation();
    set_rule_variant(2);
    const auto engine_b = std::make_shared<const Features>();
    features::set_active_features(engine_b);

    const Module good = module_for("t");
    Module other_base = module_for("t");
    other_base.meta.base = std::string(64, '0');
    Module broken_patch = module_for("t");
    broken_patch.ingame_bps->back() ^= 0xff;  // its own checksum
    const Bytes short_ingame(ingame.begin(), ingame.end() - 1);
    struct Case {
        const char* what;
        const Module& module;
        const Bytes& ingame;
        std::string message;
    };
    const Case cases[] = {
        {"made for other data", other_base, ingame,
         "this module was made for a different version of the game data"},
        {"a broken patch", broken_patch, ingame, "ingame patch: "},
        {"a short ingame.bin", good, short_ingame,
         "ingame.bin in the game data folder is not 65536 bytes long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto loaded = module::load_game_data(c.module, c.ingame, title);
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().rfind(c.message, 0), 0u) << loaded.error();
        EXPECT_EQ(data::generation(), generation);
        EXPECT_EQ(rule_variant(), 2);
        EXPECT_EQ(features::active_features(), engine_b);
        EXPECT_FALSE(features::ybx::active_ybx());
    }
}

}  // namespace
