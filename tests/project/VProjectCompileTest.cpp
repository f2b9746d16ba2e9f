/*
 * Tests what a project does with all its devices together: compiling them in order, deciding which
 * need a load, backing up the project file, moving Lua drivers, collecting third-party entries and
 * downloading. Scripted devices write each call into a shared VCompileScript and fail when their
 * name is set there, so order and failure can be checked without real compiles. Other tests build
 * real schematics and compare the data that comes out. The compile fills parallel lists with one
 * entry per device, and the download takes those lists back index by index.
 */
#include "model/devices/VMarwenDSPDeviceSupport.h"
#include "support/VTestFiles.h"

#include "compiler/data/VDSPMarwenNetlist.h"
#include "compiler/data/VDSPMarwenPreset.h"
#include "compiler/data/VDSPPelora3rdPartyControlConfig.h"
#include "compiler/data/VDSPPeloraSchematic.h"
#include "compiler/modules/VDSP3rdPartyControlList.h"
#include "compiler/modules/VDSPCompilableComponent.h"
#include "control/logic/VCTLIOModuleComponent.h"
#include "control/panel/VControlBaseComponent.h"
#include "control/panel/VControlPanelContainer.h"
#include "core/VZipUtil.h"
#include "model/containers/VNamedContainer.h"
#include "project/VProjectContainer.h"
#include "model/devices/frame/VControlPanelPage.h"
#include "model/devices/VOfflineFirstLineDSPUnit.h"
#include "model/devices/frame/VLuaDrivenDevice.h"
#include "model/devices/frame/VPanelControl.h"
#include "model/devices/marwen/VPendrelDevice.h"
#include "model/params/VDSP3rdPartyParameterID.h"
#include "protocols/VDSPGenericParameterID.h"
#include "support/VScriptedPromptService.h"
#include "texts/VTextTables.h"

#include <juce_cryptography/juce_cryptography.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** What a device's compile answers, and the record of the order of compiles. */
struct VCompileScript
{
    // Compiles and loads share this list: a compile adds the bare name, a load adds for instance
    // "load Main 13 backup".
    juce::StringArray order;
    // Compared with the device's name by both calls. While it is empty, devices need a name, since
    // an empty name would match it and fail.
    juce::String failing;
};

/** A first-line DSP device whose compile answers from the script. */
class VScriptedDSPDevice : public VMarwenDSPDevice
{
public:
    // Borrowed from the fixture and used without a null check, so it has to be set before the
    // first compile or load; addDevice() does this.
    VCompileScript* script = nullptr;
    bool mapped = true, online = true;
    // With state 1 the project asks for no load, so a load flag that comes out true for an
    // otherwise untouched device has another cause.
    int32_t stateCode = 1;

    bool VcompileDeviceDesign (VDeviceMaps&, bool& ready, juce::String& mappedDevice, bool& isOnline, int32_t& state,
                               juce::String& message, int32_t& attention) override
    {
        // The name is recorded before the failure test, so a failing device still appears in the
        // order.
        script->order.add (VgetName());
        if (script->failing == VgetName())
        {
            // The text is appended, so messages of earlier devices are kept. The outputs for
            // mapping, online state and unit name stay as the caller passed them.
            message << "Cannot compile " << VgetName() << "\n";
            attention = 2;
            return false;
        }
        ready = mapped;
        isOnline = online;
        // Gives a name that differs from the device's own, for instance "Unit Main", so that a
        // mix-up of the two name lists would show.
        mappedDevice = "Unit " + VgetName();
        state = stateCode;
        return true;
    }

    bool VgenerateDeviceDesignFiles (juce::Array<VPhysicalDeviceFace*>&, bool loadOption, bool backupChoice,
                                     juce::String& message) override
    {
        // The flags are written into the entry, so one string comparison checks them along with
        // the order: a true load option gives " 14", a false one " 13", and the backup choice adds
        // " backup".
        script->order.add ("load " + VgetName() + (loadOption ? " 14" : " 13") + (backupChoice ? " backup" : ""));
        if (script->failing == VgetName())
        {
            message << "Cannot load " << VgetName() << "\n";
            return false;
        }
        return true;
    }
};

/** A touch controller that records its compile. */
class VScriptedControlDevice : public VMarwenControlDevice
{
public:
    VCompileScript* script = nullptr;

    bool VcompileDeviceDesign (VDeviceMaps&, bool& ready, juce::String&, bool&, int32_t& state, juce::String&,
                               int32_t&) override
    {
        // The unit name and online flag are left alone, so the panel's entries show what the
        // project puts in by default, such as an empty unit name.
        script->order.add (VgetName());
        ready = false;
        state = 0;
        return true;
    }
};

/** A unit that reports the project roles it runs and their digests. */
class VRoleReportingUnit : public VTestPhysicalDevice
{
public:
    using VTestPhysicalDevice::VTestPhysicalDevice;
    bool scheduler = false, controller = false;
    juce::String schedulerDigest, controllerDigest;

    // Hands out whatever the test has stored, so a test can make the unit agree or disagree with
    // the project in one role at a time.
    bool VgetProjectRoleDigests (bool& s, juce::String& sd, bool& c, juce::String& cd) const override
    {
        s = scheduler;
        sd = schedulerDigest;
        c = controller;
        cd = controllerDigest;
        return true;
    }
};

/** A Lua-driven device: the driver check answers from its `T_DRIVER` attribute
    ("missing", or the ID the driver is installed under). */
class VTestLuaDevice : public VComponent,
                       public VLuaDrivenDevice
{
public:
    juce::String driver;
    // Collects each type ID that is set, so a test can tell a single move from none or a repeated
    // one.
    juce::Array<int32_t> movedTo;

    bool VloadXMLAttribute (const juce::XmlElement& element) override
    {
        driver = element.getStringAttribute ("T_DRIVER");
        return VComponent::VloadXMLAttribute (element);
    }
    bool VcheckValidCustomLuaDriver (int32_t& driverID, bool& changed, juce::String& message) override
    {
        // Both outputs are reset first, so a missing driver leaves ID 0 and no change.
        driverID = 0;
        changed = false;
        if (driver == "missing")
        {
            message = "Driver of " + juce::String (VgetObjectTypeID()) + " missing\n";
            return false;
        }
        // An empty attribute means that the driver is installed under the device's own type ID.
        // With type 4500000 and "4500007" the answer is 4500007 and changed becomes true.
        driverID = driver.isEmpty() ? VgetObjectTypeID() : driver.getIntValue();
        changed = driverID != VgetObjectTypeID();
        return true;
    }
    void VsetObjectTypeID (int32_t typeID) override
    {
        VComponent::VsetObjectTypeID (typeID);
        movedTo.add (typeID);
    }
};

