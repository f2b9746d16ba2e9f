/*
 * Tests the two halves of going online: a preparation that compares the project with the processor
 * and fills parallel lists, and a download that acts on those lists. The fixture builds the
 * simulated device, proxy, physical device and project on top of one another and takes them down
 * in reverse. A test calls prepare, checks the states and load marks, passes the same lists to
 * download, then inspects the messages, files and blocks that the simulated device received.
 * Downloads run on a worker, so results may be read only after the helper has waited for it.
 */
#include "model/devices/VMarwenDSPDeviceSupport.h"
#include "support/VTestFiles.h"

#include "devices/VMarwenServiceRig.h"

#include "compiler/modules/VDSPCompilableComponent.h"
#include "control/logic/VCTLIOModuleComponent.h"
#include "core/VFileUtil.h"
#include "core/VZipUtil.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "project/VProjectContainer.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/devices/frame/VPhysicalDeviceLookup.h"
#include "protocols/VDSPGenericParameterID.h"
#include "protocols/VGenericProtocolDefinitionLibrary.h"
#include "support/VScriptedPromptService.h"
#include "texts/VTextTables.h"

namespace
{
/** Finds the one real physical device of the test. */
class VSinglePhysicalDeviceLookup : public VPhysicalDeviceLookup
{
public:
    // Registers itself for as long as it lives. The device is held by reference and not owned, so
    // it has to outlive this object; TearDown resets the lookup before the physical device.
    VSinglePhysicalDeviceLookup (uint64_t id, VPhysicalDeviceFace& device) : deviceID (id), physical (device)
    {
        VinstallLookup (this);
    }
    ~VSinglePhysicalDeviceLookup() override { VuninstallLookup (this); }

    // An id other than the one given at construction finds nothing, so the project can only be
    // bound to this one device.
    VPhysicalDeviceFace* VfindPhysicalDevice (uint64_t id) override { return id == deviceID ? &physical : nullptr; }

private:
    const uint64_t deviceID;
    VPhysicalDeviceFace& physical;
};

/** The project's whole going-online road against a simulated first-line processor:
    a project with one DSP device bound to a physical device whose proxy talks to
    the simulated device on loopback. */
class VProjectGoOnlineTest : public VMarwenDSPDeviceTest
{
protected:
    void SetUp() override
    {
        VMarwenDSPDeviceTest::SetUp();
        // dataFile() resolves into this folder, where the scheduler file, the control schematic
        // and the per-device caches are looked for after a download.
        VSystemSettings::get().VgetApplicationDataFolder().createDirectory();
        // The control-logic modules the control schematic holds.
        ASSERT_TRUE (VDefinitionLibraryManager::VgetInstance().VgetLibrary (VDefinitionLibraryManager::ctlLibrary)
                         .VloadLibraryXML ("PeloraCTLComponentConf_xml"));
        prompts = std::make_unique<VScriptedPromptService::Guard>();
        rig = std::make_unique<VMarwenServiceTesting::Rig>();
        ASSERT_TRUE (rig->listening);
        rig->device.VsetBlock ("/Dev/CurrentValue", "/DSP/Gain/1/1/0/0/3:5;");

        // The identity starts as a copy of the rig's target and then gets its own name, which
        // differs from the project device's name "Hall". The tests can so tell that onlineNames
        // holds the physical unit's name. After release() the fixture reaches the identity only
        // through the proxy, by firstLine().
        auto identity = std::make_unique<VMarwenDeviceID>();
        identity->VcopyFrom (rig->target(), false);
        identity->VsetDeviceName ("Hall unit");
        proxy = std::make_unique<VMarwenDSPDeviceProxy> (identity.release());
        proxy->VsetService (rig->service.get());
        proxy->VsetWaitClock (clock);
        // The online state is set by hand here, so preparation sees the unit as online without a
        // separate connection step in the tests.
        proxy->VsetProxyOnlineFlag (true);
        physical = std::make_unique<VMarwenDSPPhysicalDevice> (proxy.get());
        // The lookup has to be installed before VattachPhysicalDevice below, which binds by id
        // alone and is given the same id.
        physicalLookup = std::make_unique<VSinglePhysicalDeviceLookup> ((uint64_t) VMarwenServiceTesting::deviceID, *physical);

        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
        // The type is checked while the unique_ptr still owns the object. A failed assertion
        // leaves SetUp at once, and the object is then freed rather than leaked.
        ASSERT_NE (dynamic_cast<VProjectContainer*> (object.get()), nullptr);
        project.reset (static_cast<VProjectContainer*> (object.release()));
        project->VgenerateProjectID();
        device = VnewDevice (VTestDSPDevices::dsp, project.get());
        ASSERT_NE (device, nullptr);
        device->VsetName ("Hall");
        VSchematicContainer::MemoryBudgets memory;
        memory.fill (1000000);
        // The 1000 is the MIPS budget that the over-full test measures its modules against; a
        // change here shifts the percentages expected there.
        device->VgetSchematic()->VsetDSPResourceConfig (1000, memory, 64, 64, { 48000, 96000 });
        ASSERT_TRUE (device->VattachPhysicalDevice ((uint64_t) VMarwenServiceTesting::deviceID));
        // Makes the unit's rate agree with the project device's. With unequal rates preparation
        // reports state 4, and the other states the tests look for would not show.
        firstLine().VsetSamplingRate (device->VgetSamplingRate());
        ASSERT_TRUE (project->VgetPresetContainer()->VaddProjectPresetData (0, "Day", false));
        ASSERT_TRUE (project->VgetPresetContainer()->VaddProjectPresetData (7, "Night", true));
    }

