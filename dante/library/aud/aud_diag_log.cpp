/*
 * Formats a printf-style message into a heap buffer, then writes it to standard error behind a
 * timestamp and a level name. The buffer is freed on each path after formatting.
 */
#include "dante/library/aud/aud_diag_log.h"

#include "dante/library/aud/aud_format.h"
#include "dante/library/aud/aud_time.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* aud_diag_level_name (int level)
{
    static const char* const names[] = { "No error", "Debug", "Info", "Notice", "Warning",
                                         "Error", "Critical error", "Fatal error" };
    return (level >= 0 && level < 8) ? names[level] : "Undefined error";
}

void aud_diag_log (int level, const char* format, ...)
{
    if (level < AUD_DIAG_WARNING || format == nullptr)
        return;

    char* text = nullptr;
    va_list args;
    va_start (args, format);
    const int length = aud_vasprintf (&text, format, args);
    va_end (args);
    // Covers a failed format and an empty text alike, so text[length - 1] below has a character to
    // look at.
    if (length <= 0)
    {
        std::free (text);
        return;
    }

    char ctimeText[AUD_CTIME_SIZE];
    aud_time_ctime (nullptr, ctimeText);
    char timestamp[16];
    // Skips the weekday of a ctime text and keeps 15 characters, as in "Jun 30 12:34:56"; the
    // terminator takes the 16th byte.
    aud_snprintf (timestamp, sizeof (timestamp), "%15.15s", std::strlen (ctimeText) > 4 ? ctimeText + 4 : "");

    std::fprintf (stderr, "%s %s: %s", timestamp, aud_diag_level_name (level), text);
    if (text[length - 1] != '\n')
        std::fputc ('\n', stderr);
    std::fflush (stderr);
    std::free (text);
}
