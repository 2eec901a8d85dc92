// SDL's silent audio driver with an open device and its mixer, for the length of a test.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "morvi/audio/device.hpp"

class SilentAudio {
public:
    SilentAudio() {
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        ok_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        EXPECT_TRUE(ok_) << SDL_GetError();
        if (!ok_) return;
        auto opened = audio::open_device({});
        EXPECT_TRUE(opened) << opened.error();
        if (opened) device_ = std::move(*opened);
    }
    ~SilentAudio() {
        device_.reset();
        if (ok_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    SilentAudio(const SilentAudio&) = delete;
    SilentAudio& operator=(const SilentAudio&) = delete;

    audio::Device* device() { return device_.get(); }

private:
    bool ok_ = false;
    std::unique_ptr<audio::Device> device_;
};
