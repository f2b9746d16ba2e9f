/*
 * Runs the serial recovery procedures of a VMarwenDeviceProxy against simulated boot loaders and
 * serial consoles, and compares what reached the peer with what the proxy reports. The fixture
 * builds a fresh proxy for each test and attaches a test clock, which records pauses and status
 * texts, and a recorder for the action letters. A test typically starts the peer, runs a procedure
 * on its port path through runBounded, then checks the bytes, status text, progress, letters and
 * that no descriptor of the port stays open. Letters travel through the message loop, so they are
 * fetched with letters() and not read straight from the recorder.
 */
#include "VProxyTestSupport.h"

#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/boreline/VMarwenSerialExchange.h"
#include "firmware/VMarwenRecoveryFirmware.h"
#include "net/VNetTestSupport.h"
#include "net/VNetworkClock.h"
#include "peers/VSimulatedMarwenBootLoader.h"
#include "support/VLogCapture.h"
#include "support/VTimeBound.h"
#include "VSerialTestClock.h"
#include "texts/VTextTables.h"

#include <chrono>
#include <thread>

namespace
{
// Looks the expected text up by number, so a reworded message does not break the tests. One test
// below pins the wording of 310, because a lookup that gave the same text for all numbers would
// satisfy the other checks.
juce::String usbMessage (int number)
{
    return VUtility::VgetMessageText (number);
}

// Copies the bytes by range, so a zero byte would not cut the text short, and lets a failed
// comparison print readable text.
std::string usbBytesText (const std::vector<uint8_t>& bytes)
{
    return std::string (bytes.begin(), bytes.end());
}

// 32 x 1024 x 1024 bytes. It divides evenly into 2048 blocks of 16384 or 4096 blocks of 8192, and
// the block counts expected below depend on that.
constexpr size_t usbFlashSize = 33554432;
} // namespace

/** The action letters a proxy sent, in order. */
struct VUSBRecoveryLetterRecorder : juce::ActionListener
{
    // Runs when the message loop delivers a letter, not at the moment the proxy sends it.
    void actionListenerCallback (const juce::String& m) override { letters.add (m); }
    // Keeps growing over a whole test; tests that run several cases clear it before each one.
    juce::StringArray letters;
};

// Owns the proxy under test together with the clock and recorder attached to it, and offers the
// bounded run and the firmware images that the tests share.
class VMarwenUSBRecoveryTest : public VProxyTest
{
protected:
    void SetUp() override
    {
        VProxyTest::SetUp();
        // release() gives up the identity, so from here on the test no longer frees it.
        proxy = std::make_unique<VMarwenDeviceProxy> (firstLineIdentity (0x001122334466ull, "Rack").release());
        proxy->VobjectInitialize();
        clock = std::make_shared<VSerialTestClock> (*proxy);
        proxy->VsetSerialClock (clock);
        // Added after initialisation, so the recorder holds only letters sent from here on.
        proxy->addActionListener (&recorder);
    }

    void TearDown() override
    {
        // The proxy goes first and by hand: members are destroyed in reverse order of declaration,
        // which would otherwise end the recorder while the proxy still had it as a listener.
        proxy->removeActionListener (&recorder);
        proxy.reset();
        VProxyTest::TearDown();
    }

    /** The letters the run sent, once they reached the message thread. */
    juce::StringArray letters()
    {
        // Sent letters wait in the message queue until the loop runs. The result is a copy, so
        // clearing the recorder afterwards does not change it.
        VTestEnvironment::VrunMessageLoop (30);
        return recorder.letters;
    }