    void TearDown() override
    {
        // The order matters. Deleting the pool first waits for a load still on its worker, which
        // uses the objects below. After that each object goes before the one it was built on:
        // project, lookup, physical device, proxy, rig. googletest calls TearDown even when an
        // assertion stopped SetUp halfway, so some of these pointers may still be null; reset()
        // accepts that.
        VProxyProcessorPool::VdeleteInstance();
        project.reset();
        physicalLookup.reset();
        physical.reset();
        proxy.reset();
        rig.reset();
        VDSPProxyManager::VdeleteInstance();
        prompts.reset();
        VMarwenDSPDeviceTest::TearDown();
    }

    // The identity as the proxy holds it. Tests change its sampling rate to imitate a unit that
    // differs from the project, and read back the hashes a download leaves in it. The cast relies
    // on SetUp having given the proxy a VMarwenDeviceID.
    VMarwenDeviceID& firstLine() { return *dynamic_cast<VMarwenDeviceID*> (proxy->VgetIdentity()); }

    // Everything preparation reports, kept together so that a test can hand the same result on to
    // download(). The arrays run in parallel by device; with the single device of these tests each
    // expected array has one entry.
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

    // False means that going online stops here, either because the user declined or because the
    // design was refused; message then carries the reason.
    bool prepare (Lists& l)
    {
        return project->VprepareGoOnline (l.devices, l.names, l.mapped, l.onlineNames, l.online, l.selected, l.states,
                                          l.load, l.backup, l.backupMessage, l.backupAllowed, l.message, l.level);
    }

    /** The download of the lists; returns once the device's load has ended. */
    bool download (const Lists& l, juce::Array<VPhysicalDeviceFace*>& monitored)
    {
        juce::String message;
        // The return value only tells that the download was started. How it ended has to be read
        // afterwards from the proxy's sync state and from what the simulated device holds.
        const bool started = project->VdownloadProjectToDevices (monitored, l.devices, l.online, l.selected, l.states,
                                                                 l.load, false, message);
        EXPECT_TRUE (message.isEmpty()) << message;
        VProxyProcessorPool::VdeleteInstance(); // waits for the load on its worker
        return started;
    }

