/*
 * Checks how a Dante device gets its default pages, carries its key attributes through save and
 * load, reports online state and point counts, and registers its protocol or driver for an
 * address. Most tests pick a type ID whose definition the fixture has loaded, write the screen or
 * driver file it names where one is needed, and then judge the device by its child names, the
 * error log or its saved text. Files must be in place before the default pages are asked for. The
 * registration test sets shared service hooks, which the fixture clears in `TearDown`.
 */
#include "model/devices/VDanteDeviceSupport.h"
#include "support/VTestFiles.h"

#include "core/VEmbeddedResources.h"
#include "lua/VLuaDeviceDriverManager.h"
#include "lua/VLuaDeviceDriverProcessor.h"
#include "model/devices/dante/VDanteBrandImages.h"
#include "model/params/VDeviceGenericParameterID.h"

namespace
{
/** A Dante device whose control displays are recorded instead of built. */
class VDisplayRecordingDanteDevice : public VDanteDevice
{
public:
    // The pages in the order their displays were asked for; they belong to the device, not to this
    // array.
    juce::Array<VBaseObject*> pages;

protected:
    // Hands back a bare component, so the choice of pages can be tested without building real
    // displays. The test deletes what it gets.
    VBaseObject* vcreateControlDisplay (VBaseObject*, VBaseObject* page) override
    {
        pages.add (page);
        auto* display = new VComponent();
        return display;
    }
};

// Compared word for word with the last logged error, so a change of wording in the device must be
// made here too.
const char* const cannotLocate = "VDanteDevice::VcreateDefaultChild: Cannot locate panel config. Aborted!";
const char* const errorLoading = "VDanteDevice::VcreateDefaultChild: Error loading panel. Aborted!";
} // namespace

//==============================================================================
TEST_F (VDanteDeviceTest, DefaultPagesComeFromTheScreenFileTheDefinitionNames)
{
    using namespace VTestDanteDevices;
    // The tags differ in case and a foreign element stands between them: both pages must load and
    // the other element must be passed over.
    VwriteScreenFile ("Screen.xml", VenvelopeText (4, VpageText ("MARWEN_PANEL", "Front") + "<OTHER/>"
                                                          + VpageText ("marwen_panel", "Back")));
    VwriteScreenFile ("Wrong.xml", VenvelopeText (3, VpageText ("MARWEN_PANEL", "Front")));
    // Loading stops at the page that fails. "Front", already loaded, stays, and "Never" is not
    // reached.
    VwriteScreenFile ("Broken.xml", VenvelopeText (4, VpageText ("MARWEN_PANEL", "Front")
                                                          + "<MARWEN_PANEL DEF_ID=\"130020\" NAME=\"Bad\"><COMPONENT DEF_ID=\"0\"/></MARWEN_PANEL>"
                                                          + VpageText ("MARWEN_PANEL", "Never")));
    // A file under the data folder that a path in CHILD would reach.
    VwriteScreenFile ("x.xml", VenvelopeText (4, VpageText ("MARWEN_PANEL", "Outside")));
    // Together with the copy in the screen folder this covers both wrong readings of "../x.xml":
    // following the path and keeping just its file name. Either would produce the page "Outside",
    // where none is expected.
    VTestFiles::VwriteText (juce::File (VSystemSettings::get().VgetApplicationDataPath()).getChildFile ("x.xml"), VenvelopeText (4, VpageText ("MARWEN_PANEL", "Outside")));
    // The resource name is the file name with an underscore for the dot. No file of that name is
    // written, so the page can come from the resource alone, which needs no header element.
    const VUtility::VScopedTestResource builtInScreen ("Builtin_xml", "<PELORA>" + VpageText ("MARWEN_PANEL", "Built in") + "</PELORA>");

    const struct
    {
        int32_t typeID;
        const char* pages;
        // Null means that no error may be logged. A definition without CHILD makes no page, yet
        // that is not an error, unlike a file that is named but cannot be used.
        const char* logged;
    } cases[] = {
        { screen, "Front,Back", nullptr },
        { wrongType, "", cannotLocate },
        { missing, "", cannotLocate },
        { notPlain, "", cannotLocate },
        { noChild, "", nullptr },
        { broken, "Front", errorLoading },
        { builtIn, "Built in", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typeID);
        // The cases share one log, so an error left from the case before would otherwise be taken
        // for this one's.
        log->Vclear();
        auto device = VmakeDanteDevice (c.typeID);
        ASSERT_NE (device, nullptr);
        // The result tells whether there are pages, not whether loading went cleanly: the broken
        // file logs an error but still gives true, because "Front" was made.
        EXPECT_EQ (device->VcreateDefaultChild(), juce::String (c.pages).isNotEmpty());
        EXPECT_EQ (VchildNames (*device).joinIntoString (","), c.pages);
        if (c.logged != nullptr)
            EXPECT_EQ (log->VgetErrors().strings.getLast(), c.logged) << log->VgetErrors().joinIntoString ("\n");
        else
            EXPECT_TRUE (log->VgetErrors().isEmpty()) << log->VgetErrors().joinIntoString ("\n");
    }
}

