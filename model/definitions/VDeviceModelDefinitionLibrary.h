#pragma once

#include "model/definitions/VDeviceModelDefinition.h"
#include "model/definitions/VObjectDefinitionLibrary.h"

#include <map>

/**
    The device-model definitions, also found by the boot ID a device reports. The
    boot-ID map does not own its entries and is emptied together with the
    definitions, so no entry outlives its definition.
*/
class VDeviceModelDefinitionLibrary : public VObjectDefinitionLibrary
{
public:
    ~VDeviceModelDefinitionLibrary() override;

    void VclearLibrary() override;
    void vremoveDefinition (VObjectDefinition* definition) override;
    bool vloadComponentDefinition (const juce::XmlElement& element) override;

    /** The first definition loaded with that boot ID, or null. */
    VDeviceModelDefinition* VgetDefinitionByBootID (juce::uint16 bootID) const;
    /** The same, shared: stays valid for as long as the caller holds it. */
    std::shared_ptr<const VDeviceModelDefinition> VfindDefinitionByBootID (juce::uint16 bootID) const;

private:
    std::map<juce::uint16, VDeviceModelDefinition*> bootIDMap;
};
