#pragma once

#include "control/panel/VControlBaseComponent.h"

/**
    An item of a CAN panel: a control bound to parameters like any other, with the
    number of its control on the panel (`CONTROL_ID`, 8 bits). The panel carries it
    only in its XML. The dial and the button differ only in their class and view.

    Owns nothing beyond the base's; message thread only.
*/
class VControlCANControlComponent : public VControlBaseComponent
{
public:
    VControlCANControlComponent() = default;

    /** The base initialisation alone (`controlID` keeps its value). */
    void VobjectInitialize() override;
    void VobjectClone (VBaseObject* target, bool deep) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** The base attributes, then `CONTROL_ID` when not 0. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;
    /** The base rows without the show-unit row. */
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;

    uint8_t VgetControlID() const noexcept          { return controlID; }
    void VsetControlID (uint8_t id) noexcept        { controlID = id; }

private:
    uint8_t controlID = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VControlCANControlComponent)
};

class VControlCANDialComponent : public VControlCANControlComponent
{
public:
    VControlCANDialComponent() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VControlCANDialComponent)
};

class VControlCANButtonComponent : public VControlCANControlComponent
{
public:
    VControlCANButtonComponent() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VControlCANButtonComponent)
};
