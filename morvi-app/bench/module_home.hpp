// The benchmarks' home of modules: a data folder of the test game and a modules folder of
// modules that each change some code and a stretch of data of their own, removed at the end.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "morvi/app/modules.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/base/sha256.hpp"
#include "morvi/extract/derive.hpp"
#include "morvi/module/apply.hpp"
#include "morvi/module/bps.hpp"
#include "morvi/module/container.hpp"
#include "morvi/testkit/game.hpp"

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
        const auto files = derive::derive_files(ingame, title, std::nullopt);
        for (const auto& f : *files) (void)fileio::write_atomic(data / f.name, f.bytes);
        for (int i = 0; i < module_count; ++i) {
            auto image = ingame;
            for (int a = 0; a < 64; ++a) {
                image[static_cast<std::size_t>(0x0900 + i * 64 + a)] ^= 0x55;
            }
            Module m;
            m.meta = ModuleMeta::create("Module " + std::to_string(i), "", "", "");
            m.meta.base = sha256_hex(ingame);
            m.ingame_bps = bps::create(ingame, image);
            const auto applied = apply::apply_module(m, ingame, title);
            (void)fileio::write_atomic(folder / (applied->id + ".mrom"),
                                       container::write_module(m));
            ids.push_back(applied->id);
        }
    }
    ~ModuleHome() { std::filesystem::remove_all(root); }
    ModuleHome(const ModuleHome&) = delete;
    ModuleHome& operator=(const ModuleHome&) = delete;
};
