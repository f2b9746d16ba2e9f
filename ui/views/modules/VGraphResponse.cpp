/*
 * Computes the magnitude in dB and the phase in radians of a filter, one value per plot column.
 * VcomputeCurve is the entry and chooses the path by slot: bandSection gives one biquad per band,
 * VcrossoverSections gives a cascade, and computeFir designs or loads taps and sums them directly.
 * The biquad paths end in addSectionResponse, which adds to the arrays, so these must start at
 * zero. Crossovers are computed at 96 kHz, the rest at 48 kHz. Settings travel in a BandSet, and
 * slot 7 writes its centre frequencies back into it.
 */
#include "ui/views/modules/VGraphResponse.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace VGraphResponse
{
// Indexed by the band count argument of slots 8 and 9. Slot 8 uses the entry as it is, slot 9 one
// tap more, held to maxTaps: index 4 means 511 taps designed or 512 loaded.
const int firTapCounts[numTapCounts] = { 490, 127, 255, 383, 511, 639, 767, 1023, 2047, 3071, 4095, 4095, 4095 };
} // namespace VGraphResponse

namespace
{
// The device's display code uses these rounded constants; the curves keep them so
// the plots match what the hardware editors show.
constexpr double omega48k = 1.309e-4;     // 2 pi / 48000
constexpr double halfOmega48k = 6.545e-5; // pi / 48000, also 2 pi / 96000
constexpr double halfOmega96k = 3.273e-5; // pi / 96000
constexpr double quarterPi = 0.7854;
constexpr double halfPi = 1.5708;
const double roundedPi = (double) 3.1416f;

constexpr float firTwoPi = 6.2831855f;
constexpr float firPi = 3.1415927f;
constexpr float firSampleRate = 48000.0f;
constexpr float kaiserBeta = 12.265f;

// Least and greatest band count per slot, applied in VcomputeCurve. A least count of 1 also
// protects the division by count in bandSection.
constexpr int graphFewest[10] = { 1, 1, 1, 1, 1, 1, 1, 10, 1, 1 };
constexpr int graphMost[10] = { 8, 1, 1, 1, 1, 1, 1, 31, 10, 10 };

constexpr double isoCentres[31] = { 20, 25, 31.5, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630,
                                    800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000 };

// Lowest usable cutoff in Hz by filter length, one entry per 50 taps; VminimumCutoffs does the
// lookup. Longer filters can reach lower cutoffs.
constexpr int minimumCutoffTable[83] = { 2400, 1200, 800, 500, 400, 350, 335, 325, 265, 250, 210, 180, 170, 160, 155, 140, 135,
                                         125,  115,  110, 105, 103, 100, 97,  93,  90,  87,  86,  84,  82,  80,  78,  76,
                                         74,   74,   74,  72,  72,  70,  68,  66,  64,  62,  60,  58,  56,  54,  52,  50,
                                         50,   48,   46,  44,  43,  41,  41,  40,  39,  38,  38,  38,  37,  36,  36,  35,
                                         34,   33,   32,  32,  32,  30,  29,  29,  28,  28,  28,  28,  28,  27,  26,  26,
                                         26,   26 };

// A low-pass prototype as one overall gain and a list of groups {q0, q1, q2, q3}. A group stands
// for (1 + q3 z^-1 + q2 z^-2) / (1 - q1 z^-1 - q0 z^-2), which is what VtransformSection yields
// for alpha 0.
struct BesselRow
{
    double gain;
    std::vector<std::array<double, 4>> groups;
};

// Row t holds order t + 1. Rows of odd order begin with their first-order group, and
// VcrossoverSections relies on that position.
const BesselRow& besselRow (int orderIndex)
{
    static const BesselRow rows[8] = {
        { 0.5, { { 0, 0, 0, 1 } } },
        { 0.26794919243112, { { -0.07179677, 0, 1, 2 } } },
        { 0.14494659203348, { { 0, 0.030078272, 0, 1.0000039 }, { -0.16062275, -0.034909527, 0.99999612, 1.9999961 } } },
        { 0.07863751918265, { { -0.022279557, 0.05836254, 0.99999999, 2 }, { -0.23480373, -0.07049567, 1, 2 } } },
        { 0.04271674025391,
          { { 0, 0.038183304, 0, 0.9993269 }, { -0.060160063, 0.043516695, 1.0010895, 2.0010891 }, { -0.29545636, -0.10247915, 0.99958447, 1.999584 } } },
        { 0.02321932371665,
          { { -0.011600611, 0.075280317, 1.0000063, 2.000017 },
            { -0.10019587, 0.025045696, 1.0032591, 2.0032485 },
            { -0.34562003, -0.13054861, 0.99674513, 1.9967345 } } },
        { 0.01262600649202,
          { { 0, 0.041944977, 0, 0.99362893 },
            { -0.03240015, 0.067141467, 1.0116477, 2.0116061 },
            { -0.13854757, 0.005881485, 1.0028201, 2.0027789 },
            { -0.38776582, -0.15514175, 0.99202691, 1.9919861 } } },
        { 0.00686731185442,
          { { -0.0076651685, 0.083192485, 1.0002114, 2.0003334 },
            { -0.05695654, 0.056008815, 1.0157444, 2.0156198 },
            { -0.17416445, -0.012877409, 0.99978869, 1.9996667 },
            { -0.42370749, -0.17679083, 0.98449953, 1.9843801 } } },
    };
    return rows[juce::jlimit (0, 7, orderIndex)];
}

/** The response of one normalised section at angular frequency w, added to the sums
    (the phase is that of the conjugated transfer function). */
void addSectionResponse (const VGraphResponse::Section& s, double w, double& magnitude, double& phase)
{
    // Numerator and denominator are both multiplied by z squared, which cancels in the quotient,
    // so b0 goes with the double angle and b2 stands alone.
    const double c1 = std::cos (w), s1 = std::sin (w), c2 = std::cos (2.0 * w), s2 = std::sin (2.0 * w);
    const double nr = s.b0 * c2 + s.b1 * c1 + s.b2;
    const double ni = -(s.b0 * s2 + s.b1 * s1);
    const double dr = c2 + s.a1 * c1 + s.a2;
    const double di = -(s2 + s.a1 * s1);
    const double den = dr * dr + di * di;
    const double num = nr * nr + ni * ni;
    if (den > 0.0 && num > 0.0)
        magnitude += 20.0 * std::log10 (std::sqrt (num / den));
    else if (den > 0.0)
        magnitude += -200.0; // a zero of the section lies on this column
    // Each section adds an angle between -pi and pi and the sum is not wrapped, so a cascade can
    // run beyond that range.
    phase += std::atan2 (dr * ni - di * nr, nr * dr + ni * di);
}

VGraphResponse::Section normalised (double b0, double b1, double b2, double a0, double a1, double a2)
{
    // Guards the division; a zero a0 yields a default Section instead of infinities.
    if (a0 == 0.0)
        return {};
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

// The kinds as used here: 0 gain in dB, 1 frequency, 2 bandwidth in octaves, 3 order index, 4
// phase in degrees, 5 a flag that leaves the section out when it is 1, 6 crossover family, 7 and 8
// the high-pass and low-pass switches of the designed FIR, 9 and 10 its cutoffs. An absent kind
// gives the fallback.
double valueOf (const VGraphResponse::BandSet& bands, int kind, int band, double fallback)
{
    return bands.present[(size_t) kind] ? bands.values[(size_t) kind][(size_t) band] : fallback;
}

/** The biquad of one band of slots 0 to 4 and 7 (after the per-band preparation). */
VGraphResponse::Section bandSection (int slot, int band, int count, VGraphResponse::BandSet& bands)
{
    const double gain = valueOf (bands, 0, band, 0.0);
    double f = juce::jlimit (20.0, 20000.0, valueOf (bands, 1, band, 0.0));
    // The lower limit keeps the divisor of q, 2^bandwidth - 1, away from zero. Without a bandwidth
    // value the bands share six octaves: 3 bands get 2 octaves each.
    double bandwidth = bands.present[2] ? juce::jlimit (0.01, 4.0, bands.values[2][(size_t) band]) : 6.0 / count;

    if (slot == 3)
    {
        // The phase is in degrees, as the thumb sends it: held to what the thumb can set.
        const double phi = juce::jlimit (0.0, 179.9, valueOf (bands, 4, band, 0.0));
        // The divisor 360 halves the angle, because a first-order all-pass turns by twice the
        // arctangent of the frequency ratio. For 1000 Hz and 90 degrees the tangent is 1 and f
        // stays 1000; for 60 degrees it is 0.577 and f becomes about 1732 Hz. Phase 0 would divide
        // by zero, so it takes the upper limit.
        const double t = std::tan (phi * roundedPi / 360.0);
        f = t > 0.0 ? juce::jlimit (20.0, 20000.0, f / t) : 20000.0;
    }
    if (slot == 7)
    {
        // Coarser graphic sets pick from the 31 centres. Of 10 bands, band 0 takes index 2 (31.5
        // Hz) and band 5 index 17 (1000 Hz); of 15, band 0 takes index 1 (25 Hz). Another count
        // leaves index 0, which is 20 Hz for each band.
        int index = 0;
        bandwidth = 0.33;
        if (count == 10)
            index = 3 * band + 2, bandwidth = 1.0;
        else if (count == 15)
            index = 2 * band + 1, bandwidth = 0.66;
        else if (count == 31)
            index = band;
        f = isoCentres[juce::jlimit (0, 30, index)];
        // Writes the fixed centre back for the caller to read; the present flag of the frequency
        // is left as it was.
        bands.values[1][(size_t) band] = f;
    }

    // This is the square root of the linear gain, as the shelf formulas need it; the peak filter
    // squares it again. For +6 dB a is about 1.41 and l about 2.
    const double a = std::pow (10.0, gain / 40.0);
    const double w0 = f * omega48k;
    const double q = std::pow (2.0, bandwidth / 2.0) / (std::pow (2.0, bandwidth) - 1.0);

    switch (slot)
    {
        case 0:
        case 7:
        {
            const double l = a * a, k = std::tan (f * halfOmega48k), k2 = k * k;
            double d, b0, b2, a2;
            // A boost widens the numerator by l, a cut widens the denominator by 1/l. That makes a
            // cut the exact inverse of the boost of equal size, so +6 dB and -6 dB at the same
            // settings cancel to a flat line.
            if (l >= 1.0)
            {
                d = 1.0 + k / q + k2;
                b0 = (1.0 + l * k / q + k2) / d;
                b2 = (1.0 - l * k / q + k2) / d;
                a2 = (1.0 - k / q + k2) / d;
            }
            else
            {
                d = 1.0 + k / (l * q) + k2;
                b0 = (1.0 + k / q + k2) / d;
                b2 = (1.0 - k / q + k2) / d;
                a2 = (1.0 - k / (l * q) + k2) / d;
            }
            const double b1 = 2.0 * (k2 - 1.0) / d;
            return { b0, b1, b2, b1, a2 };
        }
        case 1:
        case 2:
        {
            // Slot 1 is the high shelf, with gain 1 at DC, and slot 2 the low shelf, with gain 1
            // at the top of the band.
            const double c = std::cos (w0), s = std::sqrt (a) * std::sin (w0) / q;
            if (slot == 1)
                return normalised (a * ((a + 1) + (a - 1) * c + s), -2 * a * ((a - 1) + (a + 1) * c), a * ((a + 1) + (a - 1) * c - s),
                                   (a + 1) - (a - 1) * c + s, 2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - s);
            return normalised (a * ((a + 1) - (a - 1) * c + s), 2 * a * ((a - 1) - (a + 1) * c), a * ((a + 1) - (a - 1) * c - s),
                               (a + 1) + (a - 1) * c + s, -2 * ((a - 1) + (a + 1) * c), (a + 1) + (a - 1) * c - s);
        }
        case 3:
        {
            // A first-order all-pass: the numerator is the denominator reversed, so the magnitude
            // stays at 0 dB and just the phase moves.
            const double k = -(std::cos (w0) - std::sin (w0) / std::tan ((w0 + halfPi) * 0.5));
            return { k, 1.0, 0.0, k, 0.0 };
        }
        case 4:
        {
            // A second-order all-pass with pole radius r. A higher q moves r towards 1 and
            // steepens the phase; the cap just below 1 keeps the poles inside the unit circle.
            const double u = f / 19200.0 + 0.001;
            const double r = std::min (0.999999, std::max (1.0 - u, (1.0 - u) + u * std::log10 (q + 0.5) / 1.86));
            const double c = std::cos (w0);
            return { r * r, -2.0 * r * c, 1.0, -2.0 * r * c, r * r };
        }
        default:
            return {};
    }
}

void computeFir (int slot, int tapIndex, const VGraphResponse::BandSet& bands, double* magnitude, double* phase, int width)
{
    std::vector<float> taps ((size_t) VGraphResponse::maxTaps, 0.0f);
    const int entry = VGraphResponse::firTapCounts[juce::jlimit (0, VGraphResponse::numTapCounts - 1, tapIndex)];
    int count = entry;
    if (slot == 8)
    {
        const bool high = valueOf (bands, 7, 0, 0.0) != 0.0, low = valueOf (bands, 8, 0, 0.0) != 0.0;
        // With neither switch set the mode is 0, for which VdesignFir returns a single unit tap
        // and the plot is flat at 0 dB.
        const int mode = high && low ? 3 : (high ? 1 : (low ? 2 : 0));
        VGraphResponse::VdesignFir (mode, count, (float) valueOf (bands, 9, 0, 0.0), (float) valueOf (bands, 10, 0, 0.0), taps.data());
    }
    else
    {
        count = std::min (entry + 1, VGraphResponse::maxTaps);
        VGraphResponse::VloadFir (bands.block, count, taps.data());
    }

    for (int p = 0; p < width; ++p)
    {
        // The frequency is cut to whole Hz before use, so neighbouring columns at the low end can
        // share one value.
        const float w = (float) (int) VGraphResponse::VcolumnFrequency (p, width) * firTwoPi / firSampleRate;
        double re = 0.0, im = 0.0;
        for (int k = 0; k < count; ++k)
        {
            // Skipping zero taps changes no sum and saves two trigonometric calls per column,
            // which counts for short impulse responses in a long buffer.
            if (taps[(size_t) k] == 0.0f)
                continue;
            const double kw = (double) k * (double) w;
            re += taps[(size_t) k] * std::cos (kw);
            im += taps[(size_t) k] * std::sin (kw);
        }
        const double power = re * re + im * im;
        // Taps that sum to zero power have no logarithm; such a column is put at -80 dB.
        magnitude[p] = (double) (float) (power > 0.0 ? 10.0 * std::log10 (power) : -80.0);
        phase[p] = (double) (float) std::atan2 (-im, re);
    }
}
} // namespace

namespace VGraphResponse
{
double VcolumnFrequency (int column, int width)
{
    // A third of the width is one decade. At width 300 column 0 is 20 Hz, column 100 is 200 Hz and
    // column 200 is 2000 Hz. The minimum of 1 avoids a division by zero on plots narrower than 3
    // columns.
    const int d = std::max (1, width / 3);
    return 20.0 * std::pow (10.0, (double) column / d);
}

Prototype VgetPrototype (int family, int orderIndex)
{
    const int t = juce::jlimit (0, 7, orderIndex);
    Prototype row;
    if (family >= 3)
    {
        row.gain = besselRow (t).gain;
        row.groups = besselRow (t).groups;
        return row;
    }
    // Below family 3 the row is a Butterworth low-pass of order m with its cutoff at a quarter of
    // the sample rate. An odd m starts with the first-order group, then come m / 2 pairs. For m =
    // 2 zeta is 0.7071, the group is {-0.1716, 0, 1, 2} and the gain factor 0.2929, which makes
    // the response 1 at DC.
    const int m = t + 1;
    if (m % 2 == 1)
    {
        row.groups.push_back ({ 0, 0, 0, 1 });
        row.gain = 0.5;
    }
    for (int k = 1; k <= m / 2; ++k)
    {
        const double zeta = std::sin ((2 * k - 1) * juce::MathConstants<double>::pi / (2.0 * m));
        row.groups.push_back ({ -(1.0 - zeta) / (1.0 + zeta), 0.0, 1.0, 2.0 });
        row.gain *= 1.0 / (2.0 + 2.0 * zeta);
    }
    return row;
}

// Moves the prototype's cutoff by replacing z^-1 with (z^-1 - alpha) / (1 - alpha z^-1), which
// leaves the DC gain unchanged. The coefficients come back divided by their leading terms e and f;
// the ratio e / f is returned in gainFactor and the caller must multiply it into the numerator.
Section VtransformSection (const std::array<double, 4>& q, double alpha, bool highPass, double& gainFactor)
{
    const double a2 = alpha * alpha;
    const double e = q[2] * a2 + 1.0 - q[3] * alpha;
    const double f = q[1] * alpha + 1.0 - q[0] * a2;
    Section s;
    if (e == 0.0 || f == 0.0)
    {
        gainFactor = 1.0;
        return s;
    }
    s.b1 = (q[3] * a2 + q[3] - 2.0 * alpha - 2.0 * q[2] * alpha) / e;
    s.b2 = (a2 - q[3] * alpha + q[2]) / e;
    s.a1 = -(2.0 * alpha + q[1] + q[1] * a2 - 2.0 * q[0] * alpha) / f;
    s.a2 = -(q[0] - a2 - q[1] * alpha) / f;
    // Flipping the sign of the odd coefficients mirrors the spectrum about half the Nyquist
    // frequency, turning the low-pass into a high-pass.
    if (highPass)
        s.b1 = -s.b1, s.a1 = -s.a1;
    gainFactor = e / f;
    return s;
}

std::vector<Section> VcrossoverSections (int family, int orderIndex, double frequency, bool highPass)
{
    std::vector<Section> sections;
    if (family < 1)
        return sections;
    const int t = juce::jlimit (0, 7, orderIndex);
    // A high-pass is designed as a low-pass at the mirrored frequency and then flipped. For 1000
    // Hz the design runs at 47000 Hz, 48000 being the Nyquist frequency of the 96 kHz rate.
    const double designFrequency = highPass ? 48000.0 - frequency : frequency;
    const double x = designFrequency * halfOmega96k;
    const double alpha = std::sin (quarterPi - x) / std::sin (x + quarterPi);

    // Linkwitz-Riley is a Butterworth filter of half the order run twice: order index 3 gives t /
    // 2 = 1, a second-order prototype, and two copies make fourth order.
    const bool linkwitzRiley = family == 2;
    const Prototype row = VgetPrototype (linkwitzRiley ? 1 : family, linkwitzRiley ? t / 2 : t);
    const bool firstOrderFirst = (linkwitzRiley ? t / 2 : t) % 2 == 0; // odd order: one first-order group leads
    for (int copy = 0; copy < (linkwitzRiley ? 2 : 1); ++copy)
    {
        bool first = true;
        for (const auto& q : row.groups)
        {
            // The row's gain covers the whole prototype, so it goes into the first section of each
            // copy and the others take 1.
            const double k = first ? row.gain : 1.0;
            Section s;
            if (first && firstOrderFirst)
            {
                const double e = 1.0 - q[3] * alpha;
                s = { k * e, k * (q[3] - alpha), 0.0, -alpha, 0.0 };
                if (highPass)
                    s.b1 = -s.b1, s.a1 = -s.a1;
            }
            else
            {
                double h = 1.0;
                s = VtransformSection (q, alpha, highPass, h);
                s.b0 = k * h;
                s.b1 *= k * h;
                s.b2 *= k * h;
            }
            sections.push_back (s);
            first = false;
        }
    }
    return sections;
}

double VbesselI0 (double x)
{
    // Two polynomial approximations of the modified Bessel function I0, one below 3.75 and one
    // above, where the exponential is taken out as a factor.
    const double ax = std::abs (x);
    if (ax < 3.75)
    {
        const double y = (x / 3.75) * (x / 3.75);
        return 1.0 + y * (3.5156229 + y * (3.0899424 + y * (1.2067492 + y * (0.2659732 + y * (0.0360768 + y * 0.0045813)))));
    }
    const double y = 3.75 / ax;
    return (std::exp (ax) / std::sqrt (ax))
         * (0.39894228 + y * (0.01328592 + y * (0.00225319 + y * (-0.00157565 + y * (0.00916281 + y * (-0.02057706 + y * (0.02635537 + y * (-0.01647633 + y * 0.00392377))))))));
}

// Fills the first half and entry n, and leaves the rest of the buffer untouched; VdesignFir
// mirrors it later. For 5 taps that is entries 0 to 2, with s = -1, s = -0.5 and the peak of 1.
void VkaiserWindow (float beta, int taps, float* buffer)
{
    if (taps < 2 || buffer == nullptr)
        return;
    const int n = taps / 2;
    const float e = (float) (taps - 1) / 2.0f;
    const float i0Beta = (float) VbesselI0 (beta);
    for (int i = 0; i < n; ++i)
    {
        const float s = 2.0f / (float) (taps - 1) * ((float) i - e);
        // Rounding could take s * s slightly past 1 at the edge, and the square root of a negative
        // value would put a NaN into the taps.
        const float inside = std::max (0.0f, 1.0f - s * s);
        buffer[i] = (float) VbesselI0 (beta * std::sqrt (inside)) / i0Beta;
    }
    buffer[n] = 1.0f;
}

void VminimumCutoffs (int taps, float& lowCut, float& highCut)
{
    // For 490 taps j is 8, the low cutoff 265 Hz and the high one 145 Hz, which is 0.55 times 265
    // cut to whole Hz.
    const int j = juce::jlimit (0, 82, taps / 50 - 1);
    lowCut = (float) minimumCutoffTable[j];
    highCut = (float) (int) (((float) j * 0.5f / 80.0f + 0.5f) * (float) minimumCutoffTable[j]);
}

// Windowed-sinc design: mode 1 is a high-pass at lowCut, mode 2 a low-pass at highCut, mode 3 a
// band-pass between them, and another mode a unit impulse. The buffer needs room for the tap count
// after limiting, at least one float.
void VdesignFir (int mode, int taps, float lowCut, float highCut, float* buffer)
{
    taps = juce::jlimit (1, maxTaps, taps);
    std::fill (buffer, buffer + taps, 0.0f);
    if (mode < 1 || mode > 3 || taps < 2)
    {
        buffer[0] = 1.0f;
        return;
    }
    float leastLow = 0, leastHigh = 0;
    VminimumCutoffs (taps, leastLow, leastHigh);
    // Cutoffs come from band values: one that is not a number takes the least, and
    // none is taken far past the band, where the band-pass sums would overflow.
    const auto held = [] (float cut, float least)
    {
        return std::isfinite (cut) ? std::min (std::max (cut, least), 1.0e6f) : least;
    };
    const float fl = held (lowCut, leastLow);
    const float fh = held (highCut, leastHigh);
    // An empty or reversed band leaves the taps at zero, so nothing passes.
    if (mode == 3 && fl >= fh)
        return;

    VkaiserWindow (kaiserBeta, taps, buffer);
    const int n = taps / 2;
    const float e = (float) (taps - 1) / 2.0f;
    for (int i = 0; i < n; ++i)
    {
        // i stays below the centre e in this loop, so g is never zero and the divisions hold. The
        // centre tap, where sin(x) / x needs its limit value, is set after the loop.
        const float g = ((float) i - e) * firPi;
        const float w = buffer[i];
        if (mode == 1)
            buffer[i] = -std::sin (g * (2.0f * fl / firSampleRate)) / g * w;
        else if (mode == 2)
            buffer[i] = std::sin (g * (2.0f * fh / firSampleRate)) / g * w;
        else
        {
            const float d = (fh - fl) / firSampleRate;
            buffer[i] = i == 0 ? d * w : 2.0f * std::cos ((fh + fl) * g / firSampleRate) * std::sin (g * d) / g * w;
        }
    }
    const float centre = buffer[n];
    if (mode == 1)
        buffer[n] = (1.0f - 2.0f * fl / firSampleRate) * centre;
    else if (mode == 2)
        buffer[n] = 2.0f * fh / firSampleRate * centre;
    else
        buffer[n] = 2.0f * (fh - fl) / firSampleRate * centre;
    // Copies the first half backwards, which makes the taps symmetric and the phase linear. With
    // an odd count the centre tap stays; with 490 taps the last step, i = 244, also replaces entry
    // 245.
    for (int i = 0; i < n; ++i)
        buffer[taps - 1 - i] = buffer[i];
}

void VloadFir (const juce::MemoryBlock* block, int taps, float* buffer)
{
    taps = juce::jlimit (0, maxTaps, taps);
    std::fill (buffer, buffer + taps, 0.0f);
    if (block == nullptr)
        return;
    const auto* bytes = static_cast<const uint8_t*> (block->getData());
    // Counts whole 4-byte values, so trailing odd bytes are ignored and a short block leaves the
    // remaining taps at zero.
    const int available = (int) std::min<size_t> (block->getSize() / 4, (size_t) taps);
    for (int i = 0; i < available; ++i)
    {
        // The block stores big-endian floats. Assembling them by shifts works on a host of either
        // byte order: 3F 80 00 00 becomes 1.0.
        const uint32_t bits = ((uint32_t) bytes[4 * i] << 24) | ((uint32_t) bytes[4 * i + 1] << 16) | ((uint32_t) bytes[4 * i + 2] << 8)
                            | (uint32_t) bytes[4 * i + 3];
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        // One NaN or infinity would spread through the sums to the whole curve, so such a tap
        // becomes zero.
        buffer[i] = std::isfinite (value) ? value : 0.0f;
    }
}

// Both arrays must hold width values; with invalid arguments they are left unwritten. For slots 8
// and 9 bandCount is not a number of bands but the index into firTapCounts.
void VcomputeCurve (int slot, int bandCount, BandSet& bands, double* magnitude, double* phase, int width)
{
    if (width < 1 || slot < 0 || slot > 9 || magnitude == nullptr || phase == nullptr)
        return;
    if (slot >= 8)
    {
        computeFir (slot, bandCount, bands, magnitude, phase, width);
        return;
    }

    const int count = juce::jlimit (graphFewest[slot], graphMost[slot], bandCount);
    std::fill (magnitude, magnitude + width, 0.0);
    std::fill (phase, phase + width, 0.0);

    std::vector<Section> sections;
    double step = omega48k;
    if (slot == 5 || slot == 6)
    {
        // The crossover sections are designed for 96 kHz, so their angle per Hz is half that of
        // the other slots. Slot 5 asks for the high-pass, slot 6 for the low-pass.
        step = halfOmega48k;
        if (valueOf (bands, 5, 0, 0.0) != 1.0)
            sections = VcrossoverSections ((int) valueOf (bands, 6, 0, 0.0), (int) valueOf (bands, 3, 0, 0.0),
                                           juce::jlimit (20.0, 20000.0, valueOf (bands, 1, 0, 0.0)), slot == 5);
    }
    else
    {
        for (int band = 0; band < count; ++band)
        {
            // Called even for a band that is then left out, because slot 7 stores the band's
            // centre frequency during this call.
            const Section s = bandSection (slot, band, count, bands);
            if (valueOf (bands, 5, band, 0.0) != 1.0)
                sections.push_back (s);
        }
    }

    for (int p = 0; p < width; ++p)
    {
        const double w = VcolumnFrequency (p, width) * step;
        // Sections in series multiply, which in dB and radians is a sum. With no sections the
        // curve stays at zero.
        for (const auto& s : sections)
            addSectionResponse (s, w, magnitude[p], phase[p]);
    }
}
} // namespace VGraphResponse
