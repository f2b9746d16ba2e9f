#include "dante/library/dapi/dapi_trust.h"

#include "core/VEmbeddedResources.h"

#include <string>

namespace
{
    std::string resourceText (const char* name)
    {
        int size = 0;
        const void* data = VUtility::VgetEmbeddedResource (name, size);
        std::string text (data != nullptr ? static_cast<const char*> (data) : "", data != nullptr ? (size_t) size : 0);
        while (! text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
            text.pop_back();
        return text;
    }
}

// The texts are made once and never destroyed: the Dante thread may still read them
// while the process ends.
const char* dapi_embedded_ca_certificate()
{
    static const std::string* const pem = new std::string (resourceText ("DomainManagerCA_pem") + "\n");
    return pem->c_str();
}

const char* dapi_embedded_pin()
{
    static const std::string* const pin = new std::string (resourceText ("DomainManagerPin_txt"));
    return pin->c_str();
}
