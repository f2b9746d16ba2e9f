#pragma once

// The levelled logger of the Dante library.
//
// A logger has six sinks, each with its own level: the network (up to two UDP
// targets), standard output, standard error, a file, the debugger (standard error on
// this platform) and a callback. Levels run from 1 (critical) to 7 (verbose); a message
// of level L reaches a sink whose level is L or more, and a sink at level 0 receives
// nothing. A new logger has every sink at 0, so it writes nothing until configured.
//
// Only the thread that drives the library uses a logger; nothing here locks.

#include "dante/library/aud/aud_address.h"
#include "dante/library/aud/aud_error.h"
#include "dante/library/aud/aud_time.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr unsigned AUD_LOG_NONE     = 0;
constexpr unsigned AUD_LOG_CRITICAL = 1;
constexpr unsigned AUD_LOG_ERROR    = 2;
constexpr unsigned AUD_LOG_WARNING  = 3;
constexpr unsigned AUD_LOG_NOTICE   = 4;
constexpr unsigned AUD_LOG_INFO     = 5;
constexpr unsigned AUD_LOG_DEBUG    = 6;
constexpr unsigned AUD_LOG_VERBOSE  = 7;

/** Sink indices, in the order of the logger's level table. */
constexpr int AUD_LOG_SINK_NETWORK  = 0;
constexpr int AUD_LOG_SINK_STDOUT   = 1;
constexpr int AUD_LOG_SINK_STDERR   = 2;
constexpr int AUD_LOG_SINK_FILE     = 3;
constexpr int AUD_LOG_SINK_DEBUGGER = 4;
constexpr int AUD_LOG_SINK_CALLBACK = 5;
constexpr int AUD_LOG_SINK_COUNT    = 6;

/** Timestamp flags: which sinks get the timestamp. */
constexpr uint32_t AUD_LOG_TIMESTAMP_NETWORK  = 1;
constexpr uint32_t AUD_LOG_TIMESTAMP_STDOUT   = 2;
constexpr uint32_t AUD_LOG_TIMESTAMP_STDERR   = 4;
constexpr uint32_t AUD_LOG_TIMESTAMP_FILE     = 8;
constexpr uint32_t AUD_LOG_TIMESTAMP_DEBUGGER = 16;   // also the callback's
constexpr uint32_t AUD_LOG_TIMESTAMP_DEFAULT  = 14;

/** Largest datagram the network sink sends. */
constexpr size_t AUD_LOG_DATAGRAM_SIZE = 1458;
/** Size of the formatting buffer. */
constexpr size_t AUD_LOG_BUFFER_SIZE = 16384;
constexpr int AUD_LOG_NETWORK_TARGETS = 2;

struct aud_log_t;

/** The callback sink: (logger, timestamp text or null, level, text, length). */
using aud_log_callback = void (*) (aud_log_t* logger, const char* timestamp, unsigned level, const char* text, size_t length);

struct aud_log_network_target
{
    int socket;                 // -1 when unused
    aud_sockaddr destination;
};

struct aud_log_t
{
    char prefix[64];
    unsigned level;                           // the highest of the sink levels
    unsigned sink_levels[AUD_LOG_SINK_COUNT];
    uint32_t timestamp_flags;
    FILE* file;                               // not owned
    aud_log_network_target network[AUD_LOG_NETWORK_TARGETS];
    aud_log_callback callback;
    void* callback_context;
    char* buffer;                             // allocated at the first message unless supplied
    size_t buffer_size;
    bool buffer_owned;
    FILE* out_stream;                         // standard output when null
    FILE* err_stream;                         // standard error when null
};

/** A zeroed logger (every sink off, timestamp flags 14, no network targets). NOMEMORY
    when it cannot be allocated. */
aud_error aud_log_new (aud_log_t** logger);

/** Closes the network sockets, frees the formatting buffer when the logger made it,
    and frees the logger. */
void aud_log_delete (aud_log_t* logger);

/** Formats (printf-style, `aud_vsnprintf`) into the logger's 16 KiB buffer, the text
    cut at its size, and writes it with `aud_log_write`. Nothing happens for a null
    logger or a level above the logger's level. */
aud_error aud_log (aud_log_t* logger, unsigned level, const char* format, ...) __attribute__ ((format (printf, 3, 4)));
aud_error aud_vlog (aud_log_t* logger, unsigned level, const char* format, va_list args);

/** Writes one text to every sink whose level admits it (timestamp from `time`, or now);
    the result is that of the last sink written. */
aud_error aud_log_write (aud_log_t* logger, unsigned level, const aud_time* time, const char* text, size_t length);

/** A sink's level (0 for an index outside 0..5 or a null logger). */
unsigned aud_log_get_level (const aud_log_t* logger, int sink);

/** "None", "Critical", "Error", "Warning", "Notice", "Info", "Debug", "Verbose";
    "Undef" above 7. */
const char* aud_log_level_name (unsigned level);

// ----------------------------------------------------------------------------------
// Configuration

/** Sets one sink's level and recomputes the overall level. */
aud_error aud_log_set_level (aud_log_t* logger, int sink, unsigned level);
aud_error aud_log_set_prefix (aud_log_t* logger, const char* prefix);
aud_error aud_log_set_timestamp_flags (aud_log_t* logger, uint32_t flags);
/** The file sink's stream (not owned; null closes the sink). */
aud_error aud_log_set_file (aud_log_t* logger, FILE* file);
aud_error aud_log_set_callback (aud_log_t* logger, aud_log_callback callback, void* context);
aud_error aud_log_set_buffer (aud_log_t* logger, char* buffer, size_t size);
/** The streams that stand for standard output and standard error (null restores them). */
aud_error aud_log_set_streams (aud_log_t* logger, FILE* out, FILE* err);
/** Opens a UDP socket for network target 0 or 1 towards the destination; null closes
    the target. */
aud_error aud_log_set_network_target (aud_log_t* logger, int index, const aud_sockaddr* destination);

/** Formats into a 1024-byte buffer and writes it to the debugger output (standard
    error) without a logger: with no logger's level to ask, critical, error and warning
    texts are written and the others dropped. */
void aud_debug_printf (unsigned level, const char* format, ...) __attribute__ ((format (printf, 2, 3)));
