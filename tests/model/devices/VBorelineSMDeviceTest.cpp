// The site-master device: its containers and editors, the web-server file set its
// compile writes into the data folder and the load that hands the set to the unit
// (a real site-manager physical device whose proxy records the command).
#include "model/devices/VMarwenDSPDeviceSupport.h"
#include "support/VTestFiles.h"

#include "control/panel/VControlBaseComponent.h"
#include "control/panel/VControlPanelContainer.h"
#include "core/VSystemSettings.h"
#include "core/VWebPanelFiles.h"
#include "devices/boreline/VBorelineDeviceProxy.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/boreline/VBorelineSMDeviceProxy.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "model/connectivity/VSizableComponent.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/devices/frame/VDeviceMaps.h"
#include "model/devices/frame/VProjectThirdPartyControlContainer.h"
#include "model/devices/frame/VProjectWebServerContainer.h"
#include "model/devices/boreline/VSiteMasterProject.h"
#include "model/identity/VDeviceID.h"
#include "project/VProjectContainer.h"
#include "project/VProjectScheduleContainer.h"

#include <sys/stat.h>

namespace
{
// addUnit registers a unit under this ID, bindToSiteUnit attaches the device to it, and the tests
// compare it with the device ID stored in the pushed file list.
constexpr uint64_t siteUnitID = 0x00AB0001;

/** A site manager's proxy that records the remote commands instead of running them. */
class VRecordingSiteProxy : public VBorelineSMDeviceProxy
{
public:
    using VBorelineSMDeviceProxy::VBorelineSMDeviceProxy;
    using VBorelineSMDeviceProxy::VprocessRemoteCommand;

    // Stands in for the real command path, so a load ends here and nothing is uploaded. The return
    // value is what the load sees as the unit's answer, which lets a test drive both the success
    // and the refusal path.
    bool VprocessRemoteCommand (int32_t mode, int32_t command, const VRemoteArguments& arguments) override
    {
        // Written as mode, colon, command: mode 0 with command 20 becomes "0:20", and two loads in
        // a row join to "0:20,0:20".
        commands.add (juce::String (mode) + ":" + juce::String (command));
        // Each call overwrites the arguments of the one before, so a test that compares two loads
        // has to copy them in between.
        lastArguments = arguments;
        return accept;
    }

    juce::StringArray commands;
    VRemoteArguments lastArguments;
    // Set to false, the command is still recorded but reported as refused, which is how
    // LoadFailuresSayWhatIsMissing reaches the error text.
    bool accept = true;
};

/** A plain product-line proxy: a site manager's physical device with it cannot take command 20. */
class VRecordingLineProxy : public VBorelineDeviceProxy
{
public:
    using VBorelineDeviceProxy::VBorelineDeviceProxy;
    using VBorelineDeviceProxy::VprocessRemoteCommand;

    // Accepts whatever arrives, so a load that fails with this proxy cannot have failed because
    // the proxy refused. The test then checks that the command list stayed empty.
    bool VprocessRemoteCommand (int32_t, int32_t command, const VRemoteArguments&) override
    {
        commands.add (juce::String (command));
        return true;
    }

    juce::StringArray commands;
};

/** The project of the stand-alone generator tests: counts its "project.conf" calls. */
class VCountingSiteProject : public VSiteMasterProject
{
public:
    bool VgenerateProjectWebConfigFile() override
    {
        ++calls;
        return true;
    }
    int calls = 0;
};

/** What the device's editor creation asked for: the editor type and its subject. */
struct VAskedEditor
{
    int32_t type;
    // Compared by address with the page or container in the tree; the record does not own it.
    VBaseContainer* subject;
};

class VEditorRecordingSiteDevice : public VBorelineSMDevice
{
public:
    std::vector<VAskedEditor> asked;

protected:
    // Notes the request and returns a plain object in place of a real editor, so no user interface
    // is needed. The object ends up in the caller's editor array, and the test deletes it from
    // there.
    VBaseObject* vcreateEditor (int32_t type, VBaseObject*, VBaseContainer* subject) override
    {
        asked.push_back ({ type, subject });
        return new VBaseObject();
    }
};

class VEditorRecordingWebServer : public VProjectWebServerContainer
{
public:
    std::vector<VAskedEditor> asked;

protected:
    // Works like the recorder in VEditorRecordingSiteDevice, but on the web server itself, so the
    // server's own page loop and its check of a single child can be tested without a device.
    VBaseObject* vcreateEditor (int32_t type, VBaseObject*, VBaseContainer* page) override
    {
        asked.push_back ({ type, page });
        return new VBaseObject();
    }
};

// Returns the nine permission bits, or -1 when the file cannot be examined. A missing file
// therefore never compares equal to an expected mode such as 0600.
int siteFileMode (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
}

// An empty name gives the data folder itself, which the search for leftover temporary files relies
// on.
juce::File siteDataFile (const juce::String& name)
{
    return VSystemSettings::get().VgetApplicationDataFolder().getChildFile (name);
}

// The name may include a subfolder, as in "javascript/VObjectList_5.js", and is taken in its raw
// form: a page file is looked up as A&B"<.html, not in the escaped spelling used inside the home
// page.
juce::File siteWebFile (const juce::String& name)
{
    return juce::File (VBorelineSMDevice::VgetWebFolder().getFullPathName() + "/" + name);
}

/** A `DSP_CONTROL` of the PanelGain module 3 on device 0x4D. */
juce::String siteGainParameter (int channel = 0)
{
    // 77 is decimal for 0x4D, so webserver.conf shows the device as 0x00000000004D. The other
    // attributes reappear there under new names: MID as MOD, C as CH, A as AUX and P as PARAM.
    return "<DSP_CONTROL DSP_TYPE=\"0\" MN=\"PanelGain\" MID=\"3\" DEVICE_PHYSICAL_ID=\"77\" MT=\"3\" C=\"" + juce::String (channel)
         + "\" A=\"0\" P=\"1\"/>";
}
} // namespace

