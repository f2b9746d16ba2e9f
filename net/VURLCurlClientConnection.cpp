/*
 * Runs HTTP transfers on one reused libcurl easy handle, either to completion on the caller's
 * thread or step by step on a thread of its own. Both ways set the request's options first; the
 * write callback then gathers the reply bytes in `received`. A synchronous call takes them whole
 * at the end, while the thread takes what has come after each pass and hands it to the listeners
 * as text. As there is only one easy handle, `inMulti` keeps the two ways apart: from queueing
 * until the thread has removed the handle, further requests are refused.
 */
#include "net/VURLCurlClientConnection.h"

#include "core/VLog.h"
#include "core/VUTF8.h"
#include "net/VListenerCalls.h"
#include "net/VURLClientConnection.h"

#include <mutex>

namespace
{
/** The lock of every curl connection: flags, reply texts and option changes. */
juce::CriticalSection& urlCurlLock()
{
    static juce::CriticalSection lock;
    return lock;
}

void urlCurlGlobalInit()
{
    // `curl_global_init` must come before other libcurl calls and is not thread-safe in every
    // build; `call_once` also makes a second constructor wait until the first has finished it.
    static std::once_flag once;
    std::call_once (once, [] { curl_global_init (CURL_GLOBAL_ALL); });
}

/** The length of the longest start of `bytes` that does not end inside a UTF-8
    sequence (a sequence cut by the end of a piece waits for its rest). */
size_t urlCurlCompleteLength (const std::string& bytes)
{
    // Looks back at most three bytes, since a cut sequence of four has at most three present. For
    // 61 E2 82 the lead E2 is found at `back` 2 and needs 3, so the length is 1; with AC added it
    // is found at 3 and all 4 bytes count. Three continuation bytes without a lead count as
    // complete, so malformed text is not held back.
    const size_t size = bytes.size();
    for (size_t back = 1; back <= 3 && back <= size; ++back)
    {
        const auto byte = (uint8_t) bytes[size - back];
        if ((byte & 0xC0) == 0x80)
            continue;   // a continuation byte: look further back for its lead
        size_t needed = 1;
        if ((byte & 0xE0) == 0xC0)
            needed = 2;
        else if ((byte & 0xF0) == 0xE0)
            needed = 3;
        else if ((byte & 0xF8) == 0xF0)
            needed = 4;
        return needed > back ? size - back : size;
    }
    return size;
}

bool urlCurlSendsBody (const juce::String& method, const juce::String& postData)
{
    // PUT, POST and PATCH take the body path even with empty data, giving a body of length 0;
    // other methods, such as DELETE, do so only with data.
    const auto upper = method.trim().toUpperCase();
    return postData.isNotEmpty() || upper == "POST" || upper == "PUT" || upper == "PATCH";
}
} // namespace

