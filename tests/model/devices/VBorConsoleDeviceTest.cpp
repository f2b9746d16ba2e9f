// The console device in a project: its kind from the definition's compile type, the
// default children of each kind, the compile and load of each kind against the real
// units with recording proxies, the internal errors of a definition of another line,
// its DSP operations and the IO labels it shares with its schematic.
#include "model/devices/VSecondLineUnits.h"
#include "support/VTestFiles.h"

#include "compiler/VSchematicContainer.h"
#include "compiler/modules/VDSP3rdPartyControlList.h"
#include "compiler/modules/VDSPIOModuleComponent.h"
#include "core/VChecksum.h"
#include "core/VXmlEnvelope.h"
#include "devices/boreline/VBorelineSMDeviceProxy.h"
#include "devices/boreline/VBorelinePanelDeviceProxy.h"
#include "devices/marwen/VMarwenControllerProxy.h"
#include "model/connectivity/VIO.h"
#include "model/connectivity/VNamedComponent.h"
#include "model/containers/VProjectPresetContainer.h"
#include "model/devices/console/VBorConsoleDevice.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/definitions/VDeviceProcessorDefinition.h"
#include "model/devices/boreline/VBorelineSMDevice.h"
#include "model/devices/marwen/VMarwenDSPDevice.h"
#include "model/devices/frame/VProjectThirdPartyControlContainer.h"
#include "model/devices/frame/VProjectWebServerContainer.h"
#include "model/devices/boreline/VSiteMasterScheduler.h"
#include "texts/VTextTables.h"
#include "ui/editors/VSelectableDisplay.h"

#include <gtest/gtest.h>

#include <map>
#include <typeinfo>

using namespace VSecondLineTesting;

namespace
{
// The built-in second-line definitions, one of each compile type.
constexpr int32_t dspConsoleType = 200000;       // "BDP-1208", BORELINE_DSP
constexpr int32_t miniConsoleType = 200100;      // "BWP-K1S4", BORELINE_MINI
constexpr int32_t pcConsoleType = 200150;        // "BPC-1", BORELINE_PC
constexpr int32_t touchConsoleType = 200160;     // "BTP-7", BORELINE_TOUCH
constexpr int32_t siteConsoleType = 200200;      // "BSM-100", BORELINE_SITE_MANAGER
constexpr int32_t controlConsoleType = 200238;   // "BCON-CTL", MARWEN_CONTROL
constexpr int32_t firstLineDSPType = 700000;     // a definition of the first line
constexpr int32_t schedulingDSPType = 701008;    // "MDSP-816", offers the scheduler
constexpr uint64_t consoleUnitID = 1234;

const juce::String consoleNotMappedLine =
    "Device \"Hall\" is NOT mapped to a physical device Yet. please map device to a physical device.\n";

juce::String consoleTextOf (const void* data, size_t size)
{
    return juce::String (juce::CharPointer_UTF8 (static_cast<const char*> (data)), size);
}

juce::String envelopeHeadOf (int xmlType)
{
    juce::MemoryOutputStream out;
    VUtility::VwriteXMLHeader (out, xmlType);
    return out.toString();
}

class VBorConsoleDeviceTest : public VSecondLineDeviceTest
{
protected:
    struct Load
    {
        bool result = false;
        juce::String message;
        juce::Array<VPhysicalDeviceFace*> loading;
    };
    static Load load (VBaseDevice& device)
    {
        Load l;
        l.result = device.VgenerateDeviceDesignFiles (l.loading, false, true, l.message);
        return l;
    }

    VBorConsoleDevice* newConsole (int32_t type, const juce::String& name = "Hall")
    {
        return newDevice<VBorConsoleDevice> (type, name);
    }

    /** A console holding a definition the factory would not give it (of the first
        line, or a test definition), placed in the project. */
    VBorConsoleDevice* adoptConsole (int32_t type)
    {
        auto* device = new VBorConsoleDevice();
        device->VsetParent (project.get());
        device->VsetObjectTypeID (type);
        device->VobjectInitialize();
        device->VreConstructIOPointsFromDefinition();
        device->VsetName ("Hall");
        project->VaddChild (device);
        return device;
    }

    /** Loads second-line test definitions. */
    static bool defineConsoles (const juce::String& definitions)
    {
        auto& library = VDefinitionLibraryManager::VgetInstance().VgetLibrary (VDefinitionLibraryManager::borelineDeviceLibrary);
        return library.VloadLibraryText ("<PELORA><PELORA_HEADER XML_TYPE=\"4\"/><LIBRARY>" + definitions
                                             + "</LIBRARY></PELORA>",
                                         "test");
    }

