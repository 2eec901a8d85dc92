// The frame's own drawing besides the game renderer, once per loop iteration: the legacy scene
// with a busy stage (enemies, shots, items, debris, the player) and the notices of a network game
// waiting at its stage banner. Reports frames per second.
#include <benchmark/benchmark.h>

#include <memory>

#include "morvi/app/main/frame.hpp"
#include "morvi/testkit/store.hpp"

namespace {

void BM_legacy_scene(benchmark::State& st) {
    testkit::install_game();
    GameState s = GameState::new_game();
    s.screen = Screen::InGame;
    s.legacy_model = true;
    s.scroll_x = 64;
    for (int i = 0; i < 8; ++i) {
        const float x = 80.0F + 30.0F * static_cast<float>(i);
        Enemy e;
        e.enemy_type = static_cast<EnemyKind>(i % 5);
        e.x = x;
        e.y = 100.0F;
        e.active = true;
        e.sprite_pointer = 200;
        s.enemies.push_back(e);
        s.projectiles.push_back({x, 60.0F, 1.0F, true, 210, false, 0});
        s.items.push_back({x, 120.0F, 0.0F, false, true});
    }
    for (int i = 0; i < 40; ++i) {
        const float f = static_cast<float>(i);
        s.particles.push_back({70.0F + 7.0F * f, 20.0F + 3.0F * f, 0.0F, 0.0F, true});
    }
    Framebuffer frame;
    for (auto _ : st) {
        main::draw_legacy_scene(s, frame.view());
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    st.SetItemsProcessed(st.iterations());  // frames per second
}
BENCHMARK(BM_legacy_scene);

void BM_notices(benchmark::State& st) {
    auto loop = std::make_unique<main::LoopState>();
    loop->session.emplace();
    loop->session->other_ready = true;
    loop->state.screen = Screen::InGame;
    loop->state.confirm_banner = true;
    loop->state.main = main_line::Restart{restart_phase::Banner{}};
    Framebuffer frame;
    for (auto _ : st) {
        main::draw_notices(*loop, main::game_view_layout, main::Instant{}, frame.view());
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    st.SetItemsProcessed(st.iterations());  // frames per second
}
BENCHMARK(BM_notices);

}  // namespace
