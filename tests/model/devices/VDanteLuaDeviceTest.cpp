/*
 * Checks how Lua-driven Dante devices follow the drivers installed for them, and how generic
 * devices get their pages from a screen file. The Lua tests mostly share one path: installDriver
 * writes a driver to the cache and loads it, loadDevice reads a project element, and the test then
 * looks at the driver check, the saved text or the point counts. The texts stored in the project
 * differ on purpose from those of the driver, so an expectation shows which of the two an answer
 * came from. Drivers have to be installed before a device that should use them is loaded.
 */
#include "model/devices/VDanteDeviceSupport.h"
#include "support/VTestFiles.h"

#include "control/panel/VControlBaseComponent.h"
#include "control/panel/VControlPanelContainer.h"
#include "model/devices/dante/VDanteLuaDevice.h"
#include "model/devices/thirdparty/VGenericDevice.h"
#include "protocols/VDSPGenericParameterID.h"
#include "core/VXmlEnvelope.h"
#include "texts/VTextTables.h"

namespace
{
/** A driver definition element as a driver file holds it: the driver's texts and
    point counts, on the fixture's configurable master card. */
juce::String luaDriverElement (int32_t id, const juce::String& sign,
                               const juce::String& counts = "NUM_IN=\"2\" NUM_OUT=\"3\" NUM_NET_IN=\"4\" NUM_NET_OUT=\"5\"")
{
    // DESC and MANUFACTURER are written already escaped and parse to Amp & "Co" and Maker <1>. The
    // signature comes in raw and is escaped here, so a test can pass a"b<c as it is.
    return "<DEFINITION ID=\"" + juce::String (id) + "\" NAME=\"T_LUA_" + juce::String (id) + "\" DESC=\"Amp &amp; &quot;Co&quot;\""
         + " MANUFACTURER=\"Maker &lt;1&gt;\" AUTHOR=\"alice\" C_DATE=\"2024-01-02 03:04:05\" SIGN=\"" + VUtility::VescapeXMLString (sign) + "\""
         + " MASTER_IO_CARD=\"T_CUSTOM_MASTER\" " + counts + "/>";
}

/** A project element of a Lua-driven Dante device with its stored description. */
juce::String luaDeviceElement (int32_t id, const juce::String& sign)
{
    // The fixed texts are repeated as oldTexts in the driver check and as literals in the saving
    // test, so a change here has to be made there too.
    return "<DANTE_DEVICE DEF_ID=\"" + juce::String (id) + "\" LUA_MANF=\"Old maker\" LUA_DESC=\"Old amp\""
           " LUA_AUTHOR=\"bob\" LUA_CDATE=\"2020-01-01 00:00:00\" LUA_SIGN=\"" + sign + "\"/>";
}

// Stands in front of each labelled text of a driver message; the messages are compared character
// for character, so the spaces count.
const juce::String item ("\n      - ");
} // namespace

class VDanteLuaDeviceTest : public VDanteDeviceTest
{
protected:
    /** Writes a driver's cache file and installs it in both libraries. */
    void installDriver (int32_t id, const juce::String& sign,
                        const juce::String& counts = "NUM_IN=\"2\" NUM_OUT=\"3\" NUM_NET_IN=\"4\" NUM_NET_OUT=\"5\"")
    {
        // The load below is given only the ID, so the cache file has to be there first.
        VwriteDriverFile (id, VdriverFileText (15, luaDriverElement (id, sign, counts), {}));
        juce::String error;
        // A failed ASSERT in a void helper leaves only the helper: the test goes on without the
        // driver, and its later expectations fail as well.
        ASSERT_TRUE (manager().VloadLuaDriverFromCache (id, error)) << error;
    }

    // Gives null when the device cannot be made, the element does not parse or the load is
    // refused, so callers assert on the result first. The caller owns the device even when a
    // parent is passed.
    std::unique_ptr<VDanteLuaDevice> loadDevice (int32_t id, const juce::String& sign, VBaseObject* parent = nullptr)
    {
        auto device = VmakeDanteDevice<VDanteLuaDevice> (id, parent);
        auto element = juce::parseXML (luaDeviceElement (id, sign));
        if (device == nullptr || element == nullptr || ! device->VloadXML (*element))
            return nullptr;
        return device;
    }

