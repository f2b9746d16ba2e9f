/*
 * Supplies the stored and run-time behaviour that control-logic modules share. On the model side,
 * load, save and clone carry the compiled ID and one owned parameter reference along with the
 * compilable base's content. At run time, initialising or a new setting raises the pending mark
 * and a processing pass clears it, while the protected helpers read settings, build value paths
 * and report values for derived modules. The module, listener and clock locks each guard their own
 * state, and listeners are called from a copy of their list.
 */
#include "control/logic/VCTLModuleComponent.h"

#include "control/logic/VCTLModuleListener.h"
#include "core/VLog.h"
#include "core/VVarConversion.h"
#include "core/VXmlEnvelope.h"
#include "model/connectivity/VComponentEditingAttributes.h"
#include "model/connectivity/VIOElementNameTables.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/object/VXmlAttribute.h"
#include "model/params/VDSP3rdPartyParameterID.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "protocols/VDSPGenericParameterID.h"

namespace
{
/** The flag bit every control-logic module carries in its sizable flag word. */
constexpr uint32_t controlModuleFlag = 0x100;

/** One kind of reference child: its tag, how to make an empty identifier and the
    line logged when it does not load. */
struct ReferenceChildKind
{
    const char* tag;
    // A plain function pointer, so one loop can create any kind without knowing its class.
    std::unique_ptr<VDSPParameterID> (*create)();
    const char* failure;
};

template <class Kind>
std::unique_ptr<VDSPParameterID> makeParameterID()
{
    return std::make_unique<Kind>();
}

// Row order decides which reference survives when an element holds several kinds: a
// GENERIC_CONTROL child replaces a DSP_CONTROL one even if it stands first in the document. Two
// tags share one class, so either spelling loads as the same kind.
const ReferenceChildKind referenceChildKinds[] = {
    { "DSP_CONTROL", makeParameterID<VDSPPeloraParameterID>,
      "VCTLModuleComponent->VloadXML: Error loading parameter ID from XML. XML read aborted!" },
    { "THIRD_PARTY_CONTROL", makeParameterID<VDSP3rdPartyParameterID>,
      "VCTLModuleComponent->VloadXML: Error loading 3rd party parameter ID from XML. XML read aborted!" },
    { "3RD_PARTY_CONTROL", makeParameterID<VDSP3rdPartyParameterID>,
      "VCTLModuleComponent->VloadXML: Error loading 3rd party parameter ID from XML. XML read aborted!" },
    { "GENERIC_CONTROL", makeParameterID<VDSPGenericParameterID>,
      "VCTLModuleComponent->VloadXML: Error loading generic parameter ID from XML. XML read aborted!" },
};
} // namespace

VCTLModuleComponent::VCTLModuleComponent() = default;

VCTLModuleComponent::~VCTLModuleComponent()
{
    const juce::ScopedLock sl (listenerLock);
    moduleListeners.clear();
}

//==============================================================================
void VCTLModuleComponent::VobjectInitialize()
{
    parameterReference.reset();
    compiledID = 0;
    processPending = false;
    VCompilableComponent::VobjectInitialize();
    VsetElementNames (VIOElementNames::VgetControlLogicModuleNames());
    // ORed in after the base has initialised, so the flag bits already set stay.
    VsetFlags (VgetFlags() | controlModuleFlag);
}

// A null id fails every cast below and so ends in the same null answer as an unknown kind.
std::unique_ptr<VDSPParameterID> VCTLModuleComponent::VcopyParameterID (const VDSPParameterID* id)
{
    std::unique_ptr<VDSPParameterID> copy;
    // The most derived kinds first: a generic identifier is also a device attribute list.
    if (dynamic_cast<const VDSPPeloraParameterID*> (id) != nullptr)
        copy = std::make_unique<VDSPPeloraParameterID>();
    else if (dynamic_cast<const VDSP3rdPartyParameterID*> (id) != nullptr)
        copy = std::make_unique<VDSP3rdPartyParameterID>();
    else if (dynamic_cast<const VDSPGenericParameterID*> (id) != nullptr)
        copy = std::make_unique<VDSPGenericParameterID>();
    else
        return nullptr;

    copy->VcopyFrom (id);
    // The key is derived from the identifier's fields, so it is computed only once they are
    // filled.
    copy->VcomputeParameterKey();
    return copy;
}

