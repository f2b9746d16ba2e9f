/*
 * Keeps one module's named control entries in a map ordered by packed address, and carries them
 * through XML, the sorted device-wide list and the compiled control table. A caller passes in the
 * name registry and the device's configuration count, which are shared by several lists; the keyed
 * set and remove methods change both together with the map. The lower-level add and remove touch
 * only the map, so code that uses them directly has to keep the registry and count in step itself.
 * Collecting entries hands out pointers that the map still owns.
 */
#include "compiler/modules/VDSP3rdPartyControlList.h"

#include "compiler/data/VDSPPelora3rdPartyControlConfig.h"
#include "model/ids/VUniqueName.h"
#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/definitions/VParameterDefinition.h"
#include "model/object/VXmlAttribute.h"
#include "model/params/VDSPPeloraParameterID.h"

namespace
{
    const VDSPParameterDefinition* parameterDefinition (const VDSPModuleDefinition* definition, uint8_t parameterID)
    {
        if (definition == nullptr)
            return nullptr;
        // The cast gives null both for an unknown parameter number and for a definition of another
        // class, so callers need one null check for either case. A non-null result also proves
        // that the module definition was not null.
        return dynamic_cast<const VDSPParameterDefinition*> (definition->VgetParameterDefinition (parameterID));
    }

    /** Row order: device name, module name, channel, aux, parameter; rows without a
        device or module name compare equal. */
    bool rowBefore (const VDSP3rdPartyControlConfigEntry& a, const VDSP3rdPartyControlConfigEntry& b)
    {
        const auto& x = a.VgetDetails();
        const auto& y = b.VgetDetails();
        // False in both directions is what makes such rows equal. During collection this means
        // that an entry without a device or module name passes every comparison and lands behind
        // all rows already present.
        if (x.deviceName.isEmpty() || y.deviceName.isEmpty() || x.moduleName.isEmpty() || y.moduleName.isEmpty())
            return false;
        if (const int c = x.deviceName.compare (y.deviceName); c != 0)
            return c < 0;
        if (const int c = x.moduleName.compare (y.moduleName); c != 0)
            return c < 0;
        if (x.channel != y.channel)
            return x.channel < y.channel;
        if (x.aux != y.aux)
            return x.aux < y.aux;
        return a.VgetAddress().VgetParamID() < b.VgetAddress().VgetParamID();
    }
}

//==============================================================================
VDSP3rdPartyControlConfigEntry::VDSP3rdPartyControlConfigEntry (const VDSPParameterAddress& addressIn, const juce::String& nameIn)
    : name (nameIn), address (addressIn)
{
}

uint32_t VDSP3rdPartyControlConfigEntry::VgetConfigKey()
{
    // The all-ones value marks a key that has not been computed. An address that really packs to
    // that value still works, because it is simply packed again on each call.
    if (keyCache == 0xFFFFFFFF)
        keyCache = address.VgetPackedValue();
    return keyCache;
}

