// The self-updater's status as the menu shows it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace update_status {
struct None {
    bool operator==(const None&) const = default;
};
struct Checking {
    bool operator==(const Checking&) const = default;
};
struct UpToDate {
    bool operator==(const UpToDate&) const = default;
};
struct NewVersion {
    std::string tag;  // the release's tag, without a leading "v"
    bool operator==(const NewVersion&) const = default;
};
struct Updating {
    bool operator==(const Updating&) const = default;
};
struct Updated {
    bool operator==(const Updated&) const = default;
};
struct PageOpened {
    bool operator==(const PageOpened&) const = default;
};
struct Failed {
    std::string reason;  // upper case: "NO CONNECTION", "TRY AGAIN LATER", "DOWNLOAD DAMAGED"
    bool operator==(const Failed&) const = default;
};
}  // namespace update_status

// What the menu shows about updates; the menu keeps a copy.
using UpdateStatus =
    std::variant<update_status::None, update_status::Checking, update_status::UpToDate,
                 update_status::NewVersion, update_status::Updating, update_status::Updated,
                 update_status::PageOpened, update_status::Failed>;

namespace update {

// The menu's update line; none for None. `key_label` names the key or button that starts the
// install.
std::optional<std::string> menu_text(const UpdateStatus& status, std::string_view key_label);

}  // namespace update
