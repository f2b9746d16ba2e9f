#pragma once

#include "net/VUDPDatagramServer.h"

/**
    The receiver of a control-logic UDP input module: each datagram (up to 1024 bytes;
    the rest of a longer one is lost) is one message. Socket wait and read errors are
    logged and the loop goes on.
*/
class VUDPControllerServer : public VUDPDatagramServer
{
public:
    VUDPControllerServer (int port, bool& success);

    static constexpr int bufferSize = 1024;

    bool VsendMessage (const juce::String& ipAddress, int port, const void* data, unsigned int size) override;
    ~VUDPControllerServer() override;

    /** The address text under which received messages are captured. */
    static const char* const traceAddress;

private:

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VUDPControllerServer)
};