// The usual order in a test is to bind a unit, build pages and controls, call compile() and then
// VgenerateDeviceDesignFiles. The load pushes the lists that the compile made, so a load without
// an earlier compile has nothing to send.
class VBorelineSMDeviceTest : public VMarwenDSPDeviceTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so everything this class builds
        // lives within the base's lifetime.
        VMarwenDSPDeviceTest::SetUp();
        // Module name PanelGain and parameter ID 1 match the MN and P attributes of
        // siteGainParameter, so the definition and the controls built from that text must be
        // changed together.
        defineModule (66301, "PanelGain", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>"
                                          "<DSP_PARAMETER ID=\"1\" NAME=\"Gain\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\""
                                          " D_MIN=\"-600\" D_MAX=\"120\" D_STEP=\"5\" PRECISION=\"1\" UNIT=\"dB\"/>");
        // The factory returns a base pointer. Until the cast is known to have worked, this local
        // pointer remains the owner, so an object of the wrong class is still freed when the
        // assertion leaves SetUp.
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
        project.reset (dynamic_cast<VProjectContainer*> (object.get()));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // project and the device without checking for null.
        ASSERT_NE (project, nullptr);
        // Given up right after the check, which leaves the project as the single owner; without it
        // the object would be deleted twice.
        object.release();
        project->VsetName ("Venue");
        device = VnewDevice<VBorelineSMDevice> (VTestDSPDevices::siteMaster, project.get(), true);
        ASSERT_NE (device, nullptr);
        // Differs from the unit's name "Hall unit", so a test can tell which of the two a message
        // or argument carries: the compile reports "Hall unit" as mapped, while command 20 carries
        // "Hall".
        device->VsetName ("Hall");
    }

    void TearDown() override
    {
        // The project goes first, because its controls have parameters registered with the proxy
        // manager that is deleted two lines below.
        project.reset();
        VProxyProcessorPool::VdeleteInstance();
        VDSPProxyManager::VdeleteInstance(); // the controls' parameters registered with it
        // The physical devices were constructed on the raw proxy pointers, so they must be gone
        // before the loop releases those proxies.
        physicalDevices.clear();
        for (auto* proxy : proxies)
            VBaseProxy::VreleaseProxy (proxy);
        VMarwenDSPDeviceTest::TearDown();
    }

    // Gives a new identity as a raw pointer for a proxy's constructor; the fixture keeps no
    // pointer to it and does not delete it.
    static VDeviceID* siteIdentity (uint64_t id)
    {
        auto* identity = new VDeviceID();
        identity->VsetID (id);
        identity->VsetDeviceName ("Hall unit");
        return identity;
    }

    /** A site manager's physical device with the proxy given, found by the look-up. */
    template <class Proxy>
    Proxy* addUnit (uint64_t id)
    {
        // Builds a unit from the inside out: identity, proxy, physical device on that proxy, then
        // the look-up entry. The physical device is a site manager's whichever proxy type is
        // given, which allows the mismatch of a right unit with a wrong proxy.
        auto* proxy = new Proxy (siteIdentity (id));
        proxy->VobjectInitialize();
        // Marks the unit as online; the test of the bare file set expects the compile to report
        // online as true for a unit made here.
        proxy->VsetProxyOnlineFlag (true);
        // Kept for TearDown, which releases the proxies by hand; a proxy created elsewhere has to
        // be added here too, as the touch panel's is.
        proxies.push_back (proxy);
        physicalDevices.push_back (std::make_unique<VBorelineSMPhysicalDevice> (proxy));
        physicalDevices.back()->VobjectInitialize();
        // The look-up gets a plain pointer while physicalDevices stays the owner.
        lookup.Vadd (id, physicalDevices.back().get());
        return proxy;
    }

    /** The device bound to a site manager whose proxy records. */
    VRecordingSiteProxy& bindToSiteUnit()
    {
        // The unit has to be in the look-up before the device is attached, because attaching names
        // the unit by ID alone. The returned reference stays good until TearDown releases the
        // proxy.
        auto* proxy = addUnit<VRecordingSiteProxy> (siteUnitID);
        EXPECT_TRUE (device->VattachPhysicalDevice (siteUnitID));
        return *proxy;
    }

    struct Compiled
    {
        // The start values are chosen to show a field the compile did not write: a good compile
        // must turn result and online to true and state from -1 to 0, while ready starts as true
        // so that the unmapped case can prove it was cleared.
        bool result = false, ready = true, online = false;
        juce::String mapped, message;
        int32_t state = -1, attention = 0;
    };

    // Builds fresh device maps from the project on each call, so a binding made since the last
    // compile is taken into account.
    Compiled compile()
    {
        VDeviceMaps maps;
        project->VbuildDeviceMaps (maps);
        Compiled c;
        c.result = device->VcompileDeviceDesign (maps, c.ready, c.mapped, c.online, c.state, c.message, c.attention);
        return c;
    }

    // Dereferences the container without a check, so it must not be used once a test has removed
    // the web server from the device.
    VProjectWebServerContainer& webServer() { return *device->VgetWebServerContainer(); }

    /** A web page added to the device's web server. */
    VControlPanelWebContainer& addPage (const juce::String& name, const juce::String& password = {})
    {
        // The new page is fetched as the last child, which relies on VcreateDefaultChild appending
        // at the end. Page order matters later: it gives the number in VObjectList_0.js, the PAGE
        // value in webserver.conf and the order of the home page's buttons.
        EXPECT_TRUE (webServer().VcreateDefaultChild());
        auto* page = dynamic_cast<VControlPanelWebContainer*> (webServer().VgetChild (webServer().VgetChildCount() - 1));
        EXPECT_NE (page, nullptr);
        page->VsetName (name);
        // An empty password leaves the property untouched, and such a page gets no entry in
        // password.conf.
        if (password.isNotEmpty())
            EXPECT_TRUE (page->VupdateObjectProperty (VControlPanelContainer::passwordEntry, password));
        return *page;
    }

    /** A control on a page bound to the gain of a channel. */
    static VControlBaseComponent& addGainControl (VControlPanelWebContainer& page, int channel = 0)
    {
        // Builds a control by hand and reads its parameter from XML, with the DSP_CONTROL element
        // as a child of the COMPONENT element that VloadXML is given. The page receives the raw
        // pointer at the end, and this helper does not delete it.
        auto* control = new VControlBaseComponent();
        control->VsetObjectTypeID (112000);
        control->VsetParent (&page);
        control->VobjectInitialize();
        auto element = juce::parseXML ("<COMPONENT>" + siteGainParameter (channel) + "</COMPONENT>");
        EXPECT_TRUE (element != nullptr && control->VloadXML (*element));
        page.VaddChild (control);
        return *control;
    }

    // A new device's web server already holds one page. Tests that count pages or compare whole
    // files clear it first, and must do so before addPage because every child is removed.
    void removeDefaultPage() { webServer().VremoveAllChildren(); }

    std::vector<VDeviceProxy*> proxies;
    // Owns the units that the look-up refers to; has to be emptied before the proxies are
    // released.
    std::vector<std::unique_ptr<VPhysicalDevice>> physicalDevices;
    std::unique_ptr<VProjectContainer> project;
    // Created under the project in SetUp and never deleted by the fixture itself.
    VBorelineSMDevice* device = nullptr;
};

//==============================================================================
// Containers and editors

