/*
 * Checks a touch-panel device from end to end: its settings as properties and XML, its files on
 * disk, and what it gathers from the control pages it holds as children. A device is built empty,
 * from XML text or with a default page, then changed, saved or compiled, and the result is read
 * back through its getters, the saved text or the error log. Compiling runs down to each page in
 * child order, while driver, protocol and DSP device lists come back up from the pages. One group
 * of tests uses a stub page that records calls, and later ones use real pages and controls. File
 * tests write into the application data folder and look there for leftover temporary files.
 */
#include "model/devices/VMarwenDSPDeviceSupport.h"
#include "support/VTestFiles.h"

#include "control/panel/VControlBaseComponent.h"
#include "control/panel/VControlPanelContainer.h"
#include "model/devices/frame/VControlPanelPage.h"
#include "model/devices/frame/VDeviceMaps.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "protocols/VDSPGenericParameterID.h"
#include "ui/editors/VControlPanelEditor.h"

#include <sys/stat.h>

namespace
{
/** A panel page as the panel containers will be: its controls reduced to lists. */
class VTestPanelPage : public VDocumentContainer,
                       public VControlPanelPage
{
public:
    VTestPanelPage()
    {
        VsetObjectTypeID (130020);
        VobjectInitialize();
    }

    // Counts the call before deciding, so a refused update is counted too. The text is appended,
    // not assigned, so the caller's message also shows whether earlier pages wrote anything.
    bool VupdateControlComponents (VDeviceMaps&, int32_t& attention, juce::String& message) override
    {
        ++updates;
        if (refuse)
        {
            attention = 2;
            message << "refused\n";
        }
        return ! refuse;
    }
    // Adds to a list the caller passes from page to page, so a value already given by an earlier
    // page is dropped and the first occurrence fixes the order.
    void VcollectControlDefinitionIDs (int32_t controlType, juce::Array<int32_t>& ids) const override
    {
        for (const auto& [type, id] : controls)
            if (type == controlType)
                ids.addIfNotAlreadyThere (id);
    }
    void VcollectDSPDeviceIDs (juce::Array<uint64_t>& ids) const override
    {
        for (auto id : dspDevices)
            ids.addIfNotAlreadyThere (id);
    }
    void VupdateDSPParameterDevice (uint16_t permID, uint64_t deviceID) override
    {
        // Keeps just the last call, as "permID/deviceID", for example "12/0".
        readdressed = juce::String (permID) + "/" + juce::String ((juce::int64) deviceID);
    }

    bool refuse = false;
    int updates = 0;
    std::vector<std::pair<int32_t, int32_t>> controls;
    juce::Array<uint64_t> dspDevices;
    juce::String readdressed;
};

// Joins the values with spaces so that order, duplicates and length are compared in one string; an
// empty array gives an empty string.
juce::String listOf (const juce::Array<int32_t>& values)
{
    juce::StringArray parts;
    for (auto v : values)
        parts.add (juce::String (v));
    return parts.joinIntoString (" ");
}

/** A control on a page, as the factory will build it. */
VControlBaseComponent* addPanelControl (VBaseContainer& page)
{
    // The returned pointer is for further setup; no caller deletes it once the page has the
    // control as a child.
    auto* control = new VControlBaseComponent();
    control->VsetObjectTypeID (112000);
    control->VsetParent (dynamic_cast<VBaseObject*> (&page));
    control->VobjectInitialize();
    page.VaddChild (control);
    return control;
}

/** A generic (type 3) or Lua-driver (type 4) control of a protocol. */
VControlBaseComponent* addProtocolControl (VBaseContainer& page, bool luaDriver, int32_t protocolID)
{
    auto* control = addPanelControl (page);
    if (luaDriver)
        control->VcreateDefaultLuaDriverParameter();
    else
        control->VcreateGenericParameter();
    bool changed = false;
    // The parameter must have been created just above, because the protocol ID is set on the
    // control's first parameter. The changed flag is required by the call and not used here.
    dynamic_cast<VDSPGenericParameterID*> (control->VgetFirstParameterID())->VsetProtocolID (protocolID, changed);
    return control;
}

// Returns the nine permission bits, such as 0600, without the file type. If stat fails the result
// is -1, which can't equal a real mode.
int fileModeOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
}
} // namespace

