// The second line's DSP processor in a project: its default schematic, the compile
// against the bound unit (work file, presets, state codes, failures), the load through
// the unit's second-line DSP proxy and the design import.
#include "model/devices/VSecondLineUnits.h"
#include "support/VTestFiles.h"

#include "compiler/VSchematicContainer.h"
#include "compiler/modules/VDSPIOModuleComponent.h"
#include "model/connectivity/VIO.h"
#include "core/VChecksum.h"
#include "core/VLog.h"
#include "model/connectivity/VNamedComponent.h"
#include "model/containers/VProjectPresetContainer.h"
#include "model/devices/boreline/VBorelineDSPDevice.h"
#include "model/object/VModelLogCapture.h"
#include "texts/VTextTables.h"

#include <gtest/gtest.h>

using namespace VSecondLineTesting;

namespace
{
constexpr int32_t processorType = 700000;   // "BDP-1208M"
constexpr uint64_t unitID = 1234;

const juce::String notMappedLine = "Device \"Hall\" is NOT mapped to a physical device Yet. please map device to a physical device.\n";

juce::String md5Of (const void* data, size_t size)
{
    return VUtility::VgetMD5HexString (data, size);
}

class VBorelineDSPDeviceTest : public VSecondLineDeviceTest
{
protected:
    void SetUp() override
    {
        VSecondLineDeviceTest::SetUp();
        unit = &units.add<VBorelineDSPPhysicalDevice, VBorelineDSPDeviceProxy> (unitID, "Hall unit", true, &proxy);
        device = newDevice<VBorelineDSPDevice> (processorType, "Hall");
        ASSERT_NE (device, nullptr);
        ASSERT_TRUE (device->VattachPhysicalDevice (unitID));
    }

    VBorelineDeviceID& identity() { return *dynamic_cast<VBorelineDeviceID*> (proxy->VgetIdentity()); }

    /** The unit reports what the last compile made. */
    void reportCompiledDesign()
    {
        auto* presets = device->VgetCompiledPresets();
        ASSERT_NE (presets, nullptr);
        presets->VgenerateAllHashes();
        identity().VsetNetlistHash (device->VgetCompiledNetlist()->VgetHash());
        identity().VsetSchematicHash (device->VgetCompiledSchematic()->VgetHash());
        for (int n = 0; n < VBorelineDSPDevice::numPresets; ++n)
            identity().VsetPresetHash (n, presets->VgetHash (n));
    }

    juce::File workFile() const { return dataFolder().getChildFile ("1234temp_Schematic.xml"); }

