/*
 * Checks the device base class through third-party devices: the address text, the binding to a
 * physical device, and the online, Dante and map queries that depend on it. A device is bound
 * either by an ID found through the shared lookup or by a pointer given at construction; binding
 * enters its faces in the physical device's listener lists, and unbinding must take them out
 * again. The test physical devices have public switches and record registrations and commands, so
 * a case changes a switch and then looks at both sides.
 */
#include "model/devices/VDeviceTestSupport.h"

#include "model/devices/frame/VDeviceMaps.h"

using VBaseDeviceTest = VDeviceTest;

namespace
{
// Without a physical device the result starts unbound. A given one is bound during construction,
// without being entered in the lookup. The caller owns the device.
std::unique_ptr<V3rdPartyDevice> makeDevice (VPhysicalDeviceFace* physicalDevice = nullptr)
{
    return std::unique_ptr<V3rdPartyDevice> (VDeviceTest::VmakeDevice (VTestDevices::thirdParty, nullptr, physicalDevice));
}
} // namespace

TEST_F (VBaseDeviceTest, AddressTextGivesTheMarkedAddressValue)
{
    struct Case { const char* text; uint64_t value; };
    const Case cases[] = {
        { "192.168.1.10", 0x0F000000C0A8010Aull },
        { "10.0.0.1", 0x0F0000000A000001ull },
        { "255.255.255.255", 0x0F000000FFFFFFFFull },
        { "abc", 0x0F00000000000000ull },     // kept, and counts as an address
        { "192.168.1.256", 0x0F00000000000000ull },
        { "1.2.3", 0x0F00000000000000ull },
    };
    auto device = makeDevice();
    ASSERT_NE (device, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Reset for each case, or the flag set by the case before would hide a call that fails to
        // mark the device.
        device->VsetModifiedFlag (false);
        EXPECT_TRUE (device->VsetDeviceAddress (c.text));
        EXPECT_EQ (device->VgetDeviceAddress(), c.text);
        EXPECT_EQ (device->VgetDeviceAddressValue(), c.value);
        EXPECT_TRUE (device->VhasDeviceAddressText());
        EXPECT_TRUE (device->VisModified());
    }

    EXPECT_TRUE (device->VclearDeviceAddress());
    EXPECT_EQ (device->VgetDeviceAddressValue(), 0u);
    EXPECT_FALSE (device->VhasDeviceAddressText());
}

TEST_F (VBaseDeviceTest, EachFaceIsRegisteredOnceAndOnlyWithTheBoundDevice)
{
    VTestPhysicalDevice first (0x1001), second (0x1002);
    first.danteProxy = true;
    second.dantePhysical = true;
    lookup.Vadd (first);
    lookup.Vadd (second);

    auto device = makeDevice();
    ASSERT_TRUE (device->VattachPhysicalDevice (0x1001));
    // Attaching the same ID again must succeed without a second entry in the lists; a doubled face
    // would show as 2.
    ASSERT_TRUE (device->VattachPhysicalDevice (0x1001));
    EXPECT_EQ (first.VregistrationsOf (*device), "1/1/1");
    EXPECT_EQ (device->VgetMappedDeviceID(), 0x1001u);
    EXPECT_TRUE (device->VisBoundToPhysicalDevice());

    // Moving to another physical device takes the faces off the old one first, so notices from it
    // no longer arrive.
    ASSERT_TRUE (device->VattachPhysicalDevice (0x1002));
    EXPECT_EQ (first.VregistrationsOf (*device), "0/0/0");
    EXPECT_EQ (second.VregistrationsOf (*device), "1/1/1");

    // A device without Dante takes only the status face.
    VTestPhysicalDevice plain (0x1003);
    lookup.Vadd (plain);
    ASSERT_TRUE (device->VattachPhysicalDevice (0x1003));
    EXPECT_EQ (second.VregistrationsOf (*device), "0/0/0");
    EXPECT_EQ (plain.VregistrationsOf (*device), "1/0/0");

    // An unknown ID undoes the earlier binding and leaves the device unmapped.
    EXPECT_FALSE (device->VattachPhysicalDevice (0x9999));
    EXPECT_EQ (plain.VregistrationsOf (*device), "0/0/0");
    EXPECT_EQ (device->VgetMappedDeviceID(), 0u);
    EXPECT_EQ (device->VgetBoundPhysicalDevice(), nullptr);
}

