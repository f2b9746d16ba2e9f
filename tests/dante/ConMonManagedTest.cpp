/*
 * Drives a managed ConMon client against a simulated domain peer, with time that moves only when a
 * test advances it. The fixture builds the environment, the client and the peer, then enters a
 * domain. A test calls the client, reads the packets the peer has collected, and delivers answers
 * that carry the sequence number or subscription id of those packets. The client's callbacks find
 * the record of results through the client context and append to it, and the test compares that
 * record by position. Packets are collected until Vclear, so tests clear them before counting what
 * a later step sends.
 */
#include "dante/library/aud/aud_runtime.h"
#include "dante/library/conmon/conmon_client.h"
#include "dante/library/conmon/conmon_client_managed.h"
#include "dante/library/dapi/dapi_env.h"
#include "peers/VSimulatedDomainPeer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Results in the order the callbacks ran. It belongs to the fixture and must outlive the
    // client, whose context points to it.
    struct CmgHeard
    {
        std::vector<std::pair<conmon_client_request*, aud_error>> completions;
        std::vector<std::string> subscriptions;   // name:status of each changed record
        struct Message
        {
            conmon_channel_type type;
            int index;
            std::vector<uint8_t> body;
            std::string sender;
        };
        std::vector<Message> messages;
    };

    // Casts the context without a check, so the context has to be set before a callback can run.
    CmgHeard& cmgHeard (conmon_client* client) { return *static_cast<CmgHeard*> (conmon_client_get_context (client)); }

    void cmgComplete (conmon_client* client, conmon_client_request* request, aud_error result)
    {
        cmgHeard (client).completions.emplace_back (request, result);
    }

    void cmgMessage (conmon_client* client, conmon_channel_type type, int index, const conmon_message_head* head,
                     const uint8_t* body)
    {
        // The sender's name is looked up through the client by the source id in the head. A null
        // result is stored as an empty string. The body is copied, so the record does not depend
        // on the caller's buffer after the callback returns.
        conmon_source_id id {};
        conmon_message_get_source_id (head, &id);
        const char* sender = conmon_client_get_device_name_for_id (client, &id);
        cmgHeard (client).messages.push_back ({ type, index, std::vector<uint8_t> (body, body + conmon_message_get_body_size (head)),
                                                sender != nullptr ? sender : "" });
    }

    /** A ConMon client in an environment on a test clock whose domain side is a
        simulated peer; the domain is entered and managed. */
    struct CmgFixture
    {
        aud_time now { 5000, 0 };
        dapi_env* env = nullptr;
        conmon_client* client = nullptr;
        VSimulatedDomainPeer* peer = nullptr;
        CmgHeard heard;

        // The clock source holds a pointer to the fixture, so a fixture must not be copied or
        // moved while it is in use.
        static aud_error clock (aud_time* out, void* context)
        {
            *out = static_cast<CmgFixture*> (context)->now;
            return AUD_SUCCESS;
        }

        explicit CmgFixture (uint32_t extraMask = 0)
        {
            // The source is replaced before the environment exists, so that whatever is timed
            // during construction already uses test time.
            aud_time_set_source (clock, this);
            EXPECT_EQ (dapi_env_new (&env), AUD_SUCCESS);
            conmon_client_config* config = conmon_client_config_new ("Pelora Dante Console");
            config->channel_mask |= extraMask;
            EXPECT_EQ (conmon_client_new (env, config, &client), AUD_SUCCESS);
            conmon_client_config_delete (config);
            conmon_client_set_context (client, &heard);
            // A lambda without captures serves as a plain function pointer, which is why it
            // reaches the record through the context. A record for Amp with status 3 becomes
            // "Amp:3".
            conmon_client_set_subscriptions_changed_callback (client, [] (conmon_client* c, unsigned count,
                                                                          const conmon_subscription* const* records) {
                for (unsigned i = 0; i < count; ++i)
                    cmgHeard (c).subscriptions.push_back (std::string (conmon_subscription_get_device_name (records[i])) + ":"
                                                          + std::to_string (conmon_subscription_get_status (records[i])));
            });
            peer = new VSimulatedDomainPeer (env);
            peer->VenterDomain (0x11);
        }

        ~CmgFixture()
        {
            // The client goes first, while the peer and the environment still exist. The clock is
            // reset last because its context is this object, and a later reading would use a
            // destroyed fixture.
            EXPECT_EQ (conmon_client_delete (client), AUD_SUCCESS);
            delete peer;
            EXPECT_EQ (dapi_env_delete (env), AUD_SUCCESS);
            aud_time_set_source (nullptr, nullptr);
        }

        uint16_t port() const { return dapi_client_get_id (client->domain); }

        // Splits milliseconds into seconds and microseconds, 1900 becoming { 1, 900000 }, and then
        // makes one pass of the runtime without descriptor sets. Due timers run in that pass; a
        // large step is still a single pass, not several small ones.
        void advance (int32_t milliseconds)
        {
            const aud_time step { milliseconds / 1000, (milliseconds % 1000) * 1000 };
            aud_time_add (&now, &step);
            aud_runtime_process_fdsets (dapi_env_get_runtime (env), nullptr);
        }

        // The result tells only whether the request was accepted; its outcome arrives through
        // cmgComplete. The 12-byte body gives a ConMon message of 24 + 12 = 36 bytes.
        aud_error send (const char* target, const aud_time* timeout = nullptr, conmon_client_request** handle = nullptr)
        {
            const uint8_t body[12] = { 0x07, 0x2A, 0x00, 0x81, 0, 0, 0, 1, 0, 0, 0xBB, 0x80 };
            return conmon_client_send_control_message (client, cmgComplete, handle, target, 0x1234, nullptr, body,
                                                       sizeof (body), timeout);
        }

        /** The subscription id of the last look-up of that name. */
        VSimulatedDomainPeer::Sent lookupOf (const std::string& name) const
        {
            // Takes the first match among the packets the peer still holds. Without a match an
            // empty Sent is returned, so a test can check the type to see that a look-up was
            // found.
            for (const auto& s : peer->VsentOfType (0x2009))
                if (s.queryName() == name)
                    return s;
            return {};
        }
    };

    /** A ConMon message from a device: head and a 4-byte body. */
    std::vector<uint8_t> cmgConmonMessage (uint16_t lengthField = 28)
    {
        // The default length of 28 is the 24-byte head plus the 4-byte body. The parameter is
        // written over the length set by the initialisation, so a message can claim more bytes
        // than it has.
        conmon_message_head head {};
        const uint8_t device[8] = { 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A };
        conmon_message_head_init (&head, 0x0002, 4, 9, 77, device, nullptr);
        conmon_write_u16 (head.bytes + 2, lengthField);
        std::vector<uint8_t> message (head.bytes, head.bytes + CONMON_MESSAGE_HEAD_SIZE);
        for (uint8_t b : { 1, 2, 3, 4 })
            message.push_back (b);
        return message;
    }
}