TEST_F (VDanteDeviceTest, DriverDrivenDevicesTakeThePagesOfTheirDriversCacheFile)
{
    using namespace VTestDanteDevices;
    // Driver files of the out-of-range IDs, which must never be read.
    for (int id : { 3999999, 6000000 })
        VwriteDriverFile (id, VdriverFileText (15, {}, VpageText ("LUA_PANEL", "Stray")));

    const struct
    {
        int32_t typeID;
        // The type written into the file of driver 4000007. Its last two cases differ in nothing
        // else, so type 4 alone must be what keeps the pages out. The first two cases look at
        // other drivers, whose stray files have the accepted type 15, so there the ID must be the
        // reason.
        int fileType;
        const char* pages;
    } cases[] = {
        { driverBelow, 15, "" },
        { driverAbove, 15, "" },
        { driverPanels, 15, "Main,Extra" },
        { driverPanels, 4, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.typeID) + " type " + juce::String (c.fileType));
        // Written anew for each case, replacing the file of the case before.
        VwriteDriverFile (panelDriverID, VdriverFileText (c.fileType, {}, VpageText ("LUA_PANEL", "Main") + VpageText ("LUA_PANEL", "Extra")));
        auto device = VmakeDanteDevice (c.typeID);
        ASSERT_NE (device, nullptr);
        // The result is not looked at here; the child names below decide.
        device->VcreateDefaultChild();
        EXPECT_EQ (VchildNames (*device).joinIntoString (","), c.pages);
    }
}

TEST_F (VDanteDeviceTest, ControlPanelHasADisplayPerPageUpToTheFirstGapInTheDisplayOrder)
{
    // The display orders are 0, 3 and 1 in file order. The children keep the file order, so "One"
    // is child 2.
    VwriteScreenFile ("Screen.xml", VenvelopeText (4, VpageText ("MARWEN_PANEL", "Zero", 0) + VpageText ("MARWEN_PANEL", "Three", 3)
                                                          + VpageText ("MARWEN_PANEL", "One", 1)));
    // The factory would build a plain `VDanteDevice`, so this one is made directly and given its
    // type ID and initialisation by hand.
    VDisplayRecordingDanteDevice device;
    device.VsetObjectTypeID (VTestDanteDevices::screen);
    device.VobjectInitialize();
    ASSERT_TRUE (device.VcreateDefaultChild());
    ASSERT_EQ (device.VgetChildCount(), 3);

    juce::Array<VBaseObject*> panels;
    juce::StringArray names;
    // Orders 0 and 1 are found, 2 is not, and the search ends there: "Three" with order 3 gets no
    // display although it is a child.
    EXPECT_TRUE (device.VcreateObjectControlPanel (nullptr, panels, names));
    EXPECT_EQ (names, juce::StringArray ({ "Zero", "One" }));
    EXPECT_EQ (panels.size(), 2);
    EXPECT_EQ (device.pages, juce::Array<VBaseObject*> ({ device.VgetChild (0), device.VgetChild (2) }));
    // The array holds plain pointers and deletes nothing itself, so the panels are freed here.
    for (auto* panel : panels)
        delete panel;
}

