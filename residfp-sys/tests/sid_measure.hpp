// Register streams rendered through the chip's C entry points with the default preset, and
// the estimators that turn the output into the figures players compare: filter responses
// from paired renders, levels, harmonics, envelope times and pitch.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

#include "morvi/testkit/signal.hpp"
#include "residfp/residfp.h"

namespace measure {

inline constexpr double clock_hz = 985248.0;
inline constexpr double rate_hz = 44100.0;  // the engine gives exactly this many per second

struct Write {
    std::uint32_t cycle = 0;
    std::uint8_t reg = 0;
    std::uint8_t value = 0;
};

// A register stream; writes at one cycle keep the order in which they were added.
class Stream {
public:
    Stream() {
        // Every stream begins with a test-bit pulse on the three voices.
        for (const int reg : {4, 11, 18}) add_cycle(0, reg, 0x08);
        for (const int reg : {4, 11, 18}) add_cycle(8, reg, 0x00);
    }
    static std::uint32_t cycle_at(double seconds) {
        return static_cast<std::uint32_t>(std::lround(seconds * clock_hz));
    }
    void add(double seconds, int reg, int value) { add_cycle(cycle_at(seconds), reg, value); }
    void add_cycle(std::uint32_t cycle, int reg, int value) {
        writes.push_back({cycle, static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(value)});
    }
    void add_fc(double seconds, int fc) {
        add(seconds, 21, fc & 7);
        add(seconds, 22, fc >> 3);
    }
    std::vector<Write> writes;
};

struct Preset {
    double curve = 0.5;
    double range = 0.5;
    int combined = 2;  // strong
};

// The samples of a stream rendered on a fresh chip for `seconds`.
inline std::vector<double> render(const Stream& stream, double seconds, Preset preset = {}) {
    ResidFpWrapper* chip = residfp_create(0);
    residfp_set_sampling_parameters(chip, clock_hz, 1, rate_hz);
    residfp_reset(chip);
    residfp_set_filter6581_curve(chip, preset.curve);
    residfp_set_filter6581_range(chip, preset.range);
    residfp_set_combined_waveforms(chip, preset.combined);
    residfp_set_external_filter(chip, 1.0);
    auto writes = stream.writes;
    std::stable_sort(writes.begin(), writes.end(),
                     [](const Write& a, const Write& b) { return a.cycle < b.cycle; });
    const std::uint32_t end = Stream::cycle_at(seconds);
    std::vector<double> out;
    out.reserve(static_cast<std::size_t>(seconds * rate_hz) + 16);
    std::vector<std::int16_t> buffer(20000);
    std::uint32_t now = 0;
    const auto run_to = [&](std::uint32_t until) {
        while (now < until) {
            const std::uint32_t n = std::min<std::uint32_t>(until - now, 19656);
            const auto got = residfp_clock(chip, static_cast<std::int32_t>(n), buffer.data());
            out.insert(out.end(), buffer.begin(), buffer.begin() + got);
            now += n;
        }
    };
    for (const auto& w : writes) {
        if (w.cycle >= end) break;
        run_to(w.cycle);
        residfp_write(chip, w.reg, w.value);
    }
    run_to(end);
    residfp_destroy(chip);
    return out;
}

inline std::size_t sample_at(double seconds) {
    return static_cast<std::size_t>(std::lround(std::max(0.0, seconds) * rate_hz));
}

inline std::span<const double> window(const std::vector<double>& x, double from, double to) {
    const std::size_t a = std::min(sample_at(from), x.size());
    const std::size_t b = std::min(sample_at(to), x.size());
    return std::span<const double>(x).subspan(a, b - a);
}

inline double dbfs(double v) { return 20.0 * std::log10(std::max(v, 1e-9) / 32768.0); }

struct Levels {
    double peak = 0.0;
    double rms = 0.0;
    double half_p2p = 0.0;
    double max = 0.0;
    double min = 0.0;
};

inline Levels levels(std::span<const double> x) {
    Levels l;
    if (x.empty()) return l;
    l.max = *std::max_element(x.begin(), x.end());
    l.min = *std::min_element(x.begin(), x.end());
    l.peak = std::max(std::abs(l.max), std::abs(l.min));
    l.half_p2p = (l.max - l.min) / 2.0;
    double mean = 0.0;
    for (const double v : x) mean += v;
    mean /= static_cast<double>(x.size());
    double power = 0.0;
    for (const double v : x) power += (v - mean) * (v - mean);
    l.rms = std::sqrt(power / static_cast<double>(x.size()));
    return l;
}

// ---- Filter responses: H per 1/24-octave band from a filtered and an unfiltered render.

struct Response {
    std::vector<double> hz;  // band centres
    std::vector<double> db;  // H of each band

