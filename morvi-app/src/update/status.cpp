// The self-updater: the status line of the menu.
#include <fmt/format.h>

#include "morvi/app/update.hpp"
#include "morvi/base/overload.hpp"

namespace update {

// Maps each update status to its menu line in capitals; None gives std::nullopt, so the caller
// gets no text to draw. Only NewVersion uses key_label.
std::optional<std::string> menu_text(const UpdateStatus& status, std::string_view key_label) {
    using namespace update_status;
    using Text = std::optional<std::string>;
    // std::visit over a set of lambdas, one per status alternative; adding an alternative to
    // UpdateStatus without a lambda here stops this from compiling.
    return std::visit(morvi::Overload{
                          [](const None&) -> Text { return std::nullopt; },
                          [](const Checking&) -> Text { return "CHECKING FOR UPDATES..."; },
                          [](const UpToDate&) -> Text { return "UP TO DATE"; },
                          [&](const NewVersion& s) -> Text {
                              // The tag is printed as stored and key_label is inserted verbatim:
                              // with key_label "ENTER" the line ends "PRESS ENTER TO UPDATE".
                              return fmt::format("NEW VERSION {} - PRESS {} TO UPDATE", s.tag,
                                                 key_label);
                          },
                          [](const Updating&) -> Text { return "UPDATING..."; },
                          [](const Updated&) -> Text { return "UPDATED - RESTART THE GAME"; },
                          [](const PageOpened&) -> Text { return "DOWNLOAD PAGE OPENED"; },
                          [](const update_status::Failed& s) -> Text {
                              // The failure reason is appended unchanged after the fixed prefix,
                              // so its wording and case come from whoever built the Failed status.
                              return fmt::format("UPDATE FAILED - {}", s.reason);
                          },
                      },
                      status);
}

}  // namespace update