class VMarwenControlDeviceTest : public VMarwenDSPDeviceTest
{
public:
    using DevicePtr = std::unique_ptr<VMarwenControlDevice>;

    // Passes false as the last argument; tests that need a ready first page pass true and expect
    // one child.
    static DevicePtr makePanel()
    {
        return DevicePtr (VnewDevice<VMarwenControlDevice> (VTestDSPDevices::touchPanel, nullptr, false));
    }

    // Without a target, creates the device through the object factory and returns it. With one,
    // loads into that device and returns an empty pointer, so the caller keeps using its own.
    static DevicePtr loadPanel (const juce::String& text, VMarwenControlDevice* into = nullptr)
    {
        auto element = juce::parseXML (text);
        EXPECT_NE (element, nullptr);
        DevicePtr device;
        if (into == nullptr)
        {
            device.reset (dynamic_cast<VMarwenControlDevice*> (VBaseObject::VcreateObject (VTestDSPDevices::touchPanel, nullptr, nullptr)));
            into = device.get();
        }
        // The null check comes first, so text that fails to parse is reported as a failed
        // expectation and never dereferenced.
        EXPECT_TRUE (element != nullptr && into->VloadXML (*element));
        return device;
    }
};

// A new device writes its menu flag but no password, time-out or list. An unset time-out is -1,
// which is why 0 counts as a value and must be written.
TEST_F (VMarwenControlDeviceTest, SettingsAreWrittenOnlyWhenTheyHoldSomething)
{
    auto panel = makePanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (panel->VisScreenMenuOn());
    auto text = VsaveText (*panel);
    EXPECT_TRUE (text.startsWith ("\n<MARWEN_CONTROL_DEVICE DEF_ID=\"701012\"")) << text;
    EXPECT_TRUE (text.endsWith ("\n</MARWEN_CONTROL_DEVICE>"));
    EXPECT_TRUE (text.contains (" SCREEN_MENU=\"TRUE\""));
    for (const char* absent : { "PASSWORD", "ACCESS_TIMEOUT", "INSTALLED_DRIVERS", "DSP_DEVICES", "DSP_HASH_" })
        EXPECT_FALSE (text.contains (absent)) << absent;

    // 0 is a time-out; passwords are escaped; the menu off is not written.
    EXPECT_TRUE (panel->VupdateObjectProperty (VMarwenControlDevice::accessTimeoutRow, 0));
    EXPECT_TRUE (panel->VupdateObjectProperty (VMarwenControlDevice::passwordRow, "a\"<b"));
    EXPECT_TRUE (panel->VupdateObjectProperty (VMarwenControlDevice::screenMenuRow, false));
    // A row number the device doesn't know must be reported as not updated.
    EXPECT_FALSE (panel->VupdateObjectProperty (999, 1));
    text = VsaveText (*panel);
    EXPECT_TRUE (text.contains (" PASSWORD=\"a&quot;&lt;b\" ACCESS_TIMEOUT=\"0\"")) << text;
    EXPECT_FALSE (text.contains ("SCREEN_MENU"));

    VObjectPropertyTable table;
    ASSERT_TRUE (panel->VfillObjectProperties (table, true, false));
    // The table shows the password as typed; the escaping belongs to the XML alone.
    EXPECT_EQ (table.VgetEntry (VMarwenControlDevice::passwordRow).VgetValue().toString(), "a\"<b");
    // Read-only describes the table entry: VupdateObjectProperty accepted a value for this same
    // row above.
    EXPECT_TRUE (table.VgetEntry (VMarwenControlDevice::accessTimeoutRow).VisReadOnly());
}