bool VDSP3rdPartyControlConfigEntry::VwriteConfigData (uint16_t moduleComponentID, VDSPPelora3rdPartyControlConfig* config,
                                                       const VDSPModuleDefinition* definition)
{
    const auto* parameter = parameterDefinition (definition, address.VgetParamID());
    if (parameter == nullptr)
        return false;

    // Packs the control's traits into one byte: bit 0 for toggle, bit 1 for increment, the type
    // from bit 2 upwards, and 16 for a module type other than 1. A toggle of type 2 with module
    // type 0 gives 1 + 8 + 16 = 25. Types 0 to 3 fit below the 16; a larger type would add into
    // that bit.
    const uint8_t flags = (uint8_t) ((parameter->VisThirdPartyToggle() ? 1 : 0) + (parameter->VisThirdPartyIncrement() ? 2 : 0)
                                     + 4 * parameter->VgetThirdPartyType() + (parameter->VgetModuleType() != 1 ? 16 : 0));
    const auto decimals = (uint8_t) parameter->VgetDisplayDecimals();
    const int32_t scale = parameter->VgetPrecisionScale();

    // The class of the table decides how the parameter is addressed. This kind takes the component
    // ID, channel, aux and parameter as separate numbers, while the other one takes a single path
    // built from them.
    if (auto* second = dynamic_cast<VDSPBoreline3rdPartyControlConfig*> (config))
        return second->VwriteBorelineNextConfigValue (name, flags, parameter->VgetThirdPartyStringType(), decimals, scale,
                                                      parameter->VgetMinimum(), parameter->VgetMaximum(), moduleComponentID,
                                                      address.VgetChannelID(), address.VgetAuxID(), address.VgetParamID());
    if (auto* first = dynamic_cast<VDSPMarwen3rdPartyControlConfig*> (config))
    {
        // The path starts from 0 for value type 0 and from 2 for every other value type. The
        // definition can be used without a check here, since a parameter was found in it above.
        const auto path = VDSPPeloraParameterID::VbuildParameterPath (parameter->VgetValueType() != 0 ? 2 : 0, definition->VgetName(),
                                                                      moduleComponentID, parameter->VgetModuleType(),
                                                                      address.VgetChannelID(), address.VgetAuxID(), address.VgetParamID());
        return first->VwriteMarwenNextConfigValue (name, flags, parameter->VgetThirdPartyStringType(), decimals, scale,
                                                   parameter->VgetMinimum(), parameter->VgetMaximum(), path);
    }
    return false;
}

//==============================================================================
VDSP3rdPartyControlList::VDSP3rdPartyControlList() = default;
VDSP3rdPartyControlList::~VDSP3rdPartyControlList() = default;

void VDSP3rdPartyControlList::VobjectInitialize()
{
    VBaseObject::VobjectInitialize();
    // The same 100 is the fallback when the attribute is absent from the XML, so a new list and an
    // old file without a cap behave alike.
    maxConfig = 100;
}

// The target receives newly made entries with only address and name, so its keys are packed afresh
// and its collected details start empty. The target is not cleared first: an entry it already has
// under a key stays, and the copy for that key is refused and logged.
void VDSP3rdPartyControlList::VobjectClone (VBaseObject* target, bool deep)
{
    VBaseObject::VobjectClone (target, deep);
    auto* other = dynamic_cast<VDSP3rdPartyControlList*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VDSP3rdPartyControlList::VobjectClone: Invalid object type!");
        return;
    }
    other->maxConfig = maxConfig;
    for (const auto& [key, entry] : entries)
        other->vaddConfig (std::make_unique<VDSP3rdPartyControlConfigEntry> (entry->VgetAddress(), entry->VgetName()));
}

bool VDSP3rdPartyControlList::VloadXML (const juce::XmlElement& element)
{
    VloadXMLAttribute (element);
    for (auto* child : element.getChildWithTagNameIterator ("DSP_3RD_PARTY"))
    {
        VDSPParameterAddress address;
        // The flag tells the address reader whether the element carries a module definition name.
        address.VloadXML (*child, child->hasAttribute ("MOD_DEF_NAME"));
        auto entry = std::make_unique<VDSP3rdPartyControlConfigEntry> (address, child->getStringAttribute ("N"));
        // The first element for an address wins. Checking here skips a repeated one silently,
        // where adding it would log an error.
        if (! VhasConfig (entry->VgetConfigKey()))
            vaddConfig (std::move (entry));
    }
    return true;
}

bool VDSP3rdPartyControlList::VloadXMLAttribute (const juce::XmlElement& element)
{
    VBaseObject::VloadXMLAttribute (element);
    maxConfig = VXmlAttribute::VreadInt (element, "MAX_CONFIG", 100);
    return true;
}

