// A SAP datagram as heard on the session announcement group: its header checks and the
// SDP text it carries, parsed into a session record and kept as an SDP object.
//
// Input: the datagram's bytes.
#include "fuzz/VFuzzTarget.h"

#include "dante/library/db/db_sdp.h"

#include <cstring>

VFUZZ_TARGET (dante_sap_datagram) (const uint8_t* data, size_t size)
{
    db_sap_header header {};
    const char* text = nullptr;
    size_t length = 0;
    const aud_error e = parse_sap_header (data, size, &header, &text, &length);
    if (e != AUD_SUCCESS)
    {
        VFUZZ_CHECK (e == AUD_ERR_NODATA || e == AUD_ERR_NOTSUPPORTED || e == AUD_ERR_INVALIDDATA);
        // the SDP parser also meets texts that came without a SAP header
        text = reinterpret_cast<const char*> (data);
        length = size;
    }
    else
    {
        VFUZZ_CHECK (text > reinterpret_cast<const char*> (data) && text + length == reinterpret_cast<const char*> (data) + size);
        VFUZZ_CHECK (header.hash != 0 && header.source != 0);
    }

    db_sdp* sdp = nullptr;
    if (db_sdp_new (text, length, &sdp) == AUD_SUCCESS)
    {
        const db_sdp_session* s = db_sdp_get_session (sdp);
        VFUZZ_CHECK (s->media_count <= 2 && s->group_count <= 2);
        VFUZZ_CHECK (std::memchr (s->name, 0, sizeof (s->name)) != nullptr);
        VFUZZ_CHECK (std::memchr (s->user, 0, sizeof (s->user)) != nullptr);
        for (const db_sdp_media& m : s->media)
            VFUZZ_CHECK (std::memchr (m.ptp_domain, 0, sizeof (m.ptp_domain)) != nullptr
                         && std::memchr (m.title, 0, sizeof (m.title)) != nullptr);
        VFUZZ_CHECK (db_sdp_compare (sdp, sdp) == 0);
        db_sdp_delete (sdp);
    }
    return 0;
}
