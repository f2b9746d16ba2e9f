// The response curves of a graph control: biquad bands, bypass, the graphic
// equaliser's centres, crossover prototypes and sections, the FIR design and the
// loaded FIR, each against values worked out here from the filter formulas.
#include "ui/views/modules/VGraphResponse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>

namespace
{
using namespace VGraphResponse;

constexpr int width = 600;

struct Curve
{
    std::vector<double> magnitude = std::vector<double> ((size_t) width, 123.0);
    std::vector<double> phase = std::vector<double> ((size_t) width, 123.0);
};

Curve compute (int slot, int count, BandSet& bands, int columns = width)
{
    Curve c;
    VcomputeCurve (slot, count, bands, c.magnitude.data(), c.phase.data(), columns);
    return c;
}

/** A band set with the kinds a slot reads marked present. */
BandSet bandsFor (std::initializer_list<int> kinds)
{
    BandSet b;
    for (int k : kinds)
        b.present[(size_t) k] = true;
    return b;
}

/** |H| in dB of a chain of sections at angle w, from the z-domain transfer function. */
double chainDb (const std::vector<Section>& sections, double w)
{
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = std::polar (1.0, -2.0 * w);
    std::complex<double> h = 1.0;
    for (const auto& s : sections)
        h *= (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
    return 20.0 * std::log10 (std::abs (h));
}

std::vector<uint8_t> bigEndian (const std::vector<float>& values)
{
    std::vector<uint8_t> bytes;
    for (float v : values)
    {
        uint32_t bits;
        std::memcpy (&bits, &v, 4);
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back ((uint8_t) (bits >> shift));
    }
    return bytes;
}
} // namespace

TEST (VGraphResponseTest, NeutralAndBypassedBandsLeaveTheCurveFlat)
{
    // Gain 0 in each biquad kind that carries a gain: 0 dB and 0 rad everywhere.
    for (int slot : { 0, 1, 2, 7 })
    {
        auto bands = bandsFor ({ 0, 1, 2, 5 });
        for (int b = 0; b < 32; ++b)
            bands.values[1][(size_t) b] = 1000.0, bands.values[2][(size_t) b] = 1.0;
        const auto c = compute (slot, slot == 7 ? 10 : 3, bands);
        for (int p = 0; p < width; ++p)
        {
            ASSERT_NEAR (c.magnitude[(size_t) p], 0.0, 1e-9) << "slot " << slot << " column " << p;
            ASSERT_NEAR (c.phase[(size_t) p], 0.0, 1e-9) << "slot " << slot << " column " << p;
        }
    }

    // Two peaking bands, one bypassed: the curve is the other band's alone.
    auto both = bandsFor ({ 0, 1, 2, 5 });
    both.values[0][0] = 12.0, both.values[1][0] = 1000.0, both.values[2][0] = 1.0;
    both.values[0][1] = -9.0, both.values[1][1] = 200.0, both.values[2][1] = 0.5, both.values[5][1] = 1.0;
    auto single = bandsFor ({ 0, 1, 2, 5 });
    single.values[0][0] = 12.0, single.values[1][0] = 1000.0, single.values[2][0] = 1.0;
    const auto withBypass = compute (0, 2, both);
    const auto alone = compute (0, 1, single);
    EXPECT_EQ (withBypass.magnitude, alone.magnitude);
    EXPECT_EQ (withBypass.phase, alone.phase);
    EXPECT_GT (*std::max_element (alone.magnitude.begin(), alone.magnitude.end()), 11.0) << "the band is really there";

    both.values[5][0] = 1.0;
    const auto none = compute (0, 2, both);
    for (int p = 0; p < width; ++p)
        ASSERT_EQ (none.magnitude[(size_t) p] + none.phase[(size_t) p], 0.0);

    // A bypassed crossover and a family below 1 are flat too.
    auto crossover = bandsFor ({ 1, 3, 5, 6 });
    crossover.values[1][0] = 1000.0;
    crossover.values[6][0] = 0.0;
    auto flat = compute (6, 1, crossover);
    EXPECT_EQ (*std::max_element (flat.magnitude.begin(), flat.magnitude.end()), 0.0);
    crossover.values[6][0] = 1.0, crossover.values[5][0] = 1.0;
    flat = compute (5, 1, crossover);
    EXPECT_EQ (*std::min_element (flat.magnitude.begin(), flat.magnitude.end()), 0.0);
}

TEST (VGraphResponseTest, TheGraphicEqualiserWritesItsCentresBack)
{
    auto bands = bandsFor ({ 0, 5 });
    compute (7, 10, bands);
    const double octaves[] = { 31.5, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000 };
    for (int b = 0; b < 10; ++b)
        EXPECT_EQ (bands.values[1][(size_t) b], octaves[b]) << b;

    auto twelve = bandsFor ({ 0, 5 });
    for (int b = 0; b < 12; ++b)
        twelve.values[1][(size_t) b] = 5000.0;
    compute (7, 12, twelve);
    for (int b = 0; b < 12; ++b)
        EXPECT_EQ (twelve.values[1][(size_t) b], 20.0) << b;
    EXPECT_EQ (twelve.values[1][12], 0.0) << "bands past the count are left alone";

    auto third = bandsFor ({ 0, 5 });
    compute (7, 31, third);
    EXPECT_EQ (third.values[1][0], 20.0);
    EXPECT_EQ (third.values[1][30], 20000.0);
}

TEST (VGraphResponseTest, CrossoverPrototypesAndSections)
{
    // Butterworth gains: the product of 1 / (2 + 2 sin((2k - 1) pi / 2m)), and 0.5 per first-order group.
    const double gains[] = { 0.5, 0.29289321881345, 0.16666666666667, 0.09398085143379,
                             0.05278640450004, 0.02958822363866, 0.01656529381997, 0.00926728558409 };
    for (int t = 0; t < 8; ++t)
    {
        const auto row = VgetPrototype (1, t);
        EXPECT_NEAR (row.gain, gains[t], 1e-12) << t;
        EXPECT_EQ ((int) row.groups.size(), t / 2 + 1) << t;
    }
    EXPECT_NEAR (VgetPrototype (3, 3).gain, 0.07863751918265, 1e-14);
    EXPECT_EQ (VgetPrototype (1, 99).groups.size(), VgetPrototype (1, 7).groups.size()) << "an order index past the table is held";

    // A second-order Butterworth low-pass is 0 dB at DC and 3.01 dB down at its corner;
    // the high-pass mirrors it. The high-pass is designed near the top of the band,
    // where the rounded step (3.273e-5 for pi / 96000) moves its corner by a few
    // hundredths of a dB.
    const double corner = 1000.0, w = 2.0 * juce::MathConstants<double>::pi * corner / 96000.0;
    const auto low = VcrossoverSections (1, 1, corner, false);
    ASSERT_EQ (low.size(), 1u);
    EXPECT_NEAR (chainDb (low, 1e-6), 0.0, 0.01);
    EXPECT_NEAR (chainDb (low, w), -3.0103, 0.02);
    const auto high = VcrossoverSections (1, 1, corner, true);
    EXPECT_NEAR (chainDb (high, w), -3.0103, 0.1);
    EXPECT_LT (chainDb (high, w / 10.0), -35.0);
    for (int t : { 0, 2, 4, 6 })
        EXPECT_NEAR (chainDb (VcrossoverSections (1, t, corner, false), w), -3.0103, 0.02) << "order " << t + 1;

    // Linkwitz-Riley t = 2 and 3 are two copies of the second-order Butterworth: twice its dB and phase.
    auto lr = bandsFor ({ 1, 3, 5, 6 });
    lr.values[1][0] = corner, lr.values[6][0] = 2.0;
    auto bw = lr;
    bw.values[6][0] = 1.0, bw.values[3][0] = 1.0;
    const auto butterworth = compute (6, 1, bw);
    for (int t : { 2, 3 })
    {
        lr.values[3][0] = t;
        EXPECT_EQ (VcrossoverSections (2, t, corner, false).size(), 2u);
        const auto linkwitz = compute (6, 1, lr);
        for (int p = 0; p < width; p += 37)
        {
            EXPECT_NEAR (linkwitz.magnitude[(size_t) p], 2.0 * butterworth.magnitude[(size_t) p], 1e-9) << p;
            EXPECT_NEAR (linkwitz.phase[(size_t) p], 2.0 * butterworth.phase[(size_t) p], 1e-9) << p;
        }
    }
}

TEST (VGraphResponseTest, TheFirstOrderAllPassCornerIsHeldToTheAxis)
{
    // The corner f / tan(phase / 2) runs off the axis at both ends and is held to it.
    const auto allPassPhase = [] (double corner, double frequency)
    {
        const double w0 = corner * 1.309e-4;
        const double k = -(std::cos (w0) - std::sin (w0) / std::tan ((w0 + 1.5708) * 0.5));
        const std::complex<double> z1 = std::polar (1.0, -frequency * 1.309e-4);
        return -std::arg ((k + z1) / (1.0 + k * z1));
    };
    struct Case { double frequency, phase, corner; };
    const Case cases[] = { { 20000.0, 0.5, 20000.0 }, { 20000.0, 0.0, 20000.0 }, { 20.0, 179.9, 20.0 }, { 1000.0, 400.0, 20.0 } };
    for (const auto& c : cases)
    {
        auto bands = bandsFor ({ 1, 4, 5 });
        bands.values[1][0] = c.frequency, bands.values[4][0] = c.phase;
        const auto curve = compute (3, 1, bands);
        for (int p = 0; p < width; p += 50)
        {
            const double f = 20.0 * std::pow (10.0, p / 200.0);
            ASSERT_NEAR (curve.phase[(size_t) p], allPassPhase (c.corner, f), 1e-9) << c.frequency << " " << c.phase << " column " << p;
            ASSERT_NEAR (curve.magnitude[(size_t) p], 0.0, 1e-9);
        }
    }
}

TEST (VGraphResponseTest, DesignedFirTaps)
{
    float low = 0, high = 0;
    VminimumCutoffs (127, low, high);
    EXPECT_EQ (low, 1200.0f);
    EXPECT_EQ (high, 607.0f);
    const int taps[] = { 490, 255, 383, 511, 639, 767, 1023, 2047, 3071, 4095 };
    const float least[][2] = { { 265, 145 }, { 400, 209 }, { 335, 180 }, { 250, 139 }, { 180, 102 }, { 155, 91 }, { 110, 68 }, { 68, 50 }, { 38, 33 }, { 26, 26 } };
    for (int i = 0; i < 10; ++i)
    {
        VminimumCutoffs (taps[i], low, high);
        EXPECT_EQ (low, least[i][0]) << taps[i];
        EXPECT_EQ (high, least[i][1]) << taps[i];
    }

    // A 100 Hz high-pass of 127 taps is the 1200 Hz design: centre 1 - 2 x 1200 / 48000,
    // a symmetric sinc under the window elsewhere.
    std::vector<float> asked (127), floor (127);
    VdesignFir (1, 127, 100.0f, 0.0f, asked.data());
    VdesignFir (1, 127, 1200.0f, 0.0f, floor.data());
    EXPECT_EQ (asked, floor);
    EXPECT_NEAR (asked[63], 0.95f, 1e-6f);
    const double c = 2.0 * 1200.0 / 48000.0, i0Beta = VbesselI0 (12.265);
    for (int i : { 0, 10, 40, 62 })
    {
        const double g = (i - 63) * juce::MathConstants<double>::pi, s = (i - 63) / 63.0;
        const double expected = -std::sin (g * c) / g * VbesselI0 (12.265 * std::sqrt (1.0 - s * s)) / i0Beta;
        EXPECT_NEAR (asked[(size_t) i], expected, 1e-5) << i;
        EXPECT_EQ (asked[(size_t) i], asked[(size_t) (126 - i)]) << i;
    }
    EXPECT_NEAR (VbesselI0 (1.0), 1.2660658777, 1e-7);
    EXPECT_NEAR (VbesselI0 (5.0), 27.239871823, 1e-5);

    // Both enables off: an impulse, flat at 0 dB and 0 rad.
    auto off = bandsFor ({ 7, 8, 9, 10 });
    const auto flat = compute (8, 1, off);
    for (int p = 0; p < width; ++p)
        ASSERT_EQ (flat.magnitude[(size_t) p] + flat.phase[(size_t) p], 0.0) << p;

    // A band-pass whose low cutoff is not below its high one has all taps 0: -80 dB.
    std::vector<float> band (255, 5.0f);
    VdesignFir (3, 255, 5000.0f, 1000.0f, band.data());
    EXPECT_EQ (std::count (band.begin(), band.end(), 0.0f), 255);

    // Cutoffs that are not numbers, or so large that the band-pass sums would overflow,
    // still give finite taps.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float cuts[][2] = { { nan, nan }, { 100.0f, inf }, { 3.0e38f, 3.0e38f }, { -inf, 3.0e38f } };
    for (const auto& cut : cuts)
        for (int mode : { 1, 2, 3 })
        {
            std::vector<float> odd (255, 0.0f);
            VdesignFir (mode, 255, cut[0], cut[1], odd.data());
            EXPECT_TRUE (std::all_of (odd.begin(), odd.end(), [] (float v) { return std::isfinite (v); }))
                << mode << " " << cut[0] << " " << cut[1];
        }
}

TEST (VGraphResponseTest, ALoadedFirReadsNoMoreThanItsBlockAndTaps)
{
    // Three taps 1, 0.5, 0.25 of an otherwise empty 491-tap table (index 0).
    const auto bytes = bigEndian ({ 1.0f, 0.5f, 0.25f });
    juce::MemoryBlock block (bytes.data(), bytes.size());
    BandSet bands = bandsFor ({ 11 });
    bands.block = &block;
    const auto curve = compute (9, 0, bands);
    for (int p = 0; p < width; p += 25)
    {
        const double w = (int) (20.0 * std::pow (10.0, p / 200.0)) * (double) 6.2831855f / 48000.0;
        const std::complex<double> h = 1.0 + 0.5 * std::polar (1.0, w) + 0.25 * std::polar (1.0, 2.0 * w);
        ASSERT_NEAR (curve.magnitude[(size_t) p], 10.0 * std::log10 (std::norm (h)), 1e-4) << p;
        ASSERT_NEAR (curve.phase[(size_t) p], std::atan2 (-h.imag(), h.real()), 1e-5) << p;
    }

    // A block of 6 bytes holds one whole float; the rest of the taps are 0.
    std::vector<float> taps (491, 9.0f);
    juce::MemoryBlock six (bytes.data(), 6);
    VloadFir (&six, 491, taps.data());
    EXPECT_EQ (taps[0], 1.0f);
    EXPECT_EQ (std::count (taps.begin() + 1, taps.end(), 0.0f), 490);

    // More floats than taps: only the taps are filled (ASan watches the buffer's end).
    std::vector<float> many (5000, 2.0f);
    const auto big = bigEndian (many);
    juce::MemoryBlock large (big.data(), big.size());
    std::vector<float> small (128, 0.0f);
    VloadFir (&large, 128, small.data());
    EXPECT_EQ (std::count (small.begin(), small.end(), 2.0f), 128);
    bands.block = &large;
    const auto full = compute (9, 12, bands, 30);
    EXPECT_TRUE (std::isfinite (full.magnitude[0]));

    // All taps 0 (no block, or zeros): -80 dB everywhere.
    bands.block = nullptr;
    const auto silent = compute (9, 3, bands);
    for (int p = 0; p < width; ++p)
        ASSERT_EQ (silent.magnitude[(size_t) p], -80.0) << p;

    // A tap-table index past the table is held to its last entry, never read past it.
    const auto pastTable = compute (9, 200, bands, 10);
    EXPECT_EQ (pastTable.magnitude[0], -80.0);
}

TEST (VGraphResponseTest, NarrowPlotsAreLeftAloneOrStillCovered)
{
    BandSet bands = bandsFor ({ 0, 1, 2, 5 });
    bands.values[0][0] = 6.0, bands.values[1][0] = 1000.0;
    const auto none = compute (0, 1, bands, 0);
    EXPECT_EQ (none.magnitude[0], 123.0) << "a width below 1 touches nothing";
    const auto two = compute (0, 1, bands, 2);
    EXPECT_TRUE (std::isfinite (two.magnitude[1])) << "a width below 3 still has a column step";
    EXPECT_EQ (two.magnitude[2], 123.0);
    EXPECT_NEAR (VcolumnFrequency (599, 600), 20.0 * std::pow (10.0, 599.0 / 200.0), 1e-9);
}
