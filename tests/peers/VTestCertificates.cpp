/*
 * Makes P-256 certificates in memory for TLS tests, returned as PEM text with a pin of the public
 * key. `VmakeAuthority` makes a self-signed root, whose credential `VmakeServer` reads back to
 * sign a server certificate. Both fill a blank from `newCertificate`, add extensions and sign
 * last, because the signature covers everything set before it. A step that fails in `check`
 * throws, and the owning pointers free what was made so far.
 */
#include "VTestCertificates.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace
{
    // The overloads let one deleter type serve all three kinds of pointer.
    struct Deleter
    {
        void operator() (EVP_PKEY* k) const { EVP_PKEY_free (k); }
        void operator() (X509* c) const { X509_free (c); }
        void operator() (BIO* b) const { BIO_free (b); }
    };
    using Key = std::unique_ptr<EVP_PKEY, Deleter>;
    using Certificate = std::unique_ptr<X509, Deleter>;
    using Bio = std::unique_ptr<BIO, Deleter>;

    void check (bool ok, const char* what)
    {
        if (! ok)
            throw std::runtime_error (std::string ("test certificate: ") + what);
    }

    std::string bioText (BIO* bio)
    {
        char* data = nullptr;
        // `data` points into the BIO's own memory and has no terminating zero, so the text is
        // copied by length before the caller frees the BIO.
        const long length = BIO_get_mem_data (bio, &data);
        return std::string (data, (size_t) length);
    }

    std::string pemOf (X509* certificate)
    {
        Bio bio (BIO_new (BIO_s_mem()));
        check (PEM_write_bio_X509 (bio.get(), certificate) == 1, "PEM of certificate");
        return bioText (bio.get());
    }

    std::string pemOf (EVP_PKEY* key)
    {
        Bio bio (BIO_new (BIO_s_mem()));
        // Without a cipher the key is written unencrypted, so `loadKey` needs no password.
        check (PEM_write_bio_PrivateKey (bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "PEM of key");
        return bioText (bio.get());
    }

    std::string pinOf (EVP_PKEY* key)
    {
        unsigned char* der = nullptr;
        // Given a null pointer, OpenSSL allocates the buffer itself, hence the `OPENSSL_free`
        // below. The DER holds the algorithm as well as the key, which is what a "sha256//" pin is
        // hashed over.
        const int length = i2d_PUBKEY (key, &der);
        check (length > 0, "public key DER");
        unsigned char digest[SHA256_DIGEST_LENGTH];
        SHA256 (der, (size_t) length, digest);
        OPENSSL_free (der);
        // The 32 digest bytes become 44 characters and a zero, 45 in all, which fits.
        unsigned char base64[64] {};
        const int encoded = EVP_EncodeBlock (base64, digest, sizeof (digest));
        return "sha256//" + std::string (reinterpret_cast<const char*> (base64), (size_t) encoded);
    }

    Key loadKey (const std::string& pem)
    {
        // The BIO reads the string in place, so `pem` has to outlive it, as it does here.
        Bio bio (BIO_new_mem_buf (pem.data(), (int) pem.size()));
        Key key (PEM_read_bio_PrivateKey (bio.get(), nullptr, nullptr, nullptr));
        check (key != nullptr, "read key");
        return key;
    }

    Certificate loadCertificate (const std::string& pem)
    {
        Bio bio (BIO_new_mem_buf (pem.data(), (int) pem.size()));
        Certificate certificate (PEM_read_bio_X509 (bio.get(), nullptr, nullptr, nullptr));
        check (certificate != nullptr, "read certificate");
        return certificate;
    }

    void addExtension (X509* certificate, X509* issuer, int nid, const std::string& value)
    {
        X509V3_CTX context;
        X509V3_set_ctx_nodb (&context);
        // Some values are worked out from these certificates: "hash" takes the subject's public
        // key, so the key must be set before this is called.
        X509V3_set_ctx (&context, issuer, certificate, nullptr, nullptr, 0);
        X509_EXTENSION* extension = X509V3_EXT_conf_nid (nullptr, &context, nid, value.c_str());
        check (extension != nullptr, "extension");
        // Adds a copy at the end of the list, so the original is freed here.
        X509_add_ext (certificate, extension, -1);
        X509_EXTENSION_free (extension);
    }

    // The issuer name, the extensions and the signature are left to the caller.
    Certificate newCertificate (EVP_PKEY* key, const std::string& commonName)
    {
        // Certificates made in one process get different serial numbers, also from several
        // threads; the first is 1000.
        static std::atomic<long> serial { 1000 };
        Certificate certificate (X509_new());
        // The field counts from zero: 2 means version 3, which extensions require.
        X509_set_version (certificate.get(), 2);
        ASN1_INTEGER_set (X509_get_serialNumber (certificate.get()), serial++);
        // Starting an hour back tolerates a clock that runs slightly behind; with the 24 hours
        // ahead the certificate is valid for 25 hours.
        X509_gmtime_adj (X509_getm_notBefore (certificate.get()), -3600);
        X509_gmtime_adj (X509_getm_notAfter (certificate.get()), 24 * 3600);
        X509_set_pubkey (certificate.get(), key);
        X509_NAME* name = X509_get_subject_name (certificate.get());
        X509_NAME_add_entry_by_txt (name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*> (commonName.c_str()), -1, -1, 0);
        return certificate;
    }
}

namespace VTestCertificates
{
    Credential VmakeAuthority (const std::string& commonName)
    {
        Key key (EVP_EC_gen ("P-256"));
        check (key != nullptr, "authority key");
        auto certificate = newCertificate (key.get(), commonName);
        // Issuer and subject are the same name, which makes this a root.
        X509_set_issuer_name (certificate.get(), X509_get_subject_name (certificate.get()));
        // Clients accept a certificate as a signer of others only with this mark, and the key
        // usage below must allow signing too.
        addExtension (certificate.get(), certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
        addExtension (certificate.get(), certificate.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension (certificate.get(), certificate.get(), NID_subject_key_identifier, "hash");
        check (X509_sign (certificate.get(), key.get(), EVP_sha256()) > 0, "sign authority");
        return { pemOf (certificate.get()), pemOf (key.get()), pinOf (key.get()) };
    }

    Credential VmakeServer (const Credential& authority, const std::string& commonName,
                            const std::vector<std::string>& dnsNames, const std::vector<std::string>& ipAddresses)
    {
        auto authorityKey = loadKey (authority.keyPem);
        auto authorityCertificate = loadCertificate (authority.certificatePem);

        Key key (EVP_EC_gen ("P-256"));
        check (key != nullptr, "server key");
        auto certificate = newCertificate (key.get(), commonName);
        // Must equal the authority's subject, or a client can't link the two into a chain.
        X509_set_issuer_name (certificate.get(), X509_get_subject_name (authorityCertificate.get()));

        std::string names;
        for (const auto& dns : dnsNames)
            names += (names.empty() ? "" : ",") + ("DNS:" + dns);
        for (const auto& ip : ipAddresses)
            names += (names.empty() ? "" : ",") + ("IP:" + ip);
        if (! names.empty())
            addExtension (certificate.get(), authorityCertificate.get(), NID_subject_alt_name, names);
        addExtension (certificate.get(), authorityCertificate.get(), NID_basic_constraints, "CA:FALSE");
        addExtension (certificate.get(), authorityCertificate.get(), NID_ext_key_usage, "serverAuth");
        // Signed with the authority's key, while the PEM key and the pin returned are the server's
        // own.
        check (X509_sign (certificate.get(), authorityKey.get(), EVP_sha256()) > 0, "sign server");
        return { pemOf (certificate.get()), pemOf (key.get()), pinOf (key.get()) };
    }
}
