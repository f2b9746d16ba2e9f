#pragma once

#include "ui/editors/VDocumentEditor.h"

class VDSPModuleComponent;
class VSchematicContainer;

/**
    The editor of a processor's DSP schematic (`VSchematicContainer`, object type
    220001): DSP modules and system components dropped from the palette, pasted
    objects, and the device's limits on both.

    Every dropped or pasted DSP module passes the device's checks, in this order: a
    fixed-architecture device takes none (message 381); the module's points are
    rebuilt from its definition; a module the processor or the schematic's sampling
    rate does not support is placed but marked invalid, with a warning; a module
    whose definition limits its instances is refused at its limit (the per-core
    limit of the schematic's product line times its cores, else the total limit,
    else the smaller of both); a module that excludes a module already placed is
    refused. Then an object that sticks out is moved inside (onto the grid), added
    (one undo step of its own, or part of the paste's) and the project's presets
    follow the device's.

    A fixed-architecture device refuses deletion too. The sampling-rate property
    (43) asks before the device's option cards that do not suit a new rate the
    schematic takes are removed, and re-checks the modules afterwards; an option card property (114 to
    137) is refused with the device's reason when the card does not fit.

    The device model name and processor name are set by whoever opens the editor
    for a device (`VsetDeviceModelName`); until then no processor is supported.
    Message thread only.
*/
class VSchematicEditor : public VDocumentEditor
{
public:
    /** The document editor of the container (may be null), zoomable. */
    explicit VSchematicEditor (VBaseContainer* container);
    ~VSchematicEditor() override;

    /** The device's definition name (looked up for its fixed architecture and named
        in warnings) and the processor name the modules must support. A schematic of
        a fixed-architecture device loses its palette library (0), and the property
        panel is refreshed so that the palette shows it. */
    void VsetDeviceModelName (const juce::String& definitionName, const juce::String& processorName);
    const juce::String& VgetDeviceModelName() const noexcept   { return deviceModelName; }
    const juce::String& VgetProcessorName() const noexcept     { return processorName; }

    //==============================================================================
    /** The checks above for a DSP module in a DSP schematic, then the placement and
        the addition; false (logged) without object or container. */
    bool VdropOrPasteComponentToContainer (VComponent* object) override;
    /** Refused on a fixed-architecture device while components are selected. */
    void VdeleteSelection() override;
    /** The card guards of properties 43 and 114 to 137, then the document editor's. */
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;

    /** Editable and super-user: system components (2), DSP modules (4) and link
        drags (8; a link dropped on the background makes nothing). */
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    /** The texts of the sampling-rate indexes 0, 1 and 2 ("48KHz", "96KHz", "192KHz");
        empty for any other. */
    static juce::String VgetSamplingRateText (int index);

    static constexpr int samplingRateProperty = 43;
    static constexpr int firstOptionCardProperty = 114;
    static constexpr int lastOptionCardProperty = 137;

private:
    /** The checks of a DSP module; false when it is refused (the user was told). */
    bool acceptModule (VDSPModuleComponent& module, VSchematicContainer& schematic);
    bool isFixedArchitecture() const;
    void synchronizeProjectPresets();

    juce::String deviceModelName;
    juce::String processorName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VSchematicEditor)
};

/** The factory's creator of the DSP schematic editor (registered by
    `VregisterEditorKinds`); the context is the schematic (`VSchematicContainer*`). */
VBaseObject* VcreateSchematicEditorObject (void* context);