    static juce::String typesOfChildren (const VBaseContainer& device)
    {
        juce::StringArray types;
        for (int i = 0; i < device.VgetChildCount(); ++i)
            types.add (juce::String (device.VgetChild (i)->VgetObjectTypeID()));
        return types.joinIntoString (" ");
    }
};

//==============================================================================
// Kinds and default children

// Each compile type makes the console that kind: its default children, the DSP face
// only for the DSP kind; size, network-view object and the definition's maker and
// picture whatever the kind.
TEST_F (VBorConsoleDeviceTest, TheDefinitionsCompileTypeChoosesTheKindAndItsChildren)
{
    struct Case { int32_t type; VBorConsoleDevice::Kind kind; const char* children; const char* image; };
    const Case cases[] = {
        { dspConsoleType, VBorConsoleDevice::dspKind, "130005", "dev_bdp-1208.png" },
        { touchConsoleType, VBorConsoleDevice::touchKind, "130013", "dev_btp-7.png" },
        { miniConsoleType, VBorConsoleDevice::miniKind, "130008", "dev_bwp-k1s4.png" },
        { pcConsoleType, VBorConsoleDevice::pcKind, "130007", "dev_bpc-1.png" },
        { siteConsoleType, VBorConsoleDevice::siteManagerKind, "130014 130016 130017", "dev_bsm-100.png" },
        { controlConsoleType, VBorConsoleDevice::controlKind, "130020", "dev_bcon-ctl.png" },
    };
    for (const auto& c : cases)
    {
        auto* device = newConsole (c.type);
        ASSERT_NE (device, nullptr) << c.type;
        EXPECT_EQ (device->VgetKind(), c.kind) << c.type;
        EXPECT_EQ (device->VisDSPDevice(), c.kind == VBorConsoleDevice::dspKind) << c.type;
        EXPECT_EQ (typesOfChildren (*device), c.children) << c.type;
        EXPECT_EQ (device->VgetWidth(), 250);
        EXPECT_EQ (device->VgetHeight(), 120);
        EXPECT_EQ (device->VgetNetworkViewGUIObjectID(), 410001);
        EXPECT_EQ (static_cast<VBaseDevice&> (*device).VgetManufacturer(), "Marwen");
        EXPECT_EQ (device->VgetDeviceImageName(), c.image);
    }

    auto* touch = newConsole (touchConsoleType);
    EXPECT_EQ (dynamic_cast<VNamedComponent*> (touch->VgetChild (0))->VgetName(), "Page 1");
    auto* site = newConsole (siteConsoleType);
    auto* webServer = dynamic_cast<VProjectWebServerContainer*> (site->VgetChild (0));
    ASSERT_NE (webServer, nullptr);
    EXPECT_EQ (webServer->VgetWebPages().size(), 1);
    EXPECT_NE (dynamic_cast<VProjectThirdPartyControlContainer*> (site->VgetChild (1)), nullptr);
    EXPECT_NE (dynamic_cast<VSiteMasterScheduler*> (site->VgetChild (2)), nullptr);
    auto* dsp = newConsole (dspConsoleType);
    ASSERT_NE (dsp->VgetSchematic(), nullptr);
    EXPECT_EQ (dsp->VgetSchematic()->VgetHardwarePanelName(), "HWPanel_BDP");
    EXPECT_EQ (dsp->VgetSchematic()->VgetMIPSBudget(), 600u);

    // A bound unit's picture wins; a definition of another line has none of its own.
    units.add<VBorelineTouchPhysicalDevice, VBorelineTouchDeviceProxy> (consoleUnitID, "Lobby unit", true);
    ASSERT_TRUE (touch->VattachPhysicalDevice (consoleUnitID));
    EXPECT_EQ (touch->VgetDeviceImageName(), touch->VgetBoundPhysicalDevice()->VgetDeviceImageName());
    auto* foreign = adoptConsole (firstLineDSPType);
    EXPECT_EQ (foreign->VgetKind(), VBorConsoleDevice::noKind);
    EXPECT_FALSE (foreign->VcreateDefaultChild());
    EXPECT_EQ (static_cast<VBaseDevice&> (*foreign).VgetManufacturer(), "Pelora");
    EXPECT_EQ (foreign->VgetDeviceImageName(), "device_default_png");
}

// Each kind opens what the kind's own device class opens: the same panel type and
// the same editors over children of the same types (touch, PC and control pages
// in a multi-page panel, the mini panel, the site manager's three editors, the
// DSP schematic).
TEST_F (VBorConsoleDeviceTest, EveryDSPConsoleNamesAProcessorItsModulesRunOn)
{
    // A console whose definition names no processor gets NO_PROCESSOR: no budgets,
    // and no module of the library may be placed in its schematic or compiled.
    auto& definitions = VDefinitionLibraryManager::VgetInstance();
    const auto moduleIDs = definitions.VgetLibrary (VDefinitionLibraryManager::dspLibrary).VgetDefinitionIDList();
    for (int32_t type : { 200000, 200001, 200002 })
    {
        auto* console = newConsole (type);
        ASSERT_NE (console, nullptr) << type;
        ASSERT_TRUE (console->VisDSPDevice()) << type;
        const auto processorName = console->VgetProcessorName();
        auto* processor = dynamic_cast<VDeviceProcessorDefinition*> (definitions.VgetDefinition (processorName));
        ASSERT_NE (processor, nullptr) << type;
        EXPECT_GT (processor->VgetMaxMIPS(), 0) << type << " " << processorName;
        EXPECT_GT (processor->VgetMaxMemory()[0], 0) << type << " " << processorName;
        int runs = 0;
        for (int id : moduleIDs)
            if (auto* module = dynamic_cast<VDSPModuleDefinition*> (definitions.VgetDefinition (id)))
                runs += module->VisProcessorSupported (processorName) ? 1 : 0;
        EXPECT_GT (runs, 10) << type << " " << processorName;
    }
}

TEST_F (VBorConsoleDeviceTest, SiteManagerContainersAreNamedForWhatTheyHold)
{
    auto* site = newConsole (siteConsoleType);
    ASSERT_EQ (site->VgetChildCount(), 3);
    const char* names[] = { "Web Server", "Third Party Control", "Scheduler" };
    for (int i = 0; i < 3; ++i)
    {
        auto* child = dynamic_cast<VNamedComponent*> (site->VgetChild (i));
        ASSERT_NE (child, nullptr) << i;
        EXPECT_EQ (child->VgetName(), names[i]);
    }
}

TEST_F (VBorConsoleDeviceTest, EachKindOpensTheEditorsOfItsOwnDeviceClass)
{
    struct Case { int32_t console, own; };
    const Case cases[] = {
        { dspConsoleType, 700000 }, { touchConsoleType, 700104 }, { miniConsoleType, 700110 },
        { pcConsoleType, 700100 }, { siteConsoleType, 700070 }, { controlConsoleType, 701012 },
    };
    /** Panel type, then "editor type:edited type" of each editor. */
    const auto editorsOf = [] (VBaseContainer& device)
    {
        int panelType = -1;
        juce::Array<VBaseObject*> editors;
        const bool made = device.VcreateObjectEditor (nullptr, panelType, editors);
        juce::StringArray described { made ? juce::String (panelType) : juce::String ("failed") };
        for (auto* editor : editors)
        {
            auto* display = dynamic_cast<VSelectableDisplay*> (editor);
            auto* edited = display != nullptr ? dynamic_cast<VBaseObject*> (display->VgetContainer()) : nullptr;
            described.add (juce::String (typeid (*editor).name()) + ":"
                           + (edited != nullptr ? juce::String (edited->VgetObjectTypeID()) : juce::String ("-")));
            delete editor;
        }
        return described.joinIntoString (" ");
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.console);
        auto* console = newConsole (c.console);
        ASSERT_NE (console, nullptr);
        auto* object = VBaseObject::VcreateObject (c.own, project.get(), nullptr);
        auto* own = dynamic_cast<VBaseDevice*> (object);
        ASSERT_NE (own, nullptr);
        project->VaddChild (object);
        own->VcreateDefaultChild();
        ASSERT_GT (own->VgetChildCount(), 0);
        const auto expected = editorsOf (*own);
        EXPECT_TRUE (expected.contains (":")) << expected;
        EXPECT_EQ (editorsOf (*console), expected);
        if (console->VgetChildCount() > 0)
        {
            auto* child = dynamic_cast<VComponent*> (console->VgetChild (0));
            std::unique_ptr<VBaseObject> forChild (console->VcreateObjectEditorForChild (nullptr, child));
            EXPECT_EQ (forChild != nullptr, c.console != siteConsoleType);
        }
    }
}