    VBorelineDSPPhysicalDevice* unit = nullptr;
    RecordingProxy<VBorelineDSPDeviceProxy>* proxy = nullptr;
    VBorelineDSPDevice* device = nullptr;
};

VDSPIOModuleComponent* ioModuleOf (VSchematicContainer& schematic, int32_t definitionID)
{
    for (int i = 0; i < schematic.VgetChildCount(); ++i)
        if (auto* module = dynamic_cast<VDSPIOModuleComponent*> (schematic.VgetChild (i)))
            if (module->VgetObjectTypeID() == definitionID)
                return module;
    return nullptr;
}

//==============================================================================
// A new processor holds one schematic from its template, sized by its definition;
// a model without a template is logged and left without a child.
TEST_F (VBorelineDSPDeviceTest, ANewProcessorTakesItsSchematicFromItsTemplate)
{
    ASSERT_EQ (device->VgetChildCount(), 1);
    auto* schematic = device->VgetSchematic();
    ASSERT_NE (schematic, nullptr);
    EXPECT_EQ (schematic->VgetDSPType(), 0);
    EXPECT_EQ (schematic->VgetHardwarePanelName(), "HWPanel_BDP");
    EXPECT_GT (schematic->VgetMIPSBudget(), 0u);

    struct Case { int32_t module; bool source; int32_t active; };
    const Case cases[] = { { 3, true, 12 }, { 4, false, 8 }, { 73, true, 8 }, { 74, false, 8 } };
    for (const auto& c : cases)
    {
        auto* module = ioModuleOf (*schematic, c.module);
        ASSERT_NE (module, nullptr) << c.module;
        EXPECT_EQ (c.source ? module->VgetActivePhysicalOutputCount() : module->VgetActivePhysicalInputCount(), c.active)
            << c.module;
    }

    VModelLogCapture log;
    auto& library = VDefinitionLibraryManager::VgetInstance().VgetLibrary (VDefinitionLibraryManager::marwenDeviceLibrary);
    ASSERT_TRUE (library.VloadLibraryText ("<PELORA><PELORA_HEADER XML_TYPE=\"4\"/><LIBRARY><DEFINITION ID=\"700039\""
                                           " NAME=\"T_NO_TEMPLATE\" MASTER_IO_CARD=\"CARD_BDSP_MASTER\""
                                           " PROCESSOR=\"BORELINE_DSP_P1\"/></LIBRARY></PELORA>", "test"));
    auto* bare = newDevice<VBorelineDSPDevice> (700039, "Bare");
    ASSERT_NE (bare, nullptr);
    EXPECT_EQ (bare->VgetChildCount(), 0);
    EXPECT_TRUE (log.VgetErrors().contains ("VBorelineDSPDevice::VcreateDefaultChild: Error creating child schematic"));
}

// The compile writes the schematic to "<unit ID>temp_Schematic.xml" (replacing what an
// earlier run left there), captures exactly those bytes with their MD5 and removes
// the file; a work file that cannot be written fails the device with message 70.
TEST_F (VBorelineDSPDeviceTest, CompilingCapturesTheSavedSchematicThroughItsWorkFile)
{
    ASSERT_TRUE (dataFolder().createDirectory());
    ASSERT_TRUE (VTestFiles::VwriteText (workFile(), "left by a crash"));

    auto r = compile (*device);
    ASSERT_TRUE (r.result) << r.message;
    EXPECT_TRUE (r.ready);
    EXPECT_EQ (r.mapped, "Hall unit");
    auto* captured = device->VgetCompiledSchematic();
    ASSERT_NE (captured, nullptr);
    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (captured->VgetData())),
                             captured->VgetDataSize());
    EXPECT_TRUE (text.contains ("XML_TYPE=\"1\"")) << text.substring (0, 200);
    EXPECT_TRUE (text.contains ("<SCHEMATIC"));
    EXPECT_FALSE (text.contains ("left by a crash"));
    EXPECT_EQ (captured->VgetHash(), md5Of (captured->VgetData(), captured->VgetDataSize()));
    EXPECT_FALSE (workFile().exists());
    EXPECT_TRUE (tempFilesInDataFolder().isEmpty()) << tempFilesInDataFolder().joinIntoString (" ");

    // A folder in the work file's place (one that cannot simply be removed).
    ASSERT_TRUE (workFile().createDirectory() && VTestFiles::VwriteText (workFile().getChildFile ("kept"), "x"));
    r = compile (*device);
    EXPECT_FALSE (r.result);
    EXPECT_EQ (r.attention, 2);
    EXPECT_EQ (r.message, VUtility::VgetMessageText (70) + "Hall\n");
    EXPECT_FALSE (device->VhasCompiledDesign());
}

// Presets 0 to 69 with a name in the project's list are enabled with that name; the
// rest are clear, and a name beyond 69 is ignored.
TEST_F (VBorelineDSPDeviceTest, ThePresetsAreTheProjectsNamedOnesUpTo69)
{
    auto* presets = project->VgetPresetContainer();
    ASSERT_NE (presets, nullptr);
    for (const auto& [number, name] : { std::pair<int, const char*> { 0, "Day" }, { 3, "Talk" }, { 69, "Last" },
                                        { 70, "Beyond" } })
        presets->VaddProjectPresetData (number, name, false);

    const auto r = compile (*device);
    ASSERT_TRUE (r.result) << r.message;
    auto* compiled = device->VgetCompiledPresets();
    ASSERT_NE (compiled, nullptr);
    juce::StringArray enabled;
    for (int n = 0; n < 200; ++n)
        if (compiled->VhasPreset (n))
            enabled.add (juce::String (n) + "=" + compiled->VgetPresetName (n));
    EXPECT_EQ (enabled.joinIntoString (" "), "0=Day 3=Talk 69=Last");
}

