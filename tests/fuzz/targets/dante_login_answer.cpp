// The domain-manager login's answer readers: the HTTP status and response text of a
// login (API version 1 or 2) and of an identification, as a manager may send them.
//
// Input: byte 0 chooses the API version (bit 0: version 2) and whether the manager is
// known (bit 1); bytes 1-2 are the HTTP status (big-endian); the rest is the response.
#include "fuzz/VFuzzTarget.h"

#include "dante/library/dapi/dapi_auth.h"

#include <cstdlib>
#include <cstring>

VFUZZ_TARGET (dante_login_answer) (const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int version = (data[0] & 1) != 0 ? 2 : 1;
    const bool known = (data[0] & 2) != 0;
    const long status = ((long) data[1] << 8) | data[2];
    const char* text = reinterpret_cast<const char*> (data + 3);
    const size_t length = size - 3;

    char token[DAPI_AUTH_TOKEN_MAX + 1];
    std::memset (token, 0x55, sizeof (token));
    size_t tokenLength = 0;
    uint16_t port = 0;
    const int result = dapi_auth_read_token_response (nullptr, version, status, text, length, token, &tokenLength, &port);
    if (result < 0 || result > DAPI_AUTH_OTHER)
        std::abort();
    // A login only succeeds with a non-empty token that fits and is terminated.
    if (result == DAPI_AUTH_OK && (tokenLength == 0 || tokenLength > DAPI_AUTH_TOKEN_MAX || token[tokenLength] != 0))
        std::abort();

    int apiVersion = 0;
    const int identified = dapi_auth_read_identify_response (nullptr, known, status, text, length, &apiVersion);
    if (identified == DAPI_AUTH_OK && apiVersion != 1 && apiVersion != 2)
        std::abort();
    return 0;
}
