/*
 * Exercises a device routing library from the caller's side, checking both the bytes it sends and
 * the state it keeps. Most channel tests and the query tests open a device on a simulated peer,
 * load the peer with records or canned answers, start a request and let peer and runtime take
 * turns until a completion arrives. The flow and label table tests mostly skip the peer: they set
 * up a device by hand and pass encoded records straight to the parsers. Completions and change
 * reports land in two file-level vectors that the rig empties when it is built, so one rig at a
 * time should be alive.
 */
#include "dante/library/aud/aud_log.h"
#include "dante/library/aud/aud_runtime.h"
#include "dante/VDanteRuntimeTurn.h"
#include "dante/library/dapi/dapi_env.h"
#include "dante/library/dr/dr_channel.h"
#include "dante/library/dr/dr_device.h"
#include "dante/library/dr/dr_devices.h"
#include "dante/library/dr/dr_error.h"
#include "dante/library/dr/dr_flows.h"
#include "dante/library/dr/dr_txlabels.h"

#include "peers/VSimulatedDanteDevice.h"

#include <gtest/gtest.h>


#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
    using Peer = VSimulatedDanteDevice;

    // The library calls back through plain functions, which can't carry a test's own state, so
    // results are collected here. The vectors outlive each test, which is why the DrChannelRig
    // constructor empties them.
    std::vector<aud_error> drChannelCompletions;
    std::vector<uint32_t> drChannelChanges;

    void drChannelRecordCompletion (dr_device*, dr_request*, aud_error error) { drChannelCompletions.push_back (error); }
    void drChannelRecordChange (dr_device*, uint32_t changes) { drChannelChanges.push_back (changes); }

    // High byte first, whatever the host's byte order: 0x2801 becomes the bytes 28 01. The cast of
    // v to char keeps just the low byte.
    std::string drChannelBe16 (uint16_t v) { return std::string { (char) (v >> 8), (char) v }; }
    // High half first, so 48000 (0x0000BB80) becomes 00 00 BB 80.
    std::string drChannelBe32 (uint32_t v) { return drChannelBe16 ((uint16_t) (v >> 16)) + drChannelBe16 ((uint16_t) v); }

    // Tests fill this by position, so the order of the fields matters as much as their names: { 0,
    // 2, 2, 4, 4, 4, 4, 2 } means two transmit channels, two receive channels and two labels.
    // Adding or moving a field changes the meaning of those lists without a compile error.
    struct DrChannelCapabilities
    {
        uint16_t bits = 0, tx = 0, rx = 0, txSlots = 4, rxSlots = 4, txFlows = 4, rxFlows = 4, labels = 0, sizing = 2;
    };

    std::string drChannelCapabilitiesBody (const DrChannelCapabilities& c)
    {
        // The layout is fixed at 28 bytes: twelve 16-bit words and one 32-bit word. The literal
        // zeros hold places in it, so dropping one would shift what follows; sizing, for instance,
        // must stay at body offset 20.
        return drChannelBe16 (c.bits) + drChannelBe16 (c.tx) + drChannelBe16 (c.rx) + drChannelBe16 (0)
               + drChannelBe16 (c.txSlots) + drChannelBe16 (c.rxSlots) + drChannelBe16 (c.txFlows)
               + drChannelBe16 (c.rxFlows) + drChannelBe16 (c.labels) + drChannelBe16 (0) + drChannelBe16 (c.sizing)
               + drChannelBe16 (0) + drChannelBe32 (0);
    }

    // The default status 1 marks a complete answer. Tests pass 0x8112 instead when more is to
    // come, which keeps the same request open and makes the library ask again.
    Peer::Answer drChannelAnswer (const std::string& body, uint16_t status = 1)
    {
        Peer::Answer a;
        a.body = body;
        a.status = status;
        return a;
    }

    /** A routing context with one device on a simulated peer. */
    struct DrChannelRig
    {
        dapi_env* env = nullptr;
        dr_devices* devices = nullptr;
        std::vector<std::string> lines;

        DrChannelRig()
        {
            // A completion left from an earlier test would otherwise be counted or read by this
            // one.
            drChannelCompletions.clear();
            drChannelChanges.clear();
            EXPECT_EQ (dapi_env_new (&env), AUD_SUCCESS);
            aud_log_t* logger = aud_env_get_logger (dapi_env_get_aud_env (env));
            aud_log_set_level (logger, AUD_LOG_SINK_CALLBACK, AUD_LOG_DEBUG);
            // The lambda captures nothing because it must convert to a plain function pointer. It
            // finds the rig through callback_context, which is set to this, so the rig must stay
            // at its address while the logger can still write. The text comes with a length and is
            // copied by that length.
            aud_log_set_callback (logger, [] (aud_log_t* l, const char*, unsigned, const char* text, size_t length) {
                static_cast<DrChannelRig*> (l->callback_context)->lines.emplace_back (text, length);
            }, this);
            EXPECT_EQ (dr_devices_new (env, &devices), AUD_SUCCESS);
        }

        ~DrChannelRig()
        {
            // The first entry is read afresh on each pass, so the loop relies on dr_device_close
            // taking the device off the open list. Tests can therefore end early, after a failed
            // ASSERT for example, without closing anything themselves.
            while (devices->open.first != nullptr)
                dr_device_close (devices->open.first);
            // Teardown goes from the inside out: devices are closed, the runtime gets one turn
            // without waiting, then the device context is deleted and last the environment whose
            // runtime it used.
            pump (0);
            EXPECT_EQ (dr_devices_delete (devices), AUD_SUCCESS);
            EXPECT_EQ (dapi_env_delete (env), AUD_SUCCESS);
        }

        void pump (int waitMs)
        {
            aud_runtime* runtime = dapi_env_get_runtime (env);
            VrunDanteRuntimeTurn (runtime, waitMs);
        }

        /** Serves the peer and runs the loop until `done`, at most about two seconds. */
        bool exchange (Peer& peer, const std::function<bool()>& done)
        {
            // A hundred rounds of 5 ms serving and 15 ms running give the two seconds. The
            // condition is tested before each round, so a result that is already there costs no
            // wait.
            for (int i = 0; i < 100 && ! done(); ++i)
            {
                // The peer goes first because the request is already on its way when a test gets
                // here; the runtime turn then picks up the answer. A follow-up request sent during
                // that turn is served in the next round.
                peer.Vserve (5);
                pump (15);
            }
            // Asked once more so that a result arriving in the very last round still counts.
            return done();
        }

        /** Waits for the next completion of a request just made. */
        aud_error complete (Peer& peer)
        {
            // Counting from the present size keeps older completions from being taken for the new
            // one: with three recorded, it waits for a fourth. It must be called before the
            // runtime gets another turn, since a completion recorded earlier would be missed and
            // end in AUD_ERR_TIMEDOUT.
            const size_t before = drChannelCompletions.size();
            if (! exchange (peer, [&] { return drChannelCompletions.size() > before; }))
                return AUD_ERR_TIMEDOUT;
            return drChannelCompletions.back();
        }

        /** An ACTIVE device with the capabilities given. */
        dr_device* active (Peer& peer, const DrChannelCapabilities& capabilities)
        {
            // Both answers must be in place before the query goes out. Tests that need other
            // records only have to load them before their own refresh.
            peer.VsetAnswer (0x1000, drChannelAnswer (drChannelCapabilitiesBody (capabilities)));
            // The length 7 takes in the terminating zero, which the string constructor would drop
            // without it.
            peer.VsetAnswer (0x1002, drChannelAnswer (std::string ("StageB", 7)));
            dr_device_config config {};
            config.networks = 1;
            config.flags = DR_DEVICE_CONFIG_FIXED_ADDRESSES;
            // The peer's own address and port are handed over as a fixed address on a single
            // network, so the device is reached without being looked up by name.
            config.fixed[0].address = peer.VgetAddressValue();
            config.fixed[0].port = peer.VgetPort();
            dr_device* device = nullptr;
            // EXPECT is used throughout this method because the ASSERT macros return without a
            // value and compile only in void functions. That is also why null is checked by hand,
            // and why callers assert that the result is not null.
            EXPECT_EQ (dr_device_open_with_config (devices, &config, &device), AUD_SUCCESS);
            if (device == nullptr)
                return nullptr;
            // Set before the query, so the changes made on the way to ACTIVE are recorded too. A
            // test that looks at later changes has to clear drChannelChanges first.
            dr_device_set_state_changed_callback (device, drChannelRecordChange);
            EXPECT_EQ (dr_device_query_capabilities (device, drChannelRecordCompletion, nullptr), AUD_SUCCESS);
            EXPECT_EQ (complete (peer), AUD_SUCCESS);
            EXPECT_EQ (dr_device_get_state (device), DR_DEVICE_STATE_ACTIVE);
            return device;
        }

        /** Refreshes one component to its end. */
        aud_error refresh (Peer& peer, dr_device* device, unsigned component)
        {
            dr_request* request = nullptr;
            const aud_error sent = dr_device_update_component (device, drChannelRecordCompletion, &request, component);
            // An update with nothing stale succeeds and leaves request null, as no message is sent
            // and no completion will come. Waiting then would run into the timeout. An AUD_SUCCESS
            // from here therefore does not prove that anything was sent.
            if (sent != AUD_SUCCESS || request == nullptr)
                return sent;
            return complete (peer);
        }
    };

    std::vector<uint16_t> drChannelOpcodes (const Peer& peer, size_t from = 0)
    {
        // Passing the request count taken before an operation as from yields only the opcodes that
        // operation caused.
        std::vector<uint16_t> opcodes;
        for (size_t i = from; i < peer.VgetRequests().size(); ++i)
            opcodes.push_back (peer.VgetRequests()[i].opcode);
        return opcodes;
    }

    /** The request's bytes after its header (sequence numbers vary). */
    std::string drChannelBody (const Peer::Request& request)
    {
        // The header takes 10 bytes, with the sequence number in bytes 4 and 5. A request shorter
        // than the header makes substr throw, which fails the test.
        return request.bytes.substr (10);
    }

    std::vector<Peer::RxChannel> drChannelRxChannels (uint16_t count)
    {
        std::vector<Peer::RxChannel> channels;
        // Ids start at 1 on the wire, so the channel with id 3 sits at index 2 of the vector.
        for (uint16_t id = 1; id <= count; ++id)
        {
            Peer::RxChannel c;
            c.id = id;
            c.name = "In" + std::to_string (id);
            // This flag is what lets a channel subscribe to its own device: after a refresh it
            // shows up as DR_RXCHANNEL_FLAG2_SELF. Tests that want such a subscription refused set
            // the flags to 0.
            c.flags = 0x8;
            channels.push_back (c);
        }
        return channels;
    }

    std::vector<Peer::TxChannel> drChannelTxChannels (uint16_t count)
    {
        std::vector<Peer::TxChannel> channels;
        for (uint16_t id = 1; id <= count; ++id)
        {
            Peer::TxChannel c;
            c.id = id;
            c.name = "Ch" + std::to_string (id);
            // This value alone does not come out as DR_TXCHANNEL_FLAG_BIT1 after a refresh, so
            // channels built here start without that bit and the enabling test can watch it
            // appear.
            c.flags = 0x2;
            channels.push_back (c);
        }
        return channels;
    }
}

