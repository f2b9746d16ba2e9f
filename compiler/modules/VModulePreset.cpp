/*
 * Keeps the parameter values of a preset in one vector, sorted by ascending key and without
 * duplicates, and loads, saves, merges and lists them. Look-ups, single insertions and single
 * removals go through `vfindSlot`, whose binary search relies on that order, so any change to the
 * vector has to keep it. `VaddValue` refuses a taken key, while `VsetValue` overwrites it. Loading
 * gathers the attributes of each value element in one pass and falls back to look-ups by name for
 * unusually long elements. `VcollectValues` hands out plain pointers, and the preset remains the
 * owner.
 */
#include "compiler/modules/VModulePreset.h"

#include "core/VLog.h"
#include "core/VNumberText.h"
#include "core/VVarConversion.h"
#include "core/VXmlEnvelope.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/object/VXmlAttribute.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
void logPresetError (const juce::String& text)
{
    VUtility::VlogMessageString (1, text);
}

/** The value a `DSP_V` element holds, read by its data type. A type outside 0..4
    would leave nothing: its text is kept as a text value instead, so nothing is lost. */
juce::var readValue (const juce::XmlElement& element)
{
    // A missing `VT` reads as 0, the integer type, because `VsaveXML` leaves the attribute out for
    // integers.
    const auto dataType = VXmlAttribute::VreadInt (element, "VT", 0);
    const auto text = element.getStringAttribute ("V");
    if (dataType < 0 || dataType > 4)
    {
        logPresetError ("VModulePreset::VloadXML: Unknown value type " + juce::String (dataType) + ", value kept as text");
        return text;
    }
    return VUtility::VconvertStringToVar (dataType, text);
}

/** The attributes of a `DSP_V` element, each the first of its name as the element's
    own look-up finds it, gathered in one walk: a project holds hundreds of thousands
    of these small elements, and a look-up per attribute walked the list eight times. */
struct PresetValueAttributes
{
    /** The address in its short and long forms: MT C A P, MOD_TYPE CHNL_ID AUX_ID PARAM_ID. */
    const juce::String* address[2][4] {};
    // A null pointer means that the attribute is absent. The pointers refer to strings inside the
    // XML element, which must stay alive and unchanged while this struct is in use.
    const juce::String* moduleDefinitionName = nullptr;
    const juce::String* valueType = nullptr;
    const juce::String* value = nullptr;

    /** False for an element of more attributes than a value element has: walking by
        index costs the square of their number, so such an element is read by name. */
    bool read (const juce::XmlElement& element)
    {
        // Eleven names are known to the reader: three single ones and two sets of four address
        // names. The limit leaves room for a few unknown ones.
        constexpr int mostAttributes = 16;
        const int count = element.getNumAttributes();
        if (count > mostAttributes)
            return false;
        static const char* const names[2][4] = { { "MT", "C", "A", "P" }, { "MOD_TYPE", "CHNL_ID", "AUX_ID", "PARAM_ID" } };
        // Most names differ from a candidate in their first byte: that byte decides
        // before a whole comparison is made.
        auto same = [] (const char* name, const char* candidate) { return name[0] == candidate[0] && std::strcmp (name, candidate) == 0; };
        for (int i = 0; i < count; ++i)
        {
            const auto* name = element.getAttributeName (i).toRawUTF8();
            const auto* text = &element.getAttributeValue (i);
            auto take = [text] (const juce::String*& slot)
            {
                if (slot == nullptr)
                    slot = text;
            };
            if (same (name, "V"))
                take (value);
            else if (same (name, "VT"))
                take (valueType);
            else if (same (name, "MOD_DEF_NAME"))
                take (moduleDefinitionName);
            else
                for (int form = 0; form < 2; ++form)
                    for (int field = 0; field < 4; ++field)
                        if (same (name, names[form][field]))
                            take (address[form][field]);
        }
        return true;
    }

