#include "VProxyTestSupport.h"
#include "support/VTestFiles.h"

#include "core/VXmlEnvelope.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/dante/VDanteDeviceProxy.h"
#include "devices/physical/VDantePhysicalDevice.h"
#include "model/identity/VIP232DeviceID.h"
#include "model/devices/frame/VBoundDeviceIDs.h"
#include "devices/boreline/VBorelineDeviceProxy.h"
#include "core/VEmbeddedResources.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/marwen/VMarwenQDPIODeviceProxy.h"
#include "devices/marwen/VQDPDorinDeviceProxy.h"
#include "model/identity/VBorelineDeviceID.h"
#include "model/identity/VGrenmoorDeviceID.h"
#include "devices/grenmoor/VGrenmoorDSPDeviceProxy.h"
#include "support/VLogCapture.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>
#include <sys/stat.h>

namespace
{
struct VRecordingDeviceListener : VPhysicalDeviceListener
{
    void VphysicalDeviceAdded (VPhysicalDevice* d) override   { calls.add ("added " + juce::String::toHexString ((juce::int64) d->VgetDeviceID())); }
    void VphysicalDeviceRemoved (VPhysicalDevice* d) override { calls.add ("removed " + juce::String::toHexString ((juce::int64) d->VgetDeviceID())); }
    void VphysicalDeviceUpdated (VPhysicalDevice* d) override { calls.add ("updated " + juce::String::toHexString ((juce::int64) d->VgetDeviceID())); }
    juce::StringArray calls;
};

constexpr uint64_t hallID = 0x001122334455ull;
constexpr uint64_t danteCardMac = 0x00AABB000001ull;
} // namespace

class VPhysicalDeviceManagerTest : public VProxyTest
{
protected:
    VPhysicalDeviceManager* registerManager()
    {
        auto* manager = VPhysicalDeviceManager::VgetInstance();
        manager->VaddPhysicalDeviceListener (&listener);
        manager->VaddPhysicalDeviceRemovalListener (&listener);
        manager->VregisterWithProxyManagers();
        return manager;
    }

    /** The first-line DSP "Hall" whose Dante card reports `danteCardMac`. */
    void announceHall (bool online)
    {
        auto identity = firstLineIdentity (hallID, "Hall");
        uint8_t mac[6];
        VUtility::VsetMACAddressBytes (danteCardMac, mac);
        std::memcpy (identity->VgetDanteInterface (0).mac, mac, 6);
        VMarwenDeviceProxyManager::VgetInstance()->VDeviceInfoReceived ((juce::int64) hallID, *identity, online, false);
    }

    void announceDante (uint64_t id, const juce::String& name, uint64_t mac, const juce::String& productType)
    {
        auto identity = danteIdentity (id, name, mac, productType);
        VDanteDeviceProxyManager::VgetInstance()->VaddDeviceFromDeviceID (id, *identity);
    }

    /** The first line's manager on the clock `now`, holding at most 2 answered devices;
        the call returned answers for an ID from 127.0.0.2 (false when its answer is
        not taken). */
    std::function<bool (uint64_t)> answeringUnderATotalOfTwo (int64_t& now)
    {
        auto* proxies = VMarwenDeviceProxyManager::VgetInstance();
        proxies->VsetClock ([&now] { return now; });
        proxies->VgetAdmission().VsetAnsweredTotal (2);
        return [proxies, address = VUtility::VgetIPAddressValue ("127.0.0.2")] (uint64_t id)
        {
            if (! proxies->VtakeAnswer (id, address))
                return false;
            proxies->VDeviceInfoReceived ((juce::int64) id, *firstLineIdentity (id, "Unit " + juce::String ((int) (id & 0xff))),
                                          true, false);
            return true;
        };
    }

    /** The device list with every change written (the manager writes them together). */
    juce::String deviceList() const
    {
        auto* manager = VPhysicalDeviceManager::VgetInstance();
        manager->VflushDeviceList();
        return manager->VgetDeviceListFile().loadFileAsString();
    }

    VRecordingDeviceListener listener;
};

TEST_F (VPhysicalDeviceManagerTest, ANewProxyMakesADeviceToldOfOnTheMessageThreadAndRemembered)
{
    auto* manager = registerManager();
    announceHall (true);

    auto* device = manager->VgetPhysicalDevice (hallID);
    ASSERT_NE (device, nullptr);
    EXPECT_NE (dynamic_cast<VMarwenDSPPhysicalDevice*> (device), nullptr);
    EXPECT_EQ (device->VgetNetworkViewGUIObjectID(), 410008);
    EXPECT_EQ (VPhysicalDeviceLookup::VgetPhysicalDevice (hallID), device);

    // Added devices are told of when "P" is delivered on the message thread.
    EXPECT_TRUE (listener.calls.isEmpty());
    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return ! listener.calls.isEmpty(); }, 2000));
    EXPECT_EQ (listener.calls, juce::StringArray ({ "added 1122334455" }));

    const auto file = manager->VgetDeviceListFile();
    EXPECT_TRUE (deviceList().contains ("<DEVICE_MARWEN"));
    EXPECT_TRUE (deviceList().contains ("NAME=\"Hall\""));
    struct stat info {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    EXPECT_FALSE (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "temp_*").size() > 0);
}

TEST_F (VPhysicalDeviceManagerTest, ARememberedListKeepsKnownDevicesAndEveryOtherEntryWhenRewritten)
{
    VLogCapture log (4);
    juce::MemoryOutputStream xml;
    VUtility::VwriteXMLHeader (xml, 4);
    xml << "\n<DEVICES>"
        << "\n<DEVICE_MARWEN ID=\"" << juce::String ((juce::int64) hallID) << "\" NAME=\"Hall\" MODEL_NAME=\"" << proxyTestModel
        << "\" PASSWORD0=\"s3cr3t-pass\" LOCAL_PASS=\"s3cr3t-pass\"></DEVICE_MARWEN>"
        << "\n<DEVICE_MARWEN ID=\"77\" NAME=\"Gone\" MODEL_NAME=\"NO_SUCH_MODEL\"></DEVICE_MARWEN>"
        << "\n<DEVICE_GRENMOOR ID=\"88\" NAME=\"Platform\" MODEL_NAME=\"X\"></DEVICE_GRENMOOR>"
        << "\n<DEVICE_BORELINE ID=\"99\" NAME=\"Panel\" MODEL_NAME=\"MARWEN_CONTROL\"></DEVICE_BORELINE>"
        << "\n<DEVICE_BORELINE ID=\"111\" NAME=\"Stage\" MODEL_NAME=\"BDP-1208M\" PASSWORD0=\"stage-pw\"></DEVICE_BORELINE>"
        << "\n<DEVICE_BORELINE ID=\"112\" NAME=\"Wall\" MODEL_NAME=\"BWP-K1S4M\" PASSWORD0=\"wall-pw\"></DEVICE_BORELINE>"
        << "\n<DEVICE_BORELINE ID=\"113\" NAME=\"Gone too\" MODEL_NAME=\"NO_SUCH_PANEL\"></DEVICE_BORELINE>"
        << "\n<DEVICE_IP232 ID=\"101\" NAME=\"Bridge\" MODEL_NAME=\"ETH-232\"></DEVICE_IP232>"
        << "\n</DEVICES>";
    VUtility::VwriteXMLFooter (xml);
    const auto file = VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("Devices.xml");
    ASSERT_TRUE (VTestFiles::Vwrite (file, xml.getData(), xml.getDataSize()));

    auto* manager = registerManager();
    auto* hall = manager->VgetPhysicalDevice (hallID);
    ASSERT_NE (hall, nullptr);
    EXPECT_FALSE (hall->VisDeviceOnline());
    EXPECT_NE (manager->VgetPhysicalDevice (101), nullptr);
    EXPECT_NE (manager->VgetPhysicalDevice (111), nullptr);
    EXPECT_NE (dynamic_cast<VBorelineMiniPhysicalDevice*> (manager->VgetPhysicalDevice (112)), nullptr);
    EXPECT_EQ (manager->VgetDeviceCount(), 4);

    // Entries that became no device are written back as they were read.
    const auto text = deviceList();
    EXPECT_TRUE (text.contains ("NAME=\"Hall\""));
    EXPECT_TRUE (text.contains ("PASSWORD0=\"s3cr3t-pass\""));
    EXPECT_TRUE (text.contains ("<DEVICE_IP232"));
    EXPECT_TRUE (text.contains ("<DEVICE_GRENMOOR ID=\"88\" NAME=\"Platform\" MODEL_NAME=\"X\""));
    EXPECT_TRUE (text.contains ("<DEVICE_BORELINE ID=\"99\" NAME=\"Panel\" MODEL_NAME=\"MARWEN_CONTROL\""));
    EXPECT_TRUE (text.contains ("<DEVICE_MARWEN ID=\"77\" NAME=\"Gone\" MODEL_NAME=\"NO_SUCH_MODEL\""));
    EXPECT_TRUE (text.contains ("PASSWORD0=\"wall-pw\""));
    EXPECT_EQ (text.indexOf ("NAME=\"Wall\""), text.lastIndexOf ("NAME=\"Wall\"")) << "written once";
    EXPECT_TRUE (text.contains ("<DEVICE_BORELINE ID=\"113\" NAME=\"Gone too\" MODEL_NAME=\"NO_SUCH_PANEL\""));
    EXPECT_TRUE (text.contains ("PASSWORD0=\"stage-pw\""));
    EXPECT_EQ (manager->VgetKeptEntryCount(), 4);
    EXPECT_FALSE (log.contains ("s3cr3t-pass"));
    EXPECT_FALSE (log.contains ("wall-pw"));

    // An empty file is ignored.
    VPhysicalDeviceManager::VdeleteInstance();
    VMarwenDeviceProxyManager::VdeleteInstance();
    VBorelineDeviceProxyManager::VdeleteInstance();
    ASSERT_TRUE (VTestFiles::VwriteText (file, ""));
    EXPECT_EQ (registerManager()->VgetDeviceCount(), 0);
}

