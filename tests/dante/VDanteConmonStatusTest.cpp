/*
 * Feeds hand-built status bodies straight into `VhandleStatusBody`, with no server and no library
 * runtime, and checks the device fields, the listener calls, the log and the browse processor's
 * queues. The builders write big-endian bodies that start with a common four-byte head, and the
 * handler picks the device by name and the treatment by the type in that head. Each call of
 * `handle` clears the listener first, so its result belongs to one body, while the device and the
 * queues keep their state from one body to the next within a test.
 */
#include "core/VUTF8.h"
#include "dante/VDanteBrowseProcessor.h"
#include "dante/VDanteConmonProcessor.h"
#include "dante/VDanteProcessDevice.h"
#include "dante/VDanteProcessDeviceList.h"

#include "VDanteRecordingProcessorListener.h"
#include "peers/VSimulatedConMonServer.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    using CmsBytes = std::vector<uint8_t>;
    using CmsCalls = std::vector<juce::String>;

    // Network order, highest byte first: 0x072A becomes 07 2A. The body must already be large
    // enough, as nothing is appended.
    void cmsBe16 (CmsBytes& b, size_t at, uint16_t v) { b[at] = (uint8_t) (v >> 8); b[at + 1] = (uint8_t) v; }
    // The high half goes first, so 125000000 (0x07735940) becomes 07 73 59 40.
    void cmsBe32 (CmsBytes& b, size_t at, uint32_t v) { cmsBe16 (b, at, (uint16_t) (v >> 16)); cmsBe16 (b, at + 2, (uint16_t) v); }

    // Bytes a builder does not set stay zero. The size must be at least 4 to hold the head.
    CmsBytes cmsBody (uint16_t type, size_t size)
    {
        CmsBytes body (size, 0);
        cmsBe16 (body, 0, 0x072A);
        cmsBe16 (body, 2, type);
        return body;
    }

    struct CmsInterface
    {
        // Bit 1 decides the DHCP state in the tests: flags 1 give `dhcp` 1, flags 3 give 0.
        uint16_t flags;
        uint8_t lastMacByte;
        uint32_t address;
    };

    /** INTERFACE_STATUS: 28-byte records from 12; MAC 00:1D:C1:00:00:<last>. */
    CmsBytes cmsInterfaceStatus (const std::vector<CmsInterface>& records)
    {
        // Three records make 12 + 84 = 96 bytes, with the records at 12, 40 and 68.
        CmsBytes body = cmsBody (0x11, 12 + 28 * records.size());
        cmsBe16 (body, 8, (uint16_t) records.size());
        for (size_t i = 0; i < records.size(); ++i)
        {
            const size_t at = 12 + 28 * i;
            cmsBe32 (body, at, 1000);
            cmsBe16 (body, at + 4, records[i].flags);
            const uint8_t mac[6] = { 0x00, 0x1D, 0xC1, 0x00, 0x00, records[i].lastMacByte };
            // The six bytes fill offsets 6 to 11 of the record, right up to the address at 12.
            std::memcpy (body.data() + at + 6, mac, 6);
            cmsBe32 (body, at + 12, records[i].address);
            cmsBe32 (body, at + 16, 0xFFFFFF00);
        }
        return body;
    }

    /** IFSTATS_STATUS with one interface of one 20-byte record. */
    CmsBytes cmsIfstatsStatus (uint32_t txBytesPerSecond, uint32_t rxErrors)
    {
        CmsBytes body = cmsBody (0x40, 36);
        cmsBe16 (body, 8, 1);
        // The words at 10 and 14 hold 12 and 16, the offsets at which the interface entry and its
        // record begin. The record then fills 16 to 35, which gives the size of 36.
        cmsBe16 (body, 10, 12);
        cmsBe16 (body, 12, 1);
        cmsBe16 (body, 14, 16);
        cmsBe32 (body, 16, txBytesPerSecond);
        cmsBe32 (body, 28, rxErrors);
        return body;
    }

    // The model text has the 36 bytes from 64 to the end, its zero byte included, and must not be
    // longer.
    CmsBytes cmsVersionsStatus (uint32_t software, uint32_t build, const char* model)
    {
        CmsBytes body = cmsBody (0x60, 100);
        cmsBe32 (body, 8, software);
        cmsBe32 (body, 12, 0x01020003);
        cmsBe32 (body, 28, 0x55);
        cmsBe32 (body, 40, build);
        std::strcpy ((char*) body.data() + 64, model);
        return body;
    }

    // Uses the body of the sample rate status and changes only the type to 0x82.
    CmsBytes cmsEncStatus (uint32_t current, const std::vector<uint32_t>& encodings)
    {
        CmsBytes body = VSimulatedConMonServer::VsrateStatusBody (current, encodings);
        cmsBe16 (body, 2, 0x82);
        return body;
    }
}

class VDanteConmonStatusTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        processor = &VDanteConmonProcessor::VgetInstance();
        processor->VaddProcessorListener (&listener);
        // Created through the list, which keeps it; the pointer is dead once `TearDown` has
        // deleted the list.
        stage = VDanteProcessDeviceList::VgetInstance().VcreateProcessDevice ("StageA");
    }

    void TearDown() override
    {
        VDanteConmonProcessor::VdeleteInstance();
        VDanteBrowseProcessor::VdeleteInstance();
        VDanteProcessDeviceList::VdeleteInstance();
        VTempDataFolder::TearDown();
    }

    // The listener is cleared before the body is handled, so an empty result means that this body
    // notified nothing.
    CmsCalls handle (const CmsBytes& body, const juce::String& name = "StageA")
    {
        listener.Vclear();
        processor->VhandleStatusBody (name, body.data(), body.size());
        return listener.VgetCalls();
    }

    VDanteConmonProcessor* processor = nullptr;
    VDanteRecordingProcessorListener listener;
    VDanteProcessDevice* stage = nullptr;
};

TEST_F (VDanteConmonStatusTest, AStatusFromANameWithoutProcessDeviceIsDroppedSilently)
{
    VLogCapture log (5);
    EXPECT_TRUE (handle (cmsInterfaceStatus ({ { 1, 1, 0x0A000001 } }), "Nobody").empty());
    EXPECT_TRUE (handle (VSimulatedConMonServer::VmanfVersionsBody (0x072A, "Maker", "Box", 0x01020003), "Nobody").empty());
    EXPECT_TRUE (log.lines().isEmpty()) << log.text();
    // For a known device the second body would have queued two follow-up queries.
    EXPECT_TRUE (VDanteBrowseProcessor::VgetInstance().VgetConMonQueryQueue().empty());
}

TEST_F (VDanteConmonStatusTest, TheFirstInterfaceStatusGivesTheMacIdAndOpensTheRoutingLater)
{
    VLogCapture log;
    // The device starts with a temporary ID, which the first interface status replaces.
    ASSERT_TRUE (VDanteProcessDeviceList::VisTemporaryID (stage->deviceID));
    const auto calls = handle (cmsInterfaceStatus ({ { 1, 1, 0x0A000001 }, { 3, 2, 0x0A000002 }, { 0, 3, 0x0A000003 } }));

    // The six MAC bytes of interface 0 read as one number: 00 1D C1 00 00 01.
    EXPECT_EQ (stage->deviceID, 0x001DC1000001ull);
    EXPECT_EQ (VDanteProcessDeviceList::VgetInstance().VgetProcessDeviceByID (0x001DC1000001ull), stage);
    // The third record reports its link state but no address or details, as the device has room
    // for two interfaces.
    EXPECT_EQ (calls, (CmsCalls { "interface 0", "interfaceOnline 0", "interfaceDetail 0",
                                  "interface 1", "interfaceOnline 1", "interfaceDetail 1", "interfaceOnline 2" }));
    // The count is taken from the message, so it can exceed the number of interfaces stored.
    EXPECT_EQ (stage->numberOfInterfaces, 3);
    EXPECT_EQ (stage->macAddress[1][5], 2);
    EXPECT_EQ (stage->dhcp[0], 1);   // flags bit 1 clear
    EXPECT_EQ (stage->dhcp[1], 0);
    // Record 2 has no place in the device: each setter names it.
    EXPECT_EQ (log.count ("Invalid interface Number 2"), 6);

    // Opening the routing is queued for later and not done inside the status handler.
    const auto delayed = VDanteBrowseProcessor::VgetInstance().VgetDelayedQueue();
    ASSERT_EQ (delayed.size(), 1u);
    EXPECT_EQ (delayed[0].device, stage);
    EXPECT_EQ (delayed[0].action, (int32_t) VDanteBrowseProcessor::openRoutingDevice);

    // Unchanged: only the link states are reported again.
    EXPECT_EQ (handle (cmsInterfaceStatus ({ { 1, 1, 0x0A000001 }, { 3, 2, 0x0A000002 }, { 0, 3, 0x0A000003 } })),
               (CmsCalls { "interfaceOnline 0", "interfaceOnline 1", "interfaceOnline 2" }));

    // Another MAC on interface 0 is refused as the device's identity.
    log.clear();
    // The changed record is still reported, but the device keeps its first ID and stays findable
    // under it.
    EXPECT_EQ (handle (cmsInterfaceStatus ({ { 1, 9, 0x0A000001 } })), (CmsCalls { "interface 0", "interfaceOnline 0" }));
    EXPECT_EQ (stage->deviceID, 0x001DC1000001ull);
    EXPECT_EQ (log.errors(), (juce::StringArray { "VDanteConmonProcessor->vhandleINTERFACE_STATUS: Already has a different Mac address for device:StageA" }));
}

