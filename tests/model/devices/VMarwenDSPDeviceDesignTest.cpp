#include "model/devices/VMarwenDSPDeviceSupport.h"

#include "core/VSystemSettings.h"
#include "project/VProjectContainer.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/devices/frame/VDeviceMaps.h"
#include "model/devices/marwen/VFirstLineDSPPhysicalFace.h"
#include "texts/VTextTables.h"

namespace
{
/** A first-line DSP physical device: reports a design and records the loads it is handed. */
class VTestFirstLineDSP : public VTestPhysicalDevice,
                          public VFirstLineDSPPhysicalFace
{
public:
    using VTestPhysicalDevice::VTestPhysicalDevice;

    bool VgetReportedDesign (ReportedDesign& design) const override
    {
        design = reported;
        while (design.presetHashes.size() < 200)
            design.presetHashes.add ({});
        return true;
    }
    int32_t VgetDeviceCardSetting() const override { return rate; }
    bool VloadDesignToDevice (const juce::var& netlist, const juce::var& presets, const juce::var& schematic,
                              const juce::var& thirdParty, bool, const juce::String& deviceName,
                              const juce::String& projectID, bool loadOption) override
    {
        const bool complete = netlist.getObject() != nullptr && presets.getObject() != nullptr
                              && schematic.getObject() != nullptr && thirdParty.getObject() != nullptr;
        loads.add ((loadOption ? "14 " : "13 ") + deviceName + " " + projectID + (complete ? "" : " incomplete"));
        return acceptLoads;
    }
    bool VrecallPreset (int32_t preset) override
    {
        recalls.add (preset);
        return acceptRecalls;
    }

    ReportedDesign reported;
    int32_t rate = 0;
    bool acceptLoads = true;
    bool acceptRecalls = true;
    juce::StringArray loads;
    juce::Array<int> recalls;
};

std::unique_ptr<VProjectContainer> newDesignProject()
{
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
    auto* project = dynamic_cast<VProjectContainer*> (object.get());
    if (project == nullptr)
        return {};
    object.release();
    return std::unique_ptr<VProjectContainer> (project);
}

class VMarwenDSPDeviceDesignTest : public VMarwenDSPDeviceTest
{
protected:
    void SetUp() override
    {
        VMarwenDSPDeviceTest::SetUp();
        project = newDesignProject();
        ASSERT_NE (project, nullptr);
        device = VnewDevice (VTestDSPDevices::dsp, project.get());
        ASSERT_NE (device, nullptr);
        device->VsetName ("Hall");
        ASSERT_NE (device->VgetSchematic(), nullptr);
        // Budgets a small schematic fits, as the compile tests give theirs.
        VSchematicContainer::MemoryBudgets memory;
        memory.fill (1000000);
        device->VgetSchematic()->VsetDSPResourceConfig (1000, memory, 64, 64, { 48000, 96000 });
        lookup.Vadd (physical);
        ASSERT_TRUE (device->VattachPhysicalDevice (physical.deviceID));
        physical.proxyOnline = physical.ownOnline = true;
        physical.name = "Hall unit";
        physical.rate = device->VgetSamplingRate();
        project->VbuildDeviceMaps (maps);
    }

    void TearDown() override
    {
        project.reset();
        VMarwenDSPDeviceTest::TearDown();
    }

    /** One compile: the state code, or -1 when the compile failed. */
    int32_t compile()
    {
        bool ready = false, online = false;
        juce::String mapped;
        int32_t state = 0, attention = 0;
        message = {};
        if (! device->VcompileDeviceDesign (maps, ready, mapped, online, state, message, attention))
            return -1;
        EXPECT_TRUE (ready);
        EXPECT_EQ (mapped, "Hall unit");
        return state;
    }

    /** The physical device reports what the last compile made. */
    void reportCompiledDesign()
    {
        physical.reported.netlistHash = device->VgetCompiledNetlist()->VgetHash();
        physical.reported.schematicHash = device->VgetCompiledSchematic()->VgetHash();
        device->VgetCompiledPresets()->VgenerateAllHashes();
        physical.reported.presetHashes.clear();
        for (int n = 0; n < 200; ++n)
            physical.reported.presetHashes.add (device->VgetCompiledPresets()->VgetHash (n));
    }