// The console keeps the base device's child elements, so the children of every kind
// come back from its element; a DSP console's registry is rebuilt from the schematic.
TEST_F (VBorConsoleDeviceTest, TheConsoleElementBringsBackTheChildrenOfItsKind)
{
    for (auto type : { dspConsoleType, siteConsoleType, touchConsoleType })
    {
        auto* device = newConsole (type);
        ASSERT_NE (device, nullptr);
        juce::MemoryOutputStream out;
        ASSERT_TRUE (device->VsaveXML (out, 1, nullptr, nullptr));
        const auto text = out.toString();
        EXPECT_TRUE (text.startsWith ("\n<BORCONSOLE_DEVICE DEF_ID=\"" + juce::String (type) + "\"")) << text.substring (0, 80);
        EXPECT_TRUE (text.endsWith ("\n</BORCONSOLE_DEVICE>"));

        auto element = juce::parseXML (text);
        ASSERT_NE (element, nullptr);
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (type, nullptr, nullptr));
        auto* copy = dynamic_cast<VBorConsoleDevice*> (object.get());
        ASSERT_NE (copy, nullptr);
        copy->VobjectInitialize();
        ASSERT_TRUE (copy->VloadXML (*element)) << type;
        EXPECT_EQ (typesOfChildren (*copy), typesOfChildren (*device)) << type;
    }
}

//==============================================================================
// Compile and load: failures before the kind

// An unmapped console is skipped before its definition is looked at; a mapped one
// whose definition is of the first line fails with the internal error of each step.
TEST_F (VBorConsoleDeviceTest, AForeignDefinitionGivesTheInternalErrorOfEachStep)
{
    units.add<VBorelineDSPPhysicalDevice, VBorelineDSPDeviceProxy> (consoleUnitID, "Hall unit", true);
    auto* device = adoptConsole (firstLineDSPType);

    auto r = compile (*device);
    EXPECT_TRUE (r.result);
    EXPECT_FALSE (r.ready);
    EXPECT_EQ (r.attention, 1);
    EXPECT_TRUE (r.message.isEmpty());
    auto l = load (*device);
    EXPECT_FALSE (l.result);
    EXPECT_EQ (l.message, consoleNotMappedLine);

    ASSERT_TRUE (device->VattachPhysicalDevice (consoleUnitID));
    r = compile (*device);
    EXPECT_FALSE (r.result);
    EXPECT_TRUE (r.ready);
    EXPECT_EQ (r.mapped, "Hall unit");
    EXPECT_EQ (r.attention, 2);
    EXPECT_EQ (r.message, "Internal Error. Code=COM0001\n");

    int32_t attention = 0;
    juce::String message = "before\n";
    EXPECT_FALSE (device->VassignIOBuffers (attention, message));
    EXPECT_EQ (attention, 2);
    EXPECT_EQ (message, "before\nInternal Error. Code=VAL0001\n");

    l = load (*device);
    EXPECT_FALSE (l.result);
    EXPECT_EQ (l.message, "Internal Error. Code=PSH0001\n");
    EXPECT_TRUE (l.loading.isEmpty());
}

// A second-line definition without a compile type has no kind: the IO buffers need
// nothing and the attention flag is left alone; a panel kind clears it.
TEST_F (VBorConsoleDeviceTest, AssigningIOBuffersWithoutAKindLeavesTheAttentionFlag)
{
    ASSERT_TRUE (defineConsoles ("<DEFINITION ID=\"200230\" NAME=\"T_NONE\" MANUFACTURER=\"Maker\"/>"));
    auto* none = adoptConsole (200230);
    EXPECT_EQ (none->VgetKind(), VBorConsoleDevice::noKind);
    int32_t attention = 7;
    juce::String message;
    EXPECT_TRUE (none->VassignIOBuffers (attention, message));
    EXPECT_EQ (attention, 7);
    EXPECT_TRUE (message.isEmpty());

    auto* touch = newConsole (touchConsoleType);
    EXPECT_TRUE (touch->VassignIOBuffers (attention, message));
    EXPECT_EQ (attention, 0);
}

