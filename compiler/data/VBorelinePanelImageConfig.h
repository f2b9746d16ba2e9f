#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/**
    The pictures a second-line panel design uses, in the order the pages registered
    them; each is known to the device as "PanelImage_" followed by its position
    counted from 1.

    The device compile fills a new list on the message thread; the proxy's processor
    thread sends it afterwards, while the user may already be editing or deleting the
    pages. So the list keeps its own copy of every picture (at most 2 MiB each), not
    a reference into the page that registered it. Adding the same picture twice gives
    two entries: callers register each once per compile. Reference counted; no lock.
*/
class VBorelinePanelImageConfig : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VBorelinePanelImageConfig>;

    static constexpr const char* imageNamePrefix = "PanelImage_";

    VBorelinePanelImageConfig() = default;

    void VsetDeviceID (uint32_t high, uint32_t low) noexcept { deviceID = ((uint64_t) high << 32) | low; }
    void VsetDeviceID (uint64_t id) noexcept                 { deviceID = id; }
    uint64_t VgetDeviceID() const noexcept                   { return deviceID; }

    /** Appends a copy of the picture and returns its name, "PanelImage_" followed by
        the new number of pictures. */
    juce::String VaddPanelImage (const juce::MemoryBlock& image);
    /** Empties the list: the next picture is "PanelImage_1" again. */
    void VclearPanelImages()                                 { images.clear(); }

    int VgetNumImages() const noexcept                       { return (int) images.size(); }
    /** The picture at a 0-based index; an empty block out of range. */
    const juce::MemoryBlock& VgetImage (int index) const noexcept;
    /** The name of the picture at a 0-based index. */
    static juce::String VgetImageName (int index)            { return imageNamePrefix + juce::String (index + 1); }

private:
    uint64_t deviceID = 0;
    std::vector<juce::MemoryBlock> images;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelinePanelImageConfig)
};
