#pragma once

#include "model/object/VBaseObject.h"
#include "model/params/VDSPParameterAddress.h"

#include <map>
#include <memory>

class VDSPModuleDefinition;
class VDSPPelora3rdPartyControlConfig;
class VUniqueName;

/**
    One third-party control configuration of a DSP module: a device-wide unique
    name for one parameter address. The key packs the address (module type in the
    highest byte, then channel, aux, parameter). The collected details are filled
    the first time the entry is collected for a list and never saved; only the
    device and module names are taken again at every collection.
*/
class VDSP3rdPartyControlConfigEntry
{
public:
    VDSP3rdPartyControlConfigEntry() = default;
    VDSP3rdPartyControlConfigEntry (const VDSPParameterAddress& address, const juce::String& name);

    uint32_t VgetConfigKey();
    const juce::String& VgetName() const noexcept { return name; }
    void VsetName (const juce::String& text) { name = text; }
    const VDSPParameterAddress& VgetAddress() const noexcept { return address; }
    void VsetAddress (const VDSPParameterAddress& value) noexcept { address = value; keyCache = 0xFFFFFFFF; }

    /** Appends one record for this entry to the compiled table of the line the
        table belongs to; false without a parameter definition, for a full table or
        an unknown table kind. */
    bool VwriteConfigData (uint16_t moduleComponentID, VDSPPelora3rdPartyControlConfig* config,
                           const VDSPModuleDefinition* definition);

    /** Details filled at the first collection. */
    struct Details
    {
        int32_t number = 0;
        bool filled = false;
        juce::String deviceName, moduleName;
        uint16_t deviceValue = 0;
        uint16_t moduleComponentID = 0;
        int32_t channel = 0;
        int16_t aux = -1;
        juce::String parameterName;
        uint8_t thirdPartyType = 0;
        juce::String maximumText, minimumText;
        int32_t maximum = 0, minimum = 0;
        bool toggle = false, increment = false, moduleType1 = false;
    };
    Details& VgetDetails() noexcept { return details; }
    const Details& VgetDetails() const noexcept { return details; }

private:
    juce::String name;
    VDSPParameterAddress address;
    uint32_t keyCache = 0xFFFFFFFF;
    Details details;

    JUCE_LEAK_DETECTOR (VDSP3rdPartyControlConfigEntry)
};

/**
    The third-party control configurations of one DSP module, keyed by parameter
    address, saved as `DSP_3RDPARTY_LIST` inside the module. `MAX_CONFIG` caps the
    owning device's configuration count when an entry is added through the list.
    Names are kept unique device-wide in a caller's `VUniqueName` registry. Message
    thread only.
*/
class VDSP3rdPartyControlList : public VBaseObject
{
public:
    static constexpr uint32_t removeAllKey = 0xFFFFFFFF;

    VDSP3rdPartyControlList();
    ~VDSP3rdPartyControlList() override;

    void VobjectInitialize() override;
    void VobjectClone (VBaseObject* target, bool deep) override;
    bool VloadXML (const juce::XmlElement& element) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;

    /** Inserts the entry under its key (taking it); false, logged, for null or a taken key. */
    bool vaddConfig (std::unique_ptr<VDSP3rdPartyControlConfigEntry> entry);
    /** Removes and deletes that entry; false, logged, when it is not in the list. */
    bool vremoveConfig (VDSP3rdPartyControlConfigEntry* entry);

    /** Adds a configuration or renames the existing one of the key. */
    bool VsetConfig (uint32_t key, const juce::String& name, VUniqueName& names, int32_t& deviceCount);
    bool VremoveConfigByKey (uint32_t key, VUniqueName& names, int32_t& deviceCount);
    bool VremoveAllConfigs (VUniqueName& names, int32_t& deviceCount);
    bool VgetConfigName (uint32_t key, juce::String& name) const;
    bool VhasConfig (uint32_t key) const { return entries.count (key) != 0; }
    int32_t VgetConfigCount() const noexcept { return (int32_t) entries.size(); }
    VDSP3rdPartyControlConfigEntry* VgetConfig (uint32_t key) const;

    /** Numbers every entry (raising the counter), takes the device and module names,
        fills the other details the first time and inserts it into the sorted rows:
        device name, module name, channel, aux, parameter ID; equal rows keep their
        insertion order. */
    void VcollectConfigs (juce::Array<VDSP3rdPartyControlConfigEntry*>& rows, int32_t& counter, uint16_t deviceValue,
                          const juce::String& deviceName, uint16_t moduleComponentID, const juce::String& moduleName,
                          const VDSPModuleDefinition* definition);
    /** Registers every entry's name. */
    void VcollectConfigNames (VUniqueName& names) const;
    /** Writes every entry into the compiled table; false at the first refusal. */
    bool VwriteConfigData (uint16_t moduleComponentID, VDSPPelora3rdPartyControlConfig* config,
                           const VDSPModuleDefinition* definition) const;

    int32_t VgetMaxConfig() const noexcept { return maxConfig; }
    void VsetMaxConfig (int32_t value) noexcept { maxConfig = value; }

private:
    std::map<uint32_t, std::unique_ptr<VDSP3rdPartyControlConfigEntry>> entries;
    int32_t maxConfig = 100;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSP3rdPartyControlList)
};