VURLCurlClientConnection::VURLCurlClientConnection() : juce::Thread ("URL Curl Connection Thread")
{
    urlCurlGlobalInit();
    const juce::ScopedLock sl (urlCurlLock());
    easy = curl_easy_init();
    multi = curl_multi_init();
    if (easy != nullptr)
    {
        // Keeps libcurl from using signals for its timeouts, which would disturb a process with
        // several threads.
        curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, &VURLCurlClientConnection::vwriteCallback);
        curl_easy_setopt (easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt (easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt (easy, CURLOPT_SSL_VERIFYHOST, 2L);
    }
}

VURLCurlClientConnection::~VURLCurlClientConnection()
{
    // The thread must end before the lock is taken here: `run` needs that lock to finish, so
    // holding it would stall `stopThread` until its timeout.
    VstopConnection();
    stopThread (10000);

    const juce::ScopedLock sl (urlCurlLock());
    // libcurl wants the easy handle out of the multi handle before either is cleaned up. The
    // header list goes last because the easy handle points to it.
    if (inMulti && multi != nullptr && easy != nullptr)
        curl_multi_remove_handle (multi, easy);
    if (easy != nullptr)
        curl_easy_cleanup (easy);
    if (multi != nullptr)
        curl_multi_cleanup (multi);
    if (headerList != nullptr)
        curl_slist_free_all (headerList);
}

bool VURLCurlClientConnection::ReplyPieces::Vappend (const char* data, size_t size)
{
    // Testing `size` first keeps `limit - size` from wrapping below zero. With a limit of 10 and 6
    // bytes held, 4 more fit exactly and 5 are refused.
    if (size > limit || held.size() > limit - size)
        return false;
    held.append (data, size);
    return true;
}

std::string VURLCurlClientConnection::ReplyPieces::VtakeBytes (bool all)
{
    const size_t length = all ? held.size() : urlCurlCompleteLength (held);
    std::string taken (held, 0, length);
    held.erase (0, length);
    return taken;
}

juce::String VURLCurlClientConnection::ReplyPieces::Vtake (bool all)
{
    const auto bytes = VtakeBytes (all);
    return bytes.empty() ? juce::String() : VUtility::VstringFromUTF8 (bytes.data(), bytes.size());
}

size_t VURLCurlClientConnection::vwriteCallback (char* data, size_t size, size_t count, void* owner)
{
    // libcurl hands bytes in pieces of at most CURL_MAX_WRITE_SIZE: no product overflows.
    const size_t total = size * count;
    if (total == 0 || owner == nullptr)
        return 0;
    auto* connection = static_cast<VURLCurlClientConnection*> (owner);
    // In a synchronous request this thread already holds the lock through `VsendRequest`; that
    // works because a JUCE `CriticalSection` is re-entrant.
    const juce::ScopedLock sl (urlCurlLock());
    if (connection->received.Vappend (data, total))
        return total;
    // Fewer bytes taken than given ends the transfer.
    connection->replyCut = true;
    return 0;
}

//==============================================================================
void VURLCurlClientConnection::VsetPassword (const juce::String& newCredentials)
{
    const juce::ScopedLock sl (urlCurlLock());
    // Only stored here; `vsetRequestOptions` passes it on with the next request.
    credentials = newCredentials;
}

void VURLCurlClientConnection::VsetReplyLimit (size_t maxHeldBytes)
{
    const juce::ScopedLock sl (urlCurlLock());
    replyLimit = maxHeldBytes;
    // Acts at once, even on a running transfer: if more than the new limit is already held, the
    // next bytes are refused. `replyLimit` is the copy used for the log line.
    received.VsetLimit (maxHeldBytes);
}

void VURLCurlClientConnection::VsetAcceptUnverifiedPeers (bool accept)
{
    const juce::ScopedLock sl (urlCurlLock());
    acceptUnverified = accept;
}

bool VURLCurlClientConnection::vsetRequestOptions (const juce::String& url, const juce::String& method,
                                                   const juce::String& headerLine, const juce::String& postData,
                                                   int timeoutMs)
{
    if (easy == nullptr || ! VURLClientConnection::VisFetchableUrl (url))
        return false;

    // libcurl keeps the pointer to the list without copying it, so the old list is detached before
    // it is freed and the new one stays in a member until the next request.
    if (headerList != nullptr)
    {
        curl_easy_setopt (easy, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all (headerList);
        headerList = nullptr;
    }
    const auto header = headerList = headerLine.trim().isNotEmpty()
                                         ? curl_slist_append (nullptr, headerLine.trim().toRawUTF8())
                                         : nullptr;

    // The easy handle remembers options between requests, so each is set again, also to its
    // default. A timeout of 0 means no limit, and negative values become 0.
    bool ok = curl_easy_setopt (easy, CURLOPT_HTTPHEADER, header) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_SSL_VERIFYPEER, acceptUnverified ? 0L : 1L) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_SSL_VERIFYHOST, acceptUnverified ? 0L : 2L) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_TIMEOUT_MS, (long) juce::jmax (0, timeoutMs)) == CURLE_OK;

    if (credentials.isNotEmpty())
        ok = ok && curl_easy_setopt (easy, CURLOPT_HTTPAUTH, (long) CURLAUTH_BASIC) == CURLE_OK
             && curl_easy_setopt (easy, CURLOPT_USERPWD, credentials.toRawUTF8()) == CURLE_OK;
    else
        ok = ok && curl_easy_setopt (easy, CURLOPT_USERPWD, nullptr) == CURLE_OK;

    if (urlCurlSendsBody (method, postData))
    {
        const char* body = postData.toRawUTF8();
        // The size is set before `CURLOPT_COPYPOSTFIELDS`, which uses it to decide how much to
        // copy. The copy lets a background transfer outlive `postData`.
        ok = ok && curl_easy_setopt (easy, CURLOPT_POSTFIELDSIZE, (long) std::strlen (body)) == CURLE_OK
             && curl_easy_setopt (easy, CURLOPT_COPYPOSTFIELDS, body) == CURLE_OK;
    }
    else
    {
        // Also undoes the POST mode an earlier request left on the handle.
        ok = ok && curl_easy_setopt (easy, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    }

    const auto trimmedMethod = method.trim();
    // Replaces only the verb, so a PUT travels as a POST body under the name PUT; null brings back
    // the verb of the mode chosen above.
    ok = ok && curl_easy_setopt (easy, CURLOPT_CUSTOMREQUEST,
                                 trimmedMethod.isNotEmpty() ? trimmedMethod.toRawUTF8() : nullptr) == CURLE_OK
         && curl_easy_setopt (easy, CURLOPT_URL, url.toRawUTF8()) == CURLE_OK;
    return ok;
}

