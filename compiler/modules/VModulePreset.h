#pragma once

#include "compiler/modules/VDSPValue.h"
#include "model/object/VBaseObject.h"

#include <memory>
#include <vector>

class VDSPModuleDefinition;

/**
    A set of parameter values of one module under a preset ID: 0 to 199 for a module
    preset, 1000 for the module's current-value list. Values are kept in a hash map
    in ascending order of their 32-bit key (module type, channel, aux, parameter),
    one value per key.

    Object type 230000, built by the object factory with its module as parent. It
    owns its values. Stored as one `PRESET` element with a `DSP_V` child per value:

        <PRESET DEF_ID="230000" ID="1000">
        <DSP_V MT="1" C="255" A="0" P="78" VT="4" V=""></DSP_V>
        </PRESET>

    `VT` is written only for data types other than 0; values are written in
    ascending key order, so a saved preset reads back and saves again unchanged.
    Reading takes `DSP_V` children only; a second value with a key already present is
    logged and dropped. The preset does not validate a read ID: its module does.

    Message thread only.
*/
class VModulePreset : public VBaseObject
{
public:
    static constexpr int32_t objectTypeID = 230000;
    static constexpr uint16_t currentValueListID = 1000;
    static constexpr uint16_t numPresets = 200;

    VModulePreset();
    ~VModulePreset() override;

    //==============================================================================
    /** The base fields and preset ID 0; the values stay. */
    void VobjectInitialize() override;
    /** The base fields, the ID and a copy of every value into the target; a value
        whose key the target already holds is logged and the target's stays. */
    void VobjectClone (VBaseObject* target, bool deep) override;
    /** `ID` (default 0), then one value per `DSP_V` child. */
    bool VloadXML (const juce::XmlElement& element) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** The whole `PRESET` element (see the class comment); false at the first failed write. */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    /** `DEF_ID`, then `ID`. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;

    //==============================================================================
    /** Takes IDs below 200 and 1000; another ID is logged and the old one stays. */
    void VsetPresetID (uint16_t id);
    uint16_t VgetPresetID() const noexcept                  { return presetID; }

    bool VisEmpty() const noexcept                          { return values.empty(); }
    int VgetNumValues() const noexcept                      { return (int) values.size(); }
    /** The keys held, ascending. */
    juce::Array<uint32_t> VgetKeys() const;

    //==============================================================================
    /** Stores the value under its key; false (logged) for null or a key already
        present, and the value is discarded. */
    bool VaddValue (std::unique_ptr<VDSPValue> value);
    /** Adds a copy (data type, value, address). */
    bool VaddValueCopy (const VDSPValue& value);
    /** Replaces the value of the key, or adds a value at the key's address; true. */
    bool VsetValue (uint32_t key, const juce::var& value);
    bool VsetValueByKeyParts (uint8_t moduleType, uint8_t channel, uint8_t aux, uint8_t parameter, const juce::var& value);
    /** Copies the value out; false when the key is absent. */
    bool VgetValue (uint32_t key, juce::var& value) const;
    bool VgetValueByKeyParts (uint8_t moduleType, uint8_t channel, uint8_t aux, uint8_t parameter, juce::var& value) const;
    bool VhasValue (uint32_t key) const;
    bool VhasValueByKeyParts (uint8_t moduleType, uint8_t channel, uint8_t aux, uint8_t parameter) const;
    /** The stored record of the key, or null. */
    VDSPValue* VfindValue (uint32_t key) const;
    /** Removes and deletes the value; false (logged) when the key is absent. */
    bool VremoveValue (uint32_t key);
    /** Removes the value from the map and hands it over; null when absent. */
    std::unique_ptr<VDSPValue> VtakeValueByKeyParts (uint8_t moduleType, uint8_t channel, uint8_t aux, uint8_t parameter);
    /** Deletes every value. */
    void VremoveAllValues();

    //==============================================================================
    /** Removes every value whose key the other preset does not hold. */
    void VremoveKeysMissingFrom (const VModulePreset& other);
    /** Makes this preset's values equal to the source's: keys the source lacks go,
        then every source value is set here. */
    void VcopyPreset (const VModulePreset& source);
    /** Sets every value of this preset on the target where the target holds the
        key; a key the target lacks is logged and skipped. */
    void VapplyPreset (VModulePreset& target) const;
    /** How many values of that parameter number read as the integer 1. */
    int VcountParameterValues (uint8_t parameter) const;

    /** Fills the display fields of the values the definition knows (once per value)
        and inserts those that belong in preset tables into the sorted list: by list
        text, module name, shown channel, shown aux and parameter number, an equal
        record behind the ones already there. Parameters of module type 1 and
        `NO_PRESET` parameters stay out. The list does not own the records. */
    void VcollectValues (juce::Array<VDSPValue*>& list, const juce::String& listText, const juce::String& moduleName,
                         const VDSPModuleDefinition* definition) const;

private:
    uint16_t presetID = 0;
    /** The place of the key's value, or where it would go. */
    std::vector<std::unique_ptr<VDSPValue>>::const_iterator vfindSlot (uint32_t key) const;
    std::vector<std::unique_ptr<VDSPValue>>::iterator vfindSlot (uint32_t key);

    /** Ascending by key: most presets hold a few values, for which a hash table's
        buckets and nodes cost several times the values themselves. */
    std::vector<std::unique_ptr<VDSPValue>> values;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VModulePreset)
};
