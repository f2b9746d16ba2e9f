/*
 * Opens a terminal device, puts it into raw mode and moves bytes through it without blocking; a
 * separate function lists the ports present. The constructor takes the path out of the port text,
 * opens it and applies the line settings, closing again if these are refused. The descriptor in
 * `fd` is the state the calls share: -1 means closed, and waits, reads and writes then fail at
 * once. The list builds its names in the form that VgetPortPath takes apart again.
 */
#include "net/VSerialPort.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace
{
/** The terminal speed constant of a rate, or false for a rate it does not name. */
bool serialPortSpeedOf (int rate, speed_t& speed)
{
    static const struct { int rate; speed_t speed; } table[] = {
        { 1200, B1200 },     { 2400, B2400 },     { 4800, B4800 },       { 9600, B9600 },
        { 19200, B19200 },   { 38400, B38400 },   { 57600, B57600 },     { 115200, B115200 },
        { 230400, B230400 }, { 460800, B460800 }, { 921600, B921600 },
    };
    for (const auto& entry : table)
        if (entry.rate == rate)
        {
            speed = entry.speed;
            return true;
        }
    return false;
}

// Other conditions than the one asked for, such as an error alone, count as not ready.
bool serialPortWaitFor (int fd, short events, int milliseconds)
{
    if (fd < 0)
        return false;
    pollfd p { fd, events, 0 };
    // A negative timeout would make poll wait without end, so it becomes 0.
    const int r = ::poll (&p, 1, juce::jmax (0, milliseconds));
    return r > 0 && (p.revents & events) != 0;
}
} // namespace

// A text that names no path leaves the port closed with an empty name; a path that fails to open
// stays readable through VgetPortName.
VSerialPort::VSerialPort (const juce::String& portText, const VSerialPortConfig& config)
{
    const auto path = VgetPortPath (portText);
    portName = path;
    if (path.isEmpty() || ! Vopen (path))
        return;
    if (! VsetConfig (config))
        Vclose();
}

VSerialPort::~VSerialPort()
{
    Vclose();
}

juce::String VSerialPort::VgetPortPath (const juce::String& portText)
{
    juce::String path = portText.trim();
    if (! path.startsWith ("/dev/"))
    {
        const int open = path.lastIndexOfChar ('(');
        const int close = path.lastIndexOfChar (')');
        // Also catches a missing closing parenthesis, whose index is -1. The last pair counts, so
        // "Adapter (A) (/dev/ttyUSB0)" gives "/dev/ttyUSB0".
        if (open < 0 || close < open)
            return {};
        path = path.substring (open + 1, close).trim();
        if (! path.startsWith ("/dev/"))
            return {};
    }
    // Only device nodes: no way back out of /dev.
    for (const auto& part : juce::StringArray::fromTokens (path, "/", ""))
        if (part == "..")
            return {};
    return path;
}

