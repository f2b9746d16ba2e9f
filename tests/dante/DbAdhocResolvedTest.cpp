/*
 * Feeds made-up service advertisements to the handlers in db_adhoc_types and checks the devices,
 * channels and log lines that result. The fixture owns one network and one log whose output is
 * collected in lines; resolve builds an advertisement and passes it to the row for its type, and
 * the lost handlers are called directly. Later steps within a test rely on the network or
 * configuration left by earlier ones, so their order matters. Separate tests cover name limits and
 * how an interface index selects a network.
 */
#include "dante/library/db/db_adhoc_resolved.h"
#include "dante/library/dt_dnssd/dt_dns_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Writes TXT data as DNS carries it: one length byte, then the text without a terminator, so
    // "id=3" becomes 4, 'i', 'd', '=', '3'. The single byte limits an entry to 255 characters.
    std::string dbAdhocTxt (const std::vector<std::string>& entries)
    {
        std::string bytes;
        for (const std::string& e : entries)
            bytes += (char) e.size() + e;
        return bytes;
    }

    class DbAdhocResolvedTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            db_browse_config_init (&config);
            ASSERT_EQ (db_network_new (&config, 0xFF, &network), AUD_SUCCESS);
            ASSERT_EQ (aud_log_new (&log), AUD_SUCCESS);
            aud_log_set_level (log, AUD_LOG_SINK_CALLBACK, AUD_LOG_DEBUG);
            aud_log_set_timestamp_flags (log, 0);
            log->callback_context = &lines;
            // A lambda without captures converts to a function pointer, so it has to reach lines
            // through the log's callback_context.
            aud_log_set_callback (log, [] (aud_log_t* l, const char*, unsigned, const char* text, size_t length)
                                  { static_cast<std::vector<std::string>*> (l->callback_context)->emplace_back (text, length); },
                                  &lines);
        }
        void TearDown() override
        {
            db_network_delete (network);
            aud_log_delete (log);
        }

        // Calls the resolved function of the given row with a fixed host. The record borrows the
        // name and TXT bytes from the arguments, which stay alive until the call returns.
        aud_error resolve (unsigned row, const std::string& name, uint16_t port, const std::string& txt, unsigned net = 0)
        {
            const db_adhoc_resolved r { net, name.c_str(), "box.local.", port,
                                        reinterpret_cast<const uint8_t*> (txt.data()), txt.size() };
            return db_adhoc_types[row].resolved (network, log, &r, false, nullptr);
        }

        bool logged (const std::string& text) const
        {
            for (const std::string& line : lines)
                if (line.find (text) != std::string::npos)
                    return true;
            return false;
        }

        db_browse_config config {};
        db_network* network = nullptr;
        aud_log_t* log = nullptr;
        std::vector<std::string> lines;
    };

    // These are row numbers in db_adhoc_types and must follow its order; a wrong one would call
    // the functions of another type.
    constexpr unsigned dbAdhocMediaDevice = 0, dbAdhocChannel = 1, dbAdhocConmon = 2, dbAdhocSafe = 3;
}

TEST_F (DbAdhocResolvedTest, TypeTableAndNameLimits)
{
    EXPECT_EQ (db_adhoc_find_type ("_netaudio-chan._udp."), 1);
    EXPECT_EQ (db_adhoc_find_type ("_netaudio-ziz._tcp."), 5);
    EXPECT_EQ (db_adhoc_find_type ("_http._tcp."), -1);

    const std::string name32 (32, 'd');
    // The limit depends on the type: 32 characters are too many for a media device but accepted
    // for a channel, which refuses 64.
    EXPECT_FALSE (db_adhoc_check_name (log, dbAdhocMediaDevice, name32.c_str()));
    EXPECT_TRUE (logged ("db_adhoc_browse: Ignoring invalid name \"" + name32 + "\" for service type _netaudio-arc._udp.\n"));
    EXPECT_TRUE (db_adhoc_check_name (log, dbAdhocChannel, name32.c_str()));
    EXPECT_FALSE (db_adhoc_check_name (log, dbAdhocChannel, ""));
    EXPECT_FALSE (db_adhoc_check_name (log, dbAdhocChannel, std::string (64, 'c').c_str()));
    // The network refuses the long device name by itself, without a prior call to
    // db_adhoc_check_name.
    EXPECT_EQ (db_network_update_media_device (network, 0, name32.c_str(), "h", 1, nullptr, nullptr), AUD_ERR_INVALIDPARAMETER);
    EXPECT_EQ (network->num_devices, 0u);
}