TEST_F (VDanteDeviceTest, KeyAttributesFollowTheProtocolAndTravelWithTheDevice)
{
    using namespace VTestDanteDevices;
    auto device = VmakeDanteDevice (controlled);
    ASSERT_NE (device, nullptr);
    // The list belongs to the device and starts with the defaults of the fixture's protocol: "AMP"
    // for key 0 and 7 for key 1.
    auto* list = device->VgetDeviceID();
    ASSERT_NE (list, nullptr);
    juce::String unit;
    uint8_t zone = 0;
    EXPECT_TRUE (list->VgetKeyAttributeString (0, unit));
    EXPECT_TRUE (list->VgetKeyAttributeUInt8 (1, zone));
    EXPECT_EQ (unit, "AMP");
    EXPECT_EQ (zone, 7);
    ASSERT_NE (device->VgetControlDriverData(), nullptr);
    EXPECT_EQ (device->VgetControlDriverData()->size(), 2);

    // The edited list is saved with the device and read back by a new one.
    ASSERT_TRUE (list->VsetKeyAttributeString (0, "Amp <2>"));
    const auto saved = VsaveText (*device);
    EXPECT_TRUE (saved.startsWith ("\n<DANTE_DEVICE")) << saved;
    EXPECT_TRUE (saved.endsWith ("</DANTE_DEVICE>")) << saved;
    auto element = juce::parseXML (saved);
    ASSERT_NE (element, nullptr);
    // A new device starts with "AMP" again, so the edited text can come from the loaded element
    // alone.
    auto reloaded = VmakeDanteDevice (controlled);
    ASSERT_TRUE (reloaded->VloadXML (*element));
    ASSERT_TRUE (reloaded->VgetDeviceID()->VgetKeyAttributeString (0, unit));
    EXPECT_EQ (unit, "Amp <2>");

    // Key attributes that cannot be read fail the load.
    juce::String flood;
    // Counting up to and including the limit makes one entry too many.
    for (int i = 0; i <= VDeviceGenericParameterID::maxLoadedEntries; ++i)
        flood << "<DEV_ATTR T=\"2\" V=\"1\"/>";
    auto flooded = juce::parseXML ("<DANTE_DEVICE DEF_ID=\"950004\">" + flood + "</DANTE_DEVICE>");
    ASSERT_NE (flooded, nullptr);
    auto refused = VmakeDanteDevice (controlled);
    EXPECT_FALSE (refused->VloadXML (*flooded));
    // Neither part of the flood nor the two defaults are left after the refusal.
    EXPECT_EQ (refused->VgetDeviceID()->VgetEntryCount(), 0);

    // An element under a page's tag that names another kind of object refuses the
    // load: the file is never changed behind the user's back on the next save.
    auto foreign = juce::parseXML ("<DANTE_DEVICE DEF_ID=\"950004\"><MARWEN_PANEL DEF_ID=\"13\" NAME=\"X\"/>"
                                   + VpageText ("MARWEN_PANEL", "Kept") + "</DANTE_DEVICE>");
    ASSERT_NE (foreign, nullptr);
    // The valid page after the foreign one does not rescue the load.
    EXPECT_FALSE (VmakeDanteDevice (controlled)->VloadXML (*foreign));

    // Only panel pages are its children: another tag is passed over, so that the next
    // save and load agree.
    auto other = juce::parseXML ("<DANTE_DEVICE DEF_ID=\"950004\"><SCHEMATIC DEF_ID=\"130005\"/>"
                                 + VpageText ("MARWEN_PANEL", "Kept") + "</DANTE_DEVICE>");
    ASSERT_NE (other, nullptr);
    auto guarded = VmakeDanteDevice (controlled);
    EXPECT_TRUE (guarded->VloadXML (*other));
    EXPECT_EQ (VchildNames (*guarded), juce::StringArray ("Kept"));
    const auto guardedText = VsaveText (*guarded);
    auto again = VmakeDanteDevice (controlled);
    // The parsed element is a temporary that lives until the load has returned. Equal texts show
    // that saving has settled after the first pass.
    ASSERT_TRUE (again->VloadXML (*juce::parseXML (guardedText)));
    EXPECT_EQ (VsaveText (*again), guardedText);

    // A device without a protocol has no list and writes none.
    auto plain = VmakeDanteDevice (noChild);
    // Null rather than an empty list, so callers must check before they use it.
    EXPECT_EQ (plain->VgetDeviceID(), nullptr);
    EXPECT_EQ (plain->VgetControlDriverData(), nullptr);
    EXPECT_FALSE (VsaveText (*plain).contains ("DEV_ATTR"));
}

