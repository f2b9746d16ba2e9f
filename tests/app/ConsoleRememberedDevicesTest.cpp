// A site whose "Devices.xml" lists more first-line units without marks than a start
// brings back, and a project bound to two of those left out: whichever road opens the
// project (the start-up choice, or File > Open once the application runs), the
// project finds both units mapped and the network view shows them; the quit keeps
// every entry of the list.
#include "app/VConsoleTestRig.h"
#include "app/panels/VNetworkViewDisplay.h"
#include "app/panels/VNetworkViewPanel.h"
#include "compiler/VSchematicContainer.h"
#include "core/VXmlEnvelope.h"
#include "devices/physical/VPhysicalDevice.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "model/devices/marwen/VMarwenDSPDevice.h"
#include "project/VProjectContainer.h"

using namespace VConsoleTesting;

namespace
{
constexpr int listedUnits = 300;
constexpr uint64_t firstUnitID = 0x0050C2C00000ull;

void writeUnmarkedList()
{
    juce::MemoryOutputStream xml;
    VUtility::VwriteXMLHeader (xml, VPhysicalDeviceManager::deviceListXMLType);
    xml << "\n<DEVICES>";
    for (int n = 1; n <= listedUnits; ++n)
        xml << "\n<DEVICE_MARWEN ID=\"" << juce::String ((juce::int64) (firstUnitID + (uint64_t) n)) << "\" NAME=\"Unit " << n
            << "\" MODEL_NAME=\"MDSP-816\" IP=\"127.0.0.2\"></DEVICE_MARWEN>";
    xml << "\n</DEVICES>";
    VUtility::VwriteXMLFooter (xml);
    const auto list = VAppDataFolder::VgetDataFolder().getChildFile ("Devices.xml");
    list.deleteFile();
    juce::FileOutputStream out (list);
    out.write (xml.getData(), xml.getDataSize());
}

int listedEntries()
{
    const auto text = VAppDataFolder::VgetDataFolder().getChildFile ("Devices.xml").loadFileAsString();
    int entries = 0;
    for (const auto& line : juce::StringArray::fromLines (text))
        entries += line.startsWith ("<DEVICE_MARWEN") ? 1 : 0;
    return entries;
}
} // namespace

TEST_F (ConsoleRig, AProjectBoundToUnitsLeftOutAtStartFindsThemMappedOnEitherRoad)
{
    const uint64_t bound[] = { firstUnitID + 280, firstUnitID + 290 };

    // The project, made in a first run with two units the start brought back, its file
    // then bound to two units past the 256th.
    makeNotFirstRun();
    writeUnmarkedList();
    auto& first = startedConsole();
    ASSERT_TRUE (first.VnewEmptyProject());
    for (int n = 1; n <= 2; ++n)
    {
        auto* dsp = dynamic_cast<VMarwenDSPDevice*> (VBaseObject::VcreateObject (701008, first.VgetProject(), nullptr));
        ASSERT_NE (dsp, nullptr);
        dsp->VobjectInitialize();
        dsp->VreConstructIOPointsFromDefinition();
        first.VgetProject()->VaddChild (dsp);
        auto* schematic = VBaseObject::VcreateObject (VMarwenDSPDevice::schematicTypeID, dsp, nullptr);
        ASSERT_NE (dynamic_cast<VSchematicContainer*> (schematic), nullptr);
        schematic->VobjectInitialize();
        dsp->VaddChild (schematic);
        dsp->VapplyDefinitionToSchematics();
        ASSERT_TRUE (dsp->VattachPhysicalDevice (firstUnitID + (uint64_t) n));
    }
    const auto projectFile = VAppDataFolder::VgetDataFolder().getChildFile ("Site.pjxml");
    prompts.service.VqueueFileAnswer (projectFile);
    ASSERT_TRUE (first.VsaveProjectAs());
    ASSERT_TRUE (first.VcloseProject());
    console.reset();
    auto projectText = projectFile.loadFileAsString();
    for (int n = 1; n <= 2; ++n)
    {
        const auto from = "MAPPED_DEVICE_ID=\"" + juce::String ((juce::int64) (firstUnitID + (uint64_t) n)) + "\"";
        ASSERT_TRUE (projectText.contains (from));
        projectText = projectText.replace (from, "MAPPED_DEVICE_ID=\"" + juce::String ((juce::int64) bound[n - 1]) + "\"");
    }
    ASSERT_TRUE (projectFile.replaceWithText (projectText));

    for (const bool throughStartUpChoice : { true, false })
    {
        SCOPED_TRACE (throughStartUpChoice ? "the start-up choice" : "File > Open");
        VTestEnvironment::VresetProcessState();
        makeNotFirstRun();
        writeUnmarkedList();
        prompts.service.VqueueFileAnswer (projectFile);
        if (throughStartUpChoice)
        {
            dialogs.launcher.launches.clear();
            makeConsole();
            tick();
            ASSERT_EQ (dialogs.launcher.launches.size(), 1u);
            dialogs.launcher.VcloseDialog (2);
            tick();
        }
        else
        {
            startedConsole();
            for (const auto id : bound)
                ASSERT_EQ (VPhysicalDeviceManager::VgetInstance()->VgetPhysicalDevice (id), nullptr);
            EXPECT_TRUE (console->perform (juce::ApplicationCommandTarget::InvocationInfo (0x2001)));
        }

        auto* project = console->VgetProject();
        ASSERT_NE (project, nullptr);
        std::vector<uint64_t> mapped;
        for (int i = 0; i < project->VgetChildCount(); ++i)
            if (auto* dsp = dynamic_cast<VMarwenDSPDevice*> (project->VgetChild (i)))
                if (dsp->VisBoundToPhysicalDevice())
                    mapped.push_back (dsp->VgetPhysicalDeviceID());
        EXPECT_EQ (mapped, (std::vector<uint64_t> { bound[0], bound[1] }));
        auto* display = console->VgetNetworkViewPanel()->VgetNetworkViewDisplay();
        EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] {
            return display->VfindTile (bound[0]) != nullptr && display->VfindTile (bound[1]) != nullptr;
        }, 5000));

        ASSERT_TRUE (console->VcloseProject());
        console.reset();
        EXPECT_EQ (listedEntries(), listedUnits);
    }
}
