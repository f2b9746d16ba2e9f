#pragma once

#include "model/definitions/VManufacturerDefinition.h"

/**
    A definition of something the user picks from a palette and drags into place:
    adds the palette image, the drag cursor and drop kind, the display order and a
    per-container limit. These palette fields are read only; they are neither saved
    nor copied.
*/
class VDragableDefinition : public VManufacturerDefinition
{
public:
    int VloadXML (const juce::XmlElement* element) override;

    const juce::String& VgetImage() const noexcept      { return image; }
    const juce::String& VgetDragCursor() const noexcept { return dragCursor; }
    const juce::String& VgetDragType() const noexcept   { return dragType; }
    int VgetDisplayOrder() const noexcept               { return displayOrder; }
    bool VisLimited() const noexcept                    { return limited; }
    int VgetTotalLimit() const noexcept                 { return totalLimit; }

private:
    juce::String image;
    juce::String dragCursor;
    juce::String dragType;
    int displayOrder = 0;
    bool limited = false;
    int totalLimit = 0;
};
