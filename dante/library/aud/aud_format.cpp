/*
 * Formats printf-style text by walking the format once, parsing each conversion by hand and
 * rebuilding it as a pattern that the C library's `snprintf` understands. Integers are first
 * widened to 64 bits, so a single "ll" pattern serves every length modifier, and wide text is
 * converted to multibyte before it is printed. A small writer stores what fits and counts
 * everything, which lets the same code either measure or write. `aud_vsnprintf` does the work;
 * `aud_vasprintf` runs it twice, to measure and then to fill the allocation, and `aud_print`
 * builds on that.
 */
#include "dante/library/aud/aud_format.h"

#include "dante/library/aud/aud_string.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
    /** Stores characters up to the last writable position (the terminator's) and counts
        every character produced, stored or not. */
    struct BoundedWriter
    {
        char* pos = nullptr;
        char* last = nullptr;
        size_t count = 0;

        // A null buffer or size 0 leaves `pos` null, which is the measure-only state the other
        // methods test for. With size 1, `pos` equals `last`: no character fits, but the
        // terminator still does.
        BoundedWriter (char* buffer, size_t size)
        {
            if (buffer != nullptr && size > 0)
            {
                pos = buffer;
                last = buffer + size - 1;
            }
        }

        // The count grows even when the character is dropped, because the caller is told the full
        // length and not the stored one.
        void put (char c)
        {
            if (pos != nullptr && pos < last)
                *pos++ = c;
            ++count;
        }

        /** Room left for characters (the terminator's place excluded). */
        size_t room() const { return pos != nullptr ? (size_t) (last - pos) : 0; }

        /** Runs one C conversion straight into the remaining room: the C library stores
            what fits, terminates within the room and answers the full length. */
        template <typename... Args>
        void convert (const char* pattern, Args... args)
        {
            // The size passed includes the terminator's place, so the library's own zero lands at
            // `last` at the latest, and later output overwrites it.
            const int needed = pos != nullptr ? std::snprintf (pos, room() + 1, pattern, args...)
                                              : std::snprintf (nullptr, 0, pattern, args...);
            if (needed <= 0)
                return;   // nothing produced, or the C library refused (length beyond INT_MAX)
            // With size 8 and 5 characters stored, the room is 2. Converting "1234" stores "12",
            // moves `pos` by 2 and raises the count by 4 to 9.
            const size_t stored = std::min ((size_t) needed, room());
            if (pos != nullptr)
                pos += stored;
            count += (size_t) needed;
        }

        void terminate()
        {
            if (pos != nullptr)
                *pos = 0;
        }
    };

    // `strchr` also finds the set's own terminator, so without the zero test the end of the format
    // would count as a member and the scans would run past it.
    bool isOneOf (char c, const char* set)
    {
        return c != 0 && std::strchr (set, c) != nullptr;
    }

    enum class Length { none, hh, h, l, ll, i32, ptr, size, intmax, ptrdiff, longDouble, wide };

    // The whole run of length characters must match. One that fits no entry, such as "hl", counts
    // as no modifier, and an integer is then read as a plain `int`.
    Length readLength (const std::string& mods)
    {
        if (mods.empty())                     return Length::none;
        if (mods == "hh")                     return Length::hh;
        if (mods == "h")                      return Length::h;
        if (mods == "l")                      return Length::l;
        if (mods == "ll" || mods == "I64")    return Length::ll;
        if (mods == "I32")                    return Length::i32;
        if (mods == "I")                      return Length::ptr;
        if (mods == "z")                      return Length::size;
        if (mods == "j")                      return Length::intmax;
        if (mods == "t")                      return Length::ptrdiff;
        if (mods == "L")                      return Length::longDouble;
        if (mods == "w")                      return Length::wide;
        return Length::none;
    }

    /** Reads one integer argument of the given length, widened to 64 bits with the sign
        or zero extension its conversion asks for. */
    unsigned long long readInteger (va_list& args, Length length, bool isSigned)
    {
        // Each case reads exactly the type the modifier names, since `va_arg` with another type
        // would misread this argument and those after it. I32 and plain integers share the default
        // case.
        switch (length)
        {
            case Length::ll:      return isSigned ? (unsigned long long) va_arg (args, long long) : va_arg (args, unsigned long long);
            case Length::l:       return isSigned ? (unsigned long long) va_arg (args, long) : va_arg (args, unsigned long);
            case Length::ptr:
            case Length::size:    return isSigned ? (unsigned long long) va_arg (args, intptr_t) : (unsigned long long) va_arg (args, size_t);
            case Length::intmax:  return isSigned ? (unsigned long long) va_arg (args, intmax_t) : (unsigned long long) va_arg (args, uintmax_t);
            case Length::ptrdiff: return (unsigned long long) va_arg (args, ptrdiff_t);
            // A variadic short or char arrives promoted to `int`, so the value is cut back here:
            // "%hu" with 65537 gives 1, and "%hhd" with 255 gives -1.
            case Length::h:
            {
                const int v = va_arg (args, int);
                return isSigned ? (unsigned long long) (long long) (short) v : (unsigned long long) (unsigned short) v;
            }
            case Length::hh:
            {
                const int v = va_arg (args, int);
                return isSigned ? (unsigned long long) (long long) (signed char) v : (unsigned long long) (unsigned char) v;
            }
            default:
            {
                const int v = va_arg (args, int);
                return isSigned ? (unsigned long long) (long long) v : (unsigned long long) (unsigned int) v;
            }
        }
    }

    /** A 16-bit wide text as multibyte text (as much as converts). */
    std::string wideToMultibyte (const aud_wchar* text)
    {
        if (text == nullptr)
            return "(null)";
        // The first call has no buffer and its answer sizes the string; the second fills it. The
        // resize then trims the string at its first zero byte.
        const size_t needed = aud_wide_to_mb (nullptr, text, 0);
        std::string result (needed + 1, '\0');
        aud_wide_to_mb (result.data(), text, result.size());
        result.resize (std::strlen (result.c_str()));
        return result;
    }
}

