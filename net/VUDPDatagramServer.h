#pragma once

#include "net/VUDPServer.h"

/**
    A UDP receiver that takes at most one message from each datagram. Its loop sleeps
    until a datagram comes or the server is stopped, reads one datagram (at most
    `bufferSize` bytes; the rest of a longer one is lost), asks `vgetMessageLength`
    how much of it is the message, then captures the message and hands it to the
    processor pool with its sender's address. A failure while handling one datagram
    is logged and the loop goes on. Log lines start with the class name given at
    construction.

    A subclass that overrides `vgetMessageLength` stops the thread in its own destructor.
*/
class VUDPDatagramServer : public VUDPServer
{
public:
    void run() override;

protected:
    struct Settings
    {
        const char* className;    ///< what every log line starts with
        const char* traceAddress; ///< the address text under which messages are captured
        int bufferSize;           ///< bytes read per datagram, at most `maximumDatagramSize`
        bool logSocketErrors;     ///< log wait and read errors; a wait error also pauses 20 ms
    };

    VUDPDatagramServer (int port, bool& success, const Settings& settings);

    /** How many bytes at the start of a datagram of `length` (> 0) bytes form the
        message; 0 skips the datagram. The whole datagram unless overridden. */
    virtual int vgetMessageLength (const uint8_t* datagram, int length);

private:
    const Settings settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VUDPDatagramServer)
};
