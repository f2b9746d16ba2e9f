#pragma once

#include "net/VURLConnectionListener.h"

#include <juce_core/juce_core.h>
#include <map>

/**
    The HTTP client of a Lua driver's URL client ("URL Connection Thread"), over JUCE's
    web input stream: synchronous GET and custom requests on the caller's thread, and
    background requests that its own thread performs one after the other.

    Every reply body is parsed as JSON (`VparseJsonReply`); the last synchronous and the last background
    JSON reply are kept for the JSON getters. A body is read only when the reply
    announces a positive Content-Length (at most `maximumBodyBytes`); otherwise the
    body is empty, JSON valid is false and the JSON replies stay as they were.
    Only http and https URLs are fetched, and TLS peers are verified.

    Background requests are keyed by the URL: a URL already pending is refused until
    it has been served. The thread takes them in the order of the URL's hash, calls
    every `VURLConnectionListener::VurlReplyHandler` (last added first) on its own
    thread, pauses 50 ms and goes on; it ends when nothing is pending and starts again
    with the next background request.

    Thread safety: every operation may be called from any thread; the pending requests
    and the JSON replies are guarded by the connection's lock, which is never held
    across a request or a listener call (a listener may queue the next request).
    The owner sets the handle and listener, and at the end calls `VstopConnection`,
    `stopThread` and deletes it; deleting cancels a background request in hand.
*/
class VURLClientConnection : public juce::Thread
{
public:
    /** The largest body read: a larger Content-Length gives an empty body. */
    static constexpr juce::int64 maximumBodyBytes = 64 * 1024 * 1024;
    /** The deepest nesting of arrays and objects a reply may hold to count as JSON:
        the parser recurses once per level, so a peer could otherwise end the process
        with a body of brackets. */
    static constexpr int maximumJsonDepth = 256;

    /** Parses a reply body as JSON; false (and a void value) for a body that is not
        JSON, nests deeper than `maximumJsonDepth` or holds a number with more than 18
        digits before its fraction or more than 9 in its exponent (beyond what the
        parser can add up). Safe on any bytes. */
    static bool VparseJsonReply (const juce::String& body, juce::var& result);

    VURLClientConnection();
    ~VURLClientConnection() override;

    //==============================================================================
    /** A GET on the caller's thread; returns the body (see the class comment).
        `statusCode` is the HTTP status (0 without an answer); `timeoutMs` above 0
        bounds the connect and a stalled transfer. */
    juce::String VsendGetRequest (const juce::String& url, int& statusCode, bool& jsonValid, int timeoutMs = 0);

    /** A POST of `postData` with `method` as the request command and the extra header
        lines added, on the caller's thread. */
    juce::String VsendRequest (const juce::String& url, const juce::String& method, const juce::String& extraHeaders,
                               const juce::String& postData, int& statusCode, bool& jsonValid, int timeoutMs = 0);

    /** Queues a GET; false when the URL is already pending. */
    bool VsendBackgroundGetRequest (const juce::String& url);

    /** Queues a custom request; false when the URL is already pending. */
    bool VsendBackgroundRequest (const juce::String& url, const juce::String& method, const juce::String& extraHeaders,
                                 const juce::String& postData);

    //==============================================================================
    /** The first element of the array that the named property of a JSON reply holds,
        when it is a text. `useBackground` picks the background reply (else the
        synchronous one). False with an empty value otherwise. */
    bool VjsonGetString (const juce::String& propertyName, bool useBackground, juce::String& value) const;

    /** The same for an integer; note the flag: true picks the SYNCHRONOUS reply.
        A number with a fraction or exponent, or a plain number not in an array,
        gives false and 0. */
    bool VjsonGetInteger (const juce::String& propertyName, bool useSynchronous, juce::int64& value) const;

    /** The same for a number with a fraction or exponent; true picks the synchronous
        reply. An integer gives false and 0. */
    bool VjsonGetDouble (const juce::String& propertyName, bool useSynchronous, double& value) const;

    /** Copies the background JSON reply (true) or the synchronous one (false). */
    bool VgetJsonReply (bool background, juce::var& value) const;

    //==============================================================================
    void VsetHandle (int newHandle) noexcept    { handle = newHandle; }
    int VgetHandle() const noexcept             { return handle.load(); }

    /** The thread ends after the request in hand; pending requests stay queued. */
    void VstopConnection();

    void VaddURLConnectionListener (VURLConnectionListener* listener);
    /** Waits for a call to the listener in flight on another thread, unless told not
        to (see `VUtility::VremoveListener`). */
    void VremoveURLConnectionListener (VURLConnectionListener* listener, bool waitForCalls = true);

    int VgetPendingCount() const;

    /** True for a URL that names an http or https resource on a host; the URL
        connections fetch nothing else (no local files, no other schemes). */
    static bool VisFetchableUrl (const juce::String& url);
    /** True while the background thread works. */
    bool VisRunning() const;

    void run() override;

private:
    struct Request
    {
        juce::String url;
        bool isGet = true;
        juce::String method, headers, postData;
    };

    bool vqueue (Request request);
    /** Performs one request; `bodyRead` tells whether a body came (and `json` holds its
        parse). `background` lets the destructor cancel it. */
    juce::String vperform (const Request& request, int timeoutMs, bool background, int& statusCode, bool& jsonValid,
                           juce::var& json, bool& bodyRead);
    juce::var vchooseReply (bool background) const;

    mutable juce::CriticalSection lock;
    std::map<juce::int64, Request> pending;
    juce::var synchronousReply, backgroundReply;
    bool running = false;
    bool stopRequested = false;
    bool deleting = false;
    juce::WebInputStream* currentBackground = nullptr;
    std::atomic<int> handle { 0 };
    juce::Array<VURLConnectionListener*, juce::CriticalSection> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VURLClientConnection)
};