bool VDSP3rdPartyControlList::VsaveXML (juce::OutputStream& stream, int, void* contextA, void* contextB)
{
    using VUtility::VwriteToStream;
    // The checks run left to right and stop at the first failed write, so the attributes always go
    // between the tag name and its closing bracket.
    if (! VwriteToStream (stream, "\n<DSP_3RDPARTY_LIST") || ! VsaveXMLAttribute (stream, contextA, contextB)
        || ! VwriteToStream (stream, ">"))
        return false;
    // The map iterates in ascending key order, so the same entries are saved in the same order
    // whatever order they were added in.
    for (const auto& [key, entry] : entries)
        if (! VwriteToStream (stream, "\n<DSP_3RD_PARTY") || ! entry->VgetAddress().VwriteXML (stream)
            || ! VXmlAttribute::VwriteEscaped (stream, "N", entry->VgetName()) || ! VwriteToStream (stream, "></DSP_3RD_PARTY>"))
            return false;
    return VwriteToStream (stream, "\n</DSP_3RDPARTY_LIST>");
}

bool VDSP3rdPartyControlList::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    return VBaseObject::VsaveXMLAttribute (stream, contextA, contextB) && VXmlAttribute::VwriteInt (stream, "MAX_CONFIG", maxConfig);
}

//==============================================================================
bool VDSP3rdPartyControlList::vaddConfig (std::unique_ptr<VDSP3rdPartyControlConfigEntry> entry)
{
    if (entry == nullptr || VhasConfig (entry->VgetConfigKey()))
    {
        VUtility::VlogMessage (1, "VDSP3rdPartyControlList::vaddConfig: Error adding 3rd party config to list");
        return false;
    }
    const auto key = entry->VgetConfigKey();
    entries.emplace (key, std::move (entry));
    return true;
}

bool VDSP3rdPartyControlList::vremoveConfig (VDSP3rdPartyControlConfigEntry* entry)
{
    // Searches by object and not by key, so a different entry with an equal address is never
    // removed by mistake. Erasing destroys the entry, and the caller's pointer is invalid
    // afterwards.
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->second.get() == entry)
        {
            entries.erase (it);
            return true;
        }
    VUtility::VlogMessage (1, "VDSP3rdPartyControlList::vremoveConfig: Error removing 3rd party config from list");
    return false;
}

VDSP3rdPartyControlConfigEntry* VDSP3rdPartyControlList::VgetConfig (uint32_t key) const
{
    const auto found = entries.find (key);
    return found != entries.end() ? found->second.get() : nullptr;
}

// An existing key is renamed in place: its own current name succeeds without a change, a name
// registered elsewhere is refused, and the count stays as it is. A new key needs a free name and
// room under the cap. Refusals come before the registry or the count is touched.
bool VDSP3rdPartyControlList::VsetConfig (uint32_t key, const juce::String& name, VUniqueName& names, int32_t& deviceCount)
{
    if (auto* existing = VgetConfig (key))
    {
        if (name == existing->VgetName())
            return true;
        if (names.VhasName (name))
            return false;
        // The old name is released so that another configuration can take it. This has to happen
        // before the entry is renamed, while it can still tell what the old name was.
        names.VremoveName (existing->VgetName());
        names.VaddName (name);
        existing->VsetName (name);
        return true;
    }
    // The cap is compared with the whole device's count, not with this list's size. With a cap of
    // 100, a count of 99 lets one more in and becomes 100; the next new key is refused, though
    // renames still work.
    if (names.VhasName (name) || deviceCount >= maxConfig)
        return false;
    VDSPParameterAddress address;
    // The key is the packed address, so unpacking it restores module type, channel, aux and
    // parameter without the caller passing them.
    address.VsetFromPackedValue (key);
    names.VaddName (name);
    ++deviceCount;
    return vaddConfig (std::make_unique<VDSP3rdPartyControlConfigEntry> (address, name));
}

bool VDSP3rdPartyControlList::VremoveConfigByKey (uint32_t key, VUniqueName& names, int32_t& deviceCount)
{
    auto* entry = VgetConfig (key);
    if (entry == nullptr)
        return false;
    // Takes a copy of the name, because the entry that holds it is destroyed by the removal before
    // the registry is updated.
    const auto name = entry->VgetName();
    if (! vremoveConfig (entry))
        return false;
    names.VremoveName (name);
    // The count stops at zero, so a caller whose count is already too low does not end up with a
    // negative one.
    if (deviceCount > 0)
        --deviceCount;
    return true;
}

