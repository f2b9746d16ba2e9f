#pragma once

// The domain trust anchors built into the program: the CA certificate (PEM) that every
// HTTPS login connection and the domain TLS client trust besides the system's, and the
// public-key pin ("sha256//...", 52 characters) of the domain manager's web server.
// Both come from resources/dante/; the authority's private key is not kept anywhere in
// the project.

/** The PEM text; empty when the resource is missing. */
const char* dapi_embedded_ca_certificate();

/** The pin text; empty when the resource is missing. */
const char* dapi_embedded_pin();
