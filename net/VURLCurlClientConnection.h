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
    - A reply that would hold more than `ReplyPieces::maxHeldBytes` at once (a
      synchronous reply whole, a background one between two passes) ends its transfer
      with a log line: a synchronous request then gets code 400, a background one's
      listeners have had the pieces before the cut.

    One process-wide lock guards the flags, the reply text and every option change of
    every curl connection, and is held for a whole synchronous request; the transfer of
    a background request runs outside it. Listener calls run outside it.
    Lifecycle: the owner sets the handle and listener; at the end `VstopConnection`,
    `stopThread`, delete (which frees the curl handles).
*/
class VURLCurlClientConnection : public juce::Thread
{
public:
    /** The reassembly of a reply from the bytes the transfer delivers: they are held
        until taken, and taken as text in pieces that never end inside a UTF-8
        sequence (its start waits for its rest). Holds at most a bound of bytes. No
        lock of its own: its connection guards it. */
    class ReplyPieces
    {
    public:
        /** 16 MiB: far more than a device's reply to a driver, far less than memory. */
        static constexpr size_t maxHeldBytes = (size_t) 16 * 1024 * 1024;

        explicit ReplyPieces (size_t maxHeld = maxHeldBytes) noexcept : limit (maxHeld) {}

        /** Holds the bytes; false, holding none of them, when they would take the
            bytes held past the bound (the transfer is then to end). */
        bool Vappend (const char* data, size_t size);

        /** Takes the bytes held: all of them, or with `all` false those before an
            incomplete UTF-8 sequence at the end, which stays for the next piece. */
        std::string VtakeBytes (bool all);

        /** `VtakeBytes` as text. */
        juce::String Vtake (bool all);

        void Vclear() noexcept                         { held.clear(); }
        void VsetLimit (size_t maxHeld) noexcept       { limit = maxHeld; }
        size_t VgetHeldBytes() const noexcept          { return held.size(); }

    private:
        std::string held;
        size_t limit;
    };

    VURLCurlClientConnection();
    ~VURLCurlClientConnection() override;

    /** "user:password" for basic authentication of every later request. */
    void VsetPassword (const juce::String& credentials);

    /** Accept TLS peers that cannot be verified (and any host name) on this connection. */
    void VsetAcceptUnverifiedPeers (bool accept);

    /** The bound of the reply's held bytes (`ReplyPieces::maxHeldBytes` unless set). */
    void VsetReplyLimit (size_t maxHeldBytes);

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

    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headerList = nullptr;
    ReplyPieces received;   // under the curl lock
    size_t replyLimit = ReplyPieces::maxHeldBytes;
    bool replyCut = false;  // under the curl lock
    juce::String credentials;
    bool acceptUnverified = false;
    bool keepRunning = false;
    bool inMulti = false;
    int transfersRunning = 0;
    std::atomic<int> handle { 0 };
    juce::Array<VURLConnectionListener*, juce::CriticalSection> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VURLCurlClientConnection)
};
