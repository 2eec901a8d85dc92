// Saved games: the texts of a refused saved game.
#include "morvi/app/suspend.hpp"

#include "morvi/base/internal_error.hpp"

namespace suspend {

std::string_view removal_text(RemovalReason reason) {
    switch (reason) {
        case RemovalReason::OldVersion:
            return "SAVED GAME REMOVED: OLD VERSION";
        case RemovalReason::OtherGameData:
            return "SAVED GAME REMOVED: OTHER GAME DATA";
        case RemovalReason::Damaged:
            return "SAVED GAME REMOVED: DAMAGED";
    }
    morvi::internal_error("unknown removal reason");
}

}  // namespace suspend
