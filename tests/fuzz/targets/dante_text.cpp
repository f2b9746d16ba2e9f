// The Dante library's text scanners and name and identifier readers, which the TXT
// record and SDP parsers feed with text from the network.
#include "fuzz/VFuzzTarget.h"

#include "dante/library/aud/aud_address.h"
#include "dante/library/aud/aud_id.h"
#include "dante/library/aud/aud_string.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Passes one input through each reader in turn, and the steps share little beyond the text and a
// few reused buffers. Most results are dropped; only the identifier round trip and the length of a
// plain name copy can abort the run.
VFUZZ_TARGET (dante_text) (const uint8_t* data, size_t size)
{
    // The raw bytes carry no terminator, so the copy supplies one; readers of text stop at the
    // first zero byte inside the input.
    const std::string input (reinterpret_cast<const char*> (data), size);
    const char* text = input.c_str();

    uint8_t bytes[16];
    aud_hex_to_bytes (text, bytes, sizeof (bytes));
    aud_hex_sep_to_bytes (text, bytes, 8, '-');
    aud_hex_sep_to_bytes (text, bytes, 6, ':');

    aud_version version {};
    aud_version_from_text (text, &version);

    // An identifier read from text reads back the same from its own text form.
    uint8_t id[8];
    if (aud_id64_from_text (id, text) == 1)
    {
        char form[AUD_ID64_TEXT_SIZE];
        aud_id64_to_text (id, form, sizeof (form));
        uint8_t again[8];
        if (aud_id64_from_text (again, form) != 1 || std::memcmp (again, id, sizeof (id)) != 0)
            std::abort();
    }
    // Overwrites id, so it has to follow the round trip that compares against it.
    aud_id64_from_hex (id, text);

    char name[AUD_NAME_LONG_SIZE];
    aud_name_copy (name, text);
    if (std::strlen (name) >= AUD_NAME_SIZE)
        std::abort();
    aud_name_copy_flags (name, text, AUD_NAME_LONG | AUD_NAME_TRUNCATE);
    aud_text40_copy (name, text);
    aud_label_is_valid (text);
    aud_hostname_label_is_valid (text);
    aud_str_prefix (text, "arcp_vers=");

    // The tokenizer takes a writable pointer, so it gets its own terminated copy. Passing rest as
    // both start and output resumes each call where the last one stopped.
    std::vector<char> tokens (input.begin(), input.end());
    tokens.push_back (0);
    char* rest = nullptr;
    for (char* token = aud_next_token (tokens.data(), &rest); token != nullptr; token = aud_next_token (rest, &rest))
        aud_first_non_white (token);

    aud_wchar wide[32];
    // The limit counts elements of wide, not bytes.
    aud_mb_to_wide (wide, text, 32);
    char narrow[160];
    aud_wide_to_mb (narrow, wide, sizeof (narrow));
    aud_wide_name_to_ascii (wide, narrow, sizeof (narrow));

    uint32_t address = 0;
    aud_inet_aton (text, &address);
    return 0;
}