    /** Runs the work and fails instead of hanging: after the bound the USB abort
        request ends any run that still waits. */
    bool runBounded (const std::function<bool()>& work, int boundMs = 600000)
    {
        // Written by the work and read only after the time-bound call has returned.
        bool result = false;
        std::atomic<bool> done { false };
        // Polls every 5 ms, so it notices a finished run quickly. The abort only asks the run to
        // end; the work itself still has to return.
        std::thread watchdog ([&] {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) boundMs;
            while (! done && juce::Time::getMillisecondCounter() < end)
                juce::Thread::sleep (5);
            if (! done)
            {
                ADD_FAILURE() << "the serial run did not end in time";
                proxy->VrequestUSBAbort();
            }
        });
        // The outer bound is 60 seconds longer than the watchdog's, which leaves an aborted run
        // time to unwind: the default 600000 ms gives 660 s here, and 20000 ms gives 80 s.
        VrunWithinTimeBound ("serial run", [&] { result = work(); }, std::chrono::seconds (boundMs / 1000 + 60));
        // Must be set before the join, or the watchdog would sit out its full bound and report a
        // failure. The join must come before the return because the watchdog uses these locals by
        // reference.
        done = true;
        watchdog.join();
        return result;
    }

    // Image that yields exactly `pieces` pieces of 4098 bytes. With 4 it is 4 x 4098 + 256 = 16648
    // bytes, and (16648 - 256) / 4096 rounds down to 4; the two extra bytes per piece are too few
    // to add another piece at the sizes used here.
    static juce::MemoryBlock mainImage (int pieces)
    {
        juce::MemoryBlock image ((size_t) pieces * 4098 + 256);
        // The pattern repeats every 256 bytes while a piece is 16 x 256 + 2 bytes long, so each
        // piece starts 14 higher than the one before: 0, 14, 28, 42. A piece sent from the wrong
        // offset therefore does not match.
        for (size_t i = 0; i < image.getSize(); ++i)
            image[i] = (char) (i * 7);
        return image;
    }

    /** 32 MiB of erased flash with real data in the first block of `blockSize`. */
    static juce::MemoryBlock flashImage (int blockSize)
    {
        juce::MemoryBlock image (usbFlashSize);
        image.fillWith (0xFF);
        // The fixed seed gives the same block on each run, so its checksum and the block counts
        // are repeatable.
        juce::Random random (42);
        for (int i = 0; i < blockSize; ++i)
            image[(size_t) i] = (char) random.nextInt (256);
        return image;
    }

    // Recreated by SetUp and released by TearDown, so no status or progress carries over between
    // tests.
    std::unique_ptr<VMarwenDeviceProxy> proxy;
    // Shared with the proxy. Tests read its recorded pauses, and the status and progress at each
    // pause, after the run has ended.
    std::shared_ptr<VSerialTestClock> clock;
    VUSBRecoveryLetterRecorder recorder;
};

//==============================================================================
TEST_F (VMarwenUSBRecoveryTest, StandardCRC32IsTheComplementOfTheSharedRegister)
{
    // 0xCBF43926 is the well-known CRC-32 check value for these nine digits. The production code
    // and the simulator are checked separately, so the simulator can later serve as a reference
    // for block trailers.
    EXPECT_EQ (VMarwenSerialExchange::VstandardCRC32 ("123456789", 9), 0xCBF43926u);
    EXPECT_EQ (VSimulatedMarwenBootLoader::VcomputeCRC32 ((const uint8_t*) "123456789", 9), 0xCBF43926u);
}

