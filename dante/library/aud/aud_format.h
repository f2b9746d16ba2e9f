#pragma once

// The Dante library's own formatted output: every log line and every text the library
// builds goes through it.
//
// The conversions are those of C `printf` ("%[flags][width][.precision][length]conv",
// flags from "-+0 #", width and precision as digits or "*"), with these differences:
// - a "%" whose conversion character is missing or unknown is dropped and the following
//   characters are copied as ordinary text ("%q" gives "q", "%5q" gives "5q");
// - the length modifiers "I64" and "ll" read a 64-bit integer, "I32" a 32-bit one, "I"
//   a pointer-sized one; "l" reads a `long`, "h" a `short`;
// - "%S", "%ls" and "%ws" print a 16-bit wide text (`aud_wchar`), "%lc" one wide
//   character.
// Every conversion is measured before it is stored, so nothing is ever written beyond
// the size given, whatever the width or precision.

#include <cstdarg>
#include <cstddef>

/** Formats into `buffer` (at most size - 1 characters, always terminated when a buffer
    is given); a null buffer or size 0 only measures. Returns the full length the result
    needs. */
int aud_vsnprintf (char* buffer, size_t size, const char* format, va_list args);
int aud_snprintf (char* buffer, size_t size, const char* format, ...) __attribute__ ((format (printf, 3, 4)));

/** Measures, allocates length + 1 bytes (malloc; the caller frees) and formats into
    them; returns the length, or -1 for a null out pointer or a failed allocation. */
int aud_vasprintf (char** out, const char* format, va_list args);

/** Formats to standard output. */
int aud_print (const char* format, ...) __attribute__ ((format (printf, 1, 2)));
