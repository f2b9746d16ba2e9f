#pragma once

// Text helpers of the Dante library: bounded copies, case-insensitive comparison,
// host-name labels, 16-bit wide text and its conversion, and the little scanners the
// TXT-record and SDP parsers use. Every output is terminated within the size given.
// Null inputs answer an empty or false result rather than failing.

#include "dante/library/aud/aud_error.h"

#include <cstddef>
#include <cstdint>

/** The library's wide character: 16 bits, as the control protocols carry it. */
using aud_wchar = char16_t;

/** Copies at most size - 1 characters and always terminates (size > 0); returns the
    full length of the source (a result of size or more means the copy was cut). */
size_t aud_strlcpy (char* destination, const char* source, size_t size);

/** Appends like `aud_strlcpy`; answers size unchanged when the destination holds no
    terminator within size, else the length the whole result would have. */
size_t aud_strlcat (char* destination, const char* source, size_t size);

/** `aud_strlcpy` for wide text; size in characters. */
size_t aud_wcslcpy (aud_wchar* destination, const aud_wchar* source, size_t size);

/** Length of a wide text in characters. */
size_t aud_wcslen (const aud_wchar* text);

/** True when both are the same pointer, or both non-null and equal as text. */
bool aud_str_equal (const char* a, const char* b);

/** Case-insensitive comparison (ASCII): the difference of the first differing
    characters after lower-casing, 0 when equal. */
int aud_strcasecmp (const char* a, const char* b);

/** A host-name label: 1 to 31 characters, letters, digits and '-', beginning and
    ending with a letter or digit. */
bool aud_hostname_label_is_valid (const char* text);

/** Byte-wise order of two 16-byte identifiers (unsigned, memory order): 0, -1 or 1.
    The all-0xFF identifier stands for "no identifier". */
int aud_id_compare (const uint8_t* a, const uint8_t* b);

/** Wide text to multibyte text with the C runtime (`wcrtomb`, current locale), character
    by character; stops at a character that cannot be converted or before one that would
    not fit; always terminates. Returns the bytes the complete conversion needs. */
size_t aud_wide_to_mb (char* destination, const aud_wchar* text, size_t size);

/** Multibyte text to wide text (`mbrtowc`); stops at the terminator or an invalid
    sequence; when the destination fills, its last character becomes the terminator.
    Returns the characters of the complete text. */
size_t aud_mb_to_wide (aud_wchar* destination, const char* text, size_t count);

/** A wide name as ASCII: the low bytes when every character is below 128, otherwise
    every character as four hexadecimal digits separated by single blanks. */
void aud_wide_name_to_ascii (const aud_wchar* text, char* destination, size_t size);

/** Appends every text of the null-terminated argument list, never beyond size - 1
    characters; returns the length the complete result needs, or 0 (doing nothing) when
    the buffer holds no terminator within size. */
size_t aud_strlcat_list (char* buffer, size_t size, ...) __attribute__ ((sentinel));

// ----------------------------------------------------------------------------------
// Scanners

/** The position after `prefix` when `text` begins with it, else null. */
const char* aud_str_prefix (const char* text, const char* prefix);

/** Skips white space, cuts the token at the next white space by writing a terminator,
    and returns the token (null at the end of the text) and, in `rest`, what follows. */
char* aud_next_token (char* text, char** rest);

/** The first character that is not white space. */
const char* aud_skip_white (const char* text);

/** The first white-space character (or the terminator). */
const char* aud_skip_to_white (const char* text);

/** The first non-space character itself, 0 when there is none. */
char aud_first_non_white (const char* text);

/** Pairs of hexadecimal digits into up to `count` bytes. A text that ends early
    zero-fills the rest (a lone final digit is the high half of its byte) and answers
    count; an invalid digit stops and answers the bytes converted. */
size_t aud_hex_to_bytes (const char* hex, uint8_t* out, size_t count);

/** Pairs of hexadecimal digits each followed by `separator` (none needed after the
    last byte); answers the bytes read, stopping at count, a missing separator or an
    invalid digit. */
size_t aud_hex_sep_to_bytes (const char* text, uint8_t* out, size_t count, char separator);

/** A version number: major and minor 8 bits, bugfix 16 bits. */
struct aud_version
{
    uint8_t major;
    uint8_t minor;
    uint16_t bugfix;
};

/** Reads "major.minor.bugfix"; true when at least the major number was read. */
bool aud_version_from_text (const char* text, aud_version* version);
