// Network errors: socket failures mapped to the player's errors, and their texts.
#include <gtest/gtest.h>

#include <cerrno>

#include "morvi/app/net.hpp"

namespace {

// Refused connections must become NobodyHosting, timeouts and would-block both become NoAnswer,
// and any other code is kept inside Connect.
TEST(NetError, SocketFailuresBecomeThePlayersErrors) {
    const auto refused = std::make_error_code(std::errc::connection_refused);
    const auto timed_out = std::make_error_code(std::errc::timed_out);
    const auto would_block = std::make_error_code(std::errc::operation_would_block);
    const auto reset = std::make_error_code(std::errc::connection_reset);

    EXPECT_EQ(net::error_from_io(refused), NetError{net_error::NobodyHosting{}});
    EXPECT_EQ(net::error_from_io(timed_out), NetError{net_error::NoAnswer{}});
    EXPECT_EQ(net::error_from_io(would_block), NetError{net_error::NoAnswer{}});
    // The reset code stays inside Connect unchanged, so its system message can still be shown
    // later.
    EXPECT_EQ(net::error_from_io(reset), NetError{net_error::Connect{reset}});

    // The same errors as the system reports them from a socket call.
    EXPECT_EQ(net::error_from_io({ECONNREFUSED, std::system_category()}),
              NetError{net_error::NobodyHosting{}});
    // Raw errno values from system_category must map the same way as the generic errc codes, so a
    // mapping that compared codes for exact equality would fail here.
    EXPECT_EQ(net::error_from_io({EAGAIN, std::system_category()}),
              NetError{net_error::NoAnswer{}});
}

TEST(NetError, TextsAreThoseTheMenuShows) {
    using namespace net_error;
    EXPECT_EQ(net::error_text(NobodyHosting{}), "NOBODY IS HOSTING AT THAT ADDRESS");
    EXPECT_EQ(net::error_text(NoAnswer{}), "NO ANSWER - CHECK THE ADDRESS");
    EXPECT_EQ(net::error_text(ModuleReceived{"0123456789abcdef"}),
              "MODULE RECEIVED - PICK IT IN ROM MODULES");
    // Two different ids give the same text, so the menu text never includes the module id.
    EXPECT_EQ(net::error_text(ModuleReceived{"fedcba9876543210"}),
              "MODULE RECEIVED - PICK IT IN ROM MODULES");
    const auto reset = std::make_error_code(std::errc::connection_reset);
    // Connect's text is a fixed prefix followed by the wrapped code's own message.
    EXPECT_EQ(net::error_text(Connect{reset}), "COULD NOT CONNECT: " + reset.message());
    EXPECT_EQ(net::error_text(BadAddress{}), "THAT IS NOT A VALID ADDRESS");
    EXPECT_EQ(net::error_text(OtherVersion{}), "OTHER PLAYER HAS ANOTHER VERSION");
    EXPECT_EQ(net::error_text(OtherModule{}), "OTHER PLAYER USES ANOTHER ROM MODULE");
    EXPECT_EQ(net::error_text(ModuleRejected{}), "COULD NOT TAKE THE ROM MODULE");
}

}  // namespace
