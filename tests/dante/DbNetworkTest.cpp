/*
 * Exercises the tree of devices, channels, labels and SDP sessions directly, without DNS-SD,
 * sockets or a runtime. Each test changes the tree through the update and remove calls, and the
 * tree reports every node it adds, modifies or removes through onNode, which appends to one event
 * list. takeEvents hands over that list and empties it, so a comparison covers what happened since
 * the previous call, in order. Tests also call it just to discard the events of their preparation.
 */
#include "dante/library/db/db_network.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Holds a copy of the node's name instead of the node, because the events are compared after
    // removed nodes have gone. The equality operator is what allows whole lists of events to be
    // compared.
    struct DbNetworkEvent
    {
        uint32_t kind;
        std::string name;
        db_node_change change;
        bool operator== (const DbNetworkEvent& o) const { return kind == o.kind && name == o.name && change == o.change; }
    };

    // Lets GoogleTest print readable events when a comparison fails. It sits in the same namespace
    // as the type, which is where the lookup finds it.
    std::ostream& operator<< (std::ostream& out, const DbNetworkEvent& e)
    {
        return out << "{" << e.kind << " " << e.name << " " << (int) e.change << "}";
    }

    class DbNetworkTest : public ::testing::Test
    {
    protected:
        // Two networks and all kinds. The fixture is the context of the node callback, and the
        // last callback is left null because these tests look at single nodes only.
        void SetUp() override
        {
            db_browse_config_init (&config);
            config.num_networks = 2;
            ASSERT_EQ (db_network_new (&config, 0xFF, &network), AUD_SUCCESS);
            db_network_set_callbacks (network, this, &DbNetworkTest::onNode, nullptr);
        }
        void TearDown() override { db_network_delete (network); }

        static void onNode (void* context, const db_node* node, db_node_change change)
        {
            auto* self = static_cast<DbNetworkTest*> (context);
            std::string name;
            // The kind decides which member of the node is read; the name is taken from that
            // member alone.
            switch (node->kind)
            {
                case DB_NODE_DEVICE:  name = node->device->name; break;
                case DB_NODE_CHANNEL: name = node->channel->name; break;
                case DB_NODE_LABEL:   name = node->label->name; break;
                case DB_NODE_SDP:     name = node->sdp->name; break;
            }
            self->events.push_back ({ node->kind, name, change });
        }

        std::vector<DbNetworkEvent> takeEvents() { auto e = events; events.clear(); return e; }

        // Builds a small session whose origin is set by id and version, the two values the tree
        // uses to recognise and order sessions. Further lines go in through extra. The tests hand
        // the result to db_network_update_sdp and neither use nor delete it afterwards.
        db_sdp* sdpOf (uint64_t id, uint64_t version, const char* extra = "")
        {
            const std::string text = "v=0\no=- " + std::to_string (id) + " " + std::to_string (version)
                                   + " IN IP4 10.0.0.1\ns=session\nt=0 0\n" + extra;
            db_sdp* sdp = nullptr;
            EXPECT_EQ (db_sdp_new (text.data(), text.size(), &sdp), AUD_SUCCESS);
            return sdp;
        }

        // Cleared first because the local structure starts out with undefined contents, and adding
        // an encoding builds on what is already there.
        dr_channel_format format()
        {
            dr_channel_format f;
            dr_channel_format_clear (&f);
            f.sample_rate = 48000;
            dr_channel_format_add_encoding (&f, 24);
            return f;
        }

        db_browse_config config {};
        db_network* network = nullptr;
        std::vector<DbNetworkEvent> events;
    };
}

