#pragma once

#include "model/connectivity/VSizableComponent.h"

/**
    A sizable component with a name (`NAME`) that is unique within the name registry
    of the container that holds it, compared without regard to case; a container
    without a registry accepts any name.

    The container registers the name when it adds the component and releases it
    when it removes it; `VreplaceName` keeps the registry in step on a rename.
    A name typed in the property display that is empty or taken is refused with a
    warning. Message thread only.
*/
class VNamedComponent : public VSizableComponent
{
public:
    VNamedComponent();
    ~VNamedComponent() override;

    /** Name "Name", then the sizable initialisation. */
    void VobjectInitialize() override;
    /** The sizable part, then the name (not checked against any registry). */
    void VobjectClone (VBaseObject* target, bool deep) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** The sizable attributes, then `NAME` (escaped) when not empty. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    /** Row 1 renames through `VreplaceName`; an empty or used name is refused with
        message 90 or 155. */
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;
    /** Copies this component's name into the row, counts it and, with
        include, appends it. */
    void VfillBOMList (VBOMData* row, bool include, bool& added, juce::OwnedArray<VBOMData>& rows,
                       bool firstCounter, int32_t& counterA, int32_t& counterB) override;

    /** The sizable block in black, then (except for a page container) a name bar in
        the component colour with the name in the text colour. */
    bool VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                 int* handleCounter, uint32_t colour) override;
    /** The sizable fields, then "objLabel" with the name on one line, escaped for a
        JavaScript string; false when a write fails. */
    bool VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script,
                            void* contextA, void* contextB, void* contextC) override;

    //==============================================================================
    /** Takes the new name into the parent container's registry, then releases the
        old one; false (logged) when the container is missing or either step fails. */
    bool VreplaceName (const juce::String& newName);
    /** Stores a name without any check. */
    void VsetName (const juce::String& newName)         { name = newName; }
    const juce::String& VgetName() const noexcept       { return name; }

private:
    juce::String name;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VNamedComponent)
};
