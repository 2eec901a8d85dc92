// The controls screens of the menu.
#include "detail/menu_draw_screens.hpp"

namespace menu_draw::screens {

void draw_controls(Frame /*frame*/, const MenuState& /*menu*/, const MenuDrawContext& /*context*/) {
}

}  // namespace menu_draw::screens