TEST_F (VDanteDeviceTest, OnlineWithoutAConfigurationMapAndPointsFromTheChannelCounts)
{
    using namespace VTestDanteDevices;
    auto free = VmakeDanteDevice (noChild);
    auto mapped = VmakeDanteDevice (configMap);
    // No physical device is attached yet: without a configuration map the device counts as online
    // anyway, with one it does not.
    EXPECT_TRUE (free->VisDeviceOnline());
    EXPECT_FALSE (mapped->VisDeviceOnline());
    EXPECT_EQ (free->VgetNetworkViewGUIObjectID(), 410007);
    // The qualified name calls the base class version directly, past any override; "Unknown" is
    // what the fixture's definition gives.
    EXPECT_EQ (free->VBaseDevice::VgetManufacturer(), "Unknown");

    VTestPhysicalDevice unit (0x1D);
    unit.dantePhysical = true;
    // The network point total expected in each case below comes from this number, not from the
    // channel counts.
    unit.danteInterfaces = 2;
    lookup.Vadd (unit);
    ASSERT_TRUE (free->VattachPhysicalDevice (0x1D));
    const struct
    {
        int32_t receive, transmit;
        // Counts are held within 0 to 256, so 300 gives 256 and -5 gives 0. One device runs
        // through the cases, so its totals must also be able to fall, as from 4 to 0.
        int32_t danteIn, danteOut, network;
    } cases[] = { { 4, 2, 4, 2, 2 }, { 0, 0, 0, 0, 2 }, { 300, -5, 256, 0, 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.receive) + "/" + juce::String (c.transmit));
        free->VdanteChannelCountChanged (c.receive, c.transmit);
        EXPECT_EQ (free->VgetPointTotal (2, 0), c.danteIn);
        EXPECT_EQ (free->VgetPointTotal (2, 1), c.danteOut);
        EXPECT_EQ (free->VgetPointTotal (9, 0), c.network);
    }
}

TEST_F (VDanteDeviceTest, LoadingToTheDevicesRegistersTheProtocolOrDriverForTheAddress)
{
    using namespace VTestDanteDevices;
    VwriteDriverFile (paramDriverID, VdriverFileText (15, "<DEFINITION ID=\"4000008\" NAME=\"T_DRV\" DESC=\"Driver\" MASTER_IO_CARD=\"T_CUSTOM_MASTER\">"
                                                          "<DEVICE_PARAM_ID ID=\"0\" PARAM_ID_D_TYPE=\"12\" NAME=\"Room\" DEFAULT=\"Hall\"/>"
                                                          "</DEFINITION>", {}));
    // Installed before any device of this type is made, because their definition refers to driver
    // 4000008.
    ASSERT_TRUE (manager().VgetLuaDriverLibrary().VinstallLuaDriverXML (VLuaDeviceDriverDefinitionLibrary::VgetCacheFilePath (paramDriverID)));

    // One line per registration: address, remote port and key attribute 0. The hook below refers
    // to this local, so it must not be called after the test has ended.
    juce::StringArray generic;
    auto& hooks = VThirdPartyServiceHooks::get();
    hooks.registerGenericProtocol = [&generic] (const juce::String& address, const VGenericProtocolDescription& description,
                                                const VDeviceGenericParameterID* parameters, juce::String&)
    {
        juce::String unit;
        if (parameters != nullptr)
            parameters->VgetKeyAttributeString (0, unit);
        generic.add (address + " " + juce::String (description.VgetRemotePort()) + " " + unit);
        // True reports the registration as accepted.
        return true;
    };
    // Uses the real driver manager, so the refusal of a second driver at one address is the
    // manager's own.
    hooks.registerLuaDriverProcessor = [] (const juce::String& address, std::shared_ptr<const VLuaDeviceDriverDefinition> driver,
                                           const VDeviceGenericParameterID* parameters, juce::String& message)
    { return VLuaDeviceDriverManager::VgetInstance()->VregisterProcessor (address, std::move (driver), parameters, message); };

    auto project = VmakeProject();
    ASSERT_NE (project, nullptr);
    auto add = [&project] (int32_t typeID, const juce::String& address)
    {
        auto device = VmakeDanteDevice (typeID, project.get());
        // Taken before `release` passes the device to the project; the pointer is valid until the
        // project is destroyed.
        auto* raw = device.get();
        device->VsetDeviceAddress (address);
        project->VaddChild (device.release());
        return raw;
    };
    auto* protocolDevice = add (controlled, "192.168.1.30");
    auto* first = add (luaControlled, "192.168.1.20");
    // Has the same address as `first` on purpose, to cause the conflict below.
    auto* second = add (luaControlled, "192.168.1.20");
    auto* unaddressed = add (luaControlled, {});

    juce::Array<VPhysicalDeviceFace*> loading;
    juce::String message;
    EXPECT_TRUE (protocolDevice->VgenerateDeviceDesignFiles (loading, false, true, message));
    // Port 4001 and "AMP" come from the fixture's protocol, which shows that the device passes on
    // both its description and its key attributes.
    EXPECT_EQ (generic, juce::StringArray ({ "192.168.1.30 4001 AMP" }));

    EXPECT_TRUE (first->VgenerateDeviceDesignFiles (loading, false, true, message));
    auto processor = VLuaDeviceDriverManager::VgetInstance()->VgetProcessor ("192.168.1.20");
    EXPECT_NE (processor, nullptr);
    // Dropped at once, so the test does not keep the processor alive beside the manager.
    processor.reset();
    EXPECT_TRUE (message.isEmpty()) << message;
    EXPECT_FALSE (second->VgenerateDeviceDesignFiles (loading, false, true, message));
    EXPECT_EQ (message, "Device Driver already registered for IP address : 192.168.1.20");
    // The assignment empties the string and passes that same variable on. A device without an
    // address has nothing to register and still succeeds, so the count below stays at 1.
    EXPECT_TRUE (unaddressed->VgenerateDeviceDesignFiles (loading, false, true, message = {}));
    EXPECT_EQ (VLuaDeviceDriverManager::VgetInstance()->VgetNumProcessors(), 1);

    // Without a running service the load fails and says why.
    hooks.registerGenericProtocol = nullptr;
    EXPECT_FALSE (protocolDevice->VgenerateDeviceDesignFiles (loading, false, true, message = {}));
    EXPECT_TRUE (message.contains ("192.168.1.30")) << message;

    // The devices go first, then the manager's instance, so the registration does not carry over
    // into later tests.
    project.reset();
    VLuaDeviceDriverManager::VdeleteInstance();
}