TEST_F (DbAdhocResolvedTest, AdvertisementsFindTheirNetworkByInterface)
{
    const db_adhoc_advert advert { "StageA", "_netaudio-arc._udp.", "local.", DT_DNS_FLAG_ADD };
    const uint32_t loopback = 1;
    config.num_networks = 2;
    config.interface_indexes[1] = 7;

    // an unknown index for network 0 is fixed by the first advertisement
    EXPECT_EQ (db_adhoc_match_network (&config, log, 5, loopback, &advert), 0);
    EXPECT_EQ (config.interface_indexes[0], 5u);
    EXPECT_TRUE (logged ("No interface index filter defined for network 0, setting interface index to 5"));
    // Network 0 now holds index 5 and network 1 holds 7. With no undefined index left to fill,
    // index 9 further down finds no network.
    EXPECT_EQ (db_adhoc_match_network (&config, log, 7, loopback, &advert), 1);
    EXPECT_EQ (db_adhoc_match_network (&config, log, 5, loopback, &advert), 0);
    // The result 2 equals num_networks, one past the two configured networks.
    EXPECT_EQ (db_adhoc_match_network (&config, log, loopback, loopback, &advert), 2) << "loopback is the local network";

    lines.clear();
    EXPECT_EQ (db_adhoc_match_network (&config, log, 9, loopback, &advert), -1);
    EXPECT_TRUE (logged ("Ignoring advertisement StageA._netaudio-arc._udp..local. flags=0x00000002 on invalid interface index 9"));
    config.accept_loopback = 0;
    EXPECT_EQ (db_adhoc_match_network (&config, log, loopback, loopback, &advert), -1);
    // Mask 0x1 has bit 1 clear, so index 7 is turned away although it is still configured for
    // network 1.
    config.network_mask = 0x1;
    EXPECT_EQ (db_adhoc_match_network (&config, log, 7, loopback, &advert), -1) << "network 1 is not in use";
}

TEST_F (DbAdhocResolvedTest, DevicesFromTheirTxtRecords)
{
    ASSERT_EQ (resolve (dbAdhocMediaDevice, "StageA", 4440, dbAdhocTxt ({ "arcp_vers=2.8.1", "router_info=\"Box\"" })), AUD_SUCCESS);
    ASSERT_EQ (resolve (dbAdhocConmon, "StageA", 8800, dbAdhocTxt ({ "id=001dc1fffe123456", "process=3" })), AUD_SUCCESS);
    ASSERT_EQ (network->num_devices, 1u);
    const db_device* device = network->devices[0];
    // Both advertisements carry the name StageA and end up in one device. 0x05 is 0x01 for media
    // plus 0x04 for ConMon; the 0x01 is what remains at the end of this test.
    EXPECT_EQ (db_device_get_flags (device), 0x05u);
    EXPECT_EQ (device->media.info.arcp_vers.major, 2);
    // The host was given as box.local. and is stored without the domain.
    EXPECT_STREQ (device->target_host, "box");
    EXPECT_EQ (device->conmon.info.identity.process, 3);

    // port zero: media device skipped, safe mode still added
    ASSERT_EQ (resolve (dbAdhocMediaDevice, "Other", 0, ""), AUD_SUCCESS);
    EXPECT_TRUE (logged ("NOT adding media device Other with target port of zero"));
    ASSERT_EQ (resolve (dbAdhocSafe, "Rescue", 0, dbAdhocTxt ({ "safe=2", "id=0011223344556677", "process=1" })), AUD_SUCCESS);
    EXPECT_TRUE (logged ("Warning: safe mode advert Rescue has port zero, discovering anyway"));
    ASSERT_EQ (network->num_devices, 2u);
    const db_device* rescue = db_network_find_device (network, "Rescue");
    ASSERT_NE (rescue, nullptr);
    EXPECT_EQ (rescue->safe_mode.value, 2);
    // Sixteen hex digits make eight bytes, so the last pair lands in id[7].
    EXPECT_EQ (rescue->safe_mode.identity.id[7], 0x77);

    // losing the ConMon advertisement keeps the media device
    ASSERT_EQ (db_adhoc_types[dbAdhocConmon].lost (network, log, 0, "StageA", nullptr), AUD_SUCCESS);
    EXPECT_EQ (db_device_get_flags (db_network_find_device (network, "StageA")), 0x01u);
}