    // Builds the text the driver check should give. Message 467 for ID 4500001 starts with the
    // message text and 4500001, followed by one item each for Old amp, Old maker, bob and the
    // date, each behind its caption.
    static juce::String description (int message, int32_t id, const juce::String& desc, const juce::String& maker,
                                     const juce::String& author, const juce::String& date)
    {
        return VUtility::VgetMessageText (message) + juce::String (id) + item + VUtility::VgetCaptionText (405) + desc + item
             + VUtility::VgetCaptionText (24) + maker + item + VUtility::VgetCaptionText (401) + author + item
             + VUtility::VgetCaptionText (935) + date;
    }
};

TEST_F (VDanteLuaDeviceTest, DriverCheckByOfficialIDOrByCustomSignature)
{
    installDriver (4499999, "");
    installDriver (4499998, "");
    ASSERT_TRUE (juce::File (VLuaDeviceDriverDefinitionLibrary::VgetCacheFilePath (4499998)).deleteFile()); // no longer installed
    // The definition is loaded again after the cache file is gone, so 4499998 is known to the
    // library but has no file. Its case expects "not installed", which shows that a definition
    // alone is not enough.
    manager().VgetLuaDriverLibrary().VreloadComponentDefinition (*juce::parseXML (luaDriverElement (4499998, "")));
    installDriver (4500000, "sign-a");
    installDriver (4500009, "sign-b");

    const juce::String oldTexts[] = { "Old amp", "Old maker", "bob", "2020-01-01 00:00:00" };
    const struct
    {
        int32_t typeID;
        const char* sign;
        bool valid;
        // Zero does not mean failure: an official driver that is installed is valid and still
        // reports 0. Only a custom driver that was found reports its ID.
        int32_t driverID;
        // True only when the signature turns up under an ID other than the device's own, as for
        // 4500000 with sign-b, which leads to 4500009.
        bool changed;
        int message;   // 0: no message
    } cases[] = {
        { 4499999, "", true, 0, false, 0 },                 // official, installed
        { 4499998, "", false, 0, false, 466 },              // official, not installed
        { 4000123, "", false, 0, false, 466 },              // official, unknown
        { 4500000, "sign-a", true, 4500000, false, 0 },     // custom, found under its own ID
        { 4500000, "sign-b", true, 4500009, true, 0 },      // custom, installed under another ID
        { 4500001, "sign-x", false, 0, false, 467 },        // custom, unknown
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.typeID) + " " + c.sign);
        auto device = loadDevice (c.typeID, c.sign);
        ASSERT_NE (device, nullptr);
        // No case expects -1, and only the moved driver expects changed to be true, so an output
        // the check leaves unset is noticed.
        int32_t driverID = -1;
        bool changed = true;
        juce::String message;
        EXPECT_EQ (device->VcheckValidCustomLuaDriver (driverID, changed, message), c.valid);
        EXPECT_EQ (driverID, c.driverID);
        EXPECT_EQ (changed, c.changed);
        if (c.message == 0)
        {
            EXPECT_TRUE (message.isEmpty()) << message;
            continue;
        }
        auto expected = description (c.message, c.typeID, oldTexts[0], oldTexts[1], oldTexts[2], oldTexts[3]);
        // Message 466, for official IDs, has text 468 added after the date; message 467, for
        // custom ones, ends with the date.
        if (c.message == 466)
            expected << VUtility::VgetMessageText (468);
        EXPECT_EQ (message, expected);
        EXPECT_EQ (message.endsWith (VUtility::VgetMessageText (468)), c.message == 466);
    }
}

