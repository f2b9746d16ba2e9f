/*
 * Exercises the process-wide list of Dante devices and the device records it hands out. The list
 * is a single shared instance, so the fixture deletes it before and after each test, and temporary
 * IDs start again from the same value. The tests follow how names and IDs are claimed and
 * released, which setters report a change, and how repeated ticks reopen a device whose open never
 * finishes. The last of these works with a real library environment and has to take it down itself
 * in a fixed order.
 */
#include "dante/VDanteProcessDevice.h"
#include "dante/VDanteProcessDeviceList.h"
#include "dante/library/dapi/dapi_env.h"
#include "dante/library/dr/dr_device.h"
#include "dante/library/dr/dr_devices.h"

#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>

class VDanteProcessDeviceListTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        VDanteProcessDeviceList::VdeleteInstance();
    }

    void TearDown() override
    {
        // Runs in the reverse order of SetUp, so the list is gone before the base fixture cleans
        // up.
        VDanteProcessDeviceList::VdeleteInstance();
        VTempDataFolder::TearDown();
    }

    VDanteProcessDeviceList& list() { return VDanteProcessDeviceList::VgetInstance(); }
};

namespace
{
    // 2^48 is the first value that does not fit in 48 bits. An ID made from a six-byte MAC address
    // is at most 2^48 - 1, so it cannot equal a temporary one.
    constexpr uint64_t danteFirstTemporaryID = (uint64_t) 1 << 48;
}

TEST_F (VDanteProcessDeviceListTest, SecondDeviceOfAListedNameIsRefused)
{
    VLogCapture log;
    auto* first = list().VcreateProcessDevice ("StageA");
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->deviceID, danteFirstTemporaryID);
    EXPECT_EQ (first->clockSyncState, 6);
    EXPECT_EQ (first->reopenAttemptsLeft, 5);
    EXPECT_EQ (first->pingRetriesLeft, -1);

    EXPECT_EQ (list().VcreateProcessDevice ("StageA"), nullptr);
    // The logged ID is one above the first device's: the refused call had already drawn the next
    // temporary ID when the name clash was found.
    EXPECT_TRUE (log.contains ("VDanteProcessDeviceList->VcreateProcessDevice: Device name StageA or Device ID:"
                               + juce::String (danteFirstTemporaryID + 1) + " already exists!"));
    EXPECT_EQ (list().VgetProcessDevice ("StageA"), first);
    EXPECT_EQ (first->deviceID, danteFirstTemporaryID);
    EXPECT_EQ (list().VgetNumberOfDevices(), 1);
    EXPECT_EQ (list().VgetProcessDevice ("StageB"), nullptr);
}

TEST_F (VDanteProcessDeviceListTest, TemporaryIDsAreGivenBackAndMacIDsAreNot)
{
    auto* a = list().VcreateProcessDevice ("A");
    auto* b = list().VcreateProcessDevice ("B");
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    // Copied now so that nothing has to be read through `a` once the device is destroyed.
    const uint64_t idA = a->deviceID;

    // A destroyed temporary ID is the next one given.
    list().VdestroyProcessDevice ("A");
    EXPECT_EQ (list().VgetProcessDeviceByID (idA), nullptr);
    auto* c = list().VcreateProcessDevice ("C");
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->deviceID, idA);

    // Temporary -> MAC releases the temporary ID; MAC -> MAC releases nothing.
    const uint64_t idB = b->deviceID;
    list().VchangeProcessDeviceID ("B", 0x001dc1000001ull);
    EXPECT_EQ (list().VgetProcessDeviceByID (0x001dc1000001ull), b);
    EXPECT_EQ (list().VgetProcessDeviceByID (idB), nullptr);
    list().VchangeProcessDeviceID ("B", 0x001dc1000002ull);
    EXPECT_EQ (list().VgetProcessDeviceByID (0x001dc1000001ull), nullptr);
    auto* d = list().VcreateProcessDevice ("D");
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->deviceID, idB);
    auto* e = list().VcreateProcessDevice ("E");
    ASSERT_NE (e, nullptr);
    // Had the MAC ID that B gave up in its second change gone back to the pool, E could have
    // received it here.
    EXPECT_TRUE (VDanteProcessDeviceList::VisTemporaryID (e->deviceID));

    // Destroying the MAC-identified device gives nothing back to the temporary range.
    list().VdestroyProcessDevice ("B");
    EXPECT_EQ (list().VgetProcessDeviceByID (0x001dc1000002ull), nullptr);
    // A returned MAC ID would be below 2^48 and so smaller than E's temporary ID; the comparison
    // would then fail.
    EXPECT_GT (list().VcreateProcessDevice ("F")->deviceID, e->deviceID);
}

