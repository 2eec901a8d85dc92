// The wide picture's composition.
#include "morvi/render/wide.hpp"

#include "morvi/base/internal_error.hpp"

namespace wide {

void compose_picture(WidePicture&, std::span<const std::uint32_t>, const WidePanels&) {
    morvi::internal_error("the wide picture's composition is not built yet");
}

}  // namespace wide