// ----------------------------------------------------------------------------------
// Receive channels

TEST (DrChannel, SubscribingSendsOneEntryAndTheRefreshReadsItBack)
{
    // Follows one subscription through its life: request, stale marks, refresh, removal, refresh.
    // The subscription name changes only with the refreshes, not with the calls that ask for it.
    Peer peer;
    ASSERT_TRUE (peer.VisOpen());
    peer.VsetRxChannels (drChannelRxChannels (2));
    DrChannelRig r;
    // The three values are bits, tx and rx, so the device has two receive channels and defaults
    // for the rest.
    dr_device* device = r.active (peer, { 0, 0, 2 });
    ASSERT_NE (device, nullptr);
    ASSERT_EQ (r.refresh (peer, device, DR_DEVICE_COMPONENT_RXCHANNELS), AUD_SUCCESS);
    dr_rxchannel* channel = dr_device_rxchannel (device, 1);
    ASSERT_NE (channel, nullptr);
    EXPECT_STREQ (dr_rxchannel_get_name (channel), "In1");
    EXPECT_EQ (dr_rxchannel_get_subscription_name (channel), nullptr);
    EXPECT_EQ (dr_rxchannel_get_sample_rate (channel), 48000u);
    EXPECT_FALSE (dr_device_component_is_stale (device, DR_DEVICE_COMPONENT_RXCHANNELS));

    // The number of requests so far is also the index the next request will get, which is how the
    // tests find the message they caused.
    size_t sent = peer.VgetRequests().size();
    ASSERT_EQ (dr_rxchannel_subscribe (channel, drChannelRecordCompletion, nullptr, "StageA", "Ch1"), AUD_SUCCESS);
    // The marks are set by the call itself, before any answer has come. Receive flows go stale
    // along with the channels, as a subscription can change which flows exist.
    EXPECT_NE (channel->stale, 0u);
    EXPECT_TRUE (dr_device_component_is_stale (device, DR_DEVICE_COMPONENT_RXCHANNELS));
    EXPECT_TRUE (dr_device_component_is_stale (device, DR_DEVICE_COMPONENT_RXFLOWS));
    ASSERT_EQ (r.complete (peer), AUD_SUCCESS);
    const Peer::Request& subscribe = peer.VgetRequests().at (sent);
    // Bytes 2 and 3 are the whole length: 0x1D is 29, the 6 bytes up to the opcode plus the 23
    // compared next. Bytes 4 and 5 are left out because the sequence number varies.
    EXPECT_EQ (subscribe.bytes.substr (0, 4), std::string ("\x28\x01\x00\x1D", 4));
    // After the opcode and the rest of the header come one entry with channel id 1 and two offsets
    // from the start of the message. The header and the 8 bytes before the strings make 18, so Ch1
    // sits at 0x12 and, four bytes on, StageA at 0x16. The literal is split after \x16 because the
    // C of Ch1 would be read as another hex digit, and the length is given because of the zeros
    // inside.
    EXPECT_EQ (subscribe.bytes.substr (6), std::string ("\x30\x10\x00\x00\x01\x01\x00\x01\x00\x12\x00\x16" "Ch1\0StageA\0", 23));

    sent = peer.VgetRequests().size();
    ASSERT_EQ (r.refresh (peer, device, DR_DEVICE_COMPONENT_RXCHANNELS), AUD_SUCCESS);
    // The second word is the id to start from, here 1, the channel that the subscription marked
    // stale.
    EXPECT_EQ (drChannelBody (peer.VgetRequests().at (sent)), std::string ("\x00\x01\x00\x01\x00\x00", 6))
        << "the refresh asks from the stale channel";
    // The stored form puts the channel before the device, the reverse of the argument order in
    // dr_rxchannel_subscribe.
    EXPECT_STREQ (dr_rxchannel_get_subscription_name (channel), "Ch1@StageA");

    sent = peer.VgetRequests().size();
    // Two null names mean unsubscribe. One null name alone is refused, as the table in
    // BadSubscriptionNamesAreRefusedBeforeSending shows.
    ASSERT_EQ (dr_rxchannel_subscribe (channel, drChannelRecordCompletion, nullptr, nullptr, nullptr), AUD_SUCCESS);
    ASSERT_EQ (r.complete (peer), AUD_SUCCESS);
    const Peer::Request& unsubscribe = peer.VgetRequests().at (sent);
    // Removal is a shorter message of 16 bytes with its own opcode, 0x3014. It carries no names,
    // only the channel id in its last word.
    EXPECT_EQ (unsubscribe.bytes.substr (0, 4), std::string ("\x28\x01\x00\x10", 4));
    EXPECT_EQ (unsubscribe.bytes.substr (6), std::string ("\x30\x14\x00\x00\x00\x01\x00\x00\x00\x01", 10));
    ASSERT_EQ (r.refresh (peer, device, DR_DEVICE_COMPONENT_RXCHANNELS), AUD_SUCCESS);
    EXPECT_EQ (dr_rxchannel_get_subscription_name (channel), nullptr);
}

TEST (DrChannel, BadSubscriptionNamesAreRefusedBeforeSending)
{
    // The peer gets no channel records here. The channel objects exist as soon as the capabilities
    // give their count, and checking names needs nothing more.
    Peer peer;
    ASSERT_TRUE (peer.VisOpen());
    DrChannelRig r;
    dr_device* device = r.active (peer, { 0, 0, 2 });
    ASSERT_NE (device, nullptr);
    dr_rxchannel* channel = dr_device_rxchannel (device, 1);
    const size_t sent = peer.VgetRequests().size();
    struct Case { const char* device; const char* channel; aud_error result; };
    // The first case fails only because this channel has not been given the self flag; the same
    // call succeeds further down. The others break the rules for names: a dot or an at sign
    // inside, an empty channel, a device missing while a channel is given, and a channel name of
    // 33 characters.
    const Case cases[] = {
        { ".", "Ch1", AUD_ERR_NOTSUPPORTED },
        { "StageA", "Ch.1", AUD_ERR_INVALIDPARAMETER },
        { "Stage@A", "Ch1", AUD_ERR_INVALIDPARAMETER },
        { "StageA", "", AUD_ERR_INVALIDPARAMETER },
        { nullptr, "Ch1", AUD_ERR_INVALIDPARAMETER },
        { "StageA", "012345678901234567890123456789012", AUD_ERR_INVALIDPARAMETER },
    };
    for (const Case& c : cases)
        EXPECT_EQ (dr_rxchannel_subscribe (channel, drChannelRecordCompletion, nullptr, c.device, c.channel), c.result)
            << (c.device != nullptr ? c.device : "null") << " / " << c.channel;
    EXPECT_EQ (dr_rxchannel_set_name (channel, drChannelRecordCompletion, nullptr, "a=b"), AUD_ERR_INVALIDPARAMETER);
    // Gives a message sent by mistake time to reach the peer; without it the count could match
    // simply because nothing had been read yet.
    peer.Vserve (20);
    EXPECT_EQ (peer.VgetRequests().size(), sent) << "nothing is sent";
    // A refused call must not keep a request slot taken either.
    EXPECT_EQ (r.devices->in_use, 0u);

    // With second-flags bit 0 the device itself is a valid subscription target.
    channel->flags2 |= DR_RXCHANNEL_FLAG2_SELF;
    // The answer to this request is never awaited, so the rig closes the device with the request
    // still open.
    EXPECT_EQ (dr_rxchannel_subscribe (channel, drChannelRecordCompletion, nullptr, ".", "Ch1"), AUD_SUCCESS);
    // Ids start at 1, so a record with id 0 is in no state to be named in a message. The call is
    // refused with a state error, not a parameter error, as its arguments are fine.
    channel->id = 0;
    EXPECT_EQ (dr_rxchannel_set_mute (channel, drChannelRecordCompletion, nullptr, true), AUD_ERR_INVALIDSTATE);
}