TEST_F (VDanteProcessDeviceListTest, UnknownNamesAreLogged)
{
    VLogCapture log;
    list().VdestroyProcessDevice ("Ghost");
    list().VchangeProcessDeviceID ("Ghost", 5);
    // The complete error list is compared, so each call must log exactly one error, in this order.
    EXPECT_EQ (log.errors(), (juce::StringArray { "VDanteProcessDeviceList->VdestroyProcessDevice: Device Name not found :Ghost",
                                                  "VDanteProcessDeviceList->VchangeProcessDeviceID: Device Name not found :Ghost" }));
}

TEST_F (VDanteProcessDeviceListTest, UpdatesStoreOnlyDifferencesAndRefuseBadIndexes)
{
    VLogCapture log;
    VDanteProcessDevice device;

    EXPECT_TRUE (device.VupdateTransmitChannelInfo (127, 48000, 1, 0));
    EXPECT_FALSE (device.VupdateTransmitChannelInfo (127, 48000, 1, 0));
    // Only the last argument differs from the stored values, and one changed value is enough to
    // report a change. Index 127 is the last one accepted.
    EXPECT_TRUE (device.VupdateTransmitChannelInfo (127, 48000, 1, 1));
    EXPECT_EQ (device.transmitMuted[127], 1);

    EXPECT_FALSE (device.VupdateTransmitChannelInfo (128, 96000, 0, 0));
    EXPECT_FALSE (device.VupdateReceiveChannelName (-1, "x"));
    EXPECT_TRUE (log.contains ("VDanteProcessDevice->VupdateTransmitChannelInfo: Invalid Out Channel 128"));
    EXPECT_TRUE (log.contains ("VDanteProcessDevice->VupdateReceiveChannelName: Invalid Input Channel -1"));

    EXPECT_TRUE (device.VupdateTransmitChannelName (0, "Out 1", ""));
    // The name is the same as before; the new label alone makes this a change.
    EXPECT_TRUE (device.VupdateTransmitChannelName (0, "Out 1", "Vox"));
    EXPECT_FALSE (device.VupdateTransmitChannelName (0, "Out 1", "Vox"));

    const uint8_t mac[] = { 0, 0x1d, 0xc1, 1, 2, 3 };
    EXPECT_TRUE (device.VsetDanteDeviceInterfaceMac (1, mac));
    EXPECT_FALSE (device.VsetDanteDeviceInterfaceMac (1, mac));
    EXPECT_FALSE (device.VsetDanteDeviceInterfaceIP (2, 0x0100007f));
    EXPECT_TRUE (log.contains ("VDanteProcessDevice->VsetDanteDeviceInterfaceIP: Invalid interface Number 2"));
    // The refused index 2 must not have written into either of the two valid interfaces, 0 and 1.
    EXPECT_EQ (device.ipAddress, (VDanteProcessDevice::PerInterface<uint32_t> { 0, 0 }));

    EXPECT_TRUE (device.VsetAvailableSampleRates ({ 44100, 48000 }));
    EXPECT_FALSE (device.VsetAvailableSampleRates ({ 44100, 48000 }));
    EXPECT_TRUE (device.VsetAvailableSampleRates ({ 44100 }));
    EXPECT_EQ (device.availableSampleRates.size(), 1);
    // 6 is the value a new device starts with, so setting it changes nothing.
    EXPECT_FALSE (device.VsetClockSyncState (6));
    EXPECT_TRUE (device.VsetManufacturerName ("Maker"));
}

