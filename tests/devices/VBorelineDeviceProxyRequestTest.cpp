// The second-line proxy's device operations through the second-line service,
// against a simulated device on loopback.
#include "net/VNetTestSupport.h"
#include "support/VTestFiles.h"

#include "VBorelineDSPRig.h"
#include "devices/boreline/VBorelineDeviceProxy.h"
#include "firmware/VPeloraFirmware.h"
#include "model/identity/VMarwenDeviceID.h"
#include "model/identity/VPeloraNetworkConfig.h"

#include <gtest/gtest.h>

using namespace VBorelineDSPRigs;

namespace
{
/** A firmware object of the type with the image. */
juce::var proxyRequestFirmware (const Bytes& image, int type)
{
    const auto file = juce::File::createTempFile (".fw");
    VTestFiles::Vwrite (file, image.data(), image.size());
    // The var takes the first reference to this raw pointer and with it the ownership. The image
    // must live in the object, because the file is deleted before the proxy asks for it.
    auto* firmware = new VPeloraFirmware();
    juce::String error;
    firmware->VloadFirmwareFile (type, file.getFullPathName(), error);
    file.deleteFile();
    return juce::var (firmware);
}

// A repeatable pattern whose neighbouring bytes differ: 7, 38, 69 and so on, modulo 256. Byte 10
// is 317 - 256 = 61.
Bytes proxyRequestImage (size_t size)
{
    Bytes image (size);
    for (size_t i = 0; i < size; ++i)
        image[i] = (uint8_t) (i * 31 + 7);
    return image;
}
} // namespace

class VBorelineDeviceProxyRequestTest : public VNetworkTest
{
protected:
    void SetUp() override
    {
        VNetworkTest::SetUp();
        rig = std::make_unique<DSPRig>();
        ASSERT_TRUE (rig->listening);
        auto* identity = new VBorelineDeviceID();
        identity->VcopyFrom (rig->target, false);
        proxy = std::make_unique<VBorelineDeviceProxy> (identity);
        proxy->VobjectInitialize();
        proxy->VsetBorelineService (&rig->service());
    }

    void TearDown() override
    {
        // The proxy was given the address of the rig's service, so it goes first.
        proxy.reset();
        rig.reset();
        VNetworkTest::TearDown();
    }

    // Bytes 19 and 20 of a request hold its command. Needs a recorded request, since back() has no
    // meaning on an empty list.
    uint16_t lastCommand() const { return (uint16_t) rigNumber (rig->device.VgetRequests().back(), 19, 2); }
    VBorelineDeviceID& identity() { return *dynamic_cast<VBorelineDeviceID*> (proxy->VgetIdentity()); }

    std::unique_ptr<DSPRig> rig;
    std::unique_ptr<VBorelineDeviceProxy> proxy;
};

