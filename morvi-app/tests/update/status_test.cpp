// The update line of the menu for each status.
#include <gtest/gtest.h>

#include "morvi/app/update.hpp"

namespace {

// menu_text gives no line for None. The key name passed in appears in the NewVersion text, and a
// Failed status puts its reason after "UPDATE FAILED - ".
TEST(UpdateStatus, MenuTextNamesTheTagAndTheKey) {
    using namespace update_status;
    struct Case {
        UpdateStatus status;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {None{}, std::nullopt},
        {Checking{}, "CHECKING FOR UPDATES..."},
        {UpToDate{}, "UP TO DATE"},
        {NewVersion{"1.2.0"}, "NEW VERSION 1.2.0 - PRESS U TO UPDATE"},
        {Updating{}, "UPDATING..."},
        {Updated{}, "UPDATED - RESTART THE GAME"},
        {PageOpened{}, "DOWNLOAD PAGE OPENED"},
        {update_status::Failed{"NO CONNECTION"}, "UPDATE FAILED - NO CONNECTION"},
    };
    for (const auto& c : cases) {
        // The trace shows the variant index to tell the cases apart.
        SCOPED_TRACE(c.status.index());
        EXPECT_EQ(update::menu_text(c.status, "U"), c.text);
    }
}

}  // namespace
