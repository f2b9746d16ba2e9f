// The heard SAP table over a sequence of datagrams and clock steps: announcements,
// deletions and expiries in any order. After every step each live session has one
// table entry and one node in the browse network, with the entry's name: no two
// entries share a name, a hash or an origin, and no node is left without its entry.
//
// Input: records, each starting with one byte whose low two bits choose
//   0  a raw datagram: a length byte, then that many bytes;
//   1  an announcement built from the next five bytes (hash high and low, origin
//      session id, origin address's last byte, version; the sixth, top bit of the
//      first byte asks for a deletion);
//   2  the clock steps forward by the next byte times 30 s, and the expiry check runs;
//   3  the same announcement builder with a session name taken from the next byte.
#include "fuzz/VFuzzTarget.h"

#include "dante/library/aud/aud_time.h"
#include "dante/library/db/db_sap_browse.h"

#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace
{
struct SapTableClock
{
    aud_time now { 1000000, 0 };
    static aud_error read (aud_time* out, void* context)
    {
        *out = static_cast<SapTableClock*> (context)->now;
        return AUD_SUCCESS;
    }
    SapTableClock() { aud_time_set_source (read, this); }
    ~SapTableClock() { aud_time_set_source (nullptr, nullptr); }
};

std::vector<uint8_t> sapAnnouncement (bool deletion, uint16_t hash, unsigned id, unsigned host, unsigned version,
                                      const std::string& name)
{
    const std::string sdp = "v=0\r\no=- " + std::to_string (id) + " " + std::to_string (version) + " IN IP4 10.1.1."
                          + std::to_string (host) + "\r\ns=" + name + "\r\nc=IN IP4 239.69.1.1/32\r\nt=0 0\r\n"
                          + "m=audio 5004 RTP/AVP 97\r\na=rtpmap:97 L24/48000/2\r\n";
    std::vector<uint8_t> packet { (uint8_t) (deletion ? 0x24 : 0x20), 0, (uint8_t) (hash >> 8), (uint8_t) hash,
                                  10, 1, 1, (uint8_t) host };
    const std::string type = "application/sdp";
    packet.insert (packet.end(), type.begin(), type.end());
    packet.push_back (0);
    packet.insert (packet.end(), sdp.begin(), sdp.end());
    return packet;
}

/** One entry and one node per live session, named alike. */
void checkSapTable (const db_sap_browse& browser, const db_network& network)
{
    VFUZZ_CHECK (browser.num_entries <= browser.max_entries || browser.num_entries == 0);
    VFUZZ_CHECK (network.num_sdps == browser.num_entries);
    std::set<std::string> names;
    std::set<uint16_t> hashes;
    std::set<std::pair<uint64_t, uint32_t>> origins;
    for (size_t i = 0; i < browser.num_entries; ++i)
    {
        const auto& entry = browser.entries[i];
        VFUZZ_CHECK (std::memchr (entry.name, 0, sizeof (entry.name)) != nullptr);
        VFUZZ_CHECK (names.insert (entry.name).second);
        VFUZZ_CHECK (hashes.insert (entry.hash).second);
        VFUZZ_CHECK (origins.insert ({ entry.session_id, entry.address }).second);
        const auto* node = db_network_find_sdp (&network, 0, entry.name);
        VFUZZ_CHECK (node != nullptr && node->sdp != nullptr);
        const auto* session = db_sdp_get_session (node->sdp);
        VFUZZ_CHECK (session->session_id == entry.session_id && session->address == entry.address
                     && session->session_version == entry.version);
    }
}
} // namespace

VFUZZ_TARGET (dante_sap_table) (const uint8_t* data, size_t size)
{
    SapTableClock clock;
    db_browse_config config {};
    db_browse_config_init (&config);
    db_network* network = nullptr;
    db_sap_browse* browser = nullptr;
    if (db_network_new (&config, 0xFF, &network) != AUD_SUCCESS)
        return 0;
    if (db_sap_browse_new (nullptr, nullptr, network, &browser) != AUD_SUCCESS)
    {
        db_network_delete (network);
        return 0;
    }

    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    try
    {
        for (int steps = 0; at < size && steps < 256; ++steps)
        {
            const uint8_t op = next();
            switch (op & 3)
            {
                case 0:
                {
                    const size_t length = juce::jmin ((size_t) next(), size - at);
                    std::vector<uint8_t> datagram (data + at, data + at + length);
                    at += length;
                    db_sap_browse_handle_packet (browser, datagram.data(), datagram.size());
                    break;
                }
                case 1:
                case 3:
                {
                    const uint16_t hash = (uint16_t) ((next() << 8) | next());
                    const unsigned id = next(), host = next(), version = next();
                    const std::string name = (op & 3) == 3 ? "S" + std::to_string (next() & 7) : "AES67";
                    const auto packet = sapAnnouncement ((op & 0x80) != 0, hash, id, host, version, name);
                    db_sap_browse_handle_packet (browser, packet.data(), packet.size());
                    break;
                }
                case 2:
                {
                    clock.now.seconds += (int64_t) next() * 30;
                    db_sap_browse_check_expiry (browser, &clock.now);
                    break;
                }
            }
            checkSapTable (*browser, *network);
        }
    }
    catch (...)
    {
        db_sap_browse_delete (browser);
        db_network_delete (network);
        throw;
    }
    db_sap_browse_delete (browser);
    db_network_delete (network);
    return 0;
}