TEST_F (VDanteConmonStatusTest, ARoutingCapableDeviceIsNotOpenedAgain)
{
    stage->routingCapable = 1;
    // The same first status as above, which would otherwise queue an opening.
    handle (cmsInterfaceStatus ({ { 1, 1, 0x0A000001 } }));
    EXPECT_TRUE (VDanteBrowseProcessor::VgetInstance().VgetDelayedQueue().empty());
}

TEST_F (VDanteConmonStatusTest, EachStatusNotifiesOnceAndAnUnchangedRepeatNotifiesNothing)
{
    struct Case
    {
        const char* name;
        CmsBytes body;
        CmsCalls first;
    };
    // The clocking body describes three ports and only the first two are reported. The sync state
    // comes before them.
    const std::vector<Case> cases {
        { "clocking", VSimulatedConMonServer::VclockingStatusBody (2, { 6, 8, 9 }), { "clockSync", "clocking 0", "clocking 1" } },
        { "ifstats", cmsIfstatsStatus (125000000, 4), { "ifstat 0" } },
        { "versions", cmsVersionsStatus (0x04010002, 77, "Stage Box"), { "versions" } },
        { "srate", VSimulatedConMonServer::VsrateStatusBody (48000, { 44100, 48000, 96000 }), { "sampleRate" } },
        { "enc", cmsEncStatus (24, { 16, 24, 32 }), { "encoding" } },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (handle (c.body), c.first) << c.name;
        // The second pass sends identical bytes. A handler that notified without comparing against
        // the stored values would fail here.
        EXPECT_TRUE (handle (c.body).empty()) << c.name;
    }

    // 125000000 bytes per second times 8, divided by 1024, is 976562.5; the fraction is dropped.
    EXPECT_EQ (stage->ifTxUtil[0], 976562);
    EXPECT_EQ (stage->ifRxErrors[0], 4);
    EXPECT_EQ (stage->clockSyncState, 2);
    EXPECT_EQ (stage->clockState[1], 8);
    // 0x04010002 splits into one byte, one byte and a 16-bit part, 4.1.2, and the build number 77
    // follows.
    EXPECT_EQ (stage->softwareVersion, "4.1.2.77");
    EXPECT_EQ (stage->firmwareVersion, "1.2.3.0");
    EXPECT_EQ (stage->modelName, "Stage Box");
    EXPECT_EQ (stage->capabilities, 0x55);
    EXPECT_EQ (stage->availableSampleRates, (juce::Array<int64_t> { 44100, 48000, 96000 }));
    EXPECT_EQ (stage->currentEncoding, 24);

    // A changed list alone is a change.
    EXPECT_EQ (handle (VSimulatedConMonServer::VsrateStatusBody (48000, { 48000 })), (CmsCalls { "sampleRate" }));
}

TEST_F (VDanteConmonStatusTest, ManufacturerVersionsAlwaysQueueTheVersionsThenInterfaceQuery)
{
    VLogCapture log (2);
    // Any nonzero value would do; it makes the reset to 0 visible.
    stage->manufacturerQueryTime = 1234;
    const CmsBytes body = VSimulatedConMonServer::VmanfVersionsBody (0x072A, "Maker", "", 0x0102000A);
    EXPECT_EQ (handle (body), (CmsCalls { "deviceInfo" }));
    EXPECT_EQ (stage->manufacturerName, "Maker");
    // 0x0102000A gives 1, 2 and the low 16 bits as 10. This version has three parts, without a
    // build number.
    EXPECT_EQ (stage->productVersion, "1.2.10");
    EXPECT_EQ (stage->manufacturerInfoReceived, 1);
    EXPECT_EQ (stage->manufacturerQueryTime, 0);
    EXPECT_TRUE (log.contains ("Null Product Type detected for Device:StageA"));

    // The repeat notifies nobody but still queues its queries, which is why the pair appears twice
    // below. Nothing in the test takes them off the queue.
    EXPECT_TRUE (handle (body).empty());
    std::vector<uint16_t> queued;
    for (const auto& query : VDanteBrowseProcessor::VgetInstance().VgetConMonQueryQueue())
        queued.push_back (query.messageType);
    EXPECT_EQ (queued, (std::vector<uint16_t> { 0x61, 0x13, 0x61, 0x13 }));
}