    /** The address as `VDSPParameterAddress::VloadXML` reads it. */
    VDSPParameterAddress VgetAddress() const
    {
        const auto& fields = address[moduleDefinitionName != nullptr && moduleDefinitionName->isNotEmpty() ? 1 : 0];
        // An absent part counts as 0. Each part is cut to one byte, so 258 would become 2.
        auto field = [&fields] (int i) { return (uint8_t) (fields[i] != nullptr ? VUtility::VparseDecimalInteger (*fields[i]) : 0); };
        return { field (0), field (1), field (2), field (3) };
    }
};

/** The value of a `DSP_V` element read by `readValue` from gathered attributes. */
juce::var readGatheredValue (const PresetValueAttributes& attributes)
{
    // The number is narrowed to 32 bits and then taken as signed: 4294967295 becomes -1 and goes
    // to the unknown-type branch below.
    const auto dataType = attributes.valueType != nullptr ? (int32_t) (uint32_t) VXmlAttribute::VparseUInt64 (*attributes.valueType) : 0;
    // The conditional yields a temporary string in both cases, and binding it to the reference
    // keeps it alive to the end of the function.
    const auto& text = attributes.value != nullptr ? *attributes.value : juce::String();
    if (dataType < 0 || dataType > 4)
    {
        logPresetError ("VModulePreset::VloadXML: Unknown value type " + juce::String (dataType) + ", value kept as text");
        return text;
    }
    return VUtility::VconvertStringToVar (dataType, text);
}

/** Orders preset-table records: list text, module name, channel, aux, parameter. */
bool listsBefore (const VDSPValue& a, const VDSPValue& b)
{
    if (const int c = a.VgetListText().compare (b.VgetListText()); c != 0)
        return c < 0;
    if (const int c = a.VgetModuleName().compare (b.VgetModuleName()); c != 0)
        return c < 0;
    if (a.VgetShownChannel() != b.VgetShownChannel())
        return a.VgetShownChannel() < b.VgetShownChannel();
    if (a.VgetShownAux() != b.VgetShownAux())
        return a.VgetShownAux() < b.VgetShownAux();
    // The module type is not compared. Two records that differ in nothing else count as equal, and
    // `VcollectValues` then keeps them in the order they were added.
    return a.VgetAddress().VgetParamID() < b.VgetAddress().VgetParamID();
}
} // namespace

VModulePreset::VModulePreset() = default;
VModulePreset::~VModulePreset() = default;

//==============================================================================
void VModulePreset::VobjectInitialize()
{
    VBaseObject::VobjectInitialize();
    presetID = 0;
}

void VModulePreset::VobjectClone (VBaseObject* target, bool deep)
{
    VBaseObject::VobjectClone (target, deep);
    auto* other = dynamic_cast<VModulePreset*> (target);
    // A null target or one of another class ends here, after the base class has already done its
    // part.
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VModulePreset::VobjectClone: Invalid object type!");
        return;
    }
    // Without this test every value would be offered to the list that already holds it, and
    // refused with an error.
    if (other == this)
        return;

    // The target is not emptied first: where it already holds a key, its own value stays and the
    // copy is refused with a log entry.
    other->presetID = presetID;
    for (const auto& value : values)
        other->VaddValueCopy (*value);
}

// Adds to the values already held; nothing is cleared. When a key occurs twice the first value
// stays and the later one is dropped with a log entry, yet the load still returns true. Only a
// failure to read the preset's own attributes returns false.
bool VModulePreset::VloadXML (const juce::XmlElement& element)
{
    if (! VloadXMLAttribute (element))
        return false;

    // The list is sized once for the values the element holds: grown value by value
    // it would keep up to twice the room, in every preset of a large project.
    size_t count = 0;
    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (VUtility::VhasTagName (*child, "DSP_V"))
            ++count;
    values.reserve (values.size() + count);

    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (! VUtility::VhasTagName (*child, "DSP_V"))
            continue;
        PresetValueAttributes attributes;
        if (attributes.read (*child))
        {
            VaddValue (std::make_unique<VDSPValue> (attributes.VgetAddress(), readGatheredValue (attributes)));
            continue;
        }
        VDSPParameterAddress address;
        // The flag repeats the test by which `PresetValueAttributes::VgetAddress` chooses between
        // long and short names, so both routes pick the same form.
        address.VloadXML (*child, child->getStringAttribute ("MOD_DEF_NAME").isNotEmpty());
        VaddValue (std::make_unique<VDSPValue> (address, readValue (*child)));
    }
    return true;
}