TEST_F (VMarwenUSBRecoveryTest, MainBoardAndIOImagesGoInExactlyNPieces)
{
    // One row per run: the recovery type, the bytes the loader acknowledges with, and whether the
    // one-second pause is expected.
    struct Case
    {
        int type;
        std::vector<uint8_t> acknowledgement;
        bool pausesAfterSecondPiece;
    };
    const Case cases[] = {
        { 2, { 0x01, 0x02, 0x03, 0x04 }, false },
        { 2, { 0x01, 0x03, 0x04 }, false }, // a byte missing still acknowledges
        { 4, { 0x01, 0x02, 0x03 }, true },
        { 5, { 0x02, 0x03, 0x04 }, false },
    };
    // Also fixes the progress expected at the pause, which is 1/4 = 0.25.
    constexpr int pieces = 4;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        VSimulatedMarwenBootLoader::Options options;
        options.recoveryType = c.type;
        options.acknowledgement = c.acknowledgement;
        VSimulatedMarwenBootLoader loader (options);
        ASSERT_TRUE (loader.VisReady());
        // Recorder and clock belong to the fixture and outlive a loop pass, so the previous row's
        // letters and pauses are dropped here.
        recorder.letters.clear();
        clock->clear();

        const auto image = mainImage (pieces);
        EXPECT_TRUE (runBounded ([&] {
            return proxy->vprocessMarwenUSBMainIOFirmwareUpgrade (c.type, loader.VgetPortPath(), image.getData(),
                                                                  image.getSize(), 0x12, 0x34);
        }));
        // Type 2 sends 3 bytes ahead of the pieces and types 4 and 5 send 5, so the totals are 3 +
        // 16392 = 16395 and 5 + 16392 = 16397.
        EXPECT_TRUE (loader.VwaitForReceived ((c.type == 2 ? 3 : 5) + pieces * 4098, 5000));
        // The wait above ends as soon as enough bytes are in. This delay lets surplus bytes arrive
        // too, so the exact counts below can catch them.
        juce::Thread::sleep (20);
        EXPECT_EQ (loader.VgetPiecesReceived(), pieces);
        EXPECT_EQ (loader.VgetReceivedCount(), (size_t) ((c.type == 2 ? 3 : 5) + pieces * 4098));
        const auto received = loader.VgetReceived();
        // The last 4098 bytes received must be the fourth piece, from offset 12294. This also
        // shows that the image's remaining 256 bytes are not sent.
        EXPECT_EQ (std::memcmp (received.data() + received.size() - 4098, image.begin() + 3 * 4098, 4098), 0);
        EXPECT_EQ (proxy->VgetUSBStatusText(), usbMessage (253));
        EXPECT_EQ (proxy->VgetUSBProgress(), 1.0);
        // Zero means the proxy has closed the port, which a later run on the same port depends on.
        EXPECT_EQ (loader.VcountPortDescriptors(), 0);

        // Type 4 pauses a second after the second piece (progress 1/N then), and no
        // type pauses anywhere else.
        if (c.pausesAfterSecondPiece)
        {
            EXPECT_EQ (clock->pauses, juce::Array<int> ({ 1000 }));
            EXPECT_EQ (clock->progressAtPause, juce::Array<double> ({ 0.25 }));
        }
        else
            EXPECT_TRUE (clock->pauses.isEmpty());

        const auto sent = letters();
        ASSERT_FALSE (sent.isEmpty());
        // A run that succeeds ends with "m" and one that fails or is cancelled ends with "n", so
        // the last letter tells the outcome.
        EXPECT_EQ (sent[sent.size() - 1], "m");
        EXPECT_FALSE (sent.contains ("n"));
    }
}

TEST_F (VMarwenUSBRecoveryTest, MainBoardFailuresEndTheRunWithTheirMessage)
{
    // One row per failure: what the loader answers, after how many pieces, and the message and
    // piece count that must result. The error replies differ only in their last byte, and each
    // leads to its own message.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bootIDReply;
        // Counts the piece that draws the error, so 2 means that two pieces arrive and no third
        // follows. The row that fails at the boot ID uses -1 and never gets as far as a piece.
        int errorAfterPieces;
        std::vector<uint8_t> errorReply;
        int message;
        int piecesSent;
    };
    const Case cases[] = {
        { "CRC error after the second piece", {}, 2, { 0x01, 0x02, 0x03, 0x06 }, 310, 2 },
        { "write error", {}, 1, { 0x01, 0x02, 0x03, 0x05 }, 313, 1 },
        { "SPI error", {}, 1, { 0x01, 0x02, 0x03, 0x07 }, 314, 1 },
        { "no boot ID after the recovery boot", { 0xAA, 0xBB }, -1, {}, 301, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VSimulatedMarwenBootLoader::Options options;
        options.bootIDReply = c.bootIDReply;
        options.errorAfterPieces = c.errorAfterPieces;
        options.errorReply = c.errorReply;
        VSimulatedMarwenBootLoader loader (options);
        recorder.letters.clear();
        clock->clear();

        // Large enough for four pieces, so a run that ignored the error would show up as a higher
        // piece count.
        const auto image = mainImage (4);
        EXPECT_FALSE (runBounded ([&] {
            return proxy->vprocessMarwenUSBMainIOFirmwareUpgrade (2, loader.VgetPortPath(), image.getData(),
                                                                  image.getSize(), 0x12, 0x34);
        }));
        EXPECT_EQ (proxy->VgetUSBStatusText(), usbMessage (c.message));
        EXPECT_EQ (proxy->VgetUSBProgress(), 0.0);
        EXPECT_EQ (loader.VgetPiecesReceived(), c.piecesSent);
        EXPECT_EQ (loader.VcountPortDescriptors(), 0);
        // At once, not after the step's four-minute limit.
        EXPECT_LT (clock->now.load(), 60000);
        // "n" must come last, after any letters sent while the run was still going.
        const auto sent = letters();
        ASSERT_FALSE (sent.isEmpty());
        EXPECT_EQ (sent[sent.size() - 1], "n");
    }
    EXPECT_EQ (usbMessage (310), "CRC Check error. Abort.");
}