//==============================================================================
// Panel kinds

// Two touch consoles loaded one after the other each write "<their unit ID>temp_"
// + "PanelDevice.xml", hand the file they wrote (envelope type 3, the touch panel's
// element around the console's pages) to their own unit by command 17 and leave no
// work file behind. A load without a compile fails with message 68.
TEST_F (VBorConsoleDeviceTest, TouchConsolesLoadThroughWorkFilesOfTheirOwn)
{
    RecordingProxy<VBorelineTouchDeviceProxy>* firstProxy = nullptr;
    RecordingProxy<VBorelineTouchDeviceProxy>* secondProxy = nullptr;
    units.add<VBorelineTouchPhysicalDevice, VBorelineTouchDeviceProxy> (1111, "First unit", true, &firstProxy);
    units.add<VBorelineTouchPhysicalDevice, VBorelineTouchDeviceProxy> (2222, "Second unit", true, &secondProxy);
    auto* first = newConsole (touchConsoleType, "Hall");
    auto* second = newConsole (touchConsoleType, "Foyer");
    ASSERT_TRUE (first->VattachPhysicalDevice (1111));
    ASSERT_TRUE (second->VattachPhysicalDevice (2222));
    EXPECT_EQ (first->VgetWorkFile(), dataFolder().getChildFile ("1111temp_PanelDevice.xml"));
    EXPECT_EQ (second->VgetWorkFile(), dataFolder().getChildFile ("2222temp_PanelDevice.xml"));

    const auto early = load (*first);
    EXPECT_FALSE (early.result);
    EXPECT_EQ (early.message, VUtility::VgetMessageText (68) + "Hall\n");
    EXPECT_TRUE (firstProxy->commands.isEmpty());

    for (auto* device : { first, second })
    {
        const auto r = compile (*device);
        ASSERT_TRUE (r.result) << r.message;
        EXPECT_TRUE (r.ready);
        EXPECT_TRUE (r.online);
        EXPECT_NE (device->VgetPanelImages(), nullptr);
    }
    // A crash left a work file of the first console behind.
    ASSERT_TRUE (dataFolder().createDirectory() && VTestFiles::VwriteText (first->VgetWorkFile(), "left by a crash"));

    const auto l1 = load (*first);
    const auto l2 = load (*second);
    ASSERT_TRUE (l1.result) << l1.message;
    ASSERT_TRUE (l2.result) << l2.message;
    EXPECT_EQ (l1.loading, (juce::Array<VPhysicalDeviceFace*> { first->VgetBoundPhysicalDevice() }));
    for (auto [proxy, name] : { std::pair { firstProxy, "Hall" }, std::pair { secondProxy, "Foyer" } })
    {
        ASSERT_EQ (proxy->commands, juce::StringArray ({ "0:17" }));
        const auto& a = proxy->lastArguments;
        ASSERT_EQ (a.size(), 3);
        auto* configuration = dynamic_cast<VBorelinePanelConfig*> (a[0].getObject());
        ASSERT_NE (configuration, nullptr);
        EXPECT_NE (dynamic_cast<VBorelinePanelImageConfig*> (a[1].getObject()), nullptr);
        EXPECT_EQ (a[2].toString(), name);
        const auto text = consoleTextOf (configuration->VgetData(), (size_t) configuration->VgetDataSize());
        EXPECT_TRUE (text.startsWith (envelopeHeadOf (3) + "\n<BORPANEL_TOUCH_DEVICE DEF_ID=\"200160\"")) << text.substring (0, 300);
        EXPECT_TRUE (text.contains ("NAME=\"" + juce::String (name) + "\""));
        EXPECT_TRUE (text.contains ("Page 1"));
        EXPECT_TRUE (text.contains ("\n</BORPANEL_TOUCH_DEVICE>"));
        EXPECT_FALSE (text.contains ("left by a crash"));
        EXPECT_EQ (configuration->VgetHash(),
                   VUtility::VgetMD5HexString (configuration->VgetData(), (size_t) configuration->VgetDataSize()));
    }
    EXPECT_TRUE (tempFilesInDataFolder().isEmpty()) << tempFilesInDataFolder().joinIntoString (" ");
    EXPECT_EQ (first->VgetPanelConfig(), nullptr);
    EXPECT_EQ (first->VgetPanelImages(), nullptr);
}

