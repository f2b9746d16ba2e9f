#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

/**
    The response curves a graph control view draws: for one curve slot (0 to 9) the
    magnitude in dB and the phase in radians of the filter its band values describe,
    at one frequency per plot column (20 Hz to 20 kHz, logarithmic).

    Slots: 0 parametric equaliser, 1 high shelf, 2 low shelf, 3 first-order all-pass,
    4 second-order all-pass (biquads at 48 kHz), 5 high-pass and 6 low-pass crossover
    (Butterworth, Linkwitz-Riley or Bessel sections designed at 96 kHz), 7 graphic
    equaliser on the third-octave centres, 8 a Kaiser-windowed FIR design and 9 a
    loaded FIR. The curves are for display only; slot 7 writes its fixed centre
    frequencies back into the band set.

    Works on plain arrays (no window, no model), so it runs anywhere. Pure functions
    apart from the caller's arrays.
*/
namespace VGraphResponse
{
constexpr int numKinds = 12;
constexpr int maxBands = 32;
constexpr int maxTaps = 4096;
constexpr int numTapCounts = 13;

/** The FIR tap counts by tap-table index. */
extern const int firTapCounts[numTapCounts];

/** Band values of one slot by kind: 0 gain dB, 1 frequency Hz, 2 bandwidth octaves,
    3 crossover order index, 4 all-pass phase degrees, 5 bypass, 6 crossover family,
    7 FIR high-pass enable, 8 FIR low-pass enable, 9 and 10 FIR cutoffs (Hz), 11 the
    loaded FIR block (big-endian floats). A kind not `present` takes its default. */
struct BandSet
{
    std::array<std::array<double, maxBands>, numKinds> values {};
    std::array<bool, numKinds> present {};
    const juce::MemoryBlock* block = nullptr;
};

/** One second-order section with b0 = 1 normalisation of the denominator. */
struct Section
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

/** A crossover prototype row: gain and its groups (-a2, -a1, b2, b1). */
struct Prototype
{
    double gain = 1.0;
    std::vector<std::array<double, 4>> groups;
};

/** The frequency of column p of a plot `width` columns wide. */
double VcolumnFrequency (int column, int width);

/** Fills magnitude and phase (each `width` doubles) for one slot. Does nothing for a
    width below 1 or a slot outside 0 to 9. `bandCount` is the model's byte (for slots
    8 and 9 the FIR tap-table index). */
void VcomputeCurve (int slot, int bandCount, BandSet& bands, double* magnitude, double* phase, int width);

/** The prototype row of a family (1 Butterworth, 3 and above Bessel) and order index
    0 to 7 (held to that range). */
Prototype VgetPrototype (int family, int orderIndex);
/** The sections of a crossover (slot 5 high-pass, 6 low-pass) at corner f; none for a
    family below 1. */
std::vector<Section> VcrossoverSections (int family, int orderIndex, double frequency, bool highPass);
/** A second-order prototype group transformed to the design frequency (alpha);
    `gainFactor` receives E / F. */
Section VtransformSection (const std::array<double, 4>& group, double alpha, bool highPass, double& gainFactor);

/** Modified Bessel function I0. */
double VbesselI0 (double x);
/** Writes the Kaiser window of `taps` taps (first half and the centre) into `buffer`. */
void VkaiserWindow (float beta, int taps, float* buffer);
/** Designs taps into `buffer` (at least `taps` floats): mode 0 impulse, 1 high-pass
    at `lowCut`, 2 low-pass at `highCut`, 3 band-pass. The cutoffs are first raised to
    the least the tap count allows. */
void VdesignFir (int mode, int taps, float lowCut, float highCut, float* buffer);
/** The least high-pass and low-pass cutoffs a tap count allows. */
void VminimumCutoffs (int taps, float& lowCut, float& highCut);
/** Reads up to `taps` big-endian floats from `block` into `buffer`, the rest 0. */
void VloadFir (const juce::MemoryBlock* block, int taps, float* buffer);
} // namespace VGraphResponse
