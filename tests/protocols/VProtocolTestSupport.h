#pragma once

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/** Parses a fragment for a test; fails the test when it does not parse. */
inline std::unique_ptr<juce::XmlElement> VparseProtocolXml (const juce::String& text)
{
    auto element = juce::parseXML (text);
    EXPECT_NE (element, nullptr) << text;
    return element;
}

using VBytes = std::vector<uint8_t>;

/** Bytes from blank-separated hex pairs. */
inline VBytes VhexBytes (const char* text)
{
    VBytes bytes;
    for (const auto& token : juce::StringArray::fromTokens (text, " ", ""))
        if (token.isNotEmpty())
            bytes.push_back ((uint8_t) token.getHexValue32());
    return bytes;
}

inline VBytes VasciiBytes (const std::string& text)
{
    return VBytes (text.begin(), text.end());
}

inline VBytes operator+ (VBytes a, const VBytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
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
