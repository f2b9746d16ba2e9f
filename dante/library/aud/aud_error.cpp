/*
 * Translates error codes in two directions. Going out, findRow looks a library code up in
 * errorTable, and the name, message and string functions build on that row. Coming in, errno
 * values are matched against systemTable, and resolver results go through a switch that hands
 * EAI_SYSTEM on to the errno path. Both tables are constant; the mutable state is the static text
 * buffer of aud_system_error_text and the errno that aud_error_to_string reads.
 */
#include "dante/library/aud/aud_error.h"

#include "dante/library/aud/aud_format.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>

namespace
{
    // Both strings are literals, so the pointers handed out from a row stay valid for the whole
    // run and must not be freed.
    struct ErrorRow
    {
        aud_error code;
        const char* name;
        const char* text;
    };

    // One row per code, in code order, ending with a row whose name is null.
    const ErrorRow errorTable[] =
    {
        { AUD_SUCCESS,              "SUCCESS",          "success" },
        { AUD_ERR_DONE,             "DONE",             "operation done" },
        { AUD_ERR_SYSTEM,           "SYSTEM",           "system-specific error" },
        { AUD_ERR_INVALIDPARAMETER, "INVALIDPARAMETER", "invalid parameter" },
        { AUD_ERR_INVALIDDATA,      "INVALIDDATA",      "invalid data" },
        { AUD_ERR_INVALIDSTATE,     "INVALIDSTATE",     "invalid state" },
        { AUD_ERR_NOMEMORY,         "NOMEMORY",         "out of memory" },
        { AUD_ERR_INTERRUPTED,      "INTERRUPTED",      "interrupted" },
        { AUD_ERR_TRUNCATED,        "TRUNCATED",        "message truncated" },
        { AUD_ERR_NOTSUPPORTED,     "NOTSUPPORTED",     "operation not supported" },
        { AUD_ERR_TIMEDOUT,         "TIMEDOUT",         "operation timed out" },
        { AUD_ERR_NOTFOUND,         "NOTFOUND",         "object or item not found" },
        { AUD_ERR_DNSSDFAIL,        "DNSSDFAIL",        "DNS-SD system failed" },
        { AUD_ERR_RANGE,            "RANGE",            "data out of range" },
        { AUD_ERR_POLICY,           "POLICY",           "administrative policy violation" },
        { AUD_ERR_VERSION,          "VERSION",          "unsupported version" },
        { AUD_ERR_ACCES,            "ACCES",            "access" },
        { AUD_ERR_ADDRINUSE,        "ADDRINUSE",        "address in use" },
        { AUD_ERR_ADDRNOTAVAIL,     "ADDRNOTAVAIL",     "address not available" },
        { AUD_ERR_AFNOSUPPORT,      "AFNOSUPPORT",      "address family not supported" },
        { AUD_ERR_ALREADY,          "ALREADY",          "operation already in progress" },
        { AUD_ERR_BADF,             "BADF",             "bad file" },
        { AUD_ERR_CONNABORTED,      "CONNABORTED",      "connection aborted" },
        { AUD_ERR_CONNREFUSED,      "CONNREFUSED",      "connection refused" },
        { AUD_ERR_CONNRESET,        "CONNRESET",        "connection reset" },
        { AUD_ERR_DESTADDRREQ,      "DESTADDRREQ",      "destination address required" },
        { AUD_ERR_FAULT,            "FAULT",            "fault" },
        { AUD_ERR_HOSTUNREACH,      "HOSTUNREACH",      "host unreachable" },
        { AUD_ERR_INPROGRESS,       "INPROGRESS",       "operation in progress" },
        { AUD_ERR_ISCONN,           "ISCONN",           "socket already connected" },
        { AUD_ERR_MFILE,            "MFILE",            "too many open files" },
        { AUD_ERR_MSGSIZE,          "MSGSIZE",          "message too long" },
        { AUD_ERR_NETDOWN,          "NETDOWN",          "network down" },
        { AUD_ERR_NETRESET,         "NETRESET",         "network reset" },
        { AUD_ERR_NETUNREACH,       "NETUNREACH",       "network unreachable" },
        { AUD_ERR_NOBUFS,           "NOBUFS",           "no buffers" },
        { AUD_ERR_NODATA,           "NODATA",           "no data" },
        { AUD_ERR_NODEV,            "NODEV",            "no such device" },
        { AUD_ERR_NOPROTOOPT,       "NOPROTOOPT",       "protocol not available" },
        { AUD_ERR_NORECOVERY,       "NORECOVERY",       "non-recoverable error" },
        { AUD_ERR_NOTCONN,          "NOTCONN",          "not connected" },
        { AUD_ERR_NOTINITIALISED,   "NOTINITIALISED",   "not initialised" },
        { AUD_ERR_NOTSOCK,          "NOTSOCK",          "not a socket" },
        { AUD_ERR_PROTONOSUPPORT,   "PROTONOSUPPORT",   "unsupported protocol" },
        { AUD_ERR_PROTOTYPE,        "PROTOTYPE",        "wrong protocol type for socket" },
        { AUD_ERR_SHUTDOWN,         "SHUTDOWN",         "socket has shut down" },
        { AUD_ERR_SOCKTNOSUPPORT,   "SOCKTNOSUPPORT",   "socket type not supported" },
        { AUD_ERR_TRYAGAIN,         "TRYAGAIN",         "try again" },
        { AUD_ERR_NOTRUNNING,       "NOTRUNNING",       "not running" },
        { 0, nullptr, nullptr }
    };

