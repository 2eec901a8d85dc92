// The SDL events of one iteration: the window's close request ends the run through the quit
// path, held keys and controller buttons feed the game, focus loss lets go of everything, and
// a reset render device gets new textures.
#include <SDL.h>

#include "morvi/app/main_run.hpp"

namespace main {

EventOutcome handle_events(RunResources& run) {
    LoopState& loop = *run.loop;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_QUIT:
                return EventOutcome::Quit;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) loop.held.clear();
                break;
            case SDL_KEYDOWN:
                if (event.key.repeat == 0) loop.held.insert(InputId::key(event.key.keysym.sym));
                run.controller.last_input_was_pad = false;
                break;
            case SDL_KEYUP:
                loop.held.remove(InputId::key(event.key.keysym.sym));
                break;
            case SDL_CONTROLLERBUTTONDOWN:
                loop.held.insert(InputId::of(0, event.cbutton.button));
                run.controller.last_input_was_pad = true;
                break;
            case SDL_CONTROLLERBUTTONUP:
                loop.held.remove(InputId::of(0, event.cbutton.button));
                break;
            case SDL_CONTROLLERAXISMOTION:
                bindings::update_axis_hold(loop.held, event.caxis.axis, event.caxis.value);
                break;
            case SDL_RENDER_DEVICE_RESET:
                if (run.presenter) run.presenter->recreate_textures();
                break;
            default:
                break;
        }
    }
    return EventOutcome::Continue;
}

}  // namespace main