// Has the signature of an object factory, so it can be handed to the driver check, which then
// makes these devices from XML elements. The caller owns the result.
VBaseObject* createTestLuaDevice (int32_t typeID, VBaseObject* parent, void*)
{
    auto* device = new VTestLuaDevice();
    device->VsetObjectTypeID (typeID);
    device->VsetParent (parent);
    // Setting the first type ID was recorded as a move, so the list is emptied to leave later
    // moves only.
    device->movedTo.clear();
    return device;
}

/** A control on a panel page: kind, parameter and a count of reads and re-bindings. */
class VTestPanelControl : public VComponent,
                          public VPanelControl
{
public:
    int32_t kind = 0;
    std::unique_ptr<VDSPParameterID> parameter;
    int reads = 0;
    std::map<uint16_t, int32_t> remapped;

    int32_t VgetControlKind() const override                { return kind; }
    // The control keeps ownership; the result is null for a control without a parameter.
    VDSPParameterID* VgetFirstParameterID() const override  { return parameter.get(); }
    void VstartValueRead() override                         { ++reads; }
    void VremapGenericParameterDevice (const std::map<uint16_t, int32_t>& ids) override { remapped = ids; }
};

/** A first-line controller's page, as the device makes one. */
VMarwenControlPanelContainer* newPanelPage (VBaseObject* parent)
{
    // Type and parent are set before initialization. The caller owns the page and must either add
    // it to a device or hold it itself, as the test with a null parent does.
    auto* page = new VMarwenControlPanelContainer();
    page->VsetObjectTypeID (VMarwenControlDevice::pageTypeID);
    page->VsetParent (parent);
    page->VobjectInitialize();
    return page;
}

class VProjectCompileTest : public VMarwenDSPDeviceTest
{
protected:
    void SetUp() override
    {
        VMarwenDSPDeviceTest::SetUp();
        prompts = std::make_unique<VScriptedPromptService::Guard>();
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
        // The type is checked while the unique_ptr still owns the object. If the assertion fails,
        // project stays null and the object is freed.
        ASSERT_NE (dynamic_cast<VProjectContainer*> (object.get()), nullptr);
        project.reset (static_cast<VProjectContainer*> (object.release()));
        project->VsetName ("Demo");
    }

    void TearDown() override
    {
        // The project goes first, while the prompt service and the base fixture's surroundings
        // that its devices may use still exist.
        project.reset();
        prompts.reset();
        VMarwenDSPDeviceTest::TearDown();
    }

    // Makes a scripted device the way the project would hold it. The script is set before the
    // device joins the project, and the project owns the device afterwards, so the returned
    // pointer is only borrowed.
    template <class Device>
    Device* addDevice (int32_t type, const juce::String& name)
    {
        auto* device = new Device();
        device->VsetObjectTypeID (type);
        device->VsetParent (project.get());
        device->VobjectInitialize();
        device->VreConstructIOPointsFromDefinition();
        device->script = &script;
        project->VaddChild (device);
        device->VsetName (name);
        return device;
    }

    // The lists run in parallel: index i stands for the same device in each of them. The messages,
    // the level and backupAllowed apply to the compile as a whole.
    struct Lists
    {
        juce::Array<VBaseDevice*> devices;
        juce::StringArray names, onlineNames;
        juce::Array<bool> mapped, online, selected, load, backup;
        juce::Array<int> states;
        juce::String backupMessage, message;
        bool backupAllowed = false;
        int level = 0;
    };

    // The compile appends to the lists, so each call needs a new Lists object; a used one would
    // mix the entries of two runs.
    bool compileAll (Lists& l)
    {
        return project->VcompileAllDevices (l.devices, l.names, l.mapped, l.onlineNames, l.online, l.selected, l.states,
                                            l.load, l.backup, l.backupMessage, l.backupAllowed, l.message, l.level);
    }

    // Declared ahead of the project and so destroyed after it, because the devices in the project
    // point to it.
    VCompileScript script;
    std::unique_ptr<VScriptedPromptService::Guard> prompts;
    std::unique_ptr<VProjectContainer> project;
};
} // namespace

// Runs one full compile over a mix of device kinds and checks each list entry by entry, so a
// device that skipped a list would shift the entries after it.
TEST_F (VProjectCompileTest, TouchControllersCompileFirstAndEveryListGetsOneEntryPerDevice)
{
    // The panel is added second but has to compile first; the two DSP devices keep their order
    // behind it.
    auto* first = addDevice<VScriptedDSPDevice> (VTestDSPDevices::dsp, "Main");
    addDevice<VScriptedControlDevice> (VTestDSPDevices::touchPanel, "Panel");
    auto* second = addDevice<VScriptedDSPDevice> (VTestDSPDevices::dsp, "Spare");
    second->mapped = false;
    second->online = false;
    second->stateCode = 0;
    // The first DSP device added holds the schedule option and a later one does not get it. The
    // backup flags below depend on this.
    ASSERT_TRUE (first->VhasScheduleOption());
    ASSERT_FALSE (second->VhasScheduleOption());

    Lists l;
    ASSERT_TRUE (compileAll (l)) << l.message;
    EXPECT_EQ (script.order, juce::StringArray ({ "Panel", "Main", "Spare" }));
    ASSERT_EQ (l.devices.size(), 3);
    EXPECT_EQ (l.devices[1], first);
    EXPECT_EQ (l.names, juce::StringArray ({ "Panel", "Main", "Spare" }));
    EXPECT_EQ (l.onlineNames, juce::StringArray ({ "", "Unit Main", "Unit Spare" }));
    EXPECT_EQ (l.mapped, juce::Array<bool> ({ false, true, false }));
    EXPECT_EQ (l.selected, l.mapped) << "the selection starts as the mapping";
    EXPECT_EQ (l.states, juce::Array<int> ({ 0, 1, 0 }));
    // Panel and Spare report state 0 and are marked for loading, Main reports state 1 and is not.
    EXPECT_EQ (l.load, juce::Array<bool> ({ true, false, true })) << "state 1 needs no load";
    // Without a project file the backup is allowed, and the scheduler's device keeps it.
    EXPECT_TRUE (l.backupAllowed);
    EXPECT_EQ (l.backupMessage, VUtility::VgetMessageText (459));
    // Only Main holds the schedule option, so it alone gets the backup, although three devices
    // were compiled.
    EXPECT_EQ (l.backup, juce::Array<bool> ({ false, true, false }));

    // The scheduler and the control schematic were compiled into the data folder.
    const auto data = VSystemSettings::get().VgetApplicationDataFolder();
    EXPECT_TRUE (data.getChildFile ("systemScheduler.conf").existsAsFile());
    EXPECT_TRUE (data.getChildFile ("ProjectControlSchematic.xml").existsAsFile());
}