TEST_F (VDanteProcessDeviceListTest, PendingUpdateRequestIsClearedOnlyByItsOwnId)
{
    VDanteProcessDevice device;
    // Pointer-sized: a request handle above 32 bits must survive.
    const uintptr_t request = sizeof (uintptr_t) > 4 ? (uintptr_t) 0x7f0012345678ull : (uintptr_t) 0x12345678u;
    EXPECT_FALSE (device.VhasPendingUpdateRequest());
    device.VsetPendingUpdateRequest (request);
    // An ID that does not match leaves the stored one in place, so the result of an earlier
    // request cannot clear a later one.
    device.VclearPendingUpdateRequest (request + 8);
    EXPECT_EQ (device.VgetPendingUpdateRequest(), request);
    device.VclearPendingUpdateRequest (request);
    EXPECT_FALSE (device.VhasPendingUpdateRequest());
}

TEST_F (VDanteProcessDeviceListTest, StalledOpenIsReopenedOnTheSeventhTickFiveTimes)
{
    dapi_env* env = nullptr;
    dr_devices* routing = nullptr;
    ASSERT_EQ (dapi_env_new (&env), AUD_SUCCESS);
    ASSERT_EQ (dr_devices_new (env, &routing), AUD_SUCCESS);

    auto* device = list().VcreateProcessDevice ("StageA");
    ASSERT_NE (device, nullptr);
    // Puts the device into the state the retry looks for: a routing device is present and its open
    // is still pending. The lambda must return void, because ASSERT_EQ leaves it with a plain
    // return.
    auto open = [routing] (VDanteProcessDevice& d) {
        dr_device* opened = nullptr;
        ASSERT_EQ (dr_device_new (routing, d.name.toRawUTF8(), &opened), AUD_SUCCESS);
        d.routingDevice = opened;
        d.routingOpenPending = 1;
    };
    open (*device);

    std::vector<int> reopenTicks;
    // Declared outside the loop because the reopen callback captures it by reference and records
    // the tick at which it was called.
    int tick = 0;
    list().VsetReopenFunction ([&] (VDanteProcessDevice& d) {
        reopenTicks.push_back (tick);
        open (d);
    });

    // Five reopens at seven ticks each end at tick 35. Going on to 60 would expose a sixth one at
    // 42.
    for (tick = 1; tick <= 60; ++tick)
        list().VretryStalledRoutingDevices();

    EXPECT_EQ (reopenTicks, (std::vector<int> { 7, 14, 21, 28, 35 }));
    EXPECT_EQ (device->reopenAttemptsLeft, 0);

    // A device whose open finished takes no part.
    auto* other = list().VcreateProcessDevice ("StageB");
    open (*other);
    // The open is still marked as pending, so it is this flag alone that keeps the device out of
    // the retry.
    other->routingCapable = 1;
    for (int i = 0; i < 10; ++i)
        list().VretryStalledRoutingDevices();
    EXPECT_EQ (other->openWaitTicks, 0);

    // The list goes first, since its reopen function refers to this test's locals and its devices
    // point to routing devices. Then the routing devices still open are released, and only after
    // that are their container and the environment deleted.
    list().VdeleteInstance();
    while (routing->open.first != nullptr)
        dr_devices_release_device (routing, routing->open.first);
    EXPECT_EQ (dr_devices_delete (routing), AUD_SUCCESS);
    EXPECT_EQ (dapi_env_delete (env), AUD_SUCCESS);
}
