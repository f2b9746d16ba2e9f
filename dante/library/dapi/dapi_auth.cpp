/*
 * Logs in to an HTTPS service with a user name and password and keeps the token and service port
 * from its answer. One dapi_auth holds all the state: dapi_auth_set_identified supplies the
 * address, API version and optional key pin, then dapi_auth__login posts the form. From there
 * curl's multi interface runs without blocking, woken by the event loop's socket handlers and one
 * timer. Each wake-up goes through work until finish parses the answer and tells the callback. The
 * state field decides which calls are allowed and which data may be read.
 */
#include "dante/library/dapi/dapi_auth.h"

#include "dante/library/aud/aud_env.h"
#include "dante/library/aud/aud_event_loop.h"
#include "dante/library/aud/aud_fd_list.h"
#include "dante/library/aud/aud_socket_set.h"
#include "dante/library/aud/aud_time.h"
#include "dante/library/dapi/dapi_trust.h"

#include <curl/curl.h>
#include <jansson.h>
#include <openssl/crypto.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

// State moves from EMPTY to IDENTIFIED in dapi_auth_set_identified, to ACQUIRING in
// dapi_auth__login and to TOKEN once a valid answer has been read; dapi_auth_drop_token leads back
// to IDENTIFIED and dapi_auth_reset to EMPTY. Nothing is locked, so calls must not overlap with
// the loop's handlers for the same object.
struct dapi_auth
{
    aud_env* env = nullptr;
    void* context = nullptr;
    dapi_auth_callback callback = nullptr;
    int state = DAPI_AUTH_STATE_EMPTY;

    // Both handles exist only from setUpTransfer to endTransfer, which nulls them, so a non-null
    // multi means a transfer is in progress.
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    aud_fd_list watched[2] {};   // curl's sockets with a handler: read list, write list
    // Made once in dapi_auth_new and reused by each login; endTransfer only cancels it.
    aud_timer* timer = nullptr;

    std::string base_url;
    // Gathered by appendResponse. It may contain the token, so it is wiped after use.
    std::string response;
    // In the form CURLOPT_PINNEDPUBLICKEY takes; empty means no pinning.
    std::string pin;
    int api_version = 0;
    std::string token;
    uint16_t service_port = 0;
    // curl writes here while the easy handle lives, so the buffer must outlast that handle.
    char error_buffer[CURL_ERROR_SIZE] {};

    std::string authority;   // empty: the built-in one
    bool verify_host = true;

    aud_time login_deadline {};   // the login's overall limit, by the library's clock
    // Lets finishTokenRequest tell a login stopped by the limit from one that curl ended itself.
    bool timed_out = false;
};

namespace
{
    aud_log_t* loggerOf (const dapi_auth* auth)
    {
        return auth->env != nullptr ? aud_env_get_logger (auth->env) : nullptr;
    }

    aud_event_loop* loopOf (const dapi_auth* auth)
    {
        return auth->env != nullptr ? aud_env_get_event_loop (auth->env) : nullptr;
    }

    /** Overwrites a secret before its memory is given back. */
    void wipe (std::string& text)
    {
        // OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is
        // about to be released.
        if (! text.empty())
            OPENSSL_cleanse (&text[0], text.size());
        text.clear();
        text.shrink_to_fit();
    }

    //==========================================================================
    // Transfer set-up and teardown

    size_t appendResponse (char* data, size_t size, size_t count, void* user)
    {
        // curl treats a returned count that differs from the delivered one as a write error and
        // aborts, which completionResult then reports as DAPI_AUTH_CONNECTION_ERROR.
        auto* auth = static_cast<dapi_auth*> (user);
        const size_t length = size * count;
        // A response larger than any login answer is refused rather than buffered.
        if (auth->response.size() + length > DAPI_AUTH_RESPONSE_MAX)
            return 0;
        // An exception must not travel through curl's C code, so it becomes the same refusal here.
        try
        {
            auth->response.append (data, length);
        }
        catch (const std::bad_alloc&)
        {
            std::fprintf (stderr, "Failed to allocate memory.\n");
            return 0;
        }
        return length;
    }

