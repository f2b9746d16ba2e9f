#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

/** Small helpers shared by the drawing-export tests. */
namespace VDXFTestSupport
{
/** The lines a writer produced: every value is preceded by a line feed, so the
    text before the first one is dropped. */
inline juce::StringArray linesOf (const juce::MemoryOutputStream& out)
{
    juce::StringArray lines;
    lines.addTokens (out.toString(), "\n", "");
    if (! lines.isEmpty() && lines[0].isEmpty())
        lines.remove (0);
    return lines;
}

/** The value that follows the first occurrence of a group code at or after `from`. */
inline juce::String valueAfter (const juce::StringArray& lines, const juce::String& code, int from = 0)
{
    for (int i = from; i + 1 < lines.size(); i += 2)
        if (lines[i] == code)
            return lines[i + 1];
    return "<missing " + code + ">";
}

/** Every value of a group code, in order. */
inline juce::StringArray valuesOf (const juce::StringArray& lines, const juce::String& code)
{
    juce::StringArray values;
    for (int i = 0; i + 1 < lines.size(); i += 2)
        if (lines[i] == code)
            values.add (lines[i + 1]);
    return values;
}

/** A picture of the given size in the given format. */
inline juce::MemoryBlock makePicture (int width, int height, juce::ImageFileFormat&& format)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    image.clear (image.getBounds(), juce::Colours::orange);
    juce::MemoryOutputStream out;
    format.writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** An output stream whose every write fails, as on a full disk. */
class FailingOutputStream : public juce::OutputStream
{
public:
    void flush() override {}
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return 0; }
    bool write (const void*, size_t) override { return false; }
};
} // namespace VDXFTestSupport
