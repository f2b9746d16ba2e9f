// The domain list a domain manager sends once a session starts: the list header, the
// item array and every item with the texts and permission masks it names, decoded and
// merged into the handler's known domains.
//
// Input: the list message (a domain message container). Each run starts a session on a
// handler that knows only the no-domain entry and ends it again.
#include "fuzz/VFuzzTarget.h"

#include "dante/library/dapi/dapi_env.h"

#include <cstdlib>
#include <cstring>

VFUZZ_TARGET (dante_domain_list) (const uint8_t* data, size_t size)
{
    static dapi_env* env = [] {
        dapi_env* made = nullptr;
        if (dapi_env_new (&made) != AUD_SUCCESS)
            std::abort();
        return made;
    }();
    dapi_domain_handler* handler = dapi_env_get_domain_handler (env);
    dapi_domain_handler_set_state (handler, 9);
    dapi_domain_handler_process_domain_list (handler, data, size);
    for (uint32_t i = 0; i < handler->known.count; ++i)
    {
        const dapi_domain& domain = handler->known.items[i];
        if (std::memchr (domain.name, 0, sizeof (domain.name)) == nullptr
            || std::memchr (domain.second_text, 0, sizeof (domain.second_text)) == nullptr
            || (domain.permissions & 1) == 0)
            std::abort();
    }
    dapi_domain_handler_set_state (handler, 2);
    if (handler->known.count != 1 || handler->current.key != DAPI_DOMAIN_NO_KEY)
        std::abort();
    return 0;
}