    // Scans until the row with the null name. That last row also holds code 0, but the loop ends
    // before comparing it, so 0 finds the first row, "SUCCESS". Rows are matched by code and not
    // by position; a new code without a row of its own gets null here.
    const ErrorRow* findRow (aud_error code)
    {
        for (const ErrorRow* row = errorTable; row->name != nullptr; ++row)
            if (row->code == code)
                return row;
        return nullptr;
    }

    // Several errno values may share one library code, as EACCES and EPERM both give ACCES, so a
    // pair cannot be used to get the original errno back.
    struct SystemPair
    {
        aud_error code;
        int system;
    };

    // (library code, errno) pairs of the same meaning, scanned in order. A socket
    // that would block answers EAGAIN (== EWOULDBLOCK), read as a time-out.
    const SystemPair systemTable[] =
    {
        { AUD_SUCCESS,              0 },
        { AUD_ERR_INVALIDPARAMETER, EINVAL },
        { AUD_ERR_NOMEMORY,         ENOMEM },
        { AUD_ERR_INTERRUPTED,      EINTR },
        { AUD_ERR_NOTSUPPORTED,     EOPNOTSUPP },
        { AUD_ERR_TIMEDOUT,         ETIMEDOUT },
        { AUD_ERR_TIMEDOUT,         EAGAIN },
        { AUD_ERR_NOTFOUND,         ENOENT },
        { AUD_ERR_ACCES,            EACCES },
        { AUD_ERR_ACCES,            EPERM },
        { AUD_ERR_ADDRINUSE,        EADDRINUSE },
        { AUD_ERR_ADDRNOTAVAIL,     EADDRNOTAVAIL },
        { AUD_ERR_AFNOSUPPORT,      EAFNOSUPPORT },
        { AUD_ERR_ALREADY,          EALREADY },
        { AUD_ERR_BADF,             EBADF },
        { AUD_ERR_CONNABORTED,      ECONNABORTED },
        { AUD_ERR_CONNREFUSED,      ECONNREFUSED },
        { AUD_ERR_CONNRESET,        ECONNRESET },
        { AUD_ERR_DESTADDRREQ,      EDESTADDRREQ },
        { AUD_ERR_FAULT,            EFAULT },
        { AUD_ERR_HOSTUNREACH,      EHOSTUNREACH },
        { AUD_ERR_INPROGRESS,       EINPROGRESS },
        { AUD_ERR_ISCONN,           EISCONN },
        { AUD_ERR_MFILE,            EMFILE },
        { AUD_ERR_MFILE,            ENFILE },
        { AUD_ERR_MSGSIZE,          EMSGSIZE },
        { AUD_ERR_NETDOWN,          ENETDOWN },
        { AUD_ERR_NETRESET,         ENETRESET },
        { AUD_ERR_NETUNREACH,       ENETUNREACH },
        { AUD_ERR_NOBUFS,           ENOBUFS },
        { AUD_ERR_NODEV,            ENODEV },
        { AUD_ERR_NOPROTOOPT,       ENOPROTOOPT },
        { AUD_ERR_NOTCONN,          ENOTCONN },
        { AUD_ERR_NOTSOCK,          ENOTSOCK },
        { AUD_ERR_PROTONOSUPPORT,   EPROTONOSUPPORT },
        { AUD_ERR_PROTOTYPE,        EPROTOTYPE },
        { AUD_ERR_SHUTDOWN,         ESHUTDOWN },
        { AUD_ERR_SHUTDOWN,         EPIPE },
        { AUD_ERR_SOCKTNOSUPPORT,   ESOCKTNOSUPPORT },
    };
}

// Null is an ordinary answer here, for instance for the routing codes from 0x100 upward, so a
// caller must test the result before printing it with %s.
const char* aud_error_get_name (aud_error code)
{
    const ErrorRow* row = findRow (code);
    return row != nullptr ? row->name : nullptr;
}

const char* aud_error_get_message (aud_error code)
{
    const ErrorRow* row = findRow (code);
    return row != nullptr ? row->text : nullptr;
}

