#pragma once

#include "model/definitions/VConnectivityObjectDefinition.h"

/** A wall-panel layout: a connectivity definition with a size in pixels. */
class VMiniPanelDefinition : public VConnectivityObjectDefinition
{
public:
    int VloadXML (const juce::XmlElement* element) override;

    int VgetWidth() const noexcept  { return width; }
    int VgetHeight() const noexcept { return height; }

private:
    int width = 0;
    int height = 0;
};