TEST_F (VProjectCompileTest, AFailedDeviceCompileStopsAtOnceAndKeepsWhatWasAppended)
{
    addDevice<VScriptedDSPDevice> (VTestDSPDevices::dsp, "A");
    addDevice<VScriptedDSPDevice> (VTestDSPDevices::dsp, "B");
    addDevice<VScriptedDSPDevice> (VTestDSPDevices::dsp, "C");
    script.failing = "B";
    const auto schedulerFile = VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("systemScheduler.conf");
    // A file left by an earlier compile would make the last check meaningless, so it is removed
    // first.
    schedulerFile.deleteFile();

    Lists l;
    EXPECT_FALSE (compileAll (l));
    EXPECT_EQ (script.order, juce::StringArray ({ "A", "B" })) << "C is never compiled";
    // B was started and stands in the order, but its failure came before anything was appended for
    // it; only A's finished entry remains.
    EXPECT_EQ (l.names, juce::StringArray ("A"));
    EXPECT_EQ (l.states.size(), 1);
    EXPECT_EQ (l.message, "Cannot compile B\n");
    // The level is the attention value 2 that the failing device set.
    EXPECT_EQ (l.level, 2);
    EXPECT_FALSE (schedulerFile.exists()) << "the scheduler is not compiled after a failed device";
}

// Compares the scheduler role of the device with that of its unit. The device reports state 1,
// which asks for no load by itself, so a true flag can only come from this comparison.
TEST_F (VProjectCompileTest, AnInStepProcessorIsLoadedWhenItsUnitRunsOtherRoles)
{
    // The scheduler digest of an empty schedule list, as the compile will write it.
    juce::String emptyScheduleDigest;
    {
        // Compiling the empty schedule once yields the digest that an up-to-date unit would
        // report, so no digest has to be written into the test.
        int level = 0;
        juce::String text;
        ASSERT_TRUE (project->VgetScheduler()->VcompileScheduler (emptyScheduleDigest, level, text));
    }

    struct Case
    {
        const char* what;
        bool schedulerOption, unitScheduler;
        const char* unitDigest;
        bool expectLoad;
    };
    // A load is due when just one side has the scheduler role, or when both have it and the
    // digests differ. In the last row neither has it, so the digest "stale" is ignored.
    const Case cases[] = {
        { "same roles, same scheduler", true, true, "", false },
        { "the unit runs an older scheduler", true, true, "0123456789abcdef0123456789abcdef", true },
        { "the unit does not run the scheduler", true, false, "", true },
        { "the unit runs a scheduler the device gave up", false, true, "", true },
        { "neither runs it; the digest does not matter", false, false, "stale", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Emptied in place: the devices hold the address of this object, so it must not be
        // replaced by another one.
        script = {};
        project->VremoveAllChildren();
        VRoleReportingUnit unit (0x1234);
        // The unit has to be registered before the attach below, which finds it by its ID.
        lookup.Vadd (unit);
        auto* device = addDevice<VScriptedDSPDevice> (VTestDSPDevices::dsp, "Main");
        // Turning the controller role off on the device, as it is on the unit, leaves the
        // scheduler as the only possible difference.
        device->VsetControllerOption (false);
        device->VsetScheduleOption (c.schedulerOption);
        ASSERT_TRUE (device->VattachPhysicalDevice (0x1234));
        unit.scheduler = c.unitScheduler;
        // An empty digest in the table stands for the matching one, which is known only at run
        // time.
        unit.schedulerDigest = juce::String (c.unitDigest).isEmpty() ? emptyScheduleDigest : juce::String (c.unitDigest);

        Lists l;
        ASSERT_TRUE (compileAll (l)) << l.message;
        ASSERT_EQ (l.load.size(), 1);
        EXPECT_EQ (l.load[0], c.expectLoad);
        // The unit lives for one pass of the loop only, so its device and its lookup entry are
        // removed before it goes out of scope.
        project->VremoveAllChildren();
        lookup.Vremove (0x1234);
    }
}

// The counterpart for the controller role: with the schedule option off on both sides, the missing
// controller role alone must cause the load.
TEST_F (VProjectCompileTest, ControllerRoleMismatchMarksTheLoadAndAnUnmappedDeviceIsLeftAlone)
{
    VRoleReportingUnit unit (0x55);
    lookup.Vadd (unit);
    auto* device = addDevice<VScriptedDSPDevice> (VTestDSPDevices::dsp, "Main");
    device->VsetScheduleOption (false);
    ASSERT_TRUE (device->VhasControllerOption());
    ASSERT_TRUE (device->VattachPhysicalDevice (0x55));
    unit.controller = false;

    Lists l;
    ASSERT_TRUE (compileAll (l)) << l.message;
    EXPECT_TRUE (l.load[0]) << "the unit does not run the project's control logic";

    // A device that is not bound to a unit keeps what its compile said.
    device->VdetachPhysicalDevice();
    Lists again;
    ASSERT_TRUE (compileAll (again));
    EXPECT_FALSE (again.load[0]);
}

// Takes the backup check and the archive through a project without a file, a saved one, sizes on
// both sides of the limit, and a file that has vanished. The steps share one archive path, so each
// starts from what the last one left.
TEST_F (VProjectCompileTest, ProjectBackupCheckAndArchive)
{
    const auto archive = VProjectContainer::VgetProjectBackupArchive();
    EXPECT_EQ (archive.getFileName(), "TempProjectXML.zip");
    juce::String message;

    // No project file: allowed with a warning, and no archive is written.
    EXPECT_TRUE (project->VcheckProjectBackup (message));
    // Being allowed does not mean that the message is empty: text 459 comes with a positive answer
    // when there is no file, and 463 when there is one.
    EXPECT_EQ (message, VUtility::VgetMessageText (459));
    EXPECT_FALSE (project->VwriteProjectBackupArchive());
    EXPECT_FALSE (archive.exists());

    // A saved project file is packed as the single entry "zipFile.zip".
    const auto file = configRoot().getChildFile ("demo.pjxml");
    ASSERT_TRUE (project->VsaveProjectXML (file));
    // Saving alone does not tell the project where its file is; the check goes by the path set
    // here.
    project->VsetProjectFile (file);
    EXPECT_TRUE (project->VcheckProjectBackup (message));
    EXPECT_EQ (message, VUtility::VgetMessageText (463));
    ASSERT_TRUE (project->VwriteProjectBackupArchive());
    EXPECT_EQ (VUtility::VgetZipEntryNames (archive), juce::StringArray ("zipFile.zip"));
    juce::MemoryBlock zipped, content;
    ASSERT_TRUE (archive.loadFileAsData (zipped));
    ASSERT_TRUE (VUtility::VunzipNamedEntryToMemory (zipped.getData(), zipped.getSize(), "zipFile.zip", content));
    // The entry is unpacked again, because its name alone would not show that the saved content is
    // in it.
    EXPECT_EQ (content.toString(), file.loadFileAsString());

    // The size limit is 52,480,000 bytes (sparse files keep this cheap).
    for (const auto& [size, allowed] : { std::pair<int64_t, bool> { 52480000, true }, { 52480001, false } })
    {
        // truncate() also lengthens a file, filling it with zeros. At 52,480,000 bytes the check
        // still passes; one byte more fails, and the message then names the real size between
        // texts 461 and 462.
        ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) size), 0);
        EXPECT_EQ (project->VcheckProjectBackup (message), allowed) << size;
        if (! allowed)
            EXPECT_EQ (message, VUtility::VgetMessageText (461) + "52480001" + VUtility::VgetMessageText (462));
    }

    // A project file that cannot be kept leaves no stale archive behind.
    ASSERT_TRUE (file.deleteFile());
    // The path is still set but the file is gone. This differs from having no path at all: it is
    // refused, and the message names the file.
    EXPECT_FALSE (project->VcheckProjectBackup (message));
    EXPECT_EQ (message, VUtility::VgetMessageText (460) + file.getFullPathName());
    // The archive written earlier in this test is still there before this call, so its absence
    // afterwards shows that the failed write removes it.
    EXPECT_FALSE (project->VwriteProjectBackupArchive());
    EXPECT_FALSE (archive.exists()) << "an archive of an older file must not reach a device";
}