// Online, the design is the same (1) only when netlist, schematic and all 70 preset
// hashes agree; a netlist difference decides at once, without comparing presets.
// Offline the caller's code stays.
TEST_F (VBorelineDSPDeviceTest, TheStateCodeComparesNetlistSchematicAndEveryPreset)
{
    project->VgetPresetContainer()->VaddProjectPresetData (5, "Evening", true);
    auto r = compile (*device);
    ASSERT_TRUE (r.result) << r.message;
    EXPECT_EQ (r.state, 2); // the unit reports nothing yet
    reportCompiledDesign();

    struct Case { const char* what; std::function<void (VBorelineDeviceID&)> change; int32_t state; bool presetsHashed; };
    const Case cases[] = {
        { "all equal", [] (VBorelineDeviceID&) {}, 1, true },
        { "netlist", [] (VBorelineDeviceID& id) { id.VsetNetlistHash ("0123456789abcdef0123456789abcdef"); }, 2, false },
        { "schematic", [] (VBorelineDeviceID& id) { id.VsetSchematicHash ({}); }, 2, false },
        { "first preset", [] (VBorelineDeviceID& id) { id.VsetPresetHash (0, "00"); }, 2, true },
        { "last preset", [] (VBorelineDeviceID& id) { id.VsetPresetHash (69, "00"); }, 2, true },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (compile (*device).result);
        reportCompiledDesign();
        c.change (identity());
        r = compile (*device);
        EXPECT_TRUE (r.result) << c.what;
        EXPECT_TRUE (r.online) << c.what;
        EXPECT_EQ (r.state, c.state) << c.what;
        EXPECT_EQ (device->VgetCompiledPresets()->VgetHash (5).isNotEmpty(), c.presetsHashed) << c.what;
    }

    proxy->VsetProxyOnlineFlag (false);
    r = compile (*device);
    EXPECT_TRUE (r.result);
    EXPECT_FALSE (r.online);
    EXPECT_EQ (r.state, -1);
}

// A module the processor does not run names the device and lists the module between
// messages 125 and 126.
TEST_F (VBorelineDSPDeviceTest, AnUnsupportedModuleIsListedBetweenMessages125And126)
{
    auto* schematic = device->VgetSchematic();
    ASSERT_NE (schematic, nullptr);
    auto* module = VBaseObject::VcreateObject (13, schematic, nullptr); // supported on other processors only
    ASSERT_NE (module, nullptr);
    module->VobjectInitialize();
    dynamic_cast<VNamedComponent*> (module)->VsetName ("Echo");
    schematic->VaddChild (module);

    const auto r = compile (*device);
    EXPECT_FALSE (r.result);
    const auto* definition = VDefinitionLibraryManager::VgetInstance().VgetDefinition (13);
    ASSERT_NE (definition, nullptr);
    EXPECT_EQ (r.message, VUtility::VgetMessageText (125) + "\"Hall\"" + "\n\n" + "\"Echo\" -- " + VUtility::VgetMessageText (122)
                              + "\"" + definition->VgetName() + "\"" + VUtility::VgetMessageText (123) + "\n"
                              + VUtility::VgetMessageText (126));
    EXPECT_FALSE (device->VhasCompiledDesign());
}

// The load hands netlist, schematic, presets, third-party data and the name to the
// unit's DSP proxy in that order (14 with the per-device option, else 13), lists the
// unit as loading, marks its data changed and lets the compiled objects go; a
// refused command is message 67, a load without a compile message 68.
TEST_F (VBorelineDSPDeviceTest, TheLoadHandsTheFourObjectsAndTheNameToTheUnit)
{
    for (const bool option : { true, false })
    {
        ASSERT_TRUE (compile (*device).result);
        juce::Array<VPhysicalDeviceFace*> loading;
        juce::String message;
        EXPECT_TRUE (device->VgenerateDeviceDesignFiles (loading, option, true, message)) << message;
        EXPECT_EQ (proxy->commands[proxy->commands.size() - 1], option ? "0:14" : "0:13");
        const auto& a = proxy->lastArguments;
        ASSERT_EQ (a.size(), 5);
        EXPECT_NE (dynamic_cast<VDSPBorelineNetlist*> (a[0].getObject()), nullptr);
        EXPECT_NE (dynamic_cast<VDSPPeloraSchematic*> (a[1].getObject()), nullptr);
        EXPECT_NE (dynamic_cast<VDSPBorelinePreset*> (a[2].getObject()), nullptr);
        EXPECT_NE (dynamic_cast<VDSPBoreline3rdPartyControlConfig*> (a[3].getObject()), nullptr);
        EXPECT_EQ (a[4].toString(), "Hall");
        EXPECT_EQ (loading, (juce::Array<VPhysicalDeviceFace*> { unit }));
        EXPECT_EQ (unit->VgetDeviceSyncState(), 3);
        EXPECT_FALSE (device->VhasCompiledDesign());
    }

    juce::Array<VPhysicalDeviceFace*> loading;
    juce::String message;
    EXPECT_FALSE (device->VgenerateDeviceDesignFiles (loading, false, true, message));
    EXPECT_EQ (message, VUtility::VgetMessageText (68) + "Hall\n");

    ASSERT_TRUE (compile (*device).result);
    proxy->accept = false;
    message = {};
    EXPECT_FALSE (device->VgenerateDeviceDesignFiles (loading, false, true, message));
    EXPECT_EQ (message, VUtility::VgetMessageText (67) + "Hall\n");
    EXPECT_FALSE (device->VhasCompiledDesign());
}

