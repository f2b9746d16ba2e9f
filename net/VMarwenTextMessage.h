#pragma once

#include "net/VMarwenMessage.h"

/**
    The common ground of the two first-line kinds whose values are text as it stands:
    either each value ends with one 0x00, or a value ends at the next ';' or at the
    final 0x0D. A value without its end before the last byte is skipped.
*/
class VMarwenTextMessage : public VMarwenMessage
{
protected:
    /** `nulTerminated`: every value is followed by one 0x00. */
    explicit VMarwenTextMessage (bool nulTerminated);

    bool vreadData (const uint8_t*& value, int& length) override;
    bool vwriteRawData (const void* bytes, int length) override;
    bool vwriteData (const juce::String& text) override;

private:
    const bool nulTerminated;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenTextMessage)
};
