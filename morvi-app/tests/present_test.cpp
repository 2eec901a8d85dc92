// The presented picture read back from SDL's software renderer on a headless window: sharp
// whole-number and pre-scaled copies, borders, the CRT overlay, the texture caches and the
// counting of failed frames.
#include "morvi/app/present.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "morvi/base/internal_error.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/testkit/png.hpp"

namespace {

// ARGB values with full alpha, in the same ARGB8888 layout the renderer is read back in, so pixels
// compare directly.
constexpr std::uint32_t black = 0xFF000000;
constexpr std::uint32_t white = 0xFFFFFFFF;

// A window of the dummy video driver with SDL's software renderer: no display needed, and
// every pixel of the output can be read back exactly.
class Window {
public:
    // A failed create is recorded as a test failure but construction goes on with a null member;
    // the destructor's null checks cover that case.
    Window(int width, int height) {
        window_ = SDL_CreateWindow("morvi test", 0, 0, width, height, SDL_WINDOW_HIDDEN);
        EXPECT_NE(window_, nullptr) << SDL_GetError();
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        EXPECT_NE(renderer_, nullptr) << SDL_GetError();
    }
    ~Window() {
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    SDL_Renderer* renderer() const { return renderer_; }

    // Writes the renderer's output size into width and height, then reads every pixel as ARGB8888
    // with a pitch of width times four bytes.
    std::vector<std::uint32_t> read(int& width, int& height) const {
        SDL_GetRendererOutputSize(renderer_, &width, &height);
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) *
                                          static_cast<std::size_t>(height));
        EXPECT_EQ(SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                                       width * 4),
                  0)
            << SDL_GetError();
        return pixels;
    }

private:
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

class Present : public testing::Test {
protected:
    // The dummy driver is chosen before SDL_Init so that video starts without a display; SDL is
    // started and stopped for each test, so every Window, being local to the test body, is
    // destroyed before TearDown calls SDL_Quit.
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    void TearDown() override { SDL_Quit(); }

    // Builds the picture texture on the given renderer and moves it into a new Presenter that
    // draws with the same renderer.
    static Presenter presenter_for(SDL_Renderer* renderer) {
        auto picture = present::create_picture_texture(renderer);
        EXPECT_TRUE(picture) << picture.error();
        return Presenter(renderer, std::move(*picture));
    }
};

// Every frame pixel different from its neighbours, so a shifted or stretched copy shows.
Framebuffer pattern_frame() {
    // Red holds x modulo 256, green holds y, and blue adds 128 for x of 256 and more, plus (x + y)
    // modulo 97; for example x 10 and x 266 on one row share red 10 but get blue 10 + y and 128 +
    // (10 + y + 78) modulo 97, which differ, and blue never exceeds 128 + 96 = 224, so it fits its
    // byte.
    Framebuffer fb;
    for (std::size_t y = 0; y < 272; ++y) {
        for (std::size_t x = 0; x < 384; ++x) {
            fb.pixels[y * 384 + x] = 0xFF000000u | static_cast<std::uint32_t>(x % 256) << 16 |
                                     static_cast<std::uint32_t>(y) << 8 |
                                     static_cast<std::uint32_t>((x / 256) * 128 + (x + y) % 97);
        }
    }
    return fb;
}

// Four flat quarters, so that smooth scaling leaves their insides exact.
Framebuffer quarters_frame() {
    Framebuffer fb;
    // Each quarter is 192 by 136, half of the 384 by 272 frame each way.
    framebuffer::fill_rect(fb.view(), 0, 0, 192, 136, C64_PALETTE[2]);
    framebuffer::fill_rect(fb.view(), 192, 0, 192, 136, C64_PALETTE[5]);
    framebuffer::fill_rect(fb.view(), 0, 136, 192, 136, C64_PALETTE[6]);
    framebuffer::fill_rect(fb.view(), 192, 136, 192, 136, C64_PALETTE[7]);
    return fb;
}

