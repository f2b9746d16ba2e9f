/*
 * Gives DSP modules their shared state and services: the valid mark, the band count, presets and
 * pasted parameters, IO buffer IDs, listeners and an optional list of third-party control
 * configurations. A band count edited in the property table goes through vapplyBandCount, which
 * rebuilds the value list and tells the listeners. Buffer IDs come from separate audio and logic
 * allocators, while callers carry the highest ID of each along by reference. The third-party list
 * is owned here and made on demand; methods that only read it treat an absent list as an empty
 * one.
 */
#include "compiler/modules/VDSPModuleComponent.h"

#include "model/ids/VIOBufferIDAllocator.h"
#include "model/ids/VUniqueAudioIOBufferID.h"
#include "model/ids/VUniqueLogicIOBufferID.h"
#include "compiler/modules/VDSP3rdPartyControlList.h"
#include "compiler/modules/VModuleParamCopyBuffer.h"
#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "model/connectivity/VIO.h"
#include "model/connectivity/VIOElementNameTables.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/definitions/VParameterDefinition.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/object/VXmlAttribute.h"

#include <cmath>

namespace
{
    constexpr int32_t thirdPartyListType = 230003;
    constexpr int32_t audioKind = 0, logicKind = 1, controlKind = 6;

    bool isLogicKind (int32_t kind) noexcept { return kind == logicKind || kind == controlKind; }

    // The mark only rises. Releasing a buffer does not lower it, so it ends as the largest ID
    // handed out during the run, not the number in use.
    void raise (uint16_t& highest, uint16_t id) noexcept
    {
        if (id > highest)
            highest = id;
    }

    // Every kind other than audio ends up at the logic allocator, so callers must turn away
    // invalid kinds first.
    VIOBufferIDAllocator* allocatorFor (int32_t kind)
    {
        if (kind == audioKind)
            return VUniqueAudioIOBufferID::VgetCurrentAllocator();
        return VUniqueLogicIOBufferID::VgetCurrentAllocator();
    }
}

VDSPModuleComponent::VDSPModuleComponent() = default;
VDSPModuleComponent::~VDSPModuleComponent() = default;

//==============================================================================
void VDSPModuleComponent::VobjectInitialize()
{
    // An object that is initialised again must not keep its earlier mark, band count or list.
    valid = true;
    bandCount = 0;
    thirdPartyList.reset();
    VCompilableComponent::VobjectInitialize();
    VsetFlags (VgetFlags() | dspModuleFlag);
    VsetElementNames (VIOElementNames::VgetDSPModuleNames());

    // A module with selectable frequencies starts with the first choice of its definition; any
    // other keeps the band count of 0 set above.
    if (const auto* definition = VgetDSPModuleDefinition())
        if (definition->VisMultiFrequency() && ! definition->VgetFrequencyChoices().isEmpty())
            VsetBandCount (definition->VgetFrequencyChoices().getFirst());
}

void VDSPModuleComponent::VobjectClone (VBaseObject* target, bool deep)
{
    VCompilableComponent::VobjectClone (target, deep);
    auto* other = dynamic_cast<VDSPModuleComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VDSPModuleComponent::VobjectClone: Invalid object type!");
        return;
    }
    other->valid = valid;
    other->VsetBandCount (bandCount);
    // The target gets a list object of its own, created with the target as parent, so the two
    // modules never own the same list. If this module has no list, one the target already had is
    // dropped.
    if (thirdPartyList != nullptr)
    {
        other->VrecreateThirdPartyList();
        if (other->thirdPartyList != nullptr)
            thirdPartyList->VobjectClone (other->thirdPartyList.get(), deep);
    }
    else
    {
        other->thirdPartyList.reset();
    }
}

bool VDSPModuleComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VCompilableComponent::VloadXMLAttribute (element))
        return false;
    VsetDSPType (VXmlAttribute::VreadInt (element, "DSP_TYPE", 0));
    VsetBandCount (VXmlAttribute::VreadInt (element, "NUM_FRQ", 0));
    // The shared flag reader: "TRUE" or "1" mark the module invalid.
    valid = ! VXmlAttribute::VreadFlag (element, "INVALID");
    return true;
}