    // H at a frequency, interpolated in log-frequency.
    double at(double f) const {
        if (f <= hz.front()) return db.front();
        for (std::size_t k = 1; k < hz.size(); ++k) {
            if (hz[k] >= f) {
                const double t = std::log2(f / hz[k - 1]) / std::log2(hz[k] / hz[k - 1]);
                return db[k - 1] + t * (db[k] - db[k - 1]);
            }
        }
        return db.back();
    }
    double mean(double from, double to) const {
        double sum = 0.0;
        int n = 0;
        for (std::size_t k = 0; k < hz.size(); ++k) {
            if (hz[k] >= from && hz[k] <= to) {
                sum += db[k];
                ++n;
            }
        }
        return n > 0 ? sum / n : 0.0;
    }
    // Interpolated log-frequency where H crosses `level` between bands k - 1 and k.
    double crossing(std::size_t k, double level) const {
        const double t = (level - db[k - 1]) / (db[k] - db[k - 1]);
        return hz[k - 1] * std::pow(hz[k] / hz[k - 1], t);
    }
};

inline Response response(std::span<const double> filtered, std::span<const double> plain) {
    constexpr std::size_t frame = 8192;
    const auto pf = testkit::welch_power(filtered, frame, frame / 2);
    const auto pp = testkit::welch_power(plain, frame, frame / 2);
    const double bin_hz = rate_hz / frame;
    Response r;
    for (int k = 0;; ++k) {
        const double centre = 15.0 * std::pow(2.0, k / 24.0);
        if (centre > 20500.0) break;
        const double lo = centre * std::pow(2.0, -1.0 / 48.0);
        const double hi = centre * std::pow(2.0, 1.0 / 48.0);
        double sf = 0.0;
        double sp = 0.0;
        const auto first = static_cast<std::size_t>(std::ceil(lo / bin_hz));
        const auto last = static_cast<std::size_t>(std::floor(hi / bin_hz));
        if (first > last) {
            const auto nearest = static_cast<std::size_t>(std::lround(centre / bin_hz));
            sf = pf[nearest];
            sp = pp[nearest];
        } else {
            for (std::size_t b = first; b <= last && b < pf.size(); ++b) {
                sf += pf[b];
                sp += pp[b];
            }
        }
        r.hz.push_back(centre);
        r.db.push_back(10.0 * std::log10(std::max(sf, 1e-30) / std::max(sp, 1e-30)));
    }
    return r;
}

struct LowPass {
    double passband = 0.0;
    std::optional<double> f3;  // none: no crossing below the top band
    double db16k = 0.0;
};

inline LowPass low_pass(const Response& r) {
    LowPass lp;
    lp.passband = r.mean(25.0, 50.0);
    for (std::size_t k = 1; k < r.hz.size(); ++k) {
        if (r.db[k] < lp.passband - 3.0) {
            lp.f3 = r.crossing(k, lp.passband - 3.0);
            break;
        }
    }
    lp.db16k = r.at(16000.0) - lp.passband;
    return lp;
}

struct BandPass {
    double peak = 0.0;
    double centre = 0.0;
    std::optional<double> lower;
    std::optional<double> upper;
};

inline BandPass band_pass(const Response& r) {
    BandPass bp;
    const auto top =
        static_cast<std::size_t>(std::max_element(r.db.begin(), r.db.end()) - r.db.begin());
    bp.peak = r.db[top];
    const double level = bp.peak - 3.0;
    for (std::size_t k = top; k > 0; --k) {
        if (r.db[k - 1] < level) {
            bp.lower = r.crossing(k, level);
            break;
        }
    }
    for (std::size_t k = top + 1; k < r.hz.size(); ++k) {
        if (r.db[k] < level) {
            bp.upper = r.crossing(k, level);
            break;
        }
    }
    // Vertex of a least-squares parabola of H against log2 f over the bands within 3 dB.
    double s[5] = {};
    double t[3] = {};
    for (std::size_t k = 0; k < r.hz.size(); ++k) {
        if (r.db[k] < level) continue;
        const double x = std::log2(r.hz[k] / r.hz[top]);
        double p = 1.0;
        for (int i = 0; i < 5; ++i, p *= x) {
            s[i] += p;
            if (i < 3) t[i] += p * r.db[k];
        }
    }
    // Normal equations for c0 + c1 x + c2 x^2 (Cramer's rule).
    const double m[3][3] = {{s[0], s[1], s[2]}, {s[1], s[2], s[3]}, {s[2], s[3], s[4]}};
    const auto det3 = [](const double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det3(m);
    double c[3] = {};
    for (int j = 0; j < 3; ++j) {
        double mj[3][3];
        for (int i = 0; i < 3; ++i)
            for (int l = 0; l < 3; ++l) mj[i][l] = l == j ? t[i] : m[i][l];
        c[j] = det3(mj) / d;
    }
    bp.centre = c[2] < 0.0 ? r.hz[top] * std::pow(2.0, -c[1] / (2.0 * c[2])) : r.hz[top];
    return bp;
}

struct HighPass {
    double reference = 0.0;
    std::optional<double> f3;
    double floor = 0.0;
};

inline HighPass high_pass(const Response& r) {
    HighPass hp;
    hp.reference = r.mean(12000.0, 18000.0);
    for (std::size_t k = r.hz.size() - 1; k > 0; --k) {
        if (r.db[k - 1] < hp.reference - 3.0) {
            hp.f3 = r.crossing(k, hp.reference - 3.0);
            break;
        }
    }
    hp.floor = r.mean(50.0, 200.0) - hp.reference;
    return hp;
}

// ---- Filter responses harmonic by harmonic: a steady tone through the filter over the same
// tone unfiltered.

// Power of harmonics 1..count of f0 (index 0 unused): the bins of one Hann-windowed frame of
// 16384 samples, each bin given to its nearest harmonic, so the whole band of +-f0/2 counts and
// the exact output rate does not matter.
inline std::vector<double> harmonic_power(std::span<const double> x, double f0, int count) {
    constexpr std::size_t frame = 16384;
    const auto p = testkit::welch_power(x.first(std::min(frame, x.size())), frame, frame);
    std::vector<double> out(static_cast<std::size_t>(count) + 1, 0.0);
    for (std::size_t k = 1; k < frame / 2; ++k) {
        const auto n = std::lround(static_cast<double>(k) * rate_hz / frame / f0);
        if (n >= 1 && n <= count) out[static_cast<std::size_t>(n)] += p[k];
    }
    return out;
}

// H at the harmonics used, in ascending frequency.
struct HarmonicResponse {
    std::vector<double> hz;
    std::vector<double> db;

    // Where H crosses `level` between entries k - 1 and k, linear in log-frequency.
    double crossing(std::size_t k, double level) const {
        const double t = (db[k - 1] - level) / (db[k - 1] - db[k]);
        return hz[k - 1] * std::pow(hz[k] / hz[k - 1], t);
    }
    std::size_t top() const {
        return static_cast<std::size_t>(std::max_element(db.begin(), db.end()) - db.begin());
    }
};

// `step` 1 uses every harmonic up to `count`, 2 the odd ones only.
inline HarmonicResponse harmonic_response(std::span<const double> filtered,
                                          std::span<const double> plain, double f0, int count,
                                          int step) {
    const auto pf = harmonic_power(filtered, f0, count);
    const auto pp = harmonic_power(plain, f0, count);
    HarmonicResponse r;
    for (int n = 1; n <= count; n += step) {
        const auto i = static_cast<std::size_t>(n);
        r.hz.push_back(n * f0);
        r.db.push_back(10.0 * std::log10(std::max(pf[i], 1e-30) / std::max(pp[i], 1e-30)));
    }
    return r;
}

// A corner as the tables give it: Hz, or one of these marks.
inline constexpr double open_above = 0.0;   // no crossing up to the top harmonic
inline constexpr double open_below = -1.0;  // the first harmonic is already past it

struct TonePeak {
    double db = 0.0;
    double hz = 0.0;
};

struct ToneLowPass {
    double f3 = open_above;
    TonePeak peak;  // re. the passband gain
};

// The -3 dB point re. the passband gain g, going up through the harmonics.
inline ToneLowPass tone_low_pass(const HarmonicResponse& r, double g) {
    ToneLowPass lp;
    for (std::size_t k = 0; k < r.db.size(); ++k) {
        if (r.db[k] < g - 3.0) {
            lp.f3 = k == 0 ? open_below : r.crossing(k, g - 3.0);
            break;
        }
    }
    const auto top = r.top();
    lp.peak = {r.db[top] - g, r.hz[top]};
    return lp;
}

struct ToneBandPass {
    double lower = open_below;
    double upper = open_above;
    TonePeak peak;  // re. unfiltered
};

// The -3 dB points on either side of the largest H.
inline ToneBandPass tone_band_pass(const HarmonicResponse& r) {
    ToneBandPass bp;
    const auto top = r.top();
    bp.peak = {r.db[top], r.hz[top]};
    const double level = r.db[top] - 3.0;
    for (std::size_t k = top; k > 0; --k) {
        if (r.db[k - 1] < level) {
            bp.lower = r.crossing(k, level);
            break;
        }
    }
    for (std::size_t k = top + 1; k < r.db.size(); ++k) {
        if (r.db[k] < level) {
            bp.upper = r.crossing(k, level);
            break;
        }
    }
    return bp;
}

struct ToneHighPass {
    double reference = 0.0;  // mean H from 12 to 18 kHz
    bool flat = true;        // H within 3 dB across that band
    double f3 = open_above;
    double floor = 0.0;  // H at the first harmonic re. the reference
    TonePeak peak;       // re. the reference
};

// The -3 dB point re. the 12-18 kHz level, going up from the first harmonic.
inline ToneHighPass tone_high_pass(const HarmonicResponse& r) {
    ToneHighPass hp;
    double sum = 0.0;
    int n = 0;
    double lo = 1e9;
    double hi = -1e9;
    for (std::size_t k = 0; k < r.db.size(); ++k) {
        if (r.hz[k] >= 12000.0 && r.hz[k] <= 18000.0) {
            sum += r.db[k];
            ++n;
            lo = std::min(lo, r.db[k]);
            hi = std::max(hi, r.db[k]);
        }
    }
    hp.reference = n > 0 ? sum / n : 0.0;
    hp.flat = hi - lo <= 3.0;
    for (std::size_t k = 0; k < r.db.size(); ++k) {
        if (r.db[k] >= hp.reference - 3.0) {
            hp.f3 = k == 0 ? open_below : r.crossing(k, hp.reference - 3.0);
            break;
        }
    }
    hp.floor = r.db.front() - hp.reference;
    const auto top = r.top();
    hp.peak = {r.db[top] - hp.reference, r.hz[top]};
    return hp;
}

// ---- Harmonics: least-squares fit of a constant and k * f0 cosines and sines, k = 1..6.

inline std::array<double, 6> harmonics(std::span<const double> x, double f0) {
    constexpr int n = 13;
    double a[n][n + 1] = {};
    std::array<double, n> basis{};
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double phase = 2.0 * std::numbers::pi * f0 * static_cast<double>(i) / rate_hz;
        basis[0] = 1.0;
        for (int k = 1; k <= 6; ++k) {
            basis[static_cast<std::size_t>(2 * k - 1)] = std::cos(k * phase);
            basis[static_cast<std::size_t>(2 * k)] = std::sin(k * phase);
        }
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c)
                a[r][c] += basis[static_cast<std::size_t>(r)] * basis[static_cast<std::size_t>(c)];
            a[r][n] += basis[static_cast<std::size_t>(r)] * x[i];
        }
    }
    // Gauss-Jordan elimination with partial pivoting.
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int r = col + 1; r < n; ++r)
            if (std::abs(a[r][col]) > std::abs(a[pivot][col])) pivot = r;
        for (int c = 0; c <= n; ++c) std::swap(a[col][c], a[pivot][c]);
        for (int r = 0; r < n; ++r) {
            if (r == col) continue;
            const double f = a[r][col] / a[col][col];
            for (int c = col; c <= n; ++c) a[r][c] -= f * a[col][c];
        }
    }
    std::array<double, 6> amplitude{};
    for (int k = 1; k <= 6; ++k) {
        const double c = a[2 * k - 1][n] / a[2 * k - 1][2 * k - 1];
        const double s = a[2 * k][n] / a[2 * k][2 * k];
        amplitude[static_cast<std::size_t>(k - 1)] = std::hypot(c, s);
    }
    return amplitude;
}