TEST_F (VMarwenUSBRecoveryTest, ImagesShorterThanTheirProcedureReadsAreRefusedBeforeThePortOpens)
{
    // Set up before the calls because a refusal leaves its trace only in the log: status text and
    // letters stay empty.
    VLogCapture log;
    VSimulatedSerialDevice peer;
    peer.Vstart();
    const auto port = peer.VgetPortPath();
    // 100 bytes is less than the 256 subtracted before pieces are counted, and the flash image is
    // a single byte short. The program is long enough, so the CPU board call below can fail only
    // over its flash image.
    juce::MemoryBlock small (100), nearlyFlash (usbFlashSize - 1), program (64);
    // N = (size - 256) / 4096 pieces of 4098 bytes: from 129 pieces on they no longer
    // fit in N x 4096 + 256 bytes.
    juce::MemoryBlock piecesTooLong (200 * 4096 + 256);

    EXPECT_FALSE (proxy->vprocessMarwenUSBMainIOFirmwareUpgrade (2, port, small.getData(), small.getSize(), 0, 0));
    // 200 pieces would read 200 x 4098 = 819600 bytes, but the image has 819456, which is 144 too
    // few.
    EXPECT_FALSE (proxy->vprocessMarwenUSBMainIOFirmwareUpgrade (4, port, piecesTooLong.getData(), piecesTooLong.getSize(), 0, 0));
    EXPECT_FALSE (proxy->vprocessMarwenUSBPanelFirmwareUpgrade (port, nearlyFlash.getData(), nearlyFlash.getSize()));
    EXPECT_FALSE (proxy->vprocessMarwenUSBDSPFirmwareUpgrade (port, program.getData(), program.getSize(),
                                                             nearlyFlash.getData(), nearlyFlash.getSize()));
    // 5 and 9 lie just outside the accepted boot types 6 to 8. The third call has a valid type, so
    // it is refused for its empty port name.
    EXPECT_FALSE (proxy->vbootDeviceIntoRecoveryMode (port, 5));
    EXPECT_FALSE (proxy->vbootDeviceIntoRecoveryMode (port, 9));
    EXPECT_FALSE (proxy->vbootDeviceIntoRecoveryMode ("", 6));

    // Gives wrongly sent bytes time to reach the peer before the count is checked.
    juce::Thread::sleep (50);
    EXPECT_EQ (peer.VgetReceivedCount(), 0u);
    EXPECT_TRUE (proxy->VgetUSBStatusText().isEmpty());
    EXPECT_TRUE (letters().isEmpty());
    EXPECT_TRUE (log.contains ("vprocessMarwenUSBMainIOFirmwareUpgrade: Image of 100 bytes"));
    EXPECT_TRUE (log.contains ("VMarwenDeviceProxy::vbootDeviceIntoRecoveryMode: Invalid boot type"));
    EXPECT_TRUE (log.contains ("VMarwenDeviceProxy::vbootDeviceIntoRecoveryMode: Invalid serial port"));
}

