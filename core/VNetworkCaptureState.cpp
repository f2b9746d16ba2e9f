/*
 * Keeps a process-wide trace of network messages in a text file. Starting a capture prepares an
 * empty file and raises an atomic flag; each logged message is then formatted and appended under
 * the lock that also guards the file object and the count. The free functions at the end forward
 * to the single instance, so callers can test the flag cheaply before logging.
 */
#include "core/VNetworkCaptureState.h"

#include "core/VLog.h"

#include <cstdio>

// The local static is built on first use, and the language makes that safe when several threads
// arrive together.
VNetworkCaptureState& VNetworkCaptureState::get()
{
    static VNetworkCaptureState state;
    return state;
}

bool VNetworkCaptureState::VstartCapture (const juce::File& target)
{
    const juce::ScopedLock sl (lock);
    // Lowered first, so a failed creation below leaves the capture off. The path is kept even
    // then, and VgetCaptureFile returns it.
    captureOn = false;
    file = std::make_unique<juce::File> (target);
    count = 0;
    // Needed because create() accepts an existing file as it is and the output stream appends:
    // entries of an earlier capture would otherwise remain.
    target.deleteFile();
    if (! target.create().wasOk())
    {
        VUtility::VlogMessageString (1, "VNetworkCaptureState::VstartCapture: Cannot create file " + target.getFullPathName());
        return false;
    }
    captureOn = true;
    return true;
}

void VNetworkCaptureState::VstopCapture()
{
    const juce::ScopedLock sl (lock);
    captureOn = false;
    file.reset();
    count = 0;
}

int VNetworkCaptureState::VgetMessageCount() const
{
    const juce::ScopedLock sl (lock);
    return count;
}

juce::File VNetworkCaptureState::VgetCaptureFile() const
{
    const juce::ScopedLock sl (lock);
    return file != nullptr ? *file : juce::File();
}

juce::String VNetworkCaptureState::VformatEntry (int number, const juce::String& address, int port, int kind,
                                                 const uint8_t* bytes, int length)
{
    static const char* const words[] = { "Send", "Re-S", "Recv", "Igno" };
    // A kind outside 0 to 3 is labelled "Igno" instead of indexing past the table.
    const char* word = kind >= 0 && kind <= 3 ? words[kind] : words[3];
    if (bytes == nullptr || length < 0)
        length = 0;

    char header[160];
    // snprintf cuts the header to the array's size, so an overlong address shortens the line
    // rather than overrunning it.
    std::snprintf (header, sizeof (header), "->[%8d]%s %15s:%6d [%10d] ", number, word,
                   address.toRawUTF8(), port, length);
    juce::String text (header);
    text << "\r\n";

    static const char* const hex = "0123456789abcdef";
    for (int i = 0; i < length; ++i)
    {
        text << hex[bytes[i] >> 4] << hex[bytes[i] & 15] << ' ';
        // One test covers both a full line and the last byte, so 80 bytes give two lines with no
        // blank one after them, and 41 bytes give lines of 40 and 1.
        if (i % 40 == 39 || i == length - 1)
            text << "\r\n";
    }
    return text;
}

void VNetworkCaptureState::VlogMessage (const juce::String& address, int port, int kind, const uint8_t* bytes, int length)
{
    // Skips the lock while the capture is off. The flag is tested again under the lock, since
    // VstopCapture may have run in between and dropped the file.
    if (! captureOn)
        return;
    const juce::ScopedLock sl (lock);
    if (! captureOn || file == nullptr)
        return;
    const auto entry = VformatEntry (++count, address, port, kind, bytes, length);
    // Opened for each entry and closed before the lock is released, so entries from different
    // threads do not mix. The count has already risen even when the open fails.
    juce::FileOutputStream out (*file);
    if (out.openedOk())
        out.write (entry.toRawUTF8(), entry.getNumBytesAsUTF8());
}

namespace VUtility
{
bool VisNetworkTraceOn()
{
    return VNetworkCaptureState::get().VisCaptureOn();
}

void VlogNetworkMessage (const juce::String& address, int port, int kind, const uint8_t* bytes, int length)
{
    VNetworkCaptureState::get().VlogMessage (address, port, kind, bytes, length);
}
} // namespace VUtility
