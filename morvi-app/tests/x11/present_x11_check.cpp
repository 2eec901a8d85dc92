// Presents a frame in a real window (run under Xvfb by present_x11_check.sh), photographs the
// screen with ImageMagick's import and checks that the photograph shows the frame three times
// enlarged, pixel for pixel. Usage: present_x11_check OUTPUT_FOLDER
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "morvi/app/present.hpp"
#include "morvi/render/framebuffer.hpp"
#include "screenshot.hpp"

namespace {

// The window is exactly three times the 384 x 272 frame (1152 = 3 x 384, 816 = 3 x 272), which the
// pixel comparison below relies on to map each window pixel back to one frame pixel.
constexpr int window_w = 1152;
constexpr int window_h = 816;

// The frame fills all 384 x 272 pixels in colour 14, puts a 320 x 200 area in colour 6 at (32,
// 36), and lays sixteen 20-pixel swatches of every palette colour across exactly that area's width
// (16 x 20 = 320), so that colours, edges and text glyphs are all tested.
Framebuffer test_frame() {
    Framebuffer fb;
    framebuffer::fill_rect(fb.view(), 0, 0, 384, 272, C64_PALETTE[14]);
    framebuffer::fill_rect(fb.view(), 32, 36, 320, 200, C64_PALETTE[6]);
    for (unsigned colour = 0; colour < 16; ++colour) {
        framebuffer::fill_rect(fb.view(), 32 + 20 * colour, 190, 20, 30, C64_PALETTE[colour]);
    }
    framebuffer::draw_text(fb.view(), 40, 60, "MORVI IN A REAL WINDOW", C64_PALETTE[1]);
    framebuffer::draw_text(fb.view(), 40, 84, "0123456789 \xE2\x96\xB6\xE2\x98\x85",
                           C64_PALETTE[7]);
    return fb;
}

// Returns 0 only when presenting, the photograph and every compared pixel succeed, and 1
// otherwise.
int run(const std::filesystem::path& out) {
    SDL_Window* window = SDL_CreateWindow("morvi", 0, 0, window_w, window_h, SDL_WINDOW_SHOWN);
    if (!window) {
        std::fprintf(stderr, "no window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) {
        std::fprintf(stderr, "no renderer: %s\n", SDL_GetError());
        return 1;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    int out_w = 0;
    int out_h = 0;
    // The viewport is computed from the renderer's real output size rather than the requested
    // window size, and both are printed so a failing log shows what SDL chose.
    SDL_GetRendererOutputSize(renderer, &out_w, &out_h);
    std::printf("renderer %s, output %d x %d\n", info.name, out_w, out_h);

    const auto frame = test_frame();
    const WidePanels panels;
    int status = 0;
    {
        auto picture = present::create_picture_texture(renderer);
        if (!picture) {
            std::fprintf(stderr, "%s\n", picture.error().c_str());
            return 1;
        }
        Presenter presenter(renderer, std::move(*picture));
        const auto viewport = Viewport::compute(0, false, static_cast<std::uint32_t>(out_w),
                                                static_cast<std::uint32_t>(out_h), false);
        // A few frames, so that the window is mapped and shown before the photograph.
        for (int i = 0; i < 25; ++i) {
            SDL_Event event;
            // Draining the queue lets SDL handle the window's own events between frames.
            while (SDL_PollEvent(&event)) {
            }
            const auto shown =
                present::present_frame(presenter, renderer, viewport, false, frame.pixels, panels);
            if (!shown) {
                std::fprintf(stderr, "present failed: %s\n", shown.error().c_str());
                status = 1;
                break;
            }
            SDL_RenderPresent(renderer);
            SDL_Delay(20);
        }

        const auto png = out / "present_x11.png";
        // The photograph is taken only when every frame was presented.
        const auto shot = status == 0 ? photograph_window(png, window_w, window_h) : std::nullopt;
        if (status == 0 && !shot) {
            std::fprintf(stderr, "screenshot failed\n");
            status = 1;
        }
        if (status == 0) {
            // photograph_window returns bytes only when their count is exactly window_w x window_h
            // x 3, so the indexing below stays in bounds.
            const std::vector<unsigned char>& bytes = *shot;
            std::size_t wrong = 0;
            for (std::size_t y = 0; y < window_h; ++y) {
                for (std::size_t x = 0; x < window_w; ++x) {
                    // Each frame pixel covers a 3 x 3 block; window pixel (100, 50) reads frame
                    // pixel 16 x 384 + 33 = 6177.
                    const std::uint32_t want = frame.pixels[(y / 3) * 384 + x / 3];
                    const unsigned char* got = &bytes[(y * window_w + x) * 3];
                    // The packed frame colour's bits 16-23, 8-15 and 0-7 are compared with the
                    // photograph's R, G and B bytes; the top byte is ignored.
                    if (got[0] != ((want >> 16) & 0xFF) || got[1] != ((want >> 8) & 0xFF) ||
                        got[2] != (want & 0xFF)) {
                        ++wrong;
                    }
                }
            }
            std::printf("%zu of %d pixels differ from the frame\n", wrong, window_w * window_h);
            // A single differing pixel fails the check.
            if (wrong != 0) status = 1;
        }
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // A usage error exits with 2, kept apart from the 1 of a failed check.
    if (argc != 2) {
        std::fprintf(stderr, "usage: present_x11_check OUTPUT_FOLDER\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    const int status = run(argv[1]);
    SDL_Quit();
    return status;
}