// Unmapped, or bound to a unit of another kind (a first-line processor), the device
// is skipped: ready false, attention 1, and the load names it as not mapped.
TEST_F (VBorelineDSPDeviceTest, AnUnmappedOrWronglyMappedProcessorIsSkipped)
{
    units.add<VMarwenDSPPhysicalDevice, VMarwenDSPDeviceProxy, VMarwenDeviceID> (77, "First line", true);
    struct Case { const char* what; uint64_t bind; };
    for (const auto& c : { Case { "unmapped", 0 }, Case { "first-line unit", 77 } })
    {
        device->VdetachPhysicalDevice();
        if (c.bind != 0)
            ASSERT_TRUE (device->VattachPhysicalDevice (c.bind));
        const auto r = compile (*device);
        EXPECT_TRUE (r.result) << c.what;
        EXPECT_FALSE (r.ready) << c.what;
        EXPECT_EQ (r.attention, 1) << c.what;
        EXPECT_FALSE (device->VhasCompiledDesign()) << c.what;

        juce::Array<VPhysicalDeviceFace*> loading;
        juce::String message;
        EXPECT_FALSE (device->VgenerateDeviceDesignFiles (loading, true, true, message)) << c.what;
        EXPECT_EQ (message, notMappedLine) << c.what;
        EXPECT_TRUE (loading.isEmpty()) << c.what;
    }
}

// An online preset recall is the unit's command 21; offline the schematics apply it.
TEST_F (VBorelineDSPDeviceTest, AnOnlinePresetRecallIsTheUnitsCommand21)
{
    EXPECT_TRUE (device->VapplyPreset (true, 7));
    EXPECT_EQ (proxy->commands, juce::StringArray ({ "0:21" }));
    EXPECT_EQ ((int) proxy->lastArguments[0], 7);
    proxy->accept = false;
    EXPECT_FALSE (device->VapplyPreset (true, 7));
    EXPECT_TRUE (device->VapplyPreset (false, 7));
    EXPECT_EQ (proxy->commands.size(), 2);
}

// A design of another DSP type is refused with message 261 and the device keeps its
// schematic; a design of its own type replaces it; a file that does not load is 260.
TEST_F (VBorelineDSPDeviceTest, ImportingADesignOfAnotherDSPTypeKeepsTheSchematic)
{
    const auto fixtures = juce::File (PELORA_SOURCE_DIR).getChildFile ("tests/compiler/fixtures");
    auto* before = device->VgetSchematic();
    juce::String message;

    EXPECT_FALSE (device->VimportSchematic (fixtures.getChildFile ("SchematicLine1.xml"), message));
    EXPECT_EQ (message, VUtility::VgetMessageText (261));
    EXPECT_EQ (device->VgetSchematic(), before);
    EXPECT_EQ (device->VgetChildCount(), 1);

    const auto broken = dataFolder().getChildFile ("broken.sxml");
    ASSERT_TRUE (dataFolder().createDirectory() && VTestFiles::VwriteText (broken, "<PELORA><SCHEMATIC"));
    EXPECT_FALSE (device->VimportSchematic (broken, message));
    EXPECT_EQ (message, VUtility::VgetMessageText (260));
    EXPECT_EQ (device->VgetSchematic(), before);

    message = {};
    EXPECT_TRUE (device->VimportSchematic (fixtures.getChildFile ("SchematicLine0.xml"), message)) << message;
    EXPECT_EQ (device->VgetChildCount(), 1);
    ASSERT_NE (device->VgetSchematic(), nullptr);
    EXPECT_NE (device->VgetSchematic()->VgetChildByCompID (2), nullptr);
    EXPECT_EQ (device->VgetSchematic()->VgetHardwarePanelName(), "HWPanel_BDP");
    // The imported design's third-party control names are the device's now.
    EXPECT_FALSE (device->VisThirdPartyControlNameFree ("LeftGain"));
}