bool VModulePreset::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VBaseObject::VloadXMLAttribute (element))
        return false;
    // An absent ID reads as 0. The range test of `VsetPresetID` is not applied here.
    presetID = (uint16_t) VXmlAttribute::VreadInt (element, "ID", 0);
    return true;
}

// Writes the values in key order, which lets a later load append each one at the end of the list.
// The first failed write ends the save with false, and what was written before it remains in the
// stream.
bool VModulePreset::VsaveXML (juce::OutputStream& stream, int, void* contextA, void* contextB)
{
    using VUtility::VwriteToStream;
    if (! VwriteToStream (stream, "\n<PRESET") || ! VsaveXMLAttribute (stream, contextA, contextB)
        || ! VwriteToStream (stream, ">"))
        return false;

    for (const auto& held : values)
    {
        const auto& value = *held;
        if (! VwriteToStream (stream, "\n<DSP_V") || ! value.VgetAddress().VwriteXML (stream))
            return false;
        // Type 0 is left out, since loading takes a missing `VT` as 0.
        if (value.VgetDataType() != 0 && ! VXmlAttribute::VwriteInt (stream, "VT", value.VgetDataType()))
            return false;
        // Whole numbers, most of a preset, are written without a text made for them.
        const bool written = value.VgetDataType() == 0
            ? VXmlAttribute::VwriteInt (stream, "V", (juce::int64) value.VgetValue())
            : VXmlAttribute::VwriteEscaped (stream, "V", VUtility::VconvertVarToString (value.VgetDataType(), value.VgetValue()));
        if (! written || ! VwriteToStream (stream, "></DSP_V>"))
            return false;
    }
    return VwriteToStream (stream, "\n</PRESET>");
}

bool VModulePreset::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    return VBaseObject::VsaveXMLAttribute (stream, contextA, contextB)
        && VXmlAttribute::VwriteInt (stream, "ID", presetID);
}

//==============================================================================
void VModulePreset::VsetPresetID (uint16_t id)
{
    // Besides the numbered presets, the ID of the current value list is accepted. Any other ID is
    // logged and the old one stays; the caller gets no result to check.
    if (id < numPresets || id == currentValueListID)
    {
        presetID = id;
        return;
    }
    logPresetError ("VModulePreset::VsetPresetID: Error Setting preset ID:" + juce::String (id));
}

// The keys come out in ascending order. They are a copy, so a caller can add or remove values
// while going through them.
juce::Array<uint32_t> VModulePreset::VgetKeys() const
{
    juce::Array<uint32_t> keys;
    keys.ensureStorageAllocated ((int) values.size());
    for (const auto& value : values)
        keys.add (value->VgetKey());
    return keys;
}

// Finds the first place whose key is not below the wanted one, which is either the match or the
// point of insertion; callers must compare the key to tell which. With keys 10, 20 and 30, a
// search for 20 gives its own place, 25 gives the place of 30, and 40 gives the end without a
// binary search.
std::vector<std::unique_ptr<VDSPValue>>::const_iterator VModulePreset::vfindSlot (uint32_t key) const
{
    // A load adds values in ascending order: the last place is tried first.
    if (values.empty() || values.back()->VgetKey() < key)
        return values.end();
    return std::lower_bound (values.begin(), values.end(), key,
                             [] (const std::unique_ptr<VDSPValue>& held, uint32_t wanted) { return held->VgetKey() < wanted; });
}

std::vector<std::unique_ptr<VDSPValue>>::iterator VModulePreset::vfindSlot (uint32_t key)
{
    // The distance from the start turns the read-only position into one that `insert` and `erase`
    // callers can modify through, so the search exists only once.
    return values.begin() + (std::as_const (*this).vfindSlot (key) - values.cbegin());
}

