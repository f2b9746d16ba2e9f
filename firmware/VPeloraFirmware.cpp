/*
 * Reads a firmware file whole into memory and checks that its last six characters match the
 * device. VreadWholeFile does the reading and reports a result code, which VloadFirmwareFile turns
 * into message texts. Loading does not look at the content, so VcheckFirmwareType has to be called
 * after it, on the stored image.
 */
#include "firmware/VPeloraFirmware.h"

#include "core/VLog.h"
#include "texts/VTextTables.h"

#include <limits>

namespace
{
/** The bytes up to the first NUL, as ASCII text. */
juce::String trailerText (const uint8_t* bytes, size_t count)
{
    juce::String text;
    for (size_t i = 0; i < count && bytes[i] != 0; ++i)
        text += juce::String::charToString ((juce::juce_wchar) bytes[i]);
    return text;
}

// Cuts at the last slash, then at the last backslash, so both path styles work: "C:\fw\a.bin"
// gives "a.bin". A text with neither is returned as it is.
juce::String bareFileName (const juce::String& path)
{
    return path.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
}
} // namespace

bool VPeloraFirmware::VisExistingFile (const juce::String& path)
{
    // The absolute-path test comes before the File is built, because juce::File expects an
    // absolute path and asserts on a relative one in debug builds.
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}

juce::String VPeloraFirmware::VfileNotFoundText (const juce::String& path)
{
    return VUtility::VgetMessageText (450) + path;
}

VPeloraFirmware::VFileReadResult VPeloraFirmware::VreadWholeFile (const juce::String& path, juce::MemoryBlock& result)
{
    if (! VisExistingFile (path))
        return VFileReadResult::notFound;

    const juce::File file (path);
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return VFileReadResult::unreadable;

    const auto size = in.getTotalLength();
    if (size == 0)
        return VFileReadResult::empty;
    // The read below takes an int count, so a size beyond that range has to be refused before the
    // cast and the allocation.
    if (size < 0 || size > std::numeric_limits<int>::max())
        return VFileReadResult::tooLarge;

    juce::MemoryBlock data ((size_t) size);
    if (in.read (data.getData(), (int) size) != (int) size)
        return VFileReadResult::unreadable;

    // The caller's block is replaced only once every byte has arrived; each failure above leaves
    // it as it was.
    result = std::move (data);
    return VFileReadResult::read;
}

bool VPeloraFirmware::VloadFirmwareFile (int type, const juce::String& file, juce::String& errorText)
{
    juce::MemoryBlock data;
    switch (VreadWholeFile (file, data))
    {
        case VFileReadResult::read:
            break;

        case VFileReadResult::notFound:
            errorText = VfileNotFoundText (file);
            return false;

        case VFileReadResult::empty:
        case VFileReadResult::tooLarge:
            VUtility::VlogMessageString (1, "VPeloraFirmware::VloadFirmwareFile: invalid firmware size for file:" + bareFileName (file));
            errorText = VUtility::VgetMessageText (211);
            return false;

        case VFileReadResult::unreadable:
            errorText = VUtility::VgetMessageText (214);
            return false;
    }

    // Image and type change together and only after a full read, so a failed load keeps the
    // previous pair.
    image = std::move (data);
    firmwareType = type;
    return true;
}

bool VPeloraFirmware::VcheckFirmwareType (uint16_t bootID, uint8_t imageKind, juce::String& errorText)
{
    const auto expected = VUtility::VgetMessageText (213) + "0x";

    // No trailer to compare: report the boot ID against nothing found.
    if (image.getSize() < 6)
    {
        errorText = expected + "->" + juce::String::toHexString ((int) bootID);
        return false;
    }

    // The trailer is the last 6 bytes: "502001" splits into the boot ID text "5020" and the kind
    // text "01".
    const auto* trailer = static_cast<const uint8_t*> (image.getData()) + image.getSize() - 6;
    const auto typeText = trailerText (trailer, 4);
    const auto kindText = trailerText (trailer + 4, 2);

    // The kind is compared first, so when both values differ the message reports the kind.
    // Comparing as numbers makes letter case irrelevant.
    if (kindText.getHexValue32() != (int) imageKind)
    {
        errorText = expected + kindText + "->" + juce::String::toHexString ((int) imageKind);
        return false;
    }

    if (typeText.getHexValue32() != (int) bootID)
    {
        // The found text stands before the arrow and the expected value after it: an image for
        // 5020 on boot ID 0x5021 ends the message with "0x5020->5021".
        errorText = expected + typeText + "->" + juce::String::toHexString ((int) bootID);
        return false;
    }

    return true;
}
