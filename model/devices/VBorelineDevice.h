#pragma once

#include "model/devices/VMarwenBaseDevice.h"

/**
    The card-based device of the maker's own product lines: a first-line base device
    with the maker's size (250 x 120) and name. It is the base of the second line's
    DSP, panel and site-master devices and of the first line's DSP device family; the
    factory never creates it by itself. Its XML is the first-line base device's; each
    subclass wraps it in its own element. Message thread only.
*/
class VSchematicContainer;

class VBorelineDevice : public VMarwenBaseDevice
{
public:
    static constexpr int32_t borelineWidth = 250, borelineHeight = 120;

    explicit VBorelineDevice (VPhysicalDeviceFace* physicalDevice = nullptr);
    ~VBorelineDevice() override;

    uint32_t VgetCapabilities() const noexcept override
    {
        return VDeviceCapability::lineProtocol;
    }

    /** The first-line definition's `MANUFACTURER`; "Pelora" with any other definition. */
    juce::String VgetManufacturer() override;

protected:
    //==============================================================================
    // IO labels shared with the device's schematic: the device's points and the points
    // of the schematic's IO (or card) modules carry the same labels.

    /** Where one of the device's own points stands among the device's points of the
        same point type and direction (inputs and outputs are separate lists). False
        for a point that is not the device's own or has no direction. */
    bool vfindOwnPointPosition (VComponent* origin, int32_t& pointType, int32_t& direction, int& position);
    /** A label change reported from inside the device by a point of the schematic:
        the device's point of the same direction takes the label (an empty one when
        it is blank after trimming) and sends a change message. With `byType` set it
        is the point of the reported point's type whose position among the points of
        that type equals the reported point's number; clear, the point at that index
        of the input or output list. False when there is none. */
    bool vapplyLabelFromSchematic (VComponent* origin, const juce::String& label, bool byType);

    //==============================================================================
    // The schematic editor of a processor device (kind 0, one editor).

    /** Adds the editor of `editorTypeID` for the schematic; false (logged under
        `className`) without a schematic or an editor. */
    bool vcreateSchematicEditor (const char* className, VSchematicContainer* schematic, int32_t editorTypeID,
                                 VBaseObject* editorParent, int& editorKind, juce::Array<VBaseObject*>& editors);
    /** The editor for a schematic child of this device; null (logged) for anything
        else. The editor's creator takes the schematic itself as its context, never
        its component part, which stands at another address. */
    VBaseObject* vcreateSchematicEditorForChild (const char* className, int32_t editorTypeID, VBaseObject* editorParent,
                                                 VComponent* child);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelineDevice)
};