const char* aud_error_to_string (aud_error code, char* buffer)
{
    // Read before anything else, because the formatting and lookup calls below may change errno.
    // For a SYSTEM code the caller must likewise make no other call between the failure and this
    // one, or the text will describe a different error.
    const int lastError = errno;
    if (buffer == nullptr)
        return nullptr;

    // Without its own branch, 0 would come out in the general form as "success: (0x0000=SUCCESS)".
    if (code == AUD_SUCCESS)
    {
        aud_snprintf (buffer, AUD_ERROR_STRING_SIZE, "success");
    }
    else if (code == AUD_ERR_SYSTEM)
    {
        // With errno at ENOENT, which is 2 on Linux, this gives "System error: No such file or
        // directory: (0x0002)". The shared text is copied into the caller's buffer at once, so a
        // later lookup does not alter the result.
        aud_snprintf (buffer, AUD_ERROR_STRING_SIZE, "System error: %s: (0x%04x)",
                      aud_system_error_text (lastError), (unsigned) lastError);
    }
    else
    {
        const char* name = aud_error_get_name (code);
        const char* text = aud_error_get_message (code);
        // Code 3 gives "invalid parameter: (0x0003=INVALIDPARAMETER)". An unknown 0x100 gives ":
        // (0x0100=)", which still shows the number; the empty strings keep null from reaching %s.
        aud_snprintf (buffer, AUD_ERROR_STRING_SIZE, "%s: (0x%04x=%s)",
                      text != nullptr ? text : "", (unsigned) code, name != nullptr ? name : "");
    }
    return buffer;
}

// The next call overwrites the returned text, so copy it if it has to last. The code needs the GNU
// form of strerror_r, which returns a char pointer; the POSIX form returns an int and would not
// compile here.
const char* aud_system_error_text (int system_error)
{
    static char text[1024];
    text[0] = 0;
    if (system_error == 0)
        return text;

    // The GNU strerror_r may answer with a static text instead of filling the buffer.
    const char* result = strerror_r (system_error, text, sizeof (text));
    // A result outside the buffer is copied in, so the caller gets the same static buffer in every
    // case. When the pointers are equal the text is already in place, and copying a buffer onto
    // itself must be avoided.
    if (result != text)
        aud_snprintf (text, sizeof (text), "%s", result != nullptr ? result : "");
    return text;
}

// Pass an errno value saved right after a failed call: 0 matches the first pair and comes back as
// AUD_SUCCESS. The first matching pair wins.
aud_error aud_error_from_system (int system_error)
{
    for (const SystemPair& pair : systemTable)
        if (pair.system == system_error)
            return pair.code;
    // The number itself is not kept in the result; aud_error_to_string can describe it only while
    // errno still holds it.
    return AUD_ERR_SYSTEM;
}

// EAI_* values are numbered apart from errno, so they need this mapping and must not be passed to
// aud_error_from_system directly. The second argument matters for EAI_SYSTEM alone and is ignored
// otherwise.
aud_error aud_error_from_resolver (int resolver_error, int system_error)
{
    switch (resolver_error)
    {
        case 0:               return AUD_SUCCESS;
        // A temporary resolver failure keeps a code of its own, unlike the errno EAGAIN, which
        // systemTable turns into TIMEDOUT.
        case EAI_AGAIN:       return AUD_ERR_TRYAGAIN;
        case EAI_BADFLAGS:    return AUD_ERR_INVALIDPARAMETER;
        case EAI_FAIL:        return AUD_ERR_FAULT;
        case EAI_FAMILY:      return AUD_ERR_NOTSUPPORTED;
        case EAI_SOCKTYPE:    return AUD_ERR_NOTSUPPORTED;
        case EAI_MEMORY:      return AUD_ERR_NOMEMORY;
        // An unknown name, a name without addresses and a name without addresses of the wanted
        // family all end as NODATA, so callers have one code to test.
        case EAI_NONAME:      return AUD_ERR_NODATA;
#ifdef EAI_NODATA
        // This value and EAI_ADDRFAMILY are not part of POSIX and may be undefined, hence the
        // conditional cases.
        case EAI_NODATA:      return AUD_ERR_NODATA;
#endif
#ifdef EAI_ADDRFAMILY
        case EAI_ADDRFAMILY:  return AUD_ERR_NODATA;
#endif
        case EAI_SERVICE:     return AUD_ERR_NOTFOUND;
        // Here the resolver reports that the real cause is in errno, so the caller must have saved
        // it straight after getaddrinfo.
        case EAI_SYSTEM:      return aud_error_from_system (system_error);
        // Takes any other resolver value, such as EAI_OVERFLOW.
        default:              return AUD_ERR_SYSTEM;
    }
}