TEST_F (VPhysicalDeviceManagerTest, AKeptEntryWithAnElementAfterTextIsWrittenBackWithoutCrashing)
{
    // The one-line writer of the window library writes a null line break for an element
    // that follows a text; such an entry, read from a damaged or hand-edited file, took
    // the process down at the next write of the list.
    juce::MemoryOutputStream xml;
    VUtility::VwriteXMLHeader (xml, 4);
    xml << "\n<DEVICES>"
        << "\n<DEVICE_GRENMOOR ID=\"88\" NAME=\"Platform\" MODEL_NAME=\"X\">note<INNER A=\"1\"><DEEP/></INNER>tail</DEVICE_GRENMOOR>"
        << "\n<DEVICE_GRENMOOR ID=\"89\" NAME=\"Plain\" MODEL_NAME=\"X\"><INNER A=\"2\"><DEEP/></INNER></DEVICE_GRENMOOR>"
        << "\n</DEVICES>";
    VUtility::VwriteXMLFooter (xml);
    const auto file = VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("Devices.xml");
    ASSERT_TRUE (VTestFiles::Vwrite (file, xml.getData(), xml.getDataSize()));

    auto* manager = registerManager();
    EXPECT_EQ (manager->VgetKeptEntryCount(), 2);
    announceHall (true);
    const auto text = deviceList();
    EXPECT_TRUE (text.contains ("NAME=\"Hall\""));
    // The ordinary entry keeps its bytes; the other keeps its texts and elements.
    EXPECT_TRUE (text.contains ("<DEVICE_GRENMOOR ID=\"89\" NAME=\"Plain\" MODEL_NAME=\"X\"><INNER A=\"2\"><DEEP/></INNER></DEVICE_GRENMOOR>"));
    auto reread = juce::parseXML (text);
    ASSERT_NE (reread, nullptr);
    auto* devicesElement = reread->getChildByName ("DEVICES");
    ASSERT_NE (devicesElement, nullptr);
    auto* mixed = devicesElement->getChildByAttribute ("ID", "88");
    ASSERT_NE (mixed, nullptr);
    EXPECT_EQ (mixed->getAllSubText(), "notetail");
    ASSERT_NE (mixed->getChildByName ("INNER"), nullptr);
    EXPECT_EQ (mixed->getChildByName ("INNER")->getStringAttribute ("A"), "1");
    EXPECT_NE (mixed->getChildByName ("INNER")->getChildByName ("DEEP"), nullptr);
}

TEST_F (VPhysicalDeviceManagerTest, RememberedDevicesOfEveryKindSurviveAStartANewDeviceAndAShutDown)
{
    // A second-line processor remembered by the second line's own model name and a
    // control device, beside a first-line DSP processor.
    constexpr uint64_t stageID = 0x00AABBCC0001ull;
    juce::MemoryOutputStream xml;
    VUtility::VwriteXMLHeader (xml, 4);
    xml << "\n<DEVICES>"
        << "\n<DEVICE_MARWEN ID=\"" << juce::String ((juce::int64) hallID) << "\" NAME=\"Hall\" MODEL_NAME=\"" << proxyTestModel
        << "\"></DEVICE_MARWEN>"
        << "\n<DEVICE_BORELINE ID=\"500\" NAME=\"Rack\" MODEL_NAME=\"BDP-1208\" PASSWORD0=\"rack-pass\" LOCAL_PASS=\"rack-pass\"></DEVICE_BORELINE>"
        << "\n<DEVICE_MARWEN ID=\"600\" NAME=\"Lobby\" MODEL_NAME=\"MTC-10\" PASSWORD0=\"lobby-pass\"></DEVICE_MARWEN>"
        << "\n</DEVICES>";
    VUtility::VwriteXMLFooter (xml);
    const auto file = VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("Devices.xml");
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        out.write (xml.getData(), xml.getDataSize());
    }

    const auto entriesIn = [] (const juce::String& text)
    {
        juce::StringArray names;
        for (const auto& line : juce::StringArray::fromLines (text))
            if (line.startsWith ("<DEVICE_"))
                names.add (line.fromFirstOccurrenceOf ("NAME=\"", false, false).upToFirstOccurrenceOf ("\"", false, false));
        return names;
    };

    // A start, then a device found: each rewrite keeps the three, in ID order.
    auto* manager = registerManager();
    ASSERT_NE (manager->VgetPhysicalDevice (hallID), nullptr);
    EXPECT_NE (dynamic_cast<VBorelineDSPPhysicalDevice*> (manager->VgetPhysicalDevice (500)), nullptr);
    // A touch-screen controller of the first line is the first line's touch controller.
    EXPECT_NE (dynamic_cast<VQuenbyPhysicalDevice*> (manager->VgetPhysicalDevice (600)), nullptr);
    EXPECT_EQ (manager->VgetDeviceCount(), 3);
    EXPECT_EQ (manager->VgetKeptEntryCount(), 0);
    EXPECT_EQ (entriesIn (deviceList()), juce::StringArray ({ "Rack", "Lobby", "Hall" }));
    VMarwenDeviceProxyManager::VgetInstance()->VDeviceInfoReceived ((juce::int64) stageID, *firstLineIdentity (stageID, "Stage"),
                                                                    true, false);
    EXPECT_EQ (manager->VgetDeviceCount(), 4);
    EXPECT_EQ (entriesIn (deviceList()), juce::StringArray ({ "Rack", "Lobby", "Hall", "Stage" }));

    // A polite shut-down, in the application's order: the manager leaves the proxy
    // managers, goes, and they go after it.
    manager->VunregisterFromProxyManagers();
    VPhysicalDeviceManager::VdeleteInstance();
    VMarwenDeviceProxyManager::VdeleteInstance();
    VBorelineDeviceProxyManager::VdeleteInstance();
    const auto text = file.loadFileAsString();
    EXPECT_EQ (entriesIn (text), juce::StringArray ({ "Rack", "Lobby", "Hall", "Stage" }));
    EXPECT_TRUE (text.contains ("PASSWORD0=\"rack-pass\""));
    EXPECT_TRUE (text.contains ("PASSWORD0=\"lobby-pass\""));

    // The next start finds them all again.
    manager = registerManager();
    EXPECT_EQ (manager->VgetDeviceCount(), 4);
    EXPECT_EQ (manager->VgetKeptEntryCount(), 0);
    EXPECT_EQ (entriesIn (deviceList()), juce::StringArray ({ "Rack", "Lobby", "Hall", "Stage" }));
}

// Remembered panels, site managers and controllers come back as devices of their
// own kinds, not as entries kept for later.
TEST_F (VPhysicalDeviceManagerTest, RememberedPanelsAndControllersBecomeTheirOwnDevices)
{
    struct Case
    {
        const char* element;
        const char* model;
        std::function<bool (VPhysicalDevice*)> isKind;
    };
    const Case cases[] = {
        { "DEVICE_BORELINE", "BTP-7M", [] (VPhysicalDevice* d) { return dynamic_cast<VBorelineTouchPhysicalDevice*> (d) != nullptr; } },
        { "DEVICE_BORELINE", "BPC-1M", [] (VPhysicalDevice* d) { return dynamic_cast<VBorelinePCPhysicalDevice*> (d) != nullptr; } },
        { "DEVICE_BORELINE", "BSM-100M", [] (VPhysicalDevice* d) { return dynamic_cast<VBorelineSMPhysicalDevice*> (d) != nullptr; } },
        { "DEVICE_BORELINE", "BWP-K1S4", [] (VPhysicalDevice* d) { return dynamic_cast<VBorelineMiniPhysicalDevice*> (d) != nullptr; } },
        { "DEVICE_MARWEN", "MWC-8", [] (VPhysicalDevice* d) { return dynamic_cast<VPendrelPhysicalDevice*> (d) != nullptr; } },
        { "DEVICE_MARWEN", "MTC-10", [] (VPhysicalDevice* d) { return dynamic_cast<VQuenbyPhysicalDevice*> (d) != nullptr; } },
        { "DEVICE_BORELINE", "BCON-CTL", [] (VPhysicalDevice* d) { return dynamic_cast<VMarwenControlPhysicalDevice*> (d) != nullptr; } },
    };
    juce::MemoryOutputStream xml;
    VUtility::VwriteXMLHeader (xml, 4);
    xml << "\n<DEVICES>";
    int id = 700;
    for (const auto& c : cases)
        xml << "\n<" << c.element << " ID=\"" << ++id << "\" NAME=\"" << c.model << "\" MODEL_NAME=\"" << c.model << "\"></"
            << c.element << ">";
    xml << "\n</DEVICES>";
    VUtility::VwriteXMLFooter (xml);
    const auto file = VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("Devices.xml");
    ASSERT_TRUE (VTestFiles::Vwrite (file, xml.getData(), xml.getDataSize()));

    auto* manager = registerManager();
    id = 700;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.model);
        auto* device = manager->VgetPhysicalDevice ((uint64_t) ++id);
        ASSERT_NE (device, nullptr);
        EXPECT_TRUE (c.isKind (device));
        EXPECT_FALSE (device->VisDeviceOnline());
    }
    EXPECT_EQ (manager->VgetKeptEntryCount(), 0);
}

