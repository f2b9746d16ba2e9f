/*
 * Loads the bytes of a named picture from disk or from the embedded resources, and unpacks stored
 * base-64 text into bytes. Disk reads go through one helper, which tells a missing file from a
 * refused one; the lookup by name needs that difference to choose its final error text. The
 * warning function runs the same lookup and keeps only its outcome. Results are built in local
 * blocks and moved to the caller's block at the end, so a failure leaves that block alone. The
 * base-64 decoder works apart from the lookup and shares only a constant alphabet table between
 * calls.
 */
#include "core/VPictureFile.h"

#include "core/VAlertHelpers.h"
#include "core/VEmbeddedResources.h"
#include "core/VFileUtil.h"
#include "core/VSystemSettings.h"
#include "texts/VTextTables.h"

#include <array>
#include <sys/stat.h>

namespace
{
constexpr int pictureNotFoundMessage = 80;
constexpr int pictureTooLargeMessage = 81;
constexpr int pictureUnreadableMessage = 82;
constexpr int pictureNoNameMessage = 83;

/** Outcome of reading one path: a refused file is worth reporting, a missing one is not. */
enum class PictureRead
{
    loaded,
    missing,
    refused
};

// Sets errorText for every outcome but loaded, where it keeps its old content, so callers must go
// by the result and not by the text.
PictureRead readPicturePath (const juce::String& pathText, juce::MemoryBlock& data, juce::String& errorText)
{
    const auto notFound = [&]
    {
        errorText = VUtility::VgetMessageText (pictureNotFoundMessage) + pathText;
        return PictureRead::missing;
    };
    if (pathText.trim().isEmpty())
        return notFound();
    // An absolute path replaces the working directory here; only a relative one is resolved
    // against it.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (pathText);
    if (file.getFullPathName().isEmpty())
        return notFound();

    // Only a regular file: a device or a pipe named by a path never ends or never opens.
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file passes and the size is that of its
    // target.
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return notFound();
    if ((int64_t) info.st_size > VUtility::maxPictureFileBytes)
    {
        errorText = VUtility::VgetMessageText (pictureTooLargeMessage) + juce::String ((juce::int64) info.st_size);
        return PictureRead::refused;
    }

    juce::FileInputStream in (file);
    if (! in.openedOk())
    {
        errorText = VUtility::VgetMessageText (pictureUnreadableMessage) + pathText;
        return PictureRead::refused;
    }
    // A file that grew since it was measured is read only up to one byte past the
    // limit, and refused like one that was too large from the start.
    juce::MemoryBlock bytes;
    const auto read = in.readIntoMemoryBlock (bytes, (ssize_t) VUtility::maxPictureFileBytes + 1);
    if ((int64_t) read > VUtility::maxPictureFileBytes)
    {
        errorText = VUtility::VgetMessageText (pictureTooLargeMessage) + juce::String ((juce::int64) read);
        return PictureRead::refused;
    }
    // A read error can also end the read early, so the status is checked before the shorter block
    // could pass for the whole file.
    if (in.getStatus().failed())
    {
        errorText = VUtility::VgetMessageText (pictureUnreadableMessage) + pathText;
        return PictureRead::refused;
    }
    bytes.setSize (read);
    data = std::move (bytes);
    return PictureRead::loaded;
}

/** The value of each character of JUCE's base-64 alphabet, from '+' (43) to 'z'
    (122); the characters between them that are not in the alphabet count as 0. */
struct Base64Values
{
    static constexpr int first = 43, last = 122;
    std::array<uint8_t, last - first + 1> values {};

    Base64Values()
    {
        const char* alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
        // The position in the string is the value: '.' gives 0, 'A' (65) puts 1 at index 22, and
        // '+' puts 63 at index 0.
        for (int i = 0; alphabet[i] != 0; ++i)
            values[(size_t) (alphabet[i] - first)] = (uint8_t) i;
    }

    static bool counts (juce::juce_wchar c) noexcept { return c >= first && c <= last; }
    // Call only after counts() returned true: the index is not checked, and a character outside
    // the range would read beyond the table.
    uint8_t valueOf (juce::juce_wchar c) const noexcept { return values[(size_t) (c - first)]; }
};
} // namespace