// Checks the drivers named in a project's XML before anything is loaded. Each missing driver adds
// a line to the message, so the check must go on after the first one it finds.
TEST_F (VProjectCompileTest, LuaDriversAreCheckedBeforeLoadingEveryMissingOneNamed)
{
    // The rows probe the filter. Types 4000001 and 5999999 are checked and reported; 3999999, an
    // element without DEF_ID and another tag are passed over although their drivers are missing
    // too. The second row has its driver under another ID, which is no failure.
    auto element = juce::parseXML ("<PROJECT>"
                                   "<DANTE_DEVICE DEF_ID=\"4000001\" T_DRIVER=\"missing\"/>"
                                   "<DANTE_DEVICE DEF_ID=\"4500000\" T_DRIVER=\"4500007\"/>"
                                   "<DANTE_DEVICE DEF_ID=\"3999999\" T_DRIVER=\"missing\"/>"
                                   "<DANTE_DEVICE T_DRIVER=\"missing\"/>"
                                   "<GENERIC_DEVICE DEF_ID=\"4000002\" T_DRIVER=\"missing\"/>"
                                   "<DANTE_DEVICE DEF_ID=\"5999999\" T_DRIVER=\"missing\"/>"
                                   "</PROJECT>");
    ASSERT_NE (element, nullptr);
    // Old text shows that the check starts the message afresh and does not append to it.
    juce::String message = "old text";
    EXPECT_FALSE (VProjectContainer::VcheckDanteLuaDevices (project.get(), *element, message, &createTestLuaDevice));
    EXPECT_EQ (message, "Driver of 4000001 missing\nDriver of 5999999 missing\n")
        << "only Dante device elements of driver types are checked";
    EXPECT_EQ (project->VgetChildCount(), 0) << "the checked devices are not kept";

    auto fine = juce::parseXML ("<PROJECT><DANTE_DEVICE DEF_ID=\"4500000\" T_DRIVER=\"4500007\"/></PROJECT>");
    // A driver installed under a different ID passes, and the two lines of the previous call are
    // cleared from the message.
    EXPECT_TRUE (VProjectContainer::VcheckDanteLuaDevices (project.get(), *fine, message, &createTestLuaDevice));
    EXPECT_TRUE (message.isEmpty());
}

// A device whose driver has moved from type 4500000 to 4500007 must take along whatever refers to
// it: a touch panel control, a wall panel control and a control module in the schematic.
TEST_F (VProjectCompileTest, AMovedCustomDriverTakesItsDevicePanelControlsAndControlModulesAlong)
{
    // Three devices cover the possible answers: one moved, one missing its driver, and one whose
    // empty driver text means that it is installed under its own type ID.
    auto* moved = static_cast<VTestLuaDevice*> (createTestLuaDevice (4500000, project.get(), nullptr));
    moved->driver = "4500007";
    project->VaddChild (moved);
    auto* missing = static_cast<VTestLuaDevice*> (createTestLuaDevice (4000003, project.get(), nullptr));
    missing->driver = "missing";
    project->VaddChild (missing);
    auto* same = static_cast<VTestLuaDevice*> (createTestLuaDevice (4500001, project.get(), nullptr));
    project->VaddChild (same);
    // The references made below carry this object ID along with the protocol ID, and so name the
    // very device that moves.
    const auto movedID = moved->VgetObjectID();

    // A touch controller's page control and a control module that drive the moved device.
    auto* controller = addDevice<VScriptedControlDevice> (VTestDSPDevices::touchPanel, "Panel");
    auto* page = newPanelPage (controller);
    controller->VaddChild (page);
    auto* control = new VControlBaseComponent();
    control->VsetObjectTypeID (112000);
    control->VsetParent (page);
    control->VobjectInitialize();
    // The generic parameter has to be created first; the next line fetches it, and the cast would
    // give null for a control with another kind of parameter.
    control->VcreateGenericParameter();
    auto* controlParameter = dynamic_cast<VDSPGenericParameterID*> (control->VgetFirstParameterID());
    ASSERT_NE (controlParameter, nullptr);
    bool controlProtocolChanged = false;
    // The protocol ID equals the device's type ID, which is why a change of the type has to be
    // passed on to the control.
    controlParameter->VsetProtocolID (4500000, controlProtocolChanged);
    controlParameter->VsetDevicePermID (moved->VgetObjectID());
    page->VaddChild (control);

    // A wall controller's page control drives it too.
    auto* wall = new VPendrelDevice();
    // A second kind of controller with its own page class, so the update has to reach controls
    // beyond the touch controller's pages.
    wall->VsetObjectTypeID (701021);
    wall->VsetParent (project.get());
    wall->VobjectInitialize();
    project->VaddChild (wall);
    auto* wallPage = new PendrelPanelContainer();
    wallPage->VsetObjectTypeID (VPendrelDevice::pageTypeID);
    wallPage->VsetParent (wall);
    wallPage->VobjectInitialize();
    wall->VaddChild (wallPage);
    auto* wallControl = new VControlBaseComponent();
    wallControl->VsetObjectTypeID (112000);
    wallControl->VsetParent (wallPage);
    wallControl->VobjectInitialize();
    wallControl->VcreateGenericParameter();
    auto* wallParameter = dynamic_cast<VDSPGenericParameterID*> (wallControl->VgetFirstParameterID());
    ASSERT_NE (wallParameter, nullptr);
    wallParameter->VsetProtocolID (4500000, controlProtocolChanged);
    wallParameter->VsetDevicePermID (movedID);
    wallPage->VaddChild (wallControl);

    auto* schematic = project->VgetControlSchematic();
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (800000, schematic, nullptr));
    auto* io = dynamic_cast<VCTLIOModuleComponent*> (object.get());
    ASSERT_NE (io, nullptr);
    // Ownership is given up only after the cast has been checked, so a failed assertion still
    // frees the object; the schematic takes it over next.
    object.release();
    schematic->VaddChild (io);
    VDSPGenericParameterID generic;
    bool protocolChanged = false;
    generic.VsetProtocolID (4500000, protocolChanged);
    generic.VsetDevicePermID (movedID);
    // The result is read back through the module's own reference further down, not through this
    // local parameter.
    ASSERT_TRUE (io->VassignParameterReference (&generic));

    bool changed = false;
    juce::String message;
    // The missing driver makes the whole call fail, yet the move is still carried out and changed
    // reports it. The two results have to be read separately.
    EXPECT_FALSE (project->VupdateLuaDeviceDrivers (changed, message));
    EXPECT_TRUE (changed);
    EXPECT_EQ (message, "Driver of 4000003 missing\n");
    // Exactly one entry: the type is set once, not once for each control that refers to the
    // device.
    EXPECT_EQ (moved->movedTo, juce::Array<int32_t> (4500007));
    EXPECT_EQ (moved->VgetObjectTypeID(), 4500007);
    EXPECT_TRUE (missing->movedTo.isEmpty());
    EXPECT_TRUE (same->movedTo.isEmpty());
    EXPECT_EQ (controlParameter->VgetProtocolID(), 4500007);
    EXPECT_EQ (wallParameter->VgetProtocolID(), 4500007);
    EXPECT_EQ (dynamic_cast<VDSPGenericParameterID*> (io->VgetParameterReference())->VgetProtocolID(), 4500007);

    // With nothing moved the controls are left alone.
    controlProtocolChanged = false;
    // This value does not fit the moved device, whose type is now 4500007. If the second run
    // rewrote references without a move, it would be replaced.
    controlParameter->VsetProtocolID (4500001, controlProtocolChanged);
    // An empty driver counts as installed under the device's own ID, so no device fails any more.
    // The moved device's driver text now equals its type and no longer counts as a change.
    missing->driver = {};
    EXPECT_TRUE (project->VupdateLuaDeviceDrivers (changed, message = {}));
    // changed was still true from the first run, so the call must set it to false itself.
    EXPECT_FALSE (changed);
    EXPECT_EQ (controlParameter->VgetProtocolID(), 4500001);
}

