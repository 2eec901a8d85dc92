// A photograph of the test window as the X server shows it: the root window is taken with
// ImageMagick's import, cut to the window's corner and read back as 8-bit RGB bytes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

// The top-left `w` x `h` pixels of the screen, photographed into `png`; their RGB bytes, or
// none when a tool fails or the photograph is short.
inline std::optional<std::vector<unsigned char>> photograph_window(const std::filesystem::path& png,
                                                                   int w, int h) {
    std::filesystem::path raw = png;
    raw.replace_extension(".rgb");
    const std::string shoot = "import -window root '" + png.string() + "'";
    const std::string crop = "convert '" + png.string() + "' -crop " + std::to_string(w) + "x" +
                             std::to_string(h) + "+0+0 +repage -depth 8 'rgb:" + raw.string() + "'";
    if (std::system(shoot.c_str()) != 0 || std::system(crop.c_str()) != 0) return std::nullopt;
    std::vector<unsigned char> bytes;
    {
        std::ifstream in(raw, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::remove(raw);
    if (bytes.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3) {
        return std::nullopt;
    }
    return bytes;
}
