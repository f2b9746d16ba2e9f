#pragma once

#include "VLoopbackPeers.h"

#include <string>

/**
    An outside controller that sends control commands to the control service's TCP
    server on 127.0.0.1: each command is a text line ended by a carriage return,
    built here. Fault switches: carriage returns before the line, and the line
    written one byte at a time. Every wait is bounded; the connection closes with the
    object.
*/
class VSimulatedControlClient
{
public:
    struct Faults
    {
        int leadingReturns = 0;   ///< 0x0D bytes sent before the line
        bool byteByByte = false;  ///< one write per byte
    };

    explicit VSimulatedControlClient (int port, int timeoutMs = 2000) : peer (port, timeoutMs) {}

    bool VisConnected() const noexcept      { return peer.VisConnected(); }
    void VsetFaults (Faults newFaults)      { faults = newFaults; }

    /** Sends "<command>\r" (with the faults switched on). */
    bool VsendCommand (const std::string& command);
    /** Reads until `count` bytes came, the server closed or `timeoutMs` passed. */
    std::string VreadReply (size_t count, int timeoutMs = 2000)   { return peer.Vread (count, timeoutMs); }
    void Vclose()                                                 { peer.Vclose(); }

    /** The line as sent: the command and its carriage return. */
    static std::string VencodeCommand (const std::string& command)  { return command + "\r"; }

private:
    VLoopbackTcpPeer peer;
    Faults faults;
};
