#pragma once

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <memory>

/** Parses a fragment for a test; fails the test when it does not parse. */
inline std::unique_ptr<juce::XmlElement> VparseProtocolXml (const juce::String& text)
{
    auto element = juce::parseXML (text);
    EXPECT_NE (element, nullptr) << text;
    return element;
}

/** What a writer puts out, as text. */
template <typename Record>
juce::String VwrittenText (const Record& record)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (record.VwriteXML (out));
    return out.toString();
}

/** A stream that accepts a fixed number of writes and refuses the rest. */
class VFailingStream : public juce::OutputStream
{
public:
    explicit VFailingStream (int writesAllowed) : allowed (writesAllowed) {}
    void flush() override {}
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return written; }
    bool write (const void*, size_t bytes) override
    {
        if (allowed-- <= 0)
            return false;
        written += (juce::int64) bytes;
        return true;
    }
    int allowed;
    juce::int64 written = 0;
};
