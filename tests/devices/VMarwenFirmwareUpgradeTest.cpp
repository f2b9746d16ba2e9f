// Network firmware upgrades of the first line against the simulated device: the
// archive upload every first-line proxy has, the DSP processor's component package,
// and the two-image packages of the wall panels and wall-panel I/O devices.
#include "VFirstLineFirmwareFiles.h"
#include "VMarwenServiceRig.h"

#include "devices/values/VDSPProxyManager.h"
#include "devices/marwen/VMarwenControllerProxy.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/marwen/VMarwenQDPIODeviceProxy.h"
#include "devices/marwen/VQDPDorinDeviceProxy.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/identity/VPeloraNetworkConfig.h"
#include "support/VLogCapture.h"

using namespace VMarwenServiceTesting;
namespace Files = VFirstLineFirmwareFiles;

namespace
{
/** A model definition of the boot ID, as a proxy caches one. */
VSharedDefinition firmwareTestDefinition (uint16_t bootID)
{
    // Only the boot ID varies between definitions. It is written as hexadecimal text, so 0x5021
    // goes into the XML as BOOT_ID="0x5021".
    auto definition = std::make_shared<VMarwenDeviceDefinition>();
    auto element = juce::parseXML ("<DEFINITION ID=\"701990\" NAME=\"T-FW\" BOOT_ID=\"0x" + juce::String::toHexString ((int) bootID)
                                   + "\" FWTYPE=\"Marwen_vfw\"/>");
    // VloadXML answers with the definition's ID, so the number expected must stay equal to the ID
    // attribute above. EXPECT is used because an ASSERT cannot stand in a function that returns a
    // value.
    EXPECT_EQ (definition->VloadXML (element.get()), 701990);
    return definition;
}

/** "<word> <path>" of every message from `from` on, the path without its piece range;
    keep-alives and update connections left out. */
std::vector<std::string> firmwareSummaries (const Device& device, size_t from = 0)
{
    // One entry is made for each message, so an upload in several pieces would appear once for
    // each piece. The tests compare whole lists and so count on each package image going in a
    // single piece.
    std::vector<std::string> result;
    const auto all = device.VgetReceived();
    for (size_t i = from; i < all.size(); ++i)
    {
        const auto& bytes = all[i].bytes;
        const auto word = Device::VgetWord (bytes);
        if (all[i].update || word == "KeepAlive")
            continue;
        // The colon is looked for only after the first space. A message without a space, or
        // without a colon behind it, has no path to cut out and is listed by its word alone.
        const auto start = bytes.find (' ');
        const auto colon = bytes.find (':', start);
        if (start == std::string::npos || colon == std::string::npos)
        {
            result.push_back (word);
            continue;
        }
        // "/root/tmp/Firmware.zip[0 1048576 3145728]" is cut to "/root/tmp/Firmware.zip". A path
        // without a bracket stays whole, since find then gives npos and substr takes everything.
        const auto path = bytes.substr (start + 1, colon - start - 1);
        result.push_back (word + " " + path.substr (0, path.find ('[')));
    }
    return result;
}

/** The value of the first "/Dev/FirmwareRun" request of that word, or "-" when none came. */
std::string firmwareRunValue (const Device& device, const std::string& word, size_t from)
{
    // Callers pass the mark taken before their command, so a request left over from an earlier
    // case of the same test is not found. A request that came with an empty value gives "", which
    // differs from the "-" of no request.
    const auto all = device.VgetReceived();
    for (size_t i = from; i < all.size(); ++i)
    {
        if (Device::VgetWord (all[i].bytes) != word)
            continue;
        const auto at = all[i].bytes.find ("/Dev/FirmwareRun:");
        if (at == std::string::npos)
            continue;
        // 17 is the length of "/Dev/FirmwareRun:", colon included, so the value starts right
        // behind it. Change both together.
        const auto value = all[i].bytes.substr (at + 17);
        // The value ends at a zero byte, a semicolon or a carriage return. The length 3 is needed:
        // without it the string would end at its leading zero byte, and none of the three would be
        // searched for.
        return value.substr (0, value.find_first_of (std::string ("\0;\r", 3)));
    }
    return "-";
}

// The size is passed along so that zero bytes inside an image are compared too, instead of ending
// the text at the first one.
std::string asString (const juce::MemoryBlock& block)
{
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}
} // namespace

