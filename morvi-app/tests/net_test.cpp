// The input byte of a frame, and network errors: socket failures mapped to the player's errors,
// and their texts.
#include "morvi/app/net.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "morvi/core/state.hpp"

namespace {

// Four portable error codes go in; timed-out and would-block both collapse into one answer the
// player can act on, while a reset is not recognised and is carried inside Connect with its
// original code, so its text can still name it.
TEST(NetError, SocketFailuresBecomeThePlayersErrors) {
    const auto refused = std::make_error_code(std::errc::connection_refused);
    const auto timed_out = std::make_error_code(std::errc::timed_out);
    const auto would_block = std::make_error_code(std::errc::operation_would_block);
    const auto reset = std::make_error_code(std::errc::connection_reset);

    EXPECT_EQ(net::error_from_io(refused), NetError{net_error::NobodyHosting{}});
    EXPECT_EQ(net::error_from_io(timed_out), NetError{net_error::NoAnswer{}});
    EXPECT_EQ(net::error_from_io(would_block), NetError{net_error::NoAnswer{}});
    EXPECT_EQ(net::error_from_io(reset), NetError{net_error::Connect{reset}});

    // The same errors as the system reports them from a socket call.
    EXPECT_EQ(net::error_from_io({ECONNREFUSED, std::system_category()}),
              NetError{net_error::NobodyHosting{}});
    // Codes built from raw errno values in the system category must map like the portable
    // std::errc codes above, because a socket call reports them that way.
    EXPECT_EQ(net::error_from_io({EAGAIN, std::system_category()}),
              NetError{net_error::NoAnswer{}});
}

TEST(NetError, TextsAreThoseTheMenuShows) {
    using namespace net_error;
    EXPECT_EQ(net::error_text(NobodyHosting{}), "NOBODY IS HOSTING AT THAT ADDRESS");
    EXPECT_EQ(net::error_text(NoAnswer{}), "NO ANSWER - CHECK THE ADDRESS");
    // Two different values inside ModuleReceived give the same text, so the menu text never shows
    // what the message carries.
    EXPECT_EQ(net::error_text(ModuleReceived{"0123456789abcdef"}),
              "MODULE RECEIVED - PICK IT IN ROM MODULES");
    EXPECT_EQ(net::error_text(ModuleReceived{"fedcba9876543210"}),
              "MODULE RECEIVED - PICK IT IN ROM MODULES");
    const auto reset = std::make_error_code(std::errc::connection_reset);
    // The Connect text is a fixed prefix followed by the carried error code's own message.
    EXPECT_EQ(net::error_text(Connect{reset}), "COULD NOT CONNECT: " + reset.message());
}

// Only seven flags travel; the receiver never sees the other six, whatever the sender held.
TEST(NetInput, SevenFlagsTravelInOneByte) {
    // All thirteen flags set; packing must still give 0x7f, only the low seven bits.
    FrameInput all;
    for (auto* flag : {&all.left, &all.right, &all.up, &all.duck, &all.jump, &all.fire, &all.item,
                       &all.start, &all.give_up, &all.next_stage, &all.previous_stage,
                       &all.toggle_god_mode, &all.toggle_infinite_lives}) {
        *flag = 1;
    }
    EXPECT_EQ(net::pack_input(all), 0x7f);
    EXPECT_EQ(net::pack_input(FrameInput{}), 0x00);

    FrameInput jump_right;
    jump_right.right = 1;
    jump_right.jump = 1;
    // Right plus jump packs to 0x0a, and unpacking that byte gives back exactly those two flags.
    EXPECT_EQ(net::pack_input(jump_right), 0x0a);
    EXPECT_EQ(net::unpack_input(0x0a), jump_right);
    // 0x8a differs from 0x0a only in bit 7, so the same input must come back.
    EXPECT_EQ(net::unpack_input(0x8a), jump_right);  // bit 7 is ignored

    FrameInput travelled = all;
    // The six flags cleared here are the ones that do not travel, which leaves left, right, duck,
    // jump, fire, item and give_up.
    travelled.up = travelled.start = travelled.next_stage = travelled.previous_stage = 0;
    travelled.toggle_god_mode = travelled.toggle_infinite_lives = 0;
    EXPECT_EQ(net::unpack_input(net::pack_input(all)), travelled);
    FrameInput give_up;
    give_up.give_up = 1;
    // A lone bit 6 unpacks to give_up and nothing else.
    EXPECT_EQ(net::unpack_input(0x40), give_up);
}

}  // namespace