TEST_F (VBorelineSMDeviceTest, ANewDeviceHoldsItsThreeContainersAndKeepsThemInItsElement)
{
    // The child order is web server, third-party controls, scheduler. The editors come in another
    // order, with the scheduler before the control list, so neither order can be derived from the
    // other.
    ASSERT_EQ (device->VgetChildCount(), 3);
    EXPECT_NE (dynamic_cast<VProjectWebServerContainer*> (device->VgetChild (0)), nullptr);
    EXPECT_NE (dynamic_cast<VProjectThirdPartyControlContainer*> (device->VgetChild (1)), nullptr);
    EXPECT_NE (dynamic_cast<VProjectScheduleContainer*> (device->VgetChild (2)), nullptr);
    ASSERT_EQ (webServer().VgetChildCount(), 1);
    EXPECT_NE (dynamic_cast<VControlPanelWebContainer*> (webServer().VgetChild (0)), nullptr);
    EXPECT_EQ (webServer().VgetChild (0)->VgetParent(), static_cast<VBaseObject*> (&webServer()));

    // A control point and a second page survive the project file.
    auto* control = new VProjectThirdPartyControlComponent();
    control->VsetObjectTypeID (VProjectThirdPartyControlComponent::objectTypeID);
    control->VsetParent (device->VgetThirdPartyControlContainer());
    control->VobjectInitialize();
    control->VsetName ("Main Volume1");
    control->VsetPrecision (2);
    // Cutting the text after "<DSP_CONTROL " and putting "<X " in front leaves one element whose
    // own attributes describe the parameter, which is the form VloadDSPParamXMLAttribute reads.
    // The channel is 4 here, so it differs from the default of 0.
    auto parameter = juce::parseXML ("<X " + siteGainParameter (4).fromFirstOccurrenceOf ("<DSP_CONTROL ", false, false));
    ASSERT_NE (parameter, nullptr);
    control->VgetParameterID().VloadDSPParamXMLAttribute (*parameter);
    // Set after the attributes are read, since the text above has no DEVICE_PERM_ID. The value 9
    // must then come back from the saved element.
    control->VgetParameterID().VsetDevicePermID (9);
    device->VgetThirdPartyControlContainer()->VaddChild (control);
    addPage ("Lobby");

    const auto text = VsaveText (*device);
    // Each element must start on a line of its own, hence the leading line breaks. The search does
    // not check the order of the parts, but the last one does fix the sequence of the control's
    // attributes.
    for (const char* part : { "\n<WEB_SERVER", "\n<WEB_PANEL", "\n</WEB_SERVER>", "\n<THIRD_PARTY_CONTROL ",
                              "\n<THIRD_PARTY_CONTROL_OBJECT", "\n</THIRD_PARTY_CONTROL_OBJECT>", "\n</THIRD_PARTY_CONTROL>",
                              "\n<SCHEDULER", " NAME=\"Main Volume1\" PRECISION=\"2\" DSP_TYPE=\"0\" MN=\"PanelGain\"" })
        EXPECT_TRUE (text.contains (part)) << part << "\n" << text;

    auto element = juce::parseXML (text);
    ASSERT_NE (element, nullptr);
    // The copy is made without a project, so what it holds after loading has to come from the
    // saved text.
    auto copy = std::unique_ptr<VBorelineSMDevice> (VnewDevice<VBorelineSMDevice> (VTestDSPDevices::siteMaster, nullptr, false));
    ASSERT_NE (copy, nullptr);
    ASSERT_TRUE (copy->VloadXML (*element));
    ASSERT_NE (copy->VgetWebServerContainer(), nullptr);
    ASSERT_NE (copy->VgetScheduleContainer(), nullptr);
    ASSERT_NE (copy->VgetThirdPartyControlContainer(), nullptr);
    // The default page and "Lobby" make two; a default page left beside the loaded ones would make
    // three.
    EXPECT_EQ (copy->VgetWebServerContainer()->VgetWebPages().size(), 2);
    const auto controls = copy->VgetThirdPartyControlContainer()->VgetControls();
    ASSERT_EQ (controls.size(), 1);
    EXPECT_EQ (controls[0]->VgetName(), "Main Volume1");
    EXPECT_EQ (controls[0]->VgetPrecision(), 2);
    EXPECT_TRUE (controls[0]->VgetParameterID().VisSameParameter (&control->VgetParameterID()));
    EXPECT_EQ (controls[0]->VgetParameterID().VgetDevicePermID(), 9);
}

TEST_F (VBorelineSMDeviceTest, EditorsComeForEachPageThenTheSchedulerThenTheControlList)
{
    auto recording = std::make_unique<VEditorRecordingSiteDevice>();
    // The recording subclass is built directly rather than through VnewDevice, so the type ID has
    // to be set here, before the object is initialised.
    recording->VsetObjectTypeID (VTestDSPDevices::siteMaster);
    recording->VobjectInitialize();
    // Gives the device its containers, including a web server with one page. The next call adds a
    // second page, so the expected editors are 2 pages + 1 scheduler + 1 control list = 4.
    ASSERT_TRUE (recording->VcreateDefaultChild());
    ASSERT_TRUE (recording->VgetWebServerContainer()->VcreateDefaultChild());

    // Starts at a value that is no expected result: the device must report 2, the web server on
    // its own 1.
    int kind = -1;
    juce::Array<VBaseObject*> editors;
    EXPECT_TRUE (recording->VcreateObjectEditor (nullptr, kind, editors));
    EXPECT_EQ (kind, 2);
    // Fatal on a mismatch, because the loop below indexes four entries.
    ASSERT_EQ (recording->asked.size(), 4u);
    const auto pages = recording->VgetWebServerContainer()->VgetWebPages();
    VBaseObject* scheduler = nullptr;
    recording->VgetScheduleContainer (&scheduler);
    // The rows stand in the order the device must ask for them. The type numbers do not rise with
    // that order: 220015 for the scheduler comes before 220014 for the control list.
    const VAskedEditor expected[] = { { 220013, dynamic_cast<VBaseContainer*> (pages[0]) },
                                      { 220013, dynamic_cast<VBaseContainer*> (pages[1]) },
                                      { 220015, dynamic_cast<VBaseContainer*> (scheduler) },
                                      { 220014, recording->VgetThirdPartyControlContainer() } };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (recording->asked[i].type, expected[i].type) << i;
        EXPECT_EQ (recording->asked[i].subject, expected[i].subject) << i;
    }
    EXPECT_EQ (editors.size(), 4);
    // The array holds raw pointers that the caller has to delete.
    for (auto* editor : editors)
        delete editor;

    // Cleared so that the error check concerns the next call alone. The device answers a request
    // for one page's editor with null and no error line, whereas the web server logs an error when
    // it refuses a child.
    log->Vclear();
    EXPECT_EQ (recording->VcreateObjectEditorForChild (nullptr, dynamic_cast<VComponent*> (pages[0])), nullptr);
    EXPECT_FALSE (log->hasErrorLine());
    // Starts at 5 to show that the call really resets it to 0.
    int32_t attention = 5;
    juce::String message;
    EXPECT_TRUE (recording->VassignIOBuffers (attention, message));
    EXPECT_EQ (attention, 0);
}