TEST (ConMonManaged, TheDomainQueryRepeatsEveryTwoSecondsUntilAnswered)
{
    CmgFixture f;
    ASSERT_TRUE (conmon_client_is_managed (f.client));
    auto queries = f.peer->VsentOfType (CONMON_DOMAIN_QUERY);
    ASSERT_EQ (queries.size(), 1u);
    EXPECT_EQ (queries[0].second, std::vector<uint8_t> (16, 0x11));
    f.advance (1900);
    EXPECT_EQ (f.peer->VsentOfType (CONMON_DOMAIN_QUERY).size(), 1u);
    f.advance (200);
    queries = f.peer->VsentOfType (CONMON_DOMAIN_QUERY);
    ASSERT_EQ (queries.size(), 2u);
    f.peer->Vdeliver (VSimulatedDomainPeer::Vresponse (f.port(), CONMON_DOMAIN_QUERY, queries[1].sequence, 0));
    // 4100 ms covers two more periods, so a query timer still running would show here.
    f.advance (4100);
    EXPECT_EQ (f.peer->VsentOfType (CONMON_DOMAIN_QUERY).size(), 2u) << "answered: no more queries";
}

TEST (ConMonManaged, AMessageToANameThatNeverResolvesCompletesWithNotFoundAfterItsTimeOut)
{
    CmgFixture f;
    conmon_client_request* ghost = nullptr;
    conmon_client_request* slow = nullptr;
    const aud_time five { 5, 0 };
    ASSERT_EQ (f.send ("Ghost", nullptr, &ghost), AUD_SUCCESS);
    ASSERT_EQ (f.send ("Slow", &five, &slow), AUD_SUCCESS);
    EXPECT_EQ (f.lookupOf ("Ghost").type, 0x2009);
    EXPECT_TRUE (f.peer->VsentOfType (CONMON_DOMAIN_CONTROL).empty());

    // The two requests end at different times: nothing has completed at 1900 ms, Ghost ends by
    // 2100, there is still one completion at 4900, and Slow ends by 5100.
    f.advance (1900);
    EXPECT_TRUE (f.heard.completions.empty());
    f.advance (200);
    ASSERT_EQ (f.heard.completions.size(), 1u) << "a time-out of 0 means 2 s";
    EXPECT_EQ (f.heard.completions[0], std::make_pair (ghost, AUD_ERR_NOTFOUND));
    f.advance (2800);
    EXPECT_EQ (f.heard.completions.size(), 1u);
    f.advance (200);
    ASSERT_EQ (f.heard.completions.size(), 2u);
    EXPECT_EQ (f.heard.completions[1], std::make_pair (slow, AUD_ERR_NOTFOUND));
    EXPECT_TRUE (f.peer->VsentOfType (CONMON_DOMAIN_CONTROL).empty());
}

