// Elementary functions from +, -, * and / only, so that tables built from them come out bit
// for bit the same with every compiler and C library (the platform's exp, log and sin may
// round differently).
#pragma once

#include <cmath>

namespace residfp::det {

inline constexpr double pi = 3.14159265358979323846;
inline constexpr double ln2 = 0.69314718055994530942;

// e^x for |x| < 700.
inline double exp(double x) {
    const double k = std::floor(x / ln2 + 0.5);  // floor is exact
    const double r = x - k * ln2;                // |r| <= ln2 / 2
    double term = 1.0;
    double sum = 1.0;
    for (int n = 1; n <= 18; ++n) {
        term = term * r / n;
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(k));  // scaling by a power of 2 is exact
}

// Natural logarithm for x > 0.
inline double log(double x) {
    int e = 0;
    double m = std::frexp(x, &e);  // x = m * 2^e, m in [0.5, 1): exact
    if (m < 0.70710678118654752440) {
        m *= 2.0;
        --e;
    }
    // log(m) = 2 atanh(z) with z = (m - 1) / (m + 1), |z| < 0.172
    const double z = (m - 1.0) / (m + 1.0);
    const double z2 = z * z;
    double power = z;
    double sum = 0.0;
    for (int n = 1; n <= 41; n += 2) {
        sum += power / n;
        power *= z2;
    }
    return 2.0 * sum + e * ln2;
}

// sin(pi * t).
inline double sin_pi(double t) {
    double r = t - 2.0 * std::floor(t * 0.5);  // [0, 2)
    if (r > 1.0) r -= 2.0;                     // (-1, 1]
    if (r > 0.5) r = 1.0 - r;                  // sin(pi (1 - r)) = sin(pi r)
    if (r < -0.5) r = -1.0 - r;
    const double x = r * pi;  // |x| <= pi / 2
    const double x2 = x * x;
    double term = x;
    double sum = x;
    for (int n = 1; n <= 11; ++n) {
        term = -term * x2 / ((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

inline double sqrt(double x) { return std::sqrt(x); }  // IEEE square root is exact-rounded

}  // namespace residfp::det