bool VDSPModuleComponent::VloadXML (const juce::XmlElement& element)
{
    // The old list goes first, so loading an element without a list child leaves the module
    // without one.
    thirdPartyList.reset();
    if (! VCompilableComponent::VloadXML (element))
        return false;

    if (auto* listElement = element.getChildByName ("DSP_3RDPARTY_LIST"))
    {
        VrecreateThirdPartyList();
        // A list that cannot be created or read makes the whole load fail. The half-read list is
        // thrown away, but what the base class has loaded stays.
        if (thirdPartyList == nullptr || ! thirdPartyList->VloadXML (*listElement))
        {
            VUtility::VlogMessage (1, "VDSPModuleComponent->VloadXML: Error loading 3rd Party Config data!");
            thirdPartyList.reset();
            return false;
        }
    }
    return true;
}

bool VDSPModuleComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    if (! VCompilableComponent::VsaveXMLAttribute (stream, contextA, contextB)
        || ! VXmlAttribute::VwriteInt (stream, "NUM_FRQ", bandCount))
        return false;
    // A valid module writes no INVALID attribute, and that counts as success; absence is what
    // marks it valid on loading.
    return valid || VUtility::VwriteToStream (stream, " INVALID=\"TRUE\"");
}

bool VDSPModuleComponent::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    // The opening tag is left unfinished so that the base class can add the attributes to it. The
    // third-party list must be written before the closing tag, since VloadXML looks for it as a
    // child element.
    if (! VUtility::VwriteToStream (stream, "\n<COMPONENT") || ! VCompilableComponent::VsaveXML (stream, mode, contextA, contextB))
        return false;
    if (thirdPartyList != nullptr && ! thirdPartyList->VsaveXML (stream, mode, contextA, contextB))
        return false;
    return VUtility::VwriteToStream (stream, "\n</COMPONENT>");
}

//==============================================================================
bool VDSPModuleComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VCompilableComponent::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;
    const auto* definition = VgetDSPModuleDefinition();
    // Without a usable definition the table keeps just the base rows, and the call still succeeds.
    if (definition == nullptr || definition->VgetDefinitionID() == 0)
        return true;

    const bool readOnly = VisReadOnlyRow (allowEdit, allowEdit2);
    const int type = definition->VgetDefinitionID();
    if (definition->VisMultiFrequency())
    {
        // For these two types the stored band count is the number of filter taps, shown in its own
        // row without a choice list.
        if (type == 65 || type == 66)
        {
            table.VsetPropertyValue (filterTapsProperty, readOnly, bandCount);
            if (type == 66)
            {
                table.VsetPropertyValue (181, readOnly, "Load Coefficients");
                // The size is shown in 4-byte words, so a block of 2048 bytes gives 512. It stays
                // 0 when there is no value list, no such value, or the value is not binary.
                juce::var coefficients;
                int words = 0;
                if (VgetCurrentValueList() != nullptr && VgetCurrentValueList()->VgetValueByKeyParts (0, 255, 0, 6, coefficients))
                    if (const auto* block = coefficients.getBinaryData())
                        words = (int) (block->getSize() / 4);
                table.VsetPropertyValue (182, readOnly, words);
            }
        }
        else
        {
            // Type 125 shows the count in a row of its own, but both rows edit the same field.
            // Texts and values are handed over side by side, so their order in the definition must
            // match.
            const int row = type == 125 ? roomCombinerBandsProperty : bandCountProperty;
            table.VsetPropertyValue (row, readOnly, bandCount);
            juce::Array<int32_t> values;
            for (auto v : definition->VgetFrequencyChoices())
                values.add (v);
            table.VmergeChoices (row, definition->VgetFrequencyTexts(), values);
        }
    }
    else if (type == 151)
    {
        table.VsetPropertyValue (211, readOnly, "Modify Config");
    }
    return true;
}

bool VDSPModuleComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    // The base class has the first say; a property it accepts never reaches the band count below.
    if (VCompilableComponent::VupdateObjectProperty (propertyNumber, value))
        return true;
    // All three rows lead to the one band count; the row number matters later only for the filter
    // tap notice.
    if (propertyNumber != bandCountProperty && propertyNumber != roomCombinerBandsProperty && propertyNumber != filterTapsProperty)
        return false;
    vapplyBandCount (propertyNumber, (int32_t) value);
    return true;
}

void VDSPModuleComponent::vapplyBandCount (int propertyNumber, int32_t count)
{
    // The new count must be stored first, because the value list is rebuilt and the listeners are
    // told after it and should find the new state.
    VsetBandCount (count);
    vreGenerateCurrentValueList (false, false, 0, 0);
    VnotifyModuleListeners();
    if (propertyNumber == filterTapsProperty)
        VnotifyBandCountChanged (count);
    VsetModified (true);
}