TEST (ConMonManaged, MessagesToOneUnresolvedDeviceShareALookUpAndLeaveWhenItResolves)
{
    CmgFixture f;
    conmon_client_request* first = nullptr;
    conmon_client_request* second = nullptr;
    ASSERT_EQ (f.send ("Amp", nullptr, &first), AUD_SUCCESS);
    ASSERT_EQ (f.send ("Amp", nullptr, &second), AUD_SUCCESS);
    ASSERT_EQ (f.peer->VsentOfType (0x2009).size(), 1u) << "one look-up for both";
    const auto lookup = f.lookupOf ("Amp");
    EXPECT_EQ (lookup.second[0], 0x11);

    // The node address and the value 77 must come back as the destination of the messages, not the
    // service's 8800.
    VSimulatedDomainPeer::Device amp { "Amp", 0x0A000009, 77, {} };
    amp.services.push_back ({ "_netaudio-cmc._udp", "\x09" "process=0", 8800 });
    f.peer->Vdeliver (VSimulatedDomainPeer::VdeviceUpdate (f.port(), 3, lookup.subscriptionId(), amp));
    f.advance (10);
    const auto sent = f.peer->VsentOfType (CONMON_DOMAIN_CONTROL);
    ASSERT_EQ (sent.size(), 2u);
    for (const auto& s : sent)
    {
        EXPECT_EQ (s.kind, DAPI_MSG_KIND_REQUEST);
        EXPECT_EQ (s.destinationNode, 0x0A000009u);
        EXPECT_EQ (s.destinationPort, 77);
        ASSERT_GE (s.second.size(), 12u + 36u);
        // Twelve bytes precede the ConMon message, and the first two hold its length, 24 + 12 =
        // 36. Within the message, the caller's word is at offset 0, the length again at 2 and the
        // sequence number at 4.
        EXPECT_EQ (dapi_be16 (s.second.data()), 36) << "the ConMon message's length";
        EXPECT_EQ (dapi_be16 (s.second.data() + 12), 0x1234) << "the caller's word";
        EXPECT_EQ (dapi_be16 (s.second.data() + 14), 36);
    }
    EXPECT_NE (dapi_be16 (sent[0].second.data() + 16), dapi_be16 (sent[1].second.data() + 16)) << "head sequence numbers";
    EXPECT_TRUE (f.heard.completions.empty()) << "sent, not yet answered";

    // Each answer finds its request by the sequence number of the packet it answers, so the two
    // requests can end with different results: 0 becomes success and 6 becomes AUD_ERR_POLICY.
    f.peer->Vdeliver (VSimulatedDomainPeer::Vresponse (f.port(), CONMON_DOMAIN_CONTROL, sent[0].sequence, 0));
    // A device's own answer (0x2003 answering a sequence number) completes like the manager's.
    f.peer->Vdeliver (VSimulatedDomainPeer::Vresponse (f.port(), CONMON_DOMAIN_MESSAGE, sent[1].sequence, 6));
    ASSERT_EQ (f.heard.completions.size(), 2u);
    EXPECT_EQ (f.heard.completions[0], std::make_pair (first, AUD_SUCCESS));
    EXPECT_EQ (f.heard.completions[1], std::make_pair (second, AUD_ERR_POLICY));

    // Resolved: the next message leaves at once.
    f.peer->Vclear();
    ASSERT_EQ (f.send ("Amp"), AUD_SUCCESS);
    EXPECT_EQ (f.peer->VsentOfType (CONMON_DOMAIN_CONTROL).size(), 1u);
    EXPECT_TRUE (f.peer->VsentOfType (0x2009).empty());
}