// A platform device the platform manager hears of becomes a network-view device and
// is remembered; the remembered entry brings it back after a restart of the managers,
// offline, and is written again with every rewrite.
TEST_F (VPhysicalDeviceManagerTest, APlatformDeviceIsShownRememberedAndBroughtBackAfterARestart)
{
    constexpr uint64_t rackID = 0x001DC1000030ull;
    auto* manager = registerManager();
    {
        VGrenmoorDeviceID identity;
        identity.VsetID (rackID);
        identity.VsetDeviceName ("Stage rack");
        identity.VsetModelName ("GPX-16");
        uint8_t ip[4] = { 10, 0, 0, 9 };
        identity.VsetIPAddress (ip);
        // Its Dante interface, which only its entry tells (nothing discovers the platform).
        auto& dante = identity.VgetDanteInterface (0);
        const uint8_t danteIP[4] = { 192, 168, 5, 7 };
        std::copy (danteIP, danteIP + 4, dante.ipAddress);
        dante.dhcp = 0;
        VGrenmoorDeviceProxyManager::VgetInstance()->VDeviceInfoReceived ((juce::int64) rackID, identity, false);
    }
    auto* proxy = VGrenmoorDeviceProxyManager::VgetInstance()->VfindDeviceProxy (rackID);
    ASSERT_NE (dynamic_cast<VGrenmoorDSPDeviceProxy*> (proxy), nullptr);
    auto* device = dynamic_cast<VGrenmoorDSPPhysicalDevice*> (manager->VgetPhysicalDevice (rackID));
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->VgetNetworkViewGUIObjectID(), 410013);
    EXPECT_EQ (device->VgetDeviceDefinition(), dynamic_cast<VGrenmoorDSPDeviceProxy*> (proxy)->VgetDeviceDefinitionCache());
    EXPECT_EQ (device->VgetDeviceSchematicData().getSize(), 0u);
    const juce::String entry ("<DEVICE_GRENMOOR ID=\"" + juce::String ((juce::int64) rackID) + "\" NAME=\"Stage rack\" MODEL_NAME=\"GPX-16\"");
    EXPECT_TRUE (deviceList().contains (entry));
    EXPECT_TRUE (deviceList().contains ("IP=\"10.0.0.9\""));

    // A restart of the managers in the application's order.
    manager->VunregisterFromProxyManagers();
    VPhysicalDeviceManager::VdeleteInstance();
    VGrenmoorDeviceProxyManager::VdeleteInstance();
    manager = registerManager();
    auto* back = manager->VgetPhysicalDevice (rackID);
    ASSERT_NE (dynamic_cast<VGrenmoorDSPPhysicalDevice*> (back), nullptr);
    EXPECT_FALSE (back->VisDeviceOnline());
    EXPECT_EQ (back->VgetDeviceProxy()->VgetDeviceIPText(), "10.0.0.9");
    EXPECT_EQ (manager->VgetKeptEntryCount(), 0);

    // Another device's arrival rewrites the list: the platform device stays in it, with
    // the Dante interface its entry held.
    announceHall (false);
    EXPECT_TRUE (deviceList().contains (entry));
    EXPECT_TRUE (deviceList().contains ("NAME=\"Hall\""));
    EXPECT_TRUE (deviceList().contains ("192.168.5.7")) << deviceList();

    // Removed as an offline device, it is forgotten.
    EXPECT_TRUE (manager->VremoveOfflineProxy (rackID));
    EXPECT_EQ (manager->VgetPhysicalDevice (rackID), nullptr);
    EXPECT_FALSE (deviceList().contains ("<DEVICE_GRENMOOR"));
}

TEST_F (VPhysicalDeviceManagerTest, EachSecondAndFirstLineProxyKindMakesItsOwnDevice)
{
    // Second-line definitions are of no class a proxy keeps yet: their proxies stop at
    // the missing definition, each with its own line.
    VLogCapture log (4);
    auto* manager = registerManager();
    struct Case { const char* what; int32_t proxyType; bool firstLine; const char* model; int32_t view; const char* name; };
    const Case cases[] = {
        { "second-line processor", 300002, false, "BDP-1208", 0, "Boreline DSP" },
        { "second-line wall panel", 300003, false, "BWP-K1S4", 0, "Boreline Mini" },
        { "site manager", 300008, false, "BSM-100", 0, "Boreline SM" },
        { "touch-screen controller", 300009, true, "MTC-10", 410009, "Marwen Control" },
        { "wall controller", 300012, true, "MWC-8", 410011, "Pendrel" },
    };
    uint64_t id = 0x7000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto makeProxy = [&] () -> std::unique_ptr<VBorelineDeviceProxy>
        {
            ++id;
            std::unique_ptr<VDeviceID> identity (c.firstLine ? (VDeviceID*) new VMarwenDeviceID() : new VBorelineDeviceID());
            identity->VsetID (id);
            identity->VsetModelName (c.model);
            std::unique_ptr<VBorelineDeviceProxy> proxy (c.firstLine ? new VMarwenDeviceProxy (identity.release())
                                                                      : new VBorelineDeviceProxy (identity.release()));
            proxy->VsetObjectTypeID (c.proxyType);
            proxy->VsetDeviceDefinitionCache (VDefinitionLibraryManager::VgetInstance().VgetSharedDefinition (c.model));
            return proxy;
        };

        auto proxy = makeProxy();
        manager->VproxyAddedHandler (proxy.get());
        auto* device = manager->VgetPhysicalDevice (id);
        if (c.view == 0)
        {
            EXPECT_EQ (device, nullptr);
            EXPECT_TRUE (log.contains ("VPhysicalDeviceManager::VproxyAddedHandler: " + juce::String (c.name)
                                       + " Device Definition is null. Abort Adding Device!"));
            continue;
        }
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->VgetNetworkViewGUIObjectID(), c.view);
        EXPECT_TRUE (deviceList().contains ("ID=\"" + juce::String ((juce::int64) id) + "\""));
        manager->VproxyRemovedHandler (proxy.get());
        EXPECT_EQ (manager->VgetPhysicalDevice (id), nullptr);
    }

    // A plain second-line proxy is no kind of its own.
    VBorelineDeviceProxy plain (new VBorelineDeviceID());
    plain.VsetObjectTypeID (300001);
    manager->VproxyAddedHandler (&plain);
    EXPECT_TRUE (log.contains ("VPhysicalDeviceManager::VproxyAddedHandler: Unexpected Proxy Type \"300001\". Abort Adding Device!"));
}

// Each built-in wall-panel I/O model heard on the network gets the wall-panel I/O
// proxy with its model's flag and default design and a wall-panel I/O device; the wall
// panel gets its own proxy and device. Made without the factory, a proxy is taken by
// its class.
TEST_F (VPhysicalDeviceManagerTest, WallPanelModelsGetTheirOwnProxiesAndDevices)
{
    auto* manager = registerManager();
    struct Case
    {
        const char* model;
        bool bluetooth, usb, amplifier;
    };
    const Case cases[] = {
        { "QDP-IO-XLR", false, false, false },
        { "QDP-IO-USB", false, true, false },
        { "QDP-IO-BT", true, false, false },
        { "TOVIL-AMP", false, false, true },
    };
    uint64_t id = 0x00CC00000000ull;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.model);
        ++id;
        VMarwenDeviceProxyManager::VgetInstance()->VDeviceInfoReceived ((juce::int64) id, *firstLineIdentity (id, "Wall", c.model),
                                                                        false, false);
        auto* proxy = dynamic_cast<VMarwenQDPIODeviceProxy*> (VMarwenDeviceProxyManager::VgetInstance()->VfindDeviceProxy (id));
        ASSERT_NE (proxy, nullptr);
        EXPECT_EQ (proxy->VisBluetoothModel(), c.bluetooth);
        EXPECT_EQ (proxy->VisUSBModel(), c.usb);
        EXPECT_EQ (proxy->VisAmplifierModel(), c.amplifier);
        juce::String netlistResource, schematicResource;
        ASSERT_TRUE (VMarwenQDPIODeviceProxy::VgetDefaultDesignResources (c.model, netlistResource, schematicResource));
        EXPECT_EQ (proxy->VgetDefaultNetlistSize(), (uint32_t) VUtility::VgetEmbeddedResourceData (netlistResource).getSize());
        EXPECT_EQ (proxy->VgetDefaultNetlistHash().length(), 32);
        EXPECT_EQ (proxy->VgetDefaultSchematicSize(), (uint32_t) VUtility::VgetEmbeddedResourceData (schematicResource).getSize());
        auto* device = dynamic_cast<VMarwenQDPIOPhysicalDevice*> (manager->VgetPhysicalDevice (id));
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->VgetNetworkViewGUIObjectID(), 410012);
    }

    ++id;
    VMarwenDeviceProxyManager::VgetInstance()->VDeviceInfoReceived ((juce::int64) id, *firstLineIdentity (id, "Panel", "MWD-4"),
                                                                    false, false);
    EXPECT_NE (dynamic_cast<VQDPDorinDeviceProxy*> (VMarwenDeviceProxyManager::VgetInstance()->VfindDeviceProxy (id)), nullptr);
    auto* panel = dynamic_cast<VQDPDorinPhysicalDevice*> (manager->VgetPhysicalDevice (id));
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->VgetNetworkViewGUIObjectID(), 410011);

    const auto byClass = [&] (std::unique_ptr<VBorelineDeviceProxy> proxy, const juce::String& model)
    {
        proxy->VsetDeviceDefinitionCache (VDefinitionLibraryManager::VgetInstance().VgetSharedDefinition (model));
        manager->VproxyAddedHandler (proxy.get());
        auto* device = manager->VgetPhysicalDevice (proxy->VgetDeviceID());
        const bool wallPanelIO = dynamic_cast<VMarwenQDPIOPhysicalDevice*> (device) != nullptr;
        const bool wallPanel = dynamic_cast<VQDPDorinPhysicalDevice*> (device) != nullptr;
        manager->VproxyRemovedHandler (proxy.get());
        return std::make_pair (wallPanelIO, wallPanel);
    };
    EXPECT_EQ (byClass (std::make_unique<VMarwenQDPIODeviceProxy> (firstLineIdentity (++id, "A", "QDP-IO-BT").release()), "QDP-IO-BT"),
               std::make_pair (true, false));
    EXPECT_EQ (byClass (std::make_unique<VQDPDorinDeviceProxy> (firstLineIdentity (++id, "B", "MWD-4").release()), "MWD-4"),
               std::make_pair (false, true));
}

