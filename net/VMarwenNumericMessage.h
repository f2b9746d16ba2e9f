#pragma once

#include "net/VMarwenTextMessage.h"

/**
    A first-line message whose values are text written as they are ("/Sys/Status:-5");
    a value ends at the next ';' or at the final 0x0D. Carries "Ok", "Error",
    "KeepAlive", "Get", "Set", "Subscribe", "Unsubscribe", "Update", "Lock", "Unlock".
*/
class VMarwenNumericMessage : public VMarwenTextMessage
{
public:
    VMarwenNumericMessage();

    bool VvalidateMessageCommandType (int command) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenNumericMessage)
};
