#pragma once

// The public-key pin of a certificate: "sha256//" followed by the standard Base64 (with
// padding, no line breaks) of the SHA-256 digest of the certificate's DER-encoded
// public key (SubjectPublicKeyInfo), 52 characters in all. Both the TLS client and the
// HTTPS login compare servers against pins of this form.

#include <cstddef>

typedef struct x509_st X509;

/** Characters of a pin text, and the size of a buffer that holds one. */
constexpr size_t TLS_PIN_TEXT_LENGTH = 52;
constexpr size_t TLS_PIN_TEXT_SIZE   = TLS_PIN_TEXT_LENGTH + 1;

/** Writes the certificate's pin and its terminator into `text` (TLS_PIN_TEXT_SIZE
    bytes) and its length into `length`; 0 on success, -1 when the key cannot be
    encoded or digested (nothing is written then). */
int get_x509_fingerprint (X509* certificate, char* text, size_t* length);