//==============================================================================
juce::String VDSPModuleComponent::VgetDefinitionName()
{
    const auto* definition = VgetDSPModuleDefinition();
    return definition != nullptr ? definition->VgetName() : juce::String();
}

// Audio points draw from one set of IDs, logic and control points share another, and each set has
// its own highest mark. An invalid kind is logged, returns 0 and leaves both marks alone.
uint16_t VDSPModuleComponent::VgetNextIOBuffer (int32_t kind, uint16_t& highestAudioID, uint16_t& highestLogicID)
{
    if (kind == audioKind)
    {
        const auto id = VUniqueAudioIOBufferID::VgetNextIOBufferID();
        raise (highestAudioID, id);
        return id;
    }
    if (isLogicKind (kind))
    {
        const auto id = VUniqueLogicIOBufferID::VgetNextIOBufferID();
        raise (highestLogicID, id);
        return id;
    }
    VUtility::VlogMessage (1, "VDSPModuleComponent::VgetNextIOBuffer: Invalid point type!");
    return 0;
}

void VDSPModuleComponent::VreleaseIOBuffer (int32_t kind, uint16_t bufferID)
{
    if (kind == audioKind)
        VUniqueAudioIOBufferID::VreleaseIOBufferID (bufferID);
    else if (isLogicKind (kind))
        VUniqueLogicIOBufferID::VreleaseIOBufferID (bufferID);
    else
        VUtility::VlogMessage (1, "VDSPModuleComponent::VreleaseIOBuffer: Invalid point type!");
}

uint16_t VDSPModuleComponent::VgetEmptyInputIOBuffer (int32_t kind, uint16_t& highestAudioID, uint16_t& highestLogicID)
{
    if (kind != audioKind && ! isLogicKind (kind))
    {
        VUtility::VlogMessage (1, "VDSPModuleComponent::VgetEmptyInputIOBuffer: Invalid point type!");
        return 0;
    }
    auto* allocator = allocatorFor (kind);
    // A missing allocator gives noBufferID, unlike the 0 for an invalid kind, and returns before
    // the highest mark could take that value in.
    if (allocator == nullptr)
        return noBufferID;
    const auto id = allocator->VgetEmptyInputID();
    // The ID for unconnected inputs counts towards the highest mark just like an ordinary buffer.
    raise (kind == audioKind ? highestAudioID : highestLogicID, id);
    return id;
}

uint16_t VDSPModuleComponent::VgetEmptyOutputIOBuffer (int32_t kind, uint16_t& highestAudioID, uint16_t& highestLogicID)
{
    if (kind != audioKind && ! isLogicKind (kind))
    {
        VUtility::VlogMessage (1, "VDSPModuleComponent::VgetEmptyOutputIOBuffer: Invalid point type!");
        return 0;
    }
    auto* allocator = allocatorFor (kind);
    if (allocator == nullptr)
        return noBufferID;
    const auto id = allocator->VgetEmptyOutputID();
    // As for inputs, the mark of the point's own set takes in the ID, here the allocator's empty
    // output ID.
    raise (kind == audioKind ? highestAudioID : highestLogicID, id);
    return id;
}

int32_t VDSPModuleComponent::VgetParameterProcessorType (int32_t valueType)
{
    return valueType == 4 ? 2 : 0;
}

VComponentEditingAttributes* VDSPModuleComponent::VobtainEditingAttributes()
{
    return vobtainEditingAttributes (editingAttributesType);
}

uint32_t VDSPModuleComponent::vgetDXFFillColour() const
{
    // An invalid module stands out in the drawing by a dark red fill instead of grey.
    return valid ? 0x555555u : 0x5A0A0Au;
}

//==============================================================================
void VDSPModuleComponent::VaddResourceListener (VModuleComponentListener* listener)
{
    // Refusing duplicates keeps each listener to one call per change and lets a single removal
    // take it out completely.
    if (listener == nullptr || resourceListeners.contains (listener))
        return;
    resourceListeners.add (listener);
    // Nearly every module has one listener, its schematic, and the list's first
    // growth makes room for eight: a project of tens of thousands of modules holds
    // no such spare room.
    resourceListeners.minimiseStorageOverheads();
}

void VDSPModuleComponent::VremoveResourceListener (VModuleComponentListener* listener)
{
    resourceListeners.removeFirstMatchingValue (listener);
}