TEST_F (VMarwenControlDeviceTest, LoadingReadsExactlyTheListedEntries)
{
    // The text mixes a non-number, a tab separator, an ID of 2^64 - 1 and a hash index past the
    // two devices, each checked below.
    const juce::String text = "<MARWEN_CONTROL_DEVICE DEF_ID=\"701012\" INSTALLED_DRIVERS=\"4000007 x 4500001\""
                              " DSP_DEVICES=\"18446744073709551615\t42\" DSP_HASH_0=\"abc\" DSP_HASH_2=\"stray\"/>";
    auto panel = loadPanel (text);
    ASSERT_NE (panel, nullptr);
    // Loading the same text again must replace the lists. If it appended, there would be six
    // drivers and four devices.
    loadPanel (text, panel.get());

    // Without SCREEN_MENU the menu is off, although a new device has it on.
    EXPECT_FALSE (panel->VisScreenMenuOn());
    EXPECT_EQ (panel->VgetAccessTimeout(), -1);
    // The unreadable entry becomes 0 and keeps its place, so the later driver stays third.
    EXPECT_EQ (listOf (panel->VgetInstalledDriverList()), "4000007 0 4500001");
    ASSERT_EQ (panel->VgetLinkedDSPDevices().size(), 2);
    EXPECT_EQ (panel->VgetLinkedDSPDevices()[0], 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ (panel->VgetLinkedDSPDevices()[1], 42u);
    // The device list sets the number of hashes: with two devices, index 0 is read, the missing
    // index 1 becomes empty and index 2 is ignored.
    EXPECT_EQ (panel->VgetDSPHashes(), juce::StringArray ({ "abc", "" }));

    // Every hash is written back, also the empty one.
    const auto saved = VsaveText (*panel);
    EXPECT_TRUE (saved.contains (" DSP_DEVICES=\"18446744073709551615 42\" DSP_HASH_0=\"abc\" DSP_HASH_1=\"\"")) << saved;
    EXPECT_FALSE (saved.contains ("DSP_HASH_2"));
}

TEST_F (VMarwenControlDeviceTest, ACloneTakesTheSettingsButNotTheDerivedLists)
{
    auto panel = loadPanel ("<MARWEN_CONTROL_DEVICE DEF_ID=\"701012\" PASSWORD=\"p\" LOAD_PASSWORD=\"l\" ACCESS_PASSWORD=\"m\""
                            " ACCESS_TIMEOUT=\"30\" INSTALLED_DRIVERS=\"4000001\" DSP_DEVICES=\"9\"/>");
    auto copy = makePanel();
    panel->VobjectClone (copy.get(), true);
    // Joining the three passwords checks them together; a swapped or lost one would change "plm".
    EXPECT_EQ (copy->VgetPassword() + copy->VgetLoadPassword() + copy->VgetAccessPassword(), "plm");
    EXPECT_EQ (copy->VgetAccessTimeout(), 30);
    // A new device has the menu on and the loaded source has it off, so false proves the flag was
    // copied.
    EXPECT_FALSE (copy->VisScreenMenuOn());
    EXPECT_TRUE (copy->VgetInstalledDriverList().isEmpty());
    EXPECT_TRUE (copy->VgetLinkedDSPDevices().isEmpty());
}

// The stub pages repeat a driver and a device between them, so the collected lists must drop
// duplicates across pages and keep page order.
TEST_F (VMarwenControlDeviceTest, PanelsAreUpdatedInOrderAndGiveTheDriverAndDeviceLists)
{
    auto panel = makePanel();
    auto* first = new VTestPanelPage();
    auto* second = new VTestPanelPage();
    auto* third = new VTestPanelPage();
    first->controls = { { 4, 4000009 }, { 3, 2500001 }, { 4, 4000002 } };
    second->controls = { { 4, 4000002 }, { 4, 4000005 }, { 1, 12 } };
    first->dspDevices = { 7 };
    second->dspDevices = { 8, 7 };
    for (auto* page : { first, second, third })
        panel->VaddChild (page);

    VDeviceMaps maps;
    int32_t attention = 0;
    juce::String message;
    EXPECT_TRUE (panel->VupdatePanelControls (maps, attention, message));
    EXPECT_EQ (third->updates, 1);

    // A refusing page stops the pages after it and fails the compile.
    second->refuse = true;
    // The results start with values the compile must overwrite: ready goes from true to false and
    // state from -1 to 0.
    bool ready = true, online = true;
    juce::String mapped;
    int32_t state = -1;
    EXPECT_FALSE (panel->VcompileDeviceDesign (maps, ready, mapped, online, state, message, attention));
    EXPECT_FALSE (ready);
    EXPECT_EQ (state, 0);
    EXPECT_EQ (attention, 2);
    // Still 1 from the successful pass above, so the third page wasn't reached this time.
    EXPECT_EQ (third->updates, 1);
    EXPECT_EQ (message, "refused\n");

    // Driver 1 is on no page, so the rebuild must discard it. The first page then gives 4000009
    // and 4000002, and the second adds just 4000005.
    panel->VaddInstalledDriver (1);
    panel->VrebuildInstalledDriverList();
    EXPECT_EQ (listOf (panel->VgetInstalledDriverList()), "4000009 4000002 4000005");
    juce::Array<int32_t> protocols;
    panel->VcollectGenericProtocolIDs (protocols);
    EXPECT_EQ (listOf (protocols), "2500001");

    panel->VrebuildLinkedDSPDevices();
    EXPECT_EQ (panel->VgetLinkedDSPDevices(), juce::Array<uint64_t> ({ 7, 8 }));
    // Even with no hashes supplied, there is one entry per linked device, here two empty strings
    // for devices 7 and 8.
    panel->VupdateLinkedDSPDevices ({});
    EXPECT_EQ (panel->VgetDSPHashes(), juce::StringArray ({ "", "" }));

    // The call is passed on to the pages, including the third, which names no DSP device of its
    // own.
    panel->VupdateDSPParameterDevice (12, 0);
    EXPECT_EQ (first->readdressed + " " + third->readdressed, "12/0 12/0");
}

TEST_F (VMarwenControlDeviceTest, DeviceFilesRoundTripAndKeepPasswordsPrivate)
{
    auto panel = makePanel();
    const auto folder = VAppDataFolder::VgetDataFolder();
    const auto plainFile = folder.getChildFile ("plain.xml");
    ASSERT_TRUE (panel->VsaveMarwenControlDeviceXML (plainFile));
    // Without a password the file stays readable by group or others; 0044 selects those two read
    // bits.
    EXPECT_NE (fileModeOf (plainFile) & 0044, 0);
    EXPECT_EQ (VUtility::VreadXMLFileHeader (plainFile), 3);

    panel->VupdateObjectProperty (VMarwenControlDevice::loadPasswordRow, "secret");
    panel->VupdateObjectProperty (VMarwenControlDevice::accessTimeoutRow, 15);
    const auto file = folder.getChildFile ("PanelDevice.xml");
    ASSERT_TRUE (panel->VsaveMarwenControlDeviceXML (file));
    // One stored password is enough to restrict the file to reading and writing by its owner.
    EXPECT_EQ (fileModeOf (file), 0600);
    // Saving clears the modified state left by the two property updates.
    EXPECT_FALSE (panel->VisModified());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "temp_*").size(), 0);

    auto loaded = makePanel();
    ASSERT_TRUE (loaded->VloadMarwenControlDeviceXML (file));
    EXPECT_EQ (loaded->VgetLoadPassword(), "secret");
    EXPECT_EQ (loaded->VgetAccessTimeout(), 15);
    // A missing menu attribute loads as off, so this also proves the flag was written to the file.
    EXPECT_TRUE (loaded->VisScreenMenuOn());

    // A missing file, and a file without the device element.
    EXPECT_FALSE (loaded->VloadMarwenControlDeviceXML (folder.getChildFile ("missing.xml")));
    EXPECT_TRUE (log->VgetErrors().contains ("VMarwenControlDevice::VloadMarwenControlDeviceXML: Panel Device file does not exists!"));
    const auto other = folder.getChildFile ("other.xml");
    // The header carries the same type, 3, as a device file, so loading must fail on the missing
    // device element and not on the header.
    ASSERT_TRUE (VTestFiles::VwriteText (other, "<PELORA><PELORA_HEADER XML_TYPE=\"3\"/><SCHEMATIC/></PELORA>"));
    EXPECT_FALSE (loaded->VloadMarwenControlDeviceXML (other));
}

