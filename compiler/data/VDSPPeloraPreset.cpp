/*
 * Holds the data blocks of one device's presets in a fixed slot array and moves them to and from a
 * cache file. Public calls check the preset ID first, then work on the slot; blocks are created
 * and widened in vreserveBlock or taken over by vadoptBlock. Derived classes supply the layout,
 * hash and stream format through the virtual methods, while this base does the file checks around
 * them. A slot with a null block counts as a preset without data.
 */
#include "compiler/data/VDSPPeloraPreset.h"

#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "core/VXmlEnvelope.h"

#include <cstring>

// No block is allocated here. The name is kept as a bare pointer, so it must outlive the object,
// as a string literal does.
VDSPPeloraPreset::VDSPPeloraPreset (const char* name, int count, uint32_t maxSize)
    : className (name), presetCount (count), maxDataSize (maxSize)
{
}

VDSPPeloraPreset::~VDSPPeloraPreset() = default;

bool VDSPPeloraPreset::vcheckID (int presetID, const char* cls, const char* operation) const
{
    if (visValid (presetID))
        return true;
    VUtility::VlogMessageString (1, juce::String (cls) + "->" + operation + ": Invalid preset ID:" + juce::String (presetID));
    return false;
}

// Asking for the full block size means a later vreserveBlock finds enough capacity and no longer
// moves the block.
uint8_t* VDSPPeloraPreset::vensureBlock (int presetID)
{
    return vreserveBlock (presetID, maxDataSize);
}

// The ID is not checked here, so callers must do it first. Growing replaces the memory, which
// makes pointers from earlier calls invalid.
uint8_t* VDSPPeloraPreset::vreserveBlock (int presetID, uint32_t bytes)
{
    // Blocks grow by doubling as values are written: a compile fills a few kilobytes
    // of each enabled preset, and filling every block whole on creation made each
    // compile touch megabytes of fresh memory per device.
    constexpr uint32_t smallestBlock = 4096;
    auto& slot = slots[presetID];
    bytes = juce::jmin (bytes, maxDataSize);
    // The null test matters for a request of 0 bytes, which would otherwise answer null for an
    // empty slot.
    if (slot.block != nullptr && slot.capacity >= bytes)
        return slot.block.get();
    // With a 20000 byte limit, a 4096 byte block asked for 5000 grows to 8192; a 16384 byte block
    // asked for 17000 would double to 32768 and is capped at 20000. The 64-bit sums keep the
    // doubling from wrapping.
    const auto grown = (uint32_t) juce::jmin ((uint64_t) maxDataSize,
                                              juce::jmax ((uint64_t) bytes, (uint64_t) slot.capacity * 2, (uint64_t) smallestBlock));
    juce::HeapBlock<uint8_t> whole (grown);
    // Never more than the new size, so the fill length below cannot wrap.
    const auto kept = slot.block != nullptr ? juce::jmin (slot.capacity, grown) : 0u;
    if (kept > 0)
        std::memcpy (whole.get(), slot.block.get(), kept);
    std::memset (whole.get() + kept, 0xFF, grown - kept);
    // The old memory now sits in the local block and is freed on return, after its bytes were
    // copied.
    slot.block.swapWith (whole);
    slot.capacity = grown;
    return slot.block.get();
}

// The caller's block object receives the slot's former memory. Hash and data size stay as they
// were, so the caller sets them itself.
void VDSPPeloraPreset::vadoptBlock (int presetID, juce::HeapBlock<uint8_t>& block, uint32_t capacity)
{
    auto& slot = slots[presetID];
    slot.block.swapWith (block);
    slot.capacity = slot.block != nullptr ? capacity : 0;
}

// Counts allocated capacity, not filled size.
size_t VDSPPeloraPreset::VgetHeldBytes() const noexcept
{
    size_t held = 0;
    for (const auto& slot : slots)
        if (slot.block != nullptr)
            held += slot.capacity;
    return held;
}

// Lengths are UTF-8 bytes, not characters. A text of `length` bytes or more leaves no terminating
// zero, so readers must bound the field by its length.
void VDSPPeloraPreset::vputText (uint8_t* at, const juce::String& text, size_t length)
{
    const char* raw = text.toRawUTF8();
    std::memset (at, 0, length);
    std::memcpy (at, raw, juce::jmin (length, std::strlen (raw)));
}

bool VDSPPeloraPreset::VhasPreset (int presetID) const
{
    if (! vcheckID (presetID, "VDSPPeloraPreset", "VhasPreset"))
        return false;
    return slots[presetID].block != nullptr;
}

// Fallback for a derived class that does not override this form: it logs and stores nothing.
bool VDSPPeloraPreset::VwriteNextPresetValue (int, const juce::String&, int32_t)
{
    VUtility::VlogMessage (1, "VDSPPeloraPreset::VwriteNextPresetValue: Program error, should not be called");
    return false;
}

bool VDSPPeloraPreset::VwriteNextPresetValue (int, int32_t)
{
    VUtility::VlogMessage (1, "VDSPPeloraPreset::VwriteNextPresetValue: Program error, should not be called");
    return false;
}

bool VDSPPeloraPreset::VwriteNextDisabledPresetValue (int)
{
    VUtility::VlogMessage (1, "VDSPPeloraPreset::VwriteNextDisabledPresetValue: Program error, should not be called");
    return false;
}

