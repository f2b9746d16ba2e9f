#include "model/devices/VMarwenDSPDeviceSupport.h"

#include "model/devices/boreline/VBorelineBaseDevice.h"
#include "export/dxf/VDXFExportState.h"

#include "../../export/dxf/VDXFTestSupport.h"

using namespace VDXFTestSupport;

namespace
{
// Must equal the DEFINITION ID loaded in SetUp, since makeConsole finds its definition through
// this number.
constexpr int32_t consoleType = 200005;
} // namespace

/** A second-line definition with network-audio points and IO counts. */
class VBorelineDeviceTest : public VMarwenDSPDeviceTest
{
protected:
    void SetUp() override
    {
        VMarwenDSPDeviceTest::SetUp();
        // A fatal failure here keeps gtest from running the test body. The IO element gives two
        // inputs and three outputs, the counts the Dante test relies on.
        ASSERT_TRUE (VloadLibrary (VDefinitionLibraryManager::borelineDeviceLibrary,
                                   "<DEFINITION ID=\"200005\" NAME=\"T_CONSOLE\" DESC=\"Console\" MANUFACTURER=\"Maker\""
                                   " PHYSICAL_MODEL=\"C-1\" NUM_IN=\"1\" NUM_OUT=\"1\" NUM_NET_OUT=\"16\" DSP_D_TYPE=\"2\""
                                   " EXPORT_DSG=\"TRUE\"><IO G_0_T_2_IN=\"2\" G_0_T_2_OUT=\"3\"/></DEFINITION>"));
    }

public:
    // The type is set before initialisation and the points are built last, because they come from
    // the definition that the type selects. The unit is passed as a plain pointer and stays the
    // caller's.
    std::unique_ptr<VBorelineBaseDevice> makeConsole (VPhysicalDeviceFace* physical = nullptr, int32_t type = consoleType)
    {
        auto device = std::make_unique<VBorelineBaseDevice> (physical);
        device->VsetObjectTypeID (type);
        device->VobjectInitialize();
        device->VreConstructIOPointsFromDefinition();
        return device;
    }
};

TEST_F (VBorelineDeviceTest, TheMakersDevicesTakeTheirNameAndSize)
{
    auto site = std::unique_ptr<VBorelineSMDevice> (VnewDevice<VBorelineSMDevice> (VTestDSPDevices::siteMaster, nullptr, false));
    ASSERT_NE (site, nullptr);
    EXPECT_EQ (site->VgetWidth(), 250);
    EXPECT_EQ (site->VgetHeight(), 120);
    EXPECT_EQ (static_cast<VBaseDevice&> (*site).VgetManufacturer(), "Maker");
    const auto text = VsaveText (*site);
    EXPECT_TRUE (text.startsWith ("\n<BORELINE_SITE_MASTER_DEVICE DEF_ID=\"700070\"")) << text;
    EXPECT_TRUE (text.endsWith ("\n</BORELINE_SITE_MASTER_DEVICE>"));

    // A definition of another class: the maker's own name, where the module device says "Unknown".
    site->VsetObjectTypeID (consoleType);
    EXPECT_EQ (static_cast<VBaseDevice&> (*site).VgetManufacturer(), "Pelora");
    // This type does not reach the console definition, so the name falls back and the architecture
    // counts as fixed; the console type gives the opposite answers in the next test.
    auto console = makeConsole (nullptr, 701008);
    EXPECT_EQ (static_cast<VBaseDevice&> (*console).VgetManufacturer(), "Unknown");
    EXPECT_EQ (console->VgetModelName(), "");
    EXPECT_TRUE (console->VisFixedArchitecture());
    EXPECT_EQ (console->VgetNetworkViewGUIObjectID(), 410000);
}

TEST_F (VBorelineDeviceTest, TheModuleDeviceAnswersFromItsSecondLineDefinition)
{
    VTestPhysicalDevice unit (0x51);
    auto console = makeConsole (&unit);
    EXPECT_EQ (console->VgetModelName(), "T_CONSOLE");
    EXPECT_EQ (console->VgetPhysicalModel(), "C-1");
    EXPECT_EQ (console->VgetDSPType(), 2);
    EXPECT_TRUE (console->VcanExportDesign());
    EXPECT_FALSE (console->VcanImportDesign());
    EXPECT_FALSE (console->VisFixedArchitecture());

    // Direction 2 goes to the unit even for type 2: 2 * 10 + 2 = 22, while type 2 in direction 1
    // gives NUM_NET_OUT, 16.
    struct Case { int32_t type, direction, expected; };
    // Audio, network audio and logic come from the definition; kind 3 asks the unit
    // (whose test double answers type * 10 + direction).
    for (const auto& c : { Case { 2, 1, 16 }, Case { 4, 0, 1 }, Case { 5, 1, 0 }, Case { 3, 1, 31 }, Case { 2, 2, 22 } })
        EXPECT_EQ (console->VgetDeviceIOCount (c.type, c.direction), c.expected) << c.type << "/" << c.direction;
}