void VDSPModuleComponent::VnotifyModuleListeners()
{
    // A listener may remove itself while told: walk a copy, last first.
    const auto copy = resourceListeners;
    // The copy may still hold a listener that another one has just removed, perhaps because it is
    // being destroyed, so each is looked up in the live list before the call. With A, B and C, C
    // is told first; if it removes B, B is skipped and A is told next. A listener added during the
    // walk waits for the next change.
    for (int i = copy.size(); --i >= 0;)
        if (resourceListeners.contains (copy[i]))
            copy[i]->VmoduleResourceChangedHandler (this);
}

void VDSPModuleComponent::VsetInputPointLabel (int index, const juce::String& label)
{
    if (auto* point = VgetInputPoint (index))
    {
        // A label of nothing but spaces becomes empty, while any other text is kept as typed,
        // outer spaces included. An index without a point changes nothing and sends no message.
        point->VsetLabel (label.trim().isEmpty() ? juce::String() : label);
        sendChangeMessage();
    }
}

void VDSPModuleComponent::VsetOutputPointLabel (int index, const juce::String& label)
{
    if (auto* point = VgetOutputPoint (index))
    {
        point->VsetLabel (label.trim().isEmpty() ? juce::String() : label);
        sendChangeMessage();
    }
}

//==============================================================================
VDSPModuleComponent::ParameterRange VDSPModuleComponent::VobtainParameterRange (int parameterNumber) const
{
    ParameterRange range;
    const auto* definition = VgetDSPModuleDefinition();
    const auto* parameter = definition != nullptr ? definition->VgetParameterDefinition (parameterNumber) : nullptr;
    // An unknown parameter, or a module without a definition, gets the default range rather than
    // an error.
    if (parameter == nullptr)
        return range;
    // Limits are stored scaled up by a power of ten: with precision 2, a raw maximum of 1250
    // becomes 12.5. The raw limits are returned as well.
    const double scale = std::pow (10.0, (double) parameter->VgetPrecision());
    range.rawMaximum = parameter->VgetMaximum();
    range.rawMinimum = parameter->VgetMinimum();
    range.maximum = range.rawMaximum / scale;
    range.minimum = range.rawMinimum / scale;
    range.unit = parameter->VgetUnit();
    return range;
}

juce::String VDSPModuleComponent::VgetParameterName (int parameterNumber) const
{
    const auto* definition = VgetDSPModuleDefinition();
    const auto* parameter = definition != nullptr ? definition->VgetParameterDefinition (parameterNumber) : nullptr;
    return parameter != nullptr ? parameter->VgetName() : juce::String();
}

bool VDSPModuleComponent::VcopyPreset (int sourceIndex, int destinationIndex)
{
    // Only a bad destination is refused. A source index out of range is treated like an empty
    // preset.
    if (destinationIndex < 0 || destinationIndex >= numPresets)
        return false;
    const auto destination = (uint16_t) destinationIndex;
    const auto* source = sourceIndex >= 0 && sourceIndex < numPresets ? VgetPreset ((uint16_t) sourceIndex) : nullptr;
    if (source != nullptr && ! source->VisEmpty())
    {
        // Copying a filled preset onto itself is already done, so it ends here before the target
        // is touched.
        if (sourceIndex == destinationIndex)
            return true;
        // The target is fetched again after creation, because creating it may fail; only then does
        // the copy report an error.
        if (VgetPreset (destination) == nullptr)
            vcreateEmptyPreset (destination);
        auto* target = VgetPreset (destination);
        if (target == nullptr)
        {
            VUtility::VlogMessageString (1, "VDSPModuleComponent::VcopyPreset: Error copying Preset to ID:" + juce::String (destinationIndex));
            return false;
        }
        target->VcopyPreset (*source);
        return true;
    }
    // Copying an empty or absent source means the destination becomes empty too, so it is deleted
    // and the call succeeds.
    VdeletePreset (destination);
    return true;
}

bool VDSPModuleComponent::VpasteParameters()
{
    if (! VcanPasteParameters() || VgetCurrentValueList() == nullptr)
        return false;
    // The copied values are written into the existing value list, and only then are the update
    // notice and the modified mark given. The early return above leaves the module unchanged.
    VModuleParamCopyBuffer::VgetInstance().VapplyPreset (*VgetCurrentValueList());
    VnotifyCurrentValueUpdated (0, true);
    VsetModified (true);
    return true;
}