    // curl calls this with the context of a new TLS connection before the handshake. The
    // certificate joins whatever the context's store already holds and replaces nothing. The cast
    // to SSL_CTX requires a curl that uses OpenSSL.
    CURLcode addAuthority (CURL*, void* sslContext, void* user)
    {
        auto* auth = static_cast<dapi_auth*> (user);
        const std::string pem = auth->authority.empty() ? dapi_embedded_ca_certificate() : auth->authority;
        // The BIO reads pem in place without copying, so pem has to outlive it. Only the first
        // certificate in the text is read.
        BIO* bio = BIO_new_mem_buf (pem.data(), (int) pem.size());
        X509* certificate = bio != nullptr ? PEM_read_bio_X509 (bio, nullptr, nullptr, nullptr) : nullptr;
        if (bio != nullptr)
            BIO_free (bio);
        if (certificate == nullptr)
        {
            std::printf ("PEM_read_bio_X509 failed...\n");
            return CURLE_OK;
        }
        X509_STORE* store = SSL_CTX_get_cert_store (static_cast<SSL_CTX*> (sslContext));
        if (X509_STORE_add_cert (store, certificate) == 0)
            std::printf ("error adding certificate\n");
        // The store takes its own reference, so this one is released whether or not the add
        // worked.
        X509_free (certificate);
        return CURLE_OK;
    }

    // The handlers carry auth as their context, so they have to be gone before it is deleted. The
    // list number doubles as the index into watched.
    void removeSocketHandlers (dapi_auth* auth)
    {
        aud_event_loop* loop = loopOf (auth);
        for (unsigned list = AUD_SOCKET_LIST_READ; list <= AUD_SOCKET_LIST_WRITE; ++list)
        {
            aud_fd_list& watched = auth->watched[list];
            for (uint32_t i = 0; i < watched.count && loop != nullptr; ++i)
                aud_socket_set_handler (loop, watched.sockets[i], list, nullptr, nullptr, AUD_HANDLER_SET);
            // With the lists empty, watchFor finds nothing left to take away when curl reports its
            // sockets as removed during cleanup.
            aud_fd_list_clear (&watched);
        }
    }

    // Works at any stage, also twice or after a half-finished setUpTransfer, since each handle is
    // checked and then nulled. State, response and token are left for the caller to settle.
    void endTransfer (dapi_auth* auth)
    {
        removeSocketHandlers (auth);
        if (auth->timer != nullptr)
            aud_timer_cancel (auth->timer);
        // curl wants the easy handle detached from the multi handle before either is cleaned up.
        if (auth->multi != nullptr && auth->easy != nullptr)
            curl_multi_remove_handle (auth->multi, auth->easy);
        if (auth->easy != nullptr)
            curl_easy_cleanup (auth->easy);
        if (auth->multi != nullptr)
            curl_multi_cleanup (auth->multi);
        auth->easy = nullptr;
        auth->multi = nullptr;
    }

    int watchCurlSocket (CURL*, curl_socket_t socket, int what, void* user, void*);

