// Images written by cc1541, an independent disk tool, read back to the same files, bytes and
// directory entries, as D64 and as G64.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "morvi/base/bytes.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/extract/d64.hpp"
#include "morvi/extract/g64.hpp"
#include "morvi/testkit/tempdir.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct ToolFile {
    std::string option;  // the name as cc1541 takes it (ASCII, upper case gives shifted)
    std::string name;    // the name as read back
    std::uint8_t type;   // type byte as stored
    std::size_t size;
};

// Sizes around the sector boundaries; one file spans several tracks; two directory sectors.
const ToolFile tool_files[] = {
    {"1", "1", 0x82, 30000},
    {"2", "2", 0x82, 5001},
    {"atg", "ATG", 0x82, 1},
    {"ATG", "\u00c1\u00d4\u00c7", 0x82, 253},
    {"a#a0b", "A", 0x82, 254},
    {"seq", "SEQ", 0x81, 255},
    {"sixteen letters!", "SIXTEEN LETTERS!", 0x82, 508},
    {"h", "H", 0x82, 509},
    {"nine", "NINE", 0x82, 2000},
    {"ten", "TEN", 0x82, 3},
};

Bytes contents(std::size_t n, std::size_t seed) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = morvi::wrap8(static_cast<int>(i * 31 + seed * 7 + i / 256));
    return out;
}

TEST(Cc1541, ImagesReadBackFileForFile) {
    testkit::TempDir dir;
    std::string command = fmt::format("cd '{}' && '{}' -q -n \"test disk\" -i \"ab 2a\"",
                                      dir.path().string(), MORVI_CC1541);
    for (std::size_t i = 0; i < std::size(tool_files); ++i) {
        const auto& f = tool_files[i];
        const auto local = fmt::format("f{}.bin", i);
        ASSERT_TRUE(fileio::write_atomic(dir / local, contents(f.size, i)).has_value());
        command +=
            fmt::format(" -f '{}'{} -w {}", f.option, f.type == 0x81 ? " -T SEQ" : "", local);
    }
    command += " -g disk.g64 disk.d64 > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const auto d64_bytes = morvi::read_file(dir / "disk.d64");
    const auto g64_bytes = morvi::read_file(dir / "disk.g64");
    ASSERT_TRUE(d64_bytes.has_value());
    ASSERT_TRUE(g64_bytes.has_value());
    const auto d64_map = d64::read_d64(*d64_bytes);
    ASSERT_TRUE(d64_map.has_value()) << d64_map.error();
    const auto g64_map = g64::read_g64(*g64_bytes);
    ASSERT_TRUE(g64_map.has_value()) << g64_map.error();
    // The G64 holds every sector of the D64.
    EXPECT_EQ(*g64_map, *d64_map);

    for (const auto* map : {&*d64_map, &*g64_map}) {
        const auto entries = d64::read_directory(*map);
        ASSERT_TRUE(entries.has_value()) << entries.error();
        ASSERT_EQ(entries->size(), std::size(tool_files));
        for (std::size_t i = 0; i < entries->size(); ++i) {
            const auto& e = (*entries)[i];
            const auto& f = tool_files[i];
            SCOPED_TRACE(f.option);
            EXPECT_EQ(e.name, f.name);
            EXPECT_EQ(e.file_type, f.type);
            EXPECT_EQ(e.blocks, (f.size + 253) / 254);
            EXPECT_EQ(d64::read_file(*map, e).value(), contents(f.size, i));
            if (f.type == 0x82) {
                EXPECT_EQ(d64::read_file_by_name(*map, f.name).value(), contents(f.size, i));
            }
        }
        // The first file starts at track 1 sector 0, where this tool puts it.
        EXPECT_EQ((*entries)[0].track, 1);
        EXPECT_EQ((*entries)[0].sector, 0);
    }
}

}  // namespace
