/*
 * Checks the table of device families and kinds against the classes it describes. For each kind it
 * creates the proxy and the physical device from the type numbers in the row, then compares their
 * capability bits and their typed answers with the result of a dynamic_cast. Further tests look at
 * proxies made without the table, at the identity each family creates, and at the order in which
 * the families are walked. A new device class usually needs a line in the tables at the top as
 * well as its row.
 */
#include "devices/boreline/VBorelineDSPDeviceProxy.h"
#include "devices/boreline/VBorelineMiniDeviceProxy.h"
#include "devices/boreline/VBorelinePanelDeviceProxy.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/boreline/VBorelineSMDeviceProxy.h"
#include "devices/dante/VDanteDeviceProxy.h"
#include "devices/physical/VDantePhysicalDevice.h"
#include "devices/frame/VDeviceFamilies.h"
#include "devices/grenmoor/VGrenmoorDSPDeviceProxy.h"
#include "devices/ip232/VIP232DeviceProxy.h"
#include "devices/marwen/VMarwenControlDeviceProxy.h"
#include "devices/marwen/VMarwenControllerProxy.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/marwen/VMarwenQDPIODeviceProxy.h"
#include "devices/marwen/VQDPDorinDeviceProxy.h"
#include "model/identity/VBorelineDeviceID.h"
#include "model/identity/VDanteDeviceID.h"
#include "model/identity/VDeviceID.h"
#include "model/identity/VGrenmoorDeviceID.h"
#include "model/identity/VIP232DeviceID.h"
#include "model/identity/VMarwenDeviceID.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

// Callers test a kind's capability bits where they once tested classes: each bit must
// say exactly what the class test said, for the proxies and the physical devices made
// from every row.

