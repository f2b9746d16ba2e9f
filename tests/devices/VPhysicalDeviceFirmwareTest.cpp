// The firmware operations and card checks of the physical devices: what they refuse
// before a firmware object reaches a worker, with which message, and what they hand
// over. The proxies record the commands they are given instead of carrying them out.
#include "VFirstLineFirmwareFiles.h"
#include "support/VTestFiles.h"
#include "VProxyTestSupport.h"

#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/physical/VDantePhysicalDevice.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/marwen/VMarwenQDPIODeviceProxy.h"
#include "devices/marwen/VQDPDorinDeviceProxy.h"
#include "firmware/VPeloraFirmware.h"
#include "firmware/VMarwenRecoveryFirmware.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/identity/VBorelineDeviceID.h"
#include "texts/VTextTables.h"

namespace
{
/** A model definition of the boot ID, as a proxy caches one. */
VSharedDefinition physicalFirmwareDefinition (uint16_t bootID)
{
    auto definition = std::make_shared<VMarwenDeviceDefinition>();
    auto element = juce::parseXML ("<DEFINITION ID=\"701991\" NAME=\"T-PHYS\" BOOT_ID=\"0x" + juce::String::toHexString ((int) bootID)
                                   + "\" FWTYPE=\"Marwen_vfw\"/>");
    EXPECT_EQ (definition->VloadXML (element.get()), 701991);
    return definition;
}

/** Records the commands a worker hands it ("<command>" and the firmware's port). */
template <class Base>
class VCommandRecordingProxy : public Base
{
public:
    using Base::Base;
    bool VperformRemoteCommand (int32_t command, const VRemoteArguments& arguments) override
    {
        juce::String text (command);
        if (arguments.size() == 1)
            if (auto* firmware = dynamic_cast<VPeloraFirmware*> (arguments.getReference (0).getObject()))
                text << ":" << firmware->VgetSerialPortName();
        const juce::ScopedLock sl (lock);
        commands.add (text);
        return true;
    }
    /** The commands taken once `count` arrived (or after a second). */
    juce::StringArray taken (int count)
    {
        for (int i = 0; i < 200; ++i)
        {
            {
                const juce::ScopedLock sl (lock);
                if (commands.size() >= count)
                    break;
            }
            juce::Thread::sleep (5);
        }
        const juce::ScopedLock sl (lock);
        return commands;
    }

private:
    juce::CriticalSection lock;
    juce::StringArray commands;
};

using VRecordingSecondLineProxy = VCommandRecordingProxy<VBorelineDeviceProxy>;
using VRecordingFirstLineDSPProxy = VCommandRecordingProxy<VMarwenDSPDeviceProxy>;
using VRecordingWallPanelProxy = VCommandRecordingProxy<VQDPDorinDeviceProxy>;

juce::String physicalFirmwareFile (const juce::String& name, const juce::MemoryBlock& data)
{
    const auto file = VSystemSettings::get().VgetApplicationDataFolder().getChildFile (name);
    EXPECT_TRUE (VTestFiles::Vwrite (file, data.getData(), data.getSize()));
    return file.getFullPathName();
}

juce::String physicalFirmwareFile (const juce::String& name, const std::string& text)
{
    return physicalFirmwareFile (name, juce::MemoryBlock (text.data(), text.size()));
}

std::string imageText (const juce::var& firmware)
{
    auto* object = dynamic_cast<VPeloraFirmware*> (firmware.getObject());
    if (object == nullptr)
        return {};
    return std::string (static_cast<const char*> (object->VgetImage().getData()), object->VgetImage().getSize());
}
} // namespace

class VPhysicalDeviceFirmwareTest : public VProxyTest
{
protected:
    void TearDown() override
    {
        VProxyProcessorPool::VdeleteInstance();
        for (auto* proxy : proxies)
            VBaseProxy::VreleaseProxy (proxy);
        VProxyTest::TearDown();
    }

    /** A first-line DSP proxy of the boot ID whose identity reports the versions. */
    VRecordingFirstLineDSPProxy* firstLineDSP (uint16_t bootID, const juce::String& version, const juce::String& mainVersion,
                                               bool online = true)
    {
        auto identity = firstLineIdentity (0x0011223344A0ull + (uint64_t) proxies.size(), "Rack");
        identity->VsetVersion (version);
        identity->VsetMainVersion (mainVersion);
        auto* proxy = new VRecordingFirstLineDSPProxy (identity.release());
        proxy->VsetDeviceDefinitionCache (physicalFirmwareDefinition (bootID));
        proxy->VsetProxyOnlineFlag (online);
        proxies.push_back (proxy);
        return proxy;
    }