// The unit is never added to the lookup, so the binding can only come from the pointer passed in.
// Its ID becomes the mapped ID, but a device just built must not look edited.
TEST_F (VBaseDeviceTest, ConstructionWithADantePhysicalDeviceBindsWithoutMarkingModified)
{
    VTestPhysicalDevice unit (0x2001);
    unit.dantePhysical = true;

    auto device = makeDevice (&unit);
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (unit.VregistrationsOf (*device), "1/1/1");
    EXPECT_EQ (device->VgetMappedDeviceID(), 0x2001u);
    EXPECT_EQ (device->VgetBoundPhysicalDevice(), &unit);
    EXPECT_FALSE (device->VisModified());

    // Deleting the device takes its faces out of every list.
    device.reset();
    EXPECT_TRUE (unit.statusListeners.isEmpty());
    EXPECT_TRUE (unit.danteListeners.isEmpty());
    EXPECT_TRUE (unit.refreshListeners.isEmpty());
}

TEST_F (VBaseDeviceTest, DeletedPhysicalDeviceLeavesNoDanglingBinding)
{
    auto unit = std::make_unique<VTestPhysicalDevice> (0x3001);
    unit->danteProxy = true;
    VTestPhysicalDevice other (0x3002);
    lookup.Vadd (*unit);
    lookup.Vadd (other);

    auto device = makeDevice();
    auto bystander = makeDevice();
    ASSERT_TRUE (device->VattachPhysicalDevice (0x3001));
    ASSERT_TRUE (bystander->VattachPhysicalDevice (0x3002));

    // A removal notice for another physical device changes nothing.
    device->VphysicalDeviceDeleted (&other);
    EXPECT_EQ (device->VgetBoundPhysicalDevice(), unit.get());
    EXPECT_EQ (device->VgetMappedDeviceID(), 0x3001u);

    // The ID leaves the lookup before the object is freed, so no search can still find it.
    // Afterwards both the pointer and the mapped ID must be cleared.
    lookup.Vremove (0x3001);
    unit.reset();
    EXPECT_EQ (device->VgetBoundPhysicalDevice(), nullptr);
    EXPECT_EQ (device->VgetMappedDeviceID(), 0u);
    // The other device is bound elsewhere and must keep its binding.
    EXPECT_EQ (bystander->VgetBoundPhysicalDevice(), &other);

    // Nothing below may reach the freed device.
    EXPECT_FALSE (device->VisDeviceOnline());
    EXPECT_EQ (device->VgetDanteDeviceIp (0), 0u);
    device->VsendDeviceIdentify();
    // Detaching with nothing bound counts as success, so callers need not ask first.
    EXPECT_TRUE (device->VdetachPhysicalDevice());
}

TEST_F (VBaseDeviceTest, DanteFacesLeaveTheListsAfterTheDanteProxyWentAway)
{
    VTestPhysicalDevice unit (0x3101);
    unit.danteProxy = true;
    lookup.Vadd (unit);
    auto device = makeDevice();
    ASSERT_TRUE (device->VattachPhysicalDevice (0x3101));
    ASSERT_EQ (unit.VregistrationsOf (*device), "1/1/1");

    // The proxy goes away between attach and detach. A detach that asked whether the unit has
    // Dante now would skip the Dante faces and leave them in the lists.
    unit.danteProxy = false;
    EXPECT_TRUE (device->VdetachPhysicalDevice());
    EXPECT_EQ (unit.VregistrationsOf (*device), "0/0/0");
}