// The PC kind's file has the PC panel's element and its picture list goes along; the
// control kind's reaches a first-line touch controller by command 19 with an empty
// driver text between the configuration and the name.
TEST_F (VBorConsoleDeviceTest, PCAndControlConsolesHandTheirPanelFilesToTheirUnits)
{
    RecordingProxy<VBorelinePCDeviceProxy>* pcProxy = nullptr;
    RecordingProxy<VQuenbyDeviceProxy>* controllerProxy = nullptr;
    units.add<VBorelinePCPhysicalDevice, VBorelinePCDeviceProxy> (1111, "PC unit", true, &pcProxy);
    units.add<VQuenbyPhysicalDevice, VQuenbyDeviceProxy, VMarwenDeviceID> (2222, "Controller unit", true, &controllerProxy);
    auto* pc = newConsole (pcConsoleType, "Office");
    auto* control = newConsole (controlConsoleType, "Hall");
    ASSERT_TRUE (pc->VattachPhysicalDevice (1111));
    ASSERT_TRUE (control->VattachPhysicalDevice (2222));
    EXPECT_EQ (pc->VgetWorkFile().getFileName(), "1111temp_PCPanelDevice.xml");
    EXPECT_EQ (control->VgetWorkFile().getFileName(), "2222temp_MarwenControlDevice.xml");

    for (auto* device : { pc, control })
    {
        const auto r = compile (*device);
        ASSERT_TRUE (r.result) << r.message;
        EXPECT_TRUE (r.online);
        const auto l = load (*device);
        ASSERT_TRUE (l.result) << l.message;
    }

    ASSERT_EQ (pcProxy->commands, juce::StringArray ({ "0:17" }));
    auto* pcConfiguration = dynamic_cast<VBorelinePanelConfig*> (pcProxy->lastArguments[0].getObject());
    ASSERT_NE (pcConfiguration, nullptr);
    EXPECT_NE (dynamic_cast<VBorelinePanelImageConfig*> (pcProxy->lastArguments[1].getObject()), nullptr);
    EXPECT_TRUE (consoleTextOf (pcConfiguration->VgetData(), (size_t) pcConfiguration->VgetDataSize())
                     .startsWith (envelopeHeadOf (3) + "\n<BORPANEL_PC_DEVICE"));

    ASSERT_EQ (controllerProxy->commands, juce::StringArray ({ "0:19" }));
    const auto& a = controllerProxy->lastArguments;
    ASSERT_EQ (a.size(), 3);
    auto* configuration = dynamic_cast<VBorelinePanelConfig*> (a[0].getObject());
    ASSERT_NE (configuration, nullptr);
    EXPECT_TRUE (consoleTextOf (configuration->VgetData(), (size_t) configuration->VgetDataSize())
                     .startsWith (envelopeHeadOf (3) + "\n<MARWEN_CONTROL_DEVICE"));
    EXPECT_EQ (a[1].toString(), "");
    EXPECT_EQ (a[2].toString(), "Hall");
    EXPECT_TRUE (tempFilesInDataFolder().isEmpty()) << tempFilesInDataFolder().joinIntoString (" ");
}

// The mini kind writes "<ID>temp_PanelSchematic.xml" of envelope type 6 and reads it
// into the compiled schematic, handed over with the mini configuration by command 18.
TEST_F (VBorConsoleDeviceTest, AMiniConsoleReadsItsFileIntoThePanelSchematic)
{
    RecordingProxy<VBorelineMiniDeviceProxy>* proxy = nullptr;
    units.add<VBorelineMiniPhysicalDevice, VBorelineMiniDeviceProxy> (consoleUnitID, "Wall unit", true, &proxy);
    auto* device = newConsole (miniConsoleType);
    ASSERT_NE (device, nullptr);
    ASSERT_EQ (device->VgetChildCount(), 1);
    ASSERT_TRUE (device->VattachPhysicalDevice (consoleUnitID));
    EXPECT_EQ (device->VgetWorkFile().getFileName(), "1234temp_PanelSchematic.xml");

    const auto r = compile (*device);
    ASSERT_TRUE (r.result) << r.message;
    ASSERT_NE (device->VgetMiniPanelConfig(), nullptr);
    ASSERT_NE (device->VgetCompiledSchematic(), nullptr);
    const auto l = load (*device);
    ASSERT_TRUE (l.result) << l.message;
    ASSERT_EQ (proxy->commands, juce::StringArray ({ "0:18" }));
    const auto& a = proxy->lastArguments;
    ASSERT_GE (a.size(), 2);
    EXPECT_NE (dynamic_cast<VBorelineMiniPanelConfig*> (a[0].getObject()), nullptr);
    auto* schematic = dynamic_cast<VDSPPeloraSchematic*> (a[1].getObject());
    ASSERT_NE (schematic, nullptr);
    const auto text = consoleTextOf (schematic->VgetData(), schematic->VgetDataSize());
    EXPECT_TRUE (text.startsWith (envelopeHeadOf (6) + "\n<BORPANEL_MINI_DEVICE")) << text.substring (0, 200);
    EXPECT_EQ (schematic->VgetHash(), VUtility::VgetMD5HexString (schematic->VgetData(), schematic->VgetDataSize()));
    EXPECT_TRUE (tempFilesInDataFolder().isEmpty()) << tempFilesInDataFolder().joinIntoString (" ");
    EXPECT_EQ (device->VgetMiniPanelConfig(), nullptr);
    EXPECT_EQ (device->VgetCompiledSchematic(), nullptr);
}

// A work file that cannot be written (a folder holds its place) fails the load with
// message 70 and the unreadable file's 68; nothing is sent.
TEST_F (VBorConsoleDeviceTest, AWorkFileThatCannotBeWrittenSendsNothing)
{
    RecordingProxy<VBorelineTouchDeviceProxy>* proxy = nullptr;
    units.add<VBorelineTouchPhysicalDevice, VBorelineTouchDeviceProxy> (consoleUnitID, "Lobby unit", true, &proxy);
    auto* device = newConsole (touchConsoleType);
    ASSERT_TRUE (device->VattachPhysicalDevice (consoleUnitID));
    ASSERT_TRUE (compile (*device).result);
    const auto workFile = device->VgetWorkFile();
    ASSERT_TRUE (workFile.createDirectory() && VTestFiles::VwriteText (workFile.getChildFile ("kept"), "x"));

    const auto l = load (*device);
    EXPECT_FALSE (l.result);
    EXPECT_EQ (l.message, VUtility::VgetMessageText (70) + "Hall\n" + VUtility::VgetMessageText (68) + "Hall\n");
    EXPECT_TRUE (proxy->commands.isEmpty());
    EXPECT_EQ (device->VgetPanelConfig(), nullptr);
}

//==============================================================================
// Site-manager kind