TEST_F (VDanteLuaDeviceTest, SavesTheInstalledDriversDescriptionAndKeepsTheLoadedOneWhileItIsMissing)
{
    installDriver (4500002, "a\"b<c");
    // The project's signature differs from the installed one, so the saved text below can hold
    // a"b<c only if it was taken from the driver.
    auto installed = loadDevice (4500002, "ignored");
    ASSERT_NE (installed, nullptr);
    const auto saved = VsaveText (*installed);
    EXPECT_TRUE (saved.contains (" LUA_MANF=\"Maker &lt;1&gt;\" LUA_AUTHOR=\"alice\" LUA_CDATE=\"2024-01-02 03:04:05\""
                                 " LUA_DESC=\"Amp &amp; &quot;Co&quot;\" LUA_SIGN=\"a&quot;b&lt;c\"")) << saved;

    // The driver is missing: the texts the project held are written again, so that
    // the driver can still be named, and found by its signature once installed.
    const struct
    {
        int32_t typeID;
        // The custom ID 4500003 writes its stored signature again; 4000004, in the official range,
        // writes none.
        bool withSign;
    } cases[] = { { 4500003, true }, { 4000004, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typeID);
        auto missing = loadDevice (c.typeID, "sig<1>");
        ASSERT_NE (missing, nullptr);
        const auto text = VsaveText (*missing);
        EXPECT_TRUE (text.contains (" LUA_MANF=\"Old maker\" LUA_AUTHOR=\"bob\" LUA_CDATE=\"2020-01-01 00:00:00\" LUA_DESC=\"Old amp\""))
            << text;
        EXPECT_EQ (text.contains (" LUA_SIGN=\"sig&lt;1&gt;\""), c.withSign) << text;

        // Reading the text back undoes the escaping, so sig&lt;1&gt; becomes sig<1> again. Where
        // no signature was written, the reloaded device must have an empty one.
        auto element = juce::parseXML (text);
        ASSERT_NE (element, nullptr);
        auto reloaded = VmakeDanteDevice<VDanteLuaDevice> (c.typeID);
        ASSERT_TRUE (reloaded->VloadXML (*element));
        EXPECT_EQ (reloaded->VgetDriverDescription(), "Old amp");
        EXPECT_EQ (reloaded->VgetDriverSignature(), c.withSign ? "sig<1>" : "");
    }
}

TEST_F (VDanteLuaDeviceTest, ADriverInstalledUnderANewIDTakesTheDeviceItsPointsAndItsPageControlsAlong)
{
    installDriver (4500000, "old-sign");
    // The device is stored under 4500000 but with the signature of this driver, so it starts with
    // the old driver's points and has to move. The counts 1 and 6 differ from the old 2 and 5 to
    // make the rebuilding visible.
    installDriver (4500011, "moved", "NUM_IN=\"1\" NUM_NET_OUT=\"6\"");
    auto project = VmakeProject();
    ASSERT_NE (project, nullptr);
    auto device = loadDevice (4500000, "moved", project.get());
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->VgetPointTotal (4, 0), 2);   // NUM_IN of the driver it was loaded with
    EXPECT_EQ (device->VgetPointTotal (2, 1), 5);   // NUM_NET_OUT

    // One of its pages with a control of the old driver and a plain control.
    auto* page = VBaseObject::VcreateObject (VDevicePanelPages::pageTypeID, device.get(), nullptr);
    ASSERT_NE (page, nullptr);
    device->VaddChild (page);
    auto* pageContainer = dynamic_cast<VBaseContainer*> (page);
    // Only a generic control is given a first parameter; the plain one must still have none after
    // the update.
    auto addControl = [pageContainer, page] (bool generic)
    {
        auto* control = new VControlBaseComponent();
        control->VsetObjectTypeID (112000);
        control->VsetParent (page);
        control->VobjectInitialize();
        if (generic)
            control->VcreateGenericParameter();
        pageContainer->VaddChild (control);
        return control;
    };
    auto* driven = addControl (true);
    auto* plain = addControl (false);
    bool changed = false;
    // Ties the control to the old driver's ID, which the update has to replace with 4500011.
    dynamic_cast<VDSPGenericParameterID*> (driven->VgetFirstParameterID())->VsetProtocolID (4500000, changed);

    // The unique_ptr lets go before the device becomes the project's child, so that it is not
    // deleted here as well.
    auto* raw = device.release();
    project->VaddChild (raw);
    juce::String message;
    EXPECT_TRUE (project->VupdateLuaDeviceDrivers (changed, message)) << message;
    EXPECT_TRUE (changed);
    // The same object is examined after the update: the device changes its type in place, and
    // pointers to it and to its controls stay usable.
    EXPECT_EQ (raw->VgetObjectTypeID(), 4500011);
    EXPECT_EQ (raw->VgetDefinition(), manager().VgetDefinition (4500011));
    EXPECT_EQ (raw->VgetPointTotal (4, 0), 1);
    EXPECT_EQ (raw->VgetPointTotal (2, 1), 6);
    auto* parameter = dynamic_cast<VDSPGenericParameterID*> (driven->VgetFirstParameterID());
    EXPECT_EQ (parameter->VgetProtocolID(), 4500011);
    EXPECT_EQ (driven->VgetControlKind(), VControlBaseComponent::luaDriverControl);
    EXPECT_EQ (plain->VgetFirstParameterID(), nullptr);

    // Nothing moves a second time.
    EXPECT_TRUE (project->VupdateLuaDeviceDrivers (changed, message));
    // The first run left changed true, so this also shows that the update sets it back.
    EXPECT_FALSE (changed);
}

