// Disk images for the runner's tests, written by cc1541 (an independent disk tool) into a
// per-test folder, and program files built from a load address and bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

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

template <std::size_t N>
Bytes bytes_of(const std::array<std::uint8_t, N>& program) {
    return {program.begin(), program.end()};
}

}  // namespace runner_test
