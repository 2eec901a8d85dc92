// The game controller: the first joystick that SDL takes for a game controller is opened and
// its type printed.
#include <SDL.h>
#include <fmt/format.h>

#include <cstdio>

#include "morvi/app/errors.hpp"
#include "morvi/app/main/run.hpp"

namespace main {

// Looks up the family from SDL's reported type for this joystick index together with the given
// name, prints both, and returns the family. The index must be valid in SDL's current joystick
// list.
ControllerFamily print_controller_type(int device, std::string_view name) {
    const ControllerFamily family =
        bindings::controller_family(SDL_GameControllerTypeForIndex(device), name);
    print_info_line(fmt::format("Controller type: {} ({})", bindings::family_word(family), name));
    return family;
}

// Scans the joystick indices in order and returns the first game controller that opens and whose
// instance id is not skip. It returns nullopt when no index qualifies, or when SDL_NumJoysticks
// reports an error with a negative count.
std::optional<OpenedController> open_first_controller(std::optional<std::int32_t> skip) {
    const int count = SDL_NumJoysticks();
    if (count < 0) return std::nullopt;
    for (int index = 0; index < count; ++index) {
        if (!SDL_IsGameController(index)) continue;
        SDL_GameController* controller = SDL_GameControllerOpen(index);
        if (!controller) {
            print_error_line(
                fmt::format("could not open controller {}: {}", index, SDL_GetError()));
            continue;
        }
        // A match for skip has already been opened, so it is closed here before the scan moves on;
        // otherwise its handle would stay open.
        if (skip && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)) == *skip) {
            SDL_GameControllerClose(controller);
            continue;
        }
        const char* name = SDL_GameControllerName(controller);
        // A null name is replaced with an empty string before the lookup and the print. The open
        // handle is handed to the caller inside the result.
        return OpenedController{controller, print_controller_type(index, name ? name : "")};
    }
    return std::nullopt;
}

}  // namespace main