TEST_F (VDanteLuaDeviceTest, DriverPointCountsBeyondTheCardLimitAreRefused)
{
    installDriver (4000020, "", "NUM_IN=\"200\" NUM_NET_IN=\"100\"");
    auto device = VmakeDanteDevice<VDanteLuaDevice> (4000020);
    ASSERT_NE (device, nullptr);
    // Refused counts are no failure of the call: it returns true, the 200 inputs asked for become
    // none, and the reason goes to the log.
    EXPECT_TRUE (device->VreConstructIOPointsFromDefinition());
    EXPECT_EQ (device->VgetPointTotal (4, 0), 0);
    EXPECT_EQ (log->count ("VDanteLuaDevice::VreConstructIOPointsFromDefinition: Driver point counts beyond the card limit"), 1);
}

//==============================================================================
TEST_F (VDanteDeviceTest, GenericDevicePagesComeOnlyFromAFitScreenFile)
{
    ASSERT_TRUE (VloadLibrary (VDefinitionLibraryManager::marwenDeviceLibrary,
                               "<DEFINITION ID=\"701004\" NAME=\"T_GEN_A\" MASTER_IO_CARD=\"T_MASTER\" CHILD=\"Generic.xml\"/>"
                               "<DEFINITION ID=\"701006\" NAME=\"T_GEN_B\" MASTER_IO_CARD=\"T_MASTER\"/>"
                               "<DEFINITION ID=\"701007\" NAME=\"T_GEN_C\" MASTER_IO_CARD=\"T_MASTER\" CHILD=\"Wrong.xml\"/>"
                               "<DEFINITION ID=\"701036\" NAME=\"T_GEN_D\" MASTER_IO_CARD=\"T_MASTER\" CHILD=\"../Generic.xml\"/>"));
    // This is the one fit file, of envelope type 4. Wrong.xml also holds a page but has type 15,
    // as the driver files do, and must give no pages.
    VwriteScreenFile ("Generic.xml", VenvelopeText (4, VpageText ("MARWEN_PANEL", "Rack") + VpageText ("MARWEN_PANEL", "Zone")));
    VwriteScreenFile ("Wrong.xml", VenvelopeText (15, VpageText ("MARWEN_PANEL", "Rack")));
    // A file of the fit type is put outside the screen files for the "../" name to reach. An empty
    // page list for 701036 then means the path was refused, not that nothing was there.
    VTestFiles::VwriteText (juce::File (VSystemSettings::get().VgetApplicationDataPath()).getChildFile ("Generic.xml"), VenvelopeText (4, VpageText ("MARWEN_PANEL", "Outside")));

    const struct
    {
        int32_t typeID;
        const char* pages;
    } cases[] = { { 701004, "Rack,Zone" }, { 701006, "" }, { 701007, "" }, { 701036, "" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typeID);
        log->Vclear();
        auto device = VmakeDanteDevice<VGenericDevice> (c.typeID);
        ASSERT_NE (device, nullptr);
        device->VcreateDefaultChild();
        EXPECT_EQ (VchildNames (*device).joinIntoString (","), c.pages);
        // A missing or unfit screen file leaves the device without pages but is not logged as an
        // error.
        EXPECT_TRUE (log->VgetErrors().isEmpty()) << log->VgetErrors().joinIntoString ("\n");
        EXPECT_EQ (device->VgetNetworkViewGUIObjectID(), 410000);
        juce::Array<VBaseObject*> panels;
        juce::StringArray names;
        // The call succeeds even though it offers no panel.
        EXPECT_TRUE (device->VcreateObjectControlPanel (nullptr, panels, names));
        EXPECT_TRUE (panels.isEmpty());

        // Saved as a generic device with its pages, and read back the same.
        const auto saved = VsaveText (*device);
        // The closing tag is expected even for a device without pages, so the short form of an
        // empty element would fail here.
        EXPECT_TRUE (saved.startsWith ("\n<GENERIC_DEVICE") && saved.endsWith ("\n</GENERIC_DEVICE>")) << saved;
        auto element = juce::parseXML (saved);
        ASSERT_NE (element, nullptr);
        // VcreateDefaultChild is not called on this device; its pages are expected to come from
        // the saved text.
        auto reloaded = VmakeDanteDevice<VGenericDevice> (c.typeID);
        ASSERT_TRUE (reloaded->VloadXML (*element));
        EXPECT_EQ (VchildNames (*reloaded).joinIntoString (","), c.pages);
    }
}