    std::unique_ptr<VProjectContainer> project;
    VMarwenDSPDevice* device = nullptr;
    VTestFirstLineDSP physical { 0x00112233 };
    VDeviceMaps maps;
    juce::String message;
};

// The state code of the go-online line: another sampling rate first, then the
// hashes of netlist, schematic, control configuration and every preset.
TEST_F (VMarwenDSPDeviceDesignTest, StateCodeComparesRateFirstThenEveryHash)
{
    project->VgetPresetContainer()->VaddProjectPresetData (0, "Day", false);
    project->VgetPresetContainer()->VaddProjectPresetData (7, "Night", true);

    ASSERT_EQ (compile(), 2) << message; // an empty device
    EXPECT_TRUE (device->VgetCompiledPresets()->VgetPresetName (7) == "Night");
    EXPECT_FALSE (device->VgetCompiledPresets()->VgetPresetName (1).isNotEmpty());
    EXPECT_EQ (device->VgetCompiledSchematic()->VgetSchematicNumber(), project->VgetPowerOnPreset());
    EXPECT_EQ (device->VgetCompiledSchematic()->VgetEntryList(), (juce::Array<uint64_t> { physical.deviceID }));
    EXPECT_TRUE (device->VgetCompiledSchematic()->VgetDataSize() > 0);
    const auto workFile = VSystemSettings::get().VgetApplicationDataFolder().getChildFile (
        juce::String ((juce::int64) physical.deviceID) + "temp_Schematic.xml");
    EXPECT_FALSE (workFile.exists());

    reportCompiledDesign();
    EXPECT_EQ (compile(), 1);

    physical.reported.presetHashes.set (7, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ (compile(), 2);

    physical.rate = device->VgetSamplingRate() + 1;
    EXPECT_EQ (compile(), 4);

    physical.proxyOnline = physical.ownOnline = false;
    EXPECT_EQ (compile(), 0); // offline: the caller's code stays
}

// The load hands the compiled design over with the load option's command, lists the
// physical device as loading and lets the compiled objects go.
TEST_F (VMarwenDSPDeviceDesignTest, LoadHandsTheDesignOverAndReleasesIt)
{
    juce::Array<VPhysicalDeviceFace*> loading;
    ASSERT_EQ (compile(), 2);
    EXPECT_TRUE (device->VgenerateDeviceDesignFiles (loading, true, true, message)) << message;
    EXPECT_EQ (physical.loads, juce::StringArray ({ "14 Hall " + project->VgetProjectID() }));
    EXPECT_EQ (loading, (juce::Array<VPhysicalDeviceFace*> { &physical }));
    EXPECT_FALSE (device->VhasCompiledDesign());

    ASSERT_EQ (compile(), 2);
    EXPECT_TRUE (device->VgenerateDeviceDesignFiles (loading, false, true, message));
    EXPECT_EQ (physical.loads[1], "13 Hall " + project->VgetProjectID());

    // Without a compiled design (or a refused load) the message says which device.
    message = {};
    EXPECT_FALSE (device->VgenerateDeviceDesignFiles (loading, false, true, message));
    EXPECT_EQ (message, VUtility::VgetMessageText (68) + "Hall\n");

    ASSERT_EQ (compile(), 2);
    physical.acceptLoads = false;
    message = {};
    EXPECT_FALSE (device->VgenerateDeviceDesignFiles (loading, false, true, message));
    EXPECT_EQ (message, VUtility::VgetMessageText (67) + "Hall\n");
}

// Devices found on the network: firmware and password findings are errors, two
// Dante devices at different rates a warning with the rate list.
TEST_F (VMarwenDSPDeviceDesignTest, OnlineCheckCollectsFirmwarePasswordAndRateFindings)
{
    // Only devices that go online as mapped devices are checked: a model with a
    // configuration map.
    auto* definition = const_cast<VMarwenDeviceDefinition*> (device->VgetMarwenDefinition());
    ASSERT_NE (definition, nullptr);
    const bool hadMap = definition->VhasConfMap();
    definition->VsetConfMap (true);
    struct Restore { VMarwenDeviceDefinition* d; bool map; ~Restore() { d->VsetConfMap (map); } } restore { definition, hadMap };

    int32_t level = 0;
    juce::String text;
    physical.runState = 1;
    EXPECT_TRUE (project->VcheckOnlineDevices (level, text));
    EXPECT_EQ (level, 0);

    physical.runState = 0;
    physical.password = true;
    EXPECT_FALSE (project->VcheckOnlineDevices (level, text));
    EXPECT_EQ (level, 2);
    EXPECT_EQ (text, "\n" + VUtility::VgetMessageText (12) + "Hall unit" + VUtility::VgetMessageText (228) + "\n"
                         + VUtility::VgetMessageText (12) + "Hall unit" + VUtility::VgetMessageText (229));
}
} // namespace

TEST_F (VMarwenDSPDeviceDesignTest, OnlinePresetRecallGoesToTheBoundUnitAndReportsItsAnswer)
{
    const auto before = device->VgetSchematic()->VisModified();
    EXPECT_TRUE (project->VrecallPresetOnDevices (true, 4));
    physical.acceptRecalls = false;
    EXPECT_FALSE (project->VrecallPresetOnDevices (true, 5));
    EXPECT_EQ (physical.recalls, juce::Array<int> ({ 4, 5 }));
    EXPECT_EQ (device->VgetSchematic()->VisModified(), before) << "an online recall leaves the design alone";

    // Bound to nothing: nothing to recall on, and nothing refused.
    ASSERT_TRUE (device->VdetachPhysicalDevice());
    EXPECT_TRUE (device->VapplyPreset (true, 6));
    EXPECT_EQ (physical.recalls.size(), 2);
}
