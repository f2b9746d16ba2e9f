#pragma once

#include <juce_core/juce_core.h>

/**
    An output stream that accepts a given number of writes and refuses every write
    after them, keeping what it accepted. A limit of -1 never refuses; the number
    of writes asked for is counted either way.
*/
class VFailingOutputStream : public juce::OutputStream
{
public:
    explicit VFailingOutputStream (int writesAccepted = -1) : limit (writesAccepted) {}

    bool write (const void* data, size_t size) override
    {
        ++writesAsked;
        if (limit >= 0 && writesAsked > limit)
            return false;
        return accepted.write (data, size);
    }

    void flush() override {}
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return (juce::int64) accepted.getDataSize(); }

    juce::String VgetText() const { return accepted.toString(); }
    int VgetWritesAsked() const noexcept { return writesAsked; }

private:
    int limit;
    int writesAsked = 0;
    juce::MemoryOutputStream accepted;
};
