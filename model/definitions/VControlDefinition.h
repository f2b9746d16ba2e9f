#pragma once

#include "model/definitions/VConnectivityObjectDefinition.h"

/**
    A kind of control-panel component (dial, button, meter, LED, text box ...) that
    a user drags onto a panel: adds the panel template it starts from and whether it
    may only be placed on panels of the first product line. Read-only after loading.
*/
class VControlDefinition : public VDragableDefinition
{
public:
    int VloadXML (const juce::XmlElement* element) override;

    const juce::String& VgetTemplate() const noexcept { return templateName; }
    bool VisMarwenOnly() const noexcept { return marwenOnly; }

private:
    juce::String templateName;
    bool marwenOnly = false;
};

/** A kind of container (project, schematics, panels, pages): a connectivity
    definition with nothing added. */
class VContainerDefinition : public VConnectivityObjectDefinition
{
};
