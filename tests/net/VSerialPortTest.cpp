/*
 * Checks the port list, the parsing of port texts, the line settings and the two port streams
 * without serial hardware: the list is read from a directory tree the test builds, and bytes pass
 * through a simulated device whose path the port opens. Outgoing bytes go from the output stream
 * through the port's VwriteBytes, which a subclass here records or refuses; incoming bytes gather
 * in the input stream, which tells its listener by change message. A port is declared before its
 * streams, so they are destroyed while the port they refer to still exists. The reader test runs
 * the message loop itself, as change messages arrive through it.
 */
#include "net/VSerialPortStreams.h"

#include "peers/VSimulatedSerialDevice.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>

#include <termios.h>
#include <unistd.h>

namespace
{
/** A port that records the size of every write the writer thread hands it, and can
    be told to refuse every write. */
class VRecordingSerialPort : public VSerialPort
{
public:
    using VSerialPort::VSerialPort;

    // The count is recorded before the outcome is known, so refused writes are listed too. A
    // refusal returns -1 without calling the base class, so nothing reaches the device.
    int VwriteBytes (const void* data, int count) override
    {
        {
            // The lock covers the list alone and is released before the write itself, so a slow
            // write does not hold up writeSizes().
            const juce::ScopedLock sl (lock);
            sizes.add (count);
        }
        return refuse ? -1 : VSerialPort::VwriteBytes (data, count);
    }

    // Returns a copy made under the lock, so the caller can compare it while the writer thread may
    // still append.
    juce::Array<int> writeSizes() const
    {
        const juce::ScopedLock sl (lock);
        return sizes;
    }

