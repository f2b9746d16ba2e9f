#pragma once

#include "net/VURLConnectionListener.h"

#include <curl/curl.h>
#include <juce_core/juce_core.h>
#include <string>

/**
    The HTTP client of a Lua driver's HTTP client ("URL Curl Connection Thread"), over
    libcurl: synchronous requests on the caller's thread and one background transfer at
    a time on its own thread, with optional basic authentication.

    - Only http and https URLs are fetched. TLS peers and their host names are verified
      against the system's certificate store; `VsetAcceptUnverifiedPeers (true)` lets
      this one connection accept a peer it cannot verify (a device with a self-signed
      certificate), off by default.
    - A synchronous request returns the reply body with code 200, or the empty text with
      code 400 when the transfer failed, brought nothing, or a background transfer of
      this connection is running.
    - A background transfer hands its reply to every `VURLConnectionListener`'s
      `VcurlReplyHandler` (last added first, on this thread) in pieces as it arrives,
      one piece per 20 ms pass at most; a piece never ends inside a UTF-8 sequence.
    - Credentials given to `VsetPassword` are only handed to libcurl: they are never
      logged, traced or shown.

    One process-wide lock guards the flags, the reply text and every option change of
    every curl connection, and is held for a whole synchronous request; the transfer of
    a background request runs outside it. Listener calls run outside it.
    Lifecycle: the owner sets the handle and listener; at the end `VstopConnection`,
    `stopThread`, delete (which frees the curl handles).
*/
class VURLCurlClientConnection : public juce::Thread
{
public:
    VURLCurlClientConnection();
    ~VURLCurlClientConnection() override;

    /** "user:password" for basic authentication of every later request. */
    void VsetPassword (const juce::String& credentials);

    /** Accept TLS peers that cannot be verified (and any host name) on this connection. */
    void VsetAcceptUnverifiedPeers (bool accept);

    /** A request on the caller's thread (see the class comment). `headerLine` is one
        header ("Content-Type: application/json") or empty; `postData` non-empty, or a
        method of POST, PUT or PATCH, sends a body. `timeoutMs` above 0 bounds the whole
        transfer. */
    juce::String VsendRequest (const juce::String& url, const juce::String& method, const juce::String& headerLine,
                               const juce::String& postData, int& code, int timeoutMs = 0);

    /** Starts a background transfer; false when one is running already or the request
        cannot be set up. */
    bool VsendBackgroundRequest (const juce::String& url, const juce::String& method, const juce::String& headerLine,
                                 const juce::String& postData);

    /** Ends the background transfer at the next 20 ms pass. */
    void VstopConnection();

    /** True while a background transfer is in the multi handle. */
    bool VisTransferRunning() const;

    void VsetHandle (int newHandle) noexcept    { handle = newHandle; }
    int VgetHandle() const noexcept             { return handle.load(); }

    void VaddURLConnectionListener (VURLConnectionListener* listener);
    /** Waits for a call to the listener in flight on another thread, unless told not
        to (see `VUtility::VremoveListener`). */
    void VremoveURLConnectionListener (VURLConnectionListener* listener, bool waitForCalls = true);

    void run() override;

private:
    static size_t vwriteCallback (char* data, size_t size, size_t count, void* owner);
    /** Sets every option of one request; under the curl lock. */
    bool vsetRequestOptions (const juce::String& url, const juce::String& method, const juce::String& headerLine,
                             const juce::String& postData, int timeoutMs);
    /** Takes the received bytes as text; with `all` false an incomplete UTF-8 sequence
        at the end stays for the next piece. Under the curl lock. */
    juce::String vtakeReply (bool all);

    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headerList = nullptr;
    std::string received;
    juce::String credentials;
    bool acceptUnverified = false;
    bool keepRunning = false;
    bool inMulti = false;
    int transfersRunning = 0;
    std::atomic<int> handle { 0 };
    juce::Array<VURLConnectionListener*, juce::CriticalSection> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VURLCurlClientConnection)
};
