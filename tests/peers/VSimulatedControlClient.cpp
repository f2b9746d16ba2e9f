/*
 * Builds the line with any leading returns, then writes it whole or byte by byte, giving up at the
 * first failed write.
 */
#include "VSimulatedControlClient.h"

#include <algorithm>

bool VSimulatedControlClient::VsendCommand (const std::string& command)
{
    const auto line = std::string ((size_t) std::max (0, faults.leadingReturns), '\r') + VencodeCommand (command);
    if (! faults.byteByByte)
        return peer.Vsend (line);
    for (char c : line)
        if (! peer.Vsend (std::string (1, c)))
            return false;
    return true;
}
