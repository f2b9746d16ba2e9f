/*
 * Drives a serial conversation as a loop of short cycles around a caller's step function. Incoming
 * bytes pass from the input stream into one receive buffer, where the pattern searches find and
 * remove them; outgoing bytes go straight to the output stream. A step changes the run only
 * through shared state: the step number, the time limit and the two end flags, which Vrun reads
 * once the step has returned. The port must be opened with a positive rate first, as sending and
 * receiving do nothing without streams. The end flags are never cleared, so an object serves one
 * run.
 */
#include "devices/boreline/VMarwenSerialExchange.h"

#include "core/VChecksum.h"
#include "core/VLog.h"
#include "devices/boreline/VBorelineDeviceProxy.h"
#include "net/VNetworkClock.h"
#include "texts/VTextTables.h"

#include <cstring>

// Opens nothing yet. The proxy and the clock are held by reference and must outlive this object.
// The buffer starts uninitialised; only its first "fill" bytes have meaning.
VMarwenSerialExchange::VMarwenSerialExchange (VBorelineDeviceProxy& p, const juce::String& text, VNetworkClock& c)
    : proxy (p), portText (text), clock (c), receiveBuffer (new uint8_t[receiveBufferSize])
{
}

VMarwenSerialExchange::~VMarwenSerialExchange()
{
    // A rate of 0 closes without opening again. After a finished run there is nothing left to
    // close, and the null checks inside make the call do nothing.
    VreopenSerialPort (0);
}

juce::String VMarwenSerialExchange::Vmessage (int number)
{
    return VUtility::VgetMessageText (number);
}

bool VMarwenSerialExchange::VreopenSerialPort (int baudRate)
{
    // What was written goes out first, and what the device answered before the port
    // closes stays in the receive buffer: a device may answer the last command
    // before the new connection is up.
    if (output != nullptr)
        output->VwaitUntilSent (VSerialPortOutputStream::writeWaitLimitMs);
    if (input != nullptr)
    {
        // The reader thread stops before the last Vreceive, so that no byte arrives behind the
        // final pick-up and is lost with the stream.
        input->stopThread (1500);
        Vreceive();
    }
    // The streams go before the port because both were built on a reference to it.
    input.reset();
    output.reset();
    port.reset();
    if (baudRate <= 0)
        return true;

    VSerialPortSettings settings;
    settings.baudRate = baudRate;
    // Opened into a local first: when that fails, the port and both streams are all still null,
    // and VisOpen reports false.
    auto opened = std::make_unique<VSerialPort> (portText, settings);
    if (! opened->VisOpen())
        return false;
    port = std::move (opened);
    output = std::make_unique<VSerialPortOutputStream> (*port);
    input = std::make_unique<VSerialPortInputStream> (*port);
    return true;
}

//==============================================================================
bool VMarwenSerialExchange::Vrun (const std::function<void()>& stepFunction)
{
    // A step may throw; catching here ensures that the port is closed and the proxy is told that
    // the run failed.
    try
    {
        for (;;)
        {
            // A worker asked to exit (the application quitting) ends the run like
            // the user's cancel: a step may wait for its peer without limit.
            if (proxy.VisUSBAbortRequested() || juce::Thread::currentThreadShouldExit())
            {
                Vdrain();
                proxy.VsetUSBStatusText (Vmessage (247));
                failed = true;
            }
            else if (hasLimit && timer <= 0)
            {
                // The flag is needed because a timer of 0 can mean either an expired limit or none
                // at all.
                Vdrain();
                proxy.VsetUSBStatusText (Vmessage (248));
                failed = true;
            }
            // Also catches a failure set before the run began, so the step function is not called
            // at all then.
            if (failed)
                return vendFailed();

            stepFunction();
            // Tested before success: a step that sets both flags ends as failed.
            if (failed)
                return vendFailed();
            if (succeeded)
                return vendSucceeded();

            VUtility::VsleepUnlessExitAsked (clock, cycleMs);
            // Counts cycles, not real time: a limit of 1000 ms runs out after 50 cycles, and time
            // spent inside a step or in Vpause is not deducted.
            if (timer > 0)
                timer -= cycleMs;
        }
    }
    catch (const std::exception& e)
    {
        VUtility::VlogMessageString (1, juce::String ("VMarwenSerialExchange::Vrun: ") + e.what());
    }
    catch (...)
    {
        VUtility::VlogMessage (1, "VMarwenSerialExchange::Vrun: unknown exception");
    }
    VreopenSerialPort (0);
    proxy.VsetUSBStatusText (Vmessage (254));
    proxy.VsetUSBProgress (0.0);
    proxy.VsendProxyActionMessage (VProxyAction::usbFailed);
    return false;
}

// Leaves the status text alone, since whoever set the failure flag may already have written the
// reason.
bool VMarwenSerialExchange::vendFailed()
{
    VreopenSerialPort (0);
    proxy.VsetUSBProgress (0.0);
    proxy.VsendProxyActionMessage (VProxyAction::usbFailed);
    return false;
}

bool VMarwenSerialExchange::vendSucceeded()
{
    VreopenSerialPort (0);
    proxy.VsetUSBStatusText (Vmessage (successMessage));
    proxy.VsetUSBProgress (1.0);
    proxy.VsendProxyActionMessage (VProxyAction::usbFinished);
    return true;
}

// Received bytes are kept, so the new step can still find an answer that came early. A negative
// limit counts as none.
void VMarwenSerialExchange::VenterStep (int newStep, int timeLimitMs)
{
    step = newStep;
    hasLimit = timeLimitMs > 0;
    timer = juce::jmax (0, timeLimitMs);
}

