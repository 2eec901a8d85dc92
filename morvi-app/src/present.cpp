// Upload, sharp and CRT drawing, and the counting of failed frames. Every SDL call of the
// presentation lives here.
#include "morvi/app/present.hpp"

#include <SDL.h>
#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "morvi/app/errors.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/render/framebuffer.hpp"

namespace present {

void TextureDeleter::operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }

namespace {

using morvi::check;
using morvi::fail;
using morvi::Result;

// The glow is the picture shrunk to a quarter of the frame and stretched back, softly.
constexpr int glow_width = 96;
constexpr int glow_height = 68;
constexpr std::uint8_t glow_alpha = 70;

std::string sdl_error() { return SDL_GetError(); }

[[noreturn]] void sdl_internal_error(const char* what) {
    morvi::internal_error(fmt::format("{}: {}", what, sdl_error()));
}

void set_scale_mode(SDL_Texture* texture, SDL_ScaleMode mode) {
    if (SDL_SetTextureScaleMode(texture, mode) != 0) sdl_internal_error("Error setting scale mode");
}

void set_blend_mode(SDL_Texture* texture, SDL_BlendMode mode) {
    if (SDL_SetTextureBlendMode(texture, mode) != 0) sdl_internal_error("Error setting blend");
}

// Sizes of the viewport are unsigned; SDL takes ints, and a size past 2^31 reads as negative.
int as_int(std::uint32_t value) { return static_cast<int>(value); }
bool negative_as_int(std::uint64_t value) {
    return value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
}

SDL_Rect source_rect(const Viewport& v) {
    return {v.src_x, v.src_y, as_int(v.src_w), as_int(v.src_h)};
}
SDL_Rect destination_rect(const Viewport& v) {
    return {as_int(v.dst_x), as_int(v.dst_y), as_int(v.dst_w), as_int(v.dst_h)};
}

Texture create_texture(SDL_Renderer* renderer, int width, int height, int access) {
    return Texture(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, access, width, height));
}

// Copies `rows` rows of `width` pixels into the whole locked texture at the lock's pitch.
Result<void> copy_into_texture(SDL_Texture* texture, const std::uint32_t* pixels, int width,
                               int rows) {
    void* target = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &target, &pitch) != 0) return fail(sdl_error());
    const auto row_bytes = static_cast<std::size_t>(width) * sizeof(std::uint32_t);
    for (int y = 0; y < rows; ++y) {
        std::memcpy(static_cast<std::uint8_t*>(target) + static_cast<std::ptrdiff_t>(y) * pitch,
                    pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                    row_bytes);
    }
    SDL_UnlockTexture(texture);
    return {};
}

std::uint32_t channel(double value) {
    return static_cast<std::uint32_t>(std::round(std::clamp(value, 0.0, 1.0) * 255.0));
}

// The CRT overlay for a destination of width x height showing source_height rows: scan lines
// that deepen with the scale, an aperture mask that keeps one channel in three at full
// strength, and a vignette. It is multiplied onto everything drawn under it.
std::vector<std::uint32_t> crt_overlay(std::uint32_t width, std::uint32_t height,
                                       std::uint32_t source_height) {
    const double w = width;
    const double h_out = height;
    const double h_src = source_height;
    // No effect at 1.5 times the source height or less, full effect from 4 times.
    const double t = std::clamp((h_out / h_src - 1.5) / 2.5, 0.0, 1.0);
    const double depth = 0.45 * t;
    const double bright = 1.0 - 0.18 * t;

    // The column term of the vignette is the same on every row.
    std::vector<double> column_term(width);
    for (std::uint32_t x = 0; x < width; ++x) {
        const double u = 2.0 * (x + 0.5) / w - 1.0;
        column_term[x] = 0.6 * u * u;
    }
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        const double r = (y + 0.5) * h_src / h_out;
        const double f = r - std::trunc(r);  // where in its source row this line lies
        const double scan = 1.0 - depth * (1.0 - std::sin(std::numbers::pi * f));
        const double v = 2.0 * (y + 0.5) / h_out - 1.0;
        for (std::uint32_t x = 0; x < width; ++x) {
            const double distance = column_term[x] + v * v;
            const double s = (1.0 - 0.22 * (distance * std::sqrt(distance))) * scan;
            const double dimmed = bright * s;
            const unsigned full = x % 3;  // 0 red, 1 green, 2 blue
            const std::uint32_t red = channel(full == 0 ? s : dimmed);
            const std::uint32_t green = channel(full == 1 ? s : dimmed);
            const std::uint32_t blue = channel(full == 2 ? s : dimmed);
            pixels[static_cast<std::size_t>(y) * width + x] =
                0xFF000000u + red * 65536u + green * 256u + blue;
        }
    }
    return pixels;
}