TEST_F (VBorelineSMDeviceTest, TheWebServerMakesAnEditorForEachOfItsOwnPagesOnly)
{
    VEditorRecordingWebServer server;
    server.VsetObjectTypeID (VProjectWebServerContainer::objectTypeID);
    server.VobjectInitialize();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (server.VcreateDefaultChild());
    // Added last, so the pages keep child indexes 0 to 2 and line up with the recorded requests in
    // the loop below.
    server.VaddChild (new VProjectScheduleComponent()); // no page: no editor

    int kind = -1;
    juce::Array<VBaseObject*> editors;
    EXPECT_TRUE (server.VcreateObjectEditor (nullptr, kind, editors));
    EXPECT_EQ (kind, 1);
    ASSERT_EQ (server.asked.size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (server.asked[(size_t) i].type, 220013);
        EXPECT_EQ (server.asked[(size_t) i].subject, dynamic_cast<VBaseContainer*> (server.VgetChild (i)));
    }
    for (auto* editor : editors)
        delete editor;

    // One of the server's own pages gives an editor, which the caller owns, and no error line.
    std::unique_ptr<VBaseObject> own (server.VcreateObjectEditorForChild (nullptr, dynamic_cast<VComponent*> (server.VgetChild (1))));
    EXPECT_NE (own, nullptr);
    EXPECT_FALSE (log->contains ("Child not found!"));
    // A genuine web page, but a child of the fixture device's server. Its class fits, so the
    // refusal must come from the check that it belongs to this server.
    auto* stranger = webServer().VgetChild (0);
    EXPECT_EQ (server.VcreateObjectEditorForChild (nullptr, dynamic_cast<VComponent*> (stranger)), nullptr);
    EXPECT_EQ (log->count ("VProjectWebServerContainer->VcreateObjectEditorForChild: Child not found!"), 1);
}

//==============================================================================
// Compile