Framebuffer white_frame() {
    Framebuffer fb;
    std::fill(fb.pixels.begin(), fb.pixels.end(), white);
    return fb;
}

std::uint32_t rgb(int r, int g, int b) {
    return 0xFF000000u | static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 |
           static_cast<std::uint32_t>(b);
}

const WidePanels no_panels;

}  // namespace

// The texture is 480 wide although a frame is 384, which leaves room for the 480 by 272 widescreen
// picture composed in the last test.
TEST_F(Present, PictureTextureIs480By272StreamingArgbWithNearestScaling) {
    Window window(384, 272);
    auto picture = present::create_picture_texture(window.renderer());
    ASSERT_TRUE(picture) << picture.error();
    Uint32 format = 0;
    int access = 0;
    int w = 0;
    int h = 0;
    ASSERT_EQ(SDL_QueryTexture(picture->texture.get(), &format, &access, &w, &h), 0);
    EXPECT_EQ(format, SDL_PIXELFORMAT_ARGB8888);
    EXPECT_EQ(access, SDL_TEXTUREACCESS_STREAMING);
    EXPECT_EQ(w, 480);
    EXPECT_EQ(h, 272);
    // Starts at linear so that only a query that really reports nearest passes.
    SDL_ScaleMode mode = SDL_ScaleModeLinear;
    ASSERT_EQ(SDL_GetTextureScaleMode(picture->texture.get(), &mode), 0);
    EXPECT_EQ(mode, SDL_ScaleModeNearest);
}