    /** Command word and first path of every control message from `from` on. */
    std::vector<std::string> sent (size_t from) const
    {
        // Update messages and KeepAlive are left out because they are not steps of a download and
        // would disturb the counts. A message such as "Run /Dev/NetlistRun:1;" becomes "Run
        // /Dev/NetlistRun": the text between the first space and the next colon is kept. Without a
        // space or a colon only the command word remains.
        std::vector<std::string> result;
        const auto all = rig->device.VgetReceived();
        for (size_t i = from; i < all.size(); ++i)
        {
            const auto& bytes = all[i].bytes;
            const auto word = VSimulatedMarwenDevice::VgetWord (bytes);
            if (all[i].update || word == "KeepAlive")
                continue;
            const auto start = bytes.find (' ');
            const auto colon = bytes.find (':', start);
            result.push_back (start == std::string::npos || colon == std::string::npos
                                  ? word : word + " " + bytes.substr (start + 1, colon - start - 1));
        }
        return result;
    }
    // Position in the received messages to pass to sent(). Take it just before a download, so that
    // messages from an earlier one are not counted again.
    size_t mark() const { return rig->device.VgetReceived().size(); }
    // Counts entries that begin with the prefix, not only equal ones: rfind with position 0 can
    // match at the start alone. "Upload /Dev/Preset/" therefore covers the upload of any preset
    // path.
    static int count (const std::vector<std::string>& list, const std::string& prefix)
    {
        return (int) std::count_if (list.begin(), list.end(), [&] (const std::string& s) { return s.rfind (prefix, 0) == 0; });
    }
    // Reads the file as raw bytes, without text decoding, so that it can be compared byte for byte
    // with the files and blocks of the simulated device.
    static std::string bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return std::string ((const char*) block.getData(), block.getSize());
    }
    juce::File dataFile (const juce::String& name) const
    {
        return VSystemSettings::get().VgetApplicationDataFolder().getChildFile (name);
    }

    // Declared in the order in which the objects depend on each other. Members are destroyed in
    // reverse, which gives the same order as TearDown.
    std::shared_ptr<VManualClock> clock = std::make_shared<VManualClock>();
    std::unique_ptr<VScriptedPromptService::Guard> prompts;
    std::unique_ptr<VMarwenServiceTesting::Rig> rig;
    std::unique_ptr<VMarwenDSPDeviceProxy> proxy;
    std::unique_ptr<VMarwenDSPPhysicalDevice> physical;
    std::unique_ptr<VSinglePhysicalDeviceLookup> physicalLookup;
    std::unique_ptr<VProjectContainer> project;
    // Not owned by the fixture; it was created with the project as its parent and must not be used
    // after the project is reset.
    VMarwenDSPDevice* device = nullptr;
};
} // namespace

