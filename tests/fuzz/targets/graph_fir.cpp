// The FIR curves of a graph control: a coefficient block loaded from the device (any
// length, big-endian floats) and the design from band cutoffs, at any tap-table index.
#include "fuzz/VFuzzTarget.h"

#include "ui/views/modules/VGraphResponse.h"

#include <cmath>
#include <cstring>
#include <vector>

VFUZZ_TARGET (graph_fir) (const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int tapIndex = data[0] % 16;
    const uint8_t flags = data[1];
    const bool designed = (flags & 1) != 0;
    data += 2;
    size -= 2;

    VGraphResponse::BandSet bands;
    juce::MemoryBlock block;
    if (designed)
    {
        // Bits 1 and 2: the enables; then the two cutoffs as raw floats.
        float cuts[2] {};
        std::memcpy (cuts, data, std::min (size, sizeof (cuts)));
        for (int kind : { 7, 8, 9, 10 })
            bands.present[(size_t) kind] = true;
        bands.values[7][0] = (flags & 2) != 0 ? 1.0 : 0.0;
        bands.values[8][0] = (flags & 4) != 0 ? 1.0 : 0.0;
        bands.values[9][0] = cuts[0];
        bands.values[10][0] = cuts[1];
    }
    else
    {
        block.append (data, size);
        bands.present[11] = true;
        bands.block = &block;
    }

    constexpr int columns = 40;
    std::vector<double> magnitude (columns, 0.0), phase (columns, 0.0);
    VGraphResponse::VcomputeCurve (designed ? 8 : 9, tapIndex, bands, magnitude.data(), phase.data(), columns);
    for (int p = 0; p < columns; ++p)
        VFUZZ_CHECK (std::isfinite (magnitude[(size_t) p]) && std::isfinite (phase[(size_t) p]));
    return 0;
}
