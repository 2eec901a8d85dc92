// Output-stage coefficients.
#include "residfp/external_filter.hpp"

#include "residfp/chip_model.hpp"

namespace residfp {

void ExternalFilter::configure(double clock_hz, double high_pass_setting) {
    const double x = clamp_unit(high_pass_setting);
    // Setting 0 gives 10000 and setting 1 gives 1000, so a higher setting shortens the high-pass
    // time constant.
    const double resistor = (1.0 - x) * 9000.0 + 1000.0;
    const double dt = 1.0 / clock_hz;
    // Each coefficient is dt/(dt+RC) in fixed point, rounded by +0.5; at 1 MHz the low-pass is
    // 128/11, about 11.6, so 12.
    low_pass_ = static_cast<std::int32_t>(dt / (dt + 0.00001) * 128.0 + 0.5);
    high_pass_ = static_cast<std::int32_t>(dt / (dt + resistor * 0.00001) * 131072.0 + 0.5);
}

// Clears both the integer and float states.
void ExternalFilter::reset() {
    low_ = 0;
    high_ = 0;
    low_float_ = 0.0f;
    high_float_ = 0.0f;
}

}  // namespace residfp