TEST_F(Present, WholeNumberScaleIsCopiedPixelForPixelInsideBlackBorders) {
    struct Case {
        std::uint8_t scaling;
        bool in_game;
        int out_w, out_h;
    };
    const Case cases[] = {
        {0, false, 1152, 816},   // the whole frame three times, no border
        {1, false, 1920, 1080},  // rows 8..263 four times with side borders
        {1, true, 1920, 1080},   // the play area five times
        {0, false, 1280, 720},   // two times, centred both ways
    };
    const auto frame = pattern_frame();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.scaling} << " " << c.out_w << "x" << c.out_h);
        Window window(c.out_w, c.out_h);
        auto presenter = presenter_for(window.renderer());
        const auto v = Viewport::compute(c.scaling, c.in_game, static_cast<std::uint32_t>(c.out_w),
                                         static_cast<std::uint32_t>(c.out_h), false);
        ASSERT_TRUE(present::present_frame(presenter, window.renderer(), v, false, frame.pixels,
                                           no_panels));
        // An exact whole multiple goes straight from the picture texture to the window without an
        // intermediate texture.
        EXPECT_FALSE(presenter.target_cache);  // straight copy, no pre-scale target

        int w = 0;
        int h = 0;
        const auto shown = window.read(w, h);
        // The whole-number factor, for example 1152 / 384 = 3 in the first case; each source pixel
        // then fills a k by k block.
        const auto k = v.dst_w / v.src_w;
        std::size_t wrong = 0;
        for (std::uint32_t y = 0; y < static_cast<std::uint32_t>(h); ++y) {
            for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(w); ++x) {
                std::uint32_t expected = black;
                if (x >= v.dst_x && x < v.dst_x + v.dst_w && y >= v.dst_y &&
                    y < v.dst_y + v.dst_h) {
                    // Maps a window pixel back to its frame pixel: with k = 2 in the last case,
                    // window column 256 + 9 gives source column src_x + 4, and src_y shifts rows
                    // when only rows 8..263 are shown.
                    const auto fx = static_cast<std::uint32_t>(v.src_x) + (x - v.dst_x) / k;
                    const auto fy = static_cast<std::uint32_t>(v.src_y) + (y - v.dst_y) / k;
                    expected = frame.pixels[fy * 384 + fx];
                }
                if (shown[y * static_cast<std::uint32_t>(w) + x] != expected) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// The pre-scale step is the smallest whole factor that reaches the destination: 1000 by 700 needs
// 2.6, so the target is three times 384 by 272, that is 1152 by 816; with scaling 2 it is three
// times a 256-row source, 1152 by 768; and a window smaller than the frame keeps factor one, 384
// by 272.
TEST_F(Present, OtherSizesArePreScaledByWholeStepsThenScaledSmoothly) {
    struct Case {
        const char* name;
        int out_w, out_h;
        Viewport v;
        std::uint32_t target_w, target_h;
    };
    const Case cases[] = {
        // 2.6 times: a three-times target, shrunk smoothly into the destination.
        {"1000 x 700", 1000, 700, {0, 0, 384, 272, 0, 0, 1000, 700}, 1152, 816},
        {"fill", 1000, 700, Viewport::compute(2, false, 1000, 700, false), 1152, 768},
        {"smaller than the frame", 300, 200, Viewport::compute(0, false, 300, 200, false), 384,
         272},
    };
    const auto frame = quarters_frame();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window window(c.out_w, c.out_h);
        auto presenter = presenter_for(window.renderer());
        const Viewport& v = c.v;
        ASSERT_TRUE(present::present_frame(presenter, window.renderer(), v, false, frame.pixels,
                                           no_panels));
        ASSERT_TRUE(presenter.target_cache);
        EXPECT_EQ(presenter.target_cache->width, c.target_w);
        EXPECT_EQ(presenter.target_cache->height, c.target_h);
        SDL_Texture* const target = presenter.target_cache->texture.get();

        int w = 0;
        int h = 0;
        const auto shown = window.read(w, h);
        const auto at = [&](std::uint32_t x, std::uint32_t y) {
            return shown[y * static_cast<std::uint32_t>(w) + x];
        };
        // The middle of each quarter keeps its colour exactly; outside the destination is black.
        const std::uint32_t qx = v.dst_w / 4;
        const std::uint32_t qy = v.dst_h / 4;
        // The quarter points lie far from the colour edges, which smooth scaling blurs; at a
        // 1000-wide destination they are columns 250 and 750 past dst_x.
        EXPECT_EQ(at(v.dst_x + qx, v.dst_y + qy), C64_PALETTE[2]);
        EXPECT_EQ(at(v.dst_x + 3 * qx, v.dst_y + qy), C64_PALETTE[5]);
        EXPECT_EQ(at(v.dst_x + qx, v.dst_y + 3 * qy), C64_PALETTE[6]);
        EXPECT_EQ(at(v.dst_x + 3 * qx, v.dst_y + 3 * qy), C64_PALETTE[7]);
        if (v.dst_y > 0) {
            EXPECT_EQ(at(v.dst_x + qx, v.dst_y - 1), black);
        }
        if (v.dst_x > 0) {
            EXPECT_EQ(at(v.dst_x - 1, v.dst_y + qy), black);
        }

        // The next frame at the same size reuses the target.
        ASSERT_TRUE(present::present_frame(presenter, window.renderer(), v, false, frame.pixels,
                                           no_panels));
        // The same texture pointer shows that the target was kept, not destroyed and created again
        // at the same size.
        EXPECT_EQ(presenter.target_cache->texture.get(), target);
    }
}