TEST (DrChannel, APartialAnswerIsContinuedUnderTheSameRequest)
{
    // Eight channels at four to a page need two answers. The caller must see one request and one
    // completion, with the second query sent by the library on its own.
    Peer peer;
    ASSERT_TRUE (peer.VisOpen());
    std::vector<Peer::RxChannel> channels = drChannelRxChannels (8);
    // Index 2 is channel 3. It lies in the first page, so its details must survive the reading of
    // the second.
    channels[2].subscribedChannel = "Out";
    channels[2].subscribedDevice = "StageC";
    channels[2].value = 7;
    // Added to the flag already set by the helper; after the refresh this bit makes the channel
    // count as muted.
    channels[2].flags |= 0x10;
    // The mask says which networks have a status and the bits give it: mask 3 covers networks 0
    // and 1, and bits 2 (binary 10) give 0 for the first and 1 for the second, as checked at the
    // end.
    channels[2].networkMask = 3;
    channels[2].networkBits = 2;
    peer.VsetRxChannels (channels);
    peer.VsetPageSize (4);
    DrChannelRig r;
    dr_device* device = r.active (peer, { 0, 0, 8 });
    ASSERT_NE (device, nullptr);
    const size_t sent = peer.VgetRequests().size();
    dr_request* request = nullptr;
    // Called directly instead of through refresh, so that the number of completions can be checked
    // and not only the last result.
    ASSERT_EQ (dr_device_update_component (device, drChannelRecordCompletion, &request, DR_DEVICE_COMPONENT_RXCHANNELS),
               AUD_SUCCESS);
    const size_t completions = drChannelCompletions.size();
    ASSERT_TRUE (r.exchange (peer, [&] { return drChannelCompletions.size() > completions; }));
    EXPECT_EQ (drChannelCompletions.size(), completions + 1) << "one completion, after the last answer";
    EXPECT_EQ (drChannelCompletions.back(), AUD_SUCCESS);
    ASSERT_EQ (peer.VgetRequests().size(), sent + 2);
    EXPECT_EQ (peer.VgetRequests()[sent + 1].opcode, 0x3000);
    // The sum is an int, so it is cut back to 16 bits; after 0xFFFF the expected number is 0, not
    // 0x10000.
    EXPECT_EQ (peer.VgetRequests()[sent + 1].sequence, (uint16_t) (peer.VgetRequests()[sent].sequence + 1));
    // The first page ended with channel 4, so the follow-up starts at 5.
    EXPECT_EQ (drChannelBody (peer.VgetRequests()[sent + 1]), std::string ("\x00\x01\x00\x05\x00\x00", 6));
    for (uint16_t id = 1; id <= 8; ++id)
        EXPECT_STREQ (dr_rxchannel_get_name (dr_device_rxchannel (device, id)), ("In" + std::to_string (id)).c_str());
    const dr_rxchannel* third = dr_device_rxchannel (device, 3);
    EXPECT_STREQ (dr_rxchannel_get_subscription_name (third), "Out@StageC");
    EXPECT_TRUE (dr_rxchannel_is_muted (third));
    EXPECT_EQ (third->value, 7);
    EXPECT_EQ (third->network_status[0], 0);
    EXPECT_EQ (third->network_status[1], 1);
    // Only channel 3 was given a value, so its neighbour must report the marker for unknown
    // instead of 0.
    EXPECT_EQ (dr_device_rxchannel (device, 4)->value, DR_CHANNEL_VALUE_UNKNOWN);
    EXPECT_EQ (dr_device_rxchannel (device, 4)->flags2 & DR_RXCHANNEL_FLAG2_SELF, DR_RXCHANNEL_FLAG2_SELF);
}

TEST (DrChannel, ReceiveAnswersWithBadEntriesEndTheRequest)
{
    // The cases run in this order because the first three leave the device ACTIVE and able to
    // refresh again, while the last puts it in ERROR. Each failed refresh must leave the channels
    // stale, or the next one would send nothing and return AUD_SUCCESS.
    Peer peer;
    ASSERT_TRUE (peer.VisOpen());
    DrChannelRig r;
    dr_device* device = r.active (peer, { 0, 0, 2 });
    ASSERT_NE (device, nullptr);

    // A subscription to "." on a channel that does not allow it fails the update.
    std::vector<Peer::RxChannel> selfSubscribed = drChannelRxChannels (1);
    // Clears the flag set by the helper, which would have allowed the subscription to the device
    // itself.
    selfSubscribed[0].flags = 0;
    selfSubscribed[0].subscribedChannel = "Ch1";
    selfSubscribed[0].subscribedDevice = ".";
    peer.VsetAnswer (0x3000, drChannelAnswer (Peer::VrxChannelsBody (selfSubscribed)));
    EXPECT_EQ (r.refresh (peer, device, DR_DEVICE_COMPONENT_RXCHANNELS), AUD_ERR_INVALIDPARAMETER);

    // An entry count beyond the bytes sent: INVALIDDATA, nothing read past the message.
    peer.VsetAnswer (0x3000, drChannelAnswer (std::string ("\x03\x03", 2) + std::string (20, '\0')));
    EXPECT_EQ (r.refresh (peer, device, DR_DEVICE_COMPONENT_RXCHANNELS), AUD_ERR_INVALIDDATA);
    // A malformed answer ends only its request. The device stays usable, unlike after an answer
    // that contradicts its capabilities.
    EXPECT_EQ (dr_device_get_state (device), DR_DEVICE_STATE_ACTIVE);

    // An entry naming channel 0 is unreadable, not channel -1.
    std::vector<Peer::RxChannel> zero = drChannelRxChannels (1);
    zero[0].id = 0;
    peer.VsetAnswer (0x3000, drChannelAnswer (Peer::VrxChannelsBody (zero)));
    EXPECT_EQ (r.refresh (peer, device, DR_DEVICE_COMPONENT_RXCHANNELS), AUD_ERR_INVALIDDATA);

    // An id beyond the count puts the device in ERROR.
    peer.VsetAnswer (0x3000, drChannelAnswer (Peer::VrxChannelsBody (drChannelRxChannels (3))));
    // Three well-formed records for a device that announced two channels: the message is readable,
    // so the fault lies with the capabilities and not with the data.
    EXPECT_EQ (r.refresh (peer, device, DR_DEVICE_COMPONENT_RXCHANNELS), DR_ERR_CAPABILITIES_CHANGED);
    EXPECT_EQ (dr_device_get_state (device), DR_DEVICE_STATE_ERROR);
    EXPECT_STREQ (dr_device_get_error_action (device), "RxChannelQuery: invalid ID");
}

// ----------------------------------------------------------------------------------
// Transmit channels

TEST (DrChannel, TransmitAnswersTheFollowUpValuesAndEnabling)
{
    Peer peer;
    ASSERT_TRUE (peer.VisOpen());
    std::vector<Peer::TxChannel> channels = drChannelTxChannels (8);
    // Channel 1 is given more flags than the others, and after the refresh it reads as both
    // enabled and muted.
    channels[0].flags = 0x2 | 0x8 | 0x100;
    // The dot makes the name invalid. The bad name must not end the refresh; only that channel's
    // name is skipped.
    channels[1].name = "bad.name";
    peer.VsetTxChannels (channels);
    // Two entries of three words each, first channel, last channel and value: (0, 0, 5) and (2, 0,
    // 9). A last channel of 0 means up to the end, so the second gives 9 to channels 2 to 8, while
    // the first names no channel and its 5 goes nowhere.
    peer.VsetAnswer (0x2032, drChannelAnswer (std::string ("\x02\x02", 2) + drChannelBe16 (0) + drChannelBe16 (0)
                                              + drChannelBe16 (5) + drChannelBe16 (2) + drChannelBe16 (0) + drChannelBe16 (9)));
    DrChannelRig r;
    dr_device* device = r.active (peer, { 0x200, 8, 0 });
    ASSERT_NE (device, nullptr);
    const size_t sent = peer.VgetRequests().size();
    ASSERT_EQ (r.refresh (peer, device, DR_DEVICE_COMPONENT_TXCHANNELS), AUD_SUCCESS);
    // One refresh causes both requests, and its completion comes after the second. That is why the
    // values can be checked straight away.
    EXPECT_EQ (drChannelOpcodes (peer, sent), (std::vector<uint16_t> { 0x2000, 0x2032 }));
    EXPECT_EQ (drChannelBody (peer.VgetRequests()[sent + 1]), std::string ("\x00\x01\x00\x01\x00\x00", 6));
    const dr_txchannel* first = dr_device_txchannel (device, 1);
    EXPECT_STREQ (dr_txchannel_get_name (first), "Ch1");
    EXPECT_TRUE (dr_txchannel_is_enabled (first));
    EXPECT_TRUE (dr_txchannel_is_muted (first));
    EXPECT_EQ (first->value, DR_CHANNEL_VALUE_UNKNOWN) << "(0, 0) changes nothing";
    // The name is empty because this was the first refresh; no earlier name was there to be kept.
    EXPECT_STREQ (dr_txchannel_get_name (dr_device_txchannel (device, 2)), "") << "an invalid name leaves it untouched";
    for (uint16_t id = 2; id <= 8; ++id)
        EXPECT_EQ (dr_device_txchannel (device, id)->value, 9) << "(2, 0) covers channel " << id;
    EXPECT_EQ (first->encoding_count, 1);
    EXPECT_EQ (dr_txchannel_get_sample_rate (first), 48000u);

    dr_txchannel* third = dr_device_txchannel (device, 3);
    // Channel 3 goes stale with the call, but its flag changes with the answer. No refresh lies
    // between the completion and the check, so the library must apply the new state itself.
    ASSERT_EQ (dr_txchannel_set_enabled (third, drChannelRecordCompletion, nullptr, true), AUD_SUCCESS);
    EXPECT_NE (third->stale, 0u);
    ASSERT_EQ (r.complete (peer), AUD_SUCCESS);
    EXPECT_EQ (third->flags & DR_TXCHANNEL_FLAG_BIT1, DR_TXCHANNEL_FLAG_BIT1);
    // Guards against applying the answer to a range of channels or to the whole table.
    EXPECT_EQ (dr_device_txchannel (device, 4)->flags & DR_TXCHANNEL_FLAG_BIT1, 0) << "only the channel asked for";
    ASSERT_EQ (dr_txchannel_set_enabled (third, drChannelRecordCompletion, nullptr, false), AUD_SUCCESS);
    ASSERT_EQ (r.complete (peer), AUD_SUCCESS);
    EXPECT_EQ (third->flags & DR_TXCHANNEL_FLAG_BIT1, 0);
    // The last word is the id of the channel, 3.
    EXPECT_EQ (drChannelBody (peer.VgetRequests().back()), std::string ("\x00\x01\x00\x00\x00\x03", 6));
    ASSERT_EQ (dr_txchannel_set_muted (third, drChannelRecordCompletion, nullptr, true), AUD_SUCCESS);
    ASSERT_EQ (r.complete (peer), AUD_SUCCESS);
    EXPECT_EQ (peer.VgetRequests().back().opcode, 0x2031);
}

