#pragma once

#include "devices/VMarwenMessage.h"

/**
    A first-line message whose values are text written as they are ("/Sys/Status:-5");
    a value ends at the next ';' or at the final 0x0D. Carries "Ok", "Error",
    "KeepAlive", "Get", "Set", "Subscribe", "Unsubscribe", "Update", "Lock", "Unlock".
*/
class VMarwenNumericMessage : public VMarwenMessage
{
public:
    VMarwenNumericMessage() = default;

    bool VvalidateMessageCommandType (int command) override;

protected:
    bool vreadData (const uint8_t*& value, int& length) override;
    bool vwriteRawData (const void* bytes, int length) override;
    bool vwriteData (const juce::String& text) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenNumericMessage)
};
