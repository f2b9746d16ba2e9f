#include "VProxyTestSupport.h"
#include "support/VTestFiles.h"
#include "VSerialTestClock.h"

#include "devices/boreline/VBorelineDeviceProxy.h"
#include "firmware/VPeloraFirmware.h"
#include "model/identity/VBorelineDeviceID.h"
#include "peers/VSimulatedBorelineUSBDevice.h"
#include "support/VLogCapture.h"
#include "support/VTimeBound.h"
#include "texts/VTextTables.h"

namespace
{
/** A USB image: `lines` lines of 40 hex characters (38 data, 2 check), then the
    trailer naming them and the command bytes A5 5A. */
juce::MemoryBlock borelineUSBImage (int lines)
{
    juce::String text;
    for (int line = 0; line < lines; ++line)
    {
        for (int i = 0; i < 38; ++i)
            text << juce::String::toHexString ((line * 38 + i) % 16).toUpperCase();
        text << "00";
    }
    text << juce::String::toHexString (lines).paddedLeft ('0', 4) << "0028" << "A5" << "5A" << "00";
    return juce::MemoryBlock (text.toRawUTF8(), (size_t) text.getNumBytesAsUTF8());
}

/** A type-1 firmware object with the image and port. */
juce::var borelineUSBFirmware (const juce::MemoryBlock& image, const juce::String& port, int type = 1)
{
    const auto file = juce::File::createTempFile (".img");
    VTestFiles::Vwrite (file, image.getData(), image.getSize());
    auto* firmware = new VPeloraFirmware();
    juce::String error;
    firmware->VloadFirmwareFile (type, file.getFullPathName(), error);
    file.deleteFile();
    firmware->VsetSerialPortName (port);
    return juce::var (firmware);
}
} // namespace

class VBorelineUSBUpgradeTest : public VProxyTest
{
protected:
    void SetUp() override
    {
        VProxyTest::SetUp();
        auto* identity = new VBorelineDeviceID();
        identity->VsetID (0x0011223344AAull);
        proxy = std::make_unique<VBorelineDeviceProxy> (identity);
        proxy->VobjectInitialize();
        // Cycles slow enough that the device's first second is a real tenth.
        clock = std::make_shared<VSerialTestClock> (*proxy, std::chrono::microseconds (2000));
        proxy->VsetSerialClock (clock);
    }

    void TearDown() override
    {
        proxy.reset();
        VProxyTest::TearDown();
    }

    bool runBounded (const juce::var& firmware)
    {
        bool result = false;
        VrunWithinTimeBound ("second-line USB upgrade", [&] { result = proxy->VprocessRemoteCommand (1, 24, firmware); });
        return result;
    }

    std::unique_ptr<VBorelineDeviceProxy> proxy;
    std::shared_ptr<VSerialTestClock> clock;
};