//==============================================================================
TEST_F (VMarwenUSBRecoveryTest, CPUBoardLoadsProgramAndFlashThenBootsRecovery)
{
    // The simulated flash has 2048 blocks of 16384 bytes, exactly the size of the image, so the
    // counts below must add up to 2048.
    VSimulatedMarwenBootLoader::Options options;
    options.board = VSimulatedMarwenBootLoader::Board::cpu;
    options.cpuBootID = { 0x21, 0x50 };
    options.programSize = 66; // whole words only: 64 bytes go
    options.blockSize = 16384;
    options.blockCount = 2048;
    VSimulatedMarwenBootLoader loader (options);
    ASSERT_TRUE (loader.VisReady());

    juce::MemoryBlock program (66);
    for (size_t i = 0; i < program.getSize(); ++i)
        program[i] = (char) (0xA0 + i);
    const auto image = flashImage (16384);

    auto firmware = new VMarwenRecoveryFirmware (3);
    // Block 0 carries the program and block 1 the flash image; swapping them would give the
    // procedure the wrong sizes.
    firmware->VsetImageBlock (0, program);
    firmware->VsetImageBlock (1, image);
    // The name has a description with the path in parentheses, so this run also covers extracting
    // the path; the wall panel test passes a bare path.
    firmware->VsetSerialPortName ("Recovery adapter (" + loader.VgetPortPath() + ")");
    // juce::var holds a reference-counted pointer, so it keeps the firmware alive during the call
    // and frees it at the end of the test.
    const juce::var argument (firmware);

    EXPECT_TRUE (runBounded ([&] { return proxy->VprocessRemoteCommand (1, 24, argument); }))
        << clock->statusHistory.joinIntoString (" | ") << " => " << proxy->VgetUSBStatusText();
    // Only the first block has data, so one block travels in full and the other 2047 count as
    // erased.
    EXPECT_EQ (loader.VgetDataBlocks(), 1);
    EXPECT_EQ (loader.VgetErasedBlocks(), 2047);
    EXPECT_EQ (loader.VgetBadBlocks(), 0);
    EXPECT_EQ (loader.VgetStrayBytes(), 0);
    EXPECT_TRUE (loader.VhasSentPrompt());
    ASSERT_TRUE (loader.VwaitForReceived (loader.VgetReceivedCount(), 0));
    juce::Thread::sleep (20);
    // Five carriage returns stop the boot at its prompt, and then the command that starts the
    // recovery boot is typed.
    EXPECT_EQ (usbBytesText (loader.VgetAfterPrompt()), "\r\r\r\r\rrun rcvboot\r");
    EXPECT_EQ (clock->pauses.getFirst(), 3000);
    EXPECT_EQ (clock->pauses.getLast(), 3000);
    EXPECT_EQ (proxy->VgetUSBStatusText(), usbMessage (253));
    EXPECT_FALSE (proxy->VisUSBLoading());
    EXPECT_EQ (loader.VcountPortDescriptors(), 0);

    const auto sent = letters();
    ASSERT_GE (sent.size(), 2);
    // "j" comes first when a run starts through the remote command; the tests that call the
    // processing method directly see no "j".
    EXPECT_EQ (sent[0], "j");
    EXPECT_EQ (sent[sent.size() - 1], "m");
}

TEST_F (VMarwenUSBRecoveryTest, CPUBoardWithAnotherBootIDFailsAtOnce)
{
    // Differs from the accepted pair 21 50 in the first byte only, which is enough to end the run
    // with message 301.
    VSimulatedMarwenBootLoader::Options options;
    options.board = VSimulatedMarwenBootLoader::Board::cpu;
    options.cpuBootID = { 0x22, 0x50 };
    VSimulatedMarwenBootLoader loader (options);
    // Both sizes pass the length checks, so the boot ID is what stops the run. The contents do not
    // matter.
    juce::MemoryBlock program (8), image (usbFlashSize);

    EXPECT_FALSE (runBounded ([&] {
        return proxy->vprocessMarwenUSBDSPFirmwareUpgrade (loader.VgetPortPath(), program.getData(), program.getSize(),
                                                           image.getData(), image.getSize());
    }));
    EXPECT_EQ (proxy->VgetUSBStatusText(), usbMessage (301));
    // Two "l" and then the failure letter: the run ends before any block is sent. The first
    // literal is a juce::String because two plain literals cannot be added.
    EXPECT_EQ (letters().joinIntoString (""), juce::String ("l") + "l" + "n");
}

//==============================================================================
TEST_F (VMarwenUSBRecoveryTest, WallPanelSendsErasedBlocksAsOneByte)
{
    VSimulatedMarwenBootLoader::Options options;
    options.board = VSimulatedMarwenBootLoader::Board::wallPanel;
    // The loader stays silent until it has seen five interrupt bytes, so the proxy has to keep
    // repeating them.
    options.interruptsBeforeAnswer = 5;
    VSimulatedMarwenBootLoader loader (options);
    const auto image = flashImage (8192);

    EXPECT_TRUE (runBounded ([&] {
        return proxy->vprocessMarwenUSBPanelFirmwareUpgrade (loader.VgetPortPath(), image.getData(), image.getSize());
    })) << clock->statusHistory.joinIntoString (" | ") << " => " << proxy->VgetUSBStatusText();
    // 4096 blocks of 8192 bytes: one with data and 4095 erased.
    EXPECT_EQ (loader.VgetDataBlocks(), 1);
    EXPECT_EQ (loader.VgetErasedBlocks(), 4095);
    EXPECT_EQ (loader.VgetBadBlocks(), 0);
    EXPECT_EQ (loader.VgetStrayBytes(), 0);

    // The data block ends with its standard CRC-32, most significant byte first.
    const uint32_t crc = VSimulatedMarwenBootLoader::VcomputeCRC32 ((const uint8_t*) image.getData(), 8192);
    // Only the data block has a trailer, so exactly one is expected although 4096 blocks were
    // handled.
    const auto trailers = loader.VgetBlockTrailers();
    ASSERT_EQ (trailers.size(), 1u);
    EXPECT_EQ (trailers[0], std::vector<uint8_t> ({ (uint8_t) (crc >> 24), (uint8_t) (crc >> 16), (uint8_t) (crc >> 8),
                                                   (uint8_t) crc }));

    // 7E went out every cycle until the recovery boot was seen: everything before the
    // erase command is 7E.
    const auto received = loader.VgetReceived();
    const std::vector<uint8_t> erase { 0x08, 0x61, 0x20, 0x05 };
    const auto at = std::search (received.begin(), received.end(), erase.begin(), erase.end());
    ASSERT_NE (at, received.end());
    // A lower bound and not an exact count, because more 7E bytes may go out before the proxy sees
    // the answer.
    EXPECT_GE (at - received.begin(), 5);
    EXPECT_TRUE (std::all_of (received.begin(), at, [] (uint8_t b) { return b == 0x7E; }));
    EXPECT_EQ (proxy->VgetUSBStatusText(), usbMessage (253));
    const auto sent = letters();
    // At least 4101 letters, more than one for each of the 4096 blocks, so updates have to keep
    // coming while the flash is written.
    EXPECT_GE (sent.size(), 5 + 4096);
    EXPECT_EQ (sent[sent.size() - 1], "m");
}

