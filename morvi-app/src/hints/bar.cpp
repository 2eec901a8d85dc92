// The hint bar: its items, the width rule, fitting a row to its area and drawing the strip
// with the centred row and the version label.
#include <algorithm>
#include <variant>

#include "morvi/app/hints.hpp"
#include "morvi/app/text.hpp"
#include "morvi/app/widgets.hpp"
#include "morvi/base/overload.hpp"
#include "morvi/render/framebuffer.hpp"

namespace hints {
namespace {

// Palette indices for framebuffer::c64_colour.
constexpr unsigned black = 0, white = 1, dark_grey = 11, grey = 12;

std::uint64_t chars(std::string_view text) { return text::char_count(text); }

// A key cap is 8 pixels per character plus 8. "ENTER" is 48.
std::uint64_t part_width(const HintPart& part) {
    return std::visit(morvi::Overload{
                          [](const Key& key) { return 8 * chars(key.text) + 8; },
                          [](const Glyph& glyph) { return glyph_width(glyph.label); },
                      },
                      part);
}

// Parts are 3 pixels apart, and the action follows 6 pixels after them. text_hint("ENTER",
// "SELECT") is 48 + 6 + 48 = 102. draw_hint_items must step through the same widths, or centring
// drifts.
std::uint64_t item_width(const HintItem& item) {
    std::uint64_t width = 0;
    for (const auto& part : item.parts) width += part_width(part);
    if (!item.parts.empty()) width += 3 * (item.parts.size() - 1);
    if (!item.action.empty()) width += 6 + 8 * chars(item.action);
    return width;
}

// A width as a signed pixel count; rows of items stay far below the limit.
std::int64_t signed_width(std::uint64_t width) {
    // The cap keeps any width representable as a signed value.
    return static_cast<std::int64_t>(std::min<std::uint64_t>(width, INT64_MAX / 4));
}

// Layout of the strip for one area, from rules_for.
struct BarRules {
    std::int64_t top;
    std::int64_t height;
    // y of the key caps and text.
    std::int64_t row_top;
    std::uint64_t gap;
    std::int64_t version_margin;
    // Least gap between the end of the row and the version label.
    std::int64_t least_space;
    std::int64_t available;  // the widest row that fits
};

// The full frame has fixed rules. Any other area gets a 16-pixel strip at its bottom: y 100 and h
// 200 give top 284 and row_top 288.
BarRules rules_for(const Area& area) {
    if (area.is_full_frame()) return {240, 18, 245, 16, 16, 16, 352};
    const std::int64_t top = area.y + area.h - 16;
    return {top, 16, top + 4, 8, 4, 8, area.w - 8};
}

}  // namespace

bool Area::is_full_frame() const { return *this == full_frame; }

// A single key cap followed by the action text.
HintItem text_hint(std::string label, std::string_view action) {
    HintItem item;
    item.parts.emplace_back(Key{std::move(label)});
    item.action = std::string(action);
    return item;
}

HintItem select_hint(Device device, std::string_view action) {
    const MenuInput inputs[] = {MenuInput::Select};
    return {menu_input_parts(device, inputs), std::string(action)};
}

HintItem back_hint(Device device) {
    const MenuInput inputs[] = {MenuInput::Back};
    return {menu_input_parts(device, inputs), "BACK"};
}

HintItem pick_hint(Device device) {
    const MenuInput inputs[] = {MenuInput::Up, MenuInput::Down};
    return {menu_input_parts(device, inputs), "PICK"};
}

HintItem favorite_hint(Device device) {
    // On a controller, the favourite action is shown on the Delete input.
    const MenuInput inputs[] = {device.controller ? MenuInput::Delete : MenuInput::Favorite};
    return {menu_input_parts(device, inputs), "FAV"};
}

std::uint64_t measure_hints(std::span<const HintItem> items, std::uint64_t gap) {
    // The empty case also keeps size() - 1 from wrapping around.
    if (items.empty()) return 0;
    std::uint64_t width = gap * (items.size() - 1);
    for (const auto& item : items) width += item_width(item);
    return width;
}

std::vector<HintItem> fit_hints(std::vector<HintItem> items, const Area& area) {
    const auto rules = rules_for(area);
    // Drops items from the end, so callers list them by priority, and always keeps at least one.
    // The four first-start hints measure 86 + 102 + 70 + 102 + 3 × 16 = 408 > 352, so CTRL+V goes,
    // leaving 290.
    while (items.size() >= 2 && signed_width(measure_hints(items, rules.gap)) > rules.available) {
        items.pop_back();
    }
    return items;
}

void draw_hint_items(Frame frame, std::int64_t x, std::int64_t y, std::span<const HintItem> items,
                     std::uint64_t gap) {
    std::int64_t cursor = x;
    for (const auto& item : items) {
        bool first = true;
        for (const auto& part : item.parts) {
            // Same 3-pixel spacing as item_width.
            if (!first) cursor += 3;
            first = false;
            std::visit(
                morvi::Overload{
                    [&](const Key& key) { menu_draw::draw_key_cap(frame, cursor, y, key.text); },
                    [&](const Glyph& glyph) {
                        // Glyphs are drawn one pixel above the key-cap row.
                        draw_button_glyph(glyph.label, frame, cursor, y - 1);
                    },
                },
                part);
            // Advancing by the measured width keeps drawing and measure_hints in step.
            cursor += signed_width(part_width(part));
        }
        if (!item.action.empty()) {
            framebuffer::draw_text(frame, cursor + 6, y, item.action,
                                   framebuffer::c64_colour(white));
            cursor += 6 + 8 * signed_width(chars(item.action));
        }
        cursor += signed_width(gap);
    }
}

void draw_hint_bar(Frame frame, const Area& area, std::span<const HintItem> items,
                   std::optional<std::string_view> version) {
    const auto rules = rules_for(area);
    // The background is drawn only for an area with width; the row and version are drawn
    // regardless.
    if (area.w > 0) {
        framebuffer::fill_rect(frame, area.x, rules.top, area.w, rules.height,
                               framebuffer::c64_colour(black));
        // A one-pixel dark grey line at the top of the strip.
        framebuffer::fill_rect(frame, area.x, rules.top, area.w, 1,
                               framebuffer::c64_colour(dark_grey));
    }
    const std::int64_t width = signed_width(measure_hints(items, rules.gap));
    // An over-long row starts at the area's left edge and is clipped on the right.
    const std::int64_t left = area.w >= width ? area.x + (area.w - width) / 2 : area.x;
    draw_hint_items(frame, left, rules.row_top, items, rules.gap);
    if (!version) return;
    const std::int64_t vx =
        area.x + area.w - rules.version_margin - 8 * signed_width(chars(*version));
    // The version label is right-aligned and is left out whenever it would come closer than
    // least_space to the end of the hint row.
    if (left + width + rules.least_space <= vx) {
        framebuffer::draw_text(frame, vx, rules.row_top, *version, framebuffer::c64_colour(grey));
    }
}

}  // namespace hints