TEST_F (VBorelineUSBUpgradeTest, DeviceThatIsUpGetsTheStartCommandAndEveryBlock)
{
    struct Case
    {
        const char* what;
        int silentMs;
        bool powerCyclePrompt;
    };
    const Case cases[] = {
        { "answers within the first second", 0, false },
        { "answers only after a power cycle", 3000, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clock->clear();
        // The device's silence runs on the upgrade's own clock, however slow the machine.
        VSimulatedBorelineUSBDevice device (40, c.silentMs, [this] { return clock->VgetMilliseconds(); });
        ASSERT_TRUE (device.VisReady());
        const auto image = borelineUSBImage (3);
        const auto firmware = borelineUSBFirmware (image, device.VgetPortPath());

        EXPECT_TRUE (runBounded (firmware));
        EXPECT_EQ (device.VgetStartCommand(), std::vector<uint8_t> ({ 0x02, 0xA5, 0x5A, 0x03 }));
        EXPECT_EQ (device.VgetBlocksReceived(), 3);
        // The blocks are the image's lines after the model names were written (and
        // their check characters recomputed); the trailer is not sent.
        const auto sent = device.VgetBlockBytes();
        const auto& loaded = dynamic_cast<VPeloraFirmware*> (firmware.getObject())->VgetImage();
        ASSERT_EQ (sent.size(), 120u);
        EXPECT_EQ (std::memcmp (sent.data(), loaded.getData(), 120), 0);
        EXPECT_EQ (proxy->VgetUSBStatusText(), VUtility::VgetMessageText (253));
        EXPECT_EQ (proxy->VgetUSBProgress(), 1.0);
        EXPECT_EQ (clock->statusHistory.contains (VUtility::VgetMessageText (250)), c.powerCyclePrompt);
        EXPECT_EQ (clock->statusHistory.contains (VUtility::VgetMessageText (251)), c.powerCyclePrompt);
        EXPECT_FALSE (proxy->VisUSBLoading());
        EXPECT_EQ (device.VcountPortDescriptors(), 0);
    }
}

TEST_F (VBorelineUSBUpgradeTest, ImagesWhoseTrailerDescribesMoreThanTheyHoldAreRefused)
{
    VLogCapture log;
    VSimulatedSerialDevice device;
    device.Vstart();
    auto image = borelineUSBImage (3);
    // The trailer now claims 4 lines of 40 characters: more than the image holds.
    image[image.getSize() - 14 + 3] = '4';
    const auto before = image;
    const auto firmware = borelineUSBFirmware (image, device.VgetPortPath());
    EXPECT_FALSE (proxy->VprocessRemoteCommand (1, 24, firmware));
    EXPECT_TRUE (log.contains ("VBorelineDeviceProxy::vloadDeviceUSBFirmware: Invalid buffer size or invalid buffer data!"));
    EXPECT_EQ (dynamic_cast<VPeloraFirmware*> (firmware.getObject())->VgetImage(), before);
    juce::Thread::sleep (20);
    EXPECT_EQ (device.VgetReceivedCount(), 0u);

    // A zip firmware does nothing.
    EXPECT_FALSE (proxy->VprocessRemoteCommand (1, 24, borelineUSBFirmware (borelineUSBImage (3), device.VgetPortPath(), 2)));
    EXPECT_EQ (device.VgetReceivedCount(), 0u);
}

// The guard every USB load runs in marks the device upgrading for the load and
// releases both that mark and the loading flag however the load ends: a load that
// throws (the port failing to open, say) must not refuse every later one.
TEST_F (VBorelineUSBUpgradeTest, ALoadThatThrowsLeavesNoLoadInProgress)
{
    struct GuardProbe : VBorelineDeviceProxy
    {
        using VBorelineDeviceProxy::VBorelineDeviceProxy;
        using VBorelineDeviceProxy::vrunUSBLoad;
    };
    auto* identity = new VBorelineDeviceID();
    identity->VsetID (0x0011223344ABull);
    GuardProbe probe (identity);

    bool upgradingDuringLoad = false, loadingDuringLoad = false;
    EXPECT_THROW (probe.vrunUSBLoad ("GuardProbe", nullptr, [&]() -> bool
    {
        upgradingDuringLoad = identity->VisUpgrading();
        loadingDuringLoad = probe.VisUSBLoading();
        throw std::runtime_error ("port failed");
    }), std::runtime_error);
    EXPECT_TRUE (upgradingDuringLoad);
    EXPECT_TRUE (loadingDuringLoad);
    EXPECT_FALSE (identity->VisUpgrading());
    EXPECT_FALSE (probe.VisUSBLoading());

    VLogCapture log;
    bool ran = false;
    EXPECT_TRUE (probe.vrunUSBLoad ("GuardProbe", nullptr, [&] { return ran = true; }));
    EXPECT_TRUE (ran);
    EXPECT_FALSE (log.contains ("GuardProbe: Loading already in progress! Abort!"));

    // A failing check refuses the load before the flag or the mark is taken.
    ran = false;
    EXPECT_FALSE (probe.vrunUSBLoad ("GuardProbe", [] { return false; }, [&] { return ran = true; }));
    EXPECT_FALSE (ran);
    EXPECT_FALSE (probe.VisUSBLoading());
}