TEST_F (VBaseDeviceTest, OnlineNeedsAMappedBoundDeviceWithAnOnlineProxy)
{
    VTestPhysicalDevice unit (0x4001);
    unit.proxyOnline = true;
    lookup.Vadd (unit);
    auto device = makeDevice();
    EXPECT_FALSE (device->VisDeviceOnline());
    EXPECT_FALSE (device->VisDeviceOnlineCached());

    ASSERT_TRUE (device->VattachPhysicalDevice (0x4001));
    EXPECT_TRUE (device->VisDeviceOnline());
    EXPECT_TRUE (device->VisDeviceOnlineCached());

    // The unit's own online state does not stand in for a missing proxy.
    unit.hasProxy = false;
    unit.ownOnline = true;
    EXPECT_FALSE (device->VisDeviceOnline());
    EXPECT_FALSE (device->VisDeviceOnlineCached());

    // Unbound, the cached answer is the one seen last.
    unit.hasProxy = true;
    // This call is needed for the step after it: it brings the cached answer from false back to
    // true while still bound. After the detach the cached answer stays true, while the live query
    // says false.
    EXPECT_TRUE (device->VisDeviceOnlineCached());
    device->VdetachPhysicalDevice();
    EXPECT_TRUE (device->VisDeviceOnlineCached());
    EXPECT_FALSE (device->VisDeviceOnline());

    // Bound through construction to a device whose proxy reports ID 0: not online.
    VTestPhysicalDevice noID (0);
    noID.proxyOnline = true;
    auto constructed = makeDevice (&noID);
    EXPECT_EQ (constructed->VgetBoundPhysicalDevice(), &noID);
    EXPECT_FALSE (constructed->VisDeviceOnline());
}

// Unbound, each query gives a fixed answer: address 0, muted, clock state 6 and an empty name. The
// binding is tested before the interface number, so even the invalid number 2 logs no error there.
TEST_F (VBaseDeviceTest, DanteQueriesCheckTheInterfaceNumberOnlyWhenBound)
{
    auto device = makeDevice();
    EXPECT_EQ (device->VgetDanteDeviceIp (2), 0u);
    EXPECT_TRUE (device->VgetDanteTransmitChannelMuteState (0));
    EXPECT_EQ (device->VgetDanteClockSyncState(), 6);
    EXPECT_EQ (device->VgetDanteDeviceName(), "");
    EXPECT_TRUE (log->VgetErrors().isEmpty());

    VTestPhysicalDevice unit (0x5001);
    unit.danteProxy = true;
    // Addresses are held with the first number in the highest byte: C0A80102 is 192.168.1.2.
    unit.danteIp[0] = 0xC0A80102;
    unit.danteIp[1] = 0xC0A80202;
    lookup.Vadd (unit);
    ASSERT_TRUE (device->VattachPhysicalDevice (0x5001));

    EXPECT_EQ (device->VgetDanteDeviceIp (0), 0xC0A80102u);
    EXPECT_EQ (device->VgetDanteDeviceIp (1), 0xC0A80202u);
    EXPECT_EQ (device->VgetDanteDeviceIp (2), 0u);
    EXPECT_EQ (device->VgetDanteDeviceSubnetMask (-1), 0u);
    EXPECT_FALSE (device->VgetDanteInterfaceOnline (7));
    // The whole log is compared, so this also shows that the valid interfaces 0 and 1 logged
    // nothing. Each invalid number, negative ones included, adds one line naming the query and the
    // number.
    EXPECT_EQ (log->VgetErrors(), juce::StringArray ({ "VBaseDevice->VgetDanteDeviceIp: Invalid interface Number 2",
                                                      "VBaseDevice->VgetDanteDeviceSubnetMask: Invalid interface Number -1",
                                                      "VBaseDevice->VgetDanteInterfaceOnline: Invalid interface Number 7" }));
    EXPECT_FALSE (device->VgetDanteTransmitChannelMuteState (0));
    EXPECT_EQ (device->VgetDanteClockSyncState(), 3);
}

