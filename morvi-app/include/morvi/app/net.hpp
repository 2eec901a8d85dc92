// Netplay: the errors of hosting and joining with the texts the player sees.
#pragma once

#include <string>
#include <system_error>
#include <variant>

namespace net_error {
struct NobodyHosting {
    bool operator==(const NobodyHosting&) const = default;
};
struct NoAnswer {
    bool operator==(const NoAnswer&) const = default;
};
struct BadAddress {
    bool operator==(const BadAddress&) const = default;
};
struct OtherVersion {
    bool operator==(const OtherVersion&) const = default;
};
struct OtherModule {
    bool operator==(const OtherModule&) const = default;
};
struct ModuleReceived {
    std::string id;  // the installed module's id; the text does not show it
    bool operator==(const ModuleReceived&) const = default;
};
struct ModuleRejected {
    bool operator==(const ModuleRejected&) const = default;
};
struct Connect {
    std::error_code error;  // any I/O error that has no variant of its own
    bool operator==(const Connect&) const = default;
};
}  // namespace net_error

// Every way hosting or joining can fail.
using NetError =
    std::variant<net_error::NobodyHosting, net_error::NoAnswer, net_error::BadAddress,
                 net_error::OtherVersion, net_error::OtherModule, net_error::ModuleReceived,
                 net_error::ModuleRejected, net_error::Connect>;

namespace net {

// A refused connection is NobodyHosting, a time-out or a call that would block NoAnswer, any
// other error Connect.
NetError error_from_io(std::error_code error);

// The upper-case text the menu shows.
std::string error_text(const NetError& error);

}  // namespace net