namespace
{
// Pairs one capability bit with the class check it must agree with, once for proxies and once for
// physical devices.
struct ClassTest
{
    uint32_t bit;
    bool (*proxyIs) (VDeviceProxy*);
    // May be null where a bit has no matching physical class, and the loop then skips the device
    // half.
    bool (*deviceIs) (VPhysicalDevice*);
};

// Finds the class by trying the casts in turn and falls back to the base name. An identity class
// not listed here reports "VDeviceID" and fails the comparison with its family's row.
juce::String identityClassName (const VDeviceID& identity)
{
    if (dynamic_cast<const VMarwenDeviceID*> (&identity) != nullptr)
        return "VMarwenDeviceID";
    if (dynamic_cast<const VBorelineDeviceID*> (&identity) != nullptr)
        return "VBorelineDeviceID";
    if (dynamic_cast<const VGrenmoorDeviceID*> (&identity) != nullptr)
        return "VGrenmoorDeviceID";
    if (dynamic_cast<const VIP232DeviceID*> (&identity) != nullptr)
        return "VIP232DeviceID";
    if (dynamic_cast<const VDanteDeviceID*> (&identity) != nullptr)
        return "VDanteDeviceID";
    return "VDeviceID";
}

// S is deduced from the pointer type the table asks for, so one template serves both the proxy and
// the device column. A null object gives false.
template <class T, class S>
bool isA (S* object)
{
    return dynamic_cast<T*> (object) != nullptr;
}

// Rows are not exclusive: a cast to a base class also succeeds for its subclasses, so one object
// may need several bits. Each row is checked both ways, bit present and bit absent.
const ClassTest classTests[] = {
    { VDeviceCapability::lineProtocol, isA<VBorelineDeviceProxy>, isA<VBorelinePhysicalDevice> },
    { VDeviceCapability::firstLineProtocol, isA<VMarwenDeviceProxy>, isA<VMarwenPhysicalDevice> },
    { VDeviceCapability::firstLineDSP, isA<VMarwenDSPDeviceProxy>, isA<VMarwenDSPPhysicalDevice> },
    { VDeviceCapability::secondLineDSP, isA<VBorelineDSPDeviceProxy>, isA<VBorelineDSPPhysicalDevice> },
    { VDeviceCapability::wallPanelIO, isA<VMarwenQDPIODeviceProxy>, isA<VMarwenQDPIOPhysicalDevice> },
    { VDeviceCapability::platformDSP, isA<VGrenmoorDSPDeviceProxy>, isA<VGrenmoorDSPPhysicalDevice> },
    { VDeviceCapability::danteDevice, isA<VDanteDeviceProxy>, isA<VDantePhysicalDevice> },
    { VDeviceCapability::serialBridge, isA<VIP232DeviceProxy>, isA<VIP232PhysicalDevice> },
    { VDeviceCapability::siteManager, isA<VBorelineSMDeviceProxy>, isA<VBorelineSMPhysicalDevice> },
    { VDeviceCapability::controlDevice, isA<VMarwenControlDeviceProxy>, isA<VMarwenControlPhysicalDevice> },
    { VDeviceCapability::controller, isA<VMarwenControllerProxy>, nullptr },
};

// The physical devices and managers reach a proxy's class through the proxy's own
// answer; a class that forgot to give it would look like another kind.
struct ClassAnswer
{
    const char* name;
    // Asks the proxy through its virtual answer, where the member below uses the cast. Both
    // results start from the same class pointer before becoming void pointers, so equal objects
    // give equal addresses.
    const void* (*asked) (VDeviceProxy&);
    const void* (*cast) (VDeviceProxy*);
};

// Gives null for a proxy of another class, so comparing the two columns also demands that the
// proxy answers null for what it is not.
template <class T>
const void* castTo (VDeviceProxy* proxy)
{
    return dynamic_cast<T*> (proxy);
}

const ClassAnswer classAnswers[] = {
    { "line", [] (VDeviceProxy& p) -> const void* { return p.VasLineProxy(); }, castTo<VBorelineDeviceProxy> },
    { "second-line DSP", [] (VDeviceProxy& p) -> const void* { return p.VasSecondLineDSPProxy(); }, castTo<VBorelineDSPDeviceProxy> },
    { "first line", [] (VDeviceProxy& p) -> const void* { return p.VasFirstLineProxy(); }, castTo<VMarwenDeviceProxy> },
    { "first-line DSP", [] (VDeviceProxy& p) -> const void* { return p.VasFirstLineDSPProxy(); }, castTo<VMarwenDSPDeviceProxy> },
    { "wall-panel I/O", [] (VDeviceProxy& p) -> const void* { return p.VasWallPanelIOProxy(); }, castTo<VMarwenQDPIODeviceProxy> },
    { "Dante", [] (VDeviceProxy& p) -> const void* { return p.VasDanteProxy(); }, castTo<VDanteDeviceProxy> },
    { "serial bridge", [] (VDeviceProxy& p) -> const void* { return p.VasSerialBridgeProxy(); }, castTo<VIP232DeviceProxy> },
    { "platform DSP", [] (VDeviceProxy& p) -> const void* { return p.VasPlatformDSPProxy(); }, castTo<VGrenmoorDSPDeviceProxy> },
};

/** Each identity answers as the record of exactly its own family. */
void expectIdentityAnswers (VDeviceID& identity)
{
    // For an identity of another family both sides are null, so each line tests the refusal as
    // well as the answer.
    EXPECT_EQ ((const void*) identity.VasSecondLineIdentity(), (const void*) dynamic_cast<VBorelineDeviceID*> (&identity));
    EXPECT_EQ ((const void*) identity.VasFirstLineIdentity(), (const void*) dynamic_cast<VMarwenDeviceID*> (&identity));
    EXPECT_EQ ((const void*) identity.VasPlatformIdentity(), (const void*) dynamic_cast<VGrenmoorDeviceID*> (&identity));
    EXPECT_EQ ((const void*) identity.VasSerialBridgeIdentity(), (const void*) dynamic_cast<VIP232DeviceID*> (&identity));
    EXPECT_EQ ((const void*) identity.VasDanteIdentity(), (const void*) dynamic_cast<VDanteDeviceID*> (&identity));
    const VDeviceID& constant = identity;
    // The const overload has to lead to the same object as the non-const one.
    EXPECT_EQ ((const void*) constant.VasFirstLineIdentity(), (const void*) identity.VasFirstLineIdentity());
}
} // namespace