TEST_F (VBorelineSMDeviceTest, ADeviceNotBoundToASiteManagerCompilesAsUnmappedAndWritesNothing)
{
    VTestPhysicalDevice otherKind (0x00CC0001);
    lookup.Vadd (otherKind);
    // Built by hand because addUnit would wrap the proxy in a site manager's physical device, and
    // this case needs a touch panel. Both objects still go into the fixture's vectors so that
    // TearDown frees them in the right order.
    auto* lineProxy = new VRecordingLineProxy (siteIdentity (0x00CC0002));
    lineProxy->VobjectInitialize();
    proxies.push_back (lineProxy);
    physicalDevices.push_back (std::make_unique<VBorelineTouchPhysicalDevice> (lineProxy));
    lookup.Vadd (0x00CC0002, physicalDevices.back().get());

    const struct
    {
        const char* what;
        uint64_t bindTo;
    } cases[] = { { "unmapped", 0 }, { "a test device of no line", otherKind.deviceID }, { "a touch panel", 0x00CC0002 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The first case runs before anything is attached; the later ones rebind the same device,
        // so the unmapped case has to stay first.
        if (c.bindTo != 0)
            ASSERT_TRUE (device->VattachPhysicalDevice (c.bindTo));
        const auto compiled = compile();
        // Being unmapped is not a compile error: the result is true, while ready is false and
        // attention is 1. A real failure gives a false result and attention 2.
        EXPECT_TRUE (compiled.result);
        EXPECT_FALSE (compiled.ready);
        EXPECT_EQ (compiled.attention, 1);
        EXPECT_EQ (compiled.message, "");
        // No list exists after such a compile, and the loop below shows that not even the web
        // folder was created.
        EXPECT_EQ (device->VgetWebFileList(), nullptr);
        for (const char* name : { "web", "scheduler.conf", "translator.conf", "project.conf" })
            EXPECT_FALSE (siteDataFile (name).exists()) << name;
    }
}

TEST_F (VBorelineSMDeviceTest, AWebServerWithoutPagesWritesTheBareFileSetAndPushesItsFortySixEntries)
{
    auto& proxy = bindToSiteUnit();
    removeDefaultPage();
    const auto compiled = compile();
    ASSERT_TRUE (compiled.result) << compiled.message;
    EXPECT_TRUE (compiled.ready);
    EXPECT_TRUE (compiled.online);
    EXPECT_EQ (compiled.mapped, "Hall unit");
    EXPECT_EQ (compiled.state, 0);
    EXPECT_EQ (compiled.attention, 0);

    // With no pages the button block holds two message paragraphs instead of buttons. The match
    // runs to the closing html tag, so nothing else may stand between them.
    const auto index = siteWebFile ("index.html").loadFileAsString();
    EXPECT_TRUE (index.startsWith ("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n")) << index;
    EXPECT_TRUE (index.contains ("<div class=\"VButtonList\" align=\"center\">\n"
                                 "<div class=\"VMessage\">\n<p>No control page defined!</p></div>\n"
                                 "<div class=\"VMessage\">\n<p>Please use \"Marwen (Razoz)\" to setup web control page</p></div>\n"
                                 "</div>\n</body>\n</html>\n")) << index;
    EXPECT_TRUE (index.endsWith ("</html>\n"));
    EXPECT_EQ (siteWebFile ("password.conf").loadFileAsString(), "<PELORA>\n</PELORA>");
    // The file holds page passwords as readable text, so it must be open to its owner alone.
    EXPECT_EQ (siteFileMode (siteWebFile ("password.conf")), 0600);
    EXPECT_EQ (siteWebFile ("webserver.conf").loadFileAsString(),
               "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PELORA>\n<DSP_DATA>\n</DSP_DATA>\n</PELORA>");
    EXPECT_EQ (siteDataFile ("scheduler.conf").loadFileAsString(),
               "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PELORA>\n<SCHEDULE_LIST>\n</SCHEDULE_LIST>\n</PELORA>");
    EXPECT_EQ (siteDataFile ("translator.conf").loadFileAsString(),
               "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PELORA>\n<TRANSLATOR_TABLE>\n</TRANSLATOR_TABLE>\n</PELORA>");
    EXPECT_TRUE (siteDataFile ("project.conf").loadFileAsString().contains ("<PROJECT NAME=\"Venue\">"));
    // Searches the data folder and its subfolders, since the file set is spread over both; a file
    // still named "temp_" would mean that a write did not clean up after itself.
    juce::Array<juce::File> leftovers;
    siteDataFile ("").findChildFiles (leftovers, juce::File::findFiles, true, "temp_*");
    EXPECT_TRUE (leftovers.isEmpty()) << leftovers[0].getFullPathName();

    // The load pushes the six files, then the forty built-in ones, to the unit.
    juce::Array<VPhysicalDeviceFace*> loading;
    juce::String message;
    ASSERT_TRUE (device->VgenerateDeviceDesignFiles (loading, false, true, message)) << message;
    // The load adds the bound unit to the list exactly once.
    EXPECT_EQ (loading, (juce::Array<VPhysicalDeviceFace*> { device->VgetBoundPhysicalDevice() }));
    EXPECT_EQ (proxy.commands.joinIntoString (","), "0:20");
    // The three arguments are the web file list, the panel image list and the device's name. On
    // the first load after a compile the file list is the very object the device holds, not a
    // copy.
    ASSERT_EQ (proxy.lastArguments.size(), 3);
    auto* files = dynamic_cast<VBorelineWebFileListConfig*> (proxy.lastArguments[0].getObject());
    ASSERT_EQ (files, device->VgetWebFileList());
    EXPECT_EQ (files->VgetDeviceID(), siteUnitID);
    EXPECT_EQ (dynamic_cast<VBorelinePanelImageConfig*> (proxy.lastArguments[1].getObject()), device->VgetPanelImageList());
    EXPECT_EQ (proxy.lastArguments[2].toString(), "Hall");
    const auto data = VSystemSettings::get().VgetApplicationDataFolder();
    // Local paths and device paths are two parallel lists, so entry i of one belongs to entry i of
    // the other. The layouts differ: web/password.conf lands in ../conf on the unit, outside the
    // folder that takes index.html.
    const juce::StringArray local { data.getChildFile ("project.conf").getFullPathName(), data.getChildFile ("web/webserver.conf").getFullPathName(),
                                    data.getChildFile ("translator.conf").getFullPathName(), data.getChildFile ("scheduler.conf").getFullPathName(),
                                    data.getChildFile ("web/index.html").getFullPathName(), data.getChildFile ("web/password.conf").getFullPathName() };
    EXPECT_EQ (files->VgetConfigFilePaths(), local);
    EXPECT_EQ (files->VgetConfigFileDevicePaths(),
               juce::StringArray ({ "../conf/project.conf", "../conf/webserver.conf", "../conf/translator.conf",
                                    "../conf/scheduler.conf", "index.html", "../conf/password.conf" }));
    // Forty built-in files with the six above make the forty-six entries of the test's name.
    ASSERT_EQ (files->VgetWebFileResources().size(), 40);
    const auto& builtIn = VUtility::VgetWebPanelFiles();
    for (int i = 0; i < 40; ++i)
    {
        EXPECT_EQ (files->VgetWebFileResources()[i], builtIn[(size_t) i].fileName);
        EXPECT_EQ (files->VgetWebFileDevicePaths()[i], juce::String (builtIn[(size_t) i].folder) + "/" + builtIn[(size_t) i].fileName);
    }
    // The loop compares the list with the table it is built from, so a reordered table would still
    // pass there. These three lines pin the first, the twenty-fifth and the last entry to fixed
    // names.
    EXPECT_EQ (files->VgetWebFileDevicePaths()[0], "styles/Dial10X.png");
    EXPECT_EQ (files->VgetWebFileDevicePaths()[24], "javascript/VBaseCore.js");
    EXPECT_EQ (files->VgetWebFileDevicePaths()[39], "cgi/VLogin.php");
    auto* unit = dynamic_cast<VPhysicalDevice*> (device->VgetBoundPhysicalDevice());
    // An accepted command 20 moves both the unit and its proxy to state 3; after a refused one the
    // unit must not be in that state.
    EXPECT_EQ (unit->VgetDeviceSyncState(), 3);
    EXPECT_EQ (proxy.VgetSyncState(), 3);
}

TEST_F (VBorelineSMDeviceTest, ASecondLoadSendsAListOfItsOwnAndLeavesTheFirstAlone)
{
    // The default page is left in place here, unlike in the bare file set test, so it adds two
    // files of its own.
    auto& proxy = bindToSiteUnit();
    ASSERT_TRUE (compile().result);
    juce::Array<VPhysicalDeviceFace*> loading;
    juce::String message;
    ASSERT_TRUE (device->VgenerateDeviceDesignFiles (loading, false, true, message)) << message;
    const auto first = proxy.lastArguments; // holds the first list, as a running upload does
    ASSERT_TRUE (device->VgenerateDeviceDesignFiles (loading, false, true, message)) << message;

    auto* firstList = dynamic_cast<VBorelineWebFileListConfig*> (first[0].getObject());
    auto* secondList = dynamic_cast<VBorelineWebFileListConfig*> (proxy.lastArguments[0].getObject());
    ASSERT_NE (firstList, nullptr);
    ASSERT_NE (secondList, nullptr);
    // A new list for the second load keeps the first unchanged for whoever still holds it. The
    // sizes below would show entries appended to a shared list: 16 and 80 instead of 8 and 40.
    EXPECT_NE (firstList, secondList);
    for (auto* list : { firstList, secondList })
    {
        EXPECT_EQ (list->VgetConfigFilePaths().size(), 8); // six files and the default page's two
        EXPECT_EQ (list->VgetWebFileResources().size(), 40);
        EXPECT_EQ (list->VgetDeviceID(), siteUnitID);
    }
    EXPECT_EQ (proxy.commands.joinIntoString (","), "0:20,0:20");
}

TEST_F (VBorelineSMDeviceTest, OnlyAnEmptyWebServerShowsTheMessageLines)
{
    bindToSiteUnit();
    removeDefaultPage();
    // The server now has one child but no page, so it is neither empty nor able to show a button.
    // The result must be an empty button block: the message depends on there being no children at
    // all.
    webServer().VaddChild (new VProjectScheduleComponent());
    ASSERT_TRUE (compile().result);
    const auto index = siteWebFile ("index.html").loadFileAsString();
    EXPECT_TRUE (index.contains ("<div class=\"VButtonList\" align=\"center\">\n</div>\n</body>\n</html>\n")) << index;
    EXPECT_FALSE (index.contains ("VMessage"));
    EXPECT_FALSE (index.contains ("VPageButton"));
}

TEST_F (VBorelineSMDeviceTest, PageButtonsAndPasswordsAreWrittenAndEscapedForTheirFiles)
{
    bindToSiteUnit();
    removeDefaultPage();
    // UTF-8 texts: the last page's name has a letter beyond ASCII.
    const struct
    {
        // One name takes three forms. For A&B"< the button's value is A&amp;B&quot;&lt;, the link
        // has A%26B%22%3C.html and the file on disk keeps the raw characters. Blanks become "_" in
        // the link and the file name but stay in the button's text. The last column is empty for a
        // page without a password.
        const char *name, *password, *button, *fileName, *passwordEntry;
    } cases[] = {
        { "Main Hall", "", "<div><input class=\"VPageButton\" type=\"button\" value=\"Main Hall\""
                           " onClick=\"window.location='cgi/VLogin.php?PAGE=Main_Hall.html'\"></div>\n",
          "Main_Hall.html", "" },
        { "Lobby", "1234", "<div><input class=\"VPageButton\" type=\"button\" value=\"Lobby\""
                           " onClick=\"window.location='cgi/VLogin.php?PAGE=Lobby.html'\"></div>\n",
          "Lobby.html", "<PAGE>\n  <PAGE_NAME>Lobby.html</PAGE_NAME>\n  <PASSWORD>1234</PASSWORD>\n</PAGE>\n" },
        { "A&B\"<", "p<&'w", "<div><input class=\"VPageButton\" type=\"button\" value=\"A&amp;B&quot;&lt;\""
                             " onClick=\"window.location='cgi/VLogin.php?PAGE=A%26B%22%3C.html'\"></div>\n",
          "A&B\"<.html", "<PAGE>\n  <PAGE_NAME>A&amp;B&quot;&lt;.html</PAGE_NAME>\n  <PASSWORD>p&lt;&amp;&apos;w</PASSWORD>\n</PAGE>\n" },
        { "Caf\xc3\xa9 O'Neil", "", "<div><input class=\"VPageButton\" type=\"button\" value=\"Caf\xc3\xa9 O&apos;Neil\""
                                    " onClick=\"window.location='cgi/VLogin.php?PAGE=Caf%C3%A9_O%27Neil.html'\"></div>\n",
          "Caf\xc3\xa9_O'Neil.html", "" },
    };
    // The expected password list and button block grow in the order the pages are added, since
    // both are compared as whole text.
    juce::String passwords ("<PELORA>\n"), buttons;
    for (const auto& c : cases)
    {
        // fromUTF8 is needed for the accented letter, because a juce::String made straight from a
        // char pointer is meant for plain ASCII.
        addPage (juce::String::fromUTF8 (c.name), juce::String::fromUTF8 (c.password));
        buttons << juce::String::fromUTF8 (c.button);
        passwords << juce::String::fromUTF8 (c.passwordEntry);
    }
    passwords << "</PELORA>";

    const auto compiled = compile();
    ASSERT_TRUE (compiled.result) << compiled.message;
    const auto index = siteWebFile ("index.html").loadFileAsString();
    EXPECT_TRUE (index.contains ("<div class=\"VButtonList\" align=\"center\">\n" + buttons + "</div>\n</body>\n</html>\n")) << index;
    EXPECT_EQ (siteWebFile ("password.conf").loadFileAsString(), passwords);
    EXPECT_EQ (siteFileMode (siteWebFile ("password.conf")), 0600);
    for (const auto& c : cases)
        EXPECT_TRUE (siteWebFile (juce::String::fromUTF8 (c.fileName)).existsAsFile()) << c.fileName;
    // Passwords must not reach the log, neither the plain one nor the one that needs escaping.
    EXPECT_FALSE (log->contains ("1234"));
    EXPECT_FALSE (log->contains ("p<&'w"));

    // The home page and the password list read back as the unit's scripts read them.
    auto list = juce::parseXML (siteWebFile ("password.conf"));
    ASSERT_NE (list, nullptr);
    // Pages without a password have no entry, so the second PAGE element belongs to the third
    // case. Parsing undoes the escapes: p&lt;&amp;&apos;w reads back as p<&'w.
    auto* entry = list->getChildByName ("PAGE")->getNextElementWithTagName ("PAGE");
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->getChildElementAllSubText ("PAGE_NAME", {}), "A&B\"<.html");
    EXPECT_EQ (entry->getChildElementAllSubText ("PASSWORD", {}), "p<&'w");
}