TEST (DrChannel, ATransmitIdBeyondTheCountIsAnError)
{
    Peer peer;
    ASSERT_TRUE (peer.VisOpen());
    // Nine records against the eight channels announced below: eight can be stored before the
    // ninth turns out to be impossible.
    peer.VsetTxChannels (drChannelTxChannels (9));
    DrChannelRig r;
    dr_device* device = r.active (peer, { 0, 8, 0 });
    ASSERT_NE (device, nullptr);
    // Opening the device has already recorded changes, among them possibly the very state bit that
    // is checked below.
    drChannelChanges.clear();
    EXPECT_EQ (r.refresh (peer, device, DR_DEVICE_COMPONENT_TXCHANNELS), DR_ERR_CAPABILITIES_CHANGED);
    EXPECT_EQ (dr_device_get_state (device), DR_DEVICE_STATE_ERROR);
    EXPECT_EQ (dr_device_get_error (device), DR_ERR_CAPABILITIES_CHANGED);
    EXPECT_STREQ (dr_device_get_error_action (device), "TxChannelQuery: invalid ID");
    // Must be an ASSERT, as calling back() on an empty vector is undefined.
    ASSERT_FALSE (drChannelChanges.empty());
    // Other bits are masked out. What matters is that one report carries both the new channel data
    // and the change of state.
    EXPECT_EQ (drChannelChanges.back() & (DR_DEVICE_CHANGE_TXCHANNELS | DR_DEVICE_CHANGE_STATE),
               DR_DEVICE_CHANGE_TXCHANNELS | DR_DEVICE_CHANGE_STATE)
        << "the channels read before the bad entry are reported";
}

// ----------------------------------------------------------------------------------
// Labels

TEST (DrChannel, AComponentMarkedStaleIsReadWholeAgain)
{
    Peer peer;
    ASSERT_TRUE (peer.VisOpen());
    peer.VsetTxChannels (drChannelTxChannels (2));
    peer.VsetRxChannels (drChannelRxChannels (2));
    // Each entry is a label slot, the channel it belongs to and its text. Channel 0 with an empty
    // text is a free slot.
    peer.VsetLabels ({ { 1, 1, "Vox" }, { 2, 0, "" } });
    DrChannelRig r;
    // Positions matter here: tx 2, rx 2, four for each slot and flow count, then two labels.
    dr_device* device = r.active (peer, { 0, 2, 2, 4, 4, 4, 4, 2 });
    ASSERT_NE (device, nullptr);
    for (unsigned component : { DR_DEVICE_COMPONENT_TXCHANNELS, DR_DEVICE_COMPONENT_RXCHANNELS, DR_DEVICE_COMPONENT_TXLABELS })
        ASSERT_EQ (r.refresh (peer, device, component), AUD_SUCCESS);

    // Read once, nothing is stale: a refresh sends nothing.
    dr_request* request = nullptr;
    // Called directly because refresh would hide the difference between an answered request and no
    // request at all.
    EXPECT_EQ (dr_device_update_component (device, drChannelRecordCompletion, &request, DR_DEVICE_COMPONENT_TXCHANNELS),
               AUD_SUCCESS);
    EXPECT_EQ (request, nullptr);

    // The device changed on its own: marking the components stale reads every record again.
    auto tx = drChannelTxChannels (2);
    tx[1].name = "Drums";
    peer.VsetTxChannels (tx);
    auto rx = drChannelRxChannels (2);
    rx[0].name = "Left";
    peer.VsetRxChannels (rx);
    // The label Vox moves from channel 1 to channel 2 without the library asking for it, so only a
    // full new read can find it there.
    peer.VsetLabels ({ { 1, 2, "Vox" }, { 2, 0, "" } });
    drChannelChanges.clear();
    for (unsigned component : { DR_DEVICE_COMPONENT_TXCHANNELS, DR_DEVICE_COMPONENT_RXCHANNELS, DR_DEVICE_COMPONENT_TXLABELS })
    {
        // The peer's change alone is not noticed. Without this mark the refresh would again send
        // nothing and the old names would stay.
        dr_device_mark_component_stale (device, component);
        const size_t sent = peer.VgetRequests().size();
        ASSERT_EQ (r.refresh (peer, device, component), AUD_SUCCESS);
        // Checked first because at() throws when no request was sent.
        ASSERT_GT (peer.VgetRequests().size(), sent) << "component " << component;
        // Each query starts again at record 1. The label query also names its last slot, hence the
        // 2 at the end, while the others send 0 there. The single zero byte is built with a count
        // because a literal holding just a zero would turn into an empty string.
        EXPECT_EQ (drChannelBody (peer.VgetRequests().at (sent)), std::string ("\x00\x01\x00\x01\x00", 5) + (component == 2 ? "\x02" : std::string (1, '\0')))
            << "from the first record, component " << component;
    }
    EXPECT_STREQ (dr_txchannel_get_name (dr_device_txchannel (device, 2)), "Drums");
    EXPECT_STREQ (dr_rxchannel_get_name (dr_device_rxchannel (device, 1)), "Left");
    // The count goes in as the room in the caller's array and comes out as the number of labels on
    // the channel.
    uint16_t count = 1;
    dr_txlabel_record label {};
    ASSERT_EQ (dr_txchannel_get_labels (dr_device_txchannel (device, 2), &count, &label), AUD_SUCCESS);
    EXPECT_EQ (count, 1);
    EXPECT_FALSE (drChannelChanges.empty());

    // An operation on one channel still marks only that channel.
    ASSERT_EQ (dr_txchannel_set_muted (dr_device_txchannel (device, 2), drChannelRecordCompletion, nullptr, true), AUD_SUCCESS);
    // The mark is checked before the answer is awaited, since it is set by the call.
    EXPECT_EQ (dr_device_txchannel (device, 1)->stale, 0u);
    EXPECT_NE (dr_device_txchannel (device, 2)->stale, 0u);
    ASSERT_EQ (r.complete (peer), AUD_SUCCESS);
}

TEST (DrChannel, LabelsAreCheckedLocallyAndKeptInStepWithTheDevice)
{
    Peer peer;
    ASSERT_TRUE (peer.VisOpen());
    peer.VsetTxChannels (drChannelTxChannels (3));
    // Five slots, the first three all on channel 1 and two free. Channel 2 starts without a label,
    // which makes it the target for adding and moving.
    peer.VsetLabels ({ { 1, 1, "Vox" }, { 2, 1, "Lead" }, { 3, 1, "Mic" }, { 4, 0, "" }, { 5, 0, "" } });
    DrChannelRig r;
    dr_device* device = r.active (peer, { 0, 3, 0, 4, 4, 4, 4, 5 });
    ASSERT_NE (device, nullptr);
    // The channels are read first because labels are compared with channel names, so the names
    // must be known before the refusals below can be decided.
    ASSERT_EQ (r.refresh (peer, device, DR_DEVICE_COMPONENT_TXCHANNELS), AUD_SUCCESS);
    size_t sent = peer.VgetRequests().size();
    ASSERT_EQ (r.refresh (peer, device, DR_DEVICE_COMPONENT_TXLABELS), AUD_SUCCESS);
    EXPECT_EQ (drChannelBody (peer.VgetRequests().at (sent)), std::string ("\x00\x01\x00\x01\x00\x05", 6))
        << "every slot, merged into one range";
    dr_txchannel* one = dr_device_txchannel (device, 1);
    dr_txchannel* two = dr_device_txchannel (device, 2);

    // Room for one record while the channel has three labels: one record is filled and the count
    // still reports 3, so a caller can see that its array was too small.
    uint16_t count = 1;
    dr_txlabel_record records[1] {};
    ASSERT_EQ (dr_txchannel_get_labels (one, &count, records), AUD_SUCCESS);
    EXPECT_EQ (count, 3);
    EXPECT_EQ (records[0].id, 1);
    EXPECT_EQ (std::string (records[0].name, 3), "Vox");
    count = 5;
    // Without an array the call only counts. The 5 passed in must be overwritten by the true
    // number, 0.
    ASSERT_EQ (dr_txchannel_get_labels (two, &count, nullptr), AUD_SUCCESS);
    EXPECT_EQ (count, 0);

    sent = peer.VgetRequests().size();
    struct Case { dr_txchannel* channel; const char* label; bool add; aud_error result; };
    // Comparison ignores case, so cH1 clashes with the channel's own name and CH2 with its
    // neighbour's. Adding vox where Vox already sits succeeds with nothing to do. The same text is
    // refused for channel 2, and Lead can't be removed through channel 2 because it belongs to
    // channel 1.
    const Case refused[] = {
        { one, "cH1", true, DR_ERR_LABEL_IS_OWN_NAME },
        { one, "CH2", true, DR_ERR_LABEL_IS_OTHER_NAME },
        { one, "vox", true, AUD_SUCCESS },
        { two, "Vox", true, DR_ERR_LABEL_ON_OTHER_CHANNEL },
        { two, "Nowhere", false, DR_ERR_LABEL_NOT_FOUND },
        { two, "Lead", false, DR_ERR_LABEL_ON_OTHER_CHANNEL },
        { one, "ch1", false, DR_ERR_LABEL_IS_OWN_NAME },
        { one, "a.b", true, AUD_ERR_INVALIDPARAMETER },
        { one, nullptr, true, AUD_ERR_INVALIDPARAMETER },
    };
    for (const Case& c : refused)
    {
        // Flags 0 matter here: with DR_TXCHANNEL_LABEL_MOVE, taking Vox over from the other
        // channel would be allowed, as happens further down.
        const aud_error result = c.add ? dr_txchannel_add_label (c.channel, drChannelRecordCompletion, nullptr, c.label, 0)
                                       : dr_txchannel_remove_label (c.channel, drChannelRecordCompletion, nullptr, c.label);
        EXPECT_EQ (result, c.result) << (c.label != nullptr ? c.label : "null");
    }
    peer.Vserve (20);
    EXPECT_EQ (peer.VgetRequests().size(), sent) << "nothing is sent for any of them";

    // Add, move and remove through the device.
    ASSERT_EQ (dr_txchannel_add_label (two, drChannelRecordCompletion, nullptr, "Bass", 0), AUD_SUCCESS);
    ASSERT_EQ (r.complete (peer), AUD_SUCCESS);
    // The entry holds slot 0, as the label has no slot yet, then channel 2 and the offset of the
    // text: 10 bytes of header and 8 before the string give 0x12. The literal is split because the
    // B of Bass is a hex digit.
    EXPECT_EQ (drChannelBody (peer.VgetRequests().back()), std::string ("\x01\x01\x00\x00\x00\x02\x00\x12" "Bass\0", 13));
    // The kind of match decides where the text is looked up: BASS is found as a label but not as a
    // name. Case is ignored for both.
    EXPECT_EQ (dr_device_find_txchannel (device, "BASS", DR_TXCHANNEL_MATCH_LABEL), two);
    EXPECT_EQ (dr_device_find_txchannel (device, "BASS", DR_TXCHANNEL_MATCH_NAME), nullptr);
    EXPECT_EQ (dr_device_find_txchannel (device, "ch3", DR_TXCHANNEL_MATCH_NAME), dr_device_txchannel (device, 3));

    // The same addition was refused above with DR_ERR_LABEL_ON_OTHER_CHANNEL; the move flag is
    // what turns it into a transfer.
    ASSERT_EQ (dr_txchannel_add_label (two, drChannelRecordCompletion, nullptr, "Vox", DR_TXCHANNEL_LABEL_MOVE), AUD_SUCCESS);
    ASSERT_EQ (r.complete (peer), AUD_SUCCESS);
    EXPECT_EQ (dr_txlabels_find (device, "Vox"), two);
    EXPECT_EQ (dr_txlabels_find_id (device, "Vox"), 1) << "a move keeps the label's slot";

    ASSERT_EQ (dr_txchannel_remove_label (two, drChannelRecordCompletion, nullptr, "vox"), AUD_SUCCESS);
    ASSERT_EQ (r.complete (peer), AUD_SUCCESS);
    // A removal names the slot, 1, and sets channel and text offset to 0. It uses the slot id the
    // label kept through the move, and the text given in another case still finds it.
    EXPECT_EQ (drChannelBody (peer.VgetRequests().back()), std::string ("\x01\x01\x00\x01\x00\x00\x00\x00", 8));
    EXPECT_EQ (dr_txlabels_find (device, "Vox"), nullptr);
    EXPECT_EQ (dr_txlabels_find_id (device, "Vox"), 0);
}

