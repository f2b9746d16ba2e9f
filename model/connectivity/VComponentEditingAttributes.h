#pragma once

#include "model/object/VBaseObject.h"

/**
    The position, size and zoom of the window or view in which an object is edited,
    kept as the object's `EDIT_ATTR` child element. The editors fill and read the
    fields; the owner writes and reads the element.

    `VContainerEditingAttributes` (the container's, type 231001) behaves the same.
*/
class VComponentEditingAttributes : public VBaseObject
{
public:
    static constexpr const char* elementTag = "EDIT_ATTR";

    VComponentEditingAttributes();
    ~VComponentEditingAttributes() override;

    /** `X`, `Y`, `WIDTH`, `HEIGHT` (default 0) and `SCALE` (default 1.0); never fails. */
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** The whole element: "\n<EDIT_ATTR", the attributes, "></EDIT_ATTR>" on a new line. */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    /** `DEF_ID`, then `X`, `Y`, `WIDTH`, `HEIGHT` when above 0 and `SCALE` below 1.0. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;

    int32_t x = 0, y = 0, width = 0, height = 0;
    double scale = 1.0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VComponentEditingAttributes)
};

/** The editing attributes of a container's editor. */
class VContainerEditingAttributes : public VComponentEditingAttributes
{
public:
    VContainerEditingAttributes();
    ~VContainerEditingAttributes() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VContainerEditingAttributes)
};
