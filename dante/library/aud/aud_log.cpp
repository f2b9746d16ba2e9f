/*
 * Formats messages and hands them to the sinks whose levels admit them. aud_log passes to
 * aud_vlog, which drops a message above the logger's overall level, formats the rest into the
 * logger's buffer and calls aud_log_write; that function asks each sink in turn. The overall level
 * is derived from the sink levels, so these are to be changed through aud_log_set_level. A failed
 * network send is itself logged through aud_log_write, which can therefore be re-entered while a
 * message is on its way.
 */
#include "dante/library/aud/aud_log.h"

#include "dante/library/aud/aud_format.h"
#include "dante/library/aud/aud_socket.h"
#include "dante/library/aud/aud_string.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>

namespace
{
    // Indexed by level; the bound in aud_log_level_name must match the number of entries. The
    // network sink sends just the first letter of the name.
    const char* const levelNames[] = { "None", "Critical", "Error", "Warning", "Notice", "Info", "Debug", "Verbose" };

    // The test for 0 is needed because a level 0 message would otherwise pass a sink that is off
    // (0 <= 0). A sink at 3 admits levels up to 3.
    bool admits (const aud_log_t* logger, int sink, unsigned level)
    {
        const unsigned sinkLevel = logger->sink_levels[sink];
        return sinkLevel != 0 && level <= sinkLevel;
    }

    FILE* outStream (const aud_log_t* logger) { return logger->out_stream != nullptr ? logger->out_stream : stdout; }
    FILE* errStream (const aud_log_t* logger) { return logger->err_stream != nullptr ? logger->err_stream : stderr; }

    // Takes the text by length, so it need not be terminated, and adds a newline only where the
    // text lacks one. The stream's error flag is sticky: after one failed write, later lines
    // report AUD_ERR_SYSTEM too until someone clears it.
    aud_error writeLine (FILE* stream, const char* timestamp, unsigned level, const char* text, size_t length)
    {
        if (timestamp != nullptr)
        {
            std::fputs (timestamp, stream);
            std::fputc (' ', stream);
        }
        std::fputs (aud_log_level_name (level), stream);
        std::fputc (' ', stream);
        std::fwrite (text, 1, length, stream);
        if (length == 0 || text[length - 1] != '\n')
            std::fputc ('\n', stream);
        std::fflush (stream);
        return std::ferror (stream) ? AUD_ERR_SYSTEM : AUD_SUCCESS;
    }

    /** Writes a report of the logger about itself without touching its formatting
        buffer, which may hold the message being sent. */
    void report (aud_log_t* logger, unsigned level, const char* format, ...) __attribute__ ((format (printf, 3, 4)));
    void report (aud_log_t* logger, unsigned level, const char* format, ...)
    {
        if (level > logger->level)
            return;
        char text[512];
        va_list args;
        va_start (args, format);
        const int n = aud_vsnprintf (text, sizeof (text), format, args);
        va_end (args);
        // A negative result from formatting becomes an empty text, and a longer one is cut to the
        // 511 characters the array holds.
        aud_log_write (logger, level, nullptr, text, std::min ((size_t) std::max (n, 0), sizeof (text) - 1));
    }

    // Separates a dead descriptor, which disables the target for good, from other failures, after
    // which the target is kept. In both cases the socket field is invalid while the report goes
    // out, so a report can reach only the other target, and the nesting ends once both have
    // failed.
    void networkError (aud_log_t* logger, int index, aud_error error)
    {
        aud_log_network_target& target = logger->network[index];
        // Saved first because the field is overwritten before the report prints the number.
        const int socket = target.socket;
        const char* name = aud_error_get_name (error);

        if (error == AUD_ERR_NOTSOCK || error == AUD_ERR_BADF)
        {
            // The number no longer names our socket (it may belong to another file by
            // now), so it is forgotten, not closed.
            target.socket = AUD_SOCKET_INVALID;
            std::memset (&target.destination, 0, sizeof (target.destination));
            report (logger, AUD_LOG_ERROR, "aud_log: bad network logging socket %d - network logging disabled: %s (%d)",
                    socket, name != nullptr ? name : "", (int) error);
            return;
        }

        char address[AUD_SOCKADDR_STRING_SIZE];
        aud_sockaddr_to_string (&target.destination, address, sizeof (address));
        target.socket = AUD_SOCKET_INVALID;   // the report must not recurse into this target
        report (logger, AUD_LOG_NOTICE, "aud_log: network logging to %s (fd %d) failed: %s (%d)",
                address, socket, name != nullptr ? name : "", (int) error);
        // Put back so that the next message tries this target again.
        target.socket = socket;
    }