TEST (DrChannel, LabelTableRules)
{
    // No peer is needed: the table functions work on the device record alone, so its counts and
    // state are set by hand.
    DrChannelRig r;
    dr_device* device = nullptr;
    ASSERT_EQ (dr_device_new (r.devices, "Stage", &device), AUD_SUCCESS);
    // The counts must be set before dr_channels_new, as it gets only the device and has to size
    // the channel tables from it.
    device->tx_count = 2;
    device->label_count = 3;
    ASSERT_EQ (dr_channels_new (device), AUD_SUCCESS);
    EXPECT_EQ (dr_txlabels_init (device), AUD_ERR_INVALIDSTATE) << "only while querying";
    // Stands in for a running capability query, the one state in which the label table may be
    // created.
    device->state = DR_DEVICE_STATE_QUERYING;
    ASSERT_EQ (dr_txlabels_init (device), AUD_SUCCESS);
    EXPECT_EQ (dr_txlabels_init (device), AUD_ERR_ALREADY);

    dr_txchannel* one = dr_device_txchannel (device, 1);
    dr_txlabel_change change { false, false };
    // Slots are numbered from 1, so slot 1 is labels[0]. The calls below with slot 0 and with slot
    // 4 of three fail with AUD_ERR_RANGE for that reason.
    EXPECT_EQ (dr_txlabels_set (device, 1, one, "Vox", &change), AUD_SUCCESS);
    EXPECT_TRUE (change.changed);
    EXPECT_EQ (device->labels[0].dirty, 0u);
    change = { false, true };
    EXPECT_EQ (dr_txlabels_set (device, 1, one, "VOX", &change), AUD_SUCCESS);
    EXPECT_FALSE (change.changed) << "the same text in another case is no change";
    // The first spelling stays, because text that differs only in case is not written.
    EXPECT_STREQ (device->labels[0].name, "Vox");
    EXPECT_EQ (device->labels[0].dirty, 0u) << "clean and unchanged stays clean";
    EXPECT_EQ (dr_txlabels_set (device, 2, one, "a@b", &change), AUD_ERR_INVALIDPARAMETER);
    EXPECT_EQ (dr_txlabels_set (device, 4, one, "Lead", &change), AUD_ERR_RANGE);
    EXPECT_EQ (dr_txlabels_remove (device, 0, &change), AUD_ERR_RANGE);
    // Slot 2 is within range but empty, which is told apart from a slot that does not exist.
    EXPECT_EQ (dr_txlabels_remove (device, 2, &change), AUD_ERR_NOTFOUND);
    // The result says whether a slot became dirty through this call, so an immediate repeat gives
    // false.
    EXPECT_TRUE (dr_txlabels_mark_dirty (device));
    EXPECT_FALSE (dr_txlabels_mark_dirty (device));
    EXPECT_TRUE (dr_txlabels_remove_channel (device, one));
    EXPECT_EQ (dr_txlabels_find (device, "Vox"), nullptr);

    // The old table is freed first so that creation gets past the AUD_ERR_ALREADY check and fails
    // on the count of 0 instead. The state is still QUERYING, so that check passes as well.
    device->label_count = 0;
    dr_txlabels_free (device);
    EXPECT_EQ (dr_txlabels_init (device), AUD_ERR_INVALIDDATA);
}

// ----------------------------------------------------------------------------------
// Flows

namespace
{
    /** A device of the routing context with channels and flow tables, not on a peer. */
    struct DrFlowDevice
    {
        dr_device* device = nullptr;

        // Sets by hand what a capability query would have filled in. The slots value bounds both
        // flow tables, and interfaces goes into sizing. The device belongs to the rig's context
        // and this struct releases nothing, so the rig must outlive it.
        DrFlowDevice (DrChannelRig& r, uint16_t tx, uint16_t rx, uint16_t slots, uint16_t interfaces, uint16_t version = 0x2801)
        {
            EXPECT_EQ (dr_device_new (r.devices, "Flows", &device), AUD_SUCCESS);
            device->state = DR_DEVICE_STATE_ACTIVE;
            device->tx_count = tx;
            device->rx_count = rx;
            device->sizing = interfaces;
            device->protocol_version = version;
            // Leaves room for the flow ids used in these tests, the highest being 6 for records
            // passed directly and 9 for the template.
            device->max_tx_flow_id = 16;
            device->max_rx_flow_id = 16;
            // Comes after the counts, which decide how many channel records are made; the slot
            // lookups of the flow parsers depend on these.
            EXPECT_EQ (dr_channels_new (device), AUD_SUCCESS);
            device->txflows = dr_flow_table_new (device, r.devices, slots);
            device->rxflows = dr_flow_table_new (device, r.devices, slots);
        }
    };

    /** A message of one offset-table entry naming `record`, placed after `before`. */
    std::string drFlowMessage (uint16_t version, uint16_t opcode, const std::function<std::string (Peer::Body&)>& build)
    {
        // The entry is reserved first and filled in last, because the record's offset is known
        // only once build has put its own blocks on the heap. The record therefore ends the
        // message, which ReceiveFlowRecordsOfBothLayouts relies on when it clears the last two
        // bytes.
        Peer::Body body (2, 1);
        body.Vset16 (0, 0, (uint16_t) 0);
        const std::string record = build (body);
        body.Vset16 (0, 0, body.Vheap (record, 4));
        // The result includes the 10-byte header. Offsets count from the start of the message, so
        // a test can cut the header off with substr (10) and let the peer add its own without the
        // offsets going wrong.
        return Peer::Vencode (version, 1, opcode, 1, body.Vbuild());
    }

    std::string drTxFlowRecord (Peer::Body& body, uint16_t id, const std::vector<uint16_t>& interfaceOffsets,
                                const std::vector<uint16_t>& slots, uint16_t extension = 0, bool withExtension = false)
    {
        // The fixed part is 16 bytes, with the two counts in its last words. Interface offsets,
        // slots and the extension offset follow in that order, so one interface, no slots and an
        // extension word make 20 bytes.
        std::string r = drChannelBe16 (id) + drChannelBe16 (0x11) + drChannelBe32 (48000) + drChannelBe16 (0)
                        + drChannelBe16 (24) + drChannelBe16 ((uint16_t) interfaceOffsets.size())
                        + drChannelBe16 ((uint16_t) slots.size());
        for (uint16_t o : interfaceOffsets)
            r += drChannelBe16 (o);
        for (uint16_t s : slots)
            r += drChannelBe16 (s);
        if (withExtension)
            r += drChannelBe16 (extension);
        (void) body;
        return r;
    }

    aud_error drFlowAddTx (dr_device* device, const std::string& bytes)
    {
        // The message is initialised over the caller's bytes, so the string has to stay alive and
        // unchanged until the parser has returned.
        dgcp_message message {};
        EXPECT_EQ (dgcp_message_init (&message, (const uint8_t*) bytes.data(), bytes.size()), AUD_SUCCESS);
        size_t available = 0;
        const uint8_t* entry = dgcp_list_entry (&message, 0, 2);
        // The resolver also reports how many bytes the record may use. AddTxFlow needs that number
        // to refuse counts that run past the end.
        const uint8_t* record = dgcp_offset_resolve_sized (&message, dgcp_read16 (entry), 14, 0, 2, 16, &available);
        EXPECT_NE (record, nullptr);
        return record != nullptr ? AddTxFlow (device->txflows, record, available, &message) : AUD_ERR_INVALIDDATA;
    }