juce::String VURLCurlClientConnection::VsendRequest (const juce::String& url, const juce::String& method,
                                                     const juce::String& headerLine, const juce::String& postData,
                                                     int& code, int timeoutMs)
{
    const juce::ScopedLock sl (urlCurlLock());
    // Set first so that every early return reports failure.
    code = 400;
    if (inMulti || transfersRunning > 0)
        return {};

    received.Vclear();
    replyCut = false;
    if (! vsetRequestOptions (url, method, headerLine, postData, timeoutMs))
        return {};

    const auto result = curl_easy_perform (easy);
    auto text = received.Vtake (true);
    if (replyCut)
        VUtility::VlogMessageString (2, "VURLCurlClientConnection: a reply of more than " + juce::String ((juce::int64) replyLimit)
                                            + " bytes was ended");
    // A cut reply also lands here, as the refused write makes the transfer fail, and its partial
    // text is dropped. The code tells of the transfer, not the server's status: a 404 with a body
    // gives 200.
    if (result != CURLE_OK || text.isEmpty())
        return {};
    code = 200;
    return text;
}

bool VURLCurlClientConnection::VsendBackgroundRequest (const juce::String& url, const juce::String& method,
                                                       const juce::String& headerLine, const juce::String& postData)
{
    {
        const juce::ScopedLock sl (urlCurlLock());
        if (inMulti || multi == nullptr)
            return false;
        received.Vclear();
        replyCut = false;
        if (! vsetRequestOptions (url, method, headerLine, postData, 0))
            return false;
        if (curl_multi_add_handle (multi, easy) != CURLM_OK)
            return false;
        inMulti = true;
        keepRunning = true;
        // Set to 1 ahead of the first pass, as `run` would otherwise see no transfer and leave at
        // once.
        transfersRunning = 1;
    }

    // The thread of the previous transfer cleared `inMulti` as its last step.
    waitForThreadToExit (10000);
    // `startThread` does nothing while the old thread is still alive, so without the wait above
    // the new transfer could be left with no thread to drive it.
    startThread();
    return true;
}

void VURLCurlClientConnection::VstopConnection()
{
    const juce::ScopedLock sl (urlCurlLock());
    keepRunning = false;
}

bool VURLCurlClientConnection::VisTransferRunning() const
{
    const juce::ScopedLock sl (urlCurlLock());
    return inMulti;
}

void VURLCurlClientConnection::run()
{
    while (! threadShouldExit())
    {
        {
            const juce::ScopedLock sl (urlCurlLock());
            if (! keepRunning || transfersRunning == 0)
                break;
        }

        int running = 0;
        // Called without the lock; the write callback takes it for each piece.
        curl_multi_perform (multi, &running);

        long status = 0;
        curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status);
        juce::String piece;
        bool cut = false;
        size_t limit = 0;
        {
            const juce::ScopedLock sl (urlCurlLock());
            transfersRunning = running;
            // The last pass takes everything, even an unfinished UTF-8 sequence, as no more bytes
            // will come.
            piece = received.Vtake (running == 0);
            cut = running == 0 && replyCut;
            limit = replyLimit;
        }
        if (cut)
            VUtility::VlogMessageString (2, "VURLCurlClientConnection: a reply of more than " + juce::String ((juce::int64) limit)
                                                + " bytes was ended");

        if (piece.isNotEmpty())
        {
            // Read once per piece, so its listeners all get the same handle. `inMulti` is still
            // true during these calls, so a listener cannot start the next transfer from here,
            // even on the last piece.
            const int ownHandle = handle.load();
            VUtility::VcallListenersNewestFirst (listeners, [&] (VURLConnectionListener& listener)
                                                 { listener.VcurlReplyHandler (ownHandle, (int) status, piece); });
        }

        // Waits up to 20 ms but returns early on socket activity; this bounds how long a stop goes
        // unnoticed here.
        if (running > 0)
            curl_multi_poll (multi, nullptr, 0, 20, nullptr);
    }

    // The handle is removed and the flags are cleared under one lock, so a new request sees either
    // the old transfer or a free handle, and its own `keepRunning` is not cleared afterwards.
    // After a stop, this removal breaks off the unfinished transfer.
    const juce::ScopedLock sl (urlCurlLock());
    curl_multi_remove_handle (multi, easy);
    inMulti = false;
    keepRunning = false;
    transfersRunning = 0;
}

void VURLCurlClientConnection::VaddURLConnectionListener (VURLConnectionListener* listener)
{
    // A listener added twice is kept once and so hears each piece once; null is ignored.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void VURLCurlClientConnection::VremoveURLConnectionListener (VURLConnectionListener* listener, bool waitForCalls)
{
    VUtility::VremoveListener (listeners, listener, waitForCalls);
}