    // Sets the options that do not depend on the request; dapi_auth__login adds URL, pin and form.
    // On false some handles may already exist, so the caller must run endTransfer.
    bool setUpTransfer (dapi_auth* auth)
    {
        auth->easy = curl_easy_init();
        auth->multi = curl_multi_init();
        if (auth->easy == nullptr || auth->multi == nullptr)
            return false;
        std::memset (auth->error_buffer, 0, sizeof (auth->error_buffer));
        CURL* e = auth->easy;
        // CURLOPT_FAILONERROR is not set, so an answer with status 401 still ends as CURLE_OK and
        // is judged later in dapi_auth_read_token_response. For the host check, 2 requires the
        // certificate's name to match the host and 0 skips that comparison.
        bool ok = curl_easy_setopt (e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_SSL_VERIFYHOST, auth->verify_host ? 2L : 0L) == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_CERTINFO, 1L) == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_WRITEFUNCTION, appendResponse) == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_WRITEDATA, auth) == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_SSL_CTX_FUNCTION, addAuthority) == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_SSL_CTX_DATA, auth) == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_ERRORBUFFER, auth->error_buffer) == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK;
        // The socket callback must be in place before the handle is added, so that curl opens no
        // socket without the loop hearing of it.
        ok = ok && curl_multi_setopt (auth->multi, CURLMOPT_SOCKETFUNCTION, watchCurlSocket) == CURLM_OK
             && curl_multi_setopt (auth->multi, CURLMOPT_SOCKETDATA, auth) == CURLM_OK;
        return ok && curl_multi_add_handle (auth->multi, e) == CURLM_OK;
    }

    //==========================================================================
    // Finishing

    int completionResult (dapi_auth* auth)
    {
        // Stays DAPI_AUTH_OTHER when curl has no finished transfer to report, as can happen when
        // the time limit cuts in.
        int result = DAPI_AUTH_OTHER;
        int waiting = 0;
        while (CURLMsg* message = curl_multi_info_read (auth->multi, &waiting))
        {
            if (message->msg != CURLMSG_DONE)
                continue;
            const CURLcode code = message->data.result;
            switch (code)
            {
                case CURLE_OK:                   result = DAPI_AUTH_OK; break;
                case CURLE_COULDNT_CONNECT:      result = DAPI_AUTH_CONNECT_FAILED; break;
                case CURLE_SSL_CONNECT_ERROR:    result = DAPI_AUTH_SSL_CONNECT; break;
                case CURLE_PEER_FAILED_VERIFICATION: result = DAPI_AUTH_CA_CERTIFICATE; break;
                default:
                    aud_log (loggerOf (auth), AUD_LOG_ERROR, "%s: Connect Error cURL code: %s\n",
                             "dapi_auth__process_acquiring_token_internal", curl_easy_strerror (code));
                    result = DAPI_AUTH_CONNECTION_ERROR;
                    break;
            }
            // setUpTransfer zeroed the buffer, so a first byte of 0 means curl wrote no detail.
            if (code != CURLE_OK && auth->error_buffer[0] != 0)
                aud_log (loggerOf (auth), AUD_LOG_ERROR, "%s: cURL error: %s\n",
                         "dapi_auth__process_acquiring_token_internal", auth->error_buffer);
        }
        return result;
    }

    // Settles a login in a fixed order: read the result and status while the curl handles still
    // exist, free them, parse the body, update the state, wipe the secrets, and only then report.
    void finishTokenRequest (dapi_auth* auth)
    {
        int result = completionResult (auth);
        // The time limit overrides whatever curl reported.
        if (auth->timed_out)
            result = DAPI_AUTH_CONNECTION_ERROR;
        auth->timed_out = false;
        long status = 0;
        curl_easy_getinfo (auth->easy, CURLINFO_RESPONSE_CODE, &status);
        std::string response;
        // The swap empties auth->response and leaves this local copy as the one to wipe.
        response.swap (auth->response);
        endTransfer (auth);

        if (result == DAPI_AUTH_OK)
        {
            char token[DAPI_AUTH_TOKEN_MAX + 1] {};
            size_t tokenLength = 0;
            uint16_t port = 0;
            result = dapi_auth_read_token_response (loggerOf (auth), auth->api_version, status, response.data(),
                                                    response.size(), token, &tokenLength, &port);
            if (result == DAPI_AUTH_OK)
            {
                try
                {
                    auth->token.assign (token, tokenLength);
                    auth->service_port = port;
                    // Set only after the assignment that may throw, so TOKEN is not reached
                    // without a token. On failure the state is still ACQUIRING, and
                    // dapi_auth_drop_token below returns it to IDENTIFIED.
                    auth->state = DAPI_AUTH_STATE_TOKEN;
                }
                catch (const std::bad_alloc&)
                {
                    aud_log (loggerOf (auth), AUD_LOG_ERROR, "%s: failed to allocate memory for auth token\n",
                             "dapi_auth__process_acquiring_token_internal");
                    result = DAPI_AUTH_OTHER;
                }
            }
            OPENSSL_cleanse (token, sizeof (token));
        }
        wipe (response);
        if (result != DAPI_AUTH_OK)
            dapi_auth_drop_token (auth);

        // Comes last, with the handles freed and the state settled, so the callback can read the
        // token or start another login at once.
        if (auth->callback != nullptr)
            auth->callback (auth->context, result);
    }

    // Only a login reports through the callback; in any other state the transfer is just torn
    // down.
    void finish (dapi_auth* auth)
    {
        if (auth->state == DAPI_AUTH_STATE_ACQUIRING)
            finishTokenRequest (auth);
        else
            endTransfer (auth);
    }

    //==========================================================================
    // Driving curl from the event loop

    /** True when the armed timer is due later than `delay_ms` from now. */
    bool firesLaterThan (const aud_timer* timer, uint32_t delay_ms)
    {
        // A timer without a due time counts as late, so that work arms it.
        const aud_time* due = aud_timer_get_times (timer, nullptr);
        if (due == nullptr)
            return true;
        aud_time wanted {};
        aud_time_now (&wanted);
        // Split into seconds and microseconds: 980 ms becomes 0 and 980000, 1000 ms becomes 1 and
        // 0.
        const aud_time delay { (int32_t) (delay_ms / 1000), (int32_t) ((delay_ms % 1000) * 1000) };
        aud_time_add (&wanted, &delay);
        return aud_time_compare (*due, wanted) > 0;
    }

    /** True (logged, the transfer marked) when the login has run past its limit. */
    bool hasRunOutOfTime (dapi_auth* auth)
    {
        // Only dapi_auth__login sets the deadline, so it has no meaning in other states.
        if (auth->state != DAPI_AUTH_STATE_ACQUIRING)
            return false;
        aud_time now {};
        aud_time_now (&now);
        if (aud_time_compare (now, auth->login_deadline) < 0)
            return false;
        aud_log (loggerOf (auth), AUD_LOG_ERROR, "%s: Login timed out after %u s\n",
                 "dapi_auth__process_acquiring_token_internal", (unsigned) (DAPI_AUTH_LOGIN_LIMIT_MS / 1000));
        auth->timed_out = true;
        return true;
    }

    /** Lets curl act on a ready socket (`events` CURL_CSELECT_IN or _OUT) or, with
        CURL_SOCKET_TIMEOUT, on its due time-outs; ends the transfer when it is done or
        out of time, else arms the timer for curl's next time-out. */
    void work (dapi_auth* auth, curl_socket_t socket, int events)
    {
        // Checked before curl may act, so an answer that becomes readable after the limit is not
        // accepted. finish may run the callback, so work returns straight after it and does not
        // touch auth again.
        if (hasRunOutOfTime (auth))
        {
            finish (auth);
            return;
        }
        int running = 0;
        curl_multi_socket_action (auth->multi, socket, events, &running);
        // The multi handle carries a single transfer, so a running count of 0 means that it has
        // ended, well or badly.
        if (running == 0)
        {
            finish (auth);
            return;
        }
        // Re-armed when idle, and also when curl now wants to run sooner than the armed
        // time (data already decrypted and waiting makes it ask for 0 ms): waiting out
        // the older time-out would stall every such step by up to a second.
        long timeout = -1;
        // A time-out of -1 means curl has none pending, and dapi_auth_timer_delay_ms still turns
        // it into a real delay. The timer therefore keeps firing, and the login limit is noticed
        // even if no socket becomes ready.
        curl_multi_timeout (auth->multi, &timeout);
        // With 700 ms left on the timer, a wish for 200 ms re-arms it, while a wish for 900 ms
        // leaves it alone.
        if (! aud_timer_is_scheduled (auth->timer) || firesLaterThan (auth->timer, dapi_auth_timer_delay_ms (timeout)))
            dapi_auth__arm_timer (auth, timeout);
    }

    // A null multi means the transfer has already ended, so a late call does nothing.
    void socketReady (int, aud_socket socket, unsigned list, void* context)
    {
        auto* auth = static_cast<dapi_auth*> (context);
        if (auth->multi != nullptr)
            work (auth, socket, list == AUD_SOCKET_LIST_WRITE ? CURL_CSELECT_OUT : CURL_CSELECT_IN);
    }

    // The timer is one-shot, so work has to arm it again for the next step.
    void timerFired (aud_timer*, void* context)
    {
        auto* auth = static_cast<dapi_auth*> (context);
        if (auth->multi != nullptr)
            work (auth, CURL_SOCKET_TIMEOUT, 0);
    }

    /** Gives a socket of one list its handler, or takes it away. */
    void watchFor (dapi_auth* auth, aud_socket socket, unsigned list, bool wanted)
    {
        aud_event_loop* loop = loopOf (auth);
        if (loop == nullptr)
            return;
        if (wanted)
        {
            // removeSocketHandlers finds handlers only through the lists, so a handler set without
            // an entry would outlive the transfer.
            if (aud_fd_list_add (&auth->watched[list], socket) == AUD_SUCCESS)
                aud_socket_set_handler (loop, socket, list, socketReady, auth, AUD_HANDLER_SET);
        }
        else if (aud_fd_list_remove (&auth->watched[list], socket))
        {
            aud_socket_set_handler (loop, socket, list, nullptr, nullptr, AUD_HANDLER_SET);
        }
    }

    /** curl says which of its sockets to wait on and for what, whatever their numbers
        (its `fd_set` interface leaves out a descriptor of FD_SETSIZE or more). */
    int watchCurlSocket (CURL*, curl_socket_t socket, int what, void* user, void*)
    {
        auto* auth = static_cast<dapi_auth*> (user);
        // CURL_POLL_REMOVE matches neither test, so both handlers go. A change from
        // CURL_POLL_INOUT to CURL_POLL_OUT takes away just the read handler.
        watchFor (auth, socket, AUD_SOCKET_LIST_READ, what == CURL_POLL_IN || what == CURL_POLL_INOUT);
        watchFor (auth, socket, AUD_SOCKET_LIST_WRITE, what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
        return 0;
    }

    // Compares text, not values, so "0401" does not match "401"; null gives false.
    bool isDecimal (const char* text, const char* number)
    {
        return text != nullptr && std::strcmp (text, number) == 0;
    }
}

