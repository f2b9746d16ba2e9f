/*
 * Converts 8-byte identifiers to and from text and copies or checks names against fixed field
 * sizes. The functions share no state, only a few character tests at the top. The two identifier
 * parsers collect their bytes in a local array and copy it out last, so a malformed text leaves
 * the caller's identifier untouched.
 */
#include "dante/library/aud/aud_id.h"

#include "dante/library/aud/aud_format.h"
#include "dante/library/aud/aud_string.h"

#include <cstring>

namespace
{
    bool isNameByte (uint8_t c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    }

    // The name must not be null; callers test that first.
    bool hasForbiddenCharacter (const char* name)
    {
        return std::strpbrk (name, ".=@") != nullptr;
    }

    // The terminator also gives -1, which is how `aud_id64_from_hex` notices a text that ends
    // early.
    int idHexValue (char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
}

const char* aud_id64_to_text (const uint8_t* id, char* out, size_t size)
{
    if (out == nullptr || size == 0)
        return out;
    out[0] = 0;
    if (id == nullptr)
        return out;

    // Only trailing zeros are dropped. A zero between other bytes stays and rules out the name
    // form: 61 00 62 becomes "_610062".
    int significant = 8;
    while (significant > 0 && id[significant - 1] == 0)
        --significant;

    // A leading '_' marks the hexadecimal form for the reader, so an identifier that starts with
    // that byte is written in hexadecimal: "_a" becomes "_5f61".
    bool nameForm = significant > 0 && id[0] != '_';
    for (int i = 0; i < significant && nameForm; ++i)
        nameForm = isNameByte (id[i]);

    if (nameForm)
    {
        char name[9] = {};
        std::memcpy (name, id, (size_t) significant);
        aud_strlcpy (out, name, size);
        return out;
    }

    char text[AUD_ID64_TEXT_SIZE] = "_";
    const int bytes = significant > 0 ? significant : 1;
    // Each step writes two digits and a zero that the next step overwrites. For eight bytes the
    // last zero lands at index 17, the end of the array.
    for (int i = 0; i < bytes; ++i)
        aud_snprintf (text + 1 + 2 * i, 3, "%02x", (unsigned) id[i]);
    aud_strlcpy (out, text, size);
    return out;
}

int aud_id64_from_text (uint8_t* id, const char* text)
{
    if (id == nullptr || text == nullptr || text[0] == 0)
        return 0;

    uint8_t bytes[8] = {};
    if (text[0] != '_')
    {
        const size_t length = std::strlen (text);
        if (length > 8)
            return 0;
        std::memcpy (bytes, text, length);
    }
    else
    {
        const char* hex = text + 1;
        const size_t digits = std::strlen (hex);
        // Pairs only, at most eight of them. "_5f61" has 4 digits and fills two bytes; the other
        // six stay zero.
        if (digits == 0 || digits % 2 != 0 || digits > 16)
            return 0;
        for (size_t i = 0; i < digits / 2; ++i)
        {
            const int high = idHexValue (hex[2 * i]);
            const int low = idHexValue (hex[2 * i + 1]);
            if (high < 0 || low < 0)
                return 0;
            bytes[i] = (uint8_t) ((high << 4) | low);
        }
    }
    std::memcpy (id, bytes, 8);
    return 1;
}

aud_error aud_id64_from_hex (uint8_t* id, const char* text)
{
    if (id == nullptr || text == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    const char* p = aud_skip_white (text);
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        p += 2;
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
    {
        const int high = idHexValue (p[0]);
        // The second digit is read only when the first was valid, so the scan never passes the
        // terminator. Whatever follows the sixteenth digit is not looked at.
        const int low = high >= 0 ? idHexValue (p[1]) : -1;
        if (low < 0)
            return AUD_ERR_INVALIDDATA;
        bytes[i] = (uint8_t) ((high << 4) | low);
        p += 2;
    }
    std::memcpy (id, bytes, 8);
    return AUD_SUCCESS;
}

const char* aud_instance_id_to_text (const aud_instance_id* id, char* out)
{
    if (out == nullptr)
        return nullptr;
    out[0] = 0;
    if (id == nullptr)
        return out;
    const uint8_t* d = id->device_id;
    // The longest result is 16 digits, ':' and "65535", which with the terminator makes exactly 23
    // bytes.
    aud_snprintf (out, AUD_INSTANCE_ID_TEXT_SIZE, "%02x%02x%02x%02x%02x%02x%02x%02x:%d",
                  d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], (int) id->process_id);
    return out;
}

aud_error aud_name_copy_flags (char* out, const char* name, uint32_t flags)
{
    if (out == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (name == nullptr)
    {
        out[0] = 0;
        return AUD_SUCCESS;
    }

    const size_t limit = (flags & AUD_NAME_LONG) != 0 ? AUD_NAME_LONG_SIZE : AUD_NAME_SIZE;
    const bool check = (flags & (AUD_NAME_NO_CHECK | AUD_NAME_LONG)) == 0;

    // This test comes before the length test, so an over-long name with a forbidden character
    // gives INVALIDDATA and is not truncated.
    if (check && hasForbiddenCharacter (name))
    {
        if ((flags & AUD_NAME_CLEAR_ON_ERR) != 0)
            out[0] = 0;
        return AUD_ERR_INVALIDDATA;
    }

    const size_t length = std::strlen (name);
    // The terminator needs a place too: 31 characters fit the 32-byte field and 32 do not.
    // Truncating takes precedence over clearing; with neither flag the output keeps its old
    // content.
    if (length >= limit)
    {
        if ((flags & AUD_NAME_TRUNCATE) != 0)
            aud_strlcpy (out, name, limit);
        else if ((flags & AUD_NAME_CLEAR_ON_ERR) != 0)
            out[0] = 0;
        return AUD_ERR_TRUNCATED;
    }
    std::memcpy (out, name, length + 1);
    return AUD_SUCCESS;
}

aud_error aud_name_copy (char* out, const char* name)
{
    return aud_name_copy_flags (out, name, AUD_NAME_CLEAR_ON_ERR | AUD_NAME_TRUNCATE);
}

bool aud_label_is_valid (const char* text)
{
    if (text == nullptr || text[0] == 0)
        return false;
    // A label may have 32 characters, one more than `aud_name_copy` can store uncut.
    return std::strlen (text) <= 32 && ! hasForbiddenCharacter (text);
}

aud_error aud_text40_copy (char* out, const char* text)
{
    if (out == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    const size_t length = aud_strlcpy (out, text, AUD_TEXT40_SIZE);
    // This relies on the copy answering the full source length: 39 characters succeed, 40 give
    // TRUNCATED.
    return length < AUD_TEXT40_SIZE ? AUD_SUCCESS : AUD_ERR_TRUNCATED;
}