// Page names that differ only by blanks, "/", "\\", "_" or case, and a page called
// "index", would write one file and replace each other (and the home page): each page
// gets a file of its own, and the home page, the password list and a page button
// name the file their page got.
TEST_F (VBorelineSMDeviceTest, PagesWhoseNamesGiveOneFileNameEachGetAFileOfTheirOwn)
{
    bindToSiteUnit();
    removeDefaultPage();
    const struct
    {
        // The number counts the uses of a name, ignoring case. The first five names all reduce to
        // main_hall, so they get no suffix and then _2 to _5, while "main hall" keeps its own case
        // as main_hall_3.html. "index" starts at _2 because the home page already holds
        // index.html.
        const char *name, *fileName;
    } cases[] = {
        { "Main Hall", "Main_Hall.html" },   { "Main_Hall", "Main_Hall_2.html" }, { "main hall", "main_hall_3.html" },
        { "Main/Hall", "Main_Hall_4.html" }, { "Main\\Hall", "Main_Hall_5.html" }, { "index", "index_2.html" },
    };
    // Just the page "Main_Hall" gets a password, so its entry in password.conf shows whether the
    // renamed file was used.
    for (const auto& c : cases)
        addPage (c.name, juce::String (c.fileName) == "Main_Hall_2.html" ? "pw" : "");
    // A button on the last page opens the page named "Main_Hall".
    ASSERT_TRUE (VDefinitionLibraryManager::VgetInstance().VgetLibrary (VDefinitionLibraryManager::controlLibrary)
                     .VloadLibraryXML ("PeloraControlComponentConf_xml"));
    // The last page is "index" at position 5, so the button added to it is written to
    // VObjectList_5.js.
    auto& last = *dynamic_cast<VControlPanelWebContainer*> (webServer().VgetChild (webServer().VgetChildCount() - 1));
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (112016, &last, nullptr));
    auto* button = dynamic_cast<VSizableComponent*> (object.get());
    ASSERT_NE (button, nullptr);
    // The button stores the page's name, not a file name; the compile has to turn "Main_Hall" into
    // Main_Hall_2.html.
    auto xml = juce::parseXML ("<COMPONENT PAGE_NAME=\"Main_Hall\" NAME=\"Go\"/>");
    ASSERT_TRUE (button->VloadXML (*xml));
    // The page takes over the button, so the local owner has to let go of it here.
    last.VaddChild (object.release());

    const auto compiled = compile();
    ASSERT_TRUE (compiled.result) << compiled.message << log->text();
    const auto index = siteWebFile ("index.html").loadFileAsString();
    int page = 0;
    for (const auto& c : cases)
    {
        const auto file = siteWebFile (c.fileName);
        ASSERT_TRUE (file.existsAsFile()) << c.fileName;
        // Script files are numbered by page position, so the first page must refer to
        // VObjectList_0.js and the sixth to VObjectList_5.js. This shows that each file belongs to
        // its own page, which its existence alone would not prove.
        EXPECT_TRUE (file.loadFileAsString().contains ("javascript/VObjectList_" + juce::String (page++) + ".js")) << c.fileName;
        EXPECT_TRUE (index.contains ("cgi/VLogin.php?PAGE=" + juce::String (c.fileName) + "'")) << c.fileName;
    }
    EXPECT_TRUE (index.contains ("<div class=\"VButtonList\"")) << "the home page is still the home page";
    EXPECT_TRUE (siteWebFile ("password.conf").loadFileAsString().contains ("<PAGE_NAME>Main_Hall_2.html</PAGE_NAME>"));
    const auto buttons = siteWebFile ("javascript/VObjectList_5.js").loadFileAsString();
    EXPECT_TRUE (buttons.contains ("page:\"cgi/VLogin.php?PAGE=Main_Hall_2.html\"")) << buttons;
}

