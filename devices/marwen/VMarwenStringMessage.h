#pragma once

#include "net/VMarwenTextMessage.h"

/**
    A first-line message whose values are UTF-8 texts each ended by one 0x00
    ("/Dev/Name:Hall\0"). Carries "Ok", "DevInfo", "HeartBeat", "GetStr", "SetStr",
    "UpdateStr", "GetFileInfo", "DeleteFile", "Run", "Reset", "SetEthernet".
*/
class VMarwenStringMessage : public VMarwenTextMessage
{
public:
    VMarwenStringMessage();

    bool VvalidateMessageCommandType (int command) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenStringMessage)
};