bool VDSP3rdPartyControlList::VremoveAllConfigs (VUniqueName& names, int32_t& deviceCount)
{
    // Names are released while the entries still exist; clearing the map first would lose them.
    for (const auto& [key, entry] : entries)
    {
        names.VremoveName (entry->VgetName());
        if (deviceCount > 0)
            --deviceCount;
    }
    entries.clear();
    return true;
}

bool VDSP3rdPartyControlList::VgetConfigName (uint32_t key, juce::String& name) const
{
    const auto* entry = VgetConfig (key);
    // A missing key also empties the caller's string, so no name from an earlier query is left in
    // it.
    name = entry != nullptr ? entry->VgetName() : juce::String();
    return entry != nullptr;
}

void VDSP3rdPartyControlList::VcollectConfigs (juce::Array<VDSP3rdPartyControlConfigEntry*>& rows, int32_t& counter,
                                               uint16_t deviceValue, const juce::String& deviceName, uint16_t moduleComponentID,
                                               const juce::String& moduleName, const VDSPModuleDefinition* definition)
{
    for (const auto& [key, entry] : entries)
    {
        auto& details = entry->VgetDetails();
        // The number follows the collection order across all lists that share the counter. It is
        // set before sorting, so it need not match the entry's position in the rows.
        details.number = ++counter;
        // The names follow renames of the device and the module: every list and
        // export shows them as they are now, and the rows sort by them.
        details.deviceName = deviceName;
        details.moduleName = moduleName;
        if (! details.filled)
        {
            const auto& address = entry->VgetAddress();
            details.deviceValue = deviceValue;
            details.moduleComponentID = moduleComponentID;
            details.filled = true;
            details.channel = address.VgetChannelID();
            details.moduleType1 = address.VgetModuleType() == 1;
            if (const auto* parameter = parameterDefinition (definition, address.VgetParamID()))
            {
                // An aux of -1 stands for a module that does not use aux at all, which keeps it
                // apart from a real aux 0 and sorts it ahead.
                details.aux = definition->VusesAux() ? (int16_t) address.VgetAuxID() : (int16_t) -1;
                details.parameterName = parameter->VgetName();
                details.thirdPartyType = parameter->VgetThirdPartyType();
                details.maximumText = parameter->VgetMappedString (parameter->VgetMaximum());
                details.minimumText = parameter->VgetMappedString (parameter->VgetMinimum());
                details.maximum = parameter->VgetMaximum();
                details.minimum = parameter->VgetMinimum();
                details.toggle = parameter->VisThirdPartyToggle();
                details.increment = parameter->VisThirdPartyIncrement();
            }
        }
        // Binary search for the first row that sorts after this one.
        int low = 0, high = rows.size();
        // Inserting channel 1 among otherwise equal rows with channels 0, 1, 1, 3 tests row 2,
        // moves low to 3, tests row 3, sets high to 3 and inserts there, behind its equals. The
        // rows must already be in this order when the call starts.
        while (low < high)
        {
            const int middle = (low + high) / 2;
            if (rowBefore (*entry, *rows[middle]))
                high = middle;
            else
                low = middle + 1;
        }
        // The row is a borrowed pointer. Removing the entry or destroying this list leaves it
        // dangling, so the rows have to be collected again after such a change.
        rows.insert (low, entry.get());
    }
}

void VDSP3rdPartyControlList::VcollectConfigNames (VUniqueName& names) const
{
    for (const auto& [key, entry] : entries)
        names.VaddName (entry->VgetName());
}

bool VDSP3rdPartyControlList::VwriteConfigData (uint16_t moduleComponentID, VDSPPelora3rdPartyControlConfig* config,
                                                const VDSPModuleDefinition* definition) const
{
    // Records written before a refusal stay in the table, so a false result means the table is
    // incomplete.
    for (const auto& [key, entry] : entries)
        if (! entry->VwriteConfigData (moduleComponentID, config, definition))
            return false;
    return true;
}