//==============================================================================
TEST (VDanteBrandImagesTest, ManufacturerIDsAreComparedAsStored)
{
    const struct
    {
        // Eight bytes of ID; the ninth is left zero by the initialiser and is not copied below.
        const char bytes[9];
        // Empty means no match. Zero bytes count in the comparison: "Pelora" followed by 0 and 0
        // matches, followed by 0 and 1 it does not.
        const char* image;
    } cases[] = {
        { { 'P', 'e', 'l', 'o', 'r', 'a', 0, 0 }, "device_pelora_png" },
        { { 0, 0, 0, 'y', 'l', 'h', 's', 'A' }, "device_ashley_png" },
        { { 'A', 's', 'h', 'l', 'y', 0, 0, 0 }, "device_ashley_png" },
        { { 'P', 'o', 'w', 'e', 'r', 's', 'f', 't' }, "device_powersoft_png" },
        { { 0, 0, 'y', 'a', 'r', 'r', 'A', 'K' }, "device_karray_png" },
        { { 0, 0, 'a', 'r', 'o', 'l', 'e', 'P' }, "" },   // a reversed ID matches only where the table lists it
        { { 'P', 'e', 'l', 'o', 'r', 'a', 0, 1 }, "" },
        { { 0, 0, 0, 0, 0, 0, 0, 0 }, "" },
    };
    for (const auto& c : cases)
    {
        uint8_t id[8];
        std::memcpy (id, c.bytes, 8);
        EXPECT_EQ (VDanteBrandImages::VgetDanteBrandImageName (id), c.image) << c.image;
    }
    // The overload for a number reads the lowest byte first: 0x50 is 'P' and 0x65 is 'e', which
    // makes this the first ID of the table above.
    EXPECT_EQ (VDanteBrandImages::VgetDanteBrandImageName (0x000061726F6C6550ull), "device_pelora_png");
    EXPECT_EQ (VDanteBrandImages::VgetDanteBrandImageName (0x506552616F6C0000ull), "");
}