// A read starts only if the control's kind and the type of its parameter match and the parameter
// asks for periodic reading. Each of these conditions is broken in turn.
TEST_F (VProjectCompileTest, OnlyControlsThatReadTheirParameterPeriodicallyStartAReadOfIt)
{
    struct Case
    {
        const char* what;
        int32_t kind;
        int parameter; // 0 none, 1 third-party, 2 generic
        bool periodic;
        int reads;
    };
    // Kind 2 goes with a third-party parameter and kind 3 with a generic one. The crossed rows
    // have the periodic flag set and still expect no read, so the flag alone is not enough.
    const Case cases[] = {
        { "third-party, periodic", 2, 1, true, 1 },
        { "third-party, not periodic", 2, 1, false, 0 },
        { "generic, periodic", 3, 2, true, 1 },
        { "generic, not periodic", 3, 2, false, 0 },
        { "third-party kind with a generic parameter", 2, 2, true, 0 },
        { "generic kind with a third-party parameter", 3, 1, true, 0 },
        { "DSP kind", 1, 1, true, 0 },
        { "no parameter", 2, 0, true, 0 },
    };
    // The page has no parent that would own it, so the test holds it; it has to outlive the
    // checks, because controls only borrows its children.
    std::unique_ptr<VMarwenControlPanelContainer> panel (newPanelPage (nullptr));
    juce::Array<VTestPanelControl*> controls;
    for (const auto& c : cases)
    {
        auto* control = new VTestPanelControl();
        control->kind = c.kind;
        if (c.parameter == 1)
        {
            auto third = std::make_unique<VDSP3rdPartyParameterID>();
            third->VsetPeriodicRead (c.periodic);
            control->parameter = std::move (third);
        }
        else if (c.parameter == 2)
        {
            auto generic = std::make_unique<VDSPGenericParameterID>();
            generic->VsetPeriodicRead (c.periodic);
            control->parameter = std::move (generic);
        }
        panel->VaddChild (control);
        // Kept in the order of the cases, so that one index finds a control and its expectation
        // below.
        controls.add (control);
    }
    project->VreadPeriodicControls (panel.get());
    // A null page must be accepted, and it must add no reads to the counts checked next.
    project->VreadPeriodicControls (nullptr);
    for (int i = 0; i < controls.size(); ++i)
        EXPECT_EQ (controls[i]->reads, cases[i].reads) << cases[i].what;
}

// Gives a module values for three presets while the project defines only two, then checks which
// preset slots the compile actually fills.
TEST_F (VProjectCompileTest, ADeviceCompilesExactlyThePresetsItsProjectDefines)
{
    // A signal source with one parameter per channel, in the processor's schematic.
    constexpr int32_t sourceType = 6;
    // The module has outputs only and carries its cost figures in the definition, so it can be
    // compiled alone without an input to feed it.
    defineModule (sourceType, "Source", "<IO G_1_T_0_OUT=\"1\" OUT_1_TO_64=\"TRUE\"/>"
                  "<DSP_MARWEN_MIPS MIPS_HARDCODE=\"TRUE\" DM_HARDCODE=\"TRUE\" MIPS_BASE=\"1\" MEM_BASE=\"1 0 0 0 0 0 0\"/>"
                  "<DSP_PARAMETER ID=\"1\" NAME=\"Gain\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"5\"/>",
                  "IS_SIGNAL_SOURCE=\"TRUE\"");
    auto* device = VnewDevice (VTestDSPDevices::dsp, project.get());
    ASSERT_NE (device, nullptr);
    auto* schematic = device->VgetSchematic();
    ASSERT_NE (schematic, nullptr);
    // Budgets ample for the fixture's card modules, whose definitions carry no cost figures.
    VSchematicContainer::MemoryBudgets budgets;
    budgets.fill (2000000000u);
    schematic->VsetDSPResourceConfig (2000000000u, budgets, 64, 64, { 48000 });
    auto* module = dynamic_cast<VDSPCompilableComponent*> (VBaseObject::VcreateObject (sourceType, schematic, nullptr));
    ASSERT_NE (module, nullptr);
    module->VsetName ("Src");
    module->VsetOutputGroupCount (1);
    module->VreConstructIOPointsFromDefinition();
    // The list of current values must exist before preset values are set by address further down.
    module->vreGenerateCurrentValueList (false, false, 0, 0);
    schematic->VaddChild (module);
    // The module holds values of presets 0, 5 and 7; the project defines 0 and 5.
    for (int preset : { 0, 5, 7 })
        ASSERT_TRUE (module->VsetPresetValueByAddress ((uint16_t) preset, 3, 0, 0, 1, preset + 1));
    auto* list = project->VgetPresetContainer();
    ASSERT_TRUE (list->VaddProjectPresetData (0, "Morning", true));
    ASSERT_TRUE (list->VaddProjectPresetData (5, "Evening", true));

    // The device's part of the compile: fresh data objects, every preset slot enabled.
    constexpr uint64_t unitID = 0x4242;
    VDSPPeloraNetlist::Ptr netlist (new VDSPMarwenNetlist());
    VDSPPeloraPreset::Ptr presets (new VDSPMarwenPreset());
    VDSPPelora3rdPartyControlConfig::Ptr thirdParty (new VDSPMarwen3rdPartyControlConfig());
    // Headers and configuration are initialized before the schematic is compiled, since the
    // compile writes into these three objects.
    ASSERT_TRUE (netlist->VinitializeNetlistHeader (unitID, schematic->VgetCoreCount()));
    presets->VinitializePresets (unitID);
    thirdParty->VinitializeConfig();
    // With all 200 slots enabled, slot 7 cannot be missing just because it was switched off; only
    // the project's list of presets can keep it out.
    for (int n = 0; n < 200; ++n)
        presets->VenablePreset (n, "P" + juce::String (n), true);
    int32_t status = 0;
    juce::String error;
    ASSERT_TRUE (schematic->VcompileSchematic (device, netlist.get(), presets.get(), thirdParty.get(), status, error)) << error;

    // Starts at the largest value so that the first slot replaces it. The smallest size found is
    // that of a slot without values, which holds as long as one of the 200 stays unfilled.
    uint32_t headerOnly = 0xFFFFFFFF;
    for (int n = 0; n < 200; ++n)
        headerOnly = juce::jmin (headerOnly, presets->VgetFilledPresetSize (n));
    // A slot larger than the smallest one must have received values, so no size has to be written
    // into the test.
    juce::Array<int> written;
    for (int n = 0; n < 200; ++n)
        if (presets->VgetFilledPresetSize (n) > headerOnly)
            written.add (n);
    // Preset 7 has a value in the module, but the project does not define it and its slot stays at
    // the minimum size.
    EXPECT_EQ (written, juce::Array<int> ({ 0, 5 }));
}