TEST_F (VBorelineDeviceTest, LoadingTheProjectHonoursTheSkipDanteChoice)
{
    VTestPhysicalDevice unit (0x52);
    unit.danteProxy = true;
    // Four channels each way against three output and two input points leave one transmit and two
    // receive channels surplus.
    unit.danteOutputs = 4;
    unit.danteInputs = 4;
    for (int k = 0; k < 4; ++k)
        unit.transmitNames.set (k, "old " + juce::String (k));
    auto console = makeConsole (&unit);
    ASSERT_TRUE (console->VhasDantePhysicalDevice());

    juce::Array<VPhysicalDeviceFace*> loading;
    juce::String message;
    // The third argument is the skip: the call still succeeds, but the unit receives no command.
    EXPECT_TRUE (console->VgenerateDeviceDesignFiles (loading, true, true, message));
    EXPECT_TRUE (unit.commands.isEmpty()) << unit.commands.joinIntoString ("; ").toStdString();

    // Without the skip, labels and subscriptions go out for the three outputs and two inputs.
    EXPECT_TRUE (console->VgenerateDeviceDesignFiles (loading, true, false, message));
    int labels = 0, receive = 0;
    for (const auto& c : unit.commands)
    {
        labels += c.startsWith ("label ") ? 1 : 0;
        receive += c.startsWith ("clear ") ? 1 : 0;
    }
    EXPECT_EQ (labels, 4);  // three point labels over the old names, one surplus channel cleared
    EXPECT_EQ (receive, 4); // two points without cables and two surplus channels
    EXPECT_TRUE (loading.isEmpty());

    // The load's commands must go first, as the mute check compares the whole list.
    unit.commands.clearQuick();
    int32_t attention = 0;
    EXPECT_TRUE (console->VmuteDanteTransmitChannels (attention, message));
    // Muting follows the three output points, so surplus channel 3 gets no command.
    EXPECT_EQ (unit.commands, juce::StringArray ({ "mute 0 on", "mute 1 on", "mute 2 on" }));
}

TEST_F (VBorelineDeviceTest, TheBindingLoadsBackAndBindsAPositiveID)
{
    VTestPhysicalDevice unit (0x53);
    // Attaching and loading are given only an ID, so the unit has to be registered for the lookup
    // to find it.
    lookup.Vadd (unit);
    auto console = makeConsole();
    ASSERT_TRUE (console->VattachPhysicalDevice (unit.deviceID));
    ASSERT_TRUE (console->VsetDeviceAddress ("10.1.2.3"));
    juce::MemoryOutputStream out;
    ASSERT_TRUE (console->VsaveXMLAttribute (out, nullptr, nullptr));
    const auto attributes = out.toString();
    // The ID is written in decimal: 0x53 is 83.
    EXPECT_TRUE (attributes.contains (" MAPPED_DEVICE_ID=\"83\" MAPPED_CONTROL_IP=\"10.1.2.3\"")) << attributes;

    // The saved text is bare attributes with a leading space, so it can follow the element name
    // directly.
    auto element = juce::parseXML ("<CONSOLE" + attributes + "/>");
    ASSERT_NE (element, nullptr);
    auto loaded = makeConsole();
    ASSERT_TRUE (loaded->VloadXML (*element));
    EXPECT_EQ (loaded->VgetBoundPhysicalDevice(), &unit);
    EXPECT_EQ (loaded->VgetDeviceAddressValue() & 0xFFFFFFFFu, 0x0A010203u);
}

TEST_F (VBorelineDeviceTest, TheModuleDeviceDrawsItsBlockAndTheUnitsImage)
{
    auto& state = VDXFExportState::VgetInstance();
    // Image definitions left by an earlier export would upset the count of one below.
    state.Vreset();
    VTestPhysicalDevice unit (0x54);
    unit.imageName = "LogoWhiteOnBlack_png";
    auto console = makeConsole (&unit);
    console->VsetPosition (10, 20);

    juce::MemoryOutputStream out;
    int32_t handle = 100;
    ASSERT_TRUE (console->VgenerateDXFWithColour (out, { 0, 600 }, {}, &handle, 0));
    const auto lines = linesOf (out);
    const int image = lines.indexOf ("IMAGE");
    ASSERT_GE (image, 0);
    // DXF lines come in pairs of group code and value, so the search starts at the code line
    // before IMAGE to stay in step. Code 10 holds the insertion x: 10 + 3 = 13.
    EXPECT_EQ (valueAfter (lines, "10", image - 1).trim().getIntValue(), 13);       // x + 3
    EXPECT_EQ (state.imageDefinitions.size(), 1);
    EXPECT_FALSE (out.toString().contains ("Mac :"));
    state.Vreset();
}
