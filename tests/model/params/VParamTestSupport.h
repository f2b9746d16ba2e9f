#pragma once

#include <juce_core/juce_core.h>
#include <memory>
#include <string>

/** An output stream that accepts a number of writes and refuses every later one,
    keeping what it accepted. */
class VLimitedOutputStream : public juce::OutputStream
{
public:
    explicit VLimitedOutputStream (int acceptedWritesIn = 1 << 30)
        : acceptedWrites (acceptedWritesIn)
    {
    }

    void flush() override {}
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return (juce::int64)data.getDataSize(); }
    bool write (const void* bytes, size_t size) override
    {
        if (writes >= acceptedWrites)
            return false;
        ++writes;
        return data.write (bytes, size);
    }

    juce::String text() const { return data.toUTF8(); }
    int VgetWriteCount() const { return writes; }

private:
    juce::MemoryOutputStream data;
    int acceptedWrites;
    int writes = 0;
};

/** Parses one element from text; fails the test's expectations with null on bad XML. */
inline std::unique_ptr<juce::XmlElement> VparseElement (const juce::String& text)
{
    return juce::parseXML (text);
}

/** Bytes from a list of values, for exact-byte comparisons. */
inline juce::MemoryBlock VbytesOf (std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    for (auto v : values)
    {
        const auto byte = (uint8_t)v;
        block.append (&byte, 1);
    }
    return block;
}

/** "02410D" style text of a block, for exact and readable comparisons. */
inline std::string VhexOf (const juce::MemoryBlock& block)
{
    return juce::String::toHexString (block.getData(), (int)block.getSize(), 0).toUpperCase().toStdString();
}