// Puts one entry with the same parameter address on each of two DSP devices. Only the device data
// added during the collection can tell where an entry belongs.
TEST_F (VProjectCompileTest, ModuleEntriesOfEveryDSPDeviceAreCollectedWithTheirDevice)
{
    constexpr int32_t sourceType = 6;
    defineModule (sourceType, "Source", "<IO G_1_T_0_OUT=\"1\" OUT_1_TO_64=\"TRUE\"/>"
                  "<DSP_PARAMETER ID=\"1\" NAME=\"Gain\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"5\"/>",
                  "IS_SIGNAL_SOURCE=\"TRUE\"");
    juce::StringArray expected;
    for (const juce::String name : { "Left", "Right" })
    {
        auto* device = VnewDevice (VTestDSPDevices::dsp, project.get());
        ASSERT_NE (device, nullptr);
        device->VsetName (name);
        auto* module = dynamic_cast<VDSPCompilableComponent*> (
            VBaseObject::VcreateObject (sourceType, device->VgetSchematic(), nullptr));
        ASSERT_NE (module, nullptr);
        module->VsetOutputGroupCount (1);
        module->VreConstructIOPointsFromDefinition();
        device->VgetSchematic()->VaddChild (module);
        VDSP3rdPartyControlConfigEntry entry;
        // The entry's name contains the device's name, so an entry paired with the wrong device
        // would show in the compared text.
        entry.VsetName (name + " gain");
        ASSERT_TRUE (device->VaddThirdPartyControlConfig (module->VgetObjectID(), 0x03000001, &entry)) << name;
        // Built as "Left:Left gain:" followed by the object ID, in the order in which the devices
        // are added; the collection is expected to keep this order.
        expected.add (name + ":" + name + " gain:" + juce::String (device->VgetObjectID()));
    }
    // A device that is not a DSP device adds nothing.
    addDevice<VScriptedControlDevice> (VTestDSPDevices::touchPanel, "Panel");

    juce::Array<VDSP3rdPartyControlConfigEntry*> entries;
    project->VcollectDSPModuleEntries (entries);
    juce::StringArray found;
    // The device name and ID come from the entry's details, which the test itself did not fill in.
    for (auto* entry : entries)
        found.add (entry->VgetDetails().deviceName + ":" + entry->VgetName() + ":" + juce::String (entry->VgetDetails().deviceValue));
    EXPECT_EQ (found, expected);
}

namespace
{
// Counts the notifications, so the test can see that adding and removing a name each cause exactly
// one.
struct VCountingThirdPartyListener : VProject3rdPartyConfigListener
{
    void VthirdPartyConfigChanged() override { ++calls; }
    int calls = 0;
};
} // namespace

// A module asks with device ID 0: its device puts in its own object ID on the way up,
// so the project answers for the device that holds the module, and only for it.
TEST_F (VProjectCompileTest, AModulesThirdPartyRequestsAreAnsweredForItsOwnDevice)
{
    constexpr int32_t passUpType = 6;
    defineModule (passUpType, "Source", "<IO G_1_T_0_OUT=\"1\" OUT_1_TO_64=\"TRUE\"/>"
                  "<DSP_PARAMETER ID=\"1\" NAME=\"Gain\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"5\"/>",
                  "IS_SIGNAL_SOURCE=\"TRUE\"");
    juce::Array<VDSPCompilableComponent*> modules;
    for (const juce::String name : { "Left", "Right" })
    {
        auto* device = VnewDevice (VTestDSPDevices::dsp, project.get());
        ASSERT_NE (device, nullptr);
        device->VsetName (name);
        auto* module = dynamic_cast<VDSPCompilableComponent*> (
            VBaseObject::VcreateObject (passUpType, device->VgetSchematic(), nullptr));
        ASSERT_NE (module, nullptr);
        // The module must sit in its device's schematic before it asks anything, because its
        // requests travel up through its parents to the project.
        device->VgetSchematic()->VaddChild (module);
        modules.add (module);
    }
    VCountingThirdPartyListener listener;
    project->VaddThirdPartyConfigListener (&listener);

    VDSPParameterAddress address;
    address.VsetFromPackedValue (0x03000001);
    VDSP3rdPartyControlConfigEntry entry (address, "Gain");
    juce::String message;
    // The request starts at the first module only; the second one serves below to show that
    // nothing leaks over to another device.
    ASSERT_TRUE (modules[0]->VupdateParameter3rdPartyName (&entry, message));
    EXPECT_EQ (listener.calls, 1);
    EXPECT_FALSE (modules[0]->VisThirdPartyControlNameFree (0, "Gain"));
    EXPECT_TRUE (modules[1]->VisThirdPartyControlNameFree (0, "Gain")) << "names are unique per device";
    // The counter is also kept per device: 1 where the name was added, 0 on the other.
    EXPECT_EQ (modules[0]->VgetThirdPartyControlIDCounter (0), 1);
    EXPECT_EQ (modules[1]->VgetThirdPartyControlIDCounter (0), 0);

    ASSERT_TRUE (modules[0]->VremoveParameter3rdPartyName (0x03000001));
    EXPECT_EQ (listener.calls, 2);
    EXPECT_TRUE (modules[0]->VisThirdPartyControlNameFree (0, "Gain"));
    // The same packed address was used on the other device, so the refusal shows that removal goes
    // by device as well as by address.
    EXPECT_FALSE (modules[1]->VremoveParameter3rdPartyName (0x03000001)) << "nothing to remove there";
    // The listener is a local object, so it is removed before the project can call it after its
    // end.
    project->VremoveThirdPartyConfigListener (&listener);
}