    aud_error drFlowAddRx (dr_device* device, const std::string& bytes)
    {
        dgcp_message message {};
        EXPECT_EQ (dgcp_message_init (&message, (const uint8_t*) bytes.data(), bytes.size()), AUD_SUCCESS);
        dr_rxflow_record view {};
        // A result of 0 means no usable record was found, and the parser is not called at all.
        // Tests see AUD_ERR_INVALIDDATA whether the view or AddRxFlow refuses the record.
        if (dr_rxflow_record_at (&message, 0, &view) == 0)
            return AUD_ERR_INVALIDDATA;
        return AddRxFlow (device->rxflows, &view, &message);
    }

    /** A newer-layout receive flow record with one slot-block chain. */
    std::string drRxNewerMessage (uint16_t id, uint16_t slots, const std::vector<std::pair<uint16_t, std::string>>& blocks,
                                  uint16_t type = 1)
    {
        return drFlowMessage (0x2801, 0x3200, [&] (Peer::Body& body) {
            // Blocks are placed back to front so each can name the next.
            uint16_t next = 0;
            // The last block is written first, with next still 0 to end the chain. Byte i of a
            // block gives the slot, counted from 1, for channel first + i; 0 leaves that channel
            // out.
            for (auto b = blocks.rbegin(); b != blocks.rend(); ++b)
                next = body.Vheap (drChannelBe16 (b->first) + drChannelBe16 ((uint16_t) b->second.size())
                                       + drChannelBe16 (next) + b->second + std::string (2, '\0'),
                                   2);
            // The record starts as 48 zero bytes, the full size of this layout, and only the
            // fields that matter are written at their fixed offsets. The slot count goes to 36 and
            // the head of the block chain to 38; without blocks the head is 0.
            std::string r (48, '\0');
            r.replace (0, 2, drChannelBe16 (id));
            // The lowest bit makes the stored flow's bits come out as 0; with that bit clear, as
            // in the older-layout record, they are 0xF00.
            r.replace (2, 2, drChannelBe16 (0x4001));
            r.replace (4, 4, drChannelBe32 (48000));
            r.replace (10, 2, drChannelBe16 (24));
            r.replace (12, 2, drChannelBe16 (0));
            r.replace (28, 2, drChannelBe16 (type));
            r.replace (36, 2, drChannelBe16 (slots));
            r.replace (38, 2, drChannelBe16 (next));
            r.replace (46, 2, drChannelBe16 (1));
            return r;
        });
    }
}

TEST (DrFlows, TransmitFlowRecords)
{
    DrChannelRig r;
    // Four transmit channels, no receive channels, four slots and two interfaces. The limits
    // tested further down come from these numbers.
    DrFlowDevice d (r, 4, 0, 4, 2);
    dr_device* device = d.device;

    // 0 slots and 1 interface: stored with an empty slot table and the interface address.
    std::string bytes = drFlowMessage (0x2801, 0x2200, [&] (Peer::Body& body) {
        const uint16_t address = body.Vheap (Peer::VaddressRecord (0x0200007F, 4321), 4);
        return drTxFlowRecord (body, 3, { address }, {}, 0, true);
    });
    ASSERT_EQ (drFlowAddTx (device, bytes), AUD_SUCCESS);
    ASSERT_EQ (device->txflows->count, 1);
    const dr_txflow* flow = dr_txflows_find (device->txflows, 3);
    ASSERT_NE (flow, nullptr);
    EXPECT_EQ (flow->slot_count, 0);
    // Runs over the table's capacity, not the flow's slot count of 0, so that no stray pointer is
    // left beyond the used part.
    for (uint16_t j = 0; j < device->txflows->max_slots; ++j)
        EXPECT_EQ (flow->slots[j], nullptr);
    EXPECT_EQ (flow->interfaces[0].address, 0x0200007Fu);
    EXPECT_EQ (flow->interfaces[0].port, 4321);
    EXPECT_STREQ (flow->name, "3") << "without an extension the flow is named by its id";

    // The same flow again, now with slots and an extension naming it: replaced in place.
    bytes = drFlowMessage (0x2801, 0x2200, [&] (Peer::Body& body) {
        const uint16_t name = body.VheapString ("Main");
        std::string extension (20, '\0');
        extension[0] = 9;
        // The name is reached in two steps: the record points to the extension, and the word at
        // offset 10 of the extension points to the string.
        extension.replace (10, 2, drChannelBe16 (name));
        extension.replace (16, 2, drChannelBe16 (1));
        const uint16_t at = body.Vheap (extension, 4);
        // The slot list { 2, 0, 9 } covers the three cases: an existing channel, an explicit empty
        // slot and an id beyond the four channels. The last two both give a null slot, and the
        // unknown id is no error.
        return drTxFlowRecord (body, 3, {}, { 2, 0, 9 }, at, true);
    });
    ASSERT_EQ (drFlowAddTx (device, bytes), AUD_SUCCESS);
    EXPECT_EQ (device->txflows->count, 1) << "the same id replaces the flow";
    // The flow keeps its address when it is replaced, so the pointer taken earlier stays valid and
    // is used for the checks that follow.
    EXPECT_EQ (dr_txflows_find (device->txflows, 3), flow);
    EXPECT_STREQ (flow->name, "Main");
    EXPECT_EQ (flow->kind, DR_FLOW_KIND_DANTE);
    EXPECT_EQ (flow->slots[0], dr_device_txchannel (device, 2));
    EXPECT_EQ (flow->slots[1], nullptr);
    EXPECT_EQ (flow->slots[2], nullptr) << "an unknown channel id is an empty slot";

    // A version-0x2500 device ignores the extension and names the flow by its id.
    device->protocol_version = 0x2500;
    // The very same bytes are parsed again. Only the version differs, so the return to the name 3
    // shows that the version decides and that the old name is overwritten.
    ASSERT_EQ (drFlowAddTx (device, bytes), AUD_SUCCESS);
    EXPECT_STREQ (flow->name, "3");

    // Limits and short records.
    device->protocol_version = 0x2801;
    struct Case { std::vector<uint16_t> interfaces; std::vector<uint16_t> slots; aud_error result; const char* action; };
    // One over each limit: five slots against four, then three interfaces against two. The
    // interface offsets can be 0 because the counts are refused before they would matter.
    const Case cases[] = {
        { {}, { 1, 1, 1, 1, 1 }, DR_ERR_CAPABILITIES_CHANGED, "AddTxFlow: NumSlots > MaxSlots" },
        { { 0, 0, 0 }, {}, DR_ERR_CAPABILITIES_CHANGED, "AddTxFlow: NumInterfaces > MaxInterfaces" },
    };
    for (const Case& c : cases)
    {
        // A new device for each case, so that the error text and the flow count can only come from
        // that record.
        DrFlowDevice fresh (r, 4, 0, 4, 2);
        const std::string record = drFlowMessage (0x2801, 0x2200, [&] (Peer::Body& body) {
            return drTxFlowRecord (body, 5, c.interfaces, c.slots, 0, true);
        });
        EXPECT_EQ (drFlowAddTx (fresh.device, record), c.result);
        EXPECT_EQ (fresh.device->txflows->count, 0);
        EXPECT_STREQ (dr_device_get_error_action (fresh.device), c.action);
    }
    // Just the 16 fixed bytes, claiming two interfaces and four slots. Those would need 12 more
    // bytes, which the message does not have.
    const std::string shortRecord = drFlowMessage (0x2801, 0x2200, [&] (Peer::Body&) {
        return drChannelBe16 (6) + std::string (10, '\0') + drChannelBe16 (2) + drChannelBe16 (4);
    });
    EXPECT_EQ (drFlowAddTx (device, shortRecord), AUD_ERR_INVALIDDATA) << "counts beyond the record's bytes";
}