// Each test makes its proxies as locals on the rig's service, so they are destroyed when the test
// body ends, before TearDown deletes that service. Tests take a mark, run a command, settle the
// proxy and then read what the device recorded from the mark on.
class VMarwenFirmwareUpgradeTest : public VNetworkTest
{
protected:
    void SetUp() override
    {
        VNetworkTest::SetUp();
        VSystemSettings::get().VgetApplicationDataFolder().createDirectory();
        rig = std::make_unique<Rig>();
        ASSERT_TRUE (rig->listening);
        rig->device.VsetRecordedMessageLimit (400);
        rig->device.VsetBlock ("/Dev/CurrentValue", "");
    }

    void TearDown() override
    {
        rig.reset();
        VDSPProxyManager::VdeleteInstance();
        VNetworkTest::TearDown();
    }

    /** A proxy of the class for the device, its identity reporting the versions. */
    template <class Proxy>
    std::unique_ptr<Proxy> make (uint16_t bootID, const juce::String& version, const juce::String& mainVersion,
                                 const juce::String& model = "T-FW")
    {
        // The simulated device's identity is copied first and the versions are set over it, so the
        // proxy still reaches that device while appearing to have the firmware the case needs.
        auto identity = std::make_unique<VMarwenDeviceID>();
        identity->VcopyFrom (rig->target(), false);
        identity->VsetVersion (version);
        identity->VsetMainVersion (mainVersion);
        identity->VsetModelName (model);
        auto proxy = std::make_unique<Proxy> (identity.release());
        // Without a service of its own the proxy would send its requests through the application's
        // service and not the rig's.
        proxy->VsetService (rig->service.get());
        // A boot ID of 0 leaves the proxy without a cached definition.
        if (bootID != 0)
            proxy->VsetDeviceDefinitionCache (firmwareTestDefinition (bootID));
        return proxy;
    }

    /** Waits until a request sent after the last one was answered, so that every
        request sent without waiting for its reply has reached the device. */
    void settle (VMarwenDeviceProxy& proxy)
    {
        // A failed ASSERT leaves only this helper and the calling test runs on. The request made
        // here is recorded by the device as well, so tests look for particular words after it and
        // do not count messages.
        ASSERT_TRUE (proxy.VsetDeviceFlash (true));
    }

    // The mark is an index into the device's record, to be passed as `from`. Two equal marks mean
    // that the device recorded nothing between them.
    size_t mark() const { return rig->device.VgetReceived().size(); }

    std::unique_ptr<Rig> rig;
};

//==============================================================================
// The DSP processor's package: which images go, and what the device is told