// The download after the dialog: the backup archive follows the project file as it
// is on disk, within the size limit, and every chosen device starts whatever
// happened to the backup.
TEST_F (VProjectCompileTest, DownloadWritesTheBackupArchiveAndStartsEveryChosenDevice)
{
    addDevice<VScriptedDSPDevice> (VTestDSPDevices::dsp, "A");
    addDevice<VScriptedDSPDevice> (VTestDSPDevices::dsp, "B");
    const auto archive = VProjectContainer::VgetProjectBackupArchive();
    const auto file = configRoot().getChildFile ("demo.pjxml");
    ASSERT_TRUE (project->VsaveProjectXML (file));

    // Each row gives a file size, the number of the expected message text and whether an archive
    // must exist afterwards.
    struct Case
    {
        const char* what;
        int64_t size;        // -1: no project file path
        int message;
        bool archived;
    };
    const Case cases[] = {
        { "no project file", -1, 459, false },
        { "at the limit", 52480000, 463, true },
        { "one byte beyond", 52480001, 461, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // An archive of an earlier download never stands in for this one.
        ASSERT_TRUE (VTestFiles::VwriteText (archive, "stale"));
        // Without a size the project gets an empty path. The real file stays on disk and is
        // resized for the later rows.
        project->VsetProjectFile (c.size < 0 ? juce::File() : file);
        if (c.size >= 0)
            ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) c.size), 0);

        script = {};
        Lists l;
        // Compiles the devices and fills the lists that are passed on to the download below,
        // including the selection and the load flags.
        ASSERT_TRUE (project->VprepareGoOnline (l.devices, l.names, l.mapped, l.onlineNames, l.online, l.selected,
                                                l.states, l.load, l.backup, l.backupMessage, l.backupAllowed, l.message,
                                                l.level)) << l.message;
        juce::String expected = VUtility::VgetMessageText (c.message);
        // Text 461 is only the first half of a sentence; the size and text 462 complete it.
        if (c.message == 461)
            expected << "52480001" << VUtility::VgetMessageText (462);
        EXPECT_EQ (l.backupMessage, expected);
        EXPECT_EQ (l.backupAllowed, c.message != 461);

        juce::Array<VPhysicalDeviceFace*> monitored;
        juce::String message;
        // Drops the compile entries, so that only the loads of the download remain.
        script.order.clear();
        // True is expected in all three cases, even where no archive is written: the backup does
        // not decide the result of the download.
        EXPECT_TRUE (project->VdownloadProjectToDevices (monitored, l.devices, l.online, l.selected, l.states, l.load,
                                                         true, message));
        // Both devices report state 1, so their load flags are false and the entries say 13. The
        // backup choice is passed to both, whether or not there is an archive.
        EXPECT_EQ (script.order, juce::StringArray ({ "load A 13 backup", "load B 13 backup" }));
        // In the first and last case the file written as "stale" must be gone, and not merely left
        // unchanged.
        EXPECT_EQ (archive.existsAsFile(), c.archived);
        if (c.archived)
        {
            EXPECT_EQ (VUtility::VgetZipEntryNames (archive), juce::StringArray ("zipFile.zip"));
            // Compared as raw bytes, because resizing may have filled most of the file with zeros,
            // where a comparison as text could stop early.
            juce::MemoryBlock zipped, content, original;
            ASSERT_TRUE (archive.loadFileAsData (zipped));
            ASSERT_TRUE (VUtility::VunzipNamedEntryToMemory (zipped.getData(), zipped.getSize(), "zipFile.zip", content));
            ASSERT_TRUE (file.loadFileAsData (original));
            EXPECT_TRUE (content == original);
            // The project file carries the project key, and so does its archive.
            struct stat status {};
            // The mask keeps the permission bits only; 0600 means that the owner may read and
            // write and nobody else has access.
            ASSERT_EQ (::stat (archive.getFullPathName().toRawUTF8(), &status), 0);
            EXPECT_EQ (status.st_mode & 0777, 0600u);
        }
    }
}

// Which devices download: selected and online (or whose content changed on the
// device), each with its own load flag; a refusal does not stop the others.
TEST_F (VProjectCompileTest, DownloadTriesEverySelectedDeviceAndReportsAnyRefusal)
{
    // Six devices differ in one respect each. On, Changed, Refuses and Short are to be loaded, Off
    // and Unselected are passed over.
    juce::Array<VBaseDevice*> devices;
    for (const juce::String name : { "On", "Off", "Changed", "Unselected", "Refuses", "Short" })
        devices.add (addDevice<VScriptedDSPDevice> (VTestDSPDevices::dsp, name));
    const juce::Array<bool> online { true, false, false, true, true, true };
    const juce::Array<bool> selected { true, true, true, false, true, true };
    // State 3 is what lets "Changed" through although it is offline; "Off" is offline too, but
    // with state 2 it is skipped.
    const juce::Array<int> states { 2, 2, 3, 2, 1, 2 };
    const juce::Array<bool> load { true, true, true, true, false }; // one short: no load for the last
    script.failing = "Refuses";

    juce::Array<VPhysicalDeviceFace*> monitored;
    juce::String message;
    EXPECT_FALSE (project->VdownloadProjectToDevices (monitored, devices, online, selected, states, load, false, message));
    // The number follows each device's own load flag: true gives 14, false or a missing entry
    // gives 13. Short comes after Refuses, so the refusal did not end the loop.
    EXPECT_EQ (script.order, juce::StringArray ({ "load On 14", "load Changed 14", "load Refuses 13", "load Short 13" }));
    EXPECT_EQ (message, "Cannot load Refuses\n");
}

namespace
{
// Adds the size in bytes to the MD5 digest, so a mismatch in the golden list shows at once whether
// the length changed as well.
juce::String compileDigestOf (const void* data, size_t size)
{
    return juce::MD5 (data, size).toHexString() + " " + juce::String ((juce::int64) size);
}
} // namespace