// The first going-online loads the whole design with the scheduler, the project
// controller and the project backup; the second finds the device in step and loads
// nothing of the design again; only a changed control schematic makes it needed.
TEST_F (VProjectGoOnlineTest, ASecondGoingOnlineFindsTheDesignInStep)
{
    ASSERT_TRUE (device->VhasScheduleOption());
    ASSERT_TRUE (device->VhasControllerOption());
    // The project needs a file of its own for the backup. With one, preparation reports message
    // 463 and marks the device for backup; the test without a project file gets message 459
    // instead.
    const auto projectFile = configRoot().getChildFile ("hall.pjxml");
    ASSERT_TRUE (project->VsaveProjectXML (projectFile));
    project->VsetProjectFile (projectFile);

    // Another sampling rate is reported before any hash.
    firstLine().VsetSamplingRate (device->VgetSamplingRate() + 1);
    Lists rate;
    ASSERT_TRUE (prepare (rate)) << rate.message;
    // juce::Array<int> (4) is an array with the single element 4, not one with four elements; the
    // same holds for the bool arrays below. In this test the states are 4 for a differing sampling
    // rate, 2 for an empty device and 1 for a device in step.
    EXPECT_EQ (rate.states, juce::Array<int> (4));
    firstLine().VsetSamplingRate (device->VgetSamplingRate());

    // An empty device.
    Lists first;
    ASSERT_TRUE (prepare (first)) << first.message;
    ASSERT_EQ (first.devices, juce::Array<VBaseDevice*> { (VBaseDevice*) device });
    EXPECT_EQ (first.onlineNames, juce::StringArray ("Hall unit"));
    EXPECT_EQ (first.online, juce::Array<bool> (true));
    EXPECT_EQ (first.states, juce::Array<int> (2));
    EXPECT_EQ (first.load, juce::Array<bool> (true));
    EXPECT_EQ (first.backupMessage, VUtility::VgetMessageText (463));
    EXPECT_EQ (first.backup, juce::Array<bool> (true));

    juce::Array<VPhysicalDeviceFace*> monitored;
    auto from = mark();
    ASSERT_TRUE (download (first, monitored));
    EXPECT_EQ (monitored, juce::Array<VPhysicalDeviceFace*> { (VPhysicalDeviceFace*) physical.get() });
    auto order = sent (from);
    // Despite the variable's name only the number of messages is checked, not their sequence.
    // Exactly one of each also rules out that a part is sent twice.
    for (auto* item : { "Run /Dev/NetlistInit", "Upload /Dev/Netlist", "Upload /Dev/Schematic", "Run /Dev/NetlistRun" })
        EXPECT_EQ (count (order, item), 1) << item;
    EXPECT_EQ (proxy->VgetStatusFlags() & 0x40u, 0u) << log->VgetErrors().joinIntoString ("\n");
    EXPECT_EQ (proxy->VgetSyncState(), 1);

    // The device holds the scheduler, the control schematic and the project backup,
    // and the caches hold what the device holds.
    EXPECT_EQ (rig->device.VgetFile ("/root/data/scheduler.conf"), bytesOf (dataFile ("systemScheduler.conf")));
    EXPECT_EQ (rig->device.VgetFile ("/root/data/ProjectControlSchematic.xml"),
               bytesOf (dataFile ("ProjectControlSchematic.xml")));
    EXPECT_EQ (rig->device.VgetFile ("/root/data/ProjectFileBackup.xml"), bytesOf (VProjectContainer::VgetProjectBackupArchive()));
    const juce::String id ((juce::int64) VMarwenServiceTesting::deviceID);
    EXPECT_EQ (bytesOf (dataFile (id + "_Netlist.dat")), rig->device.VgetBlock ("/Dev/Netlist"));
    EXPECT_EQ (bytesOf (dataFile (id + "_Schematic.xml")), rig->device.VgetBlock ("/Dev/Schematic"));
    EXPECT_TRUE (dataFile (id + "_Preset.dat").existsAsFile());
    EXPECT_TRUE (dataFile (id + "_3rdParty.dat").existsAsFile());
    // The identity must carry the MD5 of the very files that were sent, otherwise it would
    // describe something other than what the device holds.
    EXPECT_EQ (firstLine().VgetSchedulerHash(), VUtility::VgetFileMD5 (dataFile ("systemScheduler.conf")));
    EXPECT_EQ (firstLine().VgetControllerHash(), VUtility::VgetFileMD5 (dataFile ("ProjectControlSchematic.xml")));

    // The second going-online: in step, and command 13 loads no design part again.
    Lists second;
    // Nothing in the project was changed since the download, so a load mark here would mean that
    // the comparison itself sees a difference that is not there.
    ASSERT_TRUE (prepare (second)) << second.message;
    EXPECT_EQ (second.states, juce::Array<int> (1));
    EXPECT_EQ (second.load, juce::Array<bool> (false));
    from = mark();
    ASSERT_TRUE (download (second, monitored));
    order = sent (from);
    for (auto* item : { "Run /Dev/NetlistInit", "Upload /Dev/Netlist", "Upload /Dev/Schematic", "Upload /Dev/Preset/",
                        "Run /Dev/NetlistRun" })
        EXPECT_EQ (count (order, item), 0) << item;
    // A download whose load mark is false still runs and still sends these three, once each. An
    // empty message list would therefore be wrong as well.
    for (auto* item : { "Upload /Dev/3rdPartyConfig", "ProjectGroup /Dev/GroupID", "SetStr /Dev/Name" })
        EXPECT_EQ (count (order, item), 1) << item;
    EXPECT_EQ (proxy->VgetStatusFlags() & 0x40u, 0u);

    // A changed control schematic alone needs a load.
    std::unique_ptr<VBaseObject> module (VBaseObject::VcreateObject (800000, project->VgetControlSchematic(), nullptr));
    ASSERT_NE (dynamic_cast<VCTLIOModuleComponent*> (module.get()), nullptr);
    // release() hands the module to the schematic. This third round stops at preparation, since
    // the load mark is all it is about.
    project->VgetControlSchematic()->VaddChild (module.release());
    Lists third;
    ASSERT_TRUE (prepare (third)) << third.message;
    EXPECT_EQ (third.load, juce::Array<bool> (true));
}