// Going to the project file and back, the schematic comes from its element and the
// device's third-party registry is rebuilt from it.
TEST_F (VBorelineDSPDeviceTest, TheDeviceElementHoldsItsSchematic)
{
    juce::MemoryOutputStream out;
    ASSERT_TRUE (device->VsaveXML (out, 1, nullptr, nullptr));
    const auto text = out.toString();
    EXPECT_TRUE (text.startsWith ("\n<BORELINE_DEVICE")) << text.substring (0, 80);
    EXPECT_TRUE (text.endsWith ("\n</BORELINE_DEVICE>"));
    EXPECT_TRUE (text.contains ("MAPPED_DEVICE_ID=\"1234\""));

    auto element = juce::parseXML (text);
    ASSERT_NE (element, nullptr);
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (processorType, nullptr, nullptr));
    auto* copy = dynamic_cast<VBorelineDSPDevice*> (object.get());
    ASSERT_NE (copy, nullptr);
    copy->VobjectInitialize();
    ASSERT_TRUE (copy->VloadXML (*element));
    ASSERT_EQ (copy->VgetChildCount(), 1);
    ASSERT_NE (copy->VgetSchematic(), nullptr);
    EXPECT_EQ (copy->VgetSchematic()->VgetHardwarePanelName(), "HWPanel_BDP");
    EXPECT_EQ (copy->VgetMappedDeviceID(), unitID);
}
} // namespace

namespace
{
VIO* audioPointOf (VBorelineDSPDevice& device, bool input, int position)
{
    const int size = input ? device.VgetInputListSize() : device.VgetOutputListSize();
    for (int i = 0, found = 0; i < size; ++i)
    {
        auto* point = input ? device.VgetInputPoint (i) : device.VgetOutputPoint (i);
        if (point != nullptr && point->VgetPointType() == 4 && found++ == position)
            return point;
    }
    return nullptr;
}

// A device point's label goes to the IO-module point of the same kind, direction and
// position in the schematic, and a label reported from the schematic's side comes
// back to the device's point.
TEST_F (VBorelineDSPDeviceTest, IOLabelsTravelBetweenTheDeviceAndItsIOModules)
{
    auto* schematic = device->VgetSchematic();
    ASSERT_NE (schematic, nullptr);
    auto* output = audioPointOf (*device, false, 1);
    auto* input = audioPointOf (*device, true, 2);
    ASSERT_NE (output, nullptr);
    ASSERT_NE (input, nullptr);

    EXPECT_TRUE (device->VpublishIOLabelChange (true, output, output, "Stage"));
    EXPECT_TRUE (device->VpublishIOLabelChange (true, input, input, "Lectern"));
    EXPECT_EQ (ioModuleOf (*schematic, 4)->VgetInputPoint (1)->VgetLabel(), "Stage");
    EXPECT_EQ (ioModuleOf (*schematic, 3)->VgetOutputPoint (2)->VgetLabel(), "Lectern");

    VIO reported;
    reported.VsetPointKind (VIO::outputKind);
    reported.VsetPointType (4);
    reported.VsetPointNumber (1);
    EXPECT_TRUE (device->VapplyIOLabelChange (true, &reported, &reported, "Foyer", 1));
    EXPECT_EQ (output->VgetLabel(), "Foyer");
    EXPECT_TRUE (device->VapplyIOLabelChange (true, &reported, &reported, "   ", 1));
    EXPECT_EQ (output->VgetLabel(), "");
    reported.VsetPointNumber (99);
    EXPECT_FALSE (device->VapplyIOLabelChange (true, &reported, &reported, "Nowhere", 1));
}
} // namespace