//==============================================================================
aud_error dapi_auth_new (aud_env* env, dapi_auth** out)
{
    // The loop is required from the start because the timer and the socket handlers depend on it.
    if (out == nullptr || env == nullptr || aud_env_get_event_loop (env) == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // curl counts its global set-ups, so this one needs exactly one curl_global_cleanup, either in
    // a failure path below or in dapi_auth_delete.
    if (curl_global_init (CURL_GLOBAL_ALL) != CURLE_OK)
        return AUD_ERR_NOMEMORY;
    auto* auth = new (std::nothrow) dapi_auth();
    if (auth == nullptr)
    {
        curl_global_cleanup();
        return AUD_ERR_NOMEMORY;
    }
    auth->env = env;
    if (aud_timer_new (aud_event_loop_get_timer_queue (aud_env_get_event_loop (env)), timerFired, auth, &auth->timer) != AUD_SUCCESS)
    {
        delete auth;
        curl_global_cleanup();
        return AUD_ERR_NOMEMORY;
    }
    *out = auth;
    return AUD_SUCCESS;
}

// A running login is dropped without a call to its callback. The timer is freed after endTransfer
// has cancelled it, and curl's global state is given back once no handle is left.
void dapi_auth_delete (dapi_auth* auth)
{
    if (auth == nullptr)
        return;
    dapi_auth_reset (auth);
    endTransfer (auth);
    if (auth->timer != nullptr)
        aud_timer_free (auth->timer);
    delete auth;
    curl_global_cleanup();
}

// Only the pointer is kept, so its target must stay valid for as long as a callback can come.
aud_error dapi_auth_set_context (dapi_auth* auth, void* context)
{
    if (auth == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    auth->context = context;
    return AUD_SUCCESS;
}

// Null is allowed; the outcome then shows only in dapi_auth_get_state.
aud_error dapi_auth_set_callback (dapi_auth* auth, dapi_auth_callback callback)
{
    if (auth == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    auth->callback = callback;
    return AUD_SUCCESS;
}

int dapi_auth_get_state (const dapi_auth* auth)
{
    return auth != nullptr ? auth->state : DAPI_AUTH_STATE_EMPTY;
}

aud_error dapi_auth_get_api_version (const dapi_auth* auth, int* version)
{
    if (auth == nullptr || version == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // Tests order, not equality, so each state numbered from IDENTIFIED upwards passes; a new
    // state must be numbered with this in mind.
    if (auth->state < DAPI_AUTH_STATE_IDENTIFIED)
        return AUD_ERR_INVALIDSTATE;
    *version = auth->api_version;
    return AUD_SUCCESS;
}

// The pointer leads into auth's own string and holds until dapi_auth_set_identified,
// dapi_auth_reset or dapi_auth_delete. Without a pin the text is empty and the length 0.
aud_error dapi_auth_get_pin (const dapi_auth* auth, const char** pin, size_t* length)
{
    if (auth == nullptr || pin == nullptr || length == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (auth->state < DAPI_AUTH_STATE_IDENTIFIED)
        return AUD_ERR_INVALIDSTATE;
    *pin = auth->pin.c_str();
    *length = auth->pin.size();
    return AUD_SUCCESS;
}

// The text belongs to auth and is wiped by the next login, drop or reset, so a caller who needs it
// longer must copy it.
aud_error dapi_auth_get_token (const dapi_auth* auth, const char** token, size_t* length)
{
    if (auth == nullptr || token == nullptr || length == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (auth->state != DAPI_AUTH_STATE_TOKEN)
        return AUD_ERR_INVALIDSTATE;
    *token = auth->token.c_str();
    *length = auth->token.size();
    return AUD_SUCCESS;
}

aud_error dapi_auth_get_service_port (const dapi_auth* auth, uint16_t* port)
{
    if (auth == nullptr || port == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (auth->state != DAPI_AUTH_STATE_TOKEN)
        return AUD_ERR_INVALIDSTATE;
    *port = auth->service_port;
    return AUD_SUCCESS;
}

// AUD_SUCCESS only says that the login has begun. The outcome goes to the callback, which may even
// run before this returns if the first step already ends the transfer.
aud_error dapi_auth__login (dapi_auth* auth, const char* user, const char* password)
{
    if (auth == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // Runs before the checks, so a held token is lost even if this call then fails. A login still
    // in progress is abandoned without a callback, which brings the state back to IDENTIFIED and
    // lets the new one start.
    dapi_auth_drop_token (auth);
    if (auth->state != DAPI_AUTH_STATE_IDENTIFIED)
        return AUD_ERR_INVALIDSTATE;
    if (auth->api_version != 1 && auth->api_version != 2)
        return AUD_ERR_FAULT;
    if (! setUpTransfer (auth))
    {
        endTransfer (auth);
        return AUD_ERR_FAULT;
    }

    // The path is appended as it is, so base_url should not end in a slash.
    const std::string url = auth->base_url + (auth->api_version == 1 ? "/api/login" : "/dapi/v2/login");
    aud_log (loggerOf (auth), AUD_LOG_ERROR, "%s: Attempting to login on: %s\n", "dapi_auth__login", url.c_str());

    // Both values are percent-encoded, so "&" or "=" in them cannot change the form.
    char* userText = curl_easy_escape (auth->easy, user != nullptr ? user : "", 0);
    // For example, a&b=c becomes a%26b%3Dc. The length 0 makes curl measure the text itself, and
    // null counts as empty.
    char* passwordText = curl_easy_escape (auth->easy, password != nullptr ? password : "", 0);
    std::string form;
    bool ok = userText != nullptr && passwordText != nullptr;
    if (ok)
    {
        // The field names take 9 and 10 characters, 19 in all, so 20 extra is enough. Reserving
        // keeps the appends from moving the text, which would leave a copy of the password in
        // freed memory.
        form.reserve (std::strlen (userText) + std::strlen (passwordText) + 20);
        form.append ("username=").append (userText).append ("&password=").append (passwordText);
    }
    if (passwordText != nullptr)
        OPENSSL_cleanse (passwordText, std::strlen (passwordText));
    curl_free (userText);
    curl_free (passwordText);

    // CURLOPT_COPYPOSTFIELDS makes curl keep its own copy, so the form can be wiped right after,
    // and it needs the size set before it. A pin is checked in addition to the certificate chain.
    ok = ok && curl_easy_setopt (auth->easy, CURLOPT_URL, url.c_str()) == CURLE_OK
         && (auth->pin.empty() || curl_easy_setopt (auth->easy, CURLOPT_PINNEDPUBLICKEY, auth->pin.c_str()) == CURLE_OK)
         && curl_easy_setopt (auth->easy, CURLOPT_POSTFIELDSIZE, (long) form.size()) == CURLE_OK
         && curl_easy_setopt (auth->easy, CURLOPT_COPYPOSTFIELDS, form.c_str()) == CURLE_OK;
    wipe (form);
    if (! ok)
    {
        endTransfer (auth);
        return AUD_ERR_FAULT;
    }

    auth->response.clear();
    auth->timed_out = false;
    aud_time_now (&auth->login_deadline);
    const aud_time limit { (int32_t) (DAPI_AUTH_LOGIN_LIMIT_MS / 1000), (int32_t) ((DAPI_AUTH_LOGIN_LIMIT_MS % 1000) * 1000) };
    aud_time_add (&auth->login_deadline, &limit);
    // Must precede work, because finish and hasRunOutOfTime go by this state: a transfer ending in
    // its first step would otherwise be torn down without a result.
    auth->state = DAPI_AUTH_STATE_ACQUIRING;
    // The first step starts the connection; the loop's handlers and timer do the rest.
    work (auth, CURL_SOCKET_TIMEOUT, 0);
    return AUD_SUCCESS;
}

// Address, version and pin stay, so a login can be tried again. The callback is not called, and
// other states are left unchanged.
void dapi_auth_drop_token (dapi_auth* auth)
{
    if (auth == nullptr)
        return;
    if (auth->state == DAPI_AUTH_STATE_ACQUIRING)
    {
        endTransfer (auth);
        wipe (auth->response);
        auth->state = DAPI_AUTH_STATE_IDENTIFIED;
    }
    else if (auth->state == DAPI_AUTH_STATE_TOKEN)
    {
        wipe (auth->token);
        auth->service_port = 0;
        auth->state = DAPI_AUTH_STATE_IDENTIFIED;
    }
}

void dapi_auth_reset (dapi_auth* auth)
{
    if (auth == nullptr)
        return;
    // Turns ACQUIRING and TOKEN into IDENTIFIED, so the test below covers them too.
    dapi_auth_drop_token (auth);
    if (auth->state == DAPI_AUTH_STATE_IDENTIFYING)
        endTransfer (auth);
    if (auth->state == DAPI_AUTH_STATE_IDENTIFYING || auth->state == DAPI_AUTH_STATE_IDENTIFIED)
    {
        // Callback, context, certificate authority and host check are kept across a reset.
        auth->base_url.clear();
        auth->pin.clear();
        auth->api_version = 0;
        auth->state = DAPI_AUTH_STATE_EMPTY;
    }
}

aud_error dapi_auth_set_identified (dapi_auth* auth, const char* base_url, int api_version, const char* pin)
{
    if (auth == nullptr || base_url == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // A running transfer is not cut off here; the caller has to drop it first.
    if (auth->multi != nullptr)
        return AUD_ERR_INVALIDSTATE;
    dapi_auth_drop_token (auth);
    auth->base_url = base_url;
    // Stored unchecked; dapi_auth__login refuses values other than 1 and 2.
    auth->api_version = api_version;
    auth->pin = pin != nullptr ? pin : "";
    auth->state = DAPI_AUTH_STATE_IDENTIFIED;
    return AUD_SUCCESS;
}

aud_error dapi_auth_set_ca_certificate (dapi_auth* auth, const char* pem)
{
    if (auth == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // addAuthority reads this when a TLS connection is set up. Null or an empty text selects the
    // built-in certificate.
    auth->authority = pem != nullptr ? pem : "";
    return AUD_SUCCESS;
}

aud_error dapi_auth_set_verify_host (dapi_auth* auth, bool verify)
{
    if (auth == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // Read in setUpTransfer, so a login in progress keeps the earlier setting.
    auth->verify_host = verify;
    return AUD_SUCCESS;
}

uint32_t dapi_auth_timer_delay_ms (long curl_timeout_ms)
{
    // Results lie between 0 and 1000: 0 stays 0, 250 stays 250, 5000 becomes 1000, and -1, curl's
    // sign for no time-out, becomes 980. The cap also bounds how long an expired login waits to be
    // noticed.
    if (curl_timeout_ms < 0)
        return 980;
    return curl_timeout_ms > 1000 ? 1000u : (uint32_t) curl_timeout_ms;
}

aud_error dapi_auth__arm_timer (dapi_auth* auth, long curl_timeout_ms)
{
    if (auth == nullptr || auth->timer == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    const uint32_t ms = dapi_auth_timer_delay_ms (curl_timeout_ms);
    const aud_time delay { (int32_t) (ms / 1000), (int32_t) ((ms % 1000) * 1000) };
    return aud_timer_set_oneshot (auth->timer, nullptr, &delay);
}

// Four kinds of connection failure become one AUD_ERR_CONNREFUSED, so a caller who must tell a
// certificate problem from an unreachable host needs the raw result.
aud_error dapi_auth_result_to_error (int result)
{
    switch (result)
    {
        case DAPI_AUTH_OK:               return AUD_SUCCESS;
        case DAPI_AUTH_UNAUTHORISED:     return AUD_ERR_POLICY;
        case DAPI_AUTH_CONNECT_FAILED:
        case DAPI_AUTH_CONNECTION_ERROR:
        case DAPI_AUTH_SSL_CONNECT:
        case DAPI_AUTH_CA_CERTIFICATE:   return AUD_ERR_CONNREFUSED;
        case DAPI_AUTH_MALFORMED:        return AUD_ERR_INVALIDDATA;
        case DAPI_AUTH_NOT_SUPPORTED:    return AUD_ERR_NOTSUPPORTED;
        default:                         return AUD_ERR_FAULT;
    }
}

//==============================================================================
int dapi_auth_read_token_response (aud_log_t* logger, int api_version, long status, const char* text, size_t length,
                                   char* token, size_t* token_length, uint16_t* port)
{
    static const char* const where = "dapi_auth__process_acquiring_token_internal";
    const bool statusOk = status >= 200 && status <= 299;
    // Used for version 2 only: 403 gives DAPI_AUTH_UNAUTHORISED, 500 gives
    // DAPI_AUTH_CONNECT_FAILED. Version 1 reports a refusal in the "error" text of the body.
    const int statusResult = (status == 401 || status == 403) ? DAPI_AUTH_UNAUTHORISED : DAPI_AUTH_CONNECT_FAILED;

    // An answer without a body carries no token: a refusal stays a refusal, and a
    // success without a token is malformed rather than a login.
    if (text == nullptr || length == 0)
        return (api_version == 2 && ! statusOk) ? statusResult : DAPI_AUTH_MALFORMED;

    // The response holds the token: its text is never logged.
    aud_log (logger, AUD_LOG_INFO, "%s: Response from server : %u characters\n", where, (unsigned) length);
    json_error_t error {};
    json_t* root = json_loadb (text, length, 0, &error);
    if (root == nullptr)
    {
        aud_log (logger, AUD_LOG_ERROR, "%s: Error in server response: on line %d: %s\n", where, error.line, error.text);
        return DAPI_AUTH_MALFORMED;
    }

    int result = DAPI_AUTH_OK;
    if (api_version == 2)
    {
        if (! statusOk)
            result = statusResult;
    }
    else if (const char* serverError = json_string_value (json_object_get (root, "error")))
    {
        aud_log (logger, AUD_LOG_ERROR, "%s: Error returned from server: %s\n", where, serverError);
        // Only these three texts count as a refusal. After another one, such as "500", the token
        // is still looked for, and an answer without it ends as DAPI_AUTH_MALFORMED.
        if (isDecimal (serverError, "400") || isDecimal (serverError, "401") || isDecimal (serverError, "404"))
            result = DAPI_AUTH_UNAUTHORISED;
    }

    // Borrowed from root, which must therefore not be released before the token has been copied.
    const char* received = nullptr;
    // -1 means no port was found and fails the range test below. That test runs on the wide type,
    // since 65616 cut to 16 bits would become port 80.
    long long servicePort = -1;
    if (result == DAPI_AUTH_OK)
    {
        // Jansson gives null for a missing key, a value that is no string and a root that is no
        // object, so one test covers them.
        received = json_string_value (json_object_get (root, "authToken"));
        if (received == nullptr)
            result = DAPI_AUTH_MALFORMED;
    }
    if (result == DAPI_AUTH_OK)
    {
        aud_log (logger, AUD_LOG_INFO, "%s: Received authToken from server: %u characters\n", where, (unsigned) std::strlen (received));
        if (api_version == 1)
        {
            const char* service = json_string_value (json_object_get (root, "service"));
            char host[99] {};
            unsigned value = 0;
            // The array holds 98 characters and the closing zero. The text device:8700 fills both
            // fields and gives port 8700; device alone fills one and leaves -1.
            if (service != nullptr && std::sscanf (service, "%98[^:]:%99u", host, &value) == 2)
                servicePort = value;
        }
        else
        {
            json_t* number = json_object_get (root, "servicePort");
            // A port sent as a string is not accepted here and leaves -1.
            if (json_is_integer (number))
                servicePort = json_integer_value (number);
        }
        // A port outside 16 bits would silently become another port.
        if (servicePort < 0 || servicePort > 65535 || received[0] == 0)
            result = DAPI_AUTH_MALFORMED;
    }
    // The three outputs are written together or not at all; a null among them does not change the
    // result.
    if (result == DAPI_AUTH_OK && token != nullptr && token_length != nullptr && port != nullptr)
    {
        // The caller's buffer needs DAPI_AUTH_TOKEN_MAX + 1 bytes, the last one for the closing
        // zero.
        const size_t kept = std::min (std::strlen (received), DAPI_AUTH_TOKEN_MAX);
        std::memcpy (token, received, kept);
        token[kept] = 0;
        *token_length = kept;
        *port = (uint16_t) servicePort;
    }
    json_decref (root);
    return result;
}

int dapi_auth_read_identify_response (aud_log_t* logger, bool known, long status, const char* text, size_t length,
                                      int* api_version)
{
    static const char* const where = "dapi_auth__process_identifying_internal";
    // With known set, the status is ignored and a missing version falls back to 1 further down.
    if (! known && (status < 200 || status > 299))
        return DAPI_AUTH_CONNECT_FAILED;

    int version = 0;
    bool sawString = false;
    if (text != nullptr && length > 0)
    {
        json_error_t error {};
        json_t* root = json_loadb (text, length, 0, &error);
        if (root == nullptr)
            aud_log (logger, AUD_LOG_ERROR, "%s: Error in server response: on line %d: %s\n", where, error.line, error.text);
        else
        {
            if (json_is_array (root))
            {
                // The first recognised entry ends the loop, so the server's order decides: v3, v2,
                // v1 gives 2.
                for (size_t i = 0; i < json_array_size (root) && version == 0; ++i)
                {
                    const char* entry = json_string_value (json_array_get (root, i));
                    if (entry == nullptr)
                        continue;
                    sawString = true;
                    if (std::strcmp (entry, "v1") == 0)
                        version = 1;
                    else if (std::strcmp (entry, "v2") == 0)
                        version = 2;
                }
            }
            json_decref (root);
        }
    }

    if (version == 0)
    {
        // A list naming only v3 is DAPI_AUTH_NOT_SUPPORTED, while an empty list, an object or
        // unreadable text is DAPI_AUTH_MALFORMED.
        if (! known)
            return sawString ? DAPI_AUTH_NOT_SUPPORTED : DAPI_AUTH_MALFORMED;
        version = 1;
    }
    if (api_version != nullptr)
        *api_version = version;
    return DAPI_AUTH_OK;
}
