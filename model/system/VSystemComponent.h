#pragma once

#include "model/connectivity/VModuleConnectivityComponent.h"

/**
    A generic component of the system view (a loudspeaker, a wall plate, a
    third-party unit ...), built from a system-component definition: a module
    connectivity component whose points are system-view connectors, drawn with the
    definition's picture and listed with its manufacturer and model in the bill of
    materials. Its element is `COMPONENT`. Message thread only.
*/
class VSystemComponent : public VModuleConnectivityComponent
{
public:
    VSystemComponent();
    ~VSystemComponent() override;

    /** The module initialisation, flag bit 0, and the system point tags. */
    void VobjectInitialize() override;
    /** "\n<COMPONENT", the component's attributes and points, "\n</COMPONENT>". */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    /** The block with its name bar, then the definition's picture inside it. */
    bool VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                 int* handleCounter, uint32_t colour) override;
    /** The module rows, then manufacturer (20) and model (42). */
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    /** Copies the manufacturer and model into the row, then the connectivity rows. */
    void VfillBOMList (VBOMData* entry, bool addEntry, bool& added, juce::OwnedArray<VBOMData>& list,
                       bool secondary, int32_t& equipmentCounter, int32_t& cableCounter) override;

    /** The definition's picture name; empty without a definition. */
    juce::String VgetImageName() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VSystemComponent)
};