// Walks the kind rows and creates real objects from each, so a row that names the wrong type
// number, family or capability fails under its own name in the trace.
TEST (VDeviceFamiliesTest, EveryKindsClassesAnswerTheRowAndTheirCapabilitiesMatchTheirClasses)
{
    std::set<int32_t> proxyTypes, deviceTypes;
    for (const auto& kind : VDeviceFamilies::VgetKinds())
    {
        SCOPED_TRACE (kind.name);
        // Insert reports false for a number already present, so two kinds sharing a type number
        // fail here.
        EXPECT_TRUE (proxyTypes.insert (kind.proxyType).second);
        EXPECT_TRUE (deviceTypes.insert (kind.physicalDeviceType).second);

        const auto* family = VDeviceFamilies::VfindFamily (kind.family);
        // An assertion, since the lines below dereference the family. It ends the whole test, not
        // just this round.
        ASSERT_NE (family, nullptr);
        // A kind's bits must be a subset of its family's. With kind bits 0b011 and family bits
        // 0b001 the mask leaves 0b010, which fails.
        EXPECT_EQ (kind.capabilities & ~family->VgetCapabilities(), 0u) << "a kind's bit missing from its family's";
        if (kind.VtakesDante())
            EXPECT_TRUE (family->VtakesDante());

        // The factory takes the identity as a raw pointer, so the unique pointer lets go of it. If
        // the object made is not a device proxy the cast yields null and the next assertion stops
        // the test.
        std::unique_ptr<VDeviceProxy> proxy (
            dynamic_cast<VDeviceProxy*> (VBaseObject::VcreateObject (kind.proxyType, nullptr, family->VnewIdentity().release())));
        ASSERT_NE (proxy, nullptr);
        EXPECT_EQ (proxy->VgetKindTypeID(), kind.proxyType);
        // Compares addresses: the lookup must return this very row, not an equal copy, which is
        // why the loop binds by reference.
        EXPECT_EQ (VDeviceFamilies::VfindKind (*proxy), &kind);
        EXPECT_EQ (proxy->VgetFamily(), kind.family);
        EXPECT_EQ (proxy->VgetCapabilities(), kind.capabilities);

        // The device is given a plain pointer to the proxy. Being declared later it is destroyed
        // first, while that proxy still exists.
        std::unique_ptr<VPhysicalDevice> device (
            dynamic_cast<VPhysicalDevice*> (VBaseObject::VcreateObject (kind.physicalDeviceType, nullptr, proxy.get())));
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->VgetFamily(), kind.family);
        EXPECT_EQ (device->VgetCapabilities(), kind.capabilities);
        EXPECT_EQ (device->VisDantePhysicalDevice(), kind.family == VDeviceFamily::dante);

        for (const auto& test : classTests)
        {
            // Puts the bit in hexadecimal into the trace, since the rows carry no name.
            SCOPED_TRACE (juce::String::toHexString ((int) test.bit).toStdString());
            EXPECT_EQ (proxy->VhasCapability (test.bit), test.proxyIs (proxy.get()));
            if (test.deviceIs != nullptr)
                EXPECT_EQ (device->VhasCapability (test.bit), test.deviceIs (device.get()));
        }
        for (const auto& answer : classAnswers)
            EXPECT_EQ (answer.asked (*proxy), answer.cast (proxy.get())) << answer.name;
    }
}

// Without a kind row the family and bits must come from the class itself, and looking up the kind
// gives null.
TEST (VDeviceFamiliesTest, ProxiesMadeWithoutTheFactoryAnswerByTheirOwnClass)
{
    // Proxies made directly (as the tests and a manager's fallback make them) carry the
    // bits of their own class, not of a kind row.
    VMarwenDeviceProxy firstLine (new VDeviceID());
    EXPECT_EQ (firstLine.VgetFamily(), VDeviceFamily::firstLine);
    EXPECT_TRUE (firstLine.VhasCapability (VDeviceCapability::lineProtocol | VDeviceCapability::firstLineProtocol));
    // The general first-line class must not claim the DSP bit, which belongs to its DSP subclass.
    EXPECT_FALSE (firstLine.VhasCapability (VDeviceCapability::firstLineDSP));
    EXPECT_EQ (VDeviceFamilies::VfindKind (firstLine), nullptr);

    VBorelineDeviceProxy secondLine (new VDeviceID());
    EXPECT_EQ (secondLine.VgetFamily(), VDeviceFamily::secondLine);
    // Compared as a whole value, so any additional bit on the general class fails.
    EXPECT_EQ (secondLine.VgetCapabilities(), (uint32_t) VDeviceCapability::lineProtocol);
    EXPECT_EQ (VDeviceFamilies::VfindKind (secondLine), nullptr);

    // The base proxy accepts a null identity and answers with neutral values: no family, no bits,
    // zero and null.
    VDeviceProxy bare (nullptr);
    EXPECT_EQ (bare.VgetFamily(), VDeviceFamily::none);
    EXPECT_EQ (bare.VgetCapabilities(), 0u);
    EXPECT_EQ (bare.VgetDanteMac1(), 0u);
    EXPECT_EQ (bare.VgetDeviceDefinitionCache(), nullptr);
}

