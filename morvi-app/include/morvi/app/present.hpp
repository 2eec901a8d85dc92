// Presentation in the window: the frame (or the wide picture) goes into one streaming texture
// and is drawn into the viewport's destination, sharp or with a CRT look; failed frames are
// counted and retried.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "morvi/base/result.hpp"
#include "morvi/render/viewport.hpp"
#include "morvi/render/wide.hpp"

struct SDL_Renderer;
struct SDL_Texture;

namespace present {

struct TextureDeleter {
    void operator()(SDL_Texture* texture) const;
};
// An owned SDL texture. Every one must be gone before its renderer is destroyed.
using Texture = std::unique_ptr<SDL_Texture, TextureDeleter>;

inline constexpr int picture_width = 480;
inline constexpr int picture_height = 272;

// A frame may fail to draw this many times in a row before the failure ends the loop.
inline constexpr std::uint32_t max_failed_frames = 150;

}  // namespace present

// 480 x 272, ARGB8888, streaming, nearest scaling: a plain frame fills its left 384 columns,
// a wide picture all 480.
struct PictureTexture {
    present::Texture texture;
};

// The presentation state of one window. Destroy it before the renderer.
struct Presenter {
    struct TargetCache {
        present::Texture texture;  // the sharp-scaling pre-scale target
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };
    struct OverlayCache {
        present::Texture texture;  // the CRT overlay
        Viewport viewport;         // the viewport it was computed for
    };

    std::optional<TargetCache> target_cache;
    std::optional<OverlayCache> overlay_cache;
    present::Texture glow;  // the 96 x 68 glow target of the CRT look; null when absent
    WidePicture wide_picture;
    SDL_Renderer* texture_creator = nullptr;  // shared with the loop, not owned
    PictureTexture picture;
    std::uint32_t failed_frames = 0;  // presents that failed in a row
    bool crt = false;                 // the `crt` setting, kept up to date by the loop

    Presenter(SDL_Renderer* creator, PictureTexture picture_texture);

    // Drops the cached target, overlay and glow and makes a new picture texture; when that
    // fails the old picture texture stays.
    void recreate_textures();
};

namespace present {

// The picture texture, or "SDL error: {}".
morvi::Result<PictureTexture> create_picture_texture(SDL_Renderer* renderer);

// Copies the 384 x 272 frame into the picture texture's left columns.
morvi::Result<void> upload_frame(const PictureTexture& picture,
                                 std::span<const std::uint32_t> frame);

// Clears the window and draws the picture texture from the viewport's source rectangle into
// its destination, with the CRT look when the presenter's `crt` is set.
morvi::Result<void> draw_to_window(Presenter& presenter, SDL_Renderer* renderer,
                                   const Viewport& viewport);

// Uploads the frame (in widescreen: composes and uploads the wide picture) and draws it.
// A failure is reported on standard error the first time in a row, retried with new textures
// up to 150 times in a row, and returned the 151st time.
morvi::Result<void> present_frame(Presenter& presenter, SDL_Renderer* renderer,
                                  const Viewport& viewport, bool widescreen,
                                  std::span<const std::uint32_t> frame, const WidePanels& panels);

}  // namespace present
