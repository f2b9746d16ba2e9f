#pragma once

// Identifiers and names of the Dante library: the text forms of 8-byte identifiers and
// of instance identifiers, and the copying and checking of Dante names and labels.
//
// An 8-byte identifier is written as itself when it reads as a name (up to 8 letters,
// digits, '-' or '_', not beginning with '_'), else as "_" followed by two lower-case
// hexadecimal digits per significant byte (trailing zero bytes are not written; the
// all-zero identifier is "_00"). Dante names and labels may not contain '.', '=' or '@'.

#include "dante/library/aud/aud_error.h"

#include <cstddef>
#include <cstdint>

/** Room for the longest text form of an 8-byte identifier ("_" + 16 digits). */
constexpr size_t AUD_ID64_TEXT_SIZE = 18;
/** Room for an instance identifier's text ("%02x" x 8 + ":" + process number). */
constexpr size_t AUD_INSTANCE_ID_TEXT_SIZE = 23;
/** Size of a Dante name field, and of the long form that flag 8 allows. */
constexpr size_t AUD_NAME_SIZE = 32;
constexpr size_t AUD_NAME_LONG_SIZE = 40;
constexpr size_t AUD_TEXT40_SIZE = 40;

/** An 8-byte device identifier and the 16-bit process number on that device. */
struct aud_instance_id
{
    uint8_t device_id[8];
    uint16_t process_id;
};

/** Name-copy flags. */
constexpr uint32_t AUD_NAME_NO_CHECK     = 1;   // skip the character check
constexpr uint32_t AUD_NAME_CLEAR_ON_ERR = 2;   // empty the output on either failure
constexpr uint32_t AUD_NAME_TRUNCATE     = 4;   // cut an over-long name to fit
constexpr uint32_t AUD_NAME_LONG         = 8;   // 40-byte field, no character check

/** The text form of an identifier into `out` (at least AUD_ID64_TEXT_SIZE bytes, or
    cut at `size`); returns out. */
const char* aud_id64_to_text (const uint8_t* id, char* out, size_t size);

/** The reverse of `aud_id64_to_text`: a text without the leading "_" is copied as up
    to 8 bytes (zero-padded), one with it is read as hexadecimal pairs. 1 on success,
    0 for an empty, too long or malformed text. */
int aud_id64_from_text (uint8_t* id, const char* text);

/** Skips white space and an optional "0x", then reads exactly 16 hexadecimal digits as
    8 bytes; INVALIDDATA when fewer are found. */
aud_error aud_id64_from_hex (uint8_t* id, const char* text);

/** "%02x" x 8 ":" "%d" of an instance identifier into `out` (AUD_INSTANCE_ID_TEXT_SIZE
    bytes); returns out. */
const char* aud_instance_id_to_text (const aud_instance_id* id, char* out);

/** Copies a Dante name into a 32-byte field: null gives an empty text; a name with
    '.', '=' or '@' gives INVALIDDATA and an empty field; 32 or more characters are cut
    to 31 and give TRUNCATED. */
aud_error aud_name_copy (char* out, const char* name);

/** `aud_name_copy` with flags (AUD_NAME_*); the field is 40 bytes with AUD_NAME_LONG. */
aud_error aud_name_copy_flags (char* out, const char* name, uint32_t flags);

/** A label: 1 to 32 characters without '.', '=' or '@'. */
bool aud_label_is_valid (const char* text);

/** Copies a text of fewer than 40 characters into a 40-byte field (empty for null);
    TRUNCATED, with the text cut to 39 characters, otherwise. */
aud_error aud_text40_copy (char* out, const char* text);