    // Atomic because the test sets it while the writer thread reads it.
    std::atomic<bool> refuse { false };

private:
    juce::CriticalSection lock;
    juce::Array<int> sizes;
};

// Registered with the stream for its whole life, so it must be declared after the stream and go
// before it. JUCE delivers change messages on the message thread, which the test runs, so plain
// ints suffice.
struct VChangeCounter : juce::ChangeListener
{
    explicit VChangeCounter (VSerialPortInputStream& s) : stream (s) { stream.addChangeListener (this); }
    ~VChangeCounter() override { stream.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        ++messages;
        // What a listener finds: the bytes up to the terminator are in the buffer.
        buffered = (int) stream.getTotalLength();
    }
    VSerialPortInputStream& stream;
    int messages = 0;
    int buffered = 0;
};

// Sets the rate alone; a test that then changes one field to a bad value knows which field caused
// the refusal.
VSerialPortConfig serialTestConfig (int rate = 57600)
{
    VSerialPortConfig config;
    config.baudRate = rate;
    return config;
}

// The link comes first here, the reverse of ::symlink. The target is stored as plain text, so it
// may be relative and need not exist.
bool serialTestSymlink (const juce::File& link, const juce::String& target)
{
    return ::symlink (target.toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0;
}
} // namespace

class VSerialPortTest : public VTempDataFolder
{
};

TEST_F (VSerialPortTest, PortListNamesDeviceBackedTtysByTheirByIdName)
{
    const auto root = configRoot().getChildFile ("serial-tree");
    const auto ttyClass = root.getChildFile ("class/tty");
    const auto byId = root.getChildFile ("by-id");
    ASSERT_TRUE (root.getChildFile ("devices/usb1").createDirectory());
    ASSERT_TRUE (ttyClass.getChildFile ("ttyUSB0").createDirectory());
    // tty1 gets no "device" link, so it must stay out of the list.
    ASSERT_TRUE (ttyClass.getChildFile ("tty1").createDirectory());
    ASSERT_TRUE (byId.createDirectory());
    ASSERT_TRUE (serialTestSymlink (ttyClass.getChildFile ("ttyUSB0/device"), root.getChildFile ("devices/usb1").getFullPathName()));
    // From by-id this leads to a ttyUSB0 beside serial-tree, which the test does not create. The
    // name must therefore be matched by the link's text, not by a file at its end.
    ASSERT_TRUE (serialTestSymlink (byId.getChildFile ("usb-X-if00-port0"), "../../ttyUSB0"));

    auto list = VgetSerialPortList (ttyClass, byId);
    ASSERT_EQ (list.size(), 1);
    EXPECT_EQ (list.getAllKeys()[0], "usb-X-if00-port0 (/dev/ttyUSB0)");
    EXPECT_EQ (list.getAllValues()[0], "/dev/ttyUSB0");

    // A device-backed port without a by-id name is shown by its tty name; keys
    // compare without regard to case.
    ASSERT_TRUE (ttyClass.getChildFile ("ttyACM0").createDirectory());
    ASSERT_TRUE (serialTestSymlink (ttyClass.getChildFile ("ttyACM0/device"), root.getChildFile ("devices/usb1").getFullPathName()));
    list = VgetSerialPortList (ttyClass, byId);
    EXPECT_EQ (list.size(), 2);
    EXPECT_EQ (list["TTYACM0 (/DEV/TTYACM0)"], "/dev/ttyACM0");

    // Without the tty class folder the list is empty, although by-id still holds a name.
    EXPECT_EQ (VgetSerialPortList (root.getChildFile ("missing"), byId).size(), 0);
}

TEST_F (VSerialPortTest, PortTextGivesTheDevicePathOrNothing)
{
    // The last pair of brackets counts, so "(rev 2)" is passed over. A path holding ".." gives
    // nothing even when it starts with /dev/.
    const struct { const char* text; const char* path; } cases[] = {
        { "usb-X-if00-port0 (/dev/ttyUSB0)", "/dev/ttyUSB0" },
        { "/dev/ttyUSB0", "/dev/ttyUSB0" },
        { "Adapter (rev 2) (/dev/ttyS1)", "/dev/ttyS1" },
        { "COM3", "" },
        { "USB Serial Port (COM3)", "" },
        { "", "" },
        { "trick (/dev/../etc/passwd)", "" },
        { "/dev/../etc/shadow", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VSerialPort::VgetPortPath (c.text), juce::String (c.path)) << c.text;
}

TEST_F (VSerialPortTest, PortsThatCannotOpenCarryNothing)
{
    // A name without a device path, and a device that is not a terminal.
    for (const char* text : { "COM3", "/dev/null", "/dev/ttyDoesNotExist9" })
    {
        VSerialPort port (text, serialTestConfig());
        EXPECT_FALSE (port.VisOpen()) << text;
        VSerialPortOutputStream out (port);
        VSerialPortInputStream in (port);
        // The write reports success although the port is closed, so its result does not tell a
        // caller that the bytes went out.
        EXPECT_TRUE (out.write ("abc", 3));
        uint8_t buffer[8];
        EXPECT_EQ (in.read (buffer, 8), 0);
        EXPECT_TRUE (in.isExhausted());
    }
}

TEST_F (VSerialPortTest, ConfigurationGivesTheLineSettings)
{
    // stopBits is a code, not a count: 1 and 2 both set CSTOPB, and 0 leaves it clear.
    const struct { int parity, flow, stopBits; tcflag_t cflags, iflags; } cases[] = {
        { 0, 0, 0, 0, 0 },
        { 1, 0, 0, PARENB | PARODD, INPCK },
        { 2, 0, 0, PARENB, INPCK },
        { 3, 0, 0, PARENB | CMSPAR, INPCK },          // space
        { 4, 0, 0, PARENB | PARODD | CMSPAR, INPCK }, // mark
        { 0, 1, 2, CRTSCTS | CSTOPB, 0 },
        { 0, 2, 1, CSTOPB, IXON | IXOFF },
    };
    const tcflag_t cmask = PARENB | PARODD | CMSPAR | CRTSCTS | CSTOPB;
    for (const auto& c : cases)
    {
        auto config = serialTestConfig (115200);
        config.parity = c.parity;
        config.flowControl = c.flow;
        config.stopBits = c.stopBits;
        termios t {};
        // Starting from set flags shows that unwanted bits are cleared, not just wanted ones
        // added: the first case expects none of them to remain.
        t.c_cflag = CMSPAR | CRTSCTS; // what a previous user left
        t.c_iflag = IXON | IXANY;
        ASSERT_TRUE (VSerialPort::VmakeLineSettings (config, t)) << c.parity << c.flow;
        EXPECT_EQ (t.c_cflag & cmask, c.cflags) << "parity " << c.parity << " flow " << c.flow;
        EXPECT_EQ (t.c_iflag & (INPCK | IXON | IXOFF | IXANY), c.iflags) << "parity " << c.parity << " flow " << c.flow;
        EXPECT_EQ (t.c_cflag & CSIZE, (tcflag_t) CS8);
        EXPECT_EQ (::cfgetospeed (&t), (speed_t) B115200);
        if (c.flow == 2)
        {
            EXPECT_EQ (t.c_cc[VSTART], 0x11);
            EXPECT_EQ (t.c_cc[VSTOP], 0x13);
        }
    }

    termios t {};
    // Each refusal starts from a fresh config with a single bad field: a rate without a termios
    // constant, a parity above 4, then 9 data bits.
    auto odd = serialTestConfig (12345);
    EXPECT_FALSE (VSerialPort::VmakeLineSettings (odd, t));
    odd = serialTestConfig();
    odd.parity = 5;
    EXPECT_FALSE (VSerialPort::VmakeLineSettings (odd, t));
    odd = serialTestConfig();
    odd.dataBits = 9;
    EXPECT_FALSE (VSerialPort::VmakeLineSettings (odd, t));

    // On a line: raw, the rate and the flow characters arrive; the port is exclusive.
    VSimulatedSerialDevice peer;
    ASSERT_TRUE (peer.VisReady());
    auto software = serialTestConfig (460800);
    software.flowControl = 2;
    VSerialPort port (peer.VgetPortPath(), software);
    ASSERT_TRUE (port.VisOpen());
    ASSERT_TRUE (peer.VgetLineSettings (t));
    EXPECT_EQ (::cfgetospeed (&t), (speed_t) B460800);
    EXPECT_EQ (t.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ (t.c_cc[VSTOP], 0x13);
    // An open port refuses an unsupported rate; once closed, it refuses even a valid config.
    EXPECT_FALSE (port.VsetConfig (serialTestConfig (12345)));
    port.Vclose();
    EXPECT_FALSE (port.VsetConfig (serialTestConfig()));
}

TEST_F (VSerialPortTest, WriterSendsInPiecesOfAtMost128Bytes)
{
    VSimulatedSerialDevice peer;
    ASSERT_TRUE (peer.VisReady());
    peer.Vstart();
    VRecordingSerialPort port (peer.VgetPortPath(), serialTestConfig());
    ASSERT_TRUE (port.VisOpen());

    juce::MemoryBlock data (300);
    // Values wrap after 255, so the pieces start at 0, 128 and 0 again; a lost piece, or the first
    // two swapped, would fail the comparison.
    for (size_t i = 0; i < data.getSize(); ++i)
        data[i] = (char) i;
    {
        VSerialPortOutputStream out (port);
        out.write (data.getData(), data.getSize());
        ASSERT_TRUE (peer.VwaitForReceived (300, 5000));
    }
    // 300 bytes leave as two full pieces and the remaining 300 - 256 = 44.
    EXPECT_EQ (port.writeSizes(), juce::Array<int> ({ 128, 128, 44 }));
    const auto received = peer.VgetReceived();
    ASSERT_EQ (received.size(), 300u);
    EXPECT_EQ (std::memcmp (received.data(), data.getData(), 300), 0);
}

TEST_F (VSerialPortTest, BytesWrittenJustBeforeTheStreamGoesStillLeave)
{
    VSimulatedSerialDevice peer;
    ASSERT_TRUE (peer.VisReady());
    peer.Vstart();
    VSerialPort port (peer.VgetPortPath(), serialTestConfig());
    ASSERT_TRUE (port.VisOpen());
    {
        // The stream is destroyed straight after the write, with no wait, so its end must send
        // what is still queued before the port closes.
        VSerialPortOutputStream out (port);
        out.write ("run rcvboot\r", 12);
    }
    port.Vclose();
    ASSERT_TRUE (peer.VwaitForReceived (12, 5000));
    const auto received = peer.VgetReceived();
    EXPECT_EQ (std::string (received.begin(), received.end()), "run rcvboot\r");
}

TEST_F (VSerialPortTest, RefusedWriteIsDroppedWithALogLine)
{
    VLogCapture log;
    VSimulatedSerialDevice peer;
    ASSERT_TRUE (peer.VisReady());
    VRecordingSerialPort port (peer.VgetPortPath(), serialTestConfig());
    ASSERT_TRUE (port.VisOpen());
    // Set before the stream exists, so no write can get through first.
    port.refuse = true;

    VSerialPortOutputStream out (port);
    out.write ("0123456789", 10);
    // "Sent" here means the queue is empty, not that the bytes arrived: the refused ten count as
    // done and are not kept for another try.
    EXPECT_TRUE (out.VwaitUntilSent (5000));
    EXPECT_EQ (out.VgetPendingCount(), 0);
    EXPECT_TRUE (log.contains ("VSerialPortOutputStream::run: " + peer.VgetPortPath() + " refused 10 bytes; dropped"));
}

TEST_F (VSerialPortTest, ReaderBuffersAndNotifiesOnTheTerminator)
{
    VSimulatedSerialDevice peer;
    ASSERT_TRUE (peer.VisReady());
    VSerialPort port (peer.VgetPortPath(), serialTestConfig());
    ASSERT_TRUE (port.VisOpen());
    VSerialPortInputStream in (port);
    VChangeCounter counter (in);
    in.VsetNotifyMode (1, 0x0D);

    const auto bufferedAtLeast = [&in] (int n) { return in.VgetNumBytesAvailable() >= n; };
    peer.VsendText ("abc");
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return bufferedAtLeast (3); }, 5000));
    // Gives a message sent by mistake time to arrive; without this the check for zero could pass
    // too early.
    VTestEnvironment::VrunMessageLoop (50);
    EXPECT_EQ (counter.messages, 0);

