// The benchmarks' home of modules: a data folder of the test game and a modules folder of
// modules that each change some code and a stretch of data of their own, removed at the end.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "morvi/app/modules.hpp"
#include "morvi/module/container.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/module_home.hpp"

struct ModuleHome {
    std::filesystem::path root;
    std::filesystem::path data;
    std::filesystem::path folder;
    std::vector<std::string> ids;  // in the order the modules were made

    // `name` makes the folder's name, with this process's id, under the system's temporary
    // folder.
    ModuleHome(const std::string& name, int module_count) {
        root = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        data = root / "data";
        folder = root / "modules";
        const testkit::TestGame game;
        const auto ingame = game.image();
        const auto title = testkit::TestGame::title_program();
        (void)testkit::write_game_data(data);
        for (int i = 0; i < module_count; ++i) {
            auto image = ingame;
            for (int a = 0; a < 64; ++a) {
                image[static_cast<std::size_t>(0x0900 + i * 64 + a)] ^= 0x55;
            }
            const Module m = testkit::module_of(
                ingame, image, ModuleMeta::create("Module " + std::to_string(i), "", "", ""));
            ids.push_back(testkit::install_module(m, ingame, title, folder).value_or(""));
        }
    }
    ~ModuleHome() { std::filesystem::remove_all(root); }
    ModuleHome(const ModuleHome&) = delete;
    ModuleHome& operator=(const ModuleHome&) = delete;
};
