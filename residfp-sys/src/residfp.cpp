// The C entry points over the chip engine.
#include "residfp/residfp.h"

#include <memory>
#include <mutex>
#include <new>

#include "residfp/sid.hpp"

// One chip and the dither counter that its filter tables draw from.
struct ResidFpWrapper {
    // Declared before sid so it is initialised first, since members are constructed in declaration
    // order and sid is built from it.
    std::uint32_t dither_counter = 0;
    residfp::Sid sid{dither_counter};
};

namespace {

// The shared tables of the first chip are built once, before any chip of the process runs,
// so concurrent first calls find them ready.
void warm_up() {
    static std::once_flag once;
    // call_once runs the lambda for one caller while concurrent callers wait; if it throws, the
    // flag stays unset, so a later residfp_create tries again and the exception reaches that
    // call's catch.
    std::call_once(once, [] {
        std::uint32_t counter = 0;
        // The chip is thrown away when the lambda ends; only the work done by setting its model
        // matters.
        auto chip = std::make_unique<residfp::Sid>(counter);
        chip->set_chip_model(residfp::ChipModel::Mos8580);
    });
}

}  // namespace

extern "C" {

// Model 1 selects the 8580 and any other value the 6581; any exception, from warm_up too, yields
// nullptr.
ResidFpWrapper* residfp_create(int32_t model) {
    try {
        warm_up();
        auto wrapper = std::make_unique<ResidFpWrapper>();
        wrapper->sid.set_chip_model(model == 1 ? residfp::ChipModel::Mos8580
                                               : residfp::ChipModel::Mos6581);
        // Ownership passes to the caller, who frees it with residfp_destroy.
        return wrapper.release();
    } catch (...) {
        return nullptr;
    }
}

void residfp_destroy(ResidFpWrapper* handle) { delete handle; }

// Method 0 means Decimate, 2 PassThrough, anything else TwoPassSinc; returns 1 only when the
// engine accepts the parameters.
int32_t residfp_set_sampling_parameters(ResidFpWrapper* handle, double clock, int32_t method,
                                        double rate) {
    residfp::SamplingMethod m = residfp::SamplingMethod::TwoPassSinc;
    if (method == 0) m = residfp::SamplingMethod::Decimate;
    if (method == 2) m = residfp::SamplingMethod::PassThrough;
    try {
        return handle->sid.set_sampling_parameters(clock, m, rate) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

void residfp_reset(ResidFpWrapper* handle) { handle->sid.reset(); }

void residfp_set_filter6581_curve(ResidFpWrapper* handle, double x) {
    handle->sid.set_filter6581_curve(x);
}

void residfp_set_filter6581_range(ResidFpWrapper* handle, double x) {
    handle->sid.set_filter6581_range(x);
}

// Kind 1 means Weak, 2 Strong, any other value Average.
int32_t residfp_set_combined_waveforms(ResidFpWrapper* handle, int32_t kind) {
    residfp::CombinedStrength s = residfp::CombinedStrength::Average;
    if (kind == 1) s = residfp::CombinedStrength::Weak;
    if (kind == 2) s = residfp::CombinedStrength::Strong;
    try {
        handle->sid.set_combined_strength(s);
        return 1;
    } catch (...) {
        return 0;
    }
}

void residfp_set_external_filter(ResidFpWrapper* handle, double x) {
    handle->sid.set_external_filter(x);
}

void residfp_write(ResidFpWrapper* handle, int32_t reg, int32_t value) {
    // Only the low five register bits are kept, so register 0x25 writes register 0x05.
    handle->sid.write(static_cast<std::uint8_t>(reg & 0x1F),
                      static_cast<std::uint8_t>(value & 0xFF));
}

int32_t residfp_clock(ResidFpWrapper* handle, int32_t cycles, int16_t* buffer) {
    // Zero or negative counts return 0 without running the chip.
    if (cycles <= 0) return 0;
    return static_cast<int32_t>(handle->sid.clock(static_cast<std::uint32_t>(cycles), buffer));
}

}  // extern "C"