    peer.VsendText ("\r");
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return counter.messages == 1; }, 5000));
    EXPECT_EQ (counter.buffered, 4);

    peer.VsendText ("de");
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return bufferedAtLeast (6); }, 5000));
    VTestEnvironment::VrunMessageLoop (50);
    EXPECT_EQ (counter.messages, 1);
    peer.VsendText ("\r\n");
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return counter.messages == 2; }, 5000));
    // The message belongs to the \r, so it can arrive before the \n is buffered; the eighth byte
    // needs its own wait.
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return bufferedAtLeast (8); }, 5000));

    // A read of more than is buffered gives what is buffered.
    char buffer[64] = {};
    EXPECT_EQ (in.read (buffer, 3), 3);
    EXPECT_EQ (juce::String (buffer, 3), "abc");
    EXPECT_EQ (in.getTotalLength(), 5);
    // Five bytes remain: \r, d, e, \r, \n. The leading \r, left from the first line, yields no
    // empty line, and the closing \r\n is consumed with the text, which leaves the stream
    // exhausted.
    EXPECT_EQ (in.readNextLine(), "de");
    EXPECT_TRUE (in.isExhausted());
    peer.VsendText ("xyz");
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return bufferedAtLeast (3); }, 5000));
    EXPECT_EQ (in.read (buffer, 64), 3);
    // An empty buffer gives 0 at once rather than waiting for more bytes.
    EXPECT_EQ (in.read (buffer, 64), 0);
}