Result<void> copy_directly(Presenter& p, SDL_Renderer* renderer, const Viewport& v) {
    const SDL_Rect src = source_rect(v);
    const SDL_Rect dst = destination_rect(v);
    if (SDL_RenderCopy(renderer, p.picture.texture.get(), &src, &dst) != 0) {
        return fail(sdl_error());
    }
    return {};
}

std::uint32_t remainder_or_dividend(std::uint32_t a, std::uint32_t b) { return b == 0 ? a : a % b; }

// Sharp pixels at any size: a whole-number multiple is copied straight; otherwise the
// picture is blown up k times with nearest sampling into a target and that target is scaled
// linearly into the destination, so pixel edges stay crisp without uneven pixel widths.
Result<void> draw_plain(Presenter& p, SDL_Renderer* renderer, const Viewport& v) {
    if (remainder_or_dividend(v.dst_w, v.src_w) == 0 &&
        remainder_or_dividend(v.dst_h, v.src_h) == 0) {
        return copy_directly(p, renderer, v);
    }
    const double ratio_w = static_cast<double>(v.dst_w) / v.src_w;
    const double ratio_h = static_cast<double>(v.dst_h) / v.src_h;
    const double ratio = std::ceil(std::fmax(ratio_w, ratio_h));  // a NaN side is ignored
    const std::uint64_t k =
        std::isnan(ratio) ? 1 : static_cast<std::uint64_t>(std::clamp(ratio, 1.0, 8.0));
    const std::uint64_t target_w = std::uint64_t{v.src_w} * k;
    const std::uint64_t target_h = std::uint64_t{v.src_h} * k;

    const bool cached =
        p.target_cache && p.target_cache->width == target_w && p.target_cache->height == target_h;
    if (!cached) {
        if (negative_as_int(target_w) || negative_as_int(target_h)) {
            return copy_directly(p, renderer, v);
        }
        Texture target = create_texture(renderer, static_cast<int>(target_w),
                                        static_cast<int>(target_h), SDL_TEXTUREACCESS_TARGET);
        if (!target) return copy_directly(p, renderer, v);
        set_scale_mode(target.get(), SDL_ScaleModeLinear);
        p.target_cache =
            Presenter::TargetCache{std::move(target), static_cast<std::uint32_t>(target_w),
                                   static_cast<std::uint32_t>(target_h)};
    }

    if (SDL_RenderTargetSupported(renderer) != SDL_TRUE) return copy_directly(p, renderer, v);
    SDL_Texture* const target = p.target_cache->texture.get();
    SDL_Texture* const previous = SDL_GetRenderTarget(renderer);
    if (SDL_SetRenderTarget(renderer, target) != 0) return copy_directly(p, renderer, v);
    const SDL_Rect src = source_rect(v);
    SDL_RenderCopy(renderer, p.picture.texture.get(), &src, nullptr);
    if (SDL_SetRenderTarget(renderer, previous) != 0) return copy_directly(p, renderer, v);
    const SDL_Rect dst = destination_rect(v);
    if (SDL_RenderCopy(renderer, target, nullptr, &dst) != 0) return copy_directly(p, renderer, v);
    return {};
}

// The overlay for this viewport, from the cache or made now; null when it cannot be had.
SDL_Texture* overlay_for(Presenter& p, SDL_Renderer* renderer, const Viewport& v) {
    if (p.overlay_cache && p.overlay_cache->viewport == v) return p.overlay_cache->texture.get();
    if (negative_as_int(v.dst_w) || negative_as_int(v.dst_h)) return nullptr;
    Texture overlay =
        create_texture(renderer, as_int(v.dst_w), as_int(v.dst_h), SDL_TEXTUREACCESS_STREAMING);
    if (!overlay) return nullptr;
    set_blend_mode(overlay.get(), SDL_BLENDMODE_MOD);
    const auto pixels = crt_overlay(v.dst_w, v.dst_h, v.src_h);
    if (!copy_into_texture(overlay.get(), pixels.data(), as_int(v.dst_w), as_int(v.dst_h))) {
        return nullptr;  // the old cache stays as it was
    }
    p.overlay_cache = Presenter::OverlayCache{std::move(overlay), v};
    return p.overlay_cache->texture.get();
}

void ensure_glow(Presenter& p, SDL_Renderer* renderer) {
    if (p.glow) return;
    Texture glow = create_texture(renderer, glow_width, glow_height, SDL_TEXTUREACCESS_TARGET);
    if (!glow) return;  // no glow in this frame; tried again next frame
    set_scale_mode(glow.get(), SDL_ScaleModeLinear);
    set_blend_mode(glow.get(), SDL_BLENDMODE_ADD);
    if (SDL_SetTextureAlphaMod(glow.get(), glow_alpha) != 0) {
        sdl_internal_error("Error setting alpha mod");
    }
    p.glow = std::move(glow);
}