// Several processors compiled in one go, each with a design of its own: every
// device's netlist, presets and third-party data are the bytes recorded in the
// golden list (as digests), and each captured schematic is the document a save of
// that schematic writes. Set PELORA_UPDATE_GOLDEN to record the list anew.
TEST_F (VProjectCompileTest, CompileAllGivesEveryProcessorTheGoldenBytesOfItsOwnDesign)
{
    // Each device gets a chain of a different length with different values. Data carried over from
    // one device's compile into another's would therefore change a digest.
    constexpr int32_t sourceType = 6, gainType = 7;
    const juce::String cost ("<DSP_MARWEN_MIPS MIPS_HARDCODE=\"TRUE\" DM_HARDCODE=\"TRUE\" MIPS_BASE=\"1\" MEM_BASE=\"1 0 0 0 0 0 0\"/>");
    defineModule (sourceType, "Source", "<IO G_2_T_0_OUT=\"1\" OUT_1_TO_64=\"TRUE\"/>" + cost
                  + "<DSP_PARAMETER ID=\"1\" NAME=\"Gain\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"5\"/>",
                  "IS_SIGNAL_SOURCE=\"TRUE\"");
    defineModule (gainType, "Gain", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>" + cost
                  + "<DSP_PARAMETER ID=\"1\" NAME=\"Gain\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"5\"/>"
                    "<DSP_PARAMETER ID=\"2\" NAME=\"Mute\" MODTYPE=\"3\" DUPLICATE_POLICY=\"MODULE\" DEFAULT=\"0\"/>");
    ASSERT_TRUE (project->VgetPresetContainer()->VaddProjectPresetData (0, "Morning", true));
    ASSERT_TRUE (project->VgetPresetContainer()->VaddProjectPresetData (3, "Evening", false));

    // Held by pointer so that the units stay at their addresses when the vector grows; the lookup
    // and the devices refer to them.
    std::vector<std::unique_ptr<VOfflineFirstLineDSPUnit>> units;
    juce::Array<VMarwenDSPDevice*> devices;
    for (int d = 0; d < 3; ++d)
    {
        auto* device = VnewDevice (VTestDSPDevices::dsp, project.get());
        ASSERT_NE (device, nullptr);
        device->VsetName ("Zone " + juce::String (d + 1));
        auto* schematic = device->VgetSchematic();
        ASSERT_NE (schematic, nullptr);
        VSchematicContainer::MemoryBudgets budgets;
        budgets.fill (2000000000u);
        schematic->VsetDSPResourceConfig (2000000000u, budgets, 64, 64, { 48000 });

        // A source feeding a chain of d + 2 gains, with values of both presets.
        VDSPCompilableComponent* previous = nullptr;
        // Module 0 is the source and the rest are gains: Zone 1 gets 3 modules, Zone 2 gets 4 and
        // Zone 3 gets 5.
        for (int m = 0; m < d + 3; ++m)
        {
            auto* module = dynamic_cast<VDSPCompilableComponent*> (
                VBaseObject::VcreateObject (m == 0 ? sourceType : gainType, schematic, nullptr));
            ASSERT_NE (module, nullptr);
            module->VsetName ((m == 0 ? "Src " : "Gain ") + juce::String (m));
            module->VsetInputGroupCount (m == 0 ? 0 : 1);
            module->VsetOutputGroupCount (1);
            module->VreConstructIOPointsFromDefinition();
            module->vreGenerateCurrentValueList (false, false, 0, 0);
            schematic->VaddChild (module);
            // The value is 10 * d + m - preset. Module 2 of Zone 2, where d is 1, holds 12 for
            // preset 0 and 9 for preset 3, so the two presets differ too.
            for (int preset : { 0, 3 })
                ASSERT_TRUE (module->VsetPresetValueByAddress ((uint16_t) preset, 3, 0, 0, 1, 10 * d + m - preset));
            // The link is made once both modules are in the schematic, from output 0 of the
            // previous one to input 0 of this one. The source has nothing before it.
            if (previous != nullptr)
            {
                auto* point = previous->VgetOutputPoint (0);
                ASSERT_NE (point, nullptr);
                ASSERT_NE (point->VcreateNewOutputLink (previous->VgetObjectID(), 0, module->VgetObjectID(), 0), nullptr);
            }
            previous = module;
        }
        VDSP3rdPartyControlConfigEntry entry;
        entry.VsetName ("Zone " + juce::String (d + 1) + " level");
        // After the loop previous is the last gain of the chain, so the entry belongs to a
        // different module position in each zone.
        ASSERT_TRUE (device->VaddThirdPartyControlConfig (previous->VgetObjectID(), 0x03000001, &entry));

        // The unit IDs are fixed at 0x5000, 0x5001 and 0x5002, so that each run compiles for the
        // same units.
        units.push_back (std::make_unique<VOfflineFirstLineDSPUnit> (0x5000 + (uint64_t) d));
        lookup.Vadd (*units.back());
        ASSERT_TRUE (device->VattachPhysicalDevice (units.back()->deviceID));
        devices.add (device);
    }

    Lists l;
    ASSERT_TRUE (compileAll (l)) << l.message;

    // Collects four lines per device: the netlist, the two presets and the third-party data. The
    // order is part of the comparison with the golden list.
    juce::StringArray digests;
    for (auto* device : devices)
    {
        SCOPED_TRACE (device->VgetName());
        ASSERT_TRUE (device->VhasCompiledDesign());
        uint32_t size = 0;
        // The call also sets size, which the digest needs. The variable is reused, so each buffer
        // has to be digested before the next one is fetched.
        const auto* netlist = device->VgetCompiledNetlist()->VgetUsedNetlistBuffer (size);
        digests.add (device->VgetName() + " netlist " + compileDigestOf (netlist, size));
        for (int preset : { 0, 3 })
        {
            const auto* data = device->VgetCompiledPresets()->VgetFilledPresetBuffer (preset, size);
            ASSERT_NE (data, nullptr);
            digests.add (device->VgetName() + " preset " + juce::String (preset) + " " + compileDigestOf (data, size));
        }
        const auto* config = device->VgetCompiledThirdParty()->VgetConfigBuffer (size);
        digests.add (device->VgetName() + " third-party " + compileDigestOf (config, size));

        // The same file is overwritten for each device, so it has to be read back before the loop
        // goes on.
        const auto saved = configRoot().getChildFile ("saved.xml");
        ASSERT_TRUE (device->VgetSchematic()->VsaveSchematicXML (saved));
        juce::MemoryBlock bytes;
        ASSERT_TRUE (saved.loadFileAsData (bytes));
        const auto* compiled = device->VgetCompiledSchematic();
        // The schematic is compared directly with a fresh save and not through the golden list, so
        // a change of the file format alone does not break this check.
        EXPECT_TRUE (bytes == juce::MemoryBlock (compiled->VgetData(), compiled->VgetDataSize()));
    }

    const auto golden = juce::File (PELORA_SOURCE_DIR).getChildFile ("tests/project/data/compile-all-digests.txt");
    const auto text = digests.joinIntoString ("\n") + "\n";
    // When recording, the file is written first and then read by the comparison below, so the run
    // also confirms that the list was stored as intended.
    if (juce::SystemStats::getEnvironmentVariable ("PELORA_UPDATE_GOLDEN", {}).isNotEmpty())
        ASSERT_TRUE (VTestFiles::VwriteText (golden, text, "\n"));
    EXPECT_EQ (text, golden.loadFileAsString());
}
