/* Plain C interface to one emulated SID chip per handle. Every chip keeps its own dither
 * counter, so chips never influence one another's samples. A handle is used by one thread
 * at a time. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ResidFpWrapper ResidFpWrapper;

/* model 1: MOS 8580, any other value: MOS 6581. Null when the chip cannot be made. */
ResidFpWrapper* residfp_create(int32_t model);
/* Null is accepted and ignored. */
void residfp_destroy(ResidFpWrapper* handle);
/* method 0: decimation, 1: two-pass sinc resampling, 2: no resampling (one sample per
 * cycle), any other value as 1. Returns 1 on success, 0 when the rates are refused (the
 * chip keeps its previous parameters). */
int32_t residfp_set_sampling_parameters(ResidFpWrapper* handle, double clock, int32_t method,
                                        double rate);
void residfp_reset(ResidFpWrapper* handle);
/* x is clamped to 0..1 (not a number counts as 0). */
void residfp_set_filter6581_curve(ResidFpWrapper* handle, double x);
void residfp_set_filter6581_range(ResidFpWrapper* handle, double x);
/* kind 0: average, 1: weak, 2: strong, any other value as 0. Returns 1. */
int32_t residfp_set_combined_waveforms(ResidFpWrapper* handle, int32_t kind);
/* x clamped to 0..1 sets the output stage's high-pass resistor: (1 - x) * 9000 + 1000 Ohm. */
void residfp_set_external_filter(ResidFpWrapper* handle, double x);
/* register is taken modulo 32, value modulo 256. */
void residfp_write(ResidFpWrapper* handle, int32_t reg, int32_t value);
/* Runs the chip for `cycles` cycles (none when negative) and stores the samples produced;
 * `buffer` must hold ceil(cycles * rate / clock) + 1 samples (`cycles` samples without
 * resampling). Returns the number stored. */
int32_t residfp_clock(ResidFpWrapper* handle, int32_t cycles, int16_t* buffer);

#ifdef __cplusplus
}
#endif
