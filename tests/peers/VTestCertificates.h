#pragma once

#include <string>
#include <vector>

/**
    Throwaway certificates made at test time: a certificate authority and server
    certificates it signs, each with a fresh P-256 key. Nothing is written to disk and
    no key outlives the test that made it.
*/
namespace VTestCertificates
{
    struct Credential
    {
        std::string certificatePem;
        std::string keyPem;
        /** "sha256//" and the Base64 SHA-256 of the public key's DER, computed here
            independently of the code under test. */
        std::string pin;
    };

    /** A self-signed authority. */
    Credential VmakeAuthority (const std::string& commonName);

    /** A server certificate signed by the authority, naming the given DNS names and IP
        addresses in its subject alternative names. */
    Credential VmakeServer (const Credential& authority, const std::string& commonName,
                            const std::vector<std::string>& dnsNames = { "localhost" },
                            const std::vector<std::string>& ipAddresses = { "127.0.0.1" });
}