// Walks one device through two kinds on two networks. Its name is written in several letter cases,
// and all of them have to lead to the same node.
TEST_F (DbNetworkTest, OneNodePerDeviceAcrossKindsNetworksAndLetterCase)
{
    db_media_info media {};
    media.arcp_vers = { 2, 8, 1 };
    std::strcpy (media.router_info, "router");
    db_conmon_info conmon {};
    conmon.identity.process = 7;
    bool changed = false;
    ASSERT_EQ (db_network_update_media_device (network, 0, "StageA", "stagea.local.", 4440, &media, &changed), AUD_SUCCESS);
    EXPECT_TRUE (changed);
    // Same device, other kind, other network and other letter case: the node is modified, not
    // added a second time, and keeps the spelling "StageA" it was created with. The result flag
    // may be null when the caller does not need it.
    ASSERT_EQ (db_network_update_conmon_device (network, 1, "stagea", "stagea.local.", 8800, &conmon, nullptr), AUD_SUCCESS);
    ASSERT_EQ (network->num_devices, 1u);
    db_device* device = network->devices[0];
    EXPECT_STREQ (db_device_get_name (device), "StageA");
    // 0x05 is the media bit 0x01 heard on network 0 together with the ConMon bit 0x04 heard on
    // network 1.
    EXPECT_EQ (db_device_get_flags (device), 0x05u);
    EXPECT_EQ (device->presence.words[0], 0x01u);
    EXPECT_EQ (device->presence.words[1], 0x04u);
    EXPECT_STREQ (device->target_host, "stagea");
    EXPECT_EQ (device->conmon.port, 8800);
    EXPECT_EQ ((std::vector<DbNetworkEvent> { { DB_NODE_DEVICE, "StageA", DB_NODE_ADDED },
                                              { DB_NODE_DEVICE, "StageA", DB_NODE_MODIFIED } }), takeEvents());

    // the same advertisement again changes nothing
    changed = false;
    ASSERT_EQ (db_network_update_media_device (network, 0, "STAGEA", "stagea.local.", 4440, &media, &changed), AUD_SUCCESS);
    EXPECT_FALSE (changed);
    EXPECT_TRUE (takeEvents().empty());

    // losing the ConMon advertisement empties its section and keeps the node
    ASSERT_EQ (db_network_remove_conmon_device (network, 1, "StageA", &changed), AUD_SUCCESS);
    ASSERT_EQ (network->num_devices, 1u);
    EXPECT_EQ (db_device_get_flags (device), 0x01u);
    EXPECT_EQ (device->conmon.port, 0);
    // The process number was 7 before. Losing the kind clears the stored information along with
    // the port, while the media section stays as it was.
    EXPECT_EQ (device->conmon.info.identity.process, 0);
    EXPECT_EQ (device->media.port, 4440);
    EXPECT_EQ ((std::vector<DbNetworkEvent> { { DB_NODE_DEVICE, "StageA", DB_NODE_MODIFIED } }), takeEvents());

    // The last kind goes and takes the node with it. The event carries the stored name "StageA",
    // not the spelling used in the call.
    ASSERT_EQ (db_network_remove_media_device (network, 0, "stageA", nullptr), AUD_SUCCESS);
    EXPECT_EQ (network->num_devices, 0u);
    EXPECT_EQ ((std::vector<DbNetworkEvent> { { DB_NODE_DEVICE, "StageA", DB_NODE_REMOVED } }), takeEvents());
    // Removing an unknown device is reported as an error, not passed over in silence.
    EXPECT_EQ (db_network_remove_media_device (network, 0, "StageA", nullptr), DB_ERR_NO_DEVICE);
}

// Checks the order of the device array, the limit on name length and what happens to a network
// index beyond the configured ones.
TEST_F (DbNetworkTest, DevicesStaySortedAndLongNamesAreRefused)
{
    // Added out of order on purpose. The array is sorted on insertion, so walking it by index
    // gives the names in alphabetical order.
    for (const char* name : { "delta", "Alpha", "charlie", "Bravo" })
        ASSERT_EQ (db_network_update_safe_mode_device (network, 0, name, "h", 0, nullptr, nullptr), AUD_SUCCESS);
    std::vector<std::string> names;
    for (size_t i = 0; i < network->num_devices; ++i)
        names.push_back (network->devices[i]->name);
    EXPECT_EQ (names, (std::vector<std::string> { "Alpha", "Bravo", "charlie", "delta" }));
    takeEvents();

    // 32 characters are one too many for devices and labels alike; cut to 31, the name is
    // accepted. The refused calls leave no trace: four devices become five, with one event.
    const std::string longName (32, 'x');
    EXPECT_EQ (db_network_update_media_device (network, 0, longName.c_str(), "h", 1, nullptr, nullptr), AUD_ERR_INVALIDPARAMETER);
    EXPECT_EQ (db_network_update_media_label (network, 0, longName.c_str(), "Alpha", 1, nullptr, nullptr), AUD_ERR_INVALIDPARAMETER);
    EXPECT_EQ (db_network_update_media_device (network, 0, longName.substr (1).c_str(), "h", 1, nullptr, nullptr), AUD_SUCCESS);
    EXPECT_EQ (network->num_devices, 5u);
    EXPECT_EQ (takeEvents().size(), 1u);

    // an advertisement on an index beyond the configured networks uses the outside word
    ASSERT_EQ (db_network_update_upgrade_mode_device (network, 7, "Alpha", "h", 0, nullptr, nullptr), AUD_SUCCESS);
    EXPECT_EQ (network->devices[0]->presence.words[DB_MAX_NETWORKS], DB_BROWSE_TYPE_UPGRADE_MODE);
}

