#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <jpeglib.h>

/**
    JPEG pictures of gradients written by the JPEG library's encoder for the tests of
    the picture decoding and of the views that show pictures. Header-only; any
    thread.
*/
namespace VTestJPEG
{
struct Options
{
    int width = 16, height = 16;
    /** 1 (grey) or 3 (colour). */
    int components = 3;
    bool progressive = false;
    /** Colour at full resolution (every component sampled 1 x 1) rather than the
        encoder's halved colour. */
    bool fullColour = false;
    bool arithmetic = false;
    /** A scan script of its own; none takes the encoder's. */
    std::vector<jpeg_scan_info> scans;
    /** Every sample this value rather than a gradient, 0 to 255; -1 for the gradient. */
    int uniform = -1;
    /** When given, the colour (0xRRGGBB) of each pixel of a colour picture. */
    std::function<uint32_t (int x, int y)> colourAt;
};

inline std::vector<uint8_t> encode (const Options& options)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error (&errors);
    jpeg_create_compress (&info);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest (&info, &out, &outSize);
    info.image_width = (JDIMENSION) options.width;
    info.image_height = (JDIMENSION) options.height;
    info.input_components = options.components;
    info.in_color_space = options.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults (&info);
    jpeg_set_quality (&info, 90, TRUE);
    if (options.fullColour)
        for (int c = 0; c < info.num_components; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    if (options.arithmetic)
        info.arith_code = TRUE;
    if (options.progressive)
        jpeg_simple_progression (&info);
    if (! options.scans.empty())
    {
        info.scan_info = options.scans.data();
        info.num_scans = (int) options.scans.size();
    }
    jpeg_start_compress (&info, TRUE);
    std::vector<JSAMPLE> row ((size_t) options.width * (size_t) options.components);
    while (info.next_scanline < info.image_height)
    {
        const int y = (int) info.next_scanline;
        for (int x = 0; x < options.width; ++x)
            for (int c = 0; c < options.components; ++c)
                row[(size_t) (x * options.components + c)]
                    = (JSAMPLE) (options.colourAt && options.components == 3 ? (options.colourAt (x, y) >> (16 - 8 * c)) & 0xff
                                 : options.uniform >= 0                      ? options.uniform
                                                                             : (x * 7 + y * 3 + c * 80) % 256);
        JSAMPROW rows[] = { row.data() };
        jpeg_write_scanlines (&info, rows, 1);
    }
    jpeg_finish_compress (&info);
    jpeg_destroy_compress (&info);
    std::vector<uint8_t> bytes (out, out + outSize);
    std::free (out);
    return bytes;
}
} // namespace VTestJPEG