//==============================================================================
void VMarwenSerialExchange::Vreceive()
{
    if (input == nullptr)
        return;
    for (;;)
    {
        const int waiting = input->VgetNumBytesAvailable();
        if (waiting <= 0)
            return;
        const int take = juce::jmin (waiting, receiveBufferSize);
        // Make room by dropping the oldest bytes: what is awaited comes last.
        const int overflow = fill + take - receiveBufferSize;
        // With 32000 bytes held and 1000 to take, the overflow is 232: the oldest 232 bytes go,
        // 31768 stay and the read fills the buffer exactly. The overflow cannot exceed the fill,
        // because one take is at most the buffer size.
        if (overflow > 0)
        {
            std::memmove (receiveBuffer.get(), receiveBuffer.get() + overflow, (size_t) (fill - overflow));
            fill -= overflow;
        }
        const int n = input->read (receiveBuffer.get() + fill, take);
        if (n <= 0)
            return;
        fill += n;
        // Goes round again only when more was waiting than one buffer holds; a short read means
        // that the stream is empty for now.
        if (n < take || take == waiting)
            return;
    }
}

bool VMarwenSerialExchange::VfindAndConsumePattern (const void* pattern, int length)
{
    if (pattern == nullptr || length <= 0 || length > fill)
        return false;
    const auto* p = static_cast<const uint8_t*> (pattern);
    for (int start = 0; start + length <= fill; ++start)
    {
        if (std::memcmp (receiveBuffer.get() + start, p, (size_t) length) == 0)
        {
            const int end = start + length;
            // For the pattern 06 02 03 in AA 06 02 03 55, the end is 4 and only 55 remains. The
            // ranges may overlap, hence memmove.
            std::memmove (receiveBuffer.get(), receiveBuffer.get() + end, (size_t) (fill - end));
            fill -= end;
            return true;
        }
    }
    return false;
}

bool VMarwenSerialExchange::VfindAndConsume (std::initializer_list<uint8_t> pattern)
{
    return VfindAndConsumePattern (pattern.begin(), (int) pattern.size());
}

bool VMarwenSerialExchange::VfindAndConsumeText (const char* text)
{
    return VfindAndConsumePattern (text, (int) std::strlen (text));
}

bool VMarwenSerialExchange::VfindBlockAcknowledgement()
{
    // The full form must be tried first: it contains two of the short ones, and taking 06 02 out
    // of it would leave a stray 03 for the next search. One call consumes one acknowledgement.
    return VfindAndConsume ({ 0x06, 0x02, 0x03 }) || VfindAndConsume ({ 0x06, 0x03 })
           || VfindAndConsume ({ 0x02, 0x03 }) || VfindAndConsume ({ 0x06, 0x02 });
}

void VMarwenSerialExchange::Vdrain()
{
    if (input != nullptr)
    {
        uint8_t scratch[1024];
        while (input->read (scratch, (int) sizeof (scratch)) > 0)
        {
        }
    }
    fill = 0;
}

void VMarwenSerialExchange::Vsend (const void* data, int length)
{
    if (output != nullptr && length > 0)
        output->write (data, (size_t) length);
}

void VMarwenSerialExchange::Vsend (std::initializer_list<uint8_t> bytes)
{
    Vsend (bytes.begin(), (int) bytes.size());
}

void VMarwenSerialExchange::Vpause (int milliseconds)
{
    // Ends early when the worker is asked to exit; the next cycle then ends the run.
    VUtility::VsleepUnlessExitAsked (clock, milliseconds);
}

//==============================================================================
void VMarwenSerialExchange::Vstatus (const juce::String& text, double progress)
{
    proxy.VsetUSBStatusText (text);
    proxy.VsetUSBProgress (progress);
    proxy.VsendProxyActionMessage (VProxyAction::usbStatus);
}

void VMarwenSerialExchange::VstatusText (const juce::String& text)
{
    proxy.VsetUSBStatusText (text);
    proxy.VsendProxyActionMessage (VProxyAction::usbStatus);
}

// Only sets the flag; the step function must return by itself before Vrun closes the port and
// reports.
void VMarwenSerialExchange::Vfail (const juce::String& text)
{
    proxy.VsetUSBStatusText (text);
    failed = true;
}

void VMarwenSerialExchange::Vfail()
{
    failed = true;
}

void VMarwenSerialExchange::Vsucceed (int messageNumber)
{
    successMessage = messageNumber;
    succeeded = true;
}

//==============================================================================
uint32_t VMarwenSerialExchange::VstandardCRC32 (const void* data, int size)
{
    // The shared register starts at all ones and is not inverted at the end.
    return ~VUtility::VcalculateCRC32 (data, size);
}

void VMarwenSerialExchange::VsendBlock (const uint8_t* block, int size)
{
    // An empty block also counts as erased, because the loop never finds a byte that differs.
    bool erased = true;
    for (int i = 0; i < size && erased; ++i)
        erased = block[i] == 0xFF;
    if (erased)
    {
        Vsend ({ 0x02 });
        return;
    }
    const uint32_t crc = VstandardCRC32 (block, size);
    const uint8_t trailer[4] = { (uint8_t) (crc >> 24), (uint8_t) (crc >> 16), (uint8_t) (crc >> 8), (uint8_t) crc };
    // One mark byte and four checksum bytes surround the block, so 256 bytes become 261, handed
    // over in a single write.
    juce::MemoryBlock message ((size_t) size + 5);
    auto* out = static_cast<uint8_t*> (message.getData());
    out[0] = 0x01;
    std::memcpy (out + 1, block, (size_t) size);
    std::memcpy (out + 1 + size, trailer, 4);
    Vsend (message.getData(), (int) message.getSize());
}