TEST_F (VBorelineSMDeviceTest, TwoPagesListTheirFilesAfterTheBuiltInOnesAndShareTheParameterEntries)
{
    auto& proxy = bindToSiteUnit();
    removeDefaultPage();
    auto& main = addPage ("Main Hall");
    auto& second = addPage ("Second");
    addGainControl (main);
    ASSERT_TRUE (compile().result);
    // "{p}" is filled with the positions of the pages that use the parameter: "0" while just the
    // first page has the control, then "0, 1".
    const juce::String oneLine ("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PELORA>\n<DSP_DATA>\n"
                                "<DSP DEV=\"0x00000000004D\" NAME=\"PanelGain\" MT=\"3\" MOD=\"3\" CH=\"0\" AUX=\"0\" PARAM=\"1\" PAGE=\"{p}\" ></DSP>\n"
                                "</DSP_DATA>\n</PELORA>");
    EXPECT_EQ (siteWebFile ("webserver.conf").loadFileAsString(), oneLine.replace ("{p}", "0"));

    // The same parameter on the second page must extend the PAGE value of the existing line and
    // not add a second one.
    addGainControl (second);
    ASSERT_TRUE (compile().result);
    EXPECT_EQ (siteWebFile ("webserver.conf").loadFileAsString(), oneLine.replace ("{p}", "0, 1"));

    juce::Array<VPhysicalDeviceFace*> loading;
    juce::String message;
    ASSERT_TRUE (device->VgenerateDeviceDesignFiles (loading, false, true, message)) << message;
    auto* files = dynamic_cast<VBorelineWebFileListConfig*> (proxy.lastArguments[0].getObject());
    ASSERT_NE (files, nullptr);
    // Six fixed files and two for each of the two pages: 6 + 2 * 2 = 10.
    ASSERT_EQ (files->VgetConfigFilePaths().size(), 10);
    ASSERT_EQ (files->VgetWebFileResources().size(), 40);
    const auto web = VBorelineSMDevice::VgetWebFolder();
    const juce::StringArray pageFiles { web.getChildFile ("Main_Hall.html").getFullPathName(),
                                        web.getChildFile ("javascript/VObjectList_0.js").getFullPathName(),
                                        web.getChildFile ("Second.html").getFullPathName(),
                                        web.getChildFile ("javascript/VObjectList_1.js").getFullPathName() };
    const juce::StringArray pagePaths { "Main_Hall.html", "javascript/VObjectList_0.js", "Second.html", "javascript/VObjectList_1.js" };
    for (int i = 0; i < 4; ++i)
    {
        // Page files start at index 6, after the fixed six. Each page adds its HTML file and then
        // its script, so i = 2 checks entry 8, Second.html.
        EXPECT_EQ (files->VgetConfigFilePaths()[6 + i], pageFiles[i]);
        EXPECT_EQ (files->VgetConfigFileDevicePaths()[6 + i], pagePaths[i]);
        EXPECT_TRUE (juce::File (pageFiles[i]).existsAsFile()) << pageFiles[i];
    }
}

TEST_F (VBorelineSMDeviceTest, SchedulesAreWrittenAndOtherSchedulerChildrenSkipped)
{
    bindToSiteUnit();
    VBaseObject* schedulerObject = nullptr;
    device->VgetScheduleContainer (&schedulerObject);
    auto* scheduler = dynamic_cast<VProjectScheduleContainer*> (schedulerObject);
    ASSERT_NE (scheduler, nullptr);
    auto* schedule = new VProjectScheduleComponent();
    schedule->VobjectInitialize();
    schedule->VsetPresetID (4);
    scheduler->VaddChild (schedule);
    // A child that is no schedule has to be passed over without a line in the file and without
    // failing the compile, unlike a wrong child in the third-party control list.
    scheduler->VaddChild (new VBaseObject());

    const auto compiled = compile();
    ASSERT_TRUE (compiled.result) << compiled.message;
    // The expected line comes from the schedule's own writer, so this test covers the frame around
    // the lines and the skipping, not the format of a line.
    juce::MemoryOutputStream line;
    ASSERT_TRUE (schedule->VwriteScheduleLine (line));
    EXPECT_EQ (siteDataFile ("scheduler.conf").loadFileAsString(),
               "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PELORA>\n<SCHEDULE_LIST>\n" + line.toString()
                   + "</SCHEDULE_LIST>\n</PELORA>");
}

//==============================================================================
// Third-party control points and the translator file

TEST_F (VBorelineSMDeviceTest, TranslatorLinesPadTheNameBeforeEscapingAndWriteTheWholeDeviceID)
{
    const struct
    {
        // Names are padded with blanks to 32 characters: 12 + 20 for "Main Volume1" and 4 + 28 for
        // A"<B. Padding after the escaping would give the second one just 20 blanks, as its
        // escaped text is already 12 long. A name of 40 is not cut. Device IDs have at least 12
        // hex digits, so the ten of the first case gain two zeros and the sixteen of the last are
        // written whole.
        juce::String name;
        uint64_t deviceID;
        juce::String controlID, dev;
    } cases[] = {
        { "Main Volume1", 0x12AB34CD56ull, "Main Volume1" + juce::String::repeatedString (" ", 20), "0x0012AB34CD56" },
        { "A\"<B", 0x4Dull, "A&quot;&lt;B" + juce::String::repeatedString (" ", 28), "0x00000000004D" },
        { juce::String::repeatedString ("n", 40), 0x1234567890ABCDEFull, juce::String::repeatedString ("n", 40), "0x1234567890ABCDEF" },
    };
    juce::String expected ("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PELORA>\n<TRANSLATOR_TABLE>\n");
    auto* list = device->VgetThirdPartyControlContainer();
    // Maps permanent IDs to physical device IDs. The controls below carry just the permanent ID,
    // 20 to 22, so the DEV value in the file has to come from this map.
    std::map<uint16_t, uint64_t> deviceIDs;
    uint16_t permID = 20;
    for (const auto& c : cases)
    {
        auto* control = new VProjectThirdPartyControlComponent();
        control->VsetParent (list);
        control->VobjectInitialize();
        control->VsetName (c.name);
        control->VsetPrecision (2);
        auto parameter = juce::parseXML ("<X MN=\"Gain\" MID=\"7\" MT=\"3\" C=\"1\" A=\"2\" P=\"5\" DEVICE_PERM_ID=\""
                                         + juce::String (permID) + "\"/>");
        control->VgetParameterID().VloadDSPParamXMLAttribute (*parameter);
        list->VaddChild (control);
        deviceIDs[permID++] = c.deviceID;
        expected << "<DSP CONTROL_ID=\"" << c.controlID << "\" DEV=\"" << c.dev
                 << "\" NAME=\"Gain\" MT=\"3\" MOD=\"7\" CH=\"1\" AUX=\"2\" PARAM=\"5\" PRECISION=\"2\"></DSP>\n";
    }
    expected << "</TRANSLATOR_TABLE>\n</PELORA>";

    int32_t attention = 0;
    juce::String message;
    // Called directly with a hand-made map, so neither a bound unit nor the project's device maps
    // are needed.
    ASSERT_TRUE (VBorelineSMDevice::VgenericCompile3rdPartyControl (deviceIDs, VBorelineSMDevice::VgetChildrenOf (*list), attention,
                                                                    message));
    EXPECT_EQ (siteDataFile ("translator.conf").loadFileAsString(), expected);
    // The ID that was found is also stored back in the control's parameter.
    EXPECT_EQ (list->VgetControls()[0]->VgetParameterID().VgetDevicePhysicalID(), 0x12AB34CD56ull);
    EXPECT_EQ (attention, 0);
    EXPECT_EQ (message, "");
}