TEST_F (VPhysicalDeviceManagerTest, AWaitingDanteModuleIsBoundWhenItsDeviceArrivesInEitherOrder)
{
    for (const bool danteFirst : { true, false })
    {
        auto* manager = registerManager();
        if (danteFirst)
        {
            announceDante (0x00DD01, "Hall-Dante", danteCardMac, "Marwen Module");
            EXPECT_EQ (manager->VgetPendingDanteCount(), 1);
            EXPECT_EQ (manager->VgetPhysicalDevice (0x00DD01), nullptr);
            announceHall (false);
        }
        else
        {
            announceHall (false);
            announceDante (0x00DD01, "Hall-Dante", danteCardMac, "Marwen Module");
        }

        auto* hall = manager->VgetPhysicalDevice (hallID);
        ASSERT_NE (hall, nullptr);
        ASSERT_TRUE (hall->VhasDanteProxy()) << (danteFirst ? "dante first" : "device first");
        EXPECT_EQ (manager->VgetPendingDanteCount(), 0);
        EXPECT_TRUE (listener.calls.contains ("updated 1122334455"));
        EXPECT_EQ (manager->VgetDeviceCount(), 1);

        // A removed Dante proxy leaves no pointer in the device or the pending tables.
        auto* dante = hall->VgetDanteDeviceProxy();
        EXPECT_TRUE (VDanteDeviceProxyManager::VgetInstance()->VremoveOfflineProxy (0x00DD01));
        EXPECT_FALSE (hall->VhasDanteProxy());
        EXPECT_EQ (manager->VgetPendingDanteCount(), 0);
        juce::ignoreUnused (dante);

        listener.calls.clear();
        VPhysicalDeviceManager::VdeleteInstance();
        VMarwenDeviceProxyManager::VdeleteInstance();
        VDanteDeviceProxyManager::VdeleteInstance();
        VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("Devices.xml").deleteFile();
    }
}

TEST_F (VPhysicalDeviceManagerTest, DanteDevicesByNameShapeAndAWaitingProxyRemovedMeanwhile)
{
    auto* manager = registerManager();

    // Not MAC-shaped: a device of its own.
    announceDante (0x00DD02, "Stage Box", 0x00DD02, "");
    auto* standAlone = dynamic_cast<VDantePhysicalDevice*> (manager->VgetPhysicalDevice (0x00DD02));
    ASSERT_NE (standAlone, nullptr);

    // MAC-shaped (lower case) but its device is not there yet: it waits by name.
    announceDante (0x00DD03, "00-aa-bb-00-00-09", 0x00DD03, "");
    EXPECT_EQ (manager->VgetPendingDanteCount(), 1);
    EXPECT_EQ (manager->VgetPhysicalDevice (0x00DD03), nullptr);

    EXPECT_TRUE (VDanteDeviceProxyManager::VgetInstance()->VremoveOfflineProxy (0x00DD03));
    EXPECT_EQ (manager->VgetPendingDanteCount(), 0);

    EXPECT_TRUE (VDanteDeviceProxyManager::VgetInstance()->VremoveOfflineProxy (0x00DD02));
    EXPECT_EQ (manager->VgetPhysicalDevice (0x00DD02), nullptr);
    EXPECT_TRUE (listener.calls.contains ("removed dd02"));
}

TEST_F (VPhysicalDeviceManagerTest, ADeviceRemovedBeforeItsNoticeIsNeverToldOfAndDuplicatesAreRefused)
{
    VLogCapture log;
    auto* manager = registerManager();
    announceHall (false);
    ASSERT_NE (manager->VgetPhysicalDevice (hallID), nullptr);

    // Removed before the message thread handles "P": nobody hears of a freed device.
    EXPECT_TRUE (manager->VremoveOfflineProxy (hallID));
    VTestEnvironment::VrunMessageLoop (50);
    EXPECT_EQ (listener.calls, juce::StringArray ({ "removed 1122334455" }));

    // A bridge under the ID of a first-line device gets no second physical device.
    announceHall (false);
    VIP232DeviceID bridge;
    bridge.VsetID (hallID);
    VIP232DeviceProxyManager::VgetInstance()->VDeviceInfoReceived ((juce::int64) hallID, bridge, false);
    EXPECT_EQ (manager->VgetDeviceCount(), 1);
    EXPECT_NE (dynamic_cast<VMarwenDSPPhysicalDevice*> (manager->VgetPhysicalDevice (hallID)), nullptr);
    EXPECT_EQ (log.count ("VPhysicalDeviceManager::VaddDevice: try to add in duplicate device"), 1);

    // The bridge proxy has no device of its own: its removal logs and still rewrites the list.
    manager->VgetDeviceListFile().deleteFile();
    EXPECT_TRUE (VIP232DeviceProxyManager::VgetInstance()->VremoveOfflineProxy (hallID));
    EXPECT_TRUE (log.contains ("VPhysicalDeviceManager::vremoveDevice: cannot find device to remove"));
    EXPECT_TRUE (manager->VflushDeviceList());
    EXPECT_TRUE (manager->VgetDeviceListFile().existsAsFile());
    EXPECT_NE (manager->VgetPhysicalDevice (hallID), nullptr);
}

TEST_F (VPhysicalDeviceManagerTest, AModuleWithoutMacBindsToNoDeviceAndAnEnteredPasswordIsRemembered)
{
    auto* manager = registerManager();
    auto identity = firstLineIdentity (hallID, "Hall"); // reports no Dante MAC
    VMarwenDeviceProxyManager::VgetInstance()->VDeviceInfoReceived ((juce::int64) hallID, *identity, false, false);

    // Both MAC texts would read 00-00-00-00-00-00: that is no match.
    announceDante (0x00DD05, "Module", 0, "QDP2 Module");
    auto* hall = dynamic_cast<VMarwenDSPPhysicalDevice*> (manager->VgetPhysicalDevice (hallID));
    ASSERT_NE (hall, nullptr);
    EXPECT_FALSE (hall->VhasDanteProxy());
    EXPECT_EQ (manager->VgetPendingDanteCount(), 1);
    EXPECT_EQ (manager->VgetPhysicalDevice (0x00DD05), nullptr);

    EXPECT_TRUE (hall->VsetLocalPassword ("entered-secret", true));
    EXPECT_TRUE (deviceList().contains ("LOCAL_PASS=\"entered-secret\""));
}

TEST_F (VPhysicalDeviceManagerTest, DanteDevicesAreFoundByTheirManufacturerAndModelIdentifiers)
{
    auto* manager = registerManager();
    struct Box { uint64_t id; const char* name; uint64_t manufacturer, model; };
    const Box boxes[] = {
        { 0x00DE01, "Stage Left", 0x1234, 0x10 },
        { 0x00DE02, "Stage Right", 0x1234, 0x10 },
        { 0x00DE03, "Other Model", 0x1234, 0x11 },   // same maker, same channel counts
        { 0x00DE04, "Other Maker", 0x9999, 0x10 },
        { 0x00DE05, "No Identifiers", 0, 0 },
    };
    for (const auto& box : boxes)
    {
        auto identity = danteIdentity (box.id, box.name, box.id, "");
        identity->VsetDanteDeviceManufacturerID (box.manufacturer);
        identity->VsetDanteDeviceModelID (box.model);
        identity->VsetDanteDeviceNumInputs (8);
        identity->VsetDanteDeviceNumOutputs (8);
        VDanteDeviceProxyManager::VgetInstance()->VaddDeviceFromDeviceID (box.id, *identity);
    }

    juce::Array<uint64_t> ids { 0x77 };   // appended to, not replaced
    EXPECT_TRUE (manager->VgetDanteDeviceIDs (0x1234, 0x10, ids));
    EXPECT_EQ (ids, (juce::Array<uint64_t> { 0x77, 0x00DE01, 0x00DE02 }));

    // Unknown identifiers match nothing, not the devices that report none.
    for (auto [manufacturer, model] : { std::pair<uint64_t, uint64_t> { 0, 0 }, { 0x1234, 0 }, { 0, 0x10 }, { 0x5555, 0x10 } })
    {
        juce::Array<uint64_t> none;
        EXPECT_FALSE (manager->VgetDanteDeviceIDs (manufacturer, model, none)) << manufacturer << "/" << model;
        EXPECT_TRUE (none.isEmpty());
    }

    for (const auto& box : boxes)
        EXPECT_TRUE (VDanteDeviceProxyManager::VgetInstance()->VremoveOfflineProxy (box.id));
}