TEST (ConMonManaged, ARefusedLookUpOrLeavingTheDomainCompletesQueuedMessages)
{
    CmgFixture f;
    ASSERT_EQ (f.send ("Refused"), AUD_SUCCESS);
    ASSERT_EQ (f.send ("Pending"), AUD_SUCCESS);
    // The refusal ends only the message waiting for that look-up; Pending stays queued until the
    // domain is left.
    f.peer->Vdeliver (VSimulatedDomainPeer::Vresponse (f.port(), 0x2009, f.lookupOf ("Refused").sequence, 6));
    ASSERT_EQ (f.heard.completions.size(), 1u);
    EXPECT_EQ (f.heard.completions[0].second, AUD_ERR_POLICY) << "the refusal, mapped";

    f.peer->Vclear();
    f.peer->VleaveDomain();
    ASSERT_EQ (f.heard.completions.size(), 2u);
    EXPECT_EQ (f.heard.completions[1].second, AUD_ERR_NOTFOUND);
    EXPECT_EQ (f.peer->VsentOfType (0x200A).size(), 1u) << "the remaining look-up's subscription ends";
    EXPECT_EQ (f.client->managed->lookups, nullptr);
    EXPECT_EQ (f.client->managed->queue, nullptr);
}

TEST (ConMonManaged, DeviceMessagesReachTheRemoteHandlerAndAnswersCompleteRequests)
{
    CmgFixture f;
    conmon_client_request* registration = nullptr;
    ASSERT_EQ (conmon_client_register_monitoring_messages (f.client, cmgComplete, &registration, CONMON_CHANNEL_TYPE_STATUS,
                                                           CONMON_RX_REMOTE, cmgMessage),
               AUD_SUCCESS);
    const auto registered = f.peer->VsentOfType (CONMON_DOMAIN_REGISTER);
    ASSERT_EQ (registered.size(), 1u);
    ASSERT_GE (registered[0].second.size(), 24u);
    // The block as tested here has the operation at 0, the channel type at 2, the receive index at
    // 4 and the domain identifier from 8.
    EXPECT_EQ (dapi_be16 (registered[0].second.data()), 1) << "register";
    EXPECT_EQ (dapi_be16 (registered[0].second.data() + 2), CONMON_CHANNEL_TYPE_STATUS);
    EXPECT_EQ (dapi_be16 (registered[0].second.data() + 4), CONMON_RX_REMOTE);
    EXPECT_EQ (registered[0].second[8], 0x11) << "the domain identifier";

    // A message with sequence number 0 is not an answer: it reaches the handler, with its
    // sender's name, and is answered because it asks for it.
    f.peer->Vclear();
    // Delivered before the registration is answered: the handler is already in use while the
    // request is still pending.
    f.peer->Vdeliver (VSimulatedDomainPeer::VconmonMessage (f.port(), DAPI_MSG_KIND_REQUEST, 0, 1, CONMON_CHANNEL_TYPE_STATUS,
                                                            "Amp", cmgConmonMessage()));
    ASSERT_EQ (f.heard.messages.size(), 1u);
    EXPECT_EQ (f.heard.messages[0].index, CONMON_RX_REMOTE);
    EXPECT_EQ (f.heard.messages[0].body, (std::vector<uint8_t> { 1, 2, 3, 4 }));
    EXPECT_EQ (f.heard.messages[0].sender, "Amp");
    ASSERT_EQ (f.peer->VsentOfType (CONMON_DOMAIN_MESSAGE).size(), 1u);
    EXPECT_EQ (f.peer->Vsent()[0].kind, DAPI_MSG_KIND_RESPONSE);
    EXPECT_TRUE (f.heard.completions.empty());

    // The answer to the registration completes it.
    f.peer->Vdeliver (VSimulatedDomainPeer::Vresponse (f.port(), CONMON_DOMAIN_REGISTER, registered[0].sequence, 0));
    ASSERT_EQ (f.heard.completions.size(), 1u);
    EXPECT_EQ (f.heard.completions[0], std::make_pair (registration, AUD_SUCCESS));

    // Messages that cannot be read change nothing.
    const std::vector<std::vector<uint8_t>> bad {
        VSimulatedDomainPeer::VconmonMessage (f.port(), DAPI_MSG_KIND_REQUEST, 0, 0, CONMON_CHANNEL_TYPE_STATUS, "Amp",
                                              cmgConmonMessage (40)),
        VSimulatedDomainPeer::VconmonMessage (f.port(), DAPI_MSG_KIND_REQUEST, 0, 0, CONMON_CHANNEL_TYPE_STATUS, "Amp",
                                              std::vector<uint8_t> (10, 0)),
        VSimulatedDomainPeer::VconmonMessage (f.port(), DAPI_MSG_KIND_REQUEST, 0, 0, 42, "Amp", cmgConmonMessage()),
        VSimulatedDomainPeer::Vvalue32 (f.port(), CONMON_DOMAIN_MESSAGE, 0, 7),
        VSimulatedDomainPeer::Vvalue32 (f.port(), CONMON_DOMAIN_SUBSCRIPTION, 5, 7),
    };
    // The packets are, in order, a message claiming 40 bytes where 28 exist, one of 10 bytes that
    // cannot hold the 24-byte head, one with channel type 42, and two whose payload is a plain
    // value instead of a message or a subscription record. The counts of 1 below are left from the
    // steps above.
    f.peer->Vclear();
    for (const auto& packet : bad)
        f.peer->Vdeliver (packet);
    EXPECT_EQ (f.heard.messages.size(), 1u);
    EXPECT_EQ (f.heard.completions.size(), 1u);
    EXPECT_TRUE (f.peer->Vsent().empty());
}