// A device stays in the tree as long as it is advertised or still has a channel, and a channel as
// long as it is advertised or still has a label. The test removes these supports one after
// another.
TEST_F (DbNetworkTest, DeviceWithAChannelOutlivesItsAdvertisementsAndGoesWithTheChannel)
{
    const dr_channel_format f = format();
    ASSERT_EQ (db_network_update_media_device (network, 0, "Box", "box.local.", 4440, nullptr, nullptr), AUD_SUCCESS);
    // Channel 2 is added before channel 1, yet channels[0] has id 1: channels are ordered by their
    // id and not by arrival. The label joins the channel with the same id.
    ASSERT_EQ (db_network_update_media_channel (network, 0, "Ch 2", "Box", 2, &f, nullptr), AUD_SUCCESS);
    ASSERT_EQ (db_network_update_media_channel (network, 0, "Ch 1", "Box", 1, &f, nullptr), AUD_SUCCESS);
    ASSERT_EQ (db_network_update_media_label (network, 0, "Vocal", "Box", 1, &f, nullptr), AUD_SUCCESS);
    db_device* device = network->devices[0];
    ASSERT_EQ (device->num_channels, 2u);
    EXPECT_EQ (device->channels[0]->id, 1);
    EXPECT_STREQ (device->channels[1]->name, "Ch 2");
    EXPECT_EQ (device->channels[0]->format.sample_rate, 48000u);
    ASSERT_EQ (device->channels[0]->num_labels, 1u);
    takeEvents();

    // Withdraws the device's own advertisements. Its flags drop to 0 and its host is emptied, but
    // the two channels keep the node in place.
    ASSERT_EQ (db_network_remove_device (network, 0, "Box", nullptr), AUD_SUCCESS);
    ASSERT_EQ (network->num_devices, 1u);
    EXPECT_EQ (db_device_get_flags (device), 0u);
    EXPECT_STREQ (device->target_host, "");
    takeEvents();

    // a channel that keeps a label survives; the label's loss then takes channel and device
    EXPECT_EQ (db_network_remove_media_channel (network, 0, "Box", "Ch 2", nullptr), AUD_SUCCESS);
    EXPECT_EQ (db_network_remove_media_channel (network, 0, "Box", "Ch 1", nullptr), AUD_SUCCESS);
    EXPECT_EQ ((std::vector<DbNetworkEvent> { { DB_NODE_CHANNEL, "Ch 2", DB_NODE_REMOVED },
                                              { DB_NODE_CHANNEL, "Ch 1", DB_NODE_MODIFIED } }), takeEvents());
    EXPECT_EQ (db_network_remove_media_channel (network, 0, "Box", "Nothing", nullptr), DB_ERR_NO_CHANNEL);
    // The channel removal also accepts the name of a label. Nothing holds Ch 1 or Box any longer,
    // so the removal climbs upwards and is reported from the innermost node out: label, channel,
    // device.
    EXPECT_EQ (db_network_remove_media_channel (network, 0, "Box", "Vocal", nullptr), AUD_SUCCESS);
    EXPECT_EQ ((std::vector<DbNetworkEvent> { { DB_NODE_LABEL, "Vocal", DB_NODE_REMOVED },
                                              { DB_NODE_CHANNEL, "Ch 1", DB_NODE_REMOVED },
                                              { DB_NODE_DEVICE, "Box", DB_NODE_REMOVED } }), takeEvents());
    EXPECT_EQ (network->num_devices, 0u);
}