TEST_F (VDanteConmonStatusTest, IllFormedTextsOfADeviceAreStoredWellFormed)
{
    // Overlong forms: JUCE counted fewer bytes for them than it wrote.
    CmsBytes body = VSimulatedConMonServer::VmanfVersionsBody (0x072A, "Ma\xC0\xAFker", "Box\xF0\x88\x8D\xA0", 0x01020003);
    // The manufacturer name and the product type come from this body, the model name from the
    // versions body.
    handle (body);
    CmsBytes versions = cmsVersionsStatus (0x04010002, 77, "Stage\xE0\x80\xAF");
    versions.resize (64 + 9);   // the model name ends with the body, its zero byte last
    handle (versions);

    const auto replacement = juce::String::charToString ((juce::juce_wchar) 0xFFFD);
    for (const auto* text : { &stage->manufacturerName, &stage->productType, &stage->modelName })
    {
        // Checked on the raw stored bytes, since a text could look right and still hold an invalid
        // sequence.
        EXPECT_TRUE (VUtility::VisValidUTF8 (text->toRawUTF8(), std::strlen (text->toRawUTF8()))) << *text;
        EXPECT_TRUE (text->contains (replacement)) << *text;
    }
    // Only the bad bytes are replaced; the text around them has to survive.
    EXPECT_TRUE (stage->manufacturerName.startsWith ("Ma") && stage->manufacturerName.endsWith ("ker"));
    EXPECT_TRUE (stage->productType.startsWith ("Box"));
    EXPECT_TRUE (stage->modelName.startsWith ("Stage"));
}

TEST_F (VDanteConmonStatusTest, ChangeMessagesNeedARoutingDevice)
{
    VLogCapture log;
    const std::vector<std::pair<uint16_t, juce::String>> changes {
        { 0x101, "transmitChannelChanged" }, { 0x102, "receiveChannelChanged" }, { 0x103, "transmitLabelChanged" },
        { 0x105, "receiveFlowChanged" }, { 0x106, "propertyChanged" },
    };
    // Without a routing connection a change message is logged as an error and reaches no listener.
    for (const auto& change : changes)
        EXPECT_TRUE (handle (cmsBody (change.first, 8)).empty());
    // One error per message in the order of the table, so indexes 0 and 4 are the first and the
    // last.
    EXPECT_EQ (log.errors()[0], "VDanteConmonProcessor->vhandleTX_CHANNEL_CHANGE: Route Device Not Connected :StageA");
    EXPECT_EQ (log.errors()[4], "VDanteConmonProcessor->vhandleTX_PROPERTY_CHANGE: Route Device Not Connected :StageA");
    // A null device is treated like an unconnected one and logged under a substitute name.
    processor->vhandleRX_FLOW_CHANGE (nullptr);
    EXPECT_TRUE (log.contains ("VDanteConmonProcessor->vhandleRX_FLOW_CHANGE: Route Device Not Connected :Unknown Device"));

    // The handler only looks at whether the device has a routing connection.
    stage->routingDevice = reinterpret_cast<dr_device*> (stage);
    // The pointer set above is not a real routing device, so a handler that used more than its
    // being non-null would break this test.
    for (const auto& change : changes)
        EXPECT_EQ (handle (cmsBody (change.first, 8)), (CmsCalls { change.second }));
    // Reset before the device is destroyed, so that nothing takes the borrowed pointer for an open
    // connection.
    stage->routingDevice = nullptr;

    // Identify status, routing ready and unknown types are ignored.
    for (uint16_t type : { (uint16_t) 0x62, (uint16_t) 0x100, (uint16_t) 0x7777 })
        EXPECT_TRUE (handle (cmsBody (type, 8)).empty());
    // The body is null as well, but the missing device is what gets logged, and the call returns.
    processor->vhandleCLOCKING_STATUS (nullptr, 0, nullptr);
    EXPECT_TRUE (log.contains ("VDanteConmonProcessor->vhandleCLOCKING_STATUS: Null ProcessDevice. Abort!"));
}
