// The first-start screen: paths from typed, pasted and dropped text, the path field's input,
// the picture in each status, where the picture lands in the window, and whole runs of the
// screen's loop on a headless window with a dropped disk, Escape and a closed window.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <source_location>
#include <stdexcept>
#include <thread>

#include "morvi/app/errors.hpp"
#include "morvi/app/firstrun.hpp"
#include "morvi/app/present.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/extract/derive.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/testkit/digests.hpp"
#include "morvi/testkit/env.hpp"
#include "morvi/testkit/frame_text.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/png.hpp"
#include "morvi/testkit/tempdir.hpp"
#include "screen_frame.hpp"

namespace fs = std::filesystem;

namespace {

using namespace screen_frame;

// A state shows no status when its status variant holds None; the typing tests use this to see
// whether a message was cleared.
bool shows_nothing(const FirstRunState& state) {
    return std::holds_alternative<firstrun::status::None>(state.status);
}

// A job that never reports while the test holds its sender.
struct HeldJob {
    // While this sender lives, the receiver in state.job gets neither a report nor a closed
    // channel, so the screen treats the job as still running.
    morvi::Sender<FirstRunReport> sender;
    explicit HeldJob(FirstRunState& state) : sender(open(state)) {}
    // Runs from the member initializer, so state.job holds the receiver before the constructor
    // body runs; the sender is handed back to be kept in the object.
    static morvi::Sender<FirstRunReport> open(FirstRunState& state) {
        auto [sender, receiver] = morvi::make_channel<FirstRunReport>();
        state.job = std::move(receiver);
        return std::move(sender);
    }
};

}  // namespace