// Box has two kinds and a channel, Solo has just one kind, so removing the media kind has to treat
// them differently.
TEST_F (DbNetworkTest, AKindRemovedEverywhereTakesOnlyItsOwnNodes)
{
    // What an ended browse of one kind had found, on every network, goes; other kinds stay.
    const dr_channel_format f = format();
    ASSERT_EQ (db_network_update_media_device (network, 0, "Box", "box.local.", 4440, nullptr, nullptr), AUD_SUCCESS);
    ASSERT_EQ (db_network_update_media_device (network, 1, "Box", "box.local.", 4440, nullptr, nullptr), AUD_SUCCESS);
    ASSERT_EQ (db_network_update_conmon_device (network, 0, "Box", "box.local.", 8800, nullptr, nullptr), AUD_SUCCESS);
    ASSERT_EQ (db_network_update_media_device (network, 0, "Solo", "solo.local.", 4440, nullptr, nullptr), AUD_SUCCESS);
    ASSERT_EQ (db_network_update_media_channel (network, 0, "Ch 1", "Box", 1, &f, nullptr), AUD_SUCCESS);
    ASSERT_EQ (db_network_update_media_label (network, 0, "Vocal", "Box", 1, &f, nullptr), AUD_SUCCESS);
    takeEvents();

    bool changed = false;
    // Solo had nothing else and is removed. Box is still known through ConMon and is reported as
    // modified once, although it lost the media kind on two networks. The events come from the end
    // of the sorted array towards its start.
    ASSERT_EQ (db_network_remove_kind_everywhere (network, DB_BROWSE_TYPE_MEDIA_DEVICE, &changed), AUD_SUCCESS);
    EXPECT_TRUE (changed);
    EXPECT_EQ ((std::vector<DbNetworkEvent> { { DB_NODE_DEVICE, "Solo", DB_NODE_REMOVED },
                                              { DB_NODE_DEVICE, "Box", DB_NODE_MODIFIED } }), takeEvents());
    ASSERT_EQ (network->num_devices, 1u);
    EXPECT_EQ (db_device_get_flags (network->devices[0]), DB_BROWSE_TYPE_CONMON_DEVICE);
    EXPECT_EQ (network->devices[0]->media.port, 0) << "the kind's section is emptied";

    // The channel kind covers labels too: both go, the label first. Box remains because its ConMon
    // advertisement still holds it.
    ASSERT_EQ (db_network_remove_kind_everywhere (network, DB_BROWSE_TYPE_MEDIA_CHANNEL, nullptr), AUD_SUCCESS);
    EXPECT_EQ ((std::vector<DbNetworkEvent> { { DB_NODE_LABEL, "Vocal", DB_NODE_REMOVED },
                                              { DB_NODE_CHANNEL, "Ch 1", DB_NODE_REMOVED } }), takeEvents());
    ASSERT_EQ (db_network_remove_kind_everywhere (network, DB_BROWSE_TYPE_CONMON_DEVICE, nullptr), AUD_SUCCESS);
    EXPECT_EQ ((std::vector<DbNetworkEvent> { { DB_NODE_DEVICE, "Box", DB_NODE_REMOVED } }), takeEvents());

    // Nothing of the kind left: no change; more than one kind at once is refused.
    changed = false;
    EXPECT_EQ (db_network_remove_kind_everywhere (network, DB_BROWSE_TYPE_SAFE_MODE, &changed), AUD_SUCCESS);
    EXPECT_FALSE (changed);
    // The argument has to name a single kind; two bits combined are refused.
    EXPECT_EQ (db_network_remove_kind_everywhere (network, DB_BROWSE_TYPE_MEDIA_DEVICE | DB_BROWSE_TYPE_CONMON_DEVICE, nullptr),
               AUD_ERR_INVALIDPARAMETER);
}

