// Disk images for the runner's tests, written by cc1541 (an independent disk tool) into a
// per-test folder, and program files built from a load address and bytes.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "morvi/base/bytes.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/extract/d64.hpp"
#include "morvi/testkit/tempdir.hpp"

namespace runner_test {

using Bytes = std::vector<std::uint8_t>;

struct ToolFile {
    // The name as cc1541 takes it: lower-case ASCII letters give the plain upper-case codes.
    std::string name;
    Bytes bytes;
    std::string type = "PRG";  // PRG, SEQ, USR or DEL
};

// A D64 image, or with `g64` the G64 that cc1541 writes beside it, with the files in directory
// order; empty when cc1541 failed (the test fails).
inline Bytes tool_d64(const std::vector<ToolFile>& files, bool g64 = false) {
    testkit::TempDir dir;
    std::string command = fmt::format("cd '{}' && '{}' -q -n \"runner test\" -i \"rt 2a\"",
                                      dir.path().string(), MORVI_CC1541);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto local = fmt::format("f{}.bin", i);
        if (!fileio::write_atomic(dir / local, files[i].bytes)) {
            ADD_FAILURE() << "cannot write " << local;
            return {};
        }
        command += fmt::format(" -f '{}' -T {} -w {}", files[i].name, files[i].type, local);
    }
    command += " -g disk.g64 disk.d64 > /dev/null";
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "cc1541 failed: " << command;
        return {};
    }
    auto image = morvi::read_file(dir / (g64 ? "disk.g64" : "disk.d64"));
    if (!image) {
        ADD_FAILURE() << image.error();
        return {};
    }
    return std::move(*image);
}

inline DiskImage read_disk(std::span<const std::uint8_t> image) {
    auto map = d64::read_d64(image);
    if (!map) {
        ADD_FAILURE() << map.error();
        return {};
    }
    return DiskImage{DiskKind::D64, std::move(*map)};
}

// A program file: the load address, low byte first, then the bytes.
inline Bytes prg(morvi::Addr load, const Bytes& body) {
    Bytes file{morvi::lo(load), morvi::hi(load)};
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// `n` bytes of a recognisable pattern.
inline Bytes pattern(std::size_t n, std::uint8_t seed) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = morvi::wrap8(static_cast<int>(i * 7 + seed));
    return out;
}

// A 35-track D64 built byte by byte, as no disk tool writes it: its directory runs on from
// 18/1 over every sector of tracks 19 to 35 and lists `entries` program files named F0000,
// F0001..., all of them the one chain of `chain_sectors` full sectors from 1/0 on (at most the
// 357 of tracks 1 to 17), whose first two bytes are `load`. Thousands of long files on a disk.
inline Bytes crowded_d64(std::size_t entries, std::size_t chain_sectors, morvi::Addr load) {
    constexpr std::size_t sector_size = 256;
    constexpr std::size_t entry_size = 32;
    const auto sectors_of = [](std::size_t track) -> std::size_t {
        return track <= 17 ? 21 : track <= 24 ? 19 : track <= 30 ? 18 : 17;
    };
    const auto offset = [&](std::size_t track, std::size_t sector) {
        std::size_t before = 0;
        for (std::size_t t = 1; t < track; ++t) before += sectors_of(t);
        return (before + sector) * sector_size;
    };
    struct Key {
        std::uint8_t track, sector;
    };
    std::vector<Key> directory;
    for (std::uint8_t s = 1; s < 19; ++s) directory.push_back({18, s});
    for (std::uint8_t t = 19; t <= 35; ++t) {
        for (std::uint8_t s = 0; s < sectors_of(t); ++s) directory.push_back({t, s});
    }
    std::vector<Key> chain;
    for (std::uint8_t t = 1; t <= 17 && chain.size() < chain_sectors; ++t) {
        for (std::uint8_t s = 0; s < 21 && chain.size() < chain_sectors; ++s)
            chain.push_back({t, s});
    }
    if (entries > directory.size() * 8 || chain.size() != chain_sectors || chain.empty()) {
        ADD_FAILURE() << "the crowded disk holds at most " << directory.size() * 8
                      << " entries and 357 sectors";
        return {};
    }
    Bytes disk(offset(36, 0), 0);
    const auto link = [&](Key at, std::uint8_t track, std::uint8_t sector) {
        disk[offset(at.track, at.sector)] = track;
        disk[offset(at.track, at.sector) + 1] = sector;
    };
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (i + 1 < chain.size()) {
            link(chain[i], chain[i + 1].track, chain[i + 1].sector);
        } else {
            link(chain[i], 0, 0xff);
        }
    }
    disk[offset(1, 0) + 2] = morvi::lo(load);
    disk[offset(1, 0) + 3] = morvi::hi(load);
    const std::size_t used = (entries + 7) / 8;
    for (std::size_t d = 0; d < used; ++d) {
        if (d + 1 < used) {
            link(directory[d], directory[d + 1].track, directory[d + 1].sector);
        } else {
            link(directory[d], 0, 0xff);
        }
    }
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t at =
            offset(directory[i / 8].track, directory[i / 8].sector) + (i % 8) * entry_size;
        disk[at + 2] = 0x82;
        disk[at + 3] = 1;
        disk[at + 4] = 0;
        const auto name = fmt::format("F{:04}", i);
        std::fill_n(disk.begin() + static_cast<std::ptrdiff_t>(at + 5), 16, std::uint8_t{0xa0});
        std::copy(name.begin(), name.end(), disk.begin() + static_cast<std::ptrdiff_t>(at + 5));
    }
    return disk;
}

template <std::size_t N>
Bytes bytes_of(const std::array<std::uint8_t, N>& program) {
    return {program.begin(), program.end()};
}

// How many lines of a log or of standard error begin with `prefix`.
inline std::size_t count_starting(const std::vector<std::string>& lines, std::string_view prefix) {
    return static_cast<std::size_t>(
        std::ranges::count_if(lines, [&](const std::string& l) { return l.starts_with(prefix); }));
}

}  // namespace runner_test