TEST_F (VBorelineDeviceProxyRequestTest, RemoteCommandsBecomeTheirDeviceRequests)
{
    VPeloraNetworkConfig::Ptr config (new VPeloraNetworkConfig());
    const uint8_t address[4] = { 10, 1, 2, 3 };
    std::copy (address, address + 4, config->ipAddress);
    std::copy (address, address + 4, config->interfaceIP[1]);
    config->interfaceDHCP[0] = 1;

    // command goes to the proxy; sent lists the request codes that must reach the device for it,
    // in order.
    struct Case
    {
        int command;
        VRemoteArguments arguments;
        std::vector<uint16_t> sent;
    };
    const Case cases[] = {
        { 1, { "Stage" }, { 0x000B } },
        { 2, { true }, { 0x000D } },
        { 3, { false }, { 0x002A } },
        { 4, { "pw" }, { 0x0003 } },
        { 5, { juce::var (config.get()) }, { 0x000C } },
        { 9, {}, { 0x0036 } },
        { 16, {}, { 0x0049 } },
        { 25, {}, { 0x0045, 0x0046 } },
        { 26, { (juce::int64) 0x0A000001 }, { 0x004C } },
        { 27, { true, "Europe/Rome" }, { 0x004D, 0x004F } },
        { 0, {}, { 0x0001 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.command);
        // Counts what earlier rows have sent, so that the comparison takes just the requests of
        // this row.
        const auto before = rig->device.VgetCommands().size();
        EXPECT_TRUE (proxy->VperformRemoteCommand (c.command, c.arguments));
        const auto commands = rig->device.VgetCommands();
        EXPECT_EQ (std::vector<uint16_t> (commands.begin() + (long) before, commands.end()), c.sent);
    }

    const auto requests = rig->device.VgetRequests();
    // Indices count requests, not rows. Command 25 sends two, so the address of command 26 is in
    // request 9 although its row has index 8.
    EXPECT_EQ (requests[1][25], 1) << "flash on";
    EXPECT_EQ (Bytes (requests[4].begin() + 25, requests[4].begin() + 29), Bytes (address, address + 4));
    // Ethernet groups take 13 bytes from offset 25 on: group 0 ends at 37, group 1 has its DHCP
    // byte at 50, group 2 starts at 51. Interface 0 of the configuration goes to group 1 and
    // interface 1 to group 2.
    EXPECT_EQ (requests[4][50], 1) << "the first Dante interface's DHCP flag";
    EXPECT_EQ (Bytes (requests[4].begin() + 51, requests[4].begin() + 55), Bytes (address, address + 4));
    EXPECT_EQ (proxy->VgetTCPTestState(), 2);
    EXPECT_EQ (proxy->VgetSyncState(), 3) << "an erased device holds no design";
    EXPECT_EQ (rigNumber (requests[9], 25, 4), 0x0A000001u);
    EXPECT_EQ ((proxy->VgetStatusFlags() & 0x02), 0u) << "the device clock is within tolerance";
    // The reset also went by UDP.
    const auto datagram = rig->rig.device.Vreceive (2000);
    // A shorter datagram would let rigNumber read past its end; 26 bytes is a command frame
    // without data.
    ASSERT_GE (datagram.size(), 26u);
    EXPECT_EQ (rigNumber (datagram, 19, 2), 0x0001u);

    // A refused TCP test ends in state 3.
    rig->device.VfailCommand (0x0036, 2);
    EXPECT_FALSE (proxy->VperformRemoteCommand (9, {}));
    EXPECT_EQ (proxy->VgetTCPTestState(), 3);
}

// The network firmware load: each segment size by type, the image read back and
// compared, the run request only after a clean comparison.
TEST_F (VBorelineDeviceProxyRequestTest, FirmwareIsLoadedReadBackAndComparedBeforeItRuns)
{
    const auto zip = proxyRequestImage (5000);
    ASSERT_TRUE (proxy->VperformRemoteCommand (23, { proxyRequestFirmware (zip, 2) }));
    EXPECT_EQ (rig->device.VgetFirmware(), zip);
    std::vector<uint32_t> segments;
    for (auto& request : rig->device.VgetRequests())
        if (rigNumber (request, 19, 2) == 0x0024)
            segments.push_back (rigNumber (request, 1, 2) - 24);
    // The length field counts 24 bytes besides the data, hence the subtraction; 5000 bytes split
    // into 4096 and 904.
    EXPECT_EQ (segments, (std::vector<uint32_t> { 4096, 904 }));
    const auto commands = rig->device.VgetCommands();
    EXPECT_EQ (std::count (commands.begin(), commands.end(), (uint16_t) 0x0023), 2);
    // The run request may reach the device after the command has returned, so its arrival is
    // awaited.
    EXPECT_TRUE (VwaitUntil ([&] { return lastCommand() == 0x0029; }));
    EXPECT_TRUE (identity().VisUpgrading());
    EXPECT_FALSE (proxy->VisLoading());

    // A device byte that differs: logged with both bytes, and nothing runs.
    identity().VsetUpgrading (false);
    // 0xEE is the 238 of the log line; the image itself has 61 at that position, so the two
    // differ.
    rig->device.VcorruptFirmwareRead (10, 0xEE);
    const auto image = proxyRequestImage (1300);
    EXPECT_FALSE (proxy->VperformRemoteCommand (23, { proxyRequestFirmware (image, 1) }));
    EXPECT_EQ (VcountInLog ("VBorelineDeviceProxy::vloadDeviceFirmware: Validation error at positoin :10 value:"
                            + juce::String ((int) image[10]) + " device value:238"),
               1);
    EXPECT_EQ (lastCommand(), 0x0025);
    // The flag was cleared before this load, so false here shows that the failed load did not set
    // it.
    EXPECT_FALSE (identity().VisUpgrading());
    EXPECT_FALSE (proxy->VisLoading());
    // The request list still holds the first load, so its two segments come before the new ones:
    // 1300 is 512 + 512 + 276.
    segments.clear();
    for (auto& request : rig->device.VgetRequests())
        if (rigNumber (request, 19, 2) == 0x0024)
            segments.push_back (rigNumber (request, 1, 2) - 24);
    EXPECT_EQ (segments, (std::vector<uint32_t> { 4096, 904, 512, 512, 276 })) << "an image goes in 512-byte segments";

    // An Android package goes whole in one extended message.
    const auto package = proxyRequestImage (3000);
    ASSERT_TRUE (proxy->VperformRemoteCommand (23, { proxyRequestFirmware (package, 3) }));
    const auto extended = rig->device.VgetRequests().back();
    // In an extended message the two command bytes are followed by a four-byte length, so the name
    // starts at 25.
    EXPECT_EQ (rigNumber (extended, 19, 2), 0x8204u);
    EXPECT_EQ (std::string (extended.begin() + 25, extended.begin() + 39), "AndroidApp.zip");
    EXPECT_TRUE (identity().VisUpgrading());

    // A package too small to be one is refused, as is a proxy of another line.
    EXPECT_FALSE (proxy->VperformRemoteCommand (23, { proxyRequestFirmware (proxyRequestImage (13), 3) }));
    EXPECT_EQ (VcountInLog ("VBorelineDeviceProxy::vloadAndroidDeviceFirmware: Invalid buffer size!"), 1);
    // The proxy is the same class; the type of its identity is what makes the load refuse.
    VBorelineDeviceProxy firstLine (new VMarwenDeviceID());
    firstLine.VsetBorelineService (&rig->service());
    EXPECT_FALSE (firstLine.VperformRemoteCommand (23, { proxyRequestFirmware (zip, 2) }));
    EXPECT_EQ (VcountInLog ("VBorelineDeviceProxy::vloadDeviceFirmware: Invalid Device ID object"), 1);
}