// Sessions are recognised by their origin and not by their name. The version decides which copy
// stays, and the key settles a tie.
TEST_F (DbNetworkTest, SdpNodesAreMatchedByOriginAndReplacedByNewerVersions)
{
    bool changed = false;
    ASSERT_EQ (db_network_update_sdp (network, 0, 0, "beef", sdpOf (5, 2), &changed), AUD_SUCCESS);
    EXPECT_TRUE (changed);
    EXPECT_EQ ((std::vector<DbNetworkEvent> { { DB_NODE_SDP, "beef", DB_NODE_ADDED } }), takeEvents());

    // an equal or older version heard again, under any name, changes nothing
    for (uint64_t version : { 2u, 1u })
    {
        changed = false;
        ASSERT_EQ (db_network_update_sdp (network, 0, 0, "beef", sdpOf (5, version, "a=sendonly\n"), &changed), AUD_SUCCESS);
        EXPECT_FALSE (changed);
    }
    EXPECT_TRUE (takeEvents().empty());
    // The two ignored texts carried a=sendonly. A direction of 0 shows that nothing of them
    // reached the stored session.
    EXPECT_EQ (db_network_find_sdp (network, 0, "beef")->sdp->session.media[0].direction, 0);

    // a newer version replaces the node in place under the name it is given
    ASSERT_EQ (db_network_update_sdp (network, 0, 0, "beef", sdpOf (5, 3), &changed), AUD_SUCCESS);
    EXPECT_EQ ((std::vector<DbNetworkEvent> { { DB_NODE_SDP, "beef", DB_NODE_MODIFIED } }), takeEvents());
    EXPECT_EQ (db_network_find_sdp (network, 0, "beef")->sdp->session.session_version, 3u);

    // the same version from the domain manager (a higher key) wins over SAP
    ASSERT_EQ (db_network_update_sdp (network, 0, 1, "domain", sdpOf (5, 3, "a=recvonly\n"), nullptr), AUD_SUCCESS);
    EXPECT_EQ (network->num_sdps, 1u);
    EXPECT_EQ (db_network_find_sdp (network, 0, "beef"), nullptr);
    ASSERT_NE (db_network_find_sdp (network, 1, "domain"), nullptr);
    takeEvents();

    // another session under a taken key and name removes the old node first
    ASSERT_EQ (db_network_update_sdp (network, 0, 1, "domain", sdpOf (6, 1), nullptr), AUD_SUCCESS);
    EXPECT_EQ ((std::vector<DbNetworkEvent> { { DB_NODE_SDP, "domain", DB_NODE_REMOVED },
                                              { DB_NODE_SDP, "domain", DB_NODE_ADDED } }), takeEvents());
    EXPECT_EQ (db_network_remove_sdp (network, 0, 1, "domain", nullptr), AUD_SUCCESS);
    EXPECT_EQ (db_network_remove_sdp (network, 0, 1, "domain", nullptr), DB_ERR_NO_SDP);
    // A name is required, and an update without one is refused.
    EXPECT_EQ (db_network_update_sdp (network, 0, 0, nullptr, sdpOf (7, 1), nullptr), AUD_ERR_INVALIDPARAMETER);
}

// The flag decides whether the removals are reported. The tree is empty afterwards in both cases.
TEST_F (DbNetworkTest, ClearReportsEveryRemovalOnlyWhenAsked)
{
    ASSERT_EQ (db_network_update_media_device (network, 0, "A", "a", 1, nullptr, nullptr), AUD_SUCCESS);
    ASSERT_EQ (db_network_update_sdp (network, 0, 0, "s", sdpOf (1, 1), nullptr), AUD_SUCCESS);
    takeEvents();
    db_network_clear (network, true);
    // Devices are reported before SDP sessions.
    EXPECT_EQ ((std::vector<DbNetworkEvent> { { DB_NODE_DEVICE, "A", DB_NODE_REMOVED },
                                              { DB_NODE_SDP, "s", DB_NODE_REMOVED } }), takeEvents());
    ASSERT_EQ (db_network_update_media_device (network, 0, "A", "a", 1, nullptr, nullptr), AUD_SUCCESS);
    takeEvents();
    db_network_clear (network, false);
    EXPECT_TRUE (takeEvents().empty());
    // The two counts are added up, so one check covers both lists.
    EXPECT_EQ (network->num_devices + network->num_sdps, 0u);
}
