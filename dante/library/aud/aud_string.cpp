/*
 * Implements the library's text handling on plain C buffers, without allocating memory or keeping
 * state between calls. The copying and converting functions share one pattern: they store what
 * fits, terminate it, and go on counting, so a caller can compare the result with its buffer size
 * or pass a null destination to some of them just to measure. The scanners instead return
 * positions inside the caller's text, so their results live only as long as that text. Character
 * classes are tested by fixed ASCII ranges, while the multibyte conversions depend on the current
 * C locale.
 */
#include "dante/library/aud/aud_string.h"

#include "dante/library/aud/aud_format.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <cwchar>

namespace
{
    bool isAsciiLetterOrDigit (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }

    // Takes an unsigned char so that bytes above 127 stay positive and comparisons order them
    // after ASCII.
    int asciiLower (unsigned char c)
    {
        return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    }

    bool isWhite (char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }

    // Anything that is not a digit gives -1, the terminator included, which lets callers stop at
    // the end of a text without a separate test.
    int hexValue (char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool isHighSurrogate (char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
    bool isLowSurrogate (char32_t c)  { return c >= 0xDC00 && c <= 0xDFFF; }
}

// A null source counts as empty text. With size 4, "hello" is stored as "hel" and 5 is returned.
// memmove is used, so source and destination may overlap.
size_t aud_strlcpy (char* destination, const char* source, size_t size)
{
    const size_t length = source != nullptr ? std::strlen (source) : 0;
    if (destination != nullptr && size > 0)
    {
        const size_t n = std::min (length, size - 1);
        if (n > 0)
            std::memmove (destination, source, n);
        destination[n] = 0;
    }
    return length;
}

size_t aud_strlcat (char* destination, const char* source, size_t size)
{
    if (destination == nullptr)
        return 0;
    const size_t used = strnlen (destination, size);
    // This also catches size 0, where nothing may be written. Otherwise there is room for at least
    // the terminator: appending "cdef" to "ab" with size 5 stores "abcd" and returns 2 + 4 = 6.
    if (used == size)
        return size;
    return used + aud_strlcpy (destination + used, source, size - used);
}

size_t aud_wcslen (const aud_wchar* text)
{
    size_t n = 0;
    if (text != nullptr)
        while (text[n] != 0)
            ++n;
    return n;
}

size_t aud_wcslcpy (aud_wchar* destination, const aud_wchar* source, size_t size)
{
    const size_t length = aud_wcslen (source);
    if (destination != nullptr && size > 0)
    {
        const size_t n = std::min (length, size - 1);
        for (size_t i = 0; i < n; ++i)
            destination[i] = source[i];
        destination[n] = 0;
    }
    return length;
}

bool aud_str_equal (const char* a, const char* b)
{
    // Two null pointers are equal here, while a null and an empty text are not; aud_strcasecmp
    // does treat those two as equal.
    if (a == b)
        return true;
    return a != nullptr && b != nullptr && std::strcmp (a, b) == 0;
}

int aud_strcasecmp (const char* a, const char* b)
{
    const char* pa = a != nullptr ? a : "";
    const char* pb = b != nullptr ? b : "";
    for (;; ++pa, ++pb)
    {
        const int ca = asciiLower ((unsigned char) *pa);
        const int cb = asciiLower ((unsigned char) *pb);
        // Testing one side for the terminator is enough, because equal characters end both texts
        // together. "Ab" against "aC" gives 'b' - 'c' = -1, and a text that is a prefix of the
        // other gives a negative result.
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

bool aud_hostname_label_is_valid (const char* text)
{
    // An empty text fails here too, since its terminator is neither letter nor digit; that is why
    // the length can start at 1.
    if (text == nullptr || ! isAsciiLetterOrDigit (text[0]))
        return false;
    size_t length = 1;
    for (const char* p = text + 1; *p != 0; ++p, ++length)
        if (! isAsciiLetterOrDigit (*p) && *p != '-')
            return false;
    return length <= 31 && isAsciiLetterOrDigit (text[length - 1]);
}

int aud_id_compare (const uint8_t* a, const uint8_t* b)
{
    if (a == b)
        return 0;
    // A null identifier sorts before any other, and two nulls were already found equal by the
    // pointer test.
    if (a == nullptr || b == nullptr)
        return a == nullptr ? -1 : 1;
    for (int i = 0; i < 16; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

size_t aud_wide_to_mb (char* destination, const aud_wchar* text, size_t size)
{
    size_t needed = 0, stored = 0;
    bool storing = destination != nullptr && size > 0;
    std::mbstate_t state {};

    for (size_t i = 0; text != nullptr && text[i] != 0;)
    {
        char32_t c = text[i];
        size_t units = 1;
        // Looking one unit ahead stays inside the text, because the current unit is not the
        // terminator. The pair D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (isHighSurrogate (c) && isLowSurrogate (text[i + 1]))
        {
            c = 0x10000 + ((c - 0xD800) << 10) + ((char32_t) text[i + 1] - 0xDC00);
            units = 2;
        }
        else if (isHighSurrogate (c) || isLowSurrogate (c))
        {
            break;   // half a pair stands for no character
        }

        char bytes[MB_LEN_MAX];
        const size_t n = std::wcrtomb (bytes, (wchar_t) c, &state);
        if (n == (size_t) -1)
            break;
        if (storing && stored + n <= size - 1)
        {
            std::memcpy (destination + stored, bytes, n);
            stored += n;
        }
        else
        {
            // Without this, a shorter character further on could still fit and leave a gap in the
            // text. In a UTF-8 locale, "a€b" with size 3 stores only "a", because the euro sign
            // needs 3 bytes, and the result is still 5.
            storing = false;   // nothing after a character that did not fit
        }
        needed += n;
        i += units;
    }
    if (destination != nullptr && size > 0)
        destination[stored] = 0;
    return needed;
}

size_t aud_mb_to_wide (aud_wchar* destination, const char* text, size_t count)
{
    size_t total = 0, stored = 0;
    bool storing = destination != nullptr && count > 0;
    std::mbstate_t state {};

    if (text != nullptr)
    {
        const char* p = text;
        size_t left = std::strlen (text);
        while (left > 0)
        {
            wchar_t wc = 0;
            const size_t n = std::mbrtowc (&wc, p, left, &state);
            // Invalid and incomplete sequences both end the conversion, and the returned total
            // covers only what came before them.
            if (n == 0 || n == (size_t) -1 || n == (size_t) -2)
                break;
            const char32_t c = (char32_t) wc;
            const size_t units = c > 0xFFFF ? 2 : 1;
            // A character above 0xFFFF takes two units and is stored whole or not at all. With
            // count 2 there is room for one unit, so 0x1F600 is left out but still adds 2 to the
            // total.
            if (storing && stored + units <= count - 1)
            {
                if (units == 2)
                {
                    destination[stored++] = (aud_wchar) (0xD800 + ((c - 0x10000) >> 10));
                    destination[stored++] = (aud_wchar) (0xDC00 + ((c - 0x10000) & 0x3FF));
                }
                else
                {
                    destination[stored++] = (aud_wchar) c;
                }
            }
            else
            {
                storing = false;
            }
            total += units;
            p += n;
            left -= n;
        }
    }
    if (destination != nullptr && count > 0)
        destination[stored] = 0;
    return total;
}

void aud_wide_name_to_ascii (const aud_wchar* text, char* destination, size_t size)
{
    if (destination == nullptr || size == 0)
        return;
    destination[0] = 0;
    if (text == nullptr)
        return;

    // The whole text is checked first, because a single character of 128 or more switches all of
    // them to hexadecimal: "é1" becomes "00e9 0031".
    bool ascii = true;
    for (const aud_wchar* p = text; *p != 0; ++p)
        if (*p >= 128)
            ascii = false;

    size_t pos = 0;
    if (ascii)
    {
        for (const aud_wchar* p = text; *p != 0 && pos + 1 < size; ++p)
            destination[pos++] = (char) *p;
        destination[pos] = 0;
        return;
    }

    for (const aud_wchar* p = text; *p != 0 && pos + 1 < size; ++p)
    {
        const int n = aud_snprintf (destination + pos, size - pos, "%s%04x", p == text ? "" : " ", (unsigned) *p);
        // The advance is held between 0 and the room left, so pos cannot pass size - 1 whatever
        // the formatter returns. With size 8, the first character takes 4 places, the second is
        // capped at 3, and the loop ends at 7.
        pos += std::min ((size_t) std::max (n, 0), size - pos - 1);
    }
}

size_t aud_strlcat_list (char* buffer, size_t size, ...)
{
    if (buffer == nullptr)
        return 0;
    size_t used = strnlen (buffer, size);
    // Size 0 ends here as well, so size - 1 below cannot wrap around.
    if (used == size)
        return 0;

    size_t needed = used;
    va_list args;
    va_start (args, size);
    // The first null argument ends the list, so a null text in the middle drops those after it.
    // used stops at size - 1 while needed keeps growing: "ab" plus "cd" and "ef" with size 5
    // stores "abcd" and returns 6.
    while (const char* text = va_arg (args, const char*))
    {
        const size_t length = std::strlen (text);
        const size_t room = size - 1 - std::min (used, size - 1);
        const size_t n = std::min (length, room);
        std::memcpy (buffer + used, text, n);
        used += n;
        needed += length;
    }
    va_end (args);
    buffer[used] = 0;
    return needed;
}

const char* aud_str_prefix (const char* text, const char* prefix)
{
    if (text == nullptr || prefix == nullptr)
        return nullptr;
    const size_t n = std::strlen (prefix);
    // An empty prefix matches every text and returns its start.
    return std::strncmp (text, prefix, n) == 0 ? text + n : nullptr;
}

char* aud_next_token (char* text, char** rest)
{
    if (text == nullptr)
    {
        if (rest != nullptr)
            *rest = nullptr;
        return nullptr;
    }
    char* p = text;
    while (isWhite (*p))
        ++p;
    if (*p == 0)
    {
        // At the end, rest points at the terminator rather than null, so another call with it
        // again finds no token.
        if (rest != nullptr)
            *rest = p;
        return nullptr;
    }
    char* token = p;
    while (*p != 0 && ! isWhite (*p))
        ++p;
    // The white space after the token is overwritten and stepped over, so the text must be
    // writable. For " a b" the token is "a" and rest is "b", which the caller passes in as the
    // next text.
    if (*p != 0)
        *p++ = 0;
    if (rest != nullptr)
        *rest = p;
    return token;
}

const char* aud_skip_white (const char* text)
{
    if (text == nullptr)
        return nullptr;
    while (isWhite (*text))
        ++text;
    return text;
}

const char* aud_skip_to_white (const char* text)
{
    if (text == nullptr)
        return nullptr;
    while (*text != 0 && ! isWhite (*text))
        ++text;
    return text;
}

char aud_first_non_white (const char* text)
{
    const char* p = aud_skip_white (text);
    return p != nullptr ? *p : 0;
}

size_t aud_hex_to_bytes (const char* hex, uint8_t* out, size_t count)
{
    if (hex == nullptr || out == nullptr)
        return 0;
    const char* p = hex;
    for (size_t i = 0; i < count; ++i)
    {
        // A text ending on a byte boundary counts as complete and the remaining bytes become zero.
        // "abc" with count 3 gives AB C0 00 and returns 3, so the result does not show how long
        // the text was.
        if (*p == 0)
        {
            std::memset (out + i, 0, count - i);
            return count;
        }
        const int high = hexValue (*p++);
        if (high < 0)
            return i;
        if (*p == 0)
        {
            out[i] = (uint8_t) (high << 4);
            std::memset (out + i + 1, 0, count - i - 1);
            return count;
        }
        const int low = hexValue (*p++);
        // A byte with a bad second digit is not written, and the bytes from i on keep their old
        // contents.
        if (low < 0)
            return i;
        out[i] = (uint8_t) ((high << 4) | low);
    }
    return count;
}

size_t aud_hex_sep_to_bytes (const char* text, uint8_t* out, size_t count, char separator)
{
    if (text == nullptr || out == nullptr)
        return 0;
    const char* p = text;
    size_t i = 0;
    while (i < count)
    {
        const int high = hexValue (p[0]);
        // The second digit is read only if the first was valid, so a text ending here is not read
        // past its terminator.
        const int low = high >= 0 ? hexValue (p[1]) : -1;
        if (low < 0)
            break;
        out[i++] = (uint8_t) ((high << 4) | low);
        p += 2;
        // No separator is needed after the last byte, and a trailing one does no harm: "00:1d:"
        // returns 2. Unlike aud_hex_to_bytes, nothing is filled with zeros.
        if (i == count || *p != separator)
            break;
        ++p;
    }
    return i;
}

bool aud_version_from_text (const char* text, aud_version* version)
{
    if (text == nullptr || version == nullptr)
        return false;

    unsigned int parts[3] = { 0, 0, 0 };
    int read = 0;
    const char* p = aud_skip_white (text);
    while (read < 3)
    {
        if (*p < '0' || *p > '9')
            break;
        unsigned long value = 0;
        while (*p >= '0' && *p <= '9')
        {
            // Capped at every digit, so a long run of digits stays at UINT_MAX instead of growing
            // further.
            value = std::min (value * 10 + (unsigned long) (*p - '0'), (unsigned long) UINT_MAX);
            ++p;
        }
        parts[read++] = (unsigned int) value;
        if (*p != '.')
            break;
        ++p;
    }
    // Numbers that are absent stay 0, so "4.2" and "4.2." both give 4, 2, 0. Without a leading
    // number, as in ".5", the caller's version is left untouched.
    if (read == 0)
        return false;
    version->major = (uint8_t) parts[0];
    version->minor = (uint8_t) parts[1];
    version->bugfix = (uint16_t) parts[2];
    return true;
}