TEST (ConMonManaged, SubscriptionsAreSentAndTheManagersRecordsMerged)
{
    CmgFixture f;
    conmon_client_request* handle = nullptr;
    ASSERT_EQ (conmon_client_subscribe (f.client, cmgComplete, &handle, CONMON_CHANNEL_TYPE_STATUS, "Amp"), AUD_SUCCESS);
    const auto sent = f.peer->VsentOfType (CONMON_DOMAIN_SUBSCRIBE);
    ASSERT_EQ (sent.size(), 1u);
    ASSERT_GE (sent[0].second.size(), 28u);
    EXPECT_EQ (dapi_be16 (sent[0].second.data()), CONMON_CHANNEL_TYPE_STATUS);
    EXPECT_EQ (dapi_be16 (sent[0].second.data() + 2), 1) << "subscribe";
    EXPECT_EQ (sent[0].second[8], 0x11);

    // This one response does two things: its record goes to the subscriptions callback and its
    // sequence number completes the request.
    f.peer->Vdeliver (VSimulatedDomainPeer::Vsubscription (f.port(), CONMON_DOMAIN_SUBSCRIBE, DAPI_MSG_KIND_RESPONSE,
                                                           sent[0].sequence, CONMON_CHANNEL_TYPE_STATUS, 0, "Amp"));
    EXPECT_EQ (f.heard.subscriptions, std::vector<std::string> { "Amp:0" });
    ASSERT_EQ (f.heard.completions.size(), 1u);
    EXPECT_EQ (f.heard.completions[0], std::make_pair (handle, AUD_SUCCESS));

    // The manager's later status of the subscription is merged and answered.
    f.peer->Vclear();
    // The manager starts this exchange with its own number 12, so the client must echo 12 in its
    // response rather than use a number of its own.
    f.peer->Vdeliver (VSimulatedDomainPeer::Vsubscription (f.port(), CONMON_DOMAIN_SUBSCRIPTION, DAPI_MSG_KIND_REQUEST, 12,
                                                           CONMON_CHANNEL_TYPE_STATUS, 3, "Amp"));
    EXPECT_EQ (f.heard.subscriptions, (std::vector<std::string> { "Amp:0", "Amp:3" }));
    ASSERT_EQ (f.peer->Vsent().size(), 1u);
    EXPECT_EQ (f.peer->Vsent()[0].type, CONMON_DOMAIN_SUBSCRIPTION);
    EXPECT_EQ (f.peer->Vsent()[0].kind, DAPI_MSG_KIND_RESPONSE);
    EXPECT_EQ (f.peer->Vsent()[0].sequence, 12);
}