    VRecordingSecondLineProxy* secondLine (uint16_t bootID, bool online)
    {
        auto identity = std::make_unique<VBorelineDeviceID>();
        identity->VsetID (0x0011223344B0ull + (uint64_t) proxies.size());
        auto* proxy = new VRecordingSecondLineProxy (identity.release());
        proxy->VsetDeviceDefinitionCache (physicalFirmwareDefinition (bootID));
        proxy->VsetProxyOnlineFlag (online);
        proxies.push_back (proxy);
        return proxy;
    }

    std::vector<VBaseProxy*> proxies;
};

// Refusals before any firmware object reaches a worker: the user is told why, and the
// device's firmware field stays empty.
TEST_F (VPhysicalDeviceFirmwareTest, UpgradesTheDeviceCannotTakeAreRefusedWithTheirMessages)
{
    const auto m = [] (int number) { return VUtility::VgetMessageText (number); };
    const auto file = physicalFirmwareFile ("component.bin", std::string (64, 'x'));

    {
        SCOPED_TRACE ("second line, offline");
        auto* proxy = secondLine (0x1234, false);
        VBorelinePhysicalDevice device (proxy);
        juce::String error;
        EXPECT_FALSE (device.VloadDeviceFirmware (1, 0, file, error));
        EXPECT_EQ (error, m (210));
        EXPECT_TRUE (device.VgetLastFirmware().isVoid());
        EXPECT_TRUE (proxy->taken (0).isEmpty());
    }

    struct Case
    {
        const char* what;
        int subType;
        const char* version;
        const char* mainVersion;
        juce::String message;
    };
    // 0x5021 takes network main-board upgrades from main-board version 4.1 on.
    const Case cases[] = {
        { "component below 4.1.0, main board acceptable", 3, "4.0.9", "4.2", m (441) + m (442) },
        { "main board below its network upgrades", 0, "4.1.0", "4.0", m (441) + m (443) },
        { "both", 0, "3.9.0", "3.0", m (441) + m (442) + m (443) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto* proxy = firstLineDSP (0x5021, c.version, c.mainVersion);
        VMarwenDSPPhysicalDevice device (proxy);
        juce::String error;
        EXPECT_FALSE (device.VloadDeviceFirmware (4, c.subType, file, error));
        EXPECT_EQ (error, c.message);
        EXPECT_TRUE (device.VgetLastFirmware().isVoid());
        EXPECT_TRUE (proxy->taken (0).isEmpty());
    }

    // The same component upgrade on a device that can take it goes to a worker.
    auto* able = firstLineDSP (0x5021, "4.1.0", "4.2");
    VMarwenDSPPhysicalDevice device (able);
    juce::String error;
    EXPECT_TRUE (device.VloadDeviceFirmware (4, 3, file, error)) << error;
    EXPECT_FALSE (device.VgetLastFirmware().isVoid());
    EXPECT_EQ (able->taken (1), juce::StringArray ({ "23:" }));
}

// A USB recovery file must name the device's model, except for the boot types whose
// images serve a whole family; a mismatch shows both IDs in hexadecimal.
TEST_F (VPhysicalDeviceFirmwareTest, USBRecoveryComparesTheBootIDOnlyForTypesThatNameAModel)
{
    // Four bytes, the boot ID high byte first, then the image. The processor board's
    // image (boot type 3) is in blocks: a first one of its own length, the 32 MiB
    // flash block, then the length of the next (none here).
    const auto recovery = [] (const juce::String& name, uint16_t bootID, bool blocks)
    {
        const auto file = VSystemSettings::get().VgetApplicationDataFolder().getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        EXPECT_TRUE (out.openedOk());
        const uint8_t header[6] = { 1, 2, 3, 4, (uint8_t) (bootID >> 8), (uint8_t) (bootID & 0xFF) };
        out.write (header, 6);
        if (blocks)
        {
            out.writeIntBigEndian (16);
            out.writeRepeatedByte ('a', 16);
            out.writeRepeatedByte (0, VMarwenRecoveryFirmware::secondBlockSize);
            out.writeIntBigEndian (0);
        }
        else
            out.writeRepeatedByte ('r', 32);
        out.flush();
        return file.getFullPathName();
    };
    const auto image = recovery ("image.bin", 0xABCD, false);
    const auto board = recovery ("board.bin", 0xABCD, true);

    struct Case
    {
        int bootType;
        uint16_t model;
        const juce::String* file;
        bool accepted;
    };
    const Case cases[] = {
        { 4, 0x3010, &image, true }, { 5, 0x3010, &image, true }, { 11, 0x3010, &image, true },
        { 3, 0x3010, &board, false }, { 3, 0xABCD, &board, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bootType) + " for " + juce::String::toHexString ((int) c.model));
        auto* proxy = firstLineDSP (c.model, "4.1.0", "");
        VMarwenDSPPhysicalDevice device (proxy);
        juce::String error;
        EXPECT_EQ (device.VloadDeviceUSBFirmware (c.bootType, "/dev/ttyTEST0", *c.file, error), c.accepted) << error;
        if (c.accepted)
        {
            EXPECT_TRUE (error.isEmpty());
            EXPECT_NE (dynamic_cast<VMarwenRecoveryFirmware*> (device.VgetLastFirmware().getObject()), nullptr);
            EXPECT_EQ (proxy->taken (1), juce::StringArray ({ "24:/dev/ttyTEST0" }));
        }
        else
        {
            EXPECT_EQ (error, VUtility::VgetMessageText (213) + "3010->abcd");
            EXPECT_TRUE (device.VgetLastFirmware().isVoid());
            EXPECT_TRUE (proxy->taken (0).isEmpty());
        }
    }
}