// The proxy managers outlive the device manager: one deleted while still registered
// leaves none of their listener lists holding it, so a later announcement is heard by
// nobody rather than by freed memory.
TEST_F (VPhysicalDeviceManagerTest, AManagerDeletedWhileRegisteredLeavesNoListenerBehind)
{
    registerManager();
    VPhysicalDeviceManager::VdeleteInstance();

    constexpr uint64_t rackID = 0x001DC1000031ull;
    VGrenmoorDeviceID identity;
    identity.VsetID (rackID);
    identity.VsetDeviceName ("Late rack");
    identity.VsetModelName ("GPX-16");
    VGrenmoorDeviceProxyManager::VgetInstance()->VDeviceInfoReceived ((juce::int64) rackID, identity, false);
    announceHall (false);
    EXPECT_NE (VGrenmoorDeviceProxyManager::VgetInstance()->VfindDeviceProxy (rackID), nullptr);
    EXPECT_EQ (VPhysicalDeviceManager::VfindInstance(), nullptr);
}

TEST_F (VPhysicalDeviceManagerTest, DevicesOnlyHeardOfComeBackWithinTheirCapAndAFloodKeepsTheList)
{
    // A list left by a flood: ten first-line devices that never answered, and one that
    // did (its mark).
    juce::MemoryOutputStream xml;
    VUtility::VwriteXMLHeader (xml, 4);
    xml << "\n<DEVICES>";
    for (int n = 1; n <= 10; ++n)
        xml << "\n<DEVICE_MARWEN ID=\"" << juce::String (0x00EE00000000LL + n) << "\" NAME=\"Heard " << n
            << "\" MODEL_NAME=\"" << proxyTestModel << "\"></DEVICE_MARWEN>";
    xml << "\n<DEVICE_MARWEN ID=\"" << juce::String ((juce::int64) hallID) << "\" NAME=\"Hall\" MODEL_NAME=\"" << proxyTestModel
        << "\" CONTROL_PORT=\"19150\" UPDATE_PORT=\"19151\" CONFIRMED=\"TRUE\"></DEVICE_MARWEN>";
    xml << "\n</DEVICES>";
    VUtility::VwriteXMLFooter (xml);
    const auto file = VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("Devices.xml");
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        out.write (xml.getData(), xml.getDataSize());
    }

    auto* proxies = VMarwenDeviceProxyManager::VgetInstance();
    proxies->VgetAdmission().VsetHeardOnlyCap (3);
    auto* manager = registerManager();
    EXPECT_EQ (manager->VgetDeviceCount(), 4);
    EXPECT_EQ (manager->VgetKeptEntryCount(), 7);
    EXPECT_NE (manager->VgetPhysicalDevice (hallID), nullptr);
    int entries = 0;
    for (const auto& line : juce::StringArray::fromLines (deviceList()))
        entries += line.startsWith ("<DEVICE_MARWEN") ? 1 : 0;
    EXPECT_EQ (entries, 11);

    // Heard devices that come and go never take more than the cap either.
    int64_t now = 5000000;
    proxies->VsetClock ([&] { return now; });
    for (int n = 0; n < 20; ++n)
    {
        const auto id = (uint64_t) (0x00DD00000000LL + n);
        proxies->VcheckDeviceHeartBeat (firstLineHeartbeat (id, 0, "127.0.0.3"));
        now += VProxyAdmission::heardOnlyQuietMs;
    }
    EXPECT_EQ (proxies->VgetAdmission().VgetHeardOnlyCount(), 3);
    EXPECT_EQ (manager->VgetDeviceCount(), 4);
    entries = 0;
    for (const auto& line : juce::StringArray::fromLines (deviceList()))
        entries += line.startsWith ("<DEVICE_MARWEN") ? 1 : 0;
    EXPECT_EQ (entries, 11);
}

namespace
{
/** The entries of a device list by element name, each with its ID and whether it is
    marked confirmed. */
std::map<uint64_t, bool> confirmedMarks (const juce::String& text, const juce::String& tag)
{
    std::map<uint64_t, bool> marks;
    if (auto root = juce::parseXML (text))
        for (auto* list : root->getChildWithTagNameIterator ("DEVICES"))
            for (auto* entry : list->getChildWithTagNameIterator (tag))
                marks[(uint64_t) entry->getStringAttribute ("ID").getLargeIntValue()] = entry->getStringAttribute ("CONFIRMED") == "TRUE";
    return marks;
}

void writeDeviceList (const juce::String& entries)
{
    juce::MemoryOutputStream xml;
    VUtility::VwriteXMLHeader (xml, 4);
    xml << "\n<DEVICES>" << entries << "\n</DEVICES>";
    VUtility::VwriteXMLFooter (xml);
    const auto file = VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("Devices.xml");
    juce::FileOutputStream out (file);
    out.setPosition (0);
    out.truncate();
    out.write (xml.getData(), xml.getDataSize());
}
} // namespace

// A device confirmed by an answer is marked in the list, one only heard is not, and
// after a restart each comes back as it was: the marked ones confirmed and out of the
// count of devices known only from datagrams, the others within it.
TEST_F (VPhysicalDeviceManagerTest, TheListMarksConfirmedDevicesAndTheyComeBackConfirmed)
{
    constexpr uint64_t heardID = 0x00EE00000001ull, rackID = 0x00CC00000001ull, quietRackID = 0x00CC00000002ull,
                       adapterID = 0x00DD00000001ull;
    auto* manager = registerManager();
    announceHall (true);
    VMarwenDeviceProxyManager::VgetInstance()->VcheckDeviceHeartBeat (firstLineHeartbeat (heardID, 0, "127.0.0.3"));
    for (const auto id : { rackID, quietRackID })
    {
        VBorelineDeviceID rack;
        rack.VsetID (id);
        rack.VsetDeviceName ("Rack " + juce::String::toHexString ((juce::int64) id));
        rack.VsetModelName ("BSM-100");
        VBorelineDeviceProxyManager::VgetInstance()->VDeviceInfoReceived ((juce::int64) id, rack, false);
    }
    // What a successful exchange with the rack does.
    VBorelineDeviceProxyManager::VgetInstance()->VfindDeviceProxy (rackID)->VmarkConfirmed();
    VIP232DeviceID adapter;
    adapter.VsetID (adapterID);
    VIP232DeviceProxyManager::VgetInstance()->VDeviceInfoReceived ((juce::int64) adapterID, adapter, true);

    const auto written = deviceList();
    EXPECT_EQ (confirmedMarks (written, "DEVICE_MARWEN"), (std::map<uint64_t, bool> { { heardID, false }, { hallID, true } }));
    EXPECT_EQ (confirmedMarks (written, "DEVICE_BORELINE"), (std::map<uint64_t, bool> { { rackID, true }, { quietRackID, false } }));
    EXPECT_EQ (confirmedMarks (written, "DEVICE_IP232"), (std::map<uint64_t, bool> { { adapterID, false } }));
    // The mark comes with the device's rank among its family's confirmed ones.
    EXPECT_TRUE (written.contains ("CONFIRMED=\"TRUE\" CONFIRMED_RANK=\""));

    manager->VunregisterFromProxyManagers();
    VPhysicalDeviceManager::VdeleteInstance();
    VMarwenDeviceProxyManager::VdeleteInstance();
    VBorelineDeviceProxyManager::VdeleteInstance();
    VIP232DeviceProxyManager::VdeleteInstance();

    manager = registerManager();
    EXPECT_EQ (manager->VgetDeviceCount(), 5);
    auto* first = VMarwenDeviceProxyManager::VgetInstance();
    auto* second = VBorelineDeviceProxyManager::VgetInstance();
    EXPECT_TRUE (first->VfindDeviceProxy (hallID)->VisConfirmed());
    EXPECT_FALSE (first->VfindDeviceProxy (heardID)->VisConfirmed());
    EXPECT_TRUE (second->VfindDeviceProxy (rackID)->VisConfirmed());
    EXPECT_EQ (first->VgetAdmission().VgetHeardOnlyCount(), 1);
    EXPECT_EQ (second->VgetAdmission().VgetHeardOnlyCount(), 1);
    EXPECT_EQ (VIP232DeviceProxyManager::VgetInstance()->VgetAdmission().VgetHeardOnlyCount(), 1);
    const auto rewritten = deviceList();
    for (const auto* tag : { "DEVICE_MARWEN", "DEVICE_BORELINE", "DEVICE_IP232" })
        EXPECT_EQ (confirmedMarks (rewritten, tag), confirmedMarks (written, tag)) << tag << ": a rewrite keeps every mark";
}

