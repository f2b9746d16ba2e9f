#pragma once
// A growable byte buffer used through a table of operations, the way the domain handler
// keeps its stored texts (user name, password, manager host). Bytes past `length` are
// kept zero so the data always reads as a terminated text; `free` wipes before
// releasing, since the buffer may hold a secret.
#include "dante/library/aud/aud_error.h"

#include <cstddef>
#include <cstdint>

struct dapi_text_buffer
{
    uint8_t* data;
    size_t capacity;
    size_t length;
};

struct dapi_text_buffer_ops
{
    void (*free) (dapi_text_buffer* buffer);
    bool (*is_empty) (const dapi_text_buffer* buffer);
    size_t (*length) (const dapi_text_buffer* buffer);
    size_t (*capacity) (const dapi_text_buffer* buffer);
    uint8_t* (*at) (dapi_text_buffer* buffer, size_t offset);                       // null past the end
    aud_error (*insert_byte) (dapi_text_buffer* buffer, size_t offset, uint8_t value);
    aud_error (*erase_byte) (dapi_text_buffer* buffer, size_t offset);
    aud_error (*reserve) (dapi_text_buffer* buffer, size_t capacity);
    aud_error (*resize) (dapi_text_buffer* buffer, size_t length);                  // new bytes are zero
    aud_error (*shrink_to_fit) (dapi_text_buffer* buffer);
    aud_error (*insert) (dapi_text_buffer* buffer, size_t offset, const void* data, size_t size);
    aud_error (*erase) (dapi_text_buffer* buffer, size_t offset, size_t size);
    void (*clear) (dapi_text_buffer* buffer);                                       // clear and release
    aud_error (*assign) (dapi_text_buffer* buffer, const void* data, size_t size);
};

/** The one operation table. */
const dapi_text_buffer_ops* dapi_text_buffer_get_ops();
