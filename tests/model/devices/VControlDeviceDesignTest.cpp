// The design load of the first line's control devices: the device file and the
// protocol library in a panel configuration, remote command 19 to the unit of the
// device's kind, the failure lines and the files left behind.
#include "model/devices/VFirstLineControlUnits.h"
#include "support/VTestFiles.h"

#include "core/VChecksum.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/devices/frame/VControlDeviceDesign.h"
#include "model/object/VModelLogCapture.h"
#include "protocols/VGenericProtocolDefinition.h"

#include <gtest/gtest.h>

using namespace VSecondLineTesting;

namespace
{
juce::String notMappedLineOf (const juce::String& name)
{
    return "Device \"" + name + "\" is NOT mapped to a physical device Yet. please map device to a physical device.\n";
}

juce::String protocolXmlOf (int32_t id)
{
    auto* protocol = dynamic_cast<VGenericProtocolDefinition*> (VDefinitionLibraryManager::VgetInstance().VgetDefinition (id));
    juce::MemoryOutputStream stream;
    if (protocol != nullptr)
        protocol->VsaveXML (stream);
    return stream.toString();
}
} // namespace

class VControlDeviceDesignTest : public VFirstLineControlTest
{
protected:
    /** Every file of the data folder, sub-folders included, by name. */
    static juce::StringArray filesInDataFolder()
    {
        juce::StringArray names;
        for (const auto& file : dataFolder().findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
            if (file.getFileName() != "MarwenSystem.log")
                names.add (file.getFileName());
        return names;
    }
};

//==============================================================================
// Device ID 1234: the wall controller's device file (envelope type 13, then its
// element) is the configuration's main data, hashed by MD5, and travels with the
// driver text (each driver once) and the name by command 19; the unit is listed as
// loading and marked as differing from the project. No work file stays.
TEST_F (VControlDeviceDesignTest, AWallControllerHandsItsDeviceFileToTheUnit)
{
    RecordingProxy<VPendrelDeviceProxy>* proxy = nullptr;
    auto& unit = units.add<VQDPDorinPhysicalDevice, VPendrelDeviceProxy, VMarwenDeviceID> (unitID, "Wall unit", true, &proxy);
    auto* device = newDevice<VPendrelDevice> (wallPanelType, "Hall");
    ASSERT_NE (device, nullptr);
    auto element = juce::parseXML ("<PENDREL_DEVICE DEF_ID=\"701026\" NAME=\"Hall\" INSTALLED_DRIVERS=\"4500002 4500001 4500002\"/>");
    ASSERT_TRUE (device->VloadXMLAttribute (*element));
    ASSERT_TRUE (device->VattachPhysicalDevice (unitID));
    ASSERT_TRUE (dataFolder().createDirectory() && VTestFiles::VwriteText (dataFolder().getChildFile ("1234temp_PendrelDevice.xml"), "left by a crash"));

    const auto l = load (*device);
    ASSERT_TRUE (l.result) << l.message;
    EXPECT_EQ (proxy->commands, juce::StringArray ({ "0:19" }));
    ASSERT_EQ (proxy->lastArguments.size(), 3);
    EXPECT_EQ (proxy->lastArguments[1].toString(), "4500002 4500001");
    EXPECT_EQ (proxy->lastArguments[2].toString(), "Hall");
    auto* configuration = handedConfiguration (*proxy);
    ASSERT_NE (configuration, nullptr);
    EXPECT_EQ (configuration->VgetDeviceID(), unitID);
    const auto text = textOf (configuration->VgetData(), configuration->VgetDataSize());
    EXPECT_TRUE (text.startsWith (headerOf (13) + "\n<PENDREL_DEVICE")) << text.substring (0, 300);
    EXPECT_TRUE (text.contains ("<PENDREL_PANEL"));
    EXPECT_FALSE (text.contains ("left by a crash"));
    EXPECT_EQ (configuration->VgetHash(), VUtility::VgetMD5HexString (configuration->VgetData(), (size_t) configuration->VgetDataSize()));
    EXPECT_EQ (configuration->VgetSecondaryDataSize(), 0);

    EXPECT_EQ (l.loading, (juce::Array<VPhysicalDeviceFace*> { &unit }));
    EXPECT_EQ (unit.VgetDeviceSyncState(), 3);
    EXPECT_TRUE (tempFilesInDataFolder().isEmpty()) << tempFilesInDataFolder().joinIntoString (" ");
}

// A touch-screen control device loads to a first-line touch panel with the
// configuration and the name, and to a touch controller with the driver text between
// them; its device file is of envelope type 3.
TEST_F (VControlDeviceDesignTest, ATouchDeviceLoadsToBothKindsOfTouchUnit)
{
    RecordingProxy<VMarwenControlDeviceProxy>* panelProxy = nullptr;
    RecordingProxy<VQuenbyDeviceProxy>* controllerProxy = nullptr;
    units.add<VMarwenControlPhysicalDevice, VMarwenControlDeviceProxy> (unitID, "Panel unit", true, &panelProxy);
    units.add<VQuenbyPhysicalDevice, VQuenbyDeviceProxy, VMarwenDeviceID> (5678, "Controller unit", false, &controllerProxy);
    auto* device = newDevice<VMarwenControlDevice> (touchDeviceType, "Hall");
    ASSERT_NE (device, nullptr);
    device->VaddInstalledDriver (4500001);
    device->VaddInstalledDriver (4500002);

    ASSERT_TRUE (device->VattachPhysicalDevice (unitID));
    auto r = compile (*device);
    ASSERT_TRUE (r.result);
    EXPECT_TRUE (r.ready);
    EXPECT_EQ (r.mapped, "Panel unit");
    device->VaddInstalledDriver (4500001);
    device->VaddInstalledDriver (4500002);
    auto l = load (*device);
    ASSERT_TRUE (l.result) << l.message;
    ASSERT_EQ (panelProxy->commands, juce::StringArray ({ "0:19" }));
    ASSERT_EQ (panelProxy->lastArguments.size(), 2);
    EXPECT_EQ (panelProxy->lastArguments[1].toString(), "Hall");
    auto* configuration = handedConfiguration (*panelProxy);
    ASSERT_NE (configuration, nullptr);
    EXPECT_TRUE (textOf (configuration->VgetData(), configuration->VgetDataSize()).startsWith (headerOf (3) + "\n<MARWEN_CONTROL_DEVICE"));

    ASSERT_TRUE (device->VattachPhysicalDevice (5678));
    r = compile (*device);
    EXPECT_TRUE (r.ready);
    EXPECT_FALSE (r.online);
    device->VaddInstalledDriver (4500001);
    device->VaddInstalledDriver (4500002);
    l = load (*device);
    ASSERT_TRUE (l.result) << l.message;
    ASSERT_EQ (controllerProxy->commands, juce::StringArray ({ "0:19" }));
    ASSERT_EQ (controllerProxy->lastArguments.size(), 3);
    EXPECT_EQ (controllerProxy->lastArguments[1].toString(), "4500001 4500002");
    EXPECT_EQ (controllerProxy->lastArguments[2].toString(), "Hall");
    EXPECT_TRUE (tempFilesInDataFolder().isEmpty()) << tempFilesInDataFolder().joinIntoString (" ");
}

// The generic protocols of the controls travel as a definition library: each known
// protocol once, in order of first use; an unknown ID is left out silently, so that
// alone it gives an empty library. Without such controls there is no library.
TEST_F (VControlDeviceDesignTest, TheControlsProtocolsTravelAsADefinitionLibrary)
{
    RecordingProxy<VPendrelDeviceProxy>* proxy = nullptr;
    units.add<VPendrelPhysicalDevice, VPendrelDeviceProxy, VMarwenDeviceID> (unitID, "Wall unit", true, &proxy);
    const auto known = protocolXmlOf (2000001);
    ASSERT_TRUE (known.contains ("ID=\"2000001\""));

    struct Case
    {
        const char* what;
        std::vector<int32_t> protocols;
        juce::String library;   // between the library's tags; "-" for no library
    };
    const Case cases[] = {
        { "a known protocol twice and an unknown one", { 2000001, 2999999, 2000001 }, known },
        { "only an unknown protocol", { 2999999 }, "" },
        { "no protocol controls", {}, "-" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VModelLogCapture log;
        auto* device = newDevice<VPendrelDevice> (wallControllerType, "Hall");
        ASSERT_NE (device, nullptr);
        for (auto id : c.protocols)
            ASSERT_NE (addProtocolControl (device->VgetChild (0), false, id), nullptr);
        ASSERT_TRUE (device->VattachPhysicalDevice (unitID));

        const auto l = load (*device);
        ASSERT_TRUE (l.result) << l.message;
        auto* configuration = handedConfiguration (*proxy);
        ASSERT_NE (configuration, nullptr);
        const auto secondary = textOf (configuration->VgetSecondaryData(), configuration->VgetSecondaryDataSize());
        if (c.library == "-")
            EXPECT_TRUE (secondary.isEmpty());
        else
            EXPECT_EQ (secondary, headerOf (4) + "\n<LIBRARY>\n" + c.library + "\n</LIBRARY>\n" + "\n</PELORA>\n");
        EXPECT_TRUE (log.VgetErrors().isEmpty()) << log.VgetErrors().joinIntoString ("\n");
        EXPECT_TRUE (tempFilesInDataFolder().isEmpty()) << tempFilesInDataFolder().joinIntoString (" ");
        project->VremoveChild (device);
    }
}

// Every way a load fails: one line of the message, no command, and no file left
// (an unmapped device, or one bound to a unit of another kind, writes none at all).
TEST_F (VControlDeviceDesignTest, AFailedLoadSaysWhyAndLeavesNoFile)
{
    RecordingProxy<VPendrelDeviceProxy>* wallProxy = nullptr;
    RecordingProxy<VMarwenControlDeviceProxy>* touchProxy = nullptr;
    auto& wallUnit = units.add<VPendrelPhysicalDevice, VPendrelDeviceProxy, VMarwenDeviceID> (unitID, "Wall unit", true, &wallProxy);
    units.add<VMarwenControlPhysicalDevice, VMarwenControlDeviceProxy> (5678, "Panel unit", true, &touchProxy);
    units.add<VPendrelPhysicalDevice, VQuenbyDeviceProxy, VMarwenDeviceID> (9012, "Odd unit", true);
    auto* wall = newDevice<VPendrelDevice> (wallControllerType, "Hall");
    auto* touch = newDevice<VMarwenControlDevice> (touchDeviceType, "Foyer");
    ASSERT_NE (wall, nullptr);
    ASSERT_NE (touch, nullptr);

    // Not mapped, and mapped to a unit of the other kind.
    for (VBaseDevice* device : { (VBaseDevice*) wall, (VBaseDevice*) touch })
    {
        auto l = load (*device);
        EXPECT_FALSE (l.result);
        EXPECT_EQ (l.message, notMappedLineOf (device == wall ? "Hall" : "Foyer"));
    }
    ASSERT_TRUE (wall->VattachPhysicalDevice (5678));
    ASSERT_TRUE (touch->VattachPhysicalDevice (unitID));
    for (VBaseDevice* device : { (VBaseDevice*) wall, (VBaseDevice*) touch })
    {
        auto l = load (*device);
        EXPECT_FALSE (l.result);
        EXPECT_EQ (l.message, notMappedLineOf (device == wall ? "Hall" : "Foyer"));
        EXPECT_TRUE (l.loading.isEmpty());
    }
    EXPECT_TRUE (filesInDataFolder().isEmpty()) << filesInDataFolder().joinIntoString (" ");

    // A touch device compiles for a unit of another kind as not ready.
    auto r = compile (*touch);
    EXPECT_TRUE (r.result);
    EXPECT_FALSE (r.ready);
    EXPECT_EQ (r.attention, 1);

    // The unit refuses: each kind's own line, the unit not marked.
    ASSERT_TRUE (wall->VattachPhysicalDevice (unitID));
    ASSERT_TRUE (touch->VattachPhysicalDevice (5678));
    wallProxy->accept = touchProxy->accept = false;
    auto l = load (*wall);
    EXPECT_FALSE (l.result);
    EXPECT_EQ (l.message, "Error Loading Netlist to Device:Hall\n");
    EXPECT_NE (wallUnit.VgetDeviceSyncState(), 3);
    l = load (*touch);
    EXPECT_FALSE (l.result);
    EXPECT_EQ (l.message, "Error Loading Panel Config to Device:Foyer\n");

    // A wall unit whose proxy is of another family refuses too.
    ASSERT_TRUE (wall->VattachPhysicalDevice (9012));
    l = load (*wall);
    EXPECT_FALSE (l.result);
    EXPECT_EQ (l.message, "Error Loading Netlist to Device:Hall\n");

    // The device file cannot be written where its copy lies: the copy name holds
    // the device ID, so another device's load is not in the way.
    const auto blocked = dataFolder().getChildFile ("1234temp_PendrelDevice.xml");
    ASSERT_TRUE (blocked.createDirectory() && VTestFiles::VwriteText (blocked.getChildFile ("inside"), "x"));
    ASSERT_TRUE (wall->VattachPhysicalDevice (unitID));
    wallProxy->accept = true;
    l = load (*wall);
    EXPECT_FALSE (l.result);
    EXPECT_EQ (l.message, "Cannot save design for Device:Hall\n");
    EXPECT_EQ (wallProxy->commands, juce::StringArray ({ "0:19" }));
    EXPECT_TRUE (blocked.isDirectory());

    auto* other = newDevice<VPendrelDevice> (wallControllerType, "Lobby");
    ASSERT_NE (other, nullptr);
    units.add<VPendrelPhysicalDevice, VPendrelDeviceProxy, VMarwenDeviceID> (3456, "Second wall unit", true);
    ASSERT_TRUE (other->VattachPhysicalDevice (3456));
    l = load (*other);
    EXPECT_TRUE (l.result) << l.message;
    blocked.deleteRecursively();
    EXPECT_TRUE (tempFilesInDataFolder().isEmpty()) << tempFilesInDataFolder().joinIntoString (" ");

    // The touch hand-over needs no device, and refuses a missing configuration.
    juce::Array<VPhysicalDeviceFace*> loading;
    juce::String message;
    EXPECT_FALSE (VMarwenControlDevice::VloadPanelConfigToDevice ("Hall", touch->VgetBoundPhysicalDevice(), nullptr,
                                                                  loading, {}, message));
    EXPECT_EQ (message, "Cannot obtain compiled data for Device:Hall\n");
    EXPECT_TRUE (loading.isEmpty());
}

// A page's password makes every file that carries the page owner-only, also when
// the device holds no password of its own.
TEST_F (VControlDeviceDesignTest, APagePasswordMakesTheDeviceFilesOwnerOnly)
{
    auto* touch = newDevice<VMarwenControlDevice> (touchDeviceType, "Hall");
    auto* wall = newDevice<VPendrelDevice> (wallControllerType, "Lobby");
    ASSERT_NE (touch, nullptr);
    ASSERT_NE (wall, nullptr);
    const auto folder = dataFolder();
    ASSERT_TRUE (folder.createDirectory());

    const auto plain = folder.getChildFile ("Plain.xml");
    ASSERT_TRUE (touch->VsaveMarwenControlDeviceXML (plain));
    EXPECT_NE (fileModeOf (plain) & 0044, 0);

    auto* page = dynamic_cast<VControlPanelContainer*> (touch->VgetChild (0));
    ASSERT_NE (page, nullptr);
    ASSERT_TRUE (page->VupdateObjectProperty (VControlPanelContainer::passwordEntry, "1234"));
    ASSERT_EQ (page->VgetPassword(), "1234");
    const auto deviceFile = folder.getChildFile ("PanelDevice.xml");
    const auto export_ = folder.getChildFile ("Export.xml");
    ASSERT_TRUE (touch->VsaveMarwenControlDeviceXML (deviceFile));
    ASSERT_TRUE (touch->VexportUniversalControlDesign (export_));
    EXPECT_EQ (fileModeOf (deviceFile), 0600);
    EXPECT_EQ (fileModeOf (export_), 0600);
    EXPECT_TRUE (export_.loadFileAsString().contains ("1234"));

    // The wall controller: its own password, then one loaded into its page.
    const auto wallFile = folder.getChildFile ("PendrelDevice.xml");
    ASSERT_TRUE (wall->VsavePendrelDeviceXML (wallFile));
    EXPECT_NE (fileModeOf (wallFile) & 0044, 0);
    EXPECT_EQ (VUtility::VreadXMLFileHeader (wallFile), 13);
    auto element = juce::parseXML ("<PENDREL_PANEL NAME=\"Wall Panel\" PASSWORD=\"5555\"/>");
    ASSERT_TRUE (dynamic_cast<VBaseObject*> (wall->VgetChild (0))->VloadXMLAttribute (*element));
    ASSERT_TRUE (wall->VsavePendrelDeviceXML (wallFile));
    EXPECT_EQ (fileModeOf (wallFile), 0600);
    EXPECT_FALSE (wall->VisModified());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "temp_*").size(), 0);
}