// A site-manager console compiles its pages into the web-server file set as the
// site-master device does and loads it with command 20; a project holding it runs
// its scheduler there, so a first-line DSP processor added later gets no scheduler.
TEST_F (VBorConsoleDeviceTest, ASiteManagerConsoleServesItsWebPagesAndKeepsTheScheduler)
{
    RecordingProxy<VBorelineSMDeviceProxy>* proxy = nullptr;
    units.add<VBorelineSMPhysicalDevice, VBorelineSMDeviceProxy> (consoleUnitID, "Site unit", true, &proxy);

    auto* before = newDevice<VMarwenDSPDevice> (schedulingDSPType, "Early");
    ASSERT_NE (before, nullptr);
    EXPECT_TRUE (before->VhasScheduleOption());
    EXPECT_FALSE (project->VhasSiteManager());

    auto* device = newConsole (siteConsoleType);
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (project->VhasSiteManager());
    EXPECT_FALSE (before->VhasScheduleOption());
    auto* later = newDevice<VMarwenDSPDevice> (schedulingDSPType, "Late");
    ASSERT_NE (later, nullptr);
    EXPECT_FALSE (later->VhasScheduleOption());

    auto* webServer = dynamic_cast<VProjectWebServerContainer*> (device->VgetChild (0));
    ASSERT_NE (webServer, nullptr);
    dynamic_cast<VNamedComponent*> (webServer->VgetWebPages()[0])->VsetName ("Main Hall");
    ASSERT_TRUE (device->VattachPhysicalDevice (consoleUnitID));

    const auto r = compile (*device);
    ASSERT_TRUE (r.result) << r.message;
    EXPECT_TRUE (r.ready);
    EXPECT_TRUE (r.online);
    const auto web = VBorelineSMDevice::VgetWebFolder();
    EXPECT_TRUE (web.getChildFile ("index.html").existsAsFile());
    EXPECT_TRUE (web.getChildFile ("Main_Hall.html").existsAsFile());
    EXPECT_TRUE (dataFolder().getChildFile ("translator.conf").existsAsFile());
    EXPECT_TRUE (dataFolder().getChildFile ("scheduler.conf").existsAsFile());

    const auto l = load (*device);
    ASSERT_TRUE (l.result) << l.message;
    EXPECT_EQ (proxy->commands, juce::StringArray ({ "0:20" }));
    auto* files = dynamic_cast<VBorelineWebFileListConfig*> (proxy->lastArguments[0].getObject());
    ASSERT_NE (files, nullptr);
    EXPECT_TRUE (files->VgetConfigFileDevicePaths().contains ("Main_Hall.html"));
    EXPECT_EQ (proxy->lastArguments[2].toString(), "Hall");
}

// A generator that fails (here the third-party list holds something that is no
// control point) fails the compile with the internal error and lets both lists go.
TEST_F (VBorConsoleDeviceTest, AFailingSiteManagerCompileIsAnInternalError)
{
    units.add<VBorelineSMPhysicalDevice, VBorelineSMDeviceProxy> (consoleUnitID, "Site unit", true);
    auto* device = newConsole (siteConsoleType);
    ASSERT_TRUE (device->VattachPhysicalDevice (consoleUnitID));
    auto* list = dynamic_cast<VProjectThirdPartyControlContainer*> (device->VgetChild (1));
    ASSERT_NE (list, nullptr);
    list->VaddChild (VBaseObject::VcreateObject (VBorConsoleDevice::touchPageTypeID, list, nullptr));

    const auto r = compile (*device);
    EXPECT_FALSE (r.result);
    EXPECT_EQ (r.attention, 2);
    EXPECT_TRUE (r.message.endsWith ("Internal Error. Code=COM0001\n")) << r.message;
    EXPECT_EQ (device->VgetWebFileList(), nullptr);
    EXPECT_EQ (device->VgetPanelImages(), nullptr);
    const auto l = load (*device);
    EXPECT_FALSE (l.result);
    EXPECT_EQ (l.message, VUtility::VgetMessageText (68) + "Hall\n");
}

//==============================================================================
// DSP kind

class VBorConsoleDSPTest : public VBorConsoleDeviceTest
{
protected:
    void SetUp() override
    {
        VBorConsoleDeviceTest::SetUp();
        unit = &units.add<VBorelineDSPPhysicalDevice, VBorelineDSPDeviceProxy> (consoleUnitID, "Hall unit", true, &proxy);
        device = newConsole (dspConsoleType);
        ASSERT_NE (device, nullptr);
        ASSERT_TRUE (device->VattachPhysicalDevice (consoleUnitID));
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
        for (int n = 0; n < VBorConsoleDevice::numPresets; ++n)
            identity().VsetPresetHash (n, presets->VgetHash (n));
    }

    static juce::File fixture (const char* name)
    {
        return juce::File (PELORA_SOURCE_DIR).getChildFile ("tests/compiler/fixtures").getChildFile (name);
    }

    VBorelineDSPPhysicalDevice* unit = nullptr;
    RecordingProxy<VBorelineDSPDeviceProxy>* proxy = nullptr;
    VBorConsoleDevice* device = nullptr;
};

// Online, the design is the same (1) only when the netlist, the schematic and every
// preset hash agree: a design whose presets alone changed is loaded (2). Offline the
// caller's code stays. The load hands the four objects over by command 13.
TEST_F (VBorConsoleDSPTest, TheStateCodeComparesNetlistSchematicAndPresets)
{
    project->VgetPresetContainer()->VaddProjectPresetData (5, "Evening", true);
    auto r = compile (*device);
    ASSERT_TRUE (r.result) << r.message;
    EXPECT_EQ (r.state, 2); // the unit reports nothing yet
    EXPECT_TRUE (device->VgetCompiledPresets()->VhasPreset (5));

    struct Case { const char* what; std::function<void (VBorelineDeviceID&)> change; int32_t state; };
    const Case cases[] = {
        { "all equal", [] (VBorelineDeviceID&) {}, 1 },
        { "schematic only", [] (VBorelineDeviceID& id) { id.VsetSchematicHash ("0123456789abcdef0123456789abcdef"); }, 2 },
        { "one preset only", [] (VBorelineDeviceID& id) { id.VsetPresetHash (5, "00"); }, 2 },
        { "an unused preset only", [] (VBorelineDeviceID& id) { id.VsetPresetHash (69, "00"); }, 2 },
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
    }

    proxy->VsetProxyOnlineFlag (false);
    r = compile (*device);
    EXPECT_TRUE (r.result);
    EXPECT_FALSE (r.online);
    EXPECT_EQ (r.state, -1);

    const auto l = load (*device);
    ASSERT_TRUE (l.result) << l.message;
    EXPECT_EQ (proxy->commands, juce::StringArray ({ "0:13" }));
    EXPECT_EQ (l.loading, (juce::Array<VPhysicalDeviceFace*> { unit }));
    EXPECT_EQ (device->VgetCompiledNetlist(), nullptr);
    EXPECT_TRUE (tempFilesInDataFolder().isEmpty()) << tempFilesInDataFolder().joinIntoString (" ");

    int32_t attention = 5;
    juce::String message;
    EXPECT_TRUE (device->VassignIOBuffers (attention, message)) << message;
}