TEST (DrFlows, ReceiveFlowRecordsOfBothLayouts)
{
    DrChannelRig r;
    DrFlowDevice d (r, 0, 20, 4, 2, 0x2801);
    dr_device* device = d.device;

    // Newer layout: S equal to the maximum is accepted; blocks place channels in slots.
    ASSERT_EQ (drFlowAddRx (device, drRxNewerMessage (2, 4, { { 3, std::string ("\x01\x00\x04\x05", 4) },
                                                              { 17, std::string ("\x02\x02", 2) } })),
               AUD_SUCCESS);
    const dr_rxflow* flow = dr_rxflows_find (device->rxflows, 2);
    ASSERT_NE (flow, nullptr);
    // The first block starts at channel 3 with 1, 0, 4, 5: channel 3 goes to slot 1, channel 4 to
    // none, channel 5 to slot 4, and channel 6 asks for slot 5 of four and is dropped. The second
    // block puts channels 17 and 18 in slot 2. Slots count from 1 on the wire and from 0 in the
    // array.
    EXPECT_TRUE (dr_channel_set_contains (&flow->info->slots[0], 3));
    EXPECT_TRUE (dr_channel_set_contains (&flow->info->slots[3], 5));
    EXPECT_EQ (flow->info->slots[1].count, 2);
    EXPECT_EQ (dr_channel_set_member (&flow->info->slots[1], 1), 18);
    EXPECT_EQ (flow->info->slots[2].count, 0) << "slot 5 is beyond S and goes nowhere";
    EXPECT_EQ (flow->info->kind, DR_FLOW_KIND_DANTE);
    EXPECT_EQ (flow->info->bits, 0u) << "record flag 1 set";

    // Five slots against a maximum of four; the flow above shows that exactly four are accepted.
    EXPECT_EQ (drFlowAddRx (device, drRxNewerMessage (3, 5, {})), DR_ERR_CAPABILITIES_CHANGED);
    EXPECT_STREQ (dr_device_get_error_action (device), "AddRxFlow: NumSlots > MaxSlots");
    EXPECT_EQ (device->rxflows->count, 1) << "the refused flow is not counted";

    // The refused flow has left its error on the first device, so the next cases get a new one.
    DrFlowDevice odd (r, 0, 20, 4, 2);
    EXPECT_EQ (drFlowAddRx (odd.device, drRxNewerMessage (4, 2, { { 1, std::string ("\x01\x01\x01", 3) } })),
               AUD_ERR_INVALIDDATA)
        << "a slot block with count 3";

    // A newer-layout record that ends before its 48 bytes is refused, not read beyond.
    const std::string cut = drFlowMessage (0x2801, 0x3200, [&] (Peer::Body&) {
        // Only 20 bytes, where the newer layout needs 48.
        return drChannelBe16 (7) + drChannelBe16 (0x4000) + std::string (16, '\0');
    });
    EXPECT_EQ (drFlowAddRx (odd.device, cut), AUD_ERR_INVALIDDATA);

    // Older layout with bitmaps and the extension (version 0x2600 and later).
    DrFlowDevice older (r, 0, 20, 4, 2);
    const std::string olderBytes = drFlowMessage (0x2801, 0x3200, [&] (Peer::Body& body) {
        // Bit 0 of the first word is channel 1 and each word covers 16 channels. 0x0005 sets bits
        // 0 and 2, channels 1 and 3; 0x0008 in the second word sets bit 3, channel 16 + 3 + 1 =
        // 20.
        const uint16_t bitmap1 = body.Vheap (drChannelBe16 (0x0005) + drChannelBe16 (0x0008), 2);   // 1, 3, 20
        // The top bit of the first word is channel 16, the last one before the second word takes
        // over.
        const uint16_t bitmap2 = body.Vheap (drChannelBe16 (0x8000) + drChannelBe16 (0), 2);        // 16
        std::string extension (16, '\0');
        extension.replace (0, 2, drChannelBe16 (7));
        extension.replace (2, 2, drChannelBe16 (1));
        extension[4] = 4;
        extension.replace (8, 4, drChannelBe32 (99));
        const uint16_t at = body.Vheap (extension, 4);
        return drChannelBe16 (6) + drChannelBe16 (0x0202) + drChannelBe32 (44100) + drChannelBe16 (0) + drChannelBe16 (32)
               + drChannelBe16 (0) + drChannelBe16 (2) + drChannelBe16 (4) + drChannelBe16 (bitmap1)
               + drChannelBe16 (bitmap2) + drChannelBe16 (at);
    });
    // Must come before the flows are added: it marks the receive channels, and adding a flow
    // clears the mark of the channels it carries. What is still marked afterwards is carried by no
    // flow, as channel 2 shows below.
    dr_rxflows_begin_read (older.device->rxflows);
    ASSERT_EQ (drFlowAddRx (older.device, olderBytes), AUD_SUCCESS);
    const dr_rxflow* old = dr_rxflows_find (older.device->rxflows, 6);
    ASSERT_NE (old, nullptr);
    EXPECT_EQ (old->info->slots[0].count, 3);
    EXPECT_TRUE (dr_channel_set_contains (&old->info->slots[0], 20));
    EXPECT_TRUE (dr_channel_set_contains (&old->info->slots[1], 16));
    // Two separate record flags are packed together: 0x0002 and 0x0200 of 0x0202 become the values
    // 1 and 2, in some order, which add up to 3.
    EXPECT_EQ (old->info->flags, 3) << "record flags 2 and 0x200";
    EXPECT_EQ (old->info->bits, 0xF00u) << "record flag 1 clear";
    EXPECT_EQ (old->info->flow_value, 99u);
    EXPECT_EQ (old->info->flow_byte, 7);
    EXPECT_EQ (old->info->kind, DR_FLOW_KIND_DANTE);
    EXPECT_EQ (dr_device_rxchannel (older.device, 3)->flow_marker, 0u) << "a channel in a slot is carried";
    EXPECT_EQ (dr_device_rxchannel (older.device, 2)->flow_marker, 1u);

    // The same flow twice keeps the count.
    ASSERT_EQ (drFlowAddRx (older.device, olderBytes), AUD_SUCCESS);
    EXPECT_EQ (older.device->rxflows->count, 1);

    // The older layout without its extension on a 0x2600 device is INVALIDDATA.
    std::string noExtension = olderBytes;
    const size_t extensionAt = noExtension.size() - 2;   // the record is the last thing in the heap
    // Clears the offset of the extension, which means there is none. The rest of the record stays
    // as it was accepted before, so nothing else can cause the refusal.
    noExtension[extensionAt] = 0;
    noExtension[extensionAt + 1] = 0;
    EXPECT_EQ (drFlowAddRx (older.device, noExtension), AUD_ERR_INVALIDDATA);
}

TEST (DrFlows, ChannelSetsAndMerging)
{
    // The three numbers are the capacities for slots, interfaces and channels. Both records get
    // the same ones here.
    dr_flow_info* a = dr_flow_info_new (2, 2, 10);
    dr_flow_info* b = dr_flow_info_new (2, 2, 10);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    // The result says whether the set changed. Adding 10 again gives false just as a channel
    // outside 1 to 10 does, so false alone is no sign of an error.
    EXPECT_TRUE (dr_channel_set_add (&b->slots[0], 10));
    EXPECT_FALSE (dr_channel_set_add (&b->slots[0], 10));
    EXPECT_FALSE (dr_channel_set_add (&b->slots[0], 11)) << "beyond the capacity";
    EXPECT_FALSE (dr_channel_set_add (&b->slots[0], 0));
    std::strcpy (a->name, "Flow");
    std::strcpy (b->name, "FLOW");
    b->sample_rate = 48000;
    // Deliberately more than the two slots b has room for, so the merge has to cut the count to
    // what a can hold.
    b->slot_count = 5;
    b->bits = 0xF00;
    uint32_t changed = 0, bits = 0;
    // The fourth argument limits which bits are copied: of 0xF00 only 0x100 reaches a, and the
    // same mask comes back in bits as the part that changed.
    dr_flow_info_merge (a, b, DR_FLOW_MERGE_TEMPLATE_MASK, 0x100, &changed, &bits);
    EXPECT_EQ (changed & DR_FLOW_MERGE_NAME, 0u) << "names compare without regard to case";
    EXPECT_NE (changed & DR_FLOW_MERGE_RATE, 0u);
    EXPECT_NE (changed & DR_FLOW_MERGE_SLOTS, 0u);
    EXPECT_EQ (a->slot_count, 2) << "cut to the target's capacity";
    EXPECT_EQ (a->bits, 0x100u);
    EXPECT_EQ (bits, 0x100u);
    EXPECT_TRUE (dr_channel_set_equal (&a->slots[0], &b->slots[0]));
    changed = 0;
    // The two outputs are optional in part: here no place for changed bits is given.
    dr_flow_info_merge (a, b, DR_FLOW_MERGE_RATE, 0, &changed, nullptr);
    EXPECT_EQ (changed, 0u) << "nothing differs any more";
    // Empties the contents but keeps the capacities, so the record can be filled again without a
    // new allocation.
    dr_flow_info_reset (a);
    EXPECT_EQ (a->slots[0].count, 0);
    EXPECT_EQ (a->slot_capacity, 2);
    dr_flow_info_delete (a);
    dr_flow_info_delete (b);
}

TEST (DrFlows, TemplatesAndSubscriptionListsDecodeWithinTheMessage)
{
    DrChannelRig r;
    DrFlowDevice d (r, 0, 8, 4, 2);
    // List counts 0, the template chain head at message offset 12, the subscription head at 14.
    std::string body (6, '\0');
    // Pads up to the alignment and returns the offset from the start of the message, which is 10
    // more than the position in body because of the header. With 6 bytes in body the first string
    // lands at 16.
    const auto place = [&] (const std::string& bytes, size_t align) {
        while ((10 + body.size()) % align != 0)
            body += '\0';
        const uint16_t at = (uint16_t) (10 + body.size());
        body += bytes;
        return at;
    };
    const uint16_t name = place (std::string ("Tmpl\0", 5), 1);
    const uint16_t channelName = place (std::string ("In1\0", 4), 1);
    // Three header words, with the id 9 and the entry count 2, then entries of 8 bytes. The first
    // holds channel 1, the byte 5, the value 77 and a name offset; the second names only channel
    // 2.
    std::string list = drChannelBe16 (9) + drChannelBe16 (0) + drChannelBe16 (2);
    list += drChannelBe16 (1) + std::string (1, '\0') + std::string (1, (char) 5) + drChannelBe16 (77) + drChannelBe16 (channelName);
    list += drChannelBe16 (2) + std::string (2, '\0') + drChannelBe16 (0) + drChannelBe16 (0);
    const uint16_t subscriptions = place (list, 2);
    const uint16_t address = place (Peer::VaddressRecord (0x0300007F, 5004), 4);
    const uint16_t interfaces = place (std::string { 0, 1, 1, 0 } + drChannelBe16 (address), 2);
    std::string record (44, '\0');
    // Fields go to fixed offsets in a 44-byte record whose other bytes stay zero. Offset 4 is the
    // link to the next template, which is filled in later to close the loop.
    record.replace (2, 2, drChannelBe16 (9));
    record.replace (6, 2, drChannelBe16 (subscriptions));
    record.replace (16, 2, drChannelBe16 (name));
    record.replace (22, 2, drChannelBe16 (3));
    record.replace (24, 4, drChannelBe32 (96000));
    record.replace (42, 2, drChannelBe16 (interfaces));
    const uint16_t templ = place (record, 4);
    // A second template naming the first, which names the second again: the chain loops.
    record.replace (4, 2, drChannelBe16 (templ));
    const uint16_t looping = place (record, 4);
    // An offset in the message becomes an index into body by taking off the 10 header bytes; the 4
    // then reaches the link field of the first template. Only now can it be set, as the second
    // template had no offset before.
    body.replace (templ - 10 + 4, 2, drChannelBe16 (looping));
    // The chain starts at the second template, so that is the one decoded below. Its contents
    // equal the first one's apart from the link.
    body.replace (2, 2, drChannelBe16 (looping));
    body.replace (4, 2, drChannelBe16 (subscriptions));
    const std::string bytes = Peer::Vencode (0x2801, 1, 0x3210, 1, body);
    dgcp_message message {};
    ASSERT_EQ (dgcp_message_init (&message, (const uint8_t*) bytes.data(), bytes.size()), AUD_SUCCESS);

    dr_chain_iterator it {};
    dr_rx_template_iterator (&it, &message);
    int steps = 0;
    const uint8_t* first = nullptr;
    while (const uint8_t* t = dr_chain_next (&it))
    {
        if (first == nullptr)
            first = t;
        ++steps;
    }
    // More than two steps show that the loop was really entered, and the bound below that the
    // iterator ends by itself. Nothing in the loop above would stop it.
    EXPECT_GT (steps, 2);
    EXPECT_LE (steps, (int) bytes.size() / 4 + 1) << "a looping chain ends";
    dr_rx_subscriptions_iterator (&it, &message);
    const uint8_t* subscriptionList = dr_chain_next (&it);
    ASSERT_NE (subscriptionList, nullptr);
    dr_rx_subscription both[4] {};
    // With room for four, both entries are decoded. Further down the same list is read with room
    // for one.
    EXPECT_EQ (dr_rx_subscriptions_decode (&message, subscriptionList, both, 4), 2);
    EXPECT_EQ (both[1].rx_channel, 2);

    dr_flow_info* info = dr_flow_info_new (4, 2, 8);
    dr_rx_subscription subs[1] {};
    uint16_t count = 0;
    ASSERT_EQ (dr_rx_template_decode (&message, first, info, subs, 1, &count), AUD_SUCCESS);
    EXPECT_EQ (info->id, 9);
    EXPECT_STREQ (info->name, "Tmpl");
    EXPECT_EQ (info->slot_count, 3);
    EXPECT_EQ (info->sample_rate, 96000u);
    EXPECT_EQ (info->interface_count, 1);
    EXPECT_EQ (info->interfaces[0].address, 0x0300007Fu);
    EXPECT_EQ (info->interfaces[0].flag, 1);
    EXPECT_EQ (count, 1) << "limited by the caller's capacity";
    EXPECT_EQ (subs[0].rx_channel, 1);
    EXPECT_EQ (subs[0].value, 77);
    EXPECT_EQ (subs[0].value8, 5);
    EXPECT_STREQ (subs[0].name, "In1");

    dr_rxflow* flow = nullptr;
    // The table takes its own copy of what it needs: info is changed and deleted by the test
    // afterwards, while the flow stays in the table.
    ASSERT_EQ (AddRxTemplate (d.device->rxflows, info, &flow), AUD_SUCCESS);
    ASSERT_NE (flow, nullptr);
    EXPECT_EQ (flow->info->sample_rate, 96000u);
    EXPECT_EQ (d.device->rxflows->count, 1);
    // Five exceeds the table's four slots, which is the limit checked here.
    info->slot_count = 5;
    EXPECT_EQ (AddRxTemplate (d.device->rxflows, info, &flow), DR_ERR_CAPABILITIES_CHANGED);
    EXPECT_STREQ (dr_device_get_error_action (d.device), "AddRxTemplate: NumSlots > MaxSlots");
    dr_flow_info_delete (info);

    // A record that ends before its 44 bytes is refused.
    dr_flow_info* small = dr_flow_info_new (1, 1, 1);
    // Points at the last 20 bytes of the message, so fewer than the 44 of a template are left,
    // whatever those bytes hold.
    EXPECT_EQ (dr_rx_template_decode (&message, message.data + message.length - 20, small, nullptr, 0, nullptr),
               AUD_ERR_INVALIDDATA);
    dr_flow_info_delete (small);
}