// The design of a mapped processor is compiled before the device list is shown: above
// 100 % of its MIPS the user is asked (message 265) and may stop; above the maximum
// of its DSP type (130 % on this line) it is refused (264, the figure, 268, then
// 267). An unmapped device is not compiled and asks nothing.
TEST_F (VProjectGoOnlineTest, AnOverFullDesignOfTheMappedDeviceAsksOrIsRefusedBeforeTheList)
{
    // 1040 of the 1000 MIPS with the line's 15 % reserve: 119 %.
    defineModule (11, "Heavy", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\"/>"
                               "<DSP_MARWEN_MIPS MIPS_HARDCODE=\"TRUE\" MIPS_BASE=\"1040\"/>");
    auto* schematic = device->VgetSchematic();
    ASSERT_NE (schematic, nullptr);
    // Each call adds one more module of 1040 MIPS to the same schematic. A failed assertion inside
    // the lambda returns from the lambda only, not from the test.
    auto addHeavy = [schematic]
    {
        std::unique_ptr<VBaseObject> module (VBaseObject::VcreateObject (11, schematic, nullptr));
        ASSERT_NE (dynamic_cast<VDSPCompilableComponent*> (module.get()), nullptr);
        schematic->VaddChild (module.release());
    };
    addHeavy();
    // A reference to the service's own record of prompts, which keeps growing; it is cleared
    // before each preparation so that the size counts the prompts of that one alone.
    auto& asked = prompts->service.prompts;

    struct Answer { int button; bool goesOn; };
    // Button 1 stops and button 0 goes on. Stopping comes first, and the second round then has to
    // ask again about the unchanged design, which shows that an earlier answer is not remembered.
    for (const auto& a : { Answer { 1, false }, Answer { 0, true } })
    {
        SCOPED_TRACE (a.button);
        asked.clear();
        // The answer has to be queued beforehand, because the question is put and answered inside
        // prepare().
        prompts->service.VqueueAlertAnswer (a.button);
        Lists lists;
        EXPECT_EQ (prepare (lists), a.goesOn) << lists.message;
        ASSERT_EQ (asked.size(), 1u);
        EXPECT_EQ (asked[0].text, VUtility::VgetMessageText (265));
        if (a.goesOn)
        {
            EXPECT_EQ (lists.devices, juce::Array<VBaseDevice*> { (VBaseDevice*) device });
            EXPECT_EQ (lists.mapped, juce::Array<bool> (true));
        }
        else
        {
            EXPECT_TRUE (lists.message.contains (VUtility::VgetMessageText (267))) << lists.message;
        }
    }

    // Twice as much: 223 %, above the maximum.
    addHeavy();
    asked.clear();
    // The same button that let the 119 % design go on is queued here, yet preparation must fail:
    // above the maximum the prompt only informs and the answer changes nothing.
    prompts->service.VqueueAlertAnswer (0);
    Lists refused;
    EXPECT_FALSE (prepare (refused));
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_TRUE (asked[0].text.startsWith (VUtility::VgetMessageText (264) + "223%")) << asked[0].text;
    EXPECT_TRUE (asked[0].text.endsWith (VUtility::VgetMessageText (268))) << asked[0].text;
    EXPECT_TRUE (refused.message.contains (VUtility::VgetMessageText (267))) << refused.message;

    // Not mapped: not compiled, nothing asked, listed as unmapped.
    ASSERT_TRUE (device->VdetachPhysicalDevice());
    asked.clear();
    Lists unmapped;
    EXPECT_TRUE (prepare (unmapped)) << unmapped.message;
    EXPECT_TRUE (asked.empty());
    EXPECT_EQ (unmapped.mapped, juce::Array<bool> (false));
}

