/*
 * Loads a recovery file into up to four blocks and turns them into the image a network recovery
 * sends. VloadRecoveryFile or VsetImageBlock has to fill the blocks first. One prepare method then
 * wraps blocks 3 and 4 in a new checksummed container and zips it by way of the disk, while the
 * other moves block 1 out. The boot ID patch changes block 1 in place, so it has to come before
 * that move. Both prepare methods replace the inherited image only when they succeed.
 */
#include "firmware/VMarwenRecoveryFirmware.h"

#include "core/VChecksum.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "core/VXmlEnvelope.h"
#include "core/VZipUtil.h"

#include <cstring>
#include <limits>

namespace
{
// Stream reads and the CRC call take their byte count as an int, so a larger block could not be
// passed to them.
constexpr juce::int64 maxBlockSize = std::numeric_limits<int>::max();

bool readLength (juce::InputStream& in, juce::int64& value)
{
    uint8_t bytes[4];
    if (in.read (bytes, 4) != 4)
        return false;
    // Widening the unsigned 32-bit value to 64 bits keeps lengths above 2 GiB positive, and sums
    // such as length2 + 4 cannot wrap in the callers' size checks.
    value = (juce::int64) juce::ByteOrder::bigEndianInt (bytes);
    return true;
}

/** Reads exactly `size` bytes into a new block; sizes are checked against the file
    before this is called, so the allocation never exceeds what the file holds. */
bool readBlock (juce::InputStream& in, juce::int64 size, juce::MemoryBlock& block)
{
    if (size < 0 || size > maxBlockSize)
        return false;
    // Reading into a local block leaves the caller's block untouched on a short read. A size of 0
    // succeeds and yields an empty block.
    juce::MemoryBlock data ((size_t) size);
    if (size > 0 && in.read (data.getData(), (int) size) != (int) size)
        return false;
    block = std::move (data);
    return true;
}

// Puts the highest byte first whatever the host's byte order: 158 (0x9E) becomes 00 00 00 9E.
void writeBigEndian (uint8_t* at, uint32_t value)
{
    at[0] = (uint8_t) (value >> 24);
    at[1] = (uint8_t) (value >> 16);
    at[2] = (uint8_t) (value >> 8);
    at[3] = (uint8_t) value;
}
} // namespace

VMarwenRecoveryFirmware::VMarwenRecoveryFirmware (int kind)
    : recoveryKind (kind)
{
    firmwareType = firmwareTypeMarwenVfw;
}

bool VMarwenRecoveryFirmware::VloadRecoveryFile (int loadType, const juce::String& path)
{
    // Every load replaces all blocks, and nothing half-read may be sent: a failed
    // load leaves every block empty.
    for (auto& block : imageBlocks)
        block.reset();
    // Used for failures after reading has begun, when some blocks may already be filled. The
    // earlier exits can return false directly because the loop above has just emptied the blocks.
    const auto fail = [this]
    {
        for (auto& block : imageBlocks)
            block.reset();
        return false;
    };

    if (! VisExistingFile (path))
        return false;

    juce::FileInputStream in { juce::File (path) };
    if (in.failedToOpen())
        return false;

    const auto fileSize = in.getTotalLength();
    if (fileSize < 6)
        return false;

    uint8_t header[6];
    if (in.read (header, 6) != 6)
        return fail();
    bootIDHigh = header[4];
    bootIDLow = header[5];

    // Both conditions are needed for the multi-block form. Otherwise the rest after the 6-byte
    // header becomes block 1, so a file of exactly 6 bytes loads successfully with an empty block
    // 1.
    if (loadType != multiBlockLoadType || recoveryKind != networkRecoveryKind)
        return readBlock (in, fileSize - 6, imageBlocks[0]) ? true : fail();

    // Header, L1, block 1, block 2 and the L2 field must all be in the file.
    juce::int64 length1 = 0, length2 = 0, length3 = 0;
    if (fileSize < 10 || ! readLength (in, length1))
        return fail();
    // The 14 bytes are the header (6), L1 (4) and L2 (4). With L1 = 0 the file must therefore hold
    // at least 33554446 bytes.
    if (length1 + (juce::int64) secondBlockSize + 14 > fileSize)
        return fail();

    if (! readBlock (in, length1, imageBlocks[0])
        || ! readBlock (in, (juce::int64) secondBlockSize, imageBlocks[1])
        || ! readLength (in, length2))
        return fail();

    // Blocks 3 and 4 are read only when the file holds them whole; otherwise they stay
    // empty and the network preparation refuses.
    if (fileSize - in.getPosition() >= length2 + 4)
    {
        if (! readBlock (in, length2, imageBlocks[2]) || ! readLength (in, length3))
            return fail();
        if (fileSize - in.getPosition() >= length3 && ! readBlock (in, length3, imageBlocks[3]))
            return fail();
    }
    return true;
}

