#pragma once

// The HTTPS side of the domain handler: logs a user in to an identified domain manager
// and obtains an access token and the port of the manager's TLS service.
//
// libcurl's multi interface is driven from the environment's event loop: curl's
// sockets (whatever their descriptors' numbers) get socket handlers and curl's time-out
// a one-shot library timer, so no thread is needed. Everything runs on the thread that drives that loop; the result
// callback runs there too (inside `dapi_auth__login` when the transfer ends at once).
//
// Every connection trusts the system's authorities and the domain authority (the
// built-in one, or the one a test installs), checks the host name (a caller may switch
// that off through `dapi_auth_set_verify_host`; the pin still binds the server) and pins
// the manager's public key. Only "https" URLs are fetched.
//
// Secrets: the password goes into the posted form only (percent-encoded, wiped once
// curl has copied it) and is never kept or logged; the token is kept until dropped and
// wiped when freed; log lines give the length of the response and of the token, never
// their text.
//
// States: 0 empty, 1 identifying, 2 identified, 3 acquiring the token, 4 token held.
// Identification itself (its request) is not part of this system: the identified state
// is entered through `dapi_auth_set_identified`.

#include "dante/library/aud/aud_error.h"
#include "dante/library/aud/aud_log.h"

#include <cstddef>
#include <cstdint>

struct aud_env;
struct dapi_auth;

constexpr int DAPI_AUTH_STATE_EMPTY       = 0;
constexpr int DAPI_AUTH_STATE_IDENTIFYING = 1;
constexpr int DAPI_AUTH_STATE_IDENTIFIED  = 2;
constexpr int DAPI_AUTH_STATE_ACQUIRING   = 3;
constexpr int DAPI_AUTH_STATE_TOKEN       = 4;

/** Result codes handed to the callback. */
constexpr int DAPI_AUTH_OK               = 0;
constexpr int DAPI_AUTH_UNAUTHORISED     = 1;
constexpr int DAPI_AUTH_CONNECT_FAILED   = 2;
constexpr int DAPI_AUTH_CONNECTION_ERROR = 3;
constexpr int DAPI_AUTH_SSL_CONNECT      = 4;
constexpr int DAPI_AUTH_CA_CERTIFICATE   = 5;
constexpr int DAPI_AUTH_MALFORMED        = 6;
constexpr int DAPI_AUTH_NOT_SUPPORTED    = 7;
constexpr int DAPI_AUTH_OTHER            = 8;

/** Longest token kept (longer ones are cut), and largest response accepted. */
constexpr size_t DAPI_AUTH_TOKEN_MAX    = 255;
constexpr size_t DAPI_AUTH_RESPONSE_MAX = 1024 * 1024;

/** How long a login may take as a whole, by the library's clock (`aud_time_now`): a
    manager that accepts and never answers ends it with DAPI_AUTH_CONNECTION_ERROR. */
constexpr uint32_t DAPI_AUTH_LOGIN_LIMIT_MS = 30000;

using dapi_auth_callback = void (*) (void* context, int result);

/** Initialises libcurl and makes the object. INVALIDPARAMETER for a null out or an
    environment without an event loop; NOMEMORY. */
aud_error dapi_auth_new (aud_env* env, dapi_auth** auth);

/** Resets (ending any transfer) and frees. */
void dapi_auth_delete (dapi_auth* auth);

aud_error dapi_auth_set_context (dapi_auth* auth, void* context);
aud_error dapi_auth_set_callback (dapi_auth* auth, dapi_auth_callback callback);

int dapi_auth_get_state (const dapi_auth* auth);

/** INVALIDSTATE below state 2. */
aud_error dapi_auth_get_api_version (const dapi_auth* auth, int* version);
aud_error dapi_auth_get_pin (const dapi_auth* auth, const char** pin, size_t* length);

/** INVALIDSTATE unless a token is held (state 4). */
aud_error dapi_auth_get_token (const dapi_auth* auth, const char** token, size_t* length);
aud_error dapi_auth_get_service_port (const dapi_auth* auth, uint16_t* port);

/** Posts the credentials to "/api/login" (version 1) or "/dapi/v2/login" (version 2)
    below the manager's base URL. INVALIDSTATE unless identified, FAULT for another
    API version or when curl refuses the set-up. A transfer still running after
    DAPI_AUTH_LOGIN_LIMIT_MS is ended and reported as DAPI_AUTH_CONNECTION_ERROR. */
aud_error dapi_auth__login (dapi_auth* auth, const char* user, const char* password);

/** State 3 ends the transfer, state 4 frees the token; both go back to state 2. */
void dapi_auth_drop_token (dapi_auth* auth);

/** Drops the token, ends an identification, forgets the manager: state 0. */
void dapi_auth_reset (dapi_auth* auth);

// ----------------------------------------------------------------------------------
// Entry points for the identification step and for tests

/** Enters the identified state with the manager's base URL ("https://host:port"), API
    version and public-key pin (may be empty). INVALIDSTATE while a transfer runs. */
aud_error dapi_auth_set_identified (dapi_auth* auth, const char* base_url, int api_version, const char* pin);

/** The domain authority every connection trusts besides the system's; null restores
    the built-in one. */
aud_error dapi_auth_set_ca_certificate (dapi_auth* auth, const char* pem);

/** Host-name verification of the HTTPS connections (on unless switched off). */
aud_error dapi_auth_set_verify_host (dapi_auth* auth, bool verify);

/** The one-shot delay armed for a curl time-out: 980 ms when curl gives none
    (negative), at most 1000 ms. */
uint32_t dapi_auth_timer_delay_ms (long curl_timeout_ms);

/** Arms the time-out timer for that curl time-out (each step of a transfer does this
    with curl's). */
aud_error dapi_auth__arm_timer (dapi_auth* auth, long curl_timeout_ms);

/** The library error of a result code: 0 SUCCESS, 1 POLICY, 2 to 5 CONNREFUSED,
    6 INVALIDDATA, 7 NOTSUPPORTED, others FAULT. */
aud_error dapi_auth_result_to_error (int result);

/** Reads a login answer (HTTP status and response text) of that API version. On
    success (0) the token (at most DAPI_AUTH_TOKEN_MAX characters, terminated, in a
    buffer of DAPI_AUTH_TOKEN_MAX + 1) and the service port are written. Logs through
    `logger` (may be null). */
int dapi_auth_read_token_response (aud_log_t* logger, int api_version, long http_status, const char* text,
                                   size_t length, char* token, size_t* token_length, uint16_t* port);

/** Reads an identification answer: `known` when the server presented the built-in pin.
    0 with the API version, or 2, 6 or 7. */
int dapi_auth_read_identify_response (aud_log_t* logger, bool known, long http_status, const char* text,
                                      size_t length, int* api_version);