TEST_F (VBaseDeviceTest, DanteCommandsReachOnlyADanteCapableDevice)
{
    VTestPhysicalDevice plain (0x6001), dante (0x6002);
    dante.danteProxy = true;
    lookup.Vadd (plain);
    lookup.Vadd (dante);

    // One call of each command, so that the same five can be sent unbound, to a plain device and
    // to a Dante device.
    auto sendAll = [] (VBaseDevice& d)
    {
        d.VconfigSetDeviceTransmitChannelLabel (1, "L");
        d.VconfigConnectDeviceReceiveChannel (2, "Out 3", "Stage");
        d.VconfigDanteUnicastPerformance (250, 0);
        d.VsetDanteUpdateFlag (0);
        d.VsendDeviceIdentify();
    };

    auto device = makeDevice();
    sendAll (*device);
    ASSERT_TRUE (device->VattachPhysicalDevice (0x6001));
    sendAll (*device);
    EXPECT_TRUE (plain.commands.isEmpty());

    ASSERT_TRUE (device->VattachPhysicalDevice (0x6002));
    sendAll (*device);
    // Exactly one set arrives, in call order: the commands sent earlier were dropped and not held
    // back for the next binding.
    EXPECT_EQ (dante.commands, juce::StringArray ({ "label 1 L", "connect 2 Out 3@Stage", "unicast 250 0", "flag 0", "identify" }));
}

TEST_F (VBaseDeviceTest, DantePhysicalDeviceIsNotGivenForAFirstLineProxy)
{
    VTestPhysicalDevice card (0x7001), dante (0x7002);
    card.danteProxy = true;
    card.firstLineProxy = true;
    dante.dantePhysical = true;
    lookup.Vadd (card);
    lookup.Vadd (dante);

    auto device = makeDevice();
    // Starts as a valid pointer to show that a refused call sets it to null and does not leave the
    // old value.
    VPhysicalDeviceFace* found = &card;
    EXPECT_FALSE (device->VgetDantePhysicalDevice (found));
    EXPECT_EQ (found, nullptr);

    // The two queries differ here: a first-line proxy counts as having Dante, yet its physical
    // device is not handed out.
    ASSERT_TRUE (device->VattachPhysicalDevice (0x7001));
    EXPECT_TRUE (device->VhasDantePhysicalDevice());
    EXPECT_FALSE (device->VgetDantePhysicalDevice (found));

    ASSERT_TRUE (device->VattachPhysicalDevice (0x7002));
    EXPECT_TRUE (device->VgetDantePhysicalDevice (found));
    EXPECT_EQ (found, &dante);
}

// Both devices have an address text and are bound to the same unit; only their type differs. The
// control device is entered with its marked address value, the other with the mapped ID 0x8001.
// The maps are keyed by object ID, hence 11 and 12.
TEST_F (VBaseDeviceTest, DeviceMapsTakeTheAddressOnlyForControlMappedDevices)
{
    VTestPhysicalDevice unit (0x8001);
    lookup.Vadd (unit);
    std::unique_ptr<V3rdPartyDevice> controlled (VmakeDevice (VTestDevices::controlDevice));
    std::unique_ptr<V3rdPartyDevice> mapped (VmakeDevice (VTestDevices::configDevice));
    ASSERT_NE (controlled, nullptr);
    ASSERT_NE (mapped, nullptr);
    controlled->VsetObjectID (11);
    mapped->VsetObjectID (12);
    controlled->VsetDeviceAddress ("10.0.0.2");
    ASSERT_TRUE (controlled->VattachPhysicalDevice (0x8001));
    mapped->VsetDeviceAddress ("10.0.0.3");
    ASSERT_TRUE (mapped->VattachPhysicalDevice (0x8001));

    VDeviceMaps maps;
    maps.VaddDevice (*controlled);
    maps.VaddDevice (*mapped);
    EXPECT_EQ (maps.deviceAddresses[11], 0x0F0000000A000002ull);
    EXPECT_EQ (maps.deviceAddresses[12], 0x8001u);
    // The count has to come before the index operator, which adds a null entry for a missing key
    // and would make the next check pass by itself.
    EXPECT_EQ (maps.keyAttributes.count (11), 1u);
    EXPECT_EQ (maps.keyAttributes[11], nullptr);
    EXPECT_TRUE (maps.dspDeviceAddresses.empty()); // no DSP devices among them
    EXPECT_TRUE (maps.dspTypes.empty());
}