bool VMarwenRecoveryFirmware::VprepareMarwenNetworkRecoveryBuffer()
{
    const auto& block3 = imageBlocks[2];
    const auto& block4 = imageBlocks[3];
    // The 16 bytes are four 4-byte fields: the CRC, the payload length and one length before each
    // block. Blocks of 100 and 50 bytes give a total of 166.
    const auto total = (juce::int64) block3.getSize() + (juce::int64) block4.getSize() + 16;
    if (block3.isEmpty() || block4.isEmpty() || total > maxBlockSize)
    {
        VUtility::VlogMessage (1, "VMarwenRecoveryFirmware::VprepareMarwenNetworkRecoveryBuffer: Invalid data buffer");
        return false;
    }

    juce::MemoryBlock buffer ((size_t) total, true);
    auto* bytes = static_cast<uint8_t*> (buffer.getData());
    // The payload length leaves out the CRC and itself. For blocks of 100 and 50 bytes it is 158,
    // block 3 starts at 12, the second length sits at 112 and block 4 fills 116 to 165.
    writeBigEndian (bytes + 4, (uint32_t) (total - 8));
    writeBigEndian (bytes + 8, (uint32_t) block3.getSize());
    std::memcpy (bytes + 12, block3.getData(), block3.getSize());
    auto* after3 = bytes + 12 + block3.getSize();
    writeBigEndian (after3, (uint32_t) block4.getSize());
    std::memcpy (after3 + 4, block4.getData(), block4.getSize());
    // Has to be written last, since the checksum covers everything after its own four bytes,
    // including the length fields.
    writeBigEndian (bytes, ~VUtility::VcalculateCRC32 (bytes + 4, (int) total - 4));

    const auto folder = VSystemSettings::get().VgetApplicationDataFolder();
    const auto vfw = folder.getChildFile ("recovery.vfw");
    const auto zip = folder.getChildFile ("recovery.zip");
    // Old results go first, so that the existence check after zipping does not find an archive
    // left by an earlier run.
    vfw.deleteFile();
    zip.deleteFile();
    if (! folder.isDirectory() && ! folder.createDirectory())
        return false;

    if (! VUtility::VwriteDataToFile (vfw, buffer.getData(), buffer.getSize()))
        return false;
    if (! VUtility::VzipFileToArchive (zip, vfw) || ! zip.existsAsFile())
        return false;

    juce::MemoryBlock archive;
    if (VreadWholeFile (zip.getFullPathName(), archive) != VFileReadResult::read)
        return false;
    image = std::move (archive);
    return true;
}

bool VMarwenRecoveryFirmware::VprepareDezudNetworkRecoveryBuffer()
{
    auto& block1 = imageBlocks[0];
    if (block1.isEmpty())
    {
        VUtility::VlogMessage (1, "VMarwenRecoveryFirmware::VprepareDezudNetworkRecoveryBuffer: Invalid data buffer");
        return false;
    }

    image = std::move (block1);
    // The reset guarantees an empty block whatever the move left behind, so a second call without
    // a new load returns false.
    block1.reset();
    return true;
}

const juce::MemoryBlock& VMarwenRecoveryFirmware::VgetImageBlock (int index) const noexcept
{
    // Gives the returned reference something to refer to for an invalid index; being static, it
    // outlives the call.
    static const juce::MemoryBlock empty;
    return juce::isPositiveAndBelow (index, numImageBlocks) ? imageBlocks[index] : empty;
}

void VMarwenRecoveryFirmware::VsetImageBlock (int index, juce::MemoryBlock block)
{
    if (juce::isPositiveAndBelow (index, numImageBlocks))
        imageBlocks[index] = std::move (block);
}

bool VMarwenRecoveryFirmware::VreplaceDorinFirmwareInfo (uint16_t bootID)
{
    // This local name hides the inherited image: the patch goes to block 1, not to what a prepare
    // method has stored.
    auto& image = imageBlocks[0];
    if (image.getSize() < bootIDOffset + 2)
    {
        VUtility::VlogMessage (1, "VMarwenRecoveryFirmware::VreplaceDorinFirmwareInfo: Invalid data buffer : BootID segment not exists");
        return false;
    }
    // The offset counts from the start of the body, which is byte 0x42006 of the file because the
    // header was stripped. Boot ID 0x5020 is stored as 20 50.
    image[bootIDOffset] = (char)(bootID & 0xFF);
    image[bootIDOffset + 1] = (char)(bootID >> 8);
    return true;
}

bool VMarwenRecoveryFirmware::VreplaceDorinFirmwareInfo (int, int, uint16_t bootID, int)
{
    return VreplaceDorinFirmwareInfo (bootID);
}