//==============================================================================
bool VModulePreset::VaddValue (std::unique_ptr<VDSPValue> value)
{
    if (value == nullptr)
    {
        logPresetError ("VModulePreset::VaddValue: Error adding DSP value to preset");
        return false;
    }
    // One look-up finds a taken key and the place: a load adds every value here.
    const auto key = value->VgetKey();
    const auto slot = vfindSlot (key);
    // The slot may be the end, so that is tested before it is dereferenced. A refused value is
    // destroyed on return, and the stored one is left as it was.
    if (slot != values.end() && (*slot)->VgetKey() == key)
    {
        logPresetError ("VModulePreset::VaddValue: Error adding DSP value to preset");
        return false;
    }
    // The slot holds the next greater key or is the end, so the list stays sorted. Insertion may
    // move the pointers but not the records: a `VDSPValue*` from `VfindValue` remains valid until
    // its value is removed, whereas iterators do not.
    values.insert (slot, std::move (value));
    return true;
}

bool VModulePreset::VaddValueCopy (const VDSPValue& value)
{
    return VaddValue (value.VcreateCopy());
}

// Overwrites in place or inserts, and returns true either way. An existing record keeps its
// identity and address, and its data type follows the new value.
bool VModulePreset::VsetValue (uint32_t key, const juce::var& value)
{
    const auto slot = vfindSlot (key);
    if (slot != values.end() && (*slot)->VgetKey() == key)
        (*slot)->VsetValue (value);
    else
        values.insert (slot, std::make_unique<VDSPValue> (VDSPValue::VaddressOfKey (key), value));
    return true;
}

bool VModulePreset::VsetValueByKeyParts (uint8_t moduleType, uint8_t channel, uint8_t aux, uint8_t parameter,
                                         const juce::var& value)
{
    return VsetValue (VDSPValue::VmakeKey (moduleType, channel, aux, parameter), value);
}

// On a missing key `value` is left untouched, so a caller can preset it with a default.
bool VModulePreset::VgetValue (uint32_t key, juce::var& value) const
{
    if (auto* existing = VfindValue (key))
    {
        value = existing->VgetValue();
        return true;
    }
    return false;
}

bool VModulePreset::VgetValueByKeyParts (uint8_t moduleType, uint8_t channel, uint8_t aux, uint8_t parameter,
                                         juce::var& value) const
{
    return VgetValue (VDSPValue::VmakeKey (moduleType, channel, aux, parameter), value);
}

bool VModulePreset::VhasValue (uint32_t key) const
{
    return VfindValue (key) != nullptr;
}

bool VModulePreset::VhasValueByKeyParts (uint8_t moduleType, uint8_t channel, uint8_t aux, uint8_t parameter) const
{
    return VhasValue (VDSPValue::VmakeKey (moduleType, channel, aux, parameter));
}

// The preset keeps ownership. The record can be modified through the pointer, but its address must
// not be, because the list is sorted by the key made from it.
VDSPValue* VModulePreset::VfindValue (uint32_t key) const
{
    const auto slot = vfindSlot (key);
    return slot != values.end() && (*slot)->VgetKey() == key ? slot->get() : nullptr;
}

// Removing a missing key is logged as an error, whereas `VtakeValueByKeyParts` answers it silently
// with null.
bool VModulePreset::VremoveValue (uint32_t key)
{
    const auto slot = vfindSlot (key);
    if (slot == values.end() || (*slot)->VgetKey() != key)
    {
        logPresetError ("VModulePreset::VremoveValue: Error removing DSP value from preset");
        return false;
    }
    values.erase (slot);
    return true;
}

// Ownership passes to the caller. Once out of the list, the value may be given another address and
// added again under its new key.
std::unique_ptr<VDSPValue> VModulePreset::VtakeValueByKeyParts (uint8_t moduleType, uint8_t channel, uint8_t aux,
                                                                uint8_t parameter)
{
    const auto key = VDSPValue::VmakeKey (moduleType, channel, aux, parameter);
    const auto slot = vfindSlot (key);
    if (slot == values.end() || (*slot)->VgetKey() != key)
        return nullptr;
    auto value = std::move (*slot);
    // The move left a null pointer in this slot. It has to go at once, since look-ups dereference
    // the places they visit.
    values.erase (slot);
    return value;
}

