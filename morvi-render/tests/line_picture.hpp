// A cycle-timed machine's line buffer as a 384 x 272 picture, written for a person to look at.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "morvi/core/raster_line.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/testkit/png.hpp"

namespace line_picture {

inline std::vector<std::uint32_t> write(LineBuffer& buffer, const std::string& name) {
    std::vector<std::uint32_t> argb;
    {
        const auto borrowed = buffer.borrow();
        for (const std::uint8_t c : borrowed.bytes())
            argb.push_back(framebuffer::c64_colour(c & 15u));
    }
    const auto written = testkit::write_png(testkit::picture_folder() / name, argb,
                                            LineBuffer::width, LineBuffer::lines);
    EXPECT_TRUE(written.has_value()) << written.error();
    return argb;
}

}  // namespace line_picture