// A project without a file keeps no backup: no archive (not even one left from an
// earlier project) reaches the device, and the download still runs.
TEST_F (VProjectGoOnlineTest, WithoutAProjectFileNoBackupReachesTheDevice)
{
    // Plants a leftover archive, so that the test tells a download that removes a stale backup
    // from one that merely writes none.
    ASSERT_TRUE (VTestFiles::VwriteText (VProjectContainer::VgetProjectBackupArchive(), "another project's archive"));
    Lists l;
    ASSERT_TRUE (prepare (l)) << l.message;
    EXPECT_EQ (l.backupMessage, VUtility::VgetMessageText (459));
    juce::Array<VPhysicalDeviceFace*> monitored;
    ASSERT_TRUE (download (l, monitored));
    EXPECT_FALSE (VProjectContainer::VgetProjectBackupArchive().exists());
    EXPECT_EQ (rig->device.VgetFile ("/root/data/ProjectFileBackup.xml"), "");
    EXPECT_EQ (proxy->VgetSyncState(), 1);
}

// The processor that runs the project controller carries the control logic's
// parameters in its netlist and the generic protocols its IO modules speak; without
// the controller it carries neither, and the protocol file of an earlier load goes.
TEST_F (VProjectGoOnlineTest, TheControllerProcessorCarriesTheControlLogicAndItsProtocols)
{
    ASSERT_TRUE (VDefinitionLibraryManager::VgetInstance().VgetGenericProtocolLibrary().VloadLibraryXML (
        "PeloraGenericProtocolConf_xml"));
    auto* schematic = project->VgetControlSchematic();
    // The module stays owned by the unique_ptr until its type is confirmed; after release() the
    // schematic takes it, and io remains valid as a plain pointer for the assignment below.
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (800000, schematic, nullptr));
    auto* io = dynamic_cast<VCTLIOModuleComponent*> (object.get());
    ASSERT_NE (io, nullptr);
    object.release();
    schematic->VaddChild (io);
    VDSPGenericParameterID generic;
    bool changed = false;
    // The IO module speaks protocol 2000001 only. The written file must then hold that id and not
    // 2000000, which shows that the library is filtered and not copied whole.
    generic.VsetProtocolID (2000001, changed);
    ASSERT_TRUE (io->VassignParameterReference (&generic));
    ASSERT_TRUE (device->VhasControllerOption());

    const auto protocolFile = dataFile (juce::String ((juce::int64) VMarwenServiceTesting::deviceID)
                                        + "temp_ControlGenericProtocol.xml");
    Lists on;
    ASSERT_TRUE (prepare (on)) << on.message;
    juce::Array<VPhysicalDeviceFace*> monitored;
    ASSERT_TRUE (download (on, monitored));
    ASSERT_TRUE (protocolFile.existsAsFile());
    const auto written = protocolFile.loadFileAsString();
    EXPECT_TRUE (written.contains ("<LIBRARY>")) << written;
    EXPECT_TRUE (written.contains ("ID=\"2000001\"")) << written;
    EXPECT_FALSE (written.contains ("ID=\"2000000\"")) << "only the protocols the modules speak";
    EXPECT_EQ (rig->device.VgetFile ("/root/data/CustomGenericProtocolConf.xml"), bytesOf (protocolFile));
    const auto withController = rig->device.VgetBlock ("/Dev/Netlist");
    EXPECT_NE (withController.find ("/CTL/"), std::string::npos);

    // Switching the controller off changes what belongs in the netlist, so the device that was
    // just loaded needs a load again. The second download replaces the netlist block, and the last
    // check therefore looks at the new one.
    device->VsetControllerOption (false);
    Lists off;
    ASSERT_TRUE (prepare (off)) << off.message;
    EXPECT_EQ (off.load, juce::Array<bool> (true));
    ASSERT_TRUE (download (off, monitored));
    EXPECT_FALSE (protocolFile.exists());
    EXPECT_EQ (rig->device.VgetBlock ("/Dev/Netlist").find ("/CTL/"), std::string::npos);
}
