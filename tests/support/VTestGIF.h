#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

/**
    GIF bytes written here, with an LZW encoder of the tests' own, so that the tests
    of the GIF decoding do not take their fixtures from the library they test.
    Header-only; any thread.
*/
namespace VTestGIF
{
using Bytes = std::vector<uint8_t>;

/** One image of a GIF: its place on the screen, its colour indices row by row, and
    how they are written. */
struct Frame
{
    int left = 0, top = 0, width = 0, height = 0;
    Bytes indices;
    bool interlaced = false;
    /** The index a graphic control extension names transparent, or -1 for none. */
    int transparent = -1;
    /** Colours of a table of the frame's own, 0xRRGGBB; none uses the screen's. */
    std::vector<uint32_t> localColours;
    /** When not empty, the code bytes written in place of the encoded indices. */
    Bytes codes;
};

struct Picture
{
    int width = 0, height = 0;
    /** The screen's colour table, 0xRRGGBB; none writes no table. */
    std::vector<uint32_t> colours;
    std::vector<Frame> frames;
};

/** Codes packed as GIF packs them: least significant bit first. */
class CodeWriter
{
public:
    void put (int code, int width)
    {
        bits |= (uint32_t) code << count;
        count += width;
        while (count >= 8)
        {
            bytes.push_back ((uint8_t) bits);
            bits >>= 8;
            count -= 8;
        }
    }

    Bytes finish()
    {
        if (count > 0)
            bytes.push_back ((uint8_t) bits);
        count = 0;
        bits = 0;
        return bytes;
    }

private:
    Bytes bytes;
    uint32_t bits = 0;
    int count = 0;
};

/** The smallest code size (2 at the least) whose roots cover `colours`. */
inline int codeSizeFor (std::size_t colours)
{
    int size = 2;
    while (((std::size_t) 1 << size) < colours)
        ++size;
    return size;
}

/** The indices LZW-encoded at the code size: a clear code first, a clear again when
    the table is full, the end code last. The code width grows as a reader's table
    does: a code is read one entry behind the writer's table. */
inline Bytes encodeLZW (const Bytes& indices, int codeSize)
{
    const int clear = 1 << codeSize, end = clear + 1;
    int width = codeSize + 1, next = clear + 2;
    std::map<std::pair<int, int>, int> table;
    CodeWriter out;
    out.put (clear, width);
    int prefix = -1;
    for (const uint8_t index : indices)
    {
        if (prefix < 0)
        {
            prefix = index;
            continue;
        }
        const auto found = table.find ({ prefix, index });
        if (found != table.end())
        {
            prefix = found->second;
            continue;
        }
        out.put (prefix, width);
        table[{ prefix, index }] = next++;
        if (next > (1 << width) && width < 12)
            ++width;
        if (next == 4096)
        {
            out.put (clear, width);
            table.clear();
            width = codeSize + 1;
            next = clear + 2;
        }
        prefix = index;
    }
    if (prefix >= 0)
    {
        out.put (prefix, width);
        if (++next > (1 << width) && width < 12)
            ++width;
    }
    out.put (end, width);
    return out.finish();
}

/** The rows of a frame in the order an interlaced frame writes them. */
inline std::vector<int> interlacedRows (int height)
{
    std::vector<int> rows;
    const int starts[] = { 0, 4, 2, 1 }, steps[] = { 8, 8, 4, 2 };
    for (int pass = 0; pass < 4; ++pass)
        for (int y = starts[pass]; y < height; y += steps[pass])
            rows.push_back (y);
    return rows;
}

inline void putLittleEndian16 (Bytes& out, int value)
{
    out.push_back ((uint8_t) value);
    out.push_back ((uint8_t) (value >> 8));
}

/** A colour table padded to a power of two, and the size field that says so. */
inline int putColourTable (Bytes& out, const std::vector<uint32_t>& colours)
{
    const int size = codeSizeFor (colours.size()) - 1;
    for (int i = 0; i < (2 << size); ++i)
    {
        const uint32_t colour = i < (int) colours.size() ? colours[(std::size_t) i] : 0;
        out.push_back ((uint8_t) (colour >> 16));
        out.push_back ((uint8_t) (colour >> 8));
        out.push_back ((uint8_t) colour);
    }
    return size;
}

/** The data sub-blocks of at most 255 bytes, and the empty block that ends them. */
inline void putSubBlocks (Bytes& out, const Bytes& data)
{
    for (std::size_t at = 0; at < data.size(); at += 255)
    {
        const std::size_t length = std::min<std::size_t> (255, data.size() - at);
        out.push_back ((uint8_t) length);
        out.insert (out.end(), data.begin() + (std::ptrdiff_t) at, data.begin() + (std::ptrdiff_t) (at + length));
    }
    out.push_back (0);
}

inline Bytes encode (const Picture& picture)
{
    Bytes out { 'G', 'I', 'F', '8', '9', 'a' };
    putLittleEndian16 (out, picture.width);
    putLittleEndian16 (out, picture.height);
    out.push_back (0);
    const std::size_t flags = out.size() - 1;
    out.push_back (0); // background
    out.push_back (0); // aspect
    if (! picture.colours.empty())
        out[flags] = (uint8_t) (0x80 | 0x70 | putColourTable (out, picture.colours));
    for (const auto& frame : picture.frames)
    {
        if (frame.transparent >= 0)
            out.insert (out.end(), { 0x21, 0xf9, 4, 1, 0, 0, (uint8_t) frame.transparent, 0 });
        out.push_back (0x2c);
        putLittleEndian16 (out, frame.left);
        putLittleEndian16 (out, frame.top);
        putLittleEndian16 (out, frame.width);
        putLittleEndian16 (out, frame.height);
        uint8_t descriptor = frame.interlaced ? 0x40 : 0;
        out.push_back (descriptor);
        const std::size_t descriptorAt = out.size() - 1;
        if (! frame.localColours.empty())
            out[descriptorAt] = (uint8_t) (descriptor | 0x80 | putColourTable (out, frame.localColours));
        const std::size_t colours = frame.localColours.empty() ? picture.colours.size() : frame.localColours.size();
        const int codeSize = codeSizeFor (colours);
        out.push_back ((uint8_t) codeSize);
        if (! frame.codes.empty())
        {
            putSubBlocks (out, frame.codes);
            continue;
        }
        Bytes ordered;
        if (frame.interlaced)
        {
            for (const int row : interlacedRows (frame.height))
                ordered.insert (ordered.end(), frame.indices.begin() + (std::ptrdiff_t) row * frame.width,
                                frame.indices.begin() + (std::ptrdiff_t) (row + 1) * frame.width);
        }
        else
        {
            ordered = frame.indices;
        }
        putSubBlocks (out, encodeLZW (ordered, codeSize));
    }
    out.push_back (0x3b);
    return out;
}

/** A picture of one frame in one colour that covers its screen. */
inline Picture solid (int width, int height, uint32_t colour)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.colours = { colour };
    Frame frame;
    frame.width = width;
    frame.height = height;
    frame.indices.assign ((std::size_t) width * (std::size_t) height, 0);
    picture.frames.push_back (frame);
    return picture;
}
} // namespace VTestGIF