bool VSerialPort::Vopen (const juce::String& path)
{
    Vclose();
    portName = path;
    if (path.isEmpty())
        return false;

    // O_NONBLOCK also keeps the open itself from waiting for a carrier signal, which many serial
    // adapters never raise.
    const int handle = ::open (path.toRawUTF8(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return false;
    termios t {};
    // TIOCEXCL makes later opens of the same terminal fail for ordinary processes until Vclose
    // lifts it.
    if (! ::isatty (handle) || ::tcgetattr (handle, &t) != 0 || ::ioctl (handle, TIOCEXCL) != 0)
    {
        ::close (handle);
        return false;
    }
    // Published only after all checks have passed, so VisOpen is not true for a handle that was
    // refused.
    fd = handle;
    return true;
}

bool VSerialPort::VsetConfig (const VSerialPortConfig& config)
{
    const int handle = fd.load();
    termios t {};
    // The current settings are the starting point, so that fields VmakeLineSettings does not touch
    // keep their values.
    if (handle < 0 || ::tcgetattr (handle, &t) != 0 || ! VmakeLineSettings (config, t))
        return false;
    return ::tcsetattr (handle, TCSANOW, &t) == 0;
}

bool VSerialPort::VmakeLineSettings (const VSerialPortConfig& config, termios& t)
{
    speed_t speed {};
    // All values are checked before the first change, so a refused configuration leaves `t` as it
    // was.
    if (! serialPortSpeedOf (config.baudRate, speed) || config.dataBits < 5 || config.dataBits > 8
        || config.parity < 0 || config.parity > 4 || config.stopBits < 0 || config.stopBits > 2
        || config.flowControl < 0 || config.flowControl > 2)
        return false;

    ::cfmakeraw (&t);
    // CLOCAL ignores the modem status lines, so a device that does not drive carrier detect still
    // works; without CREAD nothing is received.
    t.c_cflag |= CLOCAL | CREAD;
    // The character size is a field of several bits, and cfmakeraw has just set it to CS8: without
    // clearing it first, OR-ing in CS7 would still leave CS8.
    t.c_cflag &= ~(tcflag_t) (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= config.dataBits == 5 ? CS5 : config.dataBits == 6 ? CS6 : config.dataBits == 7 ? CS7 : CS8;
    switch (config.parity)
    {
        // PARENB alone means even parity and PARODD turns it to odd. With CMSPAR the bit is
        // constant, and PARODD then chooses 1 over 0.
        case 1: t.c_cflag |= PARENB | PARODD; break;
        case 2: t.c_cflag |= PARENB; break;
        case 3: t.c_cflag |= PARENB | CMSPAR; break;          // space: parity bit always 0
        case 4: t.c_cflag |= PARENB | PARODD | CMSPAR; break; // mark: parity bit always 1
        default: break;
    }
    if (config.parity != 0)
        t.c_iflag |= INPCK;
    if (config.stopBits != 0)
        t.c_cflag |= CSTOPB; // one and a half is not offered by the terminal layer
    // cfmakeraw clears only IXON of these three; the other two could remain from earlier settings
    // of the device.
    t.c_iflag &= ~(tcflag_t) (IXON | IXOFF | IXANY);
    if (config.flowControl == 1)
        t.c_cflag |= CRTSCTS;
    else if (config.flowControl == 2)
    {
        t.c_iflag |= IXON | IXOFF;
        t.c_cc[VSTART] = 0x11;
        t.c_cc[VSTOP] = 0x13;
    }
    // With both at 0 a read returns at once, even with no bytes, which VreadBytes passes on as 0.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    // These only store the rate in `t`; the device sees it when VsetConfig calls tcsetattr.
    return ::cfsetispeed (&t, speed) == 0 && ::cfsetospeed (&t, speed) == 0;
}

void VSerialPort::Vclose()
{
    // Taking the handle and leaving -1 in one step means that a second call, such as the
    // destructor's after an explicit close, finds nothing to close.
    const int handle = fd.exchange (-1);
    if (handle < 0)
        return;
    ::ioctl (handle, TIOCNXCL);
    ::close (handle);
}

bool VSerialPort::VwaitForInput (int milliseconds) const
{
    return serialPortWaitFor (fd.load(), POLLIN, milliseconds);
}

bool VSerialPort::VwaitForOutput (int milliseconds) const
{
    return serialPortWaitFor (fd.load(), POLLOUT, milliseconds);
}

int VSerialPort::VreadBytes (void* destination, int count)
{
    const int handle = fd.load();
    if (handle < 0 || count < 0)
        return -1;
    const auto n = ::read (handle, destination, (size_t) count);
    if (n >= 0)
        return (int) n;
    // Nothing waiting and an interrupted call are no failures: the caller gets 0 and may try
    // again.
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
}

int VSerialPort::VwriteBytes (const void* data, int count)
{
    const int handle = fd.load();
    if (handle < 0 || count < 0)
        return -1;
    const auto n = ::write (handle, data, (size_t) count);
    // The port may take fewer bytes than offered; the caller has to send the rest again.
    if (n >= 0)
        return (int) n;
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
}

//==============================================================================
juce::StringPairArray VgetSerialPortList (const juce::File& ttyClassFolder, const juce::File& byIdFolder)
{
    // The by-id links name the tty they point to in their last path part.
    juce::StringPairArray byIdName (false);
    for (const auto& entry : byIdFolder.findChildFiles (juce::File::findFilesAndDirectories, false))
    {
        char target[1024];
        const auto n = ::readlink (entry.getFullPathName().toRawUTF8(), target, sizeof (target) - 1);
        // Entries that are not links end here, since readlink fails on them.
        if (n <= 0)
            continue;
        // readlink adds no terminating zero; the size passed above leaves one byte for it.
        target[n] = 0;
        // "../../ttyUSB0" becomes "ttyUSB0", the form in which the tty class folder names its
        // entries.
        const auto ttyName = juce::String::fromUTF8 (target).fromLastOccurrenceOf ("/", false, false);
        // When several links point to one tty, the first one found gives the name.
        if (ttyName.isNotEmpty() && ! byIdName.containsKey (ttyName))
            byIdName.set (ttyName, entry.getFileName());
    }

    juce::StringPairArray result (true);
    auto ttys = ttyClassFolder.findChildFiles (juce::File::findFilesAndDirectories, false);
    ttys.sort();
    for (const auto& tty : ttys)
    {
        // Only ports backed by a device (a USB adapter, a UART) have this link.
        const auto device = tty.getChildFile ("device");
        // exists() follows the link, so the second test keeps a port whose link target cannot be
        // reached.
        if (! device.exists() && ! device.isSymbolicLink())
            continue;
        const auto name = tty.getFileName();
        const auto path = "/dev/" + name;
        const auto shown = byIdName.containsKey (name) ? byIdName[name] : name;
        result.set (shown + " (" + path + ")", path);
    }
    return result;
}
