#pragma once

// Result codes of the Dante control library.
//
// Every operation of the library returns an `aud_error`: 0 is success, the codes below
// name the failure, and the routing modules add their own codes from 0x100 upward
// (dante/library/dr/dr_error.h). System failures (`errno` values) are turned into these
// codes by `aud_error_from_system`; a value with no matching code becomes SYSTEM.
//
// Nothing here locks; the one shared buffer (`aud_system_error_text`) is only used from
// the thread that drives the library.

#include <cstddef>
#include <cstdint>

using aud_error = uint32_t;

constexpr aud_error AUD_SUCCESS                  = 0;
constexpr aud_error AUD_ERR_DONE                 = 1;
constexpr aud_error AUD_ERR_SYSTEM               = 2;
constexpr aud_error AUD_ERR_INVALIDPARAMETER     = 3;
constexpr aud_error AUD_ERR_INVALIDDATA          = 4;
constexpr aud_error AUD_ERR_INVALIDSTATE         = 5;
constexpr aud_error AUD_ERR_NOMEMORY             = 6;
constexpr aud_error AUD_ERR_INTERRUPTED          = 7;
constexpr aud_error AUD_ERR_TRUNCATED            = 8;
constexpr aud_error AUD_ERR_NOTSUPPORTED         = 9;
constexpr aud_error AUD_ERR_TIMEDOUT             = 10;
constexpr aud_error AUD_ERR_NOTFOUND             = 11;
constexpr aud_error AUD_ERR_DNSSDFAIL            = 12;
constexpr aud_error AUD_ERR_RANGE                = 13;
constexpr aud_error AUD_ERR_POLICY               = 14;
constexpr aud_error AUD_ERR_VERSION              = 15;
constexpr aud_error AUD_ERR_ACCES                = 16;
constexpr aud_error AUD_ERR_ADDRINUSE            = 17;
constexpr aud_error AUD_ERR_ADDRNOTAVAIL         = 18;
constexpr aud_error AUD_ERR_AFNOSUPPORT          = 19;
constexpr aud_error AUD_ERR_ALREADY              = 20;
constexpr aud_error AUD_ERR_BADF                 = 21;
constexpr aud_error AUD_ERR_CONNABORTED          = 22;
constexpr aud_error AUD_ERR_CONNREFUSED          = 23;
constexpr aud_error AUD_ERR_CONNRESET            = 24;
constexpr aud_error AUD_ERR_DESTADDRREQ          = 25;
constexpr aud_error AUD_ERR_FAULT                = 26;
constexpr aud_error AUD_ERR_HOSTUNREACH          = 27;
constexpr aud_error AUD_ERR_INPROGRESS           = 28;
constexpr aud_error AUD_ERR_ISCONN               = 29;
constexpr aud_error AUD_ERR_MFILE                = 30;
constexpr aud_error AUD_ERR_MSGSIZE              = 31;
constexpr aud_error AUD_ERR_NETDOWN              = 32;
constexpr aud_error AUD_ERR_NETRESET             = 33;
constexpr aud_error AUD_ERR_NETUNREACH           = 34;
constexpr aud_error AUD_ERR_NOBUFS               = 35;
constexpr aud_error AUD_ERR_NODATA               = 36;
constexpr aud_error AUD_ERR_NODEV                = 37;
constexpr aud_error AUD_ERR_NOPROTOOPT           = 38;
constexpr aud_error AUD_ERR_NORECOVERY           = 39;
constexpr aud_error AUD_ERR_NOTCONN              = 40;
constexpr aud_error AUD_ERR_NOTINITIALISED       = 41;
constexpr aud_error AUD_ERR_NOTSOCK              = 42;
constexpr aud_error AUD_ERR_PROTONOSUPPORT       = 43;
constexpr aud_error AUD_ERR_PROTOTYPE            = 44;
constexpr aud_error AUD_ERR_SHUTDOWN             = 45;
constexpr aud_error AUD_ERR_SOCKTNOSUPPORT       = 46;
constexpr aud_error AUD_ERR_TRYAGAIN             = 47;
constexpr aud_error AUD_ERR_NOTRUNNING           = 48;

/** Size of the buffer `aud_error_to_string` writes into. */
constexpr size_t AUD_ERROR_STRING_SIZE = 513;

/** The code's upper-case name ("INVALIDPARAMETER"); null for a code not in the table. */
const char* aud_error_get_name (aud_error code);

/** The code's lower-case text ("invalid parameter"); null for a code not in the table. */
const char* aud_error_get_message (aud_error code);

/** Writes the readable form of a code into `buffer` (AUD_ERROR_STRING_SIZE bytes) and
    returns it: "success" for 0; for SYSTEM "System error: <text>: (0x%04x)" with the
    current `errno` and its text; otherwise "<text>: (0x%04x=<NAME>)". A code not in the
    table prints an empty text and name. */
const char* aud_error_to_string (aud_error code, char* buffer);

/** The system's text for an `errno` value, in one static 1024-byte buffer shared by
    every caller (library thread only); 0 gives an empty text. */
const char* aud_system_error_text (int system_error);

/** The library code of an `errno` value of the same meaning (EAGAIN, the would-block
    answer, reads as TIMEDOUT); SYSTEM when none matches. */
aud_error aud_error_from_system (int system_error);

/** The library code of a `getaddrinfo` result (EAI_* value); EAI_SYSTEM goes through
    `aud_error_from_system` with the given `errno`. */
aud_error aud_error_from_resolver (int resolver_error, int system_error);