TEST (ConMonManaged, LosingTheManagedModeEndsTheLookUpsAndTheirMessages)
{
    CmgFixture f;
    ASSERT_EQ (f.send ("Amp"), AUD_SUCCESS);
    const uint32_t subscription = f.lookupOf ("Amp").subscriptionId();
    f.peer->Vclear();
    // Losing the managed mode treats waiting messages as leaving the domain does: they complete at
    // once, without the clock moving to their time-out.
    f.peer->VsetManaged (false);
    ASSERT_EQ (f.heard.completions.size(), 1u);
    EXPECT_EQ (f.heard.completions[0].second, AUD_ERR_NOTFOUND);
    ASSERT_EQ (f.peer->VsentOfType (0x200A).size(), 1u);
    EXPECT_EQ (f.peer->VsentOfType (0x200A)[0].subscriptionId(), subscription);
    EXPECT_EQ (f.client->managed->lookups, nullptr);

    // Managed again: a new message starts a new look-up.
    f.peer->VsetManaged (true);
    f.peer->Vclear();
    ASSERT_EQ (f.send ("Amp"), AUD_SUCCESS);
    EXPECT_EQ (f.peer->VsentOfType (0x2009).size(), 1u);
}

TEST (ConMonManaged, AMeteringSubscriptionNeedsTheAddressOnTheManagerConnection)
{
    // Turns the metering channel on in the client's mask, so that the refusal below comes from the
    // unknown address and not from a channel the client lacks.
    CmgFixture f (1u << CONMON_CHANNEL_TYPE_METERING);
    conmon_client_request* handle = nullptr;
    EXPECT_EQ (conmon_client_subscribe (f.client, cmgComplete, &handle, CONMON_CHANNEL_TYPE_METERING, "Amp"), AUD_ERR_NOTCONN);
    // A call refused at once sets no handle and sends nothing, unlike a request that fails later
    // through its callback.
    EXPECT_EQ (handle, nullptr);
    EXPECT_TRUE (f.peer->VsentOfType (CONMON_DOMAIN_SUBSCRIBE).empty());
    EXPECT_EQ (conmon_client_subscribe (f.client, cmgComplete, &handle, CONMON_CHANNEL_TYPE_STATUS, "Amp"), AUD_SUCCESS)
        << "other types go without it";
    const auto sent = f.peer->VsentOfType (CONMON_DOMAIN_SUBSCRIBE);
    ASSERT_EQ (sent.size(), 1u);
    // Bytes 24 to 27 carry the address, which is 0 while it is not known; a status subscription
    // may go out like that.
    EXPECT_EQ (dapi_be32 (sent[0].second.data() + 24), 0u);
}