    // Sends one datagram to each open target. The result is that of the last open one, or success
    // when none is open.
    aud_error sendToTargets (aud_log_t* logger, const char* data, size_t length)
    {
        aud_error result = AUD_SUCCESS;
        for (int i = 0; i < AUD_LOG_NETWORK_TARGETS; ++i)
        {
            if (logger->network[i].socket == AUD_SOCKET_INVALID)
                continue;
            // Goes in as the size to send and comes back as the size sent; zero bytes sent of a
            // non-empty datagram count as a failure.
            size_t sent = length;
            aud_error e = aud_socket_sendto (logger->network[i].socket, data, &sent, &logger->network[i].destination);
            if (e == AUD_SUCCESS && sent == 0 && length > 0)
                e = AUD_ERR_FAULT;
            if (e != AUD_SUCCESS)
                networkError (logger, i, e);
            result = e;
        }
        return result;
    }

    // Splits a long text over several datagrams, of which only the first carries the timestamp and
    // level letter. With a 15-character timestamp that head takes 18 bytes, so a text of 3000
    // bytes goes out as 1440, 1458 and 102 bytes of text.
    aud_error writeNetwork (aud_log_t* logger, const char* timestamp, unsigned level, const char* text, size_t length)
    {
        char datagram[AUD_LOG_DATAGRAM_SIZE];
        const int head = aud_snprintf (datagram, sizeof (datagram), "%s %c ", timestamp != nullptr ? timestamp : "",
                                       aud_log_level_name (level)[0]);
        const size_t headLength = std::min ((size_t) std::max (head, 0), sizeof (datagram) - 1);
        const size_t first = std::min (length, sizeof (datagram) - headLength);
        std::memcpy (datagram + headLength, text, first);
        aud_error result = sendToTargets (logger, datagram, headLength + first);

        for (size_t offset = first; offset < length;)
        {
            const size_t piece = std::min (length - offset, AUD_LOG_DATAGRAM_SIZE);
            result = sendToTargets (logger, text + offset, piece);
            offset += piece;
        }
        return result;
    }

    // Writes prefix, level and text joined by colons, such as "app:Warning:text", or without the
    // first part when there is no prefix. The line is cut at the size of the local array.
    aud_error writeDebugger (FILE* stream, const char* prefix, unsigned level, const char* text, size_t length)
    {
        char line[2048];
        // Limiting the length before the cast keeps it within int, which the %.*s precision
        // requires; that precision also allows a text without a terminator.
        const int textLength = (int) std::min (length, sizeof (line));
        if (prefix != nullptr && prefix[0] != 0)
            aud_snprintf (line, sizeof (line), "%s:%s:%.*s", prefix, aud_log_level_name (level), textLength, text);
        else
            aud_snprintf (line, sizeof (line), "%s:%.*s", aud_log_level_name (level), textLength, text);
        const size_t n = std::strlen (line);
        std::fputs (line, stream);
        if (n == 0 || line[n - 1] != '\n')
            std::fputc ('\n', stream);
        std::fflush (stream);
        return std::ferror (stream) ? AUD_ERR_SYSTEM : AUD_SUCCESS;
    }

    // Has to run after each change to sink_levels: aud_vlog compares with this maximum alone, so a
    // stale value would drop messages a sink wants. Levels 0, 3, 0, 6, 0, 0 give 6.
    void recomputeLevel (aud_log_t* logger)
    {
        unsigned highest = 0;
        for (unsigned level : logger->sink_levels)
            highest = std::max (highest, level);
        logger->level = highest;
    }
}