TEST_F (VMarwenControlDeviceTest, ThePanelDesignAloneIsExportedWithoutTheDeviceSettings)
{
    auto panel = makePanel();
    panel->VupdateObjectProperty (VMarwenControlDevice::passwordRow, "hidden");
    // makePanel gives no page, so one is created here for the export to write.
    ASSERT_TRUE (panel->VcreateDefaultChild());
    const auto folder = VAppDataFolder::VgetDataFolder();
    const auto file = folder.getChildFile ("Universal.xml");
    ASSERT_TRUE (panel->VexportUniversalControlDesign (file));
    const auto text = file.loadFileAsString();
    EXPECT_EQ (VUtility::VreadXMLFileHeader (file), 3);
    EXPECT_FALSE (text.contains ("MARWEN_CONTROL_DEVICE"));
    EXPECT_FALSE (text.contains ("hidden"));
    EXPECT_TRUE (text.contains ("<MARWEN_PANEL ")) << text;
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "temp_*").size(), 0);

    // A folder as destination fails and names the step.
    EXPECT_FALSE (panel->VexportUniversalControlDesign (folder));
    EXPECT_TRUE (log->VgetErrors().contains ("VMarwenControlDevice::VexportUniversalControlDesign: Error creating temp file"));
}

TEST_F (VMarwenControlDeviceTest, ANewControllerHoldsAFirstLinePageWhoseControlsTheCompileAndTheListsReach)
{
    DevicePtr panel (VnewDevice<VMarwenControlDevice> (VTestDSPDevices::touchPanel, nullptr, true));
    ASSERT_NE (panel, nullptr);
    ASSERT_EQ (panel->VgetChildCount(), 1);
    auto* page = dynamic_cast<VMarwenControlPanelContainer*> (panel->VgetChild (0));
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->VgetName(), "Page 1");

    // A first-line DSP control follows the device its permanent ID maps to.
    auto* dsp = addPanelControl (*page);
    auto parameter = std::make_unique<VDSPPeloraParameterID>();
    parameter->VsetDSPType (1);
    parameter->VsetDevicePermID (7);
    ASSERT_TRUE (dsp->VaddDSPParameterID (std::move (parameter)));
    addProtocolControl (*page, true, 4000009);
    addProtocolControl (*page, false, 2500001);
    // A second control with the same driver; the list must still name 4000009 once.
    addProtocolControl (*page, true, 4000009);

    VDeviceMaps maps;
    // Both maps give permanent ID 7 the same address, so the expected result doesn't depend on
    // which one the compile reads.
    maps.deviceAddresses[7] = 0xABCDull;
    maps.dspDeviceAddresses[7] = 0xABCDull;
    bool ready = true, online = true;
    juce::String mapped, message;
    int32_t state = -1, attention = 0;
    ASSERT_TRUE (panel->VcompileDeviceDesign (maps, ready, mapped, online, state, message, attention));
    EXPECT_EQ (dsp->VgetFirstParameterID()->VgetDevicePhysicalID(), 0xABCDull);
    // No rebuild was called in this test, so the compile itself refreshed the driver list. The
    // linked devices are rebuilt explicitly further down.
    EXPECT_EQ (listOf (panel->VgetInstalledDriverList()), "4000009");
    juce::Array<int32_t> protocols;
    panel->VcollectGenericProtocolIDs (protocols);
    EXPECT_EQ (listOf (protocols), "2500001");
    panel->VrebuildLinkedDSPDevices();
    EXPECT_EQ (panel->VgetLinkedDSPDevices(), juce::Array<uint64_t> (0xABCDull));

    // The control held permanent ID 7, yet it takes 9 and address 0x99: the call replaces both IDs
    // without matching the old one.
    panel->VupdateDSPParameterDevice (9, 0x99);
    EXPECT_EQ (dsp->VgetFirstParameterID()->VgetDevicePermID(), 9);
    EXPECT_EQ (dsp->VgetFirstParameterID()->VgetDevicePhysicalID(), 0x99u);
}