// The first case is 384 rows out of a 256-row source: the middle stays full white while the
// vignette darkens a corner to 145 and a point part way out to 248; the second is 1360 / 272 = 5
// times, where three neighbouring columns each favour one colour channel and row 680, off the
// middle of its source row, is darker than row 682.
TEST_F(Present, CrtOverlayIsMultipliedOverTheSmoothPicture) {
    // A white frame shows the overlay itself: white picture plus glow stays white, and
    // multiplying the overlay onto white gives the overlay.
    struct Probe {
        std::uint32_t x, y, expected;
    };
    struct Case {
        const char* name;
        std::uint8_t scaling;
        int out_w, out_h;
        std::vector<Probe> probes;
    };
    const std::vector<Case> cases = {
        // 1.5 times the source height: no scan lines or mask, only the vignette.
        {"t = 0",
         2,
         576,
         384,
         {{288, 192, rgb(255, 255, 255)},
          {2, 2, rgb(145, 145, 145)},
          {100, 200, rgb(248, 248, 248)}}},
        // Five times: full scan lines and mask. Row 682 is the middle of a source row.
        {"t = 1",
         0,
         1920,
         1360,
         {{960, 682, rgb(255, 209, 209)},
          {961, 682, rgb(209, 255, 209)},
          {962, 682, rgb(209, 209, 255)},
          {960, 680, rgb(176, 144, 144)},
          {100, 100, rgb(102, 124, 102)}}},
    };
    const auto frame = white_frame();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window window(c.out_w, c.out_h);
        auto presenter = presenter_for(window.renderer());
        presenter.crt = true;
        const auto v = Viewport::compute(c.scaling, false, static_cast<std::uint32_t>(c.out_w),
                                         static_cast<std::uint32_t>(c.out_h), false);
        ASSERT_TRUE(present::present_frame(presenter, window.renderer(), v, false, frame.pixels,
                                           no_panels));
        ASSERT_TRUE(presenter.overlay_cache);
        // The overlay remembers the viewport it was built for; the next test shows that a
        // different viewport is what makes it rebuild.
        EXPECT_EQ(presenter.overlay_cache->viewport, v);
        EXPECT_TRUE(presenter.glow);

        int w = 0;
        int h = 0;
        const auto shown = window.read(w, h);
        for (const auto& p : c.probes) {
            SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
            EXPECT_EQ(shown[p.y * static_cast<std::uint32_t>(w) + p.x], p.expected);
        }
        // The picture texture is back to sharp scaling for the loops that draw it plainly.
        SDL_ScaleMode mode = SDL_ScaleModeLinear;
        // Started at linear so that the check fails unless the query writes nearest.
        SDL_GetTextureScaleMode(presenter.picture.texture.get(), &mode);
        EXPECT_EQ(mode, SDL_ScaleModeNearest);
    }
}

TEST_F(Present, CrtOverlayIsRebuiltOnlyWhenTheViewportChanges) {
    Window window(1152, 816);
    auto presenter = presenter_for(window.renderer());
    presenter.crt = true;
    const auto frame = pattern_frame();
    const auto big = Viewport::compute(0, false, 1152, 816, false);
    const auto small = Viewport::compute(0, false, 800, 600, false);

    ASSERT_TRUE(
        present::present_frame(presenter, window.renderer(), big, false, frame.pixels, no_panels));
    SDL_Texture* const first = presenter.overlay_cache->texture.get();
    SDL_Texture* const glow = presenter.glow.get();
    ASSERT_TRUE(
        present::present_frame(presenter, window.renderer(), big, false, frame.pixels, no_panels));
    EXPECT_EQ(presenter.overlay_cache->texture.get(), first);

    ASSERT_TRUE(present::present_frame(presenter, window.renderer(), small, false, frame.pixels,
                                       no_panels));
    EXPECT_EQ(presenter.overlay_cache->viewport, small);
    SDL_Texture* const second = presenter.overlay_cache->texture.get();
    EXPECT_NE(second, first);
    ASSERT_TRUE(present::present_frame(presenter, window.renderer(), small, false, frame.pixels,
                                       no_panels));
    EXPECT_EQ(presenter.overlay_cache->texture.get(), second);
    EXPECT_EQ(presenter.glow.get(), glow);  // the glow is made once

    // Drops every cached texture and the glow but keeps a working picture texture, so presenting
    // can go on at once.
    presenter.recreate_textures();
    EXPECT_FALSE(presenter.overlay_cache);
    EXPECT_FALSE(presenter.target_cache);
    EXPECT_FALSE(presenter.glow);
    EXPECT_TRUE(presenter.picture.texture);
    ASSERT_TRUE(present::present_frame(presenter, window.renderer(), small, false, frame.pixels,
                                       no_panels));
    // The glow is made again on the first present after recreation.
    EXPECT_TRUE(presenter.glow);
}

