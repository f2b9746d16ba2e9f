#pragma once

#include "model/definitions/VObjectDefinition.h"

/**
    A definition of something a maker offers: adds the maker's name and the editions
    (`OEM`) and regions (`REGION`) it is offered for. The base of device-model and
    generic protocol definitions and of every placeable definition.
*/
class VManufacturerDefinition : public VObjectDefinition
{
public:
    int VloadXML (const juce::XmlElement* element) override;
    /** The base attributes, then `MANUFACTURER`, `OEM` and `REGION` (even when empty). */
    bool VsaveXML (juce::OutputStream& stream) const override;
    void VcopyTo (VObjectDefinition* target) const override;
    /** Also sets the manufacturer to "User Defined"; OEM and region stay. */
    void VmarkCustomDefined() override;

    const juce::String& VgetManufacturer() const noexcept { return manufacturer; }
    void VsetManufacturer (const juce::String& text)      { manufacturer = text; }
    const juce::String& VgetOEM() const noexcept          { return oem; }
    const juce::String& VgetRegion() const noexcept       { return region; }

private:
    juce::String manufacturer;
    juce::String oem;
    juce::String region;
};