TEST (DrFlows, HostileCountsGiveFlowsOnlyWhatAnswersCanCarry)
{
    // Every count at its 16-bit most: one receive flow would take about half a gigabyte.
    const DrChannelCapabilities hostile { 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0xFFFF };
    DrChannelRig r;
    Peer refused;
    ASSERT_TRUE (refused.VisOpen());
    dr_device* device = r.active (refused, hostile);
    ASSERT_NE (device, nullptr);
    // The announced values are cut to the library's limits and the query still succeeds, so an
    // extreme device can be opened without its numbers setting the size of an allocation.
    ASSERT_EQ (device->rx_flow_count, DR_FLOW_MAX_SLOTS);
    ASSERT_EQ (device->sizing, DR_FLOW_MAX_INTERFACES);
    ASSERT_NE (device->rxflows, nullptr);
    EXPECT_EQ (device->rxflows->max_slots, DR_FLOW_MAX_SLOTS);

    // A flow that claims more slots than that is refused with the library's error.
    refused.VsetAnswer (0x3200, drChannelAnswer (drRxNewerMessage (1, DR_FLOW_MAX_SLOTS + 1, {}).substr (10)));
    EXPECT_EQ (r.refresh (refused, device, DR_DEVICE_COMPONENT_RXFLOWS), DR_ERR_CAPABILITIES_CHANGED);
    EXPECT_STREQ (dr_device_get_error_action (device), "AddRxFlow: NumSlots > MaxSlots");

    // Flows keep coming, answer after answer: the table stops at its budget.
    Peer flooding;
    // A second peer and device, because the first device is now in ERROR.
    ASSERT_TRUE (flooding.VisOpen());
    device = r.active (flooding, hostile);
    ASSERT_NE (device, nullptr);
    // 39 answers with status 0x8112 keep one request going, and the 40th would end it. The ids
    // rise from 1 and stay far below the announced maximum, so neither repeats nor the id check
    // can stop the read.
    for (uint16_t id = 1; id < 40; ++id)
        flooding.VqueueAnswer (0x3200, drChannelAnswer (drRxNewerMessage (id, 1, {}).substr (10), 0x8112));
    flooding.VsetAnswer (0x3200, drChannelAnswer (drRxNewerMessage (40, 1, {}).substr (10)));
    EXPECT_EQ (r.refresh (flooding, device, DR_DEVICE_COMPONENT_RXFLOWS), AUD_ERR_NOMEMORY);
    EXPECT_STREQ (dr_device_get_error_action (device), "AddRxFlow: Allocating Memory For Flow");
    // The size of one flow follows from the table's own dimensions. The count times this size must
    // stay within the budget, and more than one flow must still fit.
    const size_t each = dr_flow_info_size (device->rxflows->max_slots, device->sizing, device->rx_count);
    EXPECT_GT (device->rxflows->count, 1);
    EXPECT_LE (device->rxflows->count * each, DR_FLOW_TABLE_MAX_BYTES);
    // The slot limit also holds for a record created directly, outside a table.
    EXPECT_EQ (dr_flow_info_new (DR_FLOW_MAX_SLOTS + 1, 1, 8), nullptr);
}

TEST (DrFlows, FlowQueriesThroughTheDevice)
{
    Peer peer;
    ASSERT_TRUE (peer.VisOpen());
    DrChannelRig r;
    // The four after the slot counts are the highest flow ids the device announces, four for each
    // direction, which the last case below exceeds.
    dr_device* device = r.active (peer, { 0, 2, 2, 4, 4, 4, 4, 0, 2 });
    ASSERT_NE (device, nullptr);

    // Transmit flows in two answers: the second query starts after the highest id seen.
    const auto txAnswer = [] (uint16_t id) {
        return drFlowMessage (0x2801, 0x2200, [&] (Peer::Body& body) { return drTxFlowRecord (body, id, {}, { 1 }, 0, true); })
            .substr (10);
    };
    // The queued answer is used up by the first query, and the one set next serves the second.
    // Status 0x8112 on the first is what causes the second query.
    peer.VqueueAnswer (0x2200, drChannelAnswer (txAnswer (2), 0x8112));
    peer.VsetAnswer (0x2200, drChannelAnswer (txAnswer (4)));
    const size_t sent = peer.VgetRequests().size();
    ASSERT_EQ (r.refresh (peer, device, DR_DEVICE_COMPONENT_TXFLOWS), AUD_SUCCESS);
    ASSERT_EQ (peer.VgetRequests().size(), sent + 2);
    EXPECT_EQ (drChannelBody (peer.VgetRequests()[sent]), std::string ("\x00\x01\x00\x01\x00\x00", 6));
    // The first answer held only flow 2, so the next query starts at 3. Flow 1 is passed over, not
    // asked for again.
    EXPECT_EQ (drChannelBody (peer.VgetRequests()[sent + 1]), std::string ("\x00\x01\x00\x03\x00\x00", 6));
    EXPECT_EQ (device->txflows->count, 2);
    EXPECT_EQ (dr_txflows_find (device->txflows, 4)->slots[0], dr_device_txchannel (device, 1));
    EXPECT_FALSE (dr_device_component_is_stale (device, DR_DEVICE_COMPONENT_TXFLOWS));

    // A receive flow naming channel 2: channel 1 is carried by none and is reported.
    peer.VsetAnswer (0x3200, drChannelAnswer (drRxNewerMessage (1, 1, { { 2, std::string ("\x01\x00", 2) } }).substr (10)));
    drChannelChanges.clear();
    ASSERT_EQ (r.refresh (peer, device, DR_DEVICE_COMPONENT_RXFLOWS), AUD_SUCCESS);
    EXPECT_EQ (device->rxflows->count, 1);
    uint32_t all = 0;
    // The bits may come spread over several reports, so they are joined before the check.
    for (uint32_t c : drChannelChanges)
        all |= c;
    EXPECT_EQ (all & (DR_DEVICE_CHANGE_RXFLOWS | DR_DEVICE_CHANGE_RXCHANNELS),
               DR_DEVICE_CHANGE_RXFLOWS | DR_DEVICE_CHANGE_RXCHANNELS);
    // During a read a mark of 1 stands for a channel without a flow. At the end of the query these
    // channels are reported and the mark is cleared, ready for the next read.
    EXPECT_EQ (dr_device_rxchannel (device, 1)->flow_marker, 0u);

    // A flow id beyond the device's highest puts it in ERROR.
    peer.VsetAnswer (0x3200, drChannelAnswer (drRxNewerMessage (5, 1, {}).substr (10)));
    // The flows were just read and nothing is stale, so without this mark the refresh would send
    // nothing and return AUD_SUCCESS.
    dr_device_mark_component_stale (device, DR_DEVICE_COMPONENT_RXFLOWS);
    EXPECT_EQ (r.refresh (peer, device, DR_DEVICE_COMPONENT_RXFLOWS), DR_ERR_CAPABILITIES_CHANGED);
    EXPECT_STREQ (dr_device_get_error_action (device), "RxFlowQuery: Invalid ID");
}
