// The main screens of the menu.
#include "detail/menu_draw_screens.hpp"

namespace menu_draw::screens {

void draw_main(Frame /*frame*/, const MenuState& /*menu*/, const MenuDrawContext& /*context*/) {}

}  // namespace menu_draw::screens

namespace menu_draw::screens {

void draw_controls_strip(Frame /*frame*/, const MenuState& /*menu*/,
                         const MenuDrawContext& /*context*/) {}

}  // namespace menu_draw::screens