// A list from a flood, or from a build that wrote no marks: 300 unmarked entries per
// family. Each family brings back the first 256 in file order, and beside them the
// devices a project binds; the rest are left out, said in one line, and written back.
TEST_F (VPhysicalDeviceManagerTest, AnUnmarkedListKeepsTheCapPerFamilyInFileOrderAndTheBoundDevices)
{
    constexpr int perFamily = 300;
    struct Family { const char* tag; uint64_t base; const char* model; };
    // Light kinds of each line: what counts here is the entries, not the proxies' caches.
    const Family families[] = { { "DEVICE_MARWEN", 0x00EE00000000ull, "MTC-10" },
                                { "DEVICE_BORELINE", 0x00CC00000000ull, "BSM-100" },
                                { "DEVICE_IP232", 0x00DD00000000ull, "" } };
    juce::MemoryOutputStream entries;
    for (const auto& family : families)
        for (int n = 1; n <= perFamily; ++n)
            entries << "\n<" << family.tag << " ID=\"" << juce::String ((juce::int64) (family.base + (uint64_t) n))
                    << "\" NAME=\"Heard " << n << "\" MODEL_NAME=\"" << family.model << "\"></" << family.tag << ">";
    writeDeviceList (entries.toString());
    // Two first-line devices past the cap are bound to project devices.
    const uint64_t bound[] = { families[0].base + 299, families[0].base + 300 };
    for (const auto id : bound)
        VBoundDeviceIDs::Vadd (id);

    VLogCapture log;
    auto* manager = registerManager();
    for (const auto id : bound)
        VBoundDeviceIDs::Vremove (id);

    EXPECT_EQ (manager->VgetDeviceCount(), 3 * 256 + 2);
    EXPECT_EQ (manager->VgetKeptEntryCount(), 3 * (perFamily - 256) - 2);
    for (const auto& family : families)
    {
        SCOPED_TRACE (family.tag);
        EXPECT_NE (manager->VgetPhysicalDevice (family.base + 1), nullptr);
        EXPECT_NE (manager->VgetPhysicalDevice (family.base + 256), nullptr);
        EXPECT_EQ (manager->VgetPhysicalDevice (family.base + 257), nullptr);
        EXPECT_EQ (manager->VgetPhysicalDevice (family.base + 298), nullptr);
        EXPECT_EQ (confirmedMarks (deviceList(), family.tag).size(), (size_t) perFamily);
    }
    for (const auto id : bound)
        EXPECT_NE (manager->VgetPhysicalDevice (id), nullptr);
    EXPECT_EQ (VMarwenDeviceProxyManager::VgetInstance()->VgetAdmission().VgetHeardOnlyCount(), 256);
    EXPECT_EQ (VBorelineDeviceProxyManager::VgetInstance()->VgetAdmission().VgetHeardOnlyCount(), 256);
    EXPECT_EQ (VIP232DeviceProxyManager::VgetInstance()->VgetAdmission().VgetHeardOnlyCount(), 256);
    EXPECT_EQ (log.count ("remembered devices never confirmed were left out"), 1);
    EXPECT_EQ (log.count ("vloadDeviceListXML: 130 remembered devices never confirmed were left out"), 1);
}

namespace
{
/** The IDs of a device list's entries of one element name, in file order, repeats kept. */
std::vector<uint64_t> entryIDs (const juce::String& text, const juce::String& tag)
{
    std::vector<uint64_t> ids;
    if (auto root = juce::parseXML (text))
        for (auto* list : root->getChildWithTagNameIterator ("DEVICES"))
            for (auto* entry : list->getChildWithTagNameIterator (tag))
                ids.push_back ((uint64_t) entry->getStringAttribute ("ID").getLargeIntValue());
    return ids;
}
} // namespace

// A site of 5,000 first-line units that all answered, listed by a build that wrote no
// marks: a start brings back 256 of them, yet every rewrite of the list (a unit heard,
// pushing a remembered one out of its place; another removed by the user; the quit)
// keeps the 5,000 as they were, the removed one gone and the heard one added. A unit
// left out at start comes back when heard.
TEST_F (VPhysicalDeviceManagerTest, AnUnmarkedListOfFiveThousandKeepsEveryEntryThroughEveryRewrite)
{
    constexpr int units = 5000;
    constexpr uint64_t base = 0x00EE00000000ull, newcomerID = 0x00EF00000001ull;
    const auto idOf = [] (int n) { return base + (uint64_t) n; };
    juce::MemoryOutputStream entries;
    for (int n = 1; n <= units; ++n)
        entries << "\n<DEVICE_MARWEN ID=\"" << juce::String ((juce::int64) idOf (n)) << "\" NAME=\"Unit " << n
                << "\" MODEL_NAME=\"MTC-10\" PASSWORD0=\"pw-" << n << "\" LOCAL_PASS=\"lp-" << n << "\"></DEVICE_MARWEN>";
    writeDeviceList (entries.toString());

    auto* proxies = VMarwenDeviceProxyManager::VgetInstance();
    int64_t now = 5000000;
    proxies->VsetClock ([&] { return now; });
    auto* manager = registerManager();
    EXPECT_EQ (manager->VgetDeviceCount(), 256);
    EXPECT_EQ (manager->VgetKeptEntryCount(), units - 256);
    EXPECT_EQ (entryIDs (deviceList(), "DEVICE_MARWEN").size(), (size_t) units);

    // A unit never seen before is heard: it takes a remembered unit's place, and that
    // unit's entry stays, as it was.
    proxies->VcheckDeviceHeartBeat (firstLineHeartbeat (newcomerID, 0, "127.0.0.3", "MTC-10"));
    ASSERT_NE (manager->VgetPhysicalDevice (newcomerID), nullptr);
    EXPECT_EQ (manager->VgetDeviceCount(), 256);
    auto text = deviceList();
    EXPECT_EQ (entryIDs (text, "DEVICE_MARWEN").size(), (size_t) units + 1);
    for (int n = 1; n <= 256; ++n)
        if (manager->VgetPhysicalDevice (idOf (n)) == nullptr)
            EXPECT_TRUE (text.contains ("NAME=\"Unit " + juce::String (n) + "\" MODEL_NAME=\"MTC-10\"")) << n;

    // A unit past the cap is heard later: it comes back as a device, with the
    // password the user entered for it.
    now += VProxyAdmission::heardOnlyReplaceGapMs;
    proxies->VcheckDeviceHeartBeat (firstLineHeartbeat (idOf (4000), 0, "127.0.0.3", "MTC-10"));
    EXPECT_NE (manager->VgetPhysicalDevice (idOf (4000)), nullptr);
    EXPECT_TRUE (deviceList().contains ("LOCAL_PASS=\"lp-4000\""));

    // The user removes one: only its entry goes.
    uint64_t removedID = 0;
    for (int n = 1; n <= 256 && removedID == 0; ++n)
        if (manager->VgetPhysicalDevice (idOf (n)) != nullptr)
            removedID = idOf (n);
    ASSERT_NE (removedID, 0u);
    ASSERT_TRUE (manager->VremoveOfflineProxy (removedID));
    text = deviceList();
    auto ids = entryIDs (text, "DEVICE_MARWEN");
    EXPECT_EQ (ids.size(), (size_t) units);
    EXPECT_EQ (std::count (ids.begin(), ids.end(), removedID), 0);

    // The quit writes the same 5,000, each once, passwords included.
    manager->VunregisterFromProxyManagers();
    VPhysicalDeviceManager::VdeleteInstance();
    VMarwenDeviceProxyManager::VdeleteInstance();
    text = VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("Devices.xml").loadFileAsString();
    ids = entryIDs (text, "DEVICE_MARWEN");
    EXPECT_EQ (ids.size(), (size_t) units);
    std::set<uint64_t> distinct (ids.begin(), ids.end());
    EXPECT_EQ (distinct.size(), ids.size());
    EXPECT_EQ (distinct.count (newcomerID), 1u);
    EXPECT_TRUE (text.contains ("NAME=\"Unit 5000\" MODEL_NAME=\"MTC-10\" PASSWORD0=\"pw-5000\" LOCAL_PASS=\"lp-5000\""));
}

// A device a project binds comes back when the project looks it up, also past the
// cap of its family and after start-up: it takes no place among the devices known
// only from datagrams, and its entry becomes the device's own.
TEST_F (VPhysicalDeviceManagerTest, ADeviceLeftOutAtStartComesBackWhenAProjectBindsIt)
{
    constexpr uint64_t base = 0x00EE00000000ull;
    juce::MemoryOutputStream entries;
    for (int n = 1; n <= 300; ++n)
        entries << "\n<DEVICE_MARWEN ID=\"" << juce::String ((juce::int64) (base + (uint64_t) n)) << "\" NAME=\"Unit " << n
                << "\" MODEL_NAME=\"MTC-10\" IP=\"10.0.0.7\"></DEVICE_MARWEN>";
    writeDeviceList (entries.toString());
    auto* manager = registerManager();
    ASSERT_EQ (manager->VgetPhysicalDevice (base + 290), nullptr);
    const auto keptBefore = manager->VgetKeptEntryCount();

    auto* found = VPhysicalDeviceLookup::VgetPhysicalDevice (base + 290);
    ASSERT_NE (found, nullptr);
    auto* device = manager->VgetPhysicalDevice (base + 290);
    EXPECT_EQ (found, device);
    EXPECT_EQ (device->VgetDeviceName(), "Unit 290");
    EXPECT_EQ (device->VgetDeviceProxy()->VgetDeviceIPText(), "10.0.0.7");
    EXPECT_FALSE (device->VisDeviceOnline());
    EXPECT_EQ (VMarwenDeviceProxyManager::VgetInstance()->VgetAdmission().VgetHeardOnlyCount(), 256);
    EXPECT_EQ (manager->VgetKeptEntryCount(), keptBefore - 1);
    EXPECT_EQ (entryIDs (deviceList(), "DEVICE_MARWEN").size(), 300u);
    // An ID the list does not know finds nothing.
    EXPECT_EQ (VPhysicalDeviceLookup::VgetPhysicalDevice (base + 301), nullptr);

    // "Remove All Offline Devices" lets the entries without a device go too.
    manager->VforgetKeptEntries();
    EXPECT_EQ (manager->VgetKeptEntryCount(), 0);
    EXPECT_EQ (entryIDs (deviceList(), "DEVICE_MARWEN").size(), 257u);
}