int aud_vsnprintf (char* buffer, size_t size, const char* format, va_list args)
{
    BoundedWriter out (buffer, size);
    if (format == nullptr)
    {
        out.terminate();
        return 0;
    }

    // The copy is a real `va_list` object that `readInteger` can advance by reference. Where
    // `va_list` is an array type, the parameter itself has decayed to a pointer and could not be
    // bound that way.
    va_list ap;
    va_copy (ap, args);

    const char* p = format;
    while (*p != 0)
    {
        if (*p != '%')
        {
            out.put (*p++);
            continue;
        }
        // Only an adjacent pair is an escaped percent sign. In "%5%d" the first '%' is dropped,
        // "5" is copied and "%d" is then converted.
        if (p[1] == '%')
        {
            out.put ('%');
            p += 2;
            continue;
        }

        // Parse one conversion: flags, width, precision, up to three length characters.
        const char* q = p + 1;
        std::string flags;
        while (isOneOf (*q, "-+0 #"))
            flags += *q++;

        bool widthStar = false, precisionStar = false, hasPrecision = false;
        std::string width, precision;
        if (*q == '*')
        {
            widthStar = true;
            ++q;
        }
        else
        {
            while (*q >= '0' && *q <= '9')
                width += *q++;
        }
        if (*q == '.')
        {
            hasPrecision = true;
            ++q;
            if (*q == '*')
            {
                precisionStar = true;
                ++q;
            }
            else
            {
                while (*q >= '0' && *q <= '9')
                    precision += *q++;
            }
        }
        std::string mods;
        // Three characters are enough for "I64" and "I32", the longest modifiers known. The digits
        // in the set serve those two; width digits were consumed before this point.
        while (mods.size() < 3 && isOneOf (*q, "2346hIlwzjtL"))
            mods += *q++;

        const char conv = *q;
        // The terminator is never in the set, so a '%' at the very end is caught here too. So is a
        // conversion longer than 31 characters, counted from the '%' through its letter. No
        // argument has been read yet, so the argument list stays in step.
        if (! isOneOf (conv, "cdeEfFgGinopsSuxX") || (size_t) (q + 1 - p) > 31)
        {
            // Unknown or missing conversion: drop the '%' and go on with ordinary text.
            ++p;
            continue;
        }
        p = q + 1;

        // Star arguments come first, width before precision.
        if (widthStar)
        {
            const int w = va_arg (ap, int);
            // As in C, a negative star width means left-justify with its magnitude: -8 becomes "-"
            // and "8". Negating as `long long` keeps INT_MIN from overflowing.
            if (w < 0)
                flags += '-';
            width = std::to_string (w < 0 ? -(long long) w : (long long) w);
        }
        if (precisionStar)
        {
            const int pr = va_arg (ap, int);
            if (pr < 0)
                hasPrecision = false;   // as C: a negative precision is taken as omitted
            else
                precision = std::to_string (pr);
        }

        // The length modifier is left out here and added per conversion. "%-*.3I32d" with width 8
        // gives "%-8.3" at this point and "%-8.3lld" in the end. A lone "." is kept, which C reads
        // as precision zero.
        std::string pattern = "%" + flags + width;
        if (hasPrecision)
            pattern += "." + precision;

        Length length = readLength (mods);
        switch (conv)
        {
            case 'd': case 'i':
                out.convert ((pattern + "ll" + conv).c_str(), (long long) readInteger (ap, length, true));
                break;
            case 'o': case 'u': case 'x': case 'X':
                // The value already has its final width, so "ll" is right whatever the modifier
                // was: "%hhx" with -1 is read as 255 and printed as "ff".
                out.convert ((pattern + "ll" + conv).c_str(), readInteger (ap, length, false));
                break;
            case 'e': case 'E': case 'f': case 'F': case 'g': case 'G':
                if (length == Length::longDouble)
                    out.convert ((pattern + "L" + conv).c_str(), va_arg (ap, long double));
                else
                    out.convert ((pattern + conv).c_str(), va_arg (ap, double));
                break;
            case 'c':
                if (length == Length::l || length == Length::wide)
                {
                    // A 16-bit character is passed promoted to `int`. Making a one-character text
                    // of it lets the width pad its multibyte form, which may take several bytes.
                    const aud_wchar wide[2] = { (aud_wchar) va_arg (ap, int), 0 };
                    out.convert ((pattern + "s").c_str(), wideToMultibyte (wide).c_str());
                }
                else
                {
                    out.convert ((pattern + "c").c_str(), va_arg (ap, int));
                }
                break;
            case 's': case 'S':
                // Width and precision apply to the converted text, so they count its bytes and not
                // the wide characters.
                if (conv == 'S' || length == Length::l || length == Length::wide)
                    out.convert ((pattern + "s").c_str(), wideToMultibyte (va_arg (ap, const aud_wchar*)).c_str());
                else
                {
                    // The text goes to the library unmeasured, so a precision also bounds how far
                    // it is read. Null is replaced because "%s" has no defined result for it.
                    const char* text = va_arg (ap, const char*);
                    out.convert ((pattern + "s").c_str(), text != nullptr ? text : "(null)");
                }
                break;
            case 'p':
                out.convert ((pattern + "p").c_str(), va_arg (ap, void*));
                break;
            case 'n':
            {
                // Stores the count produced so far, as C does.
                void* target = va_arg (ap, void*);
                if (target != nullptr)
                {
                    // The count includes characters that did not fit, so both passes of
                    // `aud_vasprintf` store the same value.
                    switch (length)
                    {
                        case Length::hh: *static_cast<signed char*> (target) = (signed char) out.count; break;
                        case Length::h:  *static_cast<short*> (target) = (short) out.count; break;
                        case Length::l:  *static_cast<long*> (target) = (long) out.count; break;
                        case Length::ll: *static_cast<long long*> (target) = (long long) out.count; break;
                        default:         *static_cast<int*> (target) = (int) std::min (out.count, (size_t) INT_MAX); break;
                    }
                }
                break;
            }
            default:
                break;
        }
    }
    va_end (ap);

    // Needed after the loop because `put` writes over the zero a previous conversion left and adds
    // none itself.
    out.terminate();
    return (int) std::min (out.count, (size_t) INT_MAX);
}

int aud_snprintf (char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start (args, format);
    const int result = aud_vsnprintf (buffer, size, format, args);
    va_end (args);
    return result;
}

int aud_vasprintf (char** out, const char* format, va_list args)
{
    if (out == nullptr)
        return -1;
    *out = nullptr;

    // Going through the arguments uses a `va_list` up, so the measuring and the writing pass each
    // get their own copy. For "%d" with 42 the first pass answers 2, and 3 bytes are allocated.
    va_list measure;
    va_copy (measure, args);
    const int length = aud_vsnprintf (nullptr, 0, format, measure);
    va_end (measure);

    char* text = static_cast<char*> (std::malloc ((size_t) length + 1));
    if (text == nullptr)
        return -1;

    va_list write;
    va_copy (write, args);
    aud_vsnprintf (text, (size_t) length + 1, format, write);
    va_end (write);
    *out = text;
    return length;
}

int aud_print (const char* format, ...)
{
    va_list args;
    va_start (args, format);
    char* text = nullptr;
    const int length = aud_vasprintf (&text, format, args);
    va_end (args);
    if (length < 0)
        return length;
    // `fputs` adds no line break, so the format has to bring its own.
    std::fputs (text, stdout);
    std::free (text);
    return length;
}