TEST_F (VMarwenFirmwareUpgradeTest, ADSPPackageSendsThePartsItsTypeAndTheDeviceAskFor)
{
    // The last three fields are what the device should see: the uploads in order, the value of the
    // SetStr request and the value of the Run request, with "-" for a request that must not come.
    struct Case
    {
        const char* what;
        int upgradeType;
        const char* deviceVersion;
        const char* deviceMainBoard;
        std::vector<std::string> uploads;
        std::string upgradeSet;
        std::string run;
    };
    const std::string cpu = "UploadFile /root/tmp/Firmware.zip", mainBoard = "UploadFile /root/tmp/board/mainboard.vfw";
    // Type 2 uploads the CPU image and adds the main board when the device's is older but not too
    // old: "4.2-1.0" equals the package's "4.2", "4.1" is upgraded, "4.0" is left alone. SetStr
    // then carries "1" for the CPU alone or "2" for both. Type 0 never sends the CPU image, and
    // reports "0" even when nothing was uploaded. Firmware 4.0.9 gets a Run request with the
    // archive's path in place of SetStr.
    const Case cases[] = {
        { "type 2, main board as in the package", 2, "4.1.0", "4.2-1.0", { cpu }, "1", "-" },
        { "type 2, older main board", 2, "4.1.0", "4.1", { cpu, mainBoard }, "2", "-" },
        { "type 2, main board too old for network upgrades", 2, "4.1.0", "4.0", { cpu }, "1", "-" },
        { "type 2 on firmware below 4.1.0", 2, "4.0.9", "4.1", { cpu, mainBoard }, "-", "/root/tmp/Firmware.zip" },
        { "type 0, older main board", 0, "4.2.0", "4.1", { mainBoard }, "0", "-" },
        { "type 0, main board as in the package", 0, "4.2.0", "4.2", {}, "0", "-" },
        { "type 1", 1, "4.1.0", "4.1", { cpu }, "1", "-" },
    };

    Files::Package contents;
    contents.mainBoardVersion = "4.2";
    contents.mainBoard = Files::pattern (3000, 5);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case needs a new proxy, because the versions sit in its identity and a finished
        // package upload leaves its loading flag set.
        auto proxy = make<VMarwenDSPDeviceProxy> (0x5021, c.deviceVersion, c.deviceMainBoard);
        auto firmware = Files::loadPackage (0x5021, contents, c.upgradeType);
        const auto from = mark();
        // Command 23 is the network upgrade. The var shares ownership of the reference-counted
        // firmware, so the image can still be read for the comparisons below.
        ASSERT_TRUE (proxy->VperformRemoteCommand (23, { juce::var (firmware.get()) }));
        settle (*proxy);

        std::vector<std::string> uploads;
        // Only entries that begin with "UploadFile" are kept, which drops the other requests of
        // the upgrade and the one sent by settle.
        for (auto& line : firmwareSummaries (rig->device, from))
            if (line.rfind ("UploadFile", 0) == 0)
                uploads.push_back (line);
        EXPECT_EQ (uploads, c.uploads);
        EXPECT_EQ (firmwareRunValue (rig->device, "SetStr", from), c.upgradeSet);
        EXPECT_EQ (firmwareRunValue (rig->device, "Run", from), c.run);
        EXPECT_TRUE (proxy->VisLoading()) << "the device installs and restarts; its next value read clears the flag";
        // The case without uploads must be excluded first, since front() and back() need an
        // element. The CPU image is expected first and the main board last. With the CPU alone
        // both are the same entry, and only the first comparison runs. All cases use one device
        // and the same main board image, so it is the upload list that shows an image went in this
        // case.
        if (! c.uploads.empty() && c.uploads.front() == cpu)
            EXPECT_EQ (rig->device.VgetFile ("/root/tmp/Firmware.zip"), asString (firmware->VgetImage()));
        if (! c.uploads.empty() && c.uploads.back() == mainBoard)
            EXPECT_EQ (rig->device.VgetFile ("/root/tmp/board/mainboard.vfw"), asString (contents.mainBoard));
    }
}

