#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <termios.h>

/**
    The line settings of a serial port. The USB recovery and upgrade procedures
    always pass {rate, 8, 0, 0, 0}.
*/
struct VSerialPortConfig
{
    /** Bits per second; only the rates the terminal layer names are accepted. */
    int baudRate = 57600;
    /** 5 to 8. */
    uint8_t dataBits = 8;
    /** 0 none, 1 odd, 2 even, 3 space, 4 mark. */
    int parity = 0;
    /** 0 one, 1 one and a half (sent as two), 2 two. */
    int stopBits = 0;
    /** 0 none, 1 hardware (RTS/CTS), 2 software (XON 0x11 / XOFF 0x13). */
    int flowControl = 0;
};

/** The name the device-proxy Parts use for the same record. */
using VSerialPortSettings = VSerialPortConfig;

/**
    One local serial port (a USB serial adapter above all), opened exclusively,
    non-blocking and raw through the terminal interface.

    The port text is what the user picked from `VgetSerialPortList`: a friendly name
    ending in the device path in parentheses ("usb-X-if00-port0 (/dev/ttyUSB0)") or
    a "/dev/" path itself. Any other text opens nothing, so the streams over such a
    port carry nothing.

    The two streams (`VSerialPortInputStream`, `VSerialPortOutputStream`) read and
    write through `VreadBytes` and `VwriteBytes` from their own threads; the owner
    deletes the streams before it closes or deletes the port. Opening, configuring
    and closing happen on the owner's thread only.
*/
class VSerialPort
{
public:
    /** Opens the port named in the text and applies the configuration; the port
        stays closed when either fails. */
    VSerialPort (const juce::String& portText, const VSerialPortConfig& config);
    /** A closed port. */
    VSerialPort() = default;
    virtual ~VSerialPort();

    /** The device path a port text names: the "/dev/" path inside its last
        parentheses, or the text itself when it is such a path. Empty for anything
        else, and for a path with a ".." component. */
    static juce::String VgetPortPath (const juce::String& portText);

    /** Opens the device path for reading and writing, exclusive, without becoming
        the controlling terminal, non-blocking; refuses anything that is not a
        terminal. False when it fails (the port stays closed). */
    bool Vopen (const juce::String& path);
    /** Raw mode with the configuration's rate, character size, parity, stop bits and
        flow control; reads return at once with what has arrived. False when closed,
        for a value outside the lists above, or when the system refuses it. */
    bool VsetConfig (const VSerialPortConfig& config);
    /** The raw line settings of a configuration on top of `settings`: mark and space
        parity through CMSPAR, software flow control with XON 0x11 and XOFF 0x13.
        False for a value outside the lists of `VSerialPortConfig`. */
    static bool VmakeLineSettings (const VSerialPortConfig& config, termios& settings);
    bool VisOpen() const noexcept { return fd.load() >= 0; }
    void Vclose();

    /** The path that was opened (or tried last). */
    const juce::String& VgetPortName() const noexcept { return portName; }

    //==============================================================================
    // Used by the streams' threads

    /** Waits up to the time for received bytes; true when some can be read. */
    bool VwaitForInput (int milliseconds) const;
    /** Reads what is waiting, at most `count` bytes, without blocking: the count read,
        0 when nothing waits, -1 when the port failed or is closed. */
    int VreadBytes (void* destination, int count);
    /** Writes without blocking: the count the port took (0 when it takes nothing
        now), -1 when it refuses the bytes or is closed. */
    virtual int VwriteBytes (const void* data, int count);
    /** Waits up to the time until the port takes more bytes. */
    bool VwaitForOutput (int milliseconds) const;

private:
    std::atomic<int> fd { -1 };
    juce::String portName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VSerialPort)
};

/**
    The serial ports present: friendly name to device path ("/dev/ttyUSB0"). The
    ports are the entries of the tty class folder whose entry has a `device` link
    (virtual consoles and ptys have none); the friendly name is the port's name in
    the by-id folder (else the tty name) followed by " (" + path + ")". Keys compare
    without regard to case. The folders are parameters for tests.
*/
juce::StringPairArray VgetSerialPortList (const juce::File& ttyClassFolder = juce::File ("/sys/class/tty"),
                                          const juce::File& byIdFolder = juce::File ("/dev/serial/by-id"));