// Checks each family row against itself and its kinds: the identity it makes must be of the class
// it names, and its physical device type must occur in one of its kinds.
TEST (VDeviceFamiliesTest, EachFamilyRowMakesItsOwnIdentityAndNamesItsKindsPhysicalDevice)
{
    std::set<VDeviceFamily> seen;
    for (auto* row : VDeviceFamilies::VgetFamilies())
    {
        SCOPED_TRACE (row->VgetName());
        EXPECT_TRUE (seen.insert (row->VgetFamily()).second);
        EXPECT_EQ (VDeviceFamilies::VfindFamily (row->VgetFamily()), row);
        const auto identity = row->VnewIdentity();
        // The row holds the class name as text, so it is compared with the name found by casting
        // the object just made.
        EXPECT_EQ (identityClassName (*identity), juce::String (row->VgetIdentityType()));
        expectIdentityAnswers (*identity);

        // Set once some kind has both this family and the family's own physical device type.
        // Checking the type alone would accept a kind of a different family.
        bool principalIsAKind = false;
        for (const auto& kind : VDeviceFamilies::VgetKinds())
            principalIsAKind = principalIsAKind || (kind.family == row->VgetFamily() && kind.physicalDeviceType == row->VgetPhysicalDeviceType());
        EXPECT_TRUE (principalIsAKind);
        for (const auto& kind : row->VgetKinds())
            EXPECT_EQ (kind.family, row->VgetFamily()) << kind.name;
    }
    // The value none has no row, so callers must be ready for a null family.
    EXPECT_EQ (VDeviceFamilies::VfindFamily (VDeviceFamily::none), nullptr);
    // A plain identity belongs to no family, so each typed question must answer null.
    VDeviceID own;
    expectIdentityAnswers (own);
}

// Pins the row order, because walks over the table decide the order of starting, stopping and
// reading. Reordering rows changes behaviour even when their contents stay the same.
TEST (VDeviceFamiliesTest, TheWalksKeepTheStartUpAndShutDownOrders)
{
    // The services start (and stop) second line, first line, serial over IP; the
    // managers join their services, leave them and are deleted serial over IP first,
    // then Dante and the lines; the known-device file is read lines before Dante, so
    // that a remembered Dante interface finds its device.
    std::vector<VDeviceFamily> started, read;
    // Element tags must differ between families, as the tag tells whose element is being read.
    std::set<juce::String> tags;
    for (auto* row : VDeviceFamilies::VgetFamilies())
    {
        SCOPED_TRACE (row->VgetName());
        read.push_back (row->VgetFamily());
        if (row->VrunsServiceThread())
            started.push_back (row->VgetFamily());
        const auto identity = row->VnewIdentity();
        EXPECT_TRUE (tags.insert (identity->VgetElementTag()).second) << "two families read one element";
    }
    // Lists exactly the families that run a service thread, in walk order, so adding or dropping a
    // thread fails here too.
    EXPECT_EQ (started, (std::vector<VDeviceFamily> { VDeviceFamily::secondLine, VDeviceFamily::firstLine, VDeviceFamily::serialBridge }));
    // Gives the index of a family within the walk. A family that is absent counts as one past the
    // last.
    const auto position = [&read] (VDeviceFamily family) { return std::find (read.begin(), read.end(), family) - read.begin(); };
    EXPECT_LT (position (VDeviceFamily::secondLine), position (VDeviceFamily::dante));
    EXPECT_LT (position (VDeviceFamily::firstLine), position (VDeviceFamily::dante));

    // The manager order is a separate walk, compared in full, so a new family must be given its
    // place here.
    std::vector<VDeviceFamily> managers;
    for (const auto* row : VDeviceFamilies::VgetFamiliesInManagerOrder())
        managers.push_back (row->VgetFamily());
    EXPECT_EQ (managers, (std::vector<VDeviceFamily> { VDeviceFamily::serialBridge, VDeviceFamily::dante, VDeviceFamily::secondLine,
                                                       VDeviceFamily::firstLine, VDeviceFamily::platform }));
}