TEST_F(Present, OneFailedFrameIsReportedOnceAndTheNextFramePresents) {
    // The picture belongs to another renderer, so drawing it fails; the recreated picture
    // belongs to the window's renderer and works.
    Window window(1152, 816);
    Window other(384, 272);
    auto foreign = present::create_picture_texture(other.renderer());
    ASSERT_TRUE(foreign);
    Presenter presenter(window.renderer(), std::move(*foreign));
    const auto frame = pattern_frame();
    const auto v = Viewport::compute(0, false, 1152, 816, false);

    testing::internal::CaptureStderr();
    // The first frame fails because the picture belongs to another renderer, yet present_frame
    // returns true and counts the failure; the picture is recreated on the window's renderer, so
    // the second frame succeeds and sets the count back to zero.
    EXPECT_TRUE(
        present::present_frame(presenter, window.renderer(), v, false, frame.pixels, no_panels));
    EXPECT_EQ(presenter.failed_frames, 1u);
    EXPECT_TRUE(
        present::present_frame(presenter, window.renderer(), v, false, frame.pixels, no_panels));
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(presenter.failed_frames, 0u);
    // rfind at position 0 returning 0 means the output starts with this prefix.
    EXPECT_EQ(printed.rfind("morvi-app: a frame could not be drawn (", 0), 0u) << printed;
    EXPECT_NE(printed.find("), trying again\n"), std::string::npos) << printed;
    // The only newline is the last character, so exactly one line was printed for the one failure.
    EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;  // one line

    int w = 0;
    int h = 0;
    const auto shown = window.read(w, h);
    // At three times, source pixel x 200, y 100 covers window columns 600..602 and rows 300..302;
    // the probe takes the middle one, 601 and 301, in a window 1152 wide.
    EXPECT_EQ(shown[(3 * 100 + 1) * 1152 + 3 * 200 + 1], frame.pixels[100 * 384 + 200]);
}

TEST_F(Present, The151stFailureInARowEndsTheLoopWithItsText) {
    // Textures are made through the other renderer, so every retry fails again.
    Window window(1152, 816);
    Window other(384, 272);
    auto presenter = presenter_for(other.renderer());
    const auto frame = pattern_frame();
    const auto v = Viewport::compute(0, false, 1152, 816, false);

    testing::internal::CaptureStderr();
    // Failures 1 to 150 are each tolerated: present_frame returns true and the count rises by one
    // every time.
    for (int n = 1; n <= 150; ++n) {
        ASSERT_TRUE(
            present::present_frame(presenter, window.renderer(), v, false, frame.pixels, no_panels))
            << "failure " << n;
        ASSERT_EQ(presenter.failed_frames, static_cast<std::uint32_t>(n));
    }
    SDL_Texture* const picture = presenter.picture.texture.get();
    const auto last =
        present::present_frame(presenter, window.renderer(), v, false, frame.pixels, no_panels);
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(last);
    EXPECT_FALSE(last.error().empty());
    EXPECT_NE(printed.find(last.error()), std::string::npos) << printed;
    EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;  // reported once only
    EXPECT_EQ(presenter.failed_frames, 151u);
    // The picture pointer is the one from before the 151st frame, so that failure ended the loop
    // without recreating the texture again.
    EXPECT_EQ(presenter.picture.texture.get(), picture);  // nothing recreated the last time
}

TEST_F(Present, UploadOfAShortFrameIsAnInternalError) {
    Window window(384, 272);
    auto presenter = presenter_for(window.renderer());
    // One row short of 384 by 272 pixels; upload must throw instead of reading past the end.
    const std::vector<std::uint32_t> short_frame(384 * 271, white);
    EXPECT_THROW((void)present::upload_frame(presenter.picture, short_frame), morvi::InternalError);
}

