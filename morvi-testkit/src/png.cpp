// PNG files of test frames, through libpng's simplified writer.
#include "morvi/testkit/png.hpp"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "morvi/base/fileio.hpp"

namespace testkit {
namespace {

// The file as a picture viewer finds it: read back and decoded, it must give the picture's size
// and every pixel written.
morvi::Result<void> check_png(const std::filesystem::path& path, std::span<const std::uint8_t> rgb,
                              std::size_t width, std::size_t height) {
    const auto bytes = morvi::read_file(path);
    if (!bytes) return morvi::fail(path.string() + " was not written: " + bytes.error());
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes->data(), bytes->size())) {
        return morvi::fail(path.string() + " does not decode: " + image.message);
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> decoded(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr)) {
        return morvi::fail(path.string() + " does not decode: " + image.message);
    }
    if (image.width != width || image.height != height) {
        return morvi::fail(path.string() + " decodes to another size");
    }
    if (!std::ranges::equal(decoded, rgb)) {
        return morvi::fail(path.string() + " decodes to other pixels");
    }
    return {};
}

}  // namespace

morvi::Result<void> write_png(const std::filesystem::path& path,
                              std::span<const std::uint32_t> argb, std::size_t width,
                              std::size_t height) {
    if (width == 0 || height == 0 || argb.size() < width * height) {
        return morvi::fail("a PNG needs width x height pixels");
    }
    std::vector<std::uint8_t> rgb(width * height * 3);
    for (std::size_t i = 0; i < width * height; ++i) {
        rgb[3 * i] = static_cast<std::uint8_t>(argb[i] >> 16);
        rgb[3 * i + 1] = static_cast<std::uint8_t>(argb[i] >> 8);
        rgb[3 * i + 2] = static_cast<std::uint8_t>(argb[i]);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
        return morvi::fail(std::string("libpng: ") + image.message);
    }
    std::vector<std::uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr)) {
        return morvi::fail(std::string("libpng: ") + image.message);
    }
    bytes.resize(size);
    if (auto written = fileio::write_atomic(path, bytes); !written) return written;
    return check_png(path, rgb, width, height);
}

std::filesystem::path picture_folder() {
    namespace fs = std::filesystem;
    // Under ctest beside its temporary folders; a test program started by hand writes into the
    // build folder that made it, never into the system's temporary folder.
    const char* tmp = std::getenv("MORVI_TEST_TMP");
    const fs::path folder =
        tmp && *tmp ? fs::path(tmp).parent_path() / "test-pictures" : fs::path(MORVI_PICTURE_DIR);
    fs::create_directories(folder);
    return folder;
}

}  // namespace testkit