TEST(NormalizePath, TrimsUnquotesDecodesUrlsAndExpandsHome) {
    // HOME is set and USERPROFILE unset so the tilde cases expand from a known folder.
    const testkit::EnvScope env{{{"HOME", "/home/player"}, {"USERPROFILE", std::nullopt}}};
    struct Case {
        std::string text;
        std::string path;
    };
    const Case cases[] = {
        {"  /games/dreamhop.d64 \t", "/games/dreamhop.d64"},
        {"\"/games/my disk.g64\"", "/games/my disk.g64"},
        {"'\"/x.d64\"'  ", "/x.d64"},
        {"\" '/x.d64' \"", "'/x.d64'"},  // a space ends the run of quotes
        {"''", ""},
        {"file:///games/My%20Disk.d64", "/games/My Disk.d64"},
        {"file://localhost/C:/Games/My%20Disk.d64", "C:/Games/My Disk.d64"},
        {"file://localhostlocalhost/x%2fy%2F.d64", "/x/y/.d64"},
        {"file:///x%2.d64%", "/x%2.d64%"},
        {"file:///%C3%A4%FF.d64", "/\xC3\xA4\xEF\xBF\xBD.d64"},
        {"file:///C:", "/C:"},
        {"FILE:///x%20y", "FILE:///x%20y"},
        {"~/Downloads/x.d64", "/home/player/Downloads/x.d64"},
        {"~x/y.d64", "~x/y.d64"},
        {"/a~/b", "/a~/b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(firstrun::normalize_path(c.text), fs::path(c.path));
    }
    // With neither variable set there is no home to expand, so "~/x.d64" comes back unchanged.
    const testkit::EnvScope no_home{{{"HOME", std::nullopt}, {"USERPROFILE", std::nullopt}}};
    EXPECT_EQ(firstrun::normalize_path("~/x.d64"), fs::path("~/x.d64"));
}

TEST(FilterTypedText, OnlyIntoTheSelectedFieldWithoutControlCharacters) {
    FirstRunState state;
    // A message is set first, so each step can show whether typing cleared it.
    state.status = firstrun::status::Lines{{"NO FILE CHOSEN"}};
    // The default row is not the path field, so the text is dropped and the message stays.
    firstrun::filter_typed_text(state, "abc");
    EXPECT_EQ(state.path_text, "");  // row 0 is selected
    EXPECT_FALSE(shows_nothing(state));

    state.selected = FirstRunRow::PathField;
    // BEL, DEL, the C1 controls U+0085 and U+009F, and the tab are dropped. The no-break space
    // U+00A0 and é are printable and kept.
    firstrun::filter_typed_text(state, "/x\x07y\x7F\xC2\x85\xC2\x9F\xC2\xA0\xC3\xA9\t.d64");
    EXPECT_EQ(state.path_text, "/xy\xC2\xA0\xC3\xA9.d64");
    EXPECT_TRUE(shows_nothing(state));

    // Nothing appended still clears a message.
    state.status = firstrun::status::Lines{{"NO PATH TYPED YET"}};
    // A lone line feed appends nothing, yet the message is still cleared.
    firstrun::filter_typed_text(state, "\n");
    EXPECT_TRUE(shows_nothing(state));

    // While a job runs, typed text is ignored, so the field keeps its earlier value.
    const HeldJob job(state);
    firstrun::filter_typed_text(state, "z");
    EXPECT_EQ(state.path_text, "/xy\xC2\xA0\xC3\xA9.d64");
}

namespace {

// Atomic because the hook is called on the job's worker thread while the test thread reads the
// count.
std::atomic<int> hook_calls{0};

// Counts each call and prints nothing; the test sees the job's failure only through this counter.
void quiet_hook(std::string_view, const std::source_location&) { ++hook_calls; }

// The run's internal-error hook while it lives, as the run installs it, with a quiet hook
// before it; the hook of the test program comes back after.
class RunHook {
public:
    // set_internal_error_hook returns the hook it replaces; that hook is kept for the destructor,
    // and the run's hook is then installed above quiet_hook.
    RunHook() : before_(morvi::set_internal_error_hook(quiet_hook)) {
        main::install_internal_error_hook();
    }
    // Puts back the hook that was active before this object was made.
    ~RunHook() { morvi::set_internal_error_hook(before_); }
    // Copying is deleted so only one object ever restores the earlier hook.
    RunHook(const RunHook&) = delete;
    RunHook& operator=(const RunHook&) = delete;

private:
    morvi::InternalErrorHook before_;
};

}  // namespace

// A job whose thread breaks an invariant or lets an exception out ends that thread alone; the
// screen sees the worker gone and says so.
TEST(FirstStartJob, AnInternalErrorOrAnExceptionEndsOnlyTheJob) {
    // Lives for the whole test, including the waits for the worker's report after the job has
    // ended.
    const RunHook hook;
    // One body breaks an invariant through internal_error; the other lets an exception out of the
    // thread.
    const std::pair<const char*, firstrun::JobBody> cases[] = {
        {"internal error",
         [](morvi::Sender<FirstRunReport>) { morvi::internal_error("candidate list broken"); }},
        {"exception",
         [](morvi::Sender<FirstRunReport>) { throw std::runtime_error("directory listing"); }},
    };
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        const int calls_before = hook_calls.load();
        FirstRunState state;
        // start_job shows Busy with the given text at once and runs the body on a worker.
        firstrun::start_job(state, "SEARCHING THIS COMPUTER", body);
        EXPECT_EQ(state.status, FirstRunStatus(firstrun::status::Busy{"SEARCHING THIS COMPUTER"}));
        // Polls every 10 ms, at most 500 times (about 5 s), until poll_job has dropped the
        // finished job.
        for (int i = 0; i < 500 && state.job; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            firstrun::poll_job(state);
        }
        EXPECT_FALSE(state.job);
        // Both kinds of failure end in the same two-part message, built by status_lines.
        EXPECT_EQ(state.status,
                  FirstRunStatus(firstrun::status::Lines{firstrun::status_lines(
                      "COULD NOT UNPACK THE DISK IMAGE", "RESTART THE GAME AND TRY AGAIN")}));
        // An escaped exception drops the sender while unwinding, before the worker reports
        // it; the hook must stay in place until that report has come.
        for (int i = 0; i < 500 && hook_calls.load() == calls_before; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Exactly one call per case: the failure is reported once and not repeated.
        EXPECT_EQ(hook_calls.load(), calls_before + 1);
    }
}

TEST(AcceptPath, IgnoredWhileAJobRunsElseImportsTheNormalisedPath) {
    testkit::TempDir dir;
    FirstRunState state;
    state.data_folder = dir / "data";
    {
        // The scope limits the held job's life; while it runs, accept_path changes nothing.
        const HeldJob job(state);
        firstrun::accept_path(state, "/elsewhere.d64");
        EXPECT_EQ(state.path_text, "");
    }
    // The sender is gone, but state.job still holds its receiver; resetting it lets accept_path
    // start a new job.
    state.job.reset();
    // The field keeps the text exactly as given, quotes and spaces included; only the import uses
    // the normalised path.
    firstrun::accept_path(state, "  \"" + (dir / "missing.d64").string() + "\"");
    EXPECT_EQ(state.path_text, "  \"" + (dir / "missing.d64").string() + "\"");
    const auto* busy = std::get_if<firstrun::status::Busy>(&state.status);
    ASSERT_NE(busy, nullptr);
    EXPECT_EQ(busy->text, "CHECKING THE DISK IMAGE");
    ASSERT_TRUE(state.job);
    // The worker reports the missing file as status lines.
    morvi::Polled<FirstRunReport> polled;
    // Waits up to about 5 s. A ready value that holds lines is an error report, which is what a
    // missing file must give.
    for (int i = 0; i < 500 && polled.state != morvi::PollState::Ready; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        polled = state.job->poll();
    }
    ASSERT_EQ(polled.state, morvi::PollState::Ready);
    ASSERT_TRUE(polled.value && *polled.value);
    EXPECT_FALSE((*polled.value)->empty());
}

TEST(FirstStartPicture, RowsFieldAndSeparatorWithoutAStatus) {
    FirstRunState state;
    state.selected = FirstRunRow::PathField;
    state.path_text = "/home/player/Downloads/a/rather/long/path/dreamhop.d64";
    Framebuffer fb;
    // The fourth argument drives the busy dots; it is 0 here because no job runs.
    firstrun::draw_screen(fb.view(), state, 1, 0);
    EXPECT_EQ(find(fb, 44, "FIRST START", black), 148);
    EXPECT_EQ(find(fb, 60, "THE GAME NEEDS YOUR DISK IMAGE", white), 72);
    EXPECT_EQ(find(fb, 76, "(.G64 OR .D64)", grey), 136);
    EXPECT_EQ(find(fb, 92, "CHOOSE FILE...", white), 136);
    EXPECT_EQ(find(fb, 116, "OR DROP IT HERE OR TYPE ITS PATH:", grey), 60);
    // The last 33 characters, the cursor after them.
    EXPECT_EQ(read(fb, 56, 132, 34, yellow), "S/A/RATHER/LONG/PATH/DREAMHOP.D64_");
    EXPECT_EQ(find(fb, 148, "SEARCH THIS COMPUTER", white), 112);
    EXPECT_EQ(find(fb, 164, "QUIT", white), 176);
    // The box-drawing characters ├─ and ─┤ end the separator on both sides.
    EXPECT_EQ(read(fb, 40, 172, 2, light_blue), "\xE2\x94\x9C\xE2\x94\x80");
    EXPECT_EQ(read(fb, 328, 172, 2, light_blue), "\xE2\x94\x80\xE2\x94\xA4");
    // The four items are too wide together: PASTE gives way.
    EXPECT_EQ(find(fb, 245, "MOVE", white), 47 + 48 + 6);
    EXPECT_EQ(find(fb, 245, "QUIT", white), 305);
    EXPECT_EQ(find(fb, 245, "PASTE", white), std::nullopt);

    state.selected = FirstRunRow::Search;
    firstrun::draw_screen(fb.view(), state, 1, 0);
    // The selected row gets a ▶ marker, and its text is drawn in black instead of white.
    EXPECT_EQ(read(fb, 57, 148, 1, black), "\xE2\x96\xB6");
    EXPECT_EQ(find(fb, 148, "SEARCH THIS COMPUTER", black), 112);
    // Once the field is no longer selected, the cursor's cell holds a space.
    EXPECT_EQ(read(fb, 56, 132, 34, yellow), "S/A/RATHER/LONG/PATH/DREAMHOP.D64 ");
}

TEST(FirstStartPicture, EachStatusInItsArea) {
    FirstRunState state;
    Framebuffer fb;

    // Lines before the empty line are drawn in yellow and those after it in white, in rows 16
    // pixels apart from y 188.
    state.status = firstrun::status::Lines{
        {"THAT IS NOT A", "DISK IMAGE.", "", "CHOOSE THE .D64", "OR .G64 FILE"}};
    firstrun::draw_screen(fb.view(), state, 0, 0);
    EXPECT_EQ(find(fb, 188, "THAT IS NOT A", yellow), 140);
    EXPECT_EQ(find(fb, 204, "DISK IMAGE.", yellow), 148);
    EXPECT_EQ(find(fb, 220, "CHOOSE THE .D64", white), 132);
    EXPECT_EQ(find(fb, 236, "OR .G64 FILE", white), std::nullopt);  // only three lines

    // A new status replaces the area's earlier lines entirely.
    state.status = firstrun::status::Starting{};
    firstrun::draw_screen(fb.view(), state, 0, 0);
    EXPECT_EQ(find(fb, 188, "STARTING THE GAME", cyan), 124);
    EXPECT_EQ(find(fb, 188, "THAT IS NOT A", yellow), std::nullopt);

    const HeldJob job(state);
    state.selected = FirstRunRow::PathField;
    state.status = firstrun::status::Busy{"CHECKING THE DISK IMAGE"};
    // One more dot every 12 counts, over a 48-count cycle: 11/12 gives 0 dots, 12 gives 1, 35
    // gives 2, 36 gives 3, and 48 wraps back to 0.
    const std::pair<std::uint32_t, const char*> dots[] = {{0, "   "},  {11, "   "}, {12, ".  "},
                                                          {35, ".. "}, {36, "..."}, {48, "   "}};
    for (const auto& [counter, shown] : dots) {
        SCOPED_TRACE(counter);
        firstrun::draw_screen(fb.view(), state, 0, counter);
        EXPECT_EQ(find(fb, 188, "CHECKING THE DISK IMAGE", yellow), 100);
        EXPECT_EQ(read(fb, 180, 204, 3, yellow), shown);
    }
    // A running job: no cursor in the field, and the bar asks the player to wait.
    EXPECT_EQ(read(fb, 56, 132, 1, yellow), " ");
    EXPECT_EQ(find(fb, 245, "PLEASE", black), 149);
    EXPECT_EQ(find(fb, 245, "WAIT", white), 207);

    // Saves the 384×272 picture so the busy screen can be looked at outside the test.
    const auto written =
        testkit::write_png(testkit::picture_folder() / "first_start_busy.png", fb.pixels, 384, 272);
    ASSERT_TRUE(written) << written.error();
}

TEST(FirstStartViewport, WholeScalesOrAFractionalFitCentred) {
    struct Case {
        std::uint8_t scaling;
        std::int64_t w, h;
        Viewport view;
    };
    // Scaling 0 shows the whole 384×272 picture. A 1280×1024 window fits 3× (1152×816), centred at
    // (64, 104). Scalings 1 and 2 show the 384×256 band from y 8. When no whole scale fits, the
    // picture is fitted: 1000×800 gives 1000×667 (256·1000/384 rounded), at y (800−667)/2 = 66. A
    // zero-sized window still gets a 1×1 target.
    const Case cases[] = {
        {0, 1152, 816, {0, 0, 384, 272, 0, 0, 1152, 816}},
        {0, 1280, 1024, {0, 0, 384, 272, 64, 104, 1152, 816}},
        {1, 1152, 816, {0, 8, 384, 256, 0, 24, 1152, 768}},
        {2, 1152, 816, {0, 8, 384, 256, 0, 24, 1152, 768}},
        {2, 1000, 800, {0, 8, 384, 256, 0, 66, 1000, 667}},
        {0, 300, 200, {0, 0, 384, 272, 9, 0, 282, 200}},
        {1, 384, 255, {0, 8, 384, 256, 0, 0, 383, 255}},
        {0, 0, 0, {0, 0, 384, 272, 0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.scaling} << " " << c.w << "x" << c.h);
        EXPECT_EQ(firstrun::screen_viewport(c.scaling, c.w, c.h), c.view);
    }
}

namespace {

// The screen's loop on a window of the dummy video driver with SDL's software renderer.
class FirstStartRun : public testing::Test {
protected:
    // The dummy driver needs no display. The hidden window is twice the 384×272 picture. Events
    // from creating it are flushed so that only the test's pushed events reach the run.
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("morvi test", 0, 0, 768, 544, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        ASSERT_NE(renderer_, nullptr) << SDL_GetError();
        auto texture = present::create_picture_texture(renderer_);
        ASSERT_TRUE(texture) << texture.error();
        presenter_.emplace(renderer_, std::move(*texture));
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    // The presenter holds a texture of the renderer, so it goes first, then the renderer, then the
    // window.
    void TearDown() override {
        presenter_.reset();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // The result is true when a disk was imported into dir_/data and false when the player left;
    // the run reads events the test pushed beforehand.
    morvi::Result<bool> run(std::optional<fs::path> initial = std::nullopt) {
        return firstrun::run_first_start(window_, renderer_, *presenter_, false, 0, dir_ / "data",
                                         std::move(initial));
    }
    // Queues a key-down with only its key code set, to be read by the next run.
    static void push_key(SDL_Keycode key) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = key;
        SDL_PushEvent(&event);
    }
    fs::path write_disk() {
        const auto path = dir_ / "dreamhop.d64";
        const auto written = fileio::write_atomic(path, testkit::game_d64());
        EXPECT_TRUE(written) << written.error();
        return path;
    }

    testkit::TempDir dir_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::optional<Presenter> presenter_;
};

}  // namespace

TEST_F(FirstStartRun, ADroppedDiskIsImportedAndTheScreenReturnsTrue) {
    // The test game's disk matches only the shipped digests; a build with an owner's file would
    // reject it.
    if (!testkit::shipped_digests) GTEST_SKIP() << "built with an owner's digests file";
    const auto disk = write_disk();
    // Keys before the drop move the cursor but start nothing.
    push_key(SDLK_DOWN);
    SDL_Event drop{};
    drop.type = SDL_DROPFILE;
    drop.drop.file = SDL_strdup(("file://" + disk.string()).c_str());
    SDL_PushEvent(&drop);
    const auto result = run();
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(*result);
    // verify_folder lists no problems once the data folder was derived completely.
    EXPECT_TRUE(derive::verify_folder(dir_ / "data").empty());
}

TEST_F(FirstStartRun, TheInitialPathIsImportedAtOnce) {
    if (!testkit::shipped_digests) GTEST_SKIP() << "built with an owner's digests file";
    const auto result = run(write_disk());
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(*result);
    EXPECT_TRUE(derive::verify_folder(dir_ / "data").empty());
}

TEST_F(FirstStartRun, AFileChosenInTheDialogIsImported) {
    if (!testkit::shipped_digests) GTEST_SKIP() << "built with an owner's digests file";
    const auto disk = write_disk();
    const auto bin = dir_ / "bin";
    fs::create_directories(bin);
    {
        std::ofstream chooser(bin / "zenity");
        chooser << "#!/bin/sh\nprintf '%s\\n' '" << disk.string() << "'\n";
    }
    // owner_all includes execute permission, so the script can be run.
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    // PATH is replaced with this folder alone for the test.
    const testkit::EnvScope env{{{"PATH", bin.string()}}};
    // Return on CHOOSE FILE... opens the dialog, and the file chosen there is imported.
    push_key(SDLK_RETURN);
    const auto result = run();
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(*result);
    EXPECT_TRUE(derive::verify_folder(dir_ / "data").empty());
}

TEST_F(FirstStartRun, EscapeQuitAndClosingTheWindowLeaveWithFalse) {
    // Escape on its own ends the run with false.
    push_key(SDLK_ESCAPE);
    auto result = run();
    ASSERT_TRUE(result) << result.error();
    EXPECT_FALSE(*result);

    // QUIT is the fourth row: Up from the first row reaches it.
    push_key(SDLK_UP);
    push_key(SDLK_RETURN);
    result = run();
    ASSERT_TRUE(result) << result.error();
    EXPECT_FALSE(*result);

    // A closed window arrives as SDL_QUIT and also ends the run with false.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    result = run();
    ASSERT_TRUE(result) << result.error();
    EXPECT_FALSE(*result);
    // None of the three runs created the data folder.
    EXPECT_FALSE(fs::exists(dir_ / "data"));
    // Text input is switched off again when the screen is left.
    EXPECT_FALSE(SDL_IsTextInputActive());
}