TEST_F (VMarwenUSBRecoveryTest, CancelDuringTheWallPanelEraseClosesThePort)
{
    VSimulatedMarwenBootLoader::Options options;
    options.board = VSimulatedMarwenBootLoader::Board::wallPanel;
    // The loader never reports the erase as finished, which holds the run in that step until the
    // abort comes.
    options.finishErase = false;
    VSimulatedMarwenBootLoader loader (options);
    const auto image = flashImage (8192);

    // Waits for the erase command so that the abort lands in the middle of the erase. After 20
    // seconds it aborts anyway, which ends the run and leaves the check on the erase command to
    // fail.
    std::thread canceller ([&] {
        const auto end = juce::Time::getMillisecondCounter() + 20000;
        while (! loader.VhasSeenEraseCommand() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (1);
        proxy->VrequestUSBAbort();
    });
    EXPECT_FALSE (runBounded ([&] {
        return proxy->vprocessMarwenUSBPanelFirmwareUpgrade (loader.VgetPortPath(), image.getData(), image.getSize());
    }));
    canceller.join();
    EXPECT_TRUE (loader.VhasSeenEraseCommand());
    EXPECT_EQ (proxy->VgetUSBStatusText(), usbMessage (247));
    EXPECT_EQ (proxy->VgetUSBProgress(), 0.0);
    EXPECT_EQ (loader.VcountPortDescriptors(), 0);
    EXPECT_EQ (letters().strings.getLast(), "n");
}

TEST_F (VMarwenUSBRecoveryTest, WallPanelEntriesWriteTheirBootIDIntoTheImage)
{
    // IDs count up from 0x6120 at type 9, so type 13 gives 0x6120 + 4 = 0x6124. A type beyond the
    // range gives 0.
    EXPECT_EQ (VMarwenDeviceProxy::VgetWallPanelBootID (9), 0x6120);
    EXPECT_EQ (VMarwenDeviceProxy::VgetWallPanelBootID (10), 0x6121);
    EXPECT_EQ (VMarwenDeviceProxy::VgetWallPanelBootID (13), 0x6124);
    EXPECT_EQ (VMarwenDeviceProxy::VgetWallPanelBootID (14), 0);

    VLogCapture log;
    VSimulatedMarwenBootLoader::Options options;
    options.board = VSimulatedMarwenBootLoader::Board::wallPanel;
    VSimulatedMarwenBootLoader loader (options);

    // A type outside 10 to 13 is refused before anything is written.
    auto refused = new VMarwenRecoveryFirmware (14);
    refused->VsetImageBlock (0, flashImage (8192));
    refused->VsetSerialPortName (loader.VgetPortPath());
    const juce::var refusedArgument (refused);
    EXPECT_FALSE (proxy->vloadWallPanelIOUSBFirmware (refusedArgument, "VMarwenQDPIODeviceProxy"));
    // Still erased flash at the place where the boot ID would go, which shows that the refusal
    // came before the image was changed.
    EXPECT_EQ ((uint8_t) refused->VgetImageBlock (0)[0x42000], 0xFF);
    EXPECT_TRUE (log.contains ("VMarwenQDPIODeviceProxy::vloadDeviceUSBFirmware: Invalid recovery type! Operation aborted"));

    // Type 12 has boot ID 0x6120 + 3 = 0x6123. It is stored low byte first, so 0x23 is expected at
    // 0x42000 and 0x61 after it.
    auto firmware = new VMarwenRecoveryFirmware (12);
    firmware->VsetImageBlock (0, flashImage (8192));
    firmware->VsetSerialPortName (loader.VgetPortPath());
    const juce::var argument (firmware);
    EXPECT_TRUE (runBounded ([&] { return proxy->vloadWallPanelIOUSBFirmware (argument, "VMarwenQDPIODeviceProxy"); }))
        << proxy->VgetUSBStatusText();
    // Read back from the firmware object, so the ID must be written into its own image and not
    // into a copy. Offset 0x42000 is 270336 = 33 x 8192, the start of block 33 counted from 0,
    // well away from the random first block.
    EXPECT_EQ ((uint8_t) firmware->VgetImageBlock (0)[0x42000], 0x23);
    EXPECT_EQ ((uint8_t) firmware->VgetImageBlock (0)[0x42001], 0x61);
    // The block that holds the boot ID is no longer erased flash.
    EXPECT_EQ (loader.VgetDataBlocks(), 2);
    EXPECT_FALSE (proxy->VisUSBLoading());
    EXPECT_EQ (letters()[0], "j");
}

//==============================================================================
TEST_F (VMarwenUSBRecoveryTest, BootConsoleInterruptsTheBootAtItsPrompt)
{
    // One row per boot console run: the type, how much output precedes the prompt, what must be
    // typed in answer, and the last pause with the status shown during it. A null status stands
    // for message 330.
    struct Case
    {
        const char* what;
        int bootType;
        size_t bootOutputBytes;
        const char* prompt;
        const char* typed;
        int finalPause;
        const char* statusDuringPause;
    };
    const Case cases[] = {
        { "enter prompt", 6, 200, "Hit 'ENTER' to stop autoboot: ", "\r\r\r\r\rrun rcvboot\r", 60000, nullptr },
        // More boot output than the receive buffer holds comes before the prompt.
        { "long boot output", 6, 40000, "Hit any key to stop autoboot: ", "\r\r\r\r\rrun rcvboot\r", 60000, nullptr },
        { "quick test", 7, 500, "Seting MAC Address", "g1", 5000, "Running diagnostic Quick Test mode" },
        { "full test", 8, 500, "Seting MAC Address", "g0", 5000, "Running diagnostic Full Test mode" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VSimulatedSerialDevice console;
        console.Vstart();
        recorder.letters.clear();
        clock->clear();

        // Plays the booting device. It sends nothing until the proxy has opened the port, so the
        // output arrives while the run is listening.
        std::thread device ([&] {
            const auto end = juce::Time::getMillisecondCounter() + 20000;
            while (console.VcountPortDescriptors() == 0 && juce::Time::getMillisecondCounter() < end)
                juce::Thread::sleep (1);
            std::string output;
            // Filler of lower-case letters with a newline at every 80th byte. The prompts contain
            // capitals, so the filler cannot match one early.
            for (size_t i = 0; i < c.bootOutputBytes; ++i)
                output += (i % 80 == 79) ? '\n' : (char) ('a' + (int) (i % 26));
            output += c.prompt;
            console.VsendText (output.c_str());
        });
        // The bound is 20 seconds although two rows pause for 60000 ms: pauses go to the test
        // clock and take no such real time.
        EXPECT_TRUE (runBounded ([&] { return proxy->vbootDeviceIntoRecoveryMode (console.VgetPortPath(), c.bootType); },
                                 20000));
        device.join();
        // The run ends once its bytes are written; the device reads them on its own thread.
        const size_t typedLength = std::string (c.typed).size();
        EXPECT_TRUE (VwaitUntil ([&] { return console.VgetReceivedCount() >= typedLength; }));
        EXPECT_EQ (usbBytesText (console.VgetReceived()), c.typed);
        ASSERT_FALSE (clock->pauses.isEmpty());
        EXPECT_EQ (clock->pauses.getLast(), c.finalPause);
        if (c.statusDuringPause != nullptr)
            EXPECT_EQ (clock->statusAtPause.strings.getLast(), c.statusDuringPause);
        else
            EXPECT_EQ (clock->statusAtPause.strings.getLast(), usbMessage (330));
        EXPECT_EQ (proxy->VgetUSBStatusText(), usbMessage (331));
        EXPECT_EQ (proxy->VgetUSBProgress(), 1.0);
        EXPECT_EQ (console.VcountPortDescriptors(), 0);
        EXPECT_EQ (letters().joinIntoString (""), "llm");
    }
}

TEST_F (VMarwenUSBRecoveryTest, BootConsoleWaitingForThePromptIsCancelledThroughThePhysicalDevice)
{
    VSimulatedSerialDevice console;
    console.Vstart();
    // Wraps the fixture's proxy, so the cancel takes the same way as one made through the physical
    // device. It goes out of scope before TearDown releases the proxy.
    VBorelinePhysicalDevice physical (proxy.get());

    std::atomic<bool> cancelled { false };
    std::thread user ([&] {
        const auto end = juce::Time::getMillisecondCounter() + 20000;
        while (console.VcountPortDescriptors() == 0 && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (1);
        // Boot output without a prompt, so the run reads it and goes on waiting. The short sleep
        // lets that happen before the cancel.
        console.VsendText ("U-Boot 2016.01\nDRAM: 512 MiB\n");
        juce::Thread::sleep (20);
        // Kept in an atomic and checked after the join, on the test's own thread.
        cancelled = physical.VabortFirmwareLoading();
    });
    EXPECT_FALSE (runBounded ([&] { return proxy->VprocessRemoteCommand (1, 30, console.VgetPortPath(), 6); }));
    user.join();
    EXPECT_TRUE (cancelled.load());
    EXPECT_EQ (proxy->VgetUSBStatusText(), usbMessage (247));
    EXPECT_FALSE (proxy->VisUSBLoading());
    EXPECT_EQ (console.VcountPortDescriptors(), 0);
    EXPECT_EQ (letters().strings.getLast(), "n");
}

// The application quitting asks every proxy worker to exit and waits for it: a boot
// console waiting for a prompt that never comes (a step without time limit) ends the
// run at once, as the user's cancel does.
TEST_F (VMarwenUSBRecoveryTest, BootConsoleWaitingForThePromptEndsWhenItsWorkerIsAskedToExit)
{
    VSimulatedSerialDevice console;
    console.Vstart();

    // A juce::Thread and not a std::thread, because the request to exit is a flag of the
    // juce::Thread that the procedure runs on.
    struct Worker : juce::Thread
    {
        Worker (VMarwenDeviceProxy& p, const juce::String& port) : juce::Thread ("USB worker"), proxy (p), portPath (port) {}
        void run() override
        {
            result = proxy.vbootDeviceIntoRecoveryMode (portPath, 6) ? 1 : 0;
        }
        VMarwenDeviceProxy& proxy;
        juce::String portPath;
        // -1 until the run returns, then 1 for success or 0 for failure, so a run that never
        // finished is not mistaken for a failed one.
        std::atomic<int> result { -1 };
    } worker (*proxy, console.VgetPortPath());

    ASSERT_TRUE (worker.startThread());
    const auto end = juce::Time::getMillisecondCounter() + 20000;
    while (console.VcountPortDescriptors() == 0 && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (1);
    console.VsendText ("U-Boot 2016.01\nDRAM: 512 MiB\n");
    juce::Thread::sleep (20);
    // Shows that the run is really waiting; had it already ended by itself, the exit request would
    // prove nothing.
    ASSERT_TRUE (worker.isThreadRunning());

    worker.signalThreadShouldExit();
    // Returns false on timeout. The result is kept so that a stuck run can still be ended below
    // before the worker is destroyed.
    const bool ended = worker.waitForThreadToExit (5000);
    EXPECT_TRUE (ended);
    if (! ended)
    {
        proxy->VrequestUSBAbort(); // lets the run end so the test does not hang
        worker.waitForThreadToExit (20000);
    }
    EXPECT_EQ (worker.result.load(), 0);
    // Same message and final letter as a user's cancel, so both ways of stopping look alike to
    // listeners.
    EXPECT_EQ (proxy->VgetUSBStatusText(), usbMessage (247));
    EXPECT_FALSE (proxy->VisUSBLoading());
    EXPECT_EQ (console.VcountPortDescriptors(), 0);
    EXPECT_EQ (letters().strings.getLast(), "n");
}