// For every kind but the DSP kind the DSP operations give their fixed answers.
TEST_F (VBorConsoleDSPTest, OtherKindsGiveTheFixedDSPAnswers)
{
    auto* touch = newConsole (touchConsoleType);
    VDSPBaseDevice& dsp = *touch;
    juce::String message = "old";
    EXPECT_FALSE (dsp.VexportSchematic (dataFolder().getChildFile ("out.sxml")));
    EXPECT_FALSE (dsp.VimportSchematic (fixture ("SchematicLine0.xml"), message));
    EXPECT_EQ (message, VUtility::VgetMessageText (140));
    EXPECT_EQ (dsp.VgetModuleName (2), "");
    EXPECT_TRUE (dsp.VapplyPreset (false, 1));
    EXPECT_FALSE (dsp.VhasPreset (1));
    EXPECT_FALSE (dsp.VsetCurrentValueToPreset (1));
    EXPECT_TRUE (dsp.VcopyPreset (1, 2));
    EXPECT_TRUE (dsp.VremovePreset (1));
    EXPECT_FALSE (dsp.VisThirdPartyControlNameFree ("Any"));
    EXPECT_EQ (dsp.VgetThirdPartyControlIDCounter(), nullptr);
    VDSP3rdPartyControlConfigEntry entry ({}, "Gain");
    EXPECT_FALSE (dsp.VaddThirdPartyControlConfig (2, 1, &entry));
    EXPECT_FALSE (dsp.VremoveThirdPartyControlConfig (2, 1));
    EXPECT_EQ (touch->VgetThirdPartyControlIDCounter ((int32_t) 0), 0);
    EXPECT_EQ (dsp.VgetThirdPartyControlIDCounter(), nullptr);
    EXPECT_EQ (typesOfChildren (*touch), "130013");
}

// A DSP console without schematic children: nothing to export or hold, and every
// walk over its schematics succeeds.
TEST_F (VBorConsoleDSPTest, ADSPConsoleWithoutASchematicWalksNothing)
{
    device->VremoveAllChildren();
    VDSPBaseDevice& dsp = *device;
    EXPECT_FALSE (dsp.VexportSchematic (dataFolder().getChildFile ("out.sxml")));
    EXPECT_FALSE (dsp.VhasPreset (1));
    EXPECT_TRUE (dsp.VsetCurrentValueToPreset (1));
    EXPECT_TRUE (dsp.VcopyPreset (1, 2));
    EXPECT_TRUE (dsp.VremovePreset (1));
    VDSP3rdPartyControlConfigEntry entry ({}, "Gain");
    EXPECT_TRUE (dsp.VaddThirdPartyControlConfig (2, 1, &entry));
    EXPECT_TRUE (dsp.VremoveThirdPartyControlConfig (2, 1));
    EXPECT_NE (dsp.VgetThirdPartyControlIDCounter(), nullptr);
}

// A design of DSP type 1 is refused with message 261 and the console keeps its
// schematic; a design of type 0 replaces it and takes the definition's settings.
TEST_F (VBorConsoleDSPTest, ImportingKeepsTheSchematicUnlessTheDesignIsOfDSPTypeZero)
{
    auto* before = device->VgetSchematic();
    ASSERT_NE (before, nullptr);
    juce::String message;
    EXPECT_FALSE (device->VimportSchematic (fixture ("SchematicLine1.xml"), message));
    EXPECT_EQ (message, VUtility::VgetMessageText (261));
    EXPECT_EQ (device->VgetSchematic(), before);
    EXPECT_EQ (device->VgetChildCount(), 1);

    EXPECT_TRUE (device->VimportSchematic (fixture ("SchematicLine0.xml"), message)) << message;
    ASSERT_EQ (device->VgetChildCount(), 1);
    ASSERT_NE (device->VgetSchematic(), nullptr);
    EXPECT_NE (device->VgetSchematic(), before);
    EXPECT_EQ (device->VgetSchematic()->VgetHardwarePanelName(), "HWPanel_BDP");
    EXPECT_EQ (device->VgetSchematic()->VgetMIPSBudget(), 600u);
}

