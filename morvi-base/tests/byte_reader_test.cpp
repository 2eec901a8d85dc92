// Bounded reads: a read past the end is an error, never a crash.
#include "morvi/base/byte_reader.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace morvi;

TEST(ByteReader, ReadsLittleEndianAndStopsAtTheEnd) {
    // Read low byte first, 01 08 gives 0x0801. Next comes 0xaa, then 01 02 03 04 gives 0x04030201.
    // That leaves no byte for the last u8.
    const std::vector<std::uint8_t> data{0x01, 0x08, 0xaa, 0x01, 0x02, 0x03, 0x04};
    ByteReader r(data);
    EXPECT_EQ(*r.u16le(), 0x0801);
    EXPECT_EQ(*r.u8(), 0xaa);
    EXPECT_EQ(*r.u32le(), 0x04030201u);
    EXPECT_TRUE(r.at_end());
    const auto past = r.u8();
    ASSERT_FALSE(past.has_value());
    EXPECT_NE(past.error().find("unexpected end of data"), std::string::npos);
}

TEST(ByteReader, OversizedRequestsFailWithoutMoving) {
    const std::vector<std::uint8_t> data(10);
    ByteReader r(data);
    EXPECT_FALSE(r.bytes(11).has_value());
    // The largest size_t value must fail like any other request past the end.
    EXPECT_FALSE(r.skip(static_cast<std::size_t>(-1)).has_value());
    EXPECT_FALSE(r.seek(11).has_value());
    // Three failed requests left the position at 0. A seek to exactly the end is still allowed.
    EXPECT_EQ(r.position(), 0u);
    EXPECT_TRUE(r.seek(10).has_value());
}