// An ID listed under two families (or twice under one) is one device, brought back
// from one entry; the others are each named in a log line and written back beside it,
// through every rewrite, until the user removes the device.
TEST_F (VPhysicalDeviceManagerTest, AnIDListedTwiceKeepsEveryEntryAndTheOthersAreNamedInTheLog)
{
    constexpr uint64_t twinID = 0x00AB00000500ull;
    const auto id = juce::String ((juce::int64) twinID);
    writeDeviceList ("\n<DEVICE_MARWEN ID=\"" + id + "\" NAME=\"Lobby\" MODEL_NAME=\"MTC-10\"></DEVICE_MARWEN>"
                     "\n<DEVICE_BORELINE ID=\"" + id + "\" NAME=\"Rack\" MODEL_NAME=\"BSM-100\" PASSWORD0=\"rack-pw\"></DEVICE_BORELINE>"
                     "\n<DEVICE_MARWEN ID=\"" + id + "\" NAME=\"Lobby again\" MODEL_NAME=\"MTC-10\"></DEVICE_MARWEN>");
    VLogCapture log;
    auto* manager = registerManager();
    auto* device = manager->VgetPhysicalDevice (twinID);
    ASSERT_NE (device, nullptr);
    const auto shown = device->VgetDeviceName();
    EXPECT_TRUE (shown == "Lobby" || shown == "Rack") << shown;
    EXPECT_EQ ((VMarwenDeviceProxyManager::VgetInstance()->VfindDeviceProxy (twinID) != nullptr ? 1 : 0)
                   + (VBorelineDeviceProxyManager::VgetInstance()->VfindDeviceProxy (twinID) != nullptr ? 1 : 0),
               1);
    EXPECT_EQ (log.count ("device ID " + id + " is listed again as "), 2);
    EXPECT_EQ (manager->VgetKeptEntryCount(), 2);

    // A rewrite for another device and the quit keep all three.
    announceHall (false);
    const auto expectThree = [&] (const juce::String& text)
    {
        auto marwen = entryIDs (text, "DEVICE_MARWEN");
        EXPECT_EQ (std::count (marwen.begin(), marwen.end(), twinID), 2);
        EXPECT_EQ (std::count (marwen.begin(), marwen.end(), hallID), 1);
        EXPECT_EQ (entryIDs (text, "DEVICE_BORELINE"), std::vector<uint64_t> { twinID });
        EXPECT_TRUE (text.contains ("PASSWORD0=\"rack-pw\""));
        EXPECT_TRUE (text.contains ("NAME=\"Lobby again\""));
        EXPECT_TRUE (text.contains ("NAME=\"Lobby\" MODEL_NAME"));
    };
    expectThree (deviceList());
    manager->VunregisterFromProxyManagers();
    VPhysicalDeviceManager::VdeleteInstance();
    VMarwenDeviceProxyManager::VdeleteInstance();
    VBorelineDeviceProxyManager::VdeleteInstance();
    const auto file = VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("Devices.xml");
    expectThree (file.loadFileAsString());

    // The next start brings back the same one device; the user's removal forgets the ID.
    manager = registerManager();
    ASSERT_NE (manager->VgetPhysicalDevice (twinID), nullptr);
    EXPECT_EQ (manager->VgetPhysicalDevice (twinID)->VgetDeviceName(), shown);
    ASSERT_TRUE (manager->VremoveOfflineProxy (twinID));
    const auto text = deviceList();
    EXPECT_TRUE (entryIDs (text, "DEVICE_BORELINE").empty());
    EXPECT_EQ (entryIDs (text, "DEVICE_MARWEN"), std::vector<uint64_t> { hallID });
}

// A confirmed entry that makes no proxy (a model without a definition) holds no place
// of its family's total; its entry stays in the list.
TEST_F (VPhysicalDeviceManagerTest, AConfirmedEntryThatMakesNoProxyHoldsNoPlaceOfTheTotal)
{
    writeDeviceList ("\n<DEVICE_MARWEN ID=\"" + juce::String ((juce::int64) 0x00AD00000200ull)
                     + "\" NAME=\"Gone\" MODEL_NAME=\"NO-SUCH-MODEL\" IP=\"10.0.0.7\" CONFIRMED=\"TRUE\"></DEVICE_MARWEN>");
    auto* manager = registerManager();
    EXPECT_EQ (VMarwenDeviceProxyManager::VgetInstance()->VfindDeviceProxy (0x00AD00000200ull), nullptr);
    EXPECT_EQ (VMarwenDeviceProxyManager::VgetInstance()->VgetAdmission().VgetAnsweredCount(), 0);
    EXPECT_EQ (entryIDs (deviceList(), "DEVICE_MARWEN"), std::vector<uint64_t> { 0x00AD00000200ull });
    juce::ignoreUnused (manager);
}

// Devices of this run that gave their place in the total keep their entries only up to
// the family's total: inventions that answer one after the other, each taking the
// place of one gone quiet, leave the list no longer than that.
TEST_F (VPhysicalDeviceManagerTest, EntriesOfDevicesThatGaveTheirPlaceAreKeptUpToTheFamilysTotal)
{
    constexpr uint64_t firstID = 0x00AD00000100ull;
    auto* manager = registerManager();
    auto* proxies = VMarwenDeviceProxyManager::VgetInstance();
    int64_t now = 5000000;
    const auto answers = answeringUnderATotalOfTwo (now);
    for (uint64_t n = 0; n < 8; ++n)
    {
        ASSERT_TRUE (answers (firstID + n)) << n;
        now += VProxyAdmission::heardOnlyQuietMs;
    }
    EXPECT_EQ (proxies->VgetAdmission().VgetAnsweredCount(), 2);
    EXPECT_EQ (manager->VgetKeptEntryCount(), 2) << "the two set aside last";
    const auto marks = confirmedMarks (deviceList(), "DEVICE_MARWEN");
    EXPECT_EQ (marks.size(), 4u);
    for (const auto id : { firstID + 6, firstID + 7 })
        EXPECT_EQ (marks.count (id), 1u) << "a holder";
}

// Answered first-line devices are held under the family's total (2 here): a third that
// answers while both are heard is refused and gets no device. Once one holder has gone
// quiet, the newcomer takes its place: the quiet one's device goes, its entry stays in
// the list, marked, and when it answers again it takes at once the place of the
// lowest-ranked holder, the newcomer confirmed after it.
TEST_F (VPhysicalDeviceManagerTest, AQuietAnsweredDeviceGivesItsPlaceInTheTotalAndKeepsItsEntry)
{
    constexpr uint64_t firstID = 0x00AD00000001ull, secondID = 0x00AD00000002ull, newcomerID = 0x00AD00000003ull;
    auto* manager = registerManager();
    auto* proxies = VMarwenDeviceProxyManager::VgetInstance();
    int64_t now = 5000000;
    const auto answers = answeringUnderATotalOfTwo (now);
    const auto address = VUtility::VgetIPAddressValue ("127.0.0.2");
    auto heard = [&] (uint64_t id) { proxies->VcheckDeviceHeartBeat (firstLineHeartbeat (id, address)); };

    ASSERT_TRUE (answers (firstID));
    ASSERT_TRUE (answers (secondID));
    EXPECT_FALSE (answers (newcomerID));
    EXPECT_EQ (proxies->VfindDeviceProxy (newcomerID), nullptr);
    EXPECT_EQ (proxies->VgetAdmission().VgetAnsweredCount(), 2);

    now += VProxyAdmission::heardOnlyQuietMs;
    heard (secondID);
    ASSERT_TRUE (answers (newcomerID));
    EXPECT_EQ (proxies->VfindDeviceProxy (firstID), nullptr);
    EXPECT_EQ (manager->VgetPhysicalDevice (firstID), nullptr);
    EXPECT_NE (manager->VgetPhysicalDevice (newcomerID), nullptr);
    EXPECT_EQ (proxies->VgetAdmission().VgetAnsweredCount(), 2);
    EXPECT_EQ (confirmedMarks (deviceList(), "DEVICE_MARWEN"),
               (std::map<uint64_t, bool> { { firstID, true }, { secondID, true }, { newcomerID, true } }));

    heard (newcomerID);
    ASSERT_TRUE (answers (firstID));
    EXPECT_NE (manager->VgetPhysicalDevice (firstID), nullptr);
    EXPECT_NE (proxies->VfindDeviceProxy (secondID), nullptr);
    EXPECT_EQ (proxies->VfindDeviceProxy (newcomerID), nullptr);
    EXPECT_EQ (confirmedMarks (deviceList(), "DEVICE_MARWEN"),
               (std::map<uint64_t, bool> { { firstID, true }, { secondID, true }, { newcomerID, true } }));
}