void VCTLModuleComponent::VobjectClone (VBaseObject* target, bool deep)
{
    VCompilableComponent::VobjectClone (target, deep);
    auto* other = dynamic_cast<VCTLModuleComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VCTLModuleComponent::VobjectClone: Invalid object type!");
        return;
    }

    // The pending mark, listeners and clock are not copied here: they belong to the running
    // module, not to its stored content.
    other->compiledID = compiledID;
    // Copied whatever `deep` says, so two modules never own the same identifier. References come
    // only from this copier or the load table, and the copier knows each kind in that table.
    if (parameterReference != nullptr)
        other->parameterReference = VcopyParameterID (parameterReference.get());
}

//==============================================================================
bool VCTLModuleComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VCompilableComponent::VloadXMLAttribute (element))
        return false;
    // Narrowed to 16 bits: a stored 65537 would be kept as 1.
    compiledID = (uint16_t) VXmlAttribute::VreadInt (element, "COMPILED_ID", 0);
    return true;
}

bool VCTLModuleComponent::VloadXML (const juce::XmlElement& element)
{
    if (! VCompilableComponent::VloadXML (element))
        return false;
    return vloadReferenceChildren (element);
}

bool VCTLModuleComponent::vloadReferenceChildren (const juce::XmlElement& element)
{
    for (const auto& kind : referenceChildKinds)
    {
        for (auto* child : element.getChildWithTagNameIterator (kind.tag))
        {
            // Each child is read into a fresh identifier that replaces the member only after it
            // has loaded, so a half-read one is never installed. Without a matching child the
            // loops leave the present reference as it is.
            auto id = kind.create();
            if (! id->VloadXML (*child))
            {
                VUtility::VlogMessage (1, kind.failure);
                return false;
            }
            id->VcomputeParameterKey();
            parameterReference = std::move (id);
        }
    }
    return true;
}

bool VCTLModuleComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    return VCompilableComponent::VsaveXMLAttribute (stream, contextA, contextB)
        && VXmlAttribute::VwriteInt (stream, "COMPILED_ID", compiledID);
}

bool VCTLModuleComponent::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    // The start tag is left open for the base's save to complete with the attributes. A failed
    // write returns at once, leaving a partial element in the stream.
    if (! VUtility::VwriteToStream (stream, "\n<COMPONENT")
        || ! VCompilableComponent::VsaveXML (stream, mode, contextA, contextB))
        return false;
    if (parameterReference != nullptr && ! parameterReference->VwriteXML (stream))
        return false;
    return VUtility::VwriteToStream (stream, "\n</COMPONENT>");
}

//==============================================================================
juce::String VCTLModuleComponent::VgetDefinitionName()
{
    if (const auto* definition = VgetDSPModuleDefinition())
        return definition->VgetName();
    return {};
}

int32_t VCTLModuleComponent::VgetParameterProcessorType (int32_t)
{
    return controlPathKind;
}

VComponentEditingAttributes* VCTLModuleComponent::VobtainEditingAttributes()
{
    return vobtainEditingAttributes (editingAttributesTypeID);
}

int32_t VCTLModuleComponent::VmapPointKind (int32_t) noexcept
{
    return 1;
}

//==============================================================================
bool VCTLModuleComponent::VassignParameterReference (const VDSPParameterID* id)
{
    if (parameterReference != nullptr)
        return false;
    // The caller keeps its own identifier; only the copy belongs to the module.
    auto copy = VcopyParameterID (id);
    if (copy == nullptr)
        return false;
    parameterReference = std::move (copy);
    VsetModified (true);
    return true;
}

juce::String VCTLModuleComponent::VgetReferenceDescription() const
{
    return parameterReference != nullptr ? parameterReference->VgetDescription() : juce::String();
}

//==============================================================================
void VCTLModuleComponent::VinitializeProcessControl()
{
    // Makes a first pass due before any input has changed, for classes whose VisProcessRequired
    // tests the mark.
    vsetPending (true);
}

void VCTLModuleComponent::VreleaseProcessControl()
{
}

// False even while the mark is set, so a class that is to be processed must override this.
bool VCTLModuleComponent::VisProcessRequired (const VCTLIOBuffers&)
{
    return false;
}