TEST_F (VBorelineSMDeviceTest, AControlPointThatCannotBeBoundOrIsNoneStopsTheCompile)
{
    bindToSiteUnit();
    auto* list = device->VgetThirdPartyControlContainer();
    const struct
    {
        const char* what;
        // 0 stands for a control with no device; 4321 is an ID the project's maps do not contain.
        int permID; // -1: a child of another class
    } cases[] = { { "no device", 0 }, { "a device the project does not map", 4321 }, { "another class", -1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The cases share one device, so the child of the case before has to go or it would cause
        // the failure instead.
        list->VremoveAllChildren();
        if (c.permID < 0)
        {
            list->VaddChild (new VProjectScheduleComponent());
        }
        else
        {
            auto* control = new VProjectThirdPartyControlComponent();
            control->VobjectInitialize();
            control->VgetParameterID().VsetDevicePermID ((uint16_t) c.permID);
            list->VaddChild (control);
        }
        // Known text is planted first, so that the check below can tell a file left alone from one
        // rewritten or emptied.
        ASSERT_TRUE (VTestFiles::VwriteText (siteDataFile ("translator.conf"), "earlier"));
        // Null in the first case, as nothing was compiled yet; later it is the list of the case
        // before.
        const auto before = device->VgetWebFileList();
        const auto compiled = compile();
        EXPECT_FALSE (compiled.result);
        // 2 marks a failed compile, as opposed to 1 for a device that is just not mapped.
        EXPECT_EQ (compiled.attention, 2);
        EXPECT_EQ (compiled.message, "\nError generating config file.");
        EXPECT_EQ (siteDataFile ("translator.conf").loadFileAsString(), "earlier");
        // The compile still made new lists; the web files are written.
        EXPECT_NE (device->VgetWebFileList(), nullptr);
        EXPECT_NE (device->VgetWebFileList(), before);
        EXPECT_TRUE (siteWebFile ("index.html").existsAsFile());
    }
}

TEST_F (VBorelineSMDeviceTest, AClonedControlPointTakesTheParameterButKeepsItsPrecision)
{
    VProjectThirdPartyControlComponent source, target;
    source.VobjectInitialize();
    target.VobjectInitialize();
    source.VsetName ("Gain A");
    source.VsetPrecision (2);
    source.VgetParameterID().VsetModuleID (12);
    source.VgetParameterID().VsetDevicePermID (3);
    // The object it is called on is the source and the argument is the target. Name and parameter
    // go across, while the target's precision stays at its initial 0 although the source has 2.
    source.VobjectClone (&target, false);
    EXPECT_EQ (target.VgetName(), "Gain A");
    EXPECT_EQ (target.VgetPrecision(), 0);
    EXPECT_EQ (target.VgetParameterID().VgetModuleID(), 12);
    EXPECT_EQ (target.VgetParameterID().VgetDevicePermID(), 3);

    VProjectScheduleComponent other;
    other.VobjectInitialize();
    // A target of another class is turned down with one log line.
    source.VobjectClone (&other, false);
    EXPECT_EQ (log->count ("VProjectThirdPartyControlComponent::VobjectClone: Invalid object type!"), 1);
}

//==============================================================================
// Load

TEST_F (VBorelineSMDeviceTest, LoadFailuresSayWhatIsMissing)
{
    juce::Array<VPhysicalDeviceFace*> loading;
    // Starts with text in it to show that the load appends its message and does not replace what
    // earlier devices reported.
    juce::String message ("before\n");
    EXPECT_FALSE (device->VgenerateDeviceDesignFiles (loading, false, true, message));
    EXPECT_EQ (message, "before\nDevice \"Hall\" is NOT mapped to a physical device Yet. please map device to a physical device.\n");

    // A refused command 20.
    auto& proxy = bindToSiteUnit();
    ASSERT_TRUE (compile().result);
    // Refused after a good compile, so the lists exist and the failure comes from the proxy's
    // answer alone.
    proxy.accept = false;
    message.clear();
    EXPECT_FALSE (device->VgenerateDeviceDesignFiles (loading, false, true, message));
    EXPECT_EQ (message, "Error Loading Panel Config to Device:Hall\n");
    EXPECT_NE (dynamic_cast<VPhysicalDevice*> (device->VgetBoundPhysicalDevice())->VgetDeviceSyncState(), 3);

    // No web server container: the fixed text, without a line break.
    device->VremoveChild (device->VgetWebServerContainer());
    // A compile has already succeeded here, yet the load must still fail, because it asks for the
    // container again.
    message.clear();
    EXPECT_FALSE (device->VgenerateDeviceDesignFiles (loading, false, true, message));
    EXPECT_EQ (message, "Error getting web server config container");
    // The compile needs the container too and fails without it, even though the unit is still
    // bound.
    EXPECT_FALSE (compile().result);
}

TEST_F (VBorelineSMDeviceTest, ASiteManagerWithAnotherProxyIsNeverSentCommandTwenty)
{
    // The unit is a site manager but its proxy is of the plain product line. The compile accepts
    // it, and the load fails before any command goes out.
    auto* lineProxy = addUnit<VRecordingLineProxy> (0x00AB0002);
    ASSERT_TRUE (device->VattachPhysicalDevice (0x00AB0002));
    ASSERT_TRUE (compile().result);
    juce::Array<VPhysicalDeviceFace*> loading;
    juce::String message;
    EXPECT_FALSE (device->VgenerateDeviceDesignFiles (loading, false, true, message));
    EXPECT_EQ (message, "Error Loading Panel Config to Device:Hall\n");
    EXPECT_TRUE (lineProxy->commands.isEmpty());

    // Without a compile there is no list to push, and no text.
    message.clear();
    // The two null pointers are the lists. Unlike the refusal above, this failure adds nothing to
    // the message, so the caller must go by the return value.
    EXPECT_FALSE (VBorelineSMDevice::VgenericPushWebServerToPhysicalDevice ("Hall", device->VgetBoundPhysicalDevice(), {}, nullptr,
                                                                             nullptr, loading, message));
    EXPECT_EQ (message, "");
}

// A site master shares no labels with a schematic: a reported label change is
// accepted and changes nothing, even for a point the device does not have.
TEST_F (VBorelineSMDeviceTest, LabelChangesAreAcceptedWithoutASchematicToShareThem)
{
    VIO reported;
    reported.VsetPointKind (VIO::outputKind);
    reported.VsetPointType (4);
    reported.VsetPointNumber (99);
    // Being accepted is the whole check: output 99 does not exist on the device, and both calls
    // must still return true.
    EXPECT_TRUE (device->VapplyIOLabelChange (true, &reported, &reported, "Nowhere", 1));
    EXPECT_TRUE (device->VpublishIOLabelChange (true, &reported, &reported, "Nowhere"));
}