// The device names its pages to the factory as child objects; the page editor must
// still be handed the page itself, not the object part of it read as a container.
TEST_F (VMarwenControlDeviceTest, PageEditorsShowTheDevicesOwnPages)
{
    DevicePtr panel (VnewDevice<VMarwenControlDevice> (VTestDSPDevices::touchPanel, nullptr, true));
    ASSERT_NE (panel, nullptr);
    auto* page = dynamic_cast<VControlPanelContainer*> (panel->VgetChild (0));
    ASSERT_NE (page, nullptr);

    int kind = -1;
    juce::Array<VBaseObject*> editors;
    ASSERT_TRUE (panel->VcreateObjectEditor (nullptr, kind, editors));
    ASSERT_EQ (editors.size(), 1);
    // The test owns both editors. Declared after the panel, they are destroyed before it and the
    // page they show.
    std::unique_ptr<VBaseObject> all (editors[0]);
    std::unique_ptr<VBaseObject> one (panel->VcreateObjectEditorForChild (nullptr, page));
    for (auto* made : { all.get(), one.get() })
    {
        auto* editor = dynamic_cast<VControlPanelEditor*> (made);
        ASSERT_NE (editor, nullptr);
        // The cast selects the container part of the page, whose address can differ from that of
        // its object part, so a wrongly converted pointer would fail here.
        EXPECT_EQ (editor->VgetContainer(), static_cast<VBaseContainer*> (page));
        EXPECT_EQ (editor->VgetPage(), page);
    }
}