// ---- Envelope: the amplitude of a tone of 12 samples per period over one period.

struct Amplitude {
    std::vector<double> value;
    std::vector<double> time;  // seconds, at the window centre
};

inline Amplitude tone_amplitude(const std::vector<double>& x, double f) {
    Amplitude a;
    const std::size_t n = x.size() < 12 ? 0 : x.size() - 11;
    std::array<std::complex<double>, 12> kernel{};
    for (int m = 0; m < 12; ++m)
        kernel[static_cast<std::size_t>(m)] =
            std::polar(1.0, -2.0 * std::numbers::pi * m * f / rate_hz);
    a.value.resize(n);
    a.time.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::complex<double> sum = 0.0;
        for (std::size_t m = 0; m < 12; ++m) sum += x[i + m] * kernel[m];
        a.value[i] = 2.0 / 12.0 * std::abs(sum);
        a.time[i] = (static_cast<double>(i) + 5.5) / rate_hz;
    }
    return a;
}

// First crossing of `level` at or after `from` seconds, going up or down, interpolated.
inline std::optional<double> first_crossing(const Amplitude& a, double from, double level,
                                            bool up) {
    for (std::size_t i = 1; i < a.value.size(); ++i) {
        if (a.time[i] < from) continue;
        const double p = a.value[i - 1];
        const double q = a.value[i];
        if (up ? (p < level && q >= level) : (p > level && q <= level)) {
            return a.time[i - 1] + (level - p) / (q - p) * (a.time[i] - a.time[i - 1]);
        }
    }
    return std::nullopt;
}

inline double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

inline double median_between(const Amplitude& a, double from, double to) {
    std::vector<double> v;
    for (std::size_t i = 0; i < a.value.size(); ++i)
        if (a.time[i] >= from && a.time[i] <= to) v.push_back(a.value[i]);
    return median(std::move(v));
}

// ---- Pitch: slope of rising zero crossings against their index.

inline double pitch_hz(std::span<const double> x) {
    double mean = 0.0;
    for (const double v : x) mean += v;
    mean /= static_cast<double>(x.size());
    std::vector<double> at;
    for (std::size_t i = 1; i < x.size(); ++i) {
        const double a = x[i - 1] - mean;
        const double b = x[i] - mean;
        if (a < 0.0 && b >= 0.0) at.push_back(static_cast<double>(i - 1) + a / (a - b));
    }
    const double n = static_cast<double>(at.size());
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (std::size_t i = 0; i < at.size(); ++i) {
        const double xi = static_cast<double>(i);
        sx += xi;
        sy += at[i];
        sxx += xi * xi;
        sxy += xi * at[i];
    }
    const double period = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return rate_hz / period;
}

}  // namespace measure