// A card image and the images of all cards come from files of their own; a device
// below "4.1.0" is then told nothing (no CPU image went), and an empty image is
// refused before anything is sent.
TEST_F (VMarwenFirmwareUpgradeTest, CardImagesGoToTheirFilesAndAnEmptyOneIsRefusedBeforeAnythingIsSent)
{
    const auto cards = Files::writeFile ("cards.zip", Files::pattern (5000, 9));
    struct Case
    {
        const char* what;
        int upgradeType;
        const char* deviceVersion;
        const char* path;
        std::string upgradeSet;
    };
    // The upgrade type decides the file, type 3 for one card and type 7 for all cards, and SetStr
    // repeats that type.
    const Case cases[] = {
        { "one card on old firmware", 3, "4.0.0", "/root/tmp/board/io-fp.vfw", "-" },
        { "one card", 3, "4.1.0", "/root/tmp/board/io-fp.vfw", "3" },
        { "all cards", 7, "4.1.0", "/root/tmp/board/io.zip", "7" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto proxy = make<VMarwenDSPDeviceProxy> (0x5021, c.deviceVersion, "4.1");
        VMarwenFirmware::Ptr firmware (new VMarwenFirmware());
        juce::String error;
        // Type 7 reads the file as a raw image with its selection, and every other case loads it
        // as component 3. A row with another type would need a branch of its own here.
        ASSERT_TRUE (c.upgradeType == 7 ? firmware->VreadRawFirmwareFile (4, cards, 7, error)
                                        : firmware->VloadComponentFirmwareFile (3, cards));
        const auto from = mark();
        ASSERT_TRUE (proxy->VperformRemoteCommand (23, { juce::var (firmware.get()) }));
        settle (*proxy);
        EXPECT_EQ (rig->device.VgetFile (c.path), asString (Files::pattern (5000, 9)));
        EXPECT_EQ (firmwareRunValue (rig->device, "SetStr", from), c.upgradeSet);
        // Run stays away for the old firmware as well, unlike in the package test, where a device
        // at 4.0.9 that took a CPU image was started with Run.
        EXPECT_EQ (firmwareRunValue (rig->device, "Run", from), "-");
    }

    VLogCapture log;
    auto proxy = make<VMarwenDSPDeviceProxy> (0x5021, "4.1.0", "4.1");
    // The selection says all cards but no image was loaded, so the refusal comes from the empty
    // buffer and not from an unknown type.
    VMarwenFirmware::Ptr empty (new VMarwenFirmware());
    empty->VsetComponentSelection (7);
    const auto from = mark();
    EXPECT_FALSE (proxy->VperformRemoteCommand (23, { juce::var (empty.get()) }));
    // Equal marks show that the refusal came before any upload.
    EXPECT_EQ (mark(), from);
    EXPECT_FALSE (proxy->VisLoading());
    EXPECT_TRUE (log.errors().contains ("VMarwenDSPDeviceProxy::vloadDeviceFirmware: Invalid All IO card firmware buffer size!"));
}

// A read back that differs names the position and both bytes, and nothing is started.
TEST_F (VMarwenFirmwareUpgradeTest, AReadBackThatDiffersStopsBeforeTheDeviceIsToldAnything)
{
    VLogCapture log;
    // The upload itself succeeds. Only the byte at index 10 comes back changed when the file is
    // read again, with all its bits inverted, as the expected message below shows.
    rig->device.VsetFileReadFault ("/root/tmp/Firmware.zip", 10);
    // A device at 4.0.0 is one that a good upload would start with Run, so the missing Run request
    // is what shows that the upgrade stopped.
    auto proxy = make<VMarwenDSPDeviceProxy> (0x5021, "4.0.0", "4.1");
    Files::Package contents;
    contents.mainBoardVersion = "4.1";
    contents.mainBoard = Files::pattern (100, 1);
    auto firmware = Files::loadPackage (0x5021, contents, 1);
    // The index must be the one given to the read fault above, as the log line names this byte and
    // its inverse.
    const auto sent = (uint8_t) firmware->VgetImage()[10];
    const auto from = mark();
    EXPECT_FALSE (proxy->VperformRemoteCommand (23, { juce::var (firmware.get()) }));
    settle (*proxy);
    EXPECT_EQ (firmwareRunValue (rig->device, "Run", from), "-");
    EXPECT_EQ (firmwareRunValue (rig->device, "SetStr", from), "-");
    EXPECT_FALSE (proxy->VisLoading());
    // The inverted byte is cast back to eight bits before printing: a sent 3 is expected back as
    // 252, where the promoted int would print -4. The whole line is compared, so its wording must
    // equal the logged text exactly.
    EXPECT_TRUE (log.errors().contains ("VMarwenDSPDeviceProxy::vloadDeviceFirmware: CPU FW Validation error at positoin :10 value:"
                                        + juce::String ((int) sent) + " device value:" + juce::String ((int) (uint8_t) ~sent)))
        << log.errors().joinIntoString ("\n");
}

//==============================================================================
// The archive upload of every first-line proxy

// An archive of 3 MiB goes as three pieces of 1 MiB, each after the device's answer to
// the one before; it is read back whole and then started, and the loading flag ends
// with the upload. A touch controller keeps its archive elsewhere.
TEST_F (VMarwenFirmwareUpgradeTest, AnArchiveGoesInPiecesOfOneMebibyteThenRuns)
{
    struct Case
    {
        const char* what;
        bool touchController;
        size_t size;
        const char* path;
    };
    const Case cases[] = {
        { "processor", false, (size_t) 3 * 1048576, "/root/tmp/Firmware.zip" },
        { "touch controller", true, 1000, "/./Firmware.zip" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::unique_ptr<VMarwenDeviceProxy> proxy;
        if (c.touchController)
            proxy = make<VQuenbyDeviceProxy> (0x3020, "2.0.0", "1.0");
        else
            proxy = make<VMarwenDSPDeviceProxy> (0x5021, "4.1.0", "4.1");
        // A plain archive object of kind 3 takes the archive path even on a DSP proxy, which
        // handles a component package differently.
        VPeloraFirmware::Ptr archive (new VPeloraFirmware());
        juce::String error;
        ASSERT_TRUE (archive->VloadFirmwareFile (3, Files::writeFile ("archive.zip", Files::pattern (c.size, 3)), error));

        const auto from = mark();
        ASSERT_TRUE (proxy->VperformRemoteCommand (23, { juce::var (archive.get()) }));
        settle (*proxy);
        // Here the flag is already clear, whereas after a component package it stays set until the
        // device's next value read.
        EXPECT_FALSE (proxy->VisLoading());
        EXPECT_EQ (rig->device.VgetFile (c.path), asString (archive->VgetImage()));
        // Run carries the same path for both devices, although the touch controller's archive is
        // stored under another one.
        EXPECT_EQ (firmwareRunValue (rig->device, "Run", from), "/root/tmp/Firmware.zip");

        // Collects the text between the brackets of each upload: first byte, end and total size.
        // The end is exclusive, so the end of one piece is the start of the next.
        std::vector<std::string> ranges;
        const auto all = rig->device.VgetReceived();
        for (size_t i = from; i < all.size(); ++i)
        {
            if (Device::VgetWord (all[i].bytes) != "UploadFile")
                continue;
            const auto open = all[i].bytes.find ('['), close = all[i].bytes.find (']');
            ranges.push_back (all[i].bytes.substr (open + 1, close - open - 1));
            EXPECT_EQ (all[i].unreadAtReply, 0u) << "a piece went before the device answered the one before";
        }
        // 3 times 1048576 is 3145728 bytes, which fills three pieces exactly and leaves no short
        // one at the end. The 1000 bytes of the other case fit in one piece, so only the count is
        // checked.
        if (c.size > 1048576)
            EXPECT_EQ (ranges, (std::vector<std::string> { "0 1048576 3145728", "1048576 2097152 3145728",
                                                          "2097152 3145728 3145728" }));
        else
            EXPECT_EQ (ranges.size(), 1u);
    }
}

// Two objects must be refused without a message to the device: an archive of kind 2, where the
// proxy takes kind 3, and an object that is no firmware at all.
TEST_F (VMarwenFirmwareUpgradeTest, AnArchiveOfAnotherKindOrNoFirmwareObjectIsRefused)
{
    VLogCapture log;
    auto proxy = make<VMarwenDSPDeviceProxy> (0x5021, "4.1.0", "4.1");
    VPeloraFirmware::Ptr secondLine (new VPeloraFirmware());
    juce::String error;
    ASSERT_TRUE (secondLine->VloadFirmwareFile (2, Files::writeFile ("other.zip", Files::pattern (100, 1)), error));
    const auto from = mark();
    EXPECT_FALSE (proxy->VperformRemoteCommand (23, { juce::var (secondLine.get()) }));
    // The var holds the only reference to the new object and frees it after the call.
    EXPECT_FALSE (proxy->VperformRemoteCommand (23, { juce::var (new VPeloraNetworkConfig()) }));
    EXPECT_EQ (mark(), from);
    EXPECT_TRUE (log.errors().contains ("VMarwenDeviceProxy::vloadDeviceFirmware: Invalid firmware type."));
}

//==============================================================================
// Wall panels and wall-panel I/O devices

TEST_F (VMarwenFirmwareUpgradeTest, AWallPanelTakesTheMainBoardImageOnlyWhenItsVersionDiffers)
{
    // `kind` is the value expected in the SetStr request: "1" when the CPU image went alone, "2"
    // when the main board went with it.
    struct Case
    {
        const char* what;
        const char* deviceMainVersion;
        std::vector<std::string> uploads;
        std::string kind;
    };
    const std::string cpu = "UploadFile /root/tmp/Firmware.zip", mainBoard = "UploadFile /root/tmp/board/mainboard.vfw";
    // An empty version counts as different, so a panel that reports none is sent the main board
    // image too.
    const Case cases[] = {
        { "main board as in the package", "3.1", { cpu }, "1" },
        { "older main board", "3.0", { cpu, mainBoard }, "2" },
        { "no main-board version reported", "", { cpu, mainBoard }, "2" },
    };
    Files::Package contents;
    contents.mainBoardVersion = "3.1";
    contents.mainBoard = Files::pattern (2000, 4);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto proxy = make<VQDPDorinDeviceProxy> (0x6120, "1.0.6", c.deviceMainVersion);
        auto firmware = Files::loadPackage (0x6120, contents, 2);
        const auto from = mark();
        ASSERT_TRUE (proxy->VperformRemoteCommand (23, { juce::var (firmware.get()) }));
        settle (*proxy);
        std::vector<std::string> uploads;
        for (auto& line : firmwareSummaries (rig->device, from))
            if (line.rfind ("UploadFile", 0) == 0)
                uploads.push_back (line);
        EXPECT_EQ (uploads, c.uploads);
        EXPECT_EQ (firmwareRunValue (rig->device, "SetStr", from), c.kind);
        EXPECT_EQ (firmwareRunValue (rig->device, "Run", from), "-");
        EXPECT_TRUE (proxy->VisLoading());
    }

    // USB command 24 with anything but a first-line firmware object is no work; an
    // archive of another kind goes the archive way.
    auto proxy = make<VQDPDorinDeviceProxy> (0x6120, "1.0.6", "3.1");
    // Taken after the loop, so that the comparison below covers the two USB commands alone.
    const auto from = mark();
    EXPECT_TRUE (proxy->VperformRemoteCommand (24, { juce::var (new VPeloraNetworkConfig()) }));
    VPeloraFirmware::Ptr image (new VPeloraFirmware());
    juce::String error;
    ASSERT_TRUE (image->VloadFirmwareFile (1, Files::writeFile ("image.img", Files::pattern (300, 2)), error));
    // Both commands answer true though the network device records nothing, so true from command 24
    // does not mean that something was sent to it.
    EXPECT_TRUE (proxy->VperformRemoteCommand (24, { juce::var (image.get()) }));
    EXPECT_EQ (mark(), from);
    EXPECT_FALSE (proxy->VisUSBLoading());
}

TEST_F (VMarwenFirmwareUpgradeTest, AWallPanelIODeviceUpgradesWhatDiffersAndSkipsAMissingFrontPanelImage)
{
    // The library is one object shared by the whole process, so it is emptied before loading and
    // again at the end of the test.
    auto& definitions = VDefinitionLibraryManager::VgetInstance();
    definitions.VclearAllLibraries();
    ASSERT_TRUE (definitions.VloadAllDefinitions());

    struct Case
    {
        const char* what;
        const char* deviceMainVersion;
        juce::String frontPanelEntry;
        std::vector<std::string> uploads;
        std::string kind;
        bool skipLine;
    };
    const std::string cpu = "UploadFile /root/tmp/Firmware.zip", mainBoard = "UploadFile /root/tmp/board/mainboard.vfw",
                      frontPanel = "UploadFile /root/tmp/board/frontpanel.bin";
    // The kinds add up: "1" is the CPU alone, 2 stands for the main board and 4 for the front
    // panel, so both give "6". In the last case the front panel entry ends in .bin, not .vfw, and
    // is not taken as an image. That part is skipped, the kind falls from "6" to "2" and the
    // upgrade still succeeds.
    const Case cases[] = {
        { "equal versions", "2.0-1.1", "zuv_usb_lpc_v1.1.vfw", { cpu }, "1", false },
        { "newer main board", "1.9-1.1", "zuv_usb_lpc_v1.1.vfw", { cpu, mainBoard }, "2", false },
        { "newer front panel", "2.0-1.0", "zuv_usb_lpc_v1.1.vfw", { cpu, frontPanel }, "4", false },
        { "both newer", "1.9-1.0", "zuv_usb_lpc_v1.1.vfw", { cpu, mainBoard, frontPanel }, "6", false },
        { "newer front panel without its image", "1.9-1.0", "zuv_usb_lpc_v1.1.bin", { cpu, mainBoard }, "2", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new capture for each case keeps a skip line of one case from being found in another.
        VLogCapture log;
        // The fixture's make is not used because this proxy needs the loaded definition of its
        // model, not the small one built for tests.
        auto identity = std::make_unique<VMarwenDeviceID>();
        identity->VcopyFrom (rig->target(), false);
        identity->VsetMainVersion (c.deviceMainVersion);
        identity->VsetModelName ("QDP-IO-USB");
        auto proxy = std::make_unique<VMarwenQDPIODeviceProxy> (identity.release());
        proxy->VsetService (rig->service.get());
        proxy->VsetDeviceDefinitionCache (definitions.VgetSharedDefinition ("QDP-IO-USB"));

        // The package is built anew for each case because the name of its front panel entry
        // changes.
        Files::Package contents;
        contents.mainBoardVersion = "2.0";
        contents.mainBoard = Files::pattern (1500, 6);
        contents.frontPanelEntryName = c.frontPanelEntry;
        contents.frontPanel = Files::pattern (700, 8);
        auto firmware = Files::loadPackage (0x6122, contents, 4);

        const auto from = mark();
        ASSERT_TRUE (proxy->VperformRemoteCommand (23, { juce::var (firmware.get()) }));
        settle (*proxy);
        std::vector<std::string> uploads;
        for (auto& line : firmwareSummaries (rig->device, from))
            if (line.rfind ("UploadFile", 0) == 0)
                uploads.push_back (line);
        EXPECT_EQ (uploads, c.uploads);
        EXPECT_EQ (firmwareRunValue (rig->device, "SetStr", from), c.kind);
        EXPECT_EQ (firmwareRunValue (rig->device, "Run", from), "-");
        // Comparing with the flag checks both directions: the line must be logged in the last case
        // and must be absent in the others.
        EXPECT_EQ (log.errors().contains ("VMarwenQDPIODeviceProxy::vloadDeviceFirmware: Detected new version of FW but no FW file found! Skipping FP upgrade"),
                   c.skipLine);
        if (c.kind == "6")
            EXPECT_EQ (rig->device.VgetFile ("/root/tmp/board/frontpanel.bin"), asString (contents.frontPanel));
    }
    definitions.VclearAllLibraries();
}