TEST_F (VMarwenControlDeviceTest, APageAcceptsFirstLineOnlyControlsWhereItsOwnerDoes)
{
    // Defines a device type that has the feature switched on, to set against the ordinary touch
    // panel in the cases below.
    ASSERT_TRUE (VloadLibrary (VDefinitionLibraryManager::marwenDeviceLibrary,
                               "<DEFINITION ID=\"701090\" NAME=\"T_TOUCH_CTL\" DESC=\"Touch\" MANUFACTURER=\"Maker\" MARWEN_CTL=\"TRUE\"/>"));
    struct Case
    {
        const char* what;
        int32_t ownerType;
        bool accepted;
    };
    const Case cases[] = {
        { "a device whose definition allows them", 701090, true },
        { "a device whose definition does not", VTestDSPDevices::touchPanel, false },
        { "a Lua driver", 130026, true },
        { "no owner", 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The owner is declared before the page and so outlives it. Its type and the parent link
        // are set before the page is initialized and asked; type 0 stands for no parent at all.
        VComponent owner;
        owner.VsetObjectTypeID (c.ownerType);
        VMarwenControlPanelContainer page;
        page.VsetParent (c.ownerType != 0 ? &owner : nullptr);
        page.VobjectInitialize();
        EXPECT_EQ (page.VisOwnerFeatureEnabled(), c.accepted);
    }
}