void VCTLModuleComponent::VprocessControlModule (VCTLIOBuffers&, int32_t, juce::Array<const juce::String*>&,
                                                 juce::StringArray&)
{
    // An override should hold this lock for its whole pass too: a vsetPending from another thread
    // then waits, and its mark lands after the clear below instead of being wiped by it. The lock
    // is re-entrant, so the nested vsetPending call does not block.
    const juce::ScopedLock sl (moduleLock);
    vsetPending (false);
}

void VCTLModuleComponent::VsetParameterValue (uint8_t, uint8_t, uint8_t, const juce::String&)
{
    vsetPending (true);
}

void VCTLModuleComponent::vsetPending (bool pending)
{
    const juce::ScopedLock sl (moduleLock);
    processPending = pending;
}

std::shared_ptr<VCTLClock> VCTLModuleComponent::VgetClock() const
{
    const juce::ScopedLock sl (clockLock);
    // Returned as a shared pointer, so the clock a caller is reading stays alive if VsetClock
    // swaps it meanwhile.
    return clock != nullptr ? clock : VCTLClock::VgetSystemClock();
}

void VCTLModuleComponent::VsetClock (std::shared_ptr<VCTLClock> newClock)
{
    const juce::ScopedLock sl (clockLock);
    clock = std::move (newClock);
}

int64_t VCTLModuleComponent::VgetNowMilliseconds() const
{
    return VgetClock()->VgetWallClockMilliseconds();
}

//==============================================================================
void VCTLModuleComponent::VaddModuleListener (VCTLModuleListener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    // Null is kept out here, which lets VnotifyDataPending call each entry unchecked.
    if (listener != nullptr)
        moduleListeners.addIfNotAlreadyThere (listener);
}

void VCTLModuleComponent::VremoveModuleListener (VCTLModuleListener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    moduleListeners.removeFirstMatchingValue (listener);
}

void VCTLModuleComponent::VnotifyDataPending()
{
    juce::Array<VCTLModuleListener*> copy;
    {
        const juce::ScopedLock sl (listenerLock);
        // Working on a copy lets a callback add or remove listeners without disturbing the loop;
        // such changes count from the next notification.
        copy = moduleListeners;
    }
    for (int i = copy.size(); --i >= 0;)
        copy.getUnchecked (i)->VmoduleDataPending (*this);
}

//==============================================================================
juce::String VCTLModuleComponent::VgetValueText (int32_t pointKind, const juce::var& value)
{
    using VUtility::VBooleanForm;
    // The converter has its own type codes, which do not simply follow the point kinds: 17, 18 and
    // 19 become 1, 2 and 4. With the digit form a true logic value reads "1".
    switch (pointKind)
    {
        case logicPointKind:      return VUtility::VconvertVarToString (1, value, VBooleanForm::digit);
        case numericPointKind:    return VUtility::VconvertVarToString (2, value, VBooleanForm::digit);
        case byteStreamPointKind: return VUtility::VconvertVarToString (4, value, VBooleanForm::digit);
        default:                  return value.toString();
    }
}

bool VCTLModuleComponent::vreadSetting (uint8_t moduleType, uint8_t channel, uint8_t aux, uint8_t parameter,
                                        juce::var& value) const
{
    // A missing list and a missing entry look the same to the caller, who can therefore put a
    // default in `value` beforehand and ignore the answer.
    const auto* list = VgetCurrentValueList();
    return list != nullptr && list->VgetValueByKeyParts (moduleType, channel, aux, parameter, value);
}

juce::String VCTLModuleComponent::vbuildValuePath (uint8_t moduleType, uint8_t channel, uint8_t aux, uint8_t parameter)
{
    // For a definition named "Timer" with object ID 7, type 0, channel 255, aux 0 and parameter 3
    // give "/CTL/Timer/7/0/255/0/3". The name and ID are read now, so a path built earlier does
    // not follow a later change.
    return VDSPPeloraParameterID::VbuildParameterPath (controlPathKind, VgetDefinitionName(), VgetObjectID(), moduleType,
                                                      channel, aux, parameter);
}

void VCTLModuleComponent::vreportValue (const juce::String& path, const juce::String& text,
                                        juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts)
{
    // Only the address is stored, so pass a member string, never a temporary from vbuildValuePath.
    // Both lists grow together: the text at index i belongs to the path at index i.
    changedPaths.add (&path);
    changedTexts.add (text);
}
