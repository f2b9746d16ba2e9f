#pragma once

#include "devices/VMarwenMessage.h"

/**
    A first-line message whose values are UTF-8 texts each ended by one 0x00
    ("/Dev/Name:Hall\0"). Carries "Ok", "DevInfo", "HeartBeat", "GetStr", "SetStr",
    "UpdateStr", "GetFileInfo", "DeleteFile", "Run", "Reset", "SetEthernet".
*/
class VMarwenStringMessage : public VMarwenMessage
{
public:
    VMarwenStringMessage() = default;

    bool VvalidateMessageCommandType (int command) override;

protected:
    bool vreadData (const uint8_t*& value, int& length) override;
    bool vwriteRawData (const void* bytes, int length) override;
    bool vwriteData (const juce::String& text) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenStringMessage)
};