// The second line's generic USB image is checked for its own key and then carries the
// model it goes into, in the four characters before its last two.
TEST_F (VPhysicalDeviceFirmwareTest, SecondLineGenericUSBImageIsWrittenForTheModel)
{
    struct Case
    {
        const char* what;
        int bootType;
        std::string image;
        bool accepted;
        std::string sent;
    };
    const Case cases[] = {
        { "generic image", 1, "LINES-4040" "00", true, "LINES-1234" "00" },
        { "model image as generic", 1, "LINES-1234" "00", false, "" },
        { "model image", 0, "LINES-1234" "00", true, "LINES-1234" "00" },
        { "generic image as model image", 0, "LINES-4040" "00", false, "" },
        { "unknown boot type", 2, "LINES-4040" "00", false, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto* proxy = secondLine (0x1234, true);
        VBorelinePhysicalDevice device (proxy);
        juce::String error;
        const auto file = physicalFirmwareFile ("usb.img", c.image);
        EXPECT_EQ (device.VloadDeviceUSBFirmware (c.bootType, "/dev/ttyTEST1", file, error), c.accepted) << error;
        EXPECT_EQ (imageText (device.VgetLastFirmware()), c.sent);
        EXPECT_EQ (proxy->taken (c.accepted ? 1 : 0), c.accepted ? juce::StringArray ({ "24:/dev/ttyTEST1" }) : juce::StringArray());
    }
}

// Cards: a slot's fitted card must be the card the configuration puts there or list
// it, and the main board must list another master key; a slot reported empty takes
// no card, and a board without a definition lists none.
TEST_F (VPhysicalDeviceFirmwareTest, CardConfigurationFollowsTheFittedCardsDefinitions)
{
    auto identity = firstLineIdentity (0x0011223344C0ull, "Rack", "MDSP-816");
    identity->VsetDanteCardType (600121); // main board: lists 600123 as compatible
    identity->VsetCardType (2, 600120);   // lists only 600122
    auto* proxy = new VMarwenDSPDeviceProxy (identity.release());
    proxies.push_back (proxy);
    VMarwenDSPPhysicalDevice device (proxy);
    EXPECT_EQ (device.VgetMasterCardID(), 600121);
    EXPECT_EQ (device.VgetCardType (2), 600120);
    EXPECT_EQ (device.VgetCardType (24), 0);

    struct Case
    {
        juce::Array<int32_t> cards;
        int32_t master;
        bool compatible;
    };
    const Case cases[] = {
        { { 0, 0, 600120 }, 600121, true },  // as fitted
        { { 0, 0, 600122 }, 600121, true },  // a card the fitted one lists
        { { 0, 0, 600121 }, 600121, false }, // one it does not list
        { { 0, 0 }, 600121, true },          // the list ends before slot 2
        { { 600105 }, 600121, false },       // an empty slot holds no card for the design's
        { { 0 }, 600121, true },             // an empty slot where the design has none
        { {}, 600123, true },                // another master key the board lists
        { {}, 600122, false },               // one it does not list
    };
    for (const auto& c : cases)
    {
        juce::StringArray text;
        for (auto card : c.cards)
            text.add (juce::String (card));
        EXPECT_EQ (device.VisCardConfigurationCompatible (c.cards, c.master), c.compatible)
            << text.joinIntoString (" ") << " master " << c.master;
    }

    // A board without a definition lists no compatible card: only its own key matches.
    auto bare = firstLineIdentity (0x0011223344C1ull, "Bare", "MDSP-816");
    bare->VsetDanteCardType (5);
    auto* bareProxy = new VMarwenDSPDeviceProxy (bare.release());
    proxies.push_back (bareProxy);
    VMarwenDSPPhysicalDevice bareDevice (bareProxy);
    EXPECT_FALSE (bareDevice.VisCardConfigurationCompatible ({ 5 }, 600122));
    EXPECT_TRUE (bareDevice.VisCardConfigurationCompatible ({ 0 }, 5));
}

// A wall-panel upgrade and a first-line DSP image upgrade stop at a file that is no
// package or image of the model, with message 214 or the validation's own text, instead
// of handing the proxy an empty package it would only refuse after the user was told
// the upgrade started.
TEST_F (VPhysicalDeviceFirmwareTest, WallPanelAndDSPUpgradesStopAtAFileTheyCannotSend)
{
    namespace Files = VFirstLineFirmwareFiles;
    Files::Package contents;
    contents.mainBoardVersion = "3.1";
    contents.mainBoard = Files::pattern (200, 4);
    const auto package = Files::writePackage (0x6120, contents, "dorin.zip");
    const auto otherModel = Files::writePackage (0x6121, contents, "zuv.zip");
    const auto text = physicalFirmwareFile ("notes.txt", std::string ("no firmware here"));
    const auto missing = VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("missing.zip").getFullPathName();

    struct Case
    {
        const char* what;
        int fileType;
        const juce::String* file;
        bool started;
    };
    const Case cases[] = {
        { "package of the model", 4, &package, true },
        { "another file type", 3, &package, false },
        { "package of another model", 4, &otherModel, false },
        { "no package", 4, &text, false },
        { "no file", 4, &missing, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto identity = firstLineIdentity (0x0011223344D0ull + (uint64_t) proxies.size(), "Wall", "MWD-4");
        auto* proxy = new VRecordingWallPanelProxy (identity.release());
        proxies.push_back (proxy);
        proxy->VsetDeviceDefinitionCache (physicalFirmwareDefinition (0x6120));
        proxy->VsetProxyOnlineFlag (true);
        VQDPDorinPhysicalDevice device (proxy);
        juce::String error;
        EXPECT_EQ (device.VloadDeviceFirmware (c.fileType, 2, *c.file, error), c.started) << error;
        EXPECT_EQ (proxy->taken (c.started ? 1 : 0), c.started ? juce::StringArray ({ "23:" }) : juce::StringArray());
        EXPECT_EQ (device.VgetLastFirmware().isVoid(), ! c.started);
        if (! c.started)
        {
            EXPECT_TRUE (error.isNotEmpty());
        }
    }

    // The wall-panel I/O device needs its own proxy kind: a wall panel's is refused
    // without a word.
    auto* wallPanel = new VRecordingWallPanelProxy (firstLineIdentity (0x0011223344DFull, "Wall", "MWD-4").release());
    proxies.push_back (wallPanel);
    wallPanel->VsetDeviceDefinitionCache (physicalFirmwareDefinition (0x6120));
    wallPanel->VsetProxyOnlineFlag (true);
    VMarwenQDPIOPhysicalDevice mismatched (wallPanel);
    juce::String error;
    EXPECT_FALSE (mismatched.VloadDeviceFirmware (4, 2, package, error));
    EXPECT_TRUE (error.isEmpty());

    // A DSP image that does not load is not sent either.
    auto* dsp = firstLineDSP (0x5021, "4.1.0", "4.2");
    VMarwenDSPPhysicalDevice processor (dsp);
    EXPECT_FALSE (processor.VloadDeviceFirmware (4, 1, missing, error));
    EXPECT_FALSE (error.isEmpty());
    EXPECT_TRUE (processor.VgetLastFirmware().isVoid());
    EXPECT_TRUE (dsp->taken (0).isEmpty());
}

// A serial-over-IP bridge not yet heard from shows the settings a new bridge starts
// with, not zeros the setup screen would send back.
TEST_F (VPhysicalDeviceFirmwareTest, ABridgeWithoutProxyShowsTheStartingSettings)
{
    VIP232PhysicalDevice bridge (nullptr);
    EXPECT_EQ (bridge.VgetBaudRate(), 600u);
    EXPECT_EQ (bridge.VgetBridgeMode(), 1);
    EXPECT_EQ (bridge.VgetSerialParameters(), 3);
    EXPECT_EQ (bridge.VgetTargetIP(), 0u);
    EXPECT_EQ (bridge.VgetTargetPort(), 0);
    EXPECT_EQ (bridge.VgetManufacturer(), "Pelora");
}
