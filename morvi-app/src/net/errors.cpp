// Netplay: socket failures as the player's errors, and their texts.
#include "morvi/app/net.hpp"
#include "morvi/base/overload.hpp"

namespace net {

// Connection refused becomes NobodyHosting. A time-out or would-block becomes NoAnswer; the socket
// time-outs end blocked reads and writes as would-block, so both come out the same way. Every
// other code is kept whole inside Connect.
NetError error_from_io(std::error_code error) {
    if (error == std::errc::connection_refused) return net_error::NobodyHosting{};
    if (error == std::errc::timed_out || error == std::errc::operation_would_block ||
        error == std::errc::resource_unavailable_try_again) {
        return net_error::NoAnswer{};
    }
    return net_error::Connect{error};
}

// Each NetError alternative has one fixed text. Only Connect adds detail: the message of its error
// code, from the system category or from the net category below.
std::string error_text(const NetError& error) {
    using namespace net_error;
    return std::visit(
        morvi::Overload{
            [](const NobodyHosting&) -> std::string { return "NOBODY IS HOSTING AT THAT ADDRESS"; },
            [](const NoAnswer&) -> std::string { return "NO ANSWER - CHECK THE ADDRESS"; },
            [](const BadAddress&) -> std::string { return "THAT IS NOT A VALID ADDRESS"; },
            [](const OtherVersion&) -> std::string { return "OTHER PLAYER HAS ANOTHER VERSION"; },
            [](const OtherModule&) -> std::string {
                return "OTHER PLAYER USES ANOTHER ROM MODULE";
            },
            [](const ModuleReceived&) -> std::string {
                return "MODULE RECEIVED - PICK IT IN ROM MODULES";
            },
            [](const ModuleRejected&) -> std::string { return "COULD NOT TAKE THE ROM MODULE"; },
            [](const Connect& e) -> std::string {
                return "COULD NOT CONNECT: " + e.error.message();
            },
        },
        error);
}

}  // namespace net