namespace VUtility
{
bool VreadPictureFilePath (const juce::String& pathText, juce::MemoryBlock& data, juce::String& errorText)
{
    return readPicturePath (pathText, data, errorText) == PictureRead::loaded;
}

bool VreadPictureFile (const juce::String& imageName, bool enteredThisSession, juce::MemoryBlock& data,
                       juce::String& errorText)
{
    if (imageName.isEmpty())
    {
        errorText = VgetMessageText (pictureNoNameMessage);
        return false;
    }

    const auto dataFolderPath = VSystemSettings::get().VgetApplicationDataFolder().getFullPathName() + "/" + imageName;
    juce::String refusal;
    // A refusal does not end the search. Its text is kept in case no later place has the picture,
    // while the text for a missing file is dropped.
    const auto tryPath = [&] (const juce::String& path)
    {
        juce::String text;
        const auto result = readPicturePath (path, data, text);
        if (result == PictureRead::refused)
            refusal = text;
        return result == PictureRead::loaded;
    };

    // A name from a project file stays inside the data folder; only a name the user
    // entered in this session may lead anywhere.
    if (enteredThisSession && tryPath (imageName))
        return true;
    if (VisSafeRelativePath (imageName) && tryPath (dataFolderPath))
        return true;

    // Reached also after a file was refused: an embedded picture of that name still succeeds, and
    // the refusal is then not reported. An empty resource counts as not found.
    auto resource = VgetEmbeddedResourceData (VconvertToResourceName (imageName));
    if (resource.getSize() > 0)
    {
        data = std::move (resource);
        return true;
    }

    errorText = refusal.isNotEmpty() ? refusal : VgetMessageText (pictureNotFoundMessage) + dataFolderPath;
    return false;
}

bool VwarnIfPictureUnreadable (const juce::String& imageName)
{
    if (imageName.isEmpty())
        return true;
    juce::MemoryBlock bytes;
    juce::String errorText;
    if (VreadPictureFile (imageName, true, bytes, errorText))
        return true;
    VshowWarningOkCancel (errorText);
    return false;
}

bool VisEmbeddedPictureName (const juce::String& imageName)
{
    if (imageName.isEmpty())
        return false;
    int size = 0;
    return VgetEmbeddedResource (VconvertToResourceName (imageName).toRawUTF8(), size) != nullptr;
}

bool VdecodeBase64Block (const juce::String& text, juce::MemoryBlock& block, juce::String* reason)
{
    const auto refuse = [reason] (const juce::String& why)
    {
        if (reason != nullptr)
            *reason = why;
        return false;
    };

    const int dot = text.indexOfChar ('.');
    if (dot < 0)
        return refuse ("no '.' after the byte count");
    const auto countText = text.substring (0, dot).trim();
    if (countText.isEmpty() || ! countText.containsOnly ("0123456789"))
        return refuse ("the byte count \"" + countText.substring (0, 32) + "\" is not a number of bytes");

    static const Base64Values alphabet;
    uint64_t characters = 0;
    // Uses the same test as the decoding loop below, so both passes agree on which characters
    // carry bits.
    for (auto p = text.getCharPointer() + dot + 1; ! p.isEmpty(); ++p)
        if (Base64Values::counts (*p))
            ++characters;

    // Every counted character carries six bits: a count they cannot fill is refused
    // before anything is allocated.
    const uint64_t fillable = characters * 6 / 8;
    // Checking after each digit also keeps the sum from overflowing, however long the number is.
    // With 8 characters, 6 bytes can be filled: "7" is refused at once, "12" at its second digit.
    uint64_t count = 0;
    for (auto c : countText)
    {
        count = count * 10 + (uint64_t) (c - '0');
        if (count > fillable)
            return refuse ("the byte count " + countText.substring (0, 32) + " is more than the "
                           + juce::String ((juce::int64) characters) + " characters after it can fill");
    }

    // The block must start zeroed, because the loop below only sets bits and never clears one.
    juce::MemoryBlock decoded ((size_t) count, true);
    auto* bytes = static_cast<uint8_t*> (decoded.getData());
    const uint64_t totalBits = count * 8;
    uint64_t position = 0;
    for (auto p = text.getCharPointer() + dot + 1; ! p.isEmpty() && position < totalBits; ++p)
    {
        // A skipped character does not move the position, so line breaks within the text leave no
        // gap in the bits.
        if (! Base64Values::counts (*p))
            continue;
        const auto value = alphabet.valueOf (*p);
        // A character can straddle two bytes, and bits beyond the count are dropped. For "1.BA",
        // 'B' (2) sets bit 1 and 'A' (1), starting at position 6, sets bit 6: the byte is 66, and
        // the last four bits of 'A' are left out.
        for (int bit = 0; bit < 6 && position + (uint64_t) bit < totalBits; ++bit)
            if ((value >> bit) & 1)
            {
                const auto at = position + (uint64_t) bit;
                bytes[at >> 3] = (uint8_t) (bytes[at >> 3] | (1u << (at & 7)));
            }
        position += 6;
    }
    block = std::move (decoded);
    return true;
}
} // namespace VUtility
