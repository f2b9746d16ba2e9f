#pragma once

#include "model/devices/frame/VMarwenBaseDevice.h"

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

    /** A processor device (one with a schematic label setter): a label change reported
        from inside the device by a point of the schematic reaches the device's own point
        (value set: by its position among the points of its kind and direction; clear: by
        index). Any other device answers as the base device does. */
    bool VapplyIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                              const juce::String& newLabel, int32_t value) override;
    /** A processor device: a label change of one of the device's own points reaches the
        schematic's point of the same kind, direction and position through the setter;
        true. Any other device answers as the base device does. */
    bool VpublishIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                                const juce::String& newLabel) override;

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

    /** How the device's schematic labels one of its points of a kind, direction and
        position: the IO-module points of the second line, the card-module points of the
        first line. */
    using VSchematicPointLabelSetter = void (VSchematicContainer::*) (int32_t, int32_t, int32_t, const juce::String&);
    /** The setter of a processor device, whose points share their labels with its
        schematic; null (the default) for a device whose labels stay its own. */
    virtual VSchematicPointLabelSetter vgetSchematicLabelSetter() const { return nullptr; }
    /** The schematic that shares the labels; null when there is none yet. */
    virtual VSchematicContainer* vgetLabelSchematic() const { return nullptr; }

    /** Gives every schematic child the definition's hardware panel name, IO-module sizes,
        DSP type and core count (1 without a processor definition), then the processor's
        resources (none without one). With `withIOTypeRanges` (the second line) a
        definition of DSP type 0 also gives the audio (4), network-audio (2) and logic (5)
        counts of the IO modules, before the resources. Nothing without a definition. */
    void vapplyDefinitionToSchematicChildren (bool withIOTypeRanges);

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