// The places of the answered total go by when each device was first confirmed: one
// confirmed in an earlier run, or earlier in this one, comes back ahead of those
// confirmed after it. Each row is a story on fresh managers, the first line's answers
// handed over as its poller hands them (the gate asked with the answer's peer, then
// the unit's own information), each unit at an address of its own, a total of 4.
TEST_F (VPhysicalDeviceManagerTest, TheTotalsPlacesGoByWhenEachDeviceWasFirstConfirmed)
{
    constexpr uint64_t unitID = 0x00AE00000001ull, newID = 0x00AE000000FFull;
    const auto holderID = [] (int n) { return 0x00AE00000010ull + (uint64_t) n; };
    const auto hostOf = [] (uint64_t id) { return "127.0.2." + juce::String ((int) (id & 0xff)); };
    int64_t now = 5000000;
    const auto quietMs = VProxyAdmission::heardOnlyQuietMs, gapMs = VProxyAdmission::heardOnlyReplaceGapMs;

    VPhysicalDeviceManager* manager = nullptr;
    VMarwenDeviceProxyManager* proxies = nullptr;
    const auto startManagers = [&] (int total)
    {
        manager = registerManager();
        proxies = VMarwenDeviceProxyManager::VgetInstance();
        proxies->VsetClock ([&now] { return now; });
        proxies->VgetAdmission().VsetAnsweredTotal (total);
    };
    const auto answers = [&] (uint64_t id)
    {
        if (! proxies->VtakeAnswer (id, VUtility::VgetIPAddressValue (hostOf (id))))
            return false;
        auto identity = firstLineIdentity (id, "Unit " + juce::String ((int) (id & 0xff)));
        uint8_t ip[4] = { 127, 0, 2, (uint8_t) (id & 0xff) };
        identity->VsetIPAddress (ip);
        identity->VsetSerialNumber ("S-" + juce::String ((int) (id & 0xff)));
        identity->VsetControlPort (19150);
        identity->VsetUpdatePort (19151);
        proxies->VDeviceInfoReceived ((juce::int64) id, *identity, true, false);
        return true;
    };
    const auto holds = [&] (uint64_t id)
    {
        auto* proxy = proxies->VfindDeviceProxy (id);
        return proxy != nullptr && proxy->VisConfirmed();
    };
    const auto entryOf = [&] (uint64_t id)
    {
        std::unique_ptr<juce::XmlElement> found;
        if (auto root = juce::parseXML (deviceList()))
            for (auto* list : root->getChildWithTagNameIterator ("DEVICES"))
                for (auto* entry : list->getChildIterator())
                    if ((uint64_t) entry->getStringAttribute ("ID").getLargeIntValue() == id)
                        found = std::make_unique<juce::XmlElement> (*entry);
        return found;
    };
    const auto rememberedUnits = [&] (const juce::String& tag, const juce::String& model, const std::vector<uint64_t>& ids)
    {
        juce::String entries;
        for (size_t n = 0; n < ids.size(); ++n)
            entries << "\n<" << tag << " ID=\"" << juce::String ((juce::int64) ids[n]) << "\" NAME=\"Remembered " << (int) n
                    << "\" MODEL_NAME=\"" << model << "\" IP=\"" << hostOf (ids[n]) << "\" CONFIRMED=\"TRUE\" CONFIRMED_RANK=\""
                    << (int) (n + 1) << "\"></" << tag << ">";
        writeDeviceList (entries);
    };

    struct Row
    {
        const char* story;
        std::function<void()> run;
    };
    const Row rows[] = {
        { "a unit away past the quiet time comes back at once, its entry whole; the holder it displaced does not take the place back",
          [&]
          {
              startManagers (4);
              ASSERT_TRUE (answers (unitID));
              const auto rank = proxies->VgetAdmission().VgetRank (unitID);
              ASSERT_TRUE (rank.has_value());
              now += quietMs + gapMs;
              for (int n = 1; n <= 4; ++n)
                  ASSERT_TRUE (answers (holderID (n))) << n;
              ASSERT_FALSE (holds (unitID)) << "the fourth took the place of the quiet unit";
              // Back, it is heard before it answers: its entry keeps what only its answer said.
              proxies->VcheckDeviceHeartBeat (firstLineHeartbeat (unitID, VUtility::VgetIPAddressValue (hostOf (unitID)), hostOf (unitID)));
              auto entry = entryOf (unitID);
              ASSERT_NE (entry, nullptr);
              EXPECT_EQ (entry->getStringAttribute ("SERIAL_NO"), "S-1");
              EXPECT_EQ (entry->getIntAttribute ("CONTROL_PORT"), 19150);
              EXPECT_EQ (entry->getIntAttribute ("UPDATE_PORT"), 19151);
              EXPECT_EQ (entry->getStringAttribute ("CONFIRMED"), "TRUE");
              EXPECT_EQ ((uint64_t) entry->getStringAttribute ("CONFIRMED_RANK").getLargeIntValue(), *rank);

              ASSERT_TRUE (answers (unitID)) << "at once, no time passed";
              EXPECT_TRUE (holds (unitID));
              EXPECT_EQ (proxies->VfindDeviceProxy (holderID (4)), nullptr) << "the one confirmed last gave its place";
              for (int n = 1; n <= 3; ++n)
                  EXPECT_TRUE (holds (holderID (n))) << n;
              EXPECT_EQ (proxies->VgetAdmission().VgetRank (unitID), rank);
              for (int attempt = 0; attempt < 3; ++attempt)
              {
                  now += gapMs;
                  EXPECT_FALSE (answers (holderID (4))) << attempt;
              }
              EXPECT_TRUE (holds (unitID));
              entry = entryOf (unitID);
              ASSERT_NE (entry, nullptr);
              EXPECT_EQ (entry->getStringAttribute ("SERIAL_NO"), "S-1");
              EXPECT_EQ (entry->getStringAttribute ("IP"), hostOf (unitID));
          } },
        { "the four holders go quiet: a new unit gets in within the quiet time and one gap",
          [&]
          {
              startManagers (4);
              for (int n = 1; n <= 4; ++n)
                  ASSERT_TRUE (answers (holderID (n))) << n;
              const auto silentFrom = now;
              int64_t admittedAfter = -1;
              for (int64_t t = 0; t <= quietMs + 2 * gapMs && admittedAfter < 0; t += 500)
              {
                  now = silentFrom + t;
                  if (answers (newID))
                      admittedAfter = t;
              }
              EXPECT_GE (admittedAfter, quietMs);
              EXPECT_LE (admittedAfter, quietMs + gapMs);
          } },
        { "a start on a list of as many confirmed entries as the total: a new unit gets in at once, and a remembered one "
          "answering later ranks before every unit of this run",
          [&]
          {
              const std::vector<uint64_t> listed { holderID (1), holderID (2), holderID (3), holderID (4) };
              rememberedUnits ("DEVICE_MARWEN", proxyTestModel, listed);
              startManagers (4);
              for (const auto id : listed)
                  ASSERT_NE (proxies->VfindDeviceProxy (id), nullptr) << "listed, holding no place";
              EXPECT_EQ (proxies->VgetAdmission().VgetAnsweredCount(), 0);
              ASSERT_TRUE (answers (newID));
              for (uint64_t n = 0; n < 3; ++n)
                  ASSERT_TRUE (answers (newID - 1 - n)) << n;
              EXPECT_EQ (proxies->VgetAdmission().VgetAnsweredCount(), 4);
              ASSERT_TRUE (answers (holderID (4)));
              EXPECT_EQ (proxies->VfindDeviceProxy (newID - 3), nullptr) << "the unit confirmed last in this run gave its place";
              EXPECT_TRUE (holds (newID));
          } },
        { "remembered second-line units heard over TCP keep their places against a newcomer",
          [&]
          {
              constexpr uint64_t firstRack = 0x00AE00000021ull, secondRack = 0x00AE00000022ull, newRack = 0x00AE00000029ull;
              rememberedUnits ("DEVICE_BORELINE", "BSM-100", { firstRack, secondRack });
              startManagers (4);
              auto* second = VBorelineDeviceProxyManager::VgetInstance();
              second->VsetClock ([&now] { return now; });
              second->VgetAdmission().VsetAnsweredTotal (2);
              for (const auto id : { firstRack, secondRack })
              {
                  auto* proxy = second->VfindDeviceProxy (id);
                  ASSERT_NE (proxy, nullptr);
                  EXPECT_TRUE (proxy->VmarkConfirmed()) << "its exchange answered at " << proxy->VgetDeviceIPText();
              }
              EXPECT_EQ (second->VgetAdmission().VgetAnsweredHeldFrom (0), 0);
              VBorelineDeviceID rack;
              rack.VsetID (newRack);
              rack.VsetDeviceName ("Newcomer");
              rack.VsetModelName ("BSM-100");
              uint8_t ip[4] = { 127, 0, 2, 0x29 };
              rack.VsetIPAddress (ip);
              second->VDeviceInfoReceived ((juce::int64) newRack, rack, false);
              for (int attempt = 0; attempt < 3; ++attempt)
              {
                  now += gapMs;
                  EXPECT_FALSE (second->VfindDeviceProxy (newRack)->VmarkConfirmed()) << attempt;
              }
              for (const auto id : { firstRack, secondRack })
                  EXPECT_TRUE (second->VfindDeviceProxy (id) != nullptr && second->VfindDeviceProxy (id)->VisConfirmed());
          } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.story);
        row.run();
        VPhysicalDeviceManager::VdeleteInstance();
        VMarwenDeviceProxyManager::VdeleteInstance();
        VBorelineDeviceProxyManager::VdeleteInstance();
        VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("Devices.xml").deleteFile();
        now += 10 * quietMs;
    }
}
