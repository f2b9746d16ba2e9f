/*
 * Hashes a certificate's encoded public key and writes the digest as pin text, so a certificate
 * renewed with the same key keeps its pin.
 */
#include "dante/library/tls/tls_fingerprint.h"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <cstring>

int get_x509_fingerprint (X509* certificate, char* text, size_t* length)
{
    if (certificate == nullptr || text == nullptr || length == nullptr)
        return -1;
    EVP_PKEY* key = X509_get0_pubkey (certificate);
    if (key == nullptr)
        return -1;
    unsigned char* der = nullptr;
    // With a null `der` OpenSSL allocates the output, which is freed after hashing.
    const int derLength = i2d_PUBKEY (key, &der);
    if (derLength <= 0)
        return -1;

    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256 (der, (size_t) derLength, digest);
    OPENSSL_free (der);

    static const char prefix[] = "sha256//";
    std::memcpy (text, prefix, sizeof (prefix) - 1);
    // The 32 digest bytes encode to 44 characters, which with the 8-character prefix makes 52.
    const int encoded = EVP_EncodeBlock (reinterpret_cast<unsigned char*> (text + sizeof (prefix) - 1), digest, sizeof (digest));
    *length = sizeof (prefix) - 1 + (size_t) encoded;
    text[*length] = 0;
    return 0;
}