//==============================================================================
void VDSPModuleComponent::VrecreateThirdPartyList()
{
    thirdPartyList.reset();
    // The factory returns a base pointer, held by a smart pointer so that an object of the wrong
    // type is deleted. Ownership passes on only after the cast succeeds. The old list is gone by
    // then, so a failure leaves the module without one, and callers must check for that.
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (thirdPartyListType, this, nullptr));
    if (auto* list = dynamic_cast<VDSP3rdPartyControlList*> (object.get()))
    {
        object.release();
        thirdPartyList.reset (list);
        // The limit follows the DSP type at this moment, so the type has to be set before the list
        // is created.
        thirdPartyList->VsetMaxConfig (VgetDSPType() == 1 ? 1000 : 100);
    }
}

void VDSPModuleComponent::VdeleteThirdPartyList()
{
    thirdPartyList.reset();
}

bool VDSPModuleComponent::VaddThirdPartyConfig (uint32_t key, const juce::String& name, VUniqueName& names, int32_t& deviceCount)
{
    // The first configuration brings the list into being. If the list then refuses the entry, it
    // stays behind empty and the module is not marked as modified.
    if (thirdPartyList == nullptr)
        VrecreateThirdPartyList();
    if (thirdPartyList == nullptr || ! thirdPartyList->VsetConfig (key, name, names, deviceCount))
        return false;
    VsetModified (true);
    return true;
}

bool VDSPModuleComponent::VremoveThirdPartyConfig (int64_t key, VUniqueName& names, int32_t& deviceCount)
{
    if (thirdPartyList == nullptr)
        return false;
    // The component pass-up names "all" by -1; the list by 0xFFFFFFFF.
    const uint32_t listKey = key == -1 ? removeAllConfigsKey : (uint32_t) key;
    // The 64-bit key has room for -1 beside all 32-bit keys, but 0xFFFFFFFF itself also means
    // "all" and so cannot name a single configuration.
    const bool removed = listKey == removeAllConfigsKey ? thirdPartyList->VremoveAllConfigs (names, deviceCount)
                                                        : thirdPartyList->VremoveConfigByKey (listKey, names, deviceCount);
    if (removed)
        VsetModified (true);
    return removed;
}

bool VDSPModuleComponent::VgetThirdPartyConfigName (uint32_t key, juce::String& name) const
{
    if (thirdPartyList == nullptr)
    {
        // The caller's text is cleared, so an old name cannot pass for a result.
        name = {};
        return false;
    }
    return thirdPartyList->VgetConfigName (key, name);
}

bool VDSPModuleComponent::VhasThirdPartyConfig (uint32_t key) const
{
    return thirdPartyList != nullptr && thirdPartyList->VhasConfig (key);
}

bool VDSPModuleComponent::VhasThirdPartyConfigs() const
{
    // The count decides, not the list's existence, because a list can remain after its last entry
    // is gone.
    return thirdPartyList != nullptr && thirdPartyList->VgetConfigCount() > 0;
}

void VDSPModuleComponent::VaddThirdPartyConfigCount (int32_t& count) const
{
    // The number is added to the caller's total, not assigned, so one counter can run over many
    // modules; it must be set before the first call.
    if (thirdPartyList != nullptr)
        count += thirdPartyList->VgetConfigCount();
}

void VDSPModuleComponent::VcollectThirdPartyConfigNames (VUniqueName& names) const
{
    if (thirdPartyList != nullptr)
        thirdPartyList->VcollectConfigNames (names);
}

void VDSPModuleComponent::VcollectThirdPartyConfigs (juce::Array<VDSP3rdPartyControlConfigEntry*>& rows, int32_t& counter,
                                                     uint16_t deviceValue, const juce::String& deviceName)
{
    // The list gets the module's ID, name and definition along with the device values, as the
    // caller passes only the device's part.
    if (thirdPartyList != nullptr)
        thirdPartyList->VcollectConfigs (rows, counter, deviceValue, deviceName, VgetObjectID(), VgetName(),
                                         VgetDSPModuleDefinition());
}

bool VDSPModuleComponent::VupdateParameter3rdPartyName (VDSP3rdPartyControlConfigEntry* configuration, juce::String& message)
{
    // The request does not go straight to this module's list; it takes the component's own route,
    // with the object ID saying which module it concerns.
    return VaddThirdPartyControlConfig (configuration, 0, VgetObjectID(), message);
}

bool VDSPModuleComponent::VremoveParameter3rdPartyName (uint32_t key)
{
    // This is the reverse of the translation in VremoveThirdPartyConfig. A plain cast would turn
    // 0xFFFFFFFF into 4294967295, which is not the -1 that stands for "all" on this route.
    return VremoveThirdPartyControlConfig (key == removeAllConfigsKey ? -1 : (int64_t) key, 0, VgetObjectID());
}
