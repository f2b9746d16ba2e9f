#pragma once

#include "control/panel/VControlPanelContainer.h"
#include "model/containers/VCANBusPage.h"

/**
    A page of a control panel on a first-line DSP device's CAN bus. Besides the page
    settings it carries the panel's CAN bus ID (`BUS_ID`, 8 bits) and the name of the
    template resource it was made from (`RESOURCE`), and keeps " (ID:" bus ID ")"
    at the end of its name. It loads templates (`CAN_PANEL`) and has nothing to
    compile. Message thread only.
*/
class VControlPanelCANContainer : public VControlPanelContainer,
                                  public VCANBusPage
{
public:
    VControlPanelCANContainer();

    /** The page settings, then bus ID and template name. */
    void VobjectClone (VBaseObject* target, bool deep) override;
    /** The page attributes, then `BUS_ID` (0 when absent) and `RESOURCE`. */
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** The page attributes, then `BUS_ID` and `RESOURCE` (escaped), always. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;

    /** Stores the bus ID and appends " (ID:" + ID + ")" to the name once: every
        occurrence of that suffix is removed first (only the new one: a caller that
        changes the ID gives the page its bare name first). */
    void VsetBusID (uint8_t busID);
    uint8_t VgetBusID() const noexcept                          { return busID; }
    uint8_t VgetCANBusID() const override                       { return busID; }
    const juce::String& VgetTemplateResource() const noexcept   { return templateResource; }
    void VsetTemplateResource (const juce::String& name)        { templateResource = name; }

private:
    uint8_t busID = 0;
    juce::String templateResource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VControlPanelCANContainer)
};