// The CRT look: the picture scaled smoothly, a soft glow added on top, and the overlay
// multiplied over both. Falls back to the plain way where a texture cannot be had.
Result<void> draw_crt(Presenter& p, SDL_Renderer* renderer, const Viewport& v) {
    SDL_Texture* const overlay = overlay_for(p, renderer, v);
    if (!overlay) return draw_plain(p, renderer, v);
    ensure_glow(p, renderer);

    SDL_Texture* const picture = p.picture.texture.get();
    const SDL_Rect src = source_rect(v);
    const SDL_Rect dst = destination_rect(v);
    set_scale_mode(picture, SDL_ScaleModeLinear);
    if (SDL_RenderCopy(renderer, picture, &src, &dst) != 0) {
        set_scale_mode(picture, SDL_ScaleModeNearest);
        return draw_plain(p, renderer, v);
    }
    if (p.glow && SDL_RenderTargetSupported(renderer) == SDL_TRUE) {
        SDL_Texture* const previous = SDL_GetRenderTarget(renderer);
        if (SDL_SetRenderTarget(renderer, p.glow.get()) == 0) {
            SDL_RenderCopy(renderer, picture, &src, nullptr);
            if (SDL_SetRenderTarget(renderer, previous) == 0) {
                SDL_RenderCopy(renderer, p.glow.get(), nullptr, &dst);
            }
        }
    }
    set_scale_mode(picture, SDL_ScaleModeNearest);
    SDL_RenderCopy(renderer, overlay, nullptr, &dst);
    return {};
}

Result<void> upload_wide(Presenter& p, std::span<const std::uint32_t> frame,
                         const WidePanels& panels) {
    wide::compose_picture(p.wide_picture, frame, panels);
    check(p.wide_picture.pixels.size() >= wide::picture_pixels, "wide picture too small");
    return copy_into_texture(p.picture.texture.get(), p.wide_picture.pixels.data(), picture_width,
                             picture_height);
}

}  // namespace

Result<PictureTexture> create_picture_texture(SDL_Renderer* renderer) {
    Texture texture =
        create_texture(renderer, picture_width, picture_height, SDL_TEXTUREACCESS_STREAMING);
    if (!texture) return fail(fmt::format("SDL error: {}", sdl_error()));
    set_scale_mode(texture.get(), SDL_ScaleModeNearest);
    return PictureTexture{std::move(texture)};
}

Result<void> upload_frame(const PictureTexture& picture, std::span<const std::uint32_t> frame) {
    check(frame.size() >= framebuffer::pixel_count, "frame smaller than 384 x 272");
    return copy_into_texture(picture.texture.get(), frame.data(),
                             static_cast<int>(framebuffer::width),
                             static_cast<int>(framebuffer::height));
}

Result<void> draw_to_window(Presenter& presenter, SDL_Renderer* renderer,
                            const Viewport& viewport) {
    if (SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255) != 0) morvi::internal_error(sdl_error());
    if (SDL_RenderClear(renderer) != 0) sdl_internal_error("Could not clear");
    if (presenter.crt) return draw_crt(presenter, renderer, viewport);
    return draw_plain(presenter, renderer, viewport);
}

Result<void> present_frame(Presenter& presenter, SDL_Renderer* renderer, const Viewport& viewport,
                           bool widescreen, std::span<const std::uint32_t> frame,
                           const WidePanels& panels) {
    Result<void> done =
        widescreen ? upload_wide(presenter, frame, panels) : upload_frame(presenter.picture, frame);
    if (done) done = draw_to_window(presenter, renderer, viewport);
    if (done) {
        presenter.failed_frames = 0;
        return {};
    }
    // A frame that fails is reported once, then retried with fresh textures; only a run of
    // more than 150 failures ends the loop.
    const std::uint32_t before = presenter.failed_frames;
    presenter.failed_frames =
        before == std::numeric_limits<std::uint32_t>::max() ? before : before + 1;
    if (before == 0) {
        main::print_error_line(
            fmt::format("a frame could not be drawn ({}), trying again", done.error()));
    }
    if (presenter.failed_frames > max_failed_frames) return done;
    presenter.recreate_textures();
    return {};
}

}  // namespace present

Presenter::Presenter(SDL_Renderer* creator, PictureTexture picture_texture)
    : texture_creator(creator), picture(std::move(picture_texture)) {}

void Presenter::recreate_textures() {
    target_cache.reset();
    overlay_cache.reset();
    glow.reset();
    if (auto fresh = present::create_picture_texture(texture_creator)) {
        picture = std::move(*fresh);
    }
}