void VDSPPeloraPreset::VgenerateAllHashes()
{
    for (int i = 0; i < presetCount; ++i)
        VgenerateHash (i);
}

juce::String VDSPPeloraPreset::VgetHash (int presetID) const
{
    if (! vcheckID (presetID, "VDSPPeloraPreset", "VgetHash"))
        return {};
    return slots[presetID].hash;
}

uint8_t* VDSPPeloraPreset::VgetEntirePresetBuffer (int presetID, uint32_t& size)
{
    size = 0;
    if (! vcheckID (presetID, "VDSPPeloraPreset", "VgetEntirePresetBuffer"))
        return nullptr;
    // A size may have been set without a block; it must not describe the fresh 0xFF block made
    // below.
    if (slots[presetID].block == nullptr)
        slots[presetID].size = 0;
    size = maxDataSize;
    return vensureBlock (presetID);
}

const uint8_t* VDSPPeloraPreset::VgetFilledPresetBuffer (int presetID, uint32_t& size) const
{
    size = 0;
    if (! vcheckID (presetID, "VDSPPeloraPreset", "VgetFilledPresetBuffer"))
        return nullptr;
    if (slots[presetID].block == nullptr)
    {
        VUtility::VlogMessage (1, "VDSPPeloraPreset->VgetFilledPresetBuffer: Null buffer detected");
        return nullptr;
    }
    // The size comes from the derived class, not from the slot's stored size.
    size = VgetFilledPresetSize (presetID);
    return slots[presetID].block.get();
}

void VDSPPeloraPreset::VupdatePresetDataSize (int presetID, uint32_t size)
{
    if (vcheckID (presetID, "VDSPPeloraPreset", "VupdatePresetDataSize"))
        slots[presetID].size = size;
}

// An invalid ID answers 0 here without a log entry.
uint32_t VDSPPeloraPreset::VgetPresetDataSize (int presetID) const
{
    return visValid (presetID) ? slots[presetID].size : 0;
}

// Releases the memory, so VhasPreset turns false; vresetSlots with an unchanged block size keeps
// it instead.
void VDSPPeloraPreset::VclearPreset (int presetID)
{
    if (! vcheckID (presetID, "VDSPPeloraPreset", "VclearPreset"))
        return;
    slots[presetID].block.free();
    slots[presetID].capacity = 0;
    slots[presetID].hash = {};
    slots[presetID].size = 0;
}

void VDSPPeloraPreset::VclearAllPresets()
{
    for (int i = 0; i < presetCount; ++i)
        VclearPreset (i);
}

// The ID appears in decimal: high 1 and low 2 give 4294967298_Preset.dat.
juce::File VDSPPeloraPreset::VgetCacheFile() const
{
    return VSystemSettings::get().VgetApplicationDataFolder().getChildFile (juce::String (deviceID) + "_Preset.dat");
}

bool VDSPPeloraPreset::VloadFromCacheFile()
{
    const auto file = VgetCacheFile();
    if (! vcheckCacheForLoad (file))
        return false;
    juce::FileInputStream in (file);
    if (! in.openedOk())
    {
        // An unreadable cache is a failed load, not an empty one.
        VUtility::VlogMessageString (1, juce::String (className) + "->VloadFromCacheFile: Cannot open" + file.getFileName());
        return false;
    }
    return VloadFromStream (in);
}

bool VDSPPeloraPreset::vcheckCacheForLoad (const juce::File& file) const
{
    if (deviceID == 0)
    {
        VUtility::VlogMessageString (1, juce::String (className) + "->VloadFromCacheFile: Cannot load, device ID 0");
        return false;
    }
    if (! file.existsAsFile())
    {
        VUtility::VlogMessageString (1, juce::String (className) + "->VloadFromCacheFile: File Not Found" + file.getFileName());
        return false;
    }
    return true;
}

bool VDSPPeloraPreset::vwriteCache (const std::function<bool (juce::OutputStream&)>& writer) const
{
    if (deviceID == 0)
    {
        VUtility::VlogMessageString (1, juce::String (className) + "->VwriteToCacheFile: Cannot read, device ID 0");
        return false;
    }
    // The folder must exist before the temporary file can be written in it, hence the order of the
    // tests.
    const auto file = VgetCacheFile();
    // Written beside the old file and renamed over it: a failed write keeps the old
    // cache and is reported.
    if (file.isDirectory() || ! file.getParentDirectory().createDirectory()
        || ! VUtility::VwriteFileThroughTemp (file, writer))
    {
        VUtility::VlogMessageString (1, juce::String (className) + "->VwriteToCacheFile: error writing preset File:" + file.getFileName());
        return false;
    }
    return true;
}

void VDSPPeloraPreset::vresetSlots (int count, uint32_t maxSize, uint64_t id)
{
    // A kept block could be larger than a smaller new limit, so a changed size drops them all.
    if (maxSize != maxDataSize)
        for (auto& slot : slots)
        {
            slot.block.free();
            slot.capacity = 0;
        }
    presetCount = count;
    maxDataSize = maxSize;
    deviceID = id;
    for (int i = 0; i < presetCount; ++i)
    {
        auto& slot = slots[i];
        slot.hash = {};
        slot.size = 0;
        // Only the allocated bytes are filled, as a block may be shorter than maxDataSize.
        if (slot.block != nullptr)
            std::memset (slot.block.get(), 0xFF, slot.capacity);
    }
}