aud_error aud_log_new (aud_log_t** logger)
{
    if (logger == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    auto* created = static_cast<aud_log_t*> (std::calloc (1, sizeof (aud_log_t)));
    if (created == nullptr)
        return AUD_ERR_NOMEMORY;
    created->timestamp_flags = AUD_LOG_TIMESTAMP_DEFAULT;
    // Zero from calloc would pass for an open socket, since 0 is a valid descriptor, so the
    // targets are marked unused explicitly.
    for (auto& target : created->network)
        target.socket = AUD_SOCKET_INVALID;
    *logger = created;
    return AUD_SUCCESS;
}

// The file and the replacement streams stay open, and a buffer supplied by the caller is not
// freed; these remain the caller's.
void aud_log_delete (aud_log_t* logger)
{
    if (logger == nullptr)
        return;
    for (auto& target : logger->network)
        aud_socket_close (&target.socket);
    if (logger->buffer_owned)
        std::free (logger->buffer);
    std::free (logger);
}

const char* aud_log_level_name (unsigned level)
{
    return level < 8 ? levelNames[level] : "Undef";
}

unsigned aud_log_get_level (const aud_log_t* logger, int sink)
{
    if (logger == nullptr || sink < 0 || sink >= AUD_LOG_SINK_COUNT)
        return 0;
    return logger->sink_levels[sink];
}

aud_error aud_vlog (aud_log_t* logger, unsigned level, const char* format, va_list args)
{
    // The cheap way out, before any formatting. A filtered message counts as success, even with a
    // null format.
    if (logger == nullptr || level > logger->level)
        return AUD_SUCCESS;
    if (format == nullptr)
        return AUD_ERR_INVALIDPARAMETER;

    // Reached on the first admitted message, and again after aud_log_set_buffer has been given
    // null.
    if (logger->buffer == nullptr)
    {
        logger->buffer = static_cast<char*> (std::malloc (AUD_LOG_BUFFER_SIZE));
        if (logger->buffer == nullptr)
            return AUD_SUCCESS;   // no buffer, no message
        logger->buffer_size = AUD_LOG_BUFFER_SIZE;
        logger->buffer_owned = true;
    }
    const int n = aud_vsnprintf (logger->buffer, logger->buffer_size, format, args);
    // The formatter can return the length the full text would have had: 20000 for a 16384-byte
    // buffer is cut to 16383, leaving out the terminator. A negative result becomes 0.
    const size_t length = std::min ((size_t) std::max (n, 0), logger->buffer_size - 1);
    return aud_log_write (logger, level, nullptr, logger->buffer, length);
}

aud_error aud_log (aud_log_t* logger, unsigned level, const char* format, ...)
{
    va_list args;
    va_start (args, format);
    const aud_error result = aud_vlog (logger, level, format, args);
    va_end (args);
    return result;
}

// Does not look at the overall level, so a direct call is filtered by the sinks alone. With no
// sink admitting the message the result is AUD_SUCCESS.
aud_error aud_log_write (aud_log_t* logger, unsigned level, const aud_time* time, const char* text, size_t length)
{
    if (logger == nullptr || text == nullptr)
        return AUD_ERR_INVALIDPARAMETER;

    // Made once so that the sinks show the same time. Skipping four characters drops the weekday:
    // "Thu Jan  1 00:00:00 1970" gives "Jan  1 00:00:00", which is 15 characters and fills the
    // array with its terminator.
    char timestamp[16] = {};
    const bool stamped = logger->timestamp_flags != 0;
    if (stamped)
    {
        char ctimeText[AUD_CTIME_SIZE];
        aud_time_ctime (time, ctimeText);
        aud_snprintf (timestamp, sizeof (timestamp), "%15.15s", std::strlen (ctimeText) > 4 ? ctimeText + 4 : "");
    }
    // Gives null for a sink whose flag is clear. The pointer refers to the local array, so a
    // callback must copy the timestamp if it wants to keep it.
    auto stampFor = [&] (uint32_t bit) -> const char* { return stamped && (logger->timestamp_flags & bit) != 0 ? timestamp : nullptr; };

    aud_error result = AUD_SUCCESS;
    if (admits (logger, AUD_LOG_SINK_STDOUT, level))
        result = writeLine (outStream (logger), stampFor (AUD_LOG_TIMESTAMP_STDOUT), level, text, length);
    if (admits (logger, AUD_LOG_SINK_STDERR, level))
        result = writeLine (errStream (logger), stampFor (AUD_LOG_TIMESTAMP_STDERR), level, text, length);
    if (logger->file != nullptr && admits (logger, AUD_LOG_SINK_FILE, level))
        result = writeLine (logger->file, stampFor (AUD_LOG_TIMESTAMP_FILE), level, text, length);
    if (admits (logger, AUD_LOG_SINK_NETWORK, level))
        result = writeNetwork (logger, stampFor (AUD_LOG_TIMESTAMP_NETWORK), level, text, length);
    if (admits (logger, AUD_LOG_SINK_DEBUGGER, level))
        result = writeDebugger (errStream (logger), logger->prefix, level, text, length);
    if (logger->callback != nullptr && admits (logger, AUD_LOG_SINK_CALLBACK, level))
    {
        // The text may be the logger's own buffer, so a callback that calls aud_log on this logger
        // overwrites what it is reading. A callback returns nothing, hence the result is set to
        // success.
        logger->callback (logger, stampFor (AUD_LOG_TIMESTAMP_DEBUGGER), level, text, length);
        result = AUD_SUCCESS;
    }
    return result;
}

// The level is stored unchecked; a value above 7 simply admits every named level. Lowering a sink
// can lower the overall level too, so it is worked out afresh.
aud_error aud_log_set_level (aud_log_t* logger, int sink, unsigned level)
{
    if (logger == nullptr || sink < 0 || sink >= AUD_LOG_SINK_COUNT)
        return AUD_ERR_INVALIDPARAMETER;
    logger->sink_levels[sink] = level;
    recomputeLevel (logger);
    return AUD_SUCCESS;
}

// Copied into the logger and cut at 63 characters; the debugger sink is the one that prints it.
aud_error aud_log_set_prefix (aud_log_t* logger, const char* prefix)
{
    if (logger == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    aud_strlcpy (logger->prefix, prefix, sizeof (logger->prefix));
    return AUD_SUCCESS;
}

// Replaces the whole set of flags. With 0 the time is not even formatted.
aud_error aud_log_set_timestamp_flags (aud_log_t* logger, uint32_t flags)
{
    if (logger == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    logger->timestamp_flags = flags;
    return AUD_SUCCESS;
}

// The caller must keep the stream open for as long as it is set here.
aud_error aud_log_set_file (aud_log_t* logger, FILE* file)
{
    if (logger == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    logger->file = file;
    return AUD_SUCCESS;
}

// The context is not passed as an argument; the callback reads it from logger->callback_context.
aud_error aud_log_set_callback (aud_log_t* logger, aud_log_callback callback, void* context)
{
    if (logger == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    logger->callback = callback;
    logger->callback_context = context;
    return AUD_SUCCESS;
}

// A supplied buffer must outlive its use by the logger. Null returns to a buffer allocated at the
// next message.
aud_error aud_log_set_buffer (aud_log_t* logger, char* buffer, size_t size)
{
    // Size 0 is refused because aud_vlog subtracts 1 from the size, which would wrap around to a
    // huge length.
    if (logger == nullptr || (buffer != nullptr && size == 0))
        return AUD_ERR_INVALIDPARAMETER;
    if (logger->buffer_owned)
        std::free (logger->buffer);
    logger->buffer = buffer;
    logger->buffer_size = buffer != nullptr ? size : 0;
    logger->buffer_owned = false;
    return AUD_SUCCESS;
}

aud_error aud_log_set_streams (aud_log_t* logger, FILE* out, FILE* err)
{
    if (logger == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    logger->out_stream = out;
    logger->err_stream = err;
    return AUD_SUCCESS;
}

// A target alone sends nothing: the network sink's level must also be above 0.
aud_error aud_log_set_network_target (aud_log_t* logger, int index, const aud_sockaddr* destination)
{
    if (logger == nullptr || index < 0 || index >= AUD_LOG_NETWORK_TARGETS)
        return AUD_ERR_INVALIDPARAMETER;
    aud_log_network_target& target = logger->network[index];
    // The old socket goes first, so changing a destination does not leak a descriptor. If opening
    // the new one then fails, the old target is gone as well.
    aud_socket_close (&target.socket);
    std::memset (&target.destination, 0, sizeof (target.destination));
    if (destination == nullptr)
        return AUD_SUCCESS;
    if (const aud_error e = aud_socket_open_udp (&target.socket, AF_INET))
        return e;
    target.destination = *destination;
    return AUD_SUCCESS;
}

void aud_debug_printf (unsigned level, const char* format, ...)
{
    if (format == nullptr || level == AUD_LOG_NONE || level > AUD_LOG_WARNING)
        return;
    char text[1024];
    va_list args;
    va_start (args, format);
    const int n = aud_vsnprintf (text, sizeof (text), format, args);
    va_end (args);
    // Passing stderr and no prefix gives lines such as "Error:text", cut at 1023 characters before
    // the level name is added.
    writeDebugger (stderr, nullptr, level, text, std::min ((size_t) std::max (n, 0), sizeof (text) - 1));
}