// Writes test-pictures/present_crt.png: a frame of text and colour bars presented three
// times with the CRT look, as read back from the renderer, for a person to look at.
TEST_F(Present, PictureOfTheCrtLookForAPerson) {
    Window window(1152, 816);
    auto presenter = presenter_for(window.renderer());
    presenter.crt = true;
    Framebuffer fb;
    framebuffer::fill_rect(fb.view(), 0, 0, 384, 272, C64_PALETTE[14]);
    framebuffer::fill_rect(fb.view(), 32, 36, 320, 200, C64_PALETTE[6]);
    // Sixteen bars of 20 columns run from x 32 to 352, exactly the width of the inner rectangle.
    for (unsigned colour = 0; colour < 16; ++colour) {
        framebuffer::fill_rect(fb.view(), 32 + 20 * colour, 180, 20, 40, C64_PALETTE[colour]);
    }
    framebuffer::draw_text(fb.view(), 40, 60, "MORVI PRESENTS", C64_PALETTE[1]);
    framebuffer::draw_text(fb.view(), 40, 76, "SCAN LINES, MASK AND GLOW", C64_PALETTE[7]);
    const auto v = Viewport::compute(0, false, 1152, 816, false);
    ASSERT_TRUE(
        present::present_frame(presenter, window.renderer(), v, false, fb.pixels, no_panels));
    int w = 0;
    int h = 0;
    const auto shown = window.read(w, h);
    const auto path = testkit::picture_folder() / "present_crt.png";
    const auto written =
        testkit::write_png(path, shown, static_cast<std::size_t>(w), static_cast<std::size_t>(h));
    ASSERT_TRUE(written) << written.error();
}

// In widescreen the texture gets the composed 480 x 272 picture: side panels inserted beside
// the playfield, black bars beside the rows above and below it, and the status line's groups
// spread out.
TEST_F(Present, WidescreenUploadsTheComposedWidePicture) {
    const auto frame = pattern_frame();
    WidePanels panels;
    std::fill(panels.left.begin(), panels.left.end(), C64_PALETTE[5]);
    std::fill(panels.right.begin(), panels.right.end(), C64_PALETTE[7]);
    panels.hud_groups = {{1, 5}, {8, 12}, {20, 25}};
    panels.background = C64_PALETTE[2];
    Window window(960, 544);
    auto presenter = presenter_for(window.renderer());
    // With widescreen on, the source is the 480-wide composed picture and the destination is 960,
    // two times.
    const auto v = Viewport::compute(0, true, 960, 544, true);
    ASSERT_EQ(v.src_w, 480u);
    ASSERT_EQ(v.dst_w, 960u);
    ASSERT_TRUE(
        present::present_frame(presenter, window.renderer(), v, true, frame.pixels, panels));

    WidePicture expected;
    wide::compose_picture(expected, frame.pixels, panels);
    EXPECT_EQ(presenter.wide_picture.pixels, expected.pixels);
    // The probes pin the layout: left panel colour at column 40, right at 439, and the 384-column
    // frame starting at column 48 on row 10, with black just before it, since 480 - 384 leaves 48
    // on each side.
    EXPECT_EQ(expected.pixels[100 * 480 + 40], C64_PALETTE[5]);
    EXPECT_EQ(expected.pixels[100 * 480 + 439], C64_PALETTE[7]);
    EXPECT_EQ(expected.pixels[10 * 480 + 47], black);
    EXPECT_EQ(expected.pixels[10 * 480 + 48], frame.pixels[10 * 384]);
    EXPECT_EQ(expected.pixels[40 * 480 + 47], C64_PALETTE[2]);
    int w = 0;
    int h = 0;
    const auto shown = window.read(w, h);
    std::size_t wrong = 0;
    for (std::size_t y = 0; y < 544; ++y) {
        for (std::size_t x = 0; x < 960; ++x) {
            // At two times each composed pixel fills a 2 by 2 block, so window pixel x, y shows
            // picture pixel x / 2, y / 2.
            if (shown[y * 960 + x] != expected.pixels[(y / 2) * 480 + x / 2]) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0u);
}
