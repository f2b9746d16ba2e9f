/*
 * Implements the operations of the table that dapi_text_buffer_get_ops returns. Changes of content
 * go through insert, erase and resize, and setCapacity is the one place that allocates. A block is
 * one byte larger than its capacity, for the terminator, and the bytes past the length stay zero,
 * which resize relies on. A zeroed struct is a valid empty buffer.
 */
#include "dante/library/dapi/dapi_text_buffer.h"

#include <cstdlib>
#include <cstring>

namespace
{
    // The volatile pointer keeps the compiler from dropping these writes, which it could do for
    // memory that is freed right after.
    void wipe (void* data, size_t size)
    {
        volatile uint8_t* p = static_cast<volatile uint8_t*> (data);
        for (size_t i = 0; i < size; ++i)
            p[i] = 0;
    }

    // Stands in the table as both `free` and `clear`. The struct is reset to the empty state, so a
    // second call changes nothing and the buffer can be filled again.
    void release (dapi_text_buffer* b)
    {
        if (b == nullptr)
            return;
        if (b->data != nullptr)
            wipe (b->data, b->capacity + 1);
        std::free (b->data);
        *b = {};
    }

    bool isEmpty (const dapi_text_buffer* b) { return b == nullptr || b->length == 0; }
    size_t length (const dapi_text_buffer* b) { return b == nullptr ? 0 : b->length; }
    size_t capacity (const dapi_text_buffer* b) { return b == nullptr ? 0 : b->capacity; }

    uint8_t* at (dapi_text_buffer* b, size_t offset)
    {
        // The terminator is out of reach here: with 3 bytes stored, offset 3 gives null.
        return b == nullptr || b->data == nullptr || offset >= b->length ? nullptr : b->data + offset;
    }

    /** Exactly `wanted` bytes of room (plus the terminator); contents kept, rest zero. */
    aud_error setCapacity (dapi_text_buffer* b, size_t wanted)
    {
        // A failure here or in calloc leaves the buffer as it was.
        if (wanted < b->length || wanted > ((size_t) 1 << 30))
            return AUD_ERR_NOMEMORY;
        auto* data = static_cast<uint8_t*> (std::calloc (wanted + 1, 1));
        if (data == nullptr)
            return AUD_ERR_NOMEMORY;
        if (b->data != nullptr)
        {
            std::memcpy (data, b->data, b->length);
            wipe (b->data, b->capacity + 1);
            std::free (b->data);
        }
        b->data = data;
        b->capacity = wanted;
        return AUD_SUCCESS;
    }

    // Takes the exact size asked for, while grow rounds up by doubling.
    aud_error reserve (dapi_text_buffer* b, size_t wanted)
    {
        if (b == nullptr)
            return AUD_ERR_INVALIDPARAMETER;
        return wanted <= b->capacity && b->data != nullptr ? AUD_SUCCESS : setCapacity (b, wanted);
    }

    aud_error grow (dapi_text_buffer* b, size_t wanted)
    {
        if (wanted <= b->capacity && b->data != nullptr)
            return AUD_SUCCESS;
        size_t next = b->capacity == 0 ? 1 : b->capacity;
        while (next < wanted)
        {
            // Capacity 5 with 12 wanted goes 5, 10, 20. Testing before each doubling keeps the
            // result at 2^30 or below.
            if (next > ((size_t) 1 << 29))
                return AUD_ERR_NOMEMORY;
            next *= 2;
        }
        return setCapacity (b, next);
    }

    aud_error insert (dapi_text_buffer* b, size_t offset, const void* data, size_t size)
    {
        if (b == nullptr || (data == nullptr && size != 0) || offset > b->length)
            return AUD_ERR_INVALIDPARAMETER;
        // The length is at most 2^30, so this subtraction cannot wrap, whereas adding an unchecked
        // size could.
        if (size > ((size_t) 1 << 30) - b->length)
            return AUD_ERR_NOMEMORY;
        const aud_error result = grow (b, b->length + size);
        if (result != AUD_SUCCESS)
            return result;
        // Moves the tail up to open a gap; the two ranges can overlap, hence memmove. Inserting XY
        // at 1 into abcd moves bcd from 1 to 3 and gives aXYbcd.
        std::memmove (b->data + offset + size, b->data + offset, b->length - offset);
        if (size != 0)
            std::memcpy (b->data + offset, data, size);
        b->length += size;
        b->data[b->length] = 0;
        return AUD_SUCCESS;
    }

    aud_error erase (dapi_text_buffer* b, size_t offset, size_t size)
    {
        if (b == nullptr || offset > b->length || size > b->length - offset)
            return AUD_ERR_INVALIDPARAMETER;
        // Returns before the data is touched, as an empty buffer may have none.
        if (size == 0)
            return AUD_SUCCESS;
        std::memmove (b->data + offset, b->data + offset + size, b->length - offset - size);
        // The vacated end is zeroed so that a later resize finds zero bytes there.
        std::memset (b->data + b->length - size, 0, size);
        b->length -= size;
        return AUD_SUCCESS;
    }

    aud_error insertByte (dapi_text_buffer* b, size_t offset, uint8_t value) { return insert (b, offset, &value, 1); }
    aud_error eraseByte (dapi_text_buffer* b, size_t offset) { return erase (b, offset, 1); }

    aud_error resize (dapi_text_buffer* b, size_t wanted)
    {
        if (b == nullptr)
            return AUD_ERR_INVALIDPARAMETER;
        if (wanted <= b->length)
            return erase (b, wanted, b->length - wanted);
        const aud_error result = grow (b, wanted);
        if (result == AUD_SUCCESS)
            b->length = wanted;   // the new bytes were zero already
        return result;
    }

    aud_error shrinkToFit (dapi_text_buffer* b)
    {
        if (b == nullptr)
            return AUD_ERR_INVALIDPARAMETER;
        if (b->length == 0)
        {
            release (b);
            return AUD_SUCCESS;
        }
        return b->capacity == b->length ? AUD_SUCCESS : setCapacity (b, b->length);
    }

    // Wipes the whole old block first, so a shorter text leaves nothing of a longer one behind.
    // When insert then runs out of memory, the buffer is empty and the old text is gone.
    aud_error assign (dapi_text_buffer* b, const void* data, size_t size)
    {
        if (b == nullptr || (data == nullptr && size != 0))
            return AUD_ERR_INVALIDPARAMETER;
        if (b->data != nullptr)
            wipe (b->data, b->capacity + 1);
        b->length = 0;
        return insert (b, 0, data, size);
    }

    // The entries are positional and must follow the field order of dapi_text_buffer_ops. Several
    // share a signature, so a swapped pair would still compile.
    const dapi_text_buffer_ops kOps = {
        release, isEmpty, length, capacity, at, insertByte, eraseByte, reserve, resize, shrinkToFit,
        insert, erase, release, assign,
    };
}

const dapi_text_buffer_ops* dapi_text_buffer_get_ops()
{
    return &kOps;
}
