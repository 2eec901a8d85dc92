// A player's home for the module tests: the test game's data folder, a modules folder and
// modules made against the data, written as the program writes them.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "morvi/base/fileio.hpp"
#include "morvi/base/sha256.hpp"
#include "morvi/extract/derive.hpp"
#include "morvi/module/apply.hpp"
#include "morvi/module/bps.hpp"
#include "morvi/module/container.hpp"
#include "morvi/testkit/env.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/module_home.hpp"
#include "morvi/testkit/tempdir.hpp"

namespace modules_test {

using Bytes = std::vector<std::uint8_t>;

struct ModulesHome : testing::Test {
    testkit::TempDir dir;
    testkit::EnvScope env{{{"XDG_CONFIG_HOME", (dir / "config").string()}}};
    const testkit::TestGame game;
    const Bytes ingame = game.image();
    const Bytes title{testkit::TestGame::title_program().begin(),
                      testkit::TestGame::title_program().end()};
    const std::filesystem::path data = dir / "data";
    const std::filesystem::path folder = dir / "config/morvi-native/modules";

    void SetUp() override {
        const auto written = testkit::write_game_data(data);
        ASSERT_TRUE(written) << written.error();
    }

    // A module whose image differs from the game's at one byte of `address`.
    Module module_named(const std::string& name, std::uint16_t address = 0x3700,
                        std::optional<std::string> engine = std::nullopt,
                        std::vector<DiskFile> files = {}) const {
        Bytes image = ingame;
        image[address] ^= 0xff;
        Module m = testkit::module_of(ingame, image, ModuleMeta::create(name, "AUTHOR", "1.0", ""));
        m.meta.engine = std::move(engine);
        if (m.meta.engine || !files.empty()) m.meta.format = 2;
        m.disk_files = std::move(files);
        return m;
    }

    // Installs the module under its id (or `file_name`) and returns the id.
    std::string install(const Module& m,
                        std::optional<std::string> file_name = std::nullopt) const {
        const auto id = testkit::install_module(m, ingame, title, folder, std::move(file_name));
        EXPECT_TRUE(id) << id.error();
        return id.value_or("");
    }
};

// The text in upper case, as a case-blind comparison of names sees it.
inline std::string upper(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace modules_test
