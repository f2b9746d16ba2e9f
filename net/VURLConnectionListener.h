#pragma once

#include <juce_core/juce_core.h>

/**
    Hears the results of the background requests of the URL connections. Calls
    arrive on the connection's own thread; implementations take their own locks and
    may call back into the connection.
*/
class VURLConnectionListener
{
public:
    virtual ~VURLConnectionListener() = default;

    /** A background request of a `VURLClientConnection` finished: the URL, whether it
        was a GET, the HTTP status (0 without an answer), whether the body parsed as
        JSON, and the body (empty without a Content-Length). */
    virtual void VurlReplyHandler (int handle, const juce::String& url, bool isGetRequest, int statusCode,
                                   bool jsonValid, const juce::String& body) = 0;

    /** Text arrived for the background transfer of a `VURLCurlClientConnection`; a long
        reply comes in several pieces. `code` is the transfer's HTTP status so far. */
    virtual void VcurlReplyHandler (int handle, int code, const juce::String& reply) = 0;
};