TEST_F (DbAdhocResolvedTest, ChannelAdvertisementsAndTheirFaults)
{
    const std::string good = dbAdhocTxt ({ "id=3", "rate=48000", "enc=24 32", "default" });
    ASSERT_EQ (resolve (dbAdhocChannel, "Ch 3@Box", 4455, good), AUD_SUCCESS);
    // Same id and device but no "default" entry: this name becomes a label of channel 3 instead of
    // a second channel.
    ASSERT_EQ (resolve (dbAdhocChannel, "Vocal@Box", 4455, dbAdhocTxt ({ "id=3", "rate=48000", "enc=24" })), AUD_SUCCESS);
    // The advertisements write Box, so this lookup has to match despite the different case.
    const db_device* device = db_network_find_device (network, "box");
    ASSERT_NE (device, nullptr);
    ASSERT_EQ (device->num_channels, 1u);
    const db_channel* channel = device->channels[0];
    EXPECT_STREQ (channel->name, "Ch 3");
    EXPECT_EQ (channel->id, 3);
    EXPECT_EQ (channel->format.sample_rate, 48000u);
    ASSERT_EQ (channel->num_labels, 1u);
    EXPECT_STREQ (channel->labels[0]->name, "Vocal");

    struct Case { const char* what; std::string name; std::string txt; aud_error expected; const char* log; };
    // 70000 exceeds 65535, the largest 16-bit id. Nine encodings are reported as lack of memory
    // and not as bad data, while the two in good were accepted. The last two rows exceed the name
    // limit with 32 characters on one side of the '@'.
    const std::vector<Case> cases = {
        { "no '@'", "Ch 4Box", good, AUD_ERR_INVALIDDATA, "Browse error:... no '@' in name \"Ch 4Box\"" },
        { "nine encodings", "Ch 4@Box", dbAdhocTxt ({ "id=4", "rate=48000", "enc=1 2 3 4 5 6 7 8 9", "default" }),
          AUD_ERR_NOMEMORY, "out of memory while allocating encodings for channel \"Ch 4@Box\"" },
        { "no id", "Ch 4@Box", dbAdhocTxt ({ "rate=48000", "enc=24" }), AUD_ERR_INVALIDDATA, "'id' field missing or empty" },
        { "id beyond 16 bits", "Ch 4@Box", dbAdhocTxt ({ "id=70000", "rate=48000", "enc=24" }), AUD_ERR_INVALIDDATA, "'id' field" },
        { "empty rate", "Ch 4@Box", dbAdhocTxt ({ "id=4", "rate=", "enc=24" }), AUD_ERR_INVALIDDATA, "'rate' field missing or empty" },
        { "no enc", "Ch 4@Box", dbAdhocTxt ({ "id=4", "rate=48000" }), AUD_ERR_INVALIDDATA, "'enc' field missing or empty" },
        { "device name too long", "Ch 4@" + std::string (32, 'b'), good, AUD_ERR_INVALIDDATA, "Browse error" },
        { "label name too long", std::string (32, 'l') + "@Box", good, AUD_ERR_INVALIDDATA, "Browse error" },
    };
    for (const Case& c : cases)
    {
        // Clearing ties the message found to this case; several rows expect the same text, so an
        // older line could otherwise match.
        lines.clear();
        EXPECT_EQ (resolve (dbAdhocChannel, c.name, 4455, c.txt), c.expected) << c.what;
        EXPECT_TRUE (logged (c.log)) << c.what;
    }
    ASSERT_EQ (network->num_devices, 1u) << "failed advertisements add nothing";
    EXPECT_EQ (network->devices[0]->num_channels, 1u);

    // losing the canonical name keeps the labelled channel; losing the label ends all
    ASSERT_EQ (db_adhoc_types[dbAdhocChannel].lost (network, log, 0, "Ch 3@Box", nullptr), AUD_SUCCESS);
    EXPECT_EQ (network->num_devices, 1u);
    ASSERT_EQ (db_adhoc_types[dbAdhocChannel].lost (network, log, 0, "Vocal@Box", nullptr), AUD_SUCCESS);
    EXPECT_EQ (network->num_devices, 0u);
    // The device name is what follows the '@', so a name without one is refused here just as it is
    // on resolving.
    EXPECT_EQ (db_adhoc_types[dbAdhocChannel].lost (network, log, 0, "NoAt", nullptr), AUD_ERR_INVALIDDATA);
}