void VModulePreset::VremoveAllValues()
{
    values.clear();
}

//==============================================================================
void VModulePreset::VremoveKeysMissingFrom (const VModulePreset& other)
{
    if (&other == this)
        return;
    // The values that stay keep their relative order, so the list remains sorted after this single
    // pass.
    values.erase (std::remove_if (values.begin(), values.end(),
                                  [&other] (const std::unique_ptr<VDSPValue>& value) { return ! other.VhasValue (value->VgetKey()); }),
                  values.end());
}

// Gives this preset the same keys and values as the source; its ID does not change. If it holds
// keys 1, 2 and 3 and the source 2 and 4, then 1 and 3 are removed, 2 is overwritten in its
// existing record and 4 is inserted.
void VModulePreset::VcopyPreset (const VModulePreset& source)
{
    if (&source == this)
        return;
    VremoveKeysMissingFrom (source);
    for (const auto& value : source.values)
        VsetValue (value->VgetKey(), value->VgetValue());
}

// Unlike `VcopyPreset`, this never adds or removes keys in the target. If this preset holds keys 2
// and 4 and the target 1 and 2, only 2 is overwritten; 4 is logged and skipped, and 1 keeps its
// value.
void VModulePreset::VapplyPreset (VModulePreset& target) const
{
    if (&target == this)
        return;
    for (const auto& value : values)
    {
        const auto key = value->VgetKey();
        if (target.VhasValue (key))
            target.VsetValue (key, value->VgetValue());
        else
            logPresetError ("VModulePreset::VapplyPreset: Error applying preset value key:" + VDSPValue::VkeyText (key));
    }
}

// Counts across all module types, channels and aux numbers. The comparison is made on the integer
// form, so a boolean true or the text "1" counts as well.
int VModulePreset::VcountParameterValues (uint8_t parameter) const
{
    int count = 0;
    for (const auto& value : values)
        if (value->VgetAddress().VgetParamID() == parameter && value->VgetIntegerValue() == 1)
            ++count;
    return count;
}

// Merges this preset's values into a list that may already hold those of others. The list must be
// empty or already in the order of `listsBefore`. It receives pointers only, which become invalid
// when the preset removes the values.
void VModulePreset::VcollectValues (juce::Array<VDSPValue*>& list, const juce::String& listText,
                                    const juce::String& moduleName, const VDSPModuleDefinition* definition) const
{
    if (definition == nullptr)
        return;

    for (const auto& held : values)
    {
        auto* value = held.get();
        const auto& address = value->VgetAddress();
        auto* parameter = definition->VgetParameterDefinition (address.VgetParamID());
        // A value whose parameter the definition does not know is neither given display fields nor
        // listed.
        if (parameter == nullptr)
            continue;

        // A record listed before keeps its first texts, even if this call passes another list text
        // or module name.
        if (! value->VisListed())
        {
            // The -1 marks a module without aux numbers, so a real aux 0 can be told apart from
            // it.
            const auto shownAux = definition->VusesAux() ? (int32_t) address.VgetAuxID() : -1;
            const auto valueText = parameter->VgetMappedString ((int) value->VgetIntegerValue()) + parameter->VgetUnit();
            value->VsetListFields (listText, moduleName, address.VgetChannelID(), shownAux, parameter->VgetName(), valueText);
        }

        if (parameter->VgetModuleType() == 1 || parameter->VisNotInPresets())
            continue;

        // The comparison reads the display fields, so they must be filled before this search.
        // Taking the upper bound puts a record after its equals.
        const auto position = std::upper_bound (list.begin(), list.end(), value,
                                                [] (const VDSPValue* a, const VDSPValue* b) { return listsBefore (*a, *b); });
        list.insert ((int) (position - list.begin()), value);
    }
}