// Two schematics holding two and three configurations: the collection numbers them on
// from one schematic to the next (the project's list counts from 1), and the count
// and the name registry cover both.
TEST_F (VBorConsoleDSPTest, ConfigurationsOfEverySchematicAreNumberedOnFromEachOther)
{
    const auto original = fixture ("SchematicLine0.xml").loadFileAsString();
    const juce::String single = "<DSP_3RD_PARTY MT=\"3\" C=\"0\" A=\"0\" P=\"1\" N=\"LeftGain\"></DSP_3RD_PARTY>";
    ASSERT_TRUE (original.contains (single));
    auto schematicWith = [&] (const juce::StringArray& names)
    {
        juce::String entries;
        for (int i = 0; i < names.size(); ++i)
            entries << "<DSP_3RD_PARTY MT=\"3\" C=\"" << i << "\" A=\"0\" P=\"1\" N=\"" << names[i] << "\"></DSP_3RD_PARTY>";
        const auto file = dataFolder().getChildFile (names[0] + ".sxml");
        EXPECT_TRUE (dataFolder().createDirectory() && VTestFiles::VwriteText (file, original.replace (single, entries)));
        auto* schematic = dynamic_cast<VSchematicContainer*> (VBaseObject::VcreateObject (VBorConsoleDevice::schematicTypeID,
                                                                                         device, nullptr));
        EXPECT_NE (schematic, nullptr);
        EXPECT_TRUE (schematic->VloadSchematicXML (file));
        return schematic;
    };
    device->VremoveAllChildren();
    device->VaddChild (schematicWith ({ "A0", "A1" }));
    device->VaddChild (schematicWith ({ "B0", "B1", "B2" }));

    juce::Array<VDSP3rdPartyControlConfigEntry*> rows;
    int32_t counter = 0;
    device->VcollectModule3rdPartyConfigs (rows, counter);
    ASSERT_EQ (rows.size(), 5);
    std::map<int32_t, juce::String> byNumber;
    for (auto* row : rows)
        byNumber[row->VgetDetails().number] = row->VgetName() + "@" + row->VgetDetails().deviceName;
    juce::StringArray seen;
    for (const auto& [number, what] : byNumber)
        seen.add (what.upToFirstOccurrenceOf ("@", false, false) + "=" + juce::String (number) + "@"
                  + what.fromFirstOccurrenceOf ("@", false, false));
    EXPECT_EQ (seen.joinIntoString (" "), "A0=1@Hall A1=2@Hall B0=3@Hall B1=4@Hall B2=5@Hall");
    EXPECT_EQ (counter, 5);
    int32_t count = 0;
    device->VcountThirdPartyControlIDs (count);
    EXPECT_EQ (count, 5);
    device->VrebuildThirdPartyControlNames();
    EXPECT_FALSE (device->VisThirdPartyControlNameFree ("b2"));
    EXPECT_TRUE (device->VisThirdPartyControlNameFree ("C0"));
}
} // namespace

//==============================================================================
// IO labels

namespace
{
class VBorConsoleLabelTest : public VBorConsoleDeviceTest
{
protected:
    void SetUp() override
    {
        VBorConsoleDeviceTest::SetUp();
        // Outputs audio, logic, audio; two audio inputs.
        ASSERT_TRUE (defineConsoles ("<DEFINITION ID=\"200231\" NAME=\"T_DSP\" MANUFACTURER=\"Maker\""
                                     " COMPILE_TYPE=\"BORELINE_DSP\" CHILD=\"Schematic_BDP1208_xml\" NUM_IN=\"2\""
                                     " NUM_OUT=\"2\" NUM_LOG_OUT=\"1\" MAX_HW_CHNL=\"20\" MAX_SYS_CHNL=\"1\" MAX_CPU_CHNL=\"1\">"
                                     "<IO G_0_T_4_IN=\"2\" G_0_T_4_OUT=\"1\" G_0_T_5_OUT=\"1\" G_3_T_4_OUT=\"1\"/></DEFINITION>"));
        device = newConsole (200231);
        ASSERT_NE (device, nullptr);
        ASSERT_NE (device->VgetSchematic(), nullptr);
    }

    static VDSPIOModuleComponent* ioModuleOf (VSchematicContainer& schematic, int32_t definitionID)
    {
        for (int i = 0; i < schematic.VgetChildCount(); ++i)
            if (auto* module = dynamic_cast<VDSPIOModuleComponent*> (schematic.VgetChild (i)))
                if (module->VgetObjectTypeID() == definitionID)
                    return module;
        return nullptr;
    }

    VBorConsoleDevice* device = nullptr;
};

// The second audio output (behind a logic output) labels the schematic's audio
// output point 1; a label from the schematic with the flag clear finds the point by
// index, and an index equal to the input count finds none.
TEST_F (VBorConsoleLabelTest, LabelsTravelBetweenTheConsoleAndItsIOModules)
{
    ASSERT_EQ (device->VgetOutputListSize(), 3);
    auto* secondAudio = device->VgetOutputPoint (2);
    ASSERT_NE (secondAudio, nullptr);
    ASSERT_EQ (secondAudio->VgetPointType(), 4);
    ASSERT_EQ (device->VgetOutputPoint (1)->VgetPointType(), 5);

    EXPECT_TRUE (device->VpublishIOLabelChange (true, secondAudio, secondAudio, "Stage"));
    auto* sink = ioModuleOf (*device->VgetSchematic(), 4);
    ASSERT_NE (sink, nullptr);
    ASSERT_NE (sink->VgetInputPoint (1), nullptr);
    EXPECT_EQ (sink->VgetInputPoint (1)->VgetLabel(), "Stage");
    EXPECT_NE (sink->VgetInputPoint (0)->VgetLabel(), "Stage");

    VIO reported;
    reported.VsetPointKind (VIO::inputKind);
    reported.VsetPointType (4);
    reported.VsetPointNumber (1);
    EXPECT_TRUE (device->VapplyIOLabelChange (true, &reported, &reported, "Lectern", 0));
    EXPECT_EQ (device->VgetInputPoint (1)->VgetLabel(), "Lectern");
    reported.VsetPointNumber (device->VgetInputListSize());
    EXPECT_FALSE (device->VapplyIOLabelChange (true, &reported, &reported, "Nowhere", 0));

    // A touch console has no schematic to share labels with.
    auto* touch = newConsole (touchConsoleType);
    EXPECT_FALSE (touch->VapplyIOLabelChange (true, &reported, &reported, "Lectern", 0));
}
} // namespace
