/*
 * Connects a panel control to the parameters it stands for and keeps the value it shows. The first
 * parameter ID decides the binding, made in `vobtainDSPParameterCache`; conversions, ranges and
 * texts go through that binding together with the control's own limits. Offline (`onlineMode` 0)
 * values come from the bound module through `VcurrentValueUpdatedHandler`, online from the proxies
 * through `changeListenerCallback`, and both paths end in `VsetValueFromVar`, which tells the
 * listeners. User values leave through `VupdateNetworkDSPValue`. A change of mode lets go of the
 * former source before the new one is used.
 */
#include "control/panel/VControlBaseComponent.h"

#include "compiler/modules/VDSPModuleComponent.h"
#include "compiler/modules/VModuleValueSink.h"
#include "control/panel/VControlComponentListener.h"
#include "core/VLog.h"
#include "core/VMemoryUtil.h"
#include "core/VTextUtil.h"
#include "core/VXmlEnvelope.h"
#include "project/VProjectContainer.h"
#include "model/definitions/VParameterDefinition.h"
#include "model/devices/frame/VControlPanelPage.h"
#include "model/object/VXmlAttribute.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "model/params/VGraphControlParameter.h"
#include "model/params/VParamXml.h"
#include "model/params/VParameterValueFormat.h"
#include "model/params/VValueTruncation.h"
#include "net/VListenerCalls.h"
#include "protocols/VParameterBindingFactory.h"

#include <cmath>
#include <functional>
#include <limits>

namespace
{
// Only the address matters: `VdefinitionNameContext` hands it out as a token to compare with, so
// the stored 0 has no meaning.
const int definitionNameMarker = 0;

/** The effective range, unit, precision and value labels of a control with a
    definition, for the panel designs written for devices. */
bool controlBaseWriteDetails (VControlBaseComponent& control, const VParameterDefinition& definition, juce::OutputStream& stream)
{
    using A = VXmlAttribute;
    const auto maximum = control.VgetControlMaxValue();
    const auto minimum = control.VgetControlMinValue();
    const auto step = control.VgetControlStepValue();
    if (! A::VwriteInt (stream, "D_MAX", maximum) || ! A::VwriteInt (stream, "D_MIN", minimum) || ! A::VwriteInt (stream, "D_STEP", step)
        || ! A::VwriteEscaped (stream, "UNIT", definition.VgetUnit())
        || ! A::VwriteInt (stream, "PRECISION", definition.VgetPrecision()))
        return false;

    if (! definition.VhasStringMap())
        return true;
    if (! A::Vwrite (stream, "MAP_STR", "TRUE"))
        return false;
    // A definition without a positive step lists every value.
    const int64_t increment = step > 0 ? step : 1;
    // The counter has 64 bits so that stepping past a maximum of 2147483647 ends the loop instead
    // of overflowing. A range of 0 to 4 with step 2 writes `STR_0`, `STR_2` and `STR_4`; a minimum
    // of -1 starts with `STR_-1`.
    for (int64_t v = minimum; v <= maximum; v += increment)
        if (! A::VwriteEscaped (stream, "STR_" + juce::String (v), control.VgetValueText ((int32_t) v)))
            return false;
    return true;
}

/** A parameter that is no current value has no proxy to follow. */
bool controlBaseNotCurrentValue (const VParameterDefinition* definition)
{
    return definition != nullptr && definition->VisNotCurrentValue();
}

} // namespace

void* VControlBaseComponent::VparameterDetailsContext() noexcept
{
    return VControlPanelPage::VparameterDetailsContext();
}

void* VControlBaseComponent::VdefinitionNameContext() noexcept
{
    // The cast removes the const of the marker, so the pointer may be compared but never written
    // through.
    return (void*) &definitionNameMarker;
}

// The module sink gets a function instead of a module pointer. It asks `moduleLink` at the time of
// use, so a module bound or unbound later is seen without building the sink again.
VControlBaseComponent::VControlBaseComponent()
    : sinks (VDSPProxySink::VmakeViewed (*this, *this, proxyView),
             std::make_unique<VModuleValueSink> (parameterIDs, [this]() -> VCompilableComponent* { return moduleLink.VgetBound(); }))
{
}

VControlBaseComponent::~VControlBaseComponent()
{
    // The module link leaves its modules as it goes, and the binding goes before the
    // parameter IDs it reads.
    VreleaseDSPProxies();
    attachment.Vunbind (controlType);
    parameterList.Vclear();
}

//==============================================================================
void VControlBaseComponent::VobjectInitialize()
{
    moduleTypeOne = false;
    follower.VsetReady (true);
    onlineDisabled = false;
    controlType = dspControl;
    onlineMode = 1;
    periodicReadRequested = false;
    showUnit = true;
    // The not-set markers are more than defaults: `VinitControlRangeFromParameter` fills only the
    // limits that still hold them, and `VsaveXMLAttribute` leaves such limits out of the file. The
    // step shares the marker of the maximum.
    maxValue = notSetMaximum;
    minValue = notSetMinimum;
    stepValue = notSetMaximum;
    fixedValue = -1;
    controlDescription.clear();
    nonControllable = false;
    toAllDevices = false;
    allDeviceIDs.clear();
    allDSPTypes.clear();
    forceValueSend = 0;
    attachment.VclearValue();
    parameterDescription.clear();
    netDelay = -1;
    moduleAttached = false;
    useAux = false;
    alwaysOnline = false;
    parameterDefinition = nullptr;
    attachment.Vunbind (controlType);

    VExpandableComponent::VobjectInitialize();
    // The flags and the size are set after the base initialisation, so its own defaults cannot
    // replace them.
    VsetFlags (VgetFlags() | controlFlags);
    VsetSize (60, 40);
}

//==============================================================================
// XML

bool VControlBaseComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VExpandableComponent::VloadXMLAttribute (element))
        return false;

    using A = VXmlAttribute;
    controlType = dspControl;
    // The first flag found in table order wins, and an element without one of these flags stays a
    // `dspControl`.
    for (const auto& flag : VParameterBindingFactory::familyFlags)
        if (A::VreadFlag (element, flag.attribute))
        {
            controlType = flag.family;
            break;
        }

    // The unit stays on for anything but the exact text (files hold "false" that meant on).
    showUnit = element.getStringAttribute ("SHOW_UNIT") != "FALSE";
    maxValue = A::VreadInt (element, "MAX", notSetMaximum);
    minValue = A::VreadInt (element, "MIN", notSetMinimum);
    stepValue = A::VreadInt (element, "STEP", notSetMaximum);
    fixedValue = A::VreadInt (element, "VALUE", -1);
    netDelay = A::VreadInt (element, "NET_DELAY", -1);
    controlDescription = element.getStringAttribute ("CTRL_DESC");
    nonControllable = A::VreadFlag (element, "NON_CONTROLLABLE");
    onlineDisabled = A::VreadFlag (element, "ONLINE_DISABLE");
    useAux = A::VreadFlag (element, "USE_AUX");
    alwaysOnline = A::VreadFlag (element, "ALWAYS_ONLINE");
    toAllDevices = A::VreadFlag (element, "TO_ALL_DEVICES");

    allDeviceIDs.clear();
    allDSPTypes.clear();
    // The lists are read only for a to-all-devices control; for other controls they stay empty
    // even if the attributes are present.
    if (toAllDevices)
    {
        juce::StringArray devices, types;
        devices.addTokens (element.getStringAttribute ("ALL_DEVICE_ID"), " \n\r\t", "");
        types.addTokens (element.getStringAttribute ("ALL_DSP_TYPE"), " \n\r\t", "");
        devices.removeEmptyStrings();
        types.removeEmptyStrings();
        // Device IDs and DSP types belong together by position. The shorter list sets the count,
        // so three devices with two types give two entries and the third device is dropped.
        for (int i = 0; i < juce::jmin (devices.size(), types.size()); ++i)
        {
            allDeviceIDs.add (A::VparseUInt64 (devices[i]));
            allDSPTypes.add ((int32_t) VParamXml::VparseInt64 (types[i]));
        }
    }

    // A control saved before parameter IDs became children holds its one ID itself.
    if (element.getStringAttribute ("MOD_DEF_NAME").isNotEmpty())
    {
        // This ID is bound at once because `VloadXML` does not bind again when it finds the list
        // already filled.
        auto parameter = std::make_unique<VDSPPeloraParameterID>();
        if (! parameter->VloadDSPParamXMLAttribute (element))
        {
            VUtility::VlogMessage (1, "VControlBaseComponent->VloadXMLAttribute: Error loading old version parameter ID from XML. XML read aborted!");
            return false;
        }
        parameterList.Vappend (std::move (parameter));
        vobtainDSPParameterCache (parameterIDs.front().get());
    }
    return true;
}

bool VControlBaseComponent::VloadXML (const juce::XmlElement& element)
{
    if (! VSizableComponent::VloadXML (element))
        return false;

    // The list can already hold the ID that `VloadXMLAttribute` read from the old form. That ID
    // has its binding, so the children below must not replace it.
    bool cacheTaken = ! parameterIDs.empty();
    // Children are read kind by kind, not in document order. The first parameter ID, and with it
    // the binding, therefore comes from the earliest kind in the table that has a child, even if
    // another kind stands first in the file.
    for (const auto& kind : VParameterBindingFactory::parameterChildren)
    {
        for (auto* child : element.getChildWithTagNameIterator (kind.tag))
        {
            auto parameter = VParameterBindingFactory::VcreateParameterID (kind.family);
            if (parameter == nullptr || ! parameter->VloadXML (*child))
            {
                VUtility::VlogMessage (1, kind.loadFailure);
                return false;
            }
            // A processor parameter of a to-all-devices control stands for one per device.
            if (! VexpandToAllDevices (*parameter))
            {
                VParameterBindingFactory::VcompleteLoadedParameter (*parameter, controlDescription);
                parameterList.Vappend (std::move (parameter));
            }
            if (! cacheTaken && ! parameterIDs.empty())
            {
                vobtainDSPParameterCache (parameterIDs.front().get());
                cacheTaken = true;
            }
        }
    }

    if (! graphControls.VloadChildren (element) || ! graphControls.VloadOnElement (element))
        return false;

    // The proxies come last because the remap needs the complete list of IDs and looks at
    // `parameterDefinition`, which the binding has set. Its answer is the answer of the whole
    // load.
    return vremapAllDSPProxy();
}

bool VControlBaseComponent::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    if (! VUtility::VwriteToStream (stream, "\n<COMPONENT") || ! VSizableComponent::VsaveXML (stream, mode, contextA, contextB))
        return false;

    for (auto& parameter : parameterIDs)
    {
        if (! parameter->VwriteXML (stream))
            return false;
        // The IDs of a to-all-devices control are copies of one pattern, so one is enough. With
        // three devices a single element is written, and `VloadXML` makes the three IDs again from
        // it and the saved device lists.
        if (toAllDevices)
            break;
    }
    return graphControls.VwriteXML (stream) && VUtility::VwriteToStream (stream, "\n</COMPONENT>");
}

bool VControlBaseComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    using A = VXmlAttribute;
    if (! VExpandableComponent::VsaveXMLAttribute (stream, contextA, contextB))
        return false;

    // A family without a flag writes nothing here, and the load takes the missing flag as
    // `dspControl`.
    const auto* typeFlag = VParameterBindingFactory::VgetFamilyFlag (controlType);
    if (typeFlag != nullptr && ! A::Vwrite (stream, typeFlag, "TRUE"))
        return false;
    // Written only when the unit is off, in the exact upper-case text that the load compares with.
    if (! showUnit && ! A::Vwrite (stream, "SHOW_UNIT", "FALSE"))
        return false;

    // A number equal to its marker is left out, and the load puts the same marker back, so unset
    // stays unset over a save and a load. A fixed value of 0 is written; -1 is not.
    const std::tuple<const char*, int32_t, int32_t> numbers[] = {
        { "MAX", maxValue, notSetMaximum }, { "MIN", minValue, notSetMinimum }, { "STEP", stepValue, notSetMaximum },
        { "VALUE", fixedValue, -1 }
    };
    for (const auto& [name, value, unset] : numbers)
        if (value != unset && ! A::VwriteInt (stream, name, value))
            return false;
    if (controlDescription.isNotEmpty() && ! A::VwriteEscaped (stream, "CTRL_DESC", controlDescription))
        return false;

    const std::pair<const char*, bool> flags[] = {
        { "NON_CONTROLLABLE", nonControllable }, { "ONLINE_DISABLE", onlineDisabled }, { "USE_AUX", useAux },
        { "ALWAYS_ONLINE", alwaysOnline }
    };
    for (const auto& [name, flag] : flags)
        if (flag && ! A::Vwrite (stream, name, "TRUE"))
            return false;
    if (netDelay != -1 && ! A::VwriteInt (stream, "NET_DELAY", netDelay))
        return false;

    if (toAllDevices)
    {
        // Both lists are cut to the shorter length so that the pairs stay aligned. Devices 5 and
        // 9, each with type 2, become "5 9" and "2 2", which the load splits at white space.
        juce::StringArray devices, types;
        for (int i = 0; i < juce::jmin (allDeviceIDs.size(), allDSPTypes.size()); ++i)
        {
            devices.add (juce::String (allDeviceIDs[i]));
            types.add (juce::String (allDSPTypes[i]));
        }
        if (! A::Vwrite (stream, "TO_ALL_DEVICES", "TRUE") || ! A::Vwrite (stream, "ALL_DEVICE_ID", devices.joinIntoString (" "))
            || ! A::Vwrite (stream, "ALL_DSP_TYPE", types.joinIntoString (" ")))
            return false;
    }

    // The details are added only when the caller passes the token from `VparameterDetailsContext`,
    // so an ordinary save does not contain them. `VloadXMLAttribute` does not read them back; they
    // are derived from the definition and the control's range.
    if (contextA == VparameterDetailsContext() && vfamily().definitionBased && parameterDefinition != nullptr)
        return controlBaseWriteDetails (*this, *parameterDefinition, stream);
    return true;
}

//==============================================================================
// Clone and dynamic names

void VControlBaseComponent::VobjectClone (VBaseObject* target, bool deep)
{
    // The base part is copied before the type is checked, so a target of another type has already
    // received it when the error is logged.
    VExpandableComponent::VobjectClone (target, deep);
    auto* other = dynamic_cast<VControlBaseComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VControlBaseComponent::VobjectClone: Invalid object type!");
        return;
    }

    // Only settings and state that belong to the control itself are copied. The online mode, the
    // module link, the proxies and the listeners of the target are not touched here, so a copy has
    // to be attached or taken online separately.
    other->moduleTypeOne = moduleTypeOne;
    other->controlType = controlType;
    other->onlineDisabled = onlineDisabled;
    other->showUnit = showUnit;
    other->maxValue = maxValue;
    other->minValue = minValue;
    other->stepValue = stepValue;
    other->fixedValue = fixedValue;
    other->controlDescription = controlDescription;
    other->attachment.VgetValue().var = attachment.VgetValue().var;
    other->nonControllable = nonControllable;
    other->moduleAttached = moduleAttached;
    other->forceValueSend = forceValueSend;
    other->netDelay = netDelay;
    other->toAllDevices = toAllDevices;
    other->allDeviceIDs = allDeviceIDs;
    other->allDSPTypes = allDSPTypes;
    other->useAux = useAux;
    other->alwaysOnline = alwaysOnline;
    other->parameterDescription = parameterDescription;

    // The attachment must forget the target's first parameter before the list is cleared, because
    // clearing deletes the IDs and the binding reads from one of them.
    other->attachment.VforgetParameter (other->parameterList.VgetFirst(), other->controlType);
    other->parameterList.Vclear();
    for (auto& parameter : parameterIDs)
    {
        // The family was copied above, so each new ID is of the kind the source uses. The content
        // follows, and the hash is computed last because it has to match the copied content.
        auto copy = VParameterBindingFactory::VcreateParameterID (other->controlType);
        if (copy == nullptr)
        {
            VUtility::VlogMessage (1, "VControlBaseComponent::VobjectClone: Invalid Control Type");
            return;
        }
        copy->VcopyFrom (parameter.get());
        copy->VcomputeParameterHash();
        other->parameterList.Vappend (std::move (copy));
        // The target is bound to its own first copy, never to the source's ID, so that the binding
        // does not depend on how long the source lives.
        if (other->parameterIDs.size() == 1)
            other->vobtainDSPParameterCache (other->parameterIDs.front().get());
    }

    other->graphControls.VcopyFrom (graphControls);
}

void VControlBaseComponent::VcloneDynamicDisplayNames (VBaseObject* target)
{
    if (dynamic_cast<VExpandableComponent*> (target) == nullptr)
    {
        VUtility::VlogMessage (1, "VExpandableComponent::VcloneDynamicDisplayNames: Invalid object type!");
        return;
    }
    VExpandableComponent::VcloneDynamicDisplayNames (target);

    auto* other = dynamic_cast<VControlBaseComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VExpandableComponent::VcloneDynamicDisplayNames: Invalid object type!");
        return;
    }
    // The range goes along with the dynamic names, just as `VclearDynamicDisplayNames` resets both
    // together. The fixed value is not copied here, although clearing does reset it.
    other->maxValue = maxValue;
    other->minValue = minValue;
    other->stepValue = stepValue;
}

void VControlBaseComponent::VclearDynamicDisplayNames()
{
    VExpandableComponent::VclearDynamicDisplayNames();
    // Back at the markers, the limits can be filled again by `VinitControlRangeFromParameter`.
    maxValue = notSetMaximum;
    minValue = notSetMinimum;
    stepValue = notSetMaximum;
    fixedValue = -1;
}

//==============================================================================
// Parameter IDs

void VControlBaseComponent::VrebuildParameterKeys()
{
    parameterList.VrebuildKeys();
}

VDSPParameterID* VControlBaseComponent::VgetFirstParameterID() const noexcept
{
    // The list keeps ownership. The pointer must not be kept across calls that replace the IDs,
    // such as `VexpandToAllDevices` or a clone into this control.
    return parameterList.VgetFirst();
}

VDSPParameterID* VControlBaseComponent::VgetParameterID (int index) const noexcept
{
    return parameterList.VgetAt (index);
}

const VGraphControlParameter* VControlBaseComponent::VgetGraphControl (int type) const noexcept
{
    return graphControls.Vget (type);
}

void VControlBaseComponent::VsetAllDevices (const juce::Array<uint64_t>& deviceIDs, const juce::Array<int32_t>& dspTypes)
{
    // This only stores the lists. The parameter IDs follow them when `VexpandToAllDevices` is next
    // called, and that does nothing unless `toAllDevices` is set.
    allDeviceIDs = deviceIDs;
    allDSPTypes = dspTypes;
}

bool VControlBaseComponent::VexpandToAllDevices (const VDSPParameterID& pattern)
{
    // The copies are made first: the pattern may be one of the IDs deleted below.
    VControlParameterList::IDs copies;
    // On false the list is unchanged, which tells `VloadXML` to append the ID it has just read as
    // it stands.
    if (! toAllDevices || ! VControlParameterList::VcopyForDevices (pattern, allDeviceIDs, allDSPTypes, copies))
        return false;
    VdeleteParameterIDs();
    for (auto& copy : copies)
        parameterList.Vappend (std::move (copy));
    return true;
}

void VControlBaseComponent::VgenerateParameterDescription()
{
    // An existing description is kept, so the project is asked for the name only once. With
    // several parameters one text could not describe them all, so only a control with exactly one
    // ID gets a description.
    if (parameterDescription.isNotEmpty() || ! vfamily().bindsDesignModule || parameterIDs.size() != 1)
        return;
    auto* parameter = parameterIDs.front().get();
    auto* project = VgetProjectContainer<VProjectContainer>();
    if (parameter->VgetProcessorAddress() == nullptr || project == nullptr)
        return;

    const auto name = project->VgetDeviceModuleParameterName (parameter->VgetDevicePermID(), parameter->VgetModuleID(),
                                                              parameter->VgetParamID());
    // Without a name the description stays empty, so that a later call tries again.
    if (name.isEmpty())
        return;
    parameterDescription = VdescribeParameter (name, parameter->VgetChannelID(), parameter->VgetAuxID(), useAux,
                                               VisPerOutput() || VisPerFrequency());
}

juce::String VControlBaseComponent::VdescribeParameter (const juce::String& name, uint8_t channel, uint8_t aux, bool auxIsIndex,
                                                        bool perBand)
{
    // In both numbers 255 means none, and the text counts from 1 where the data counts from 0. For
    // "Gain", channel 255 with aux 2 on a per-band control gives "Band 3 Gain", channel 0 with aux
    // 3 used as an index gives "In 1 Out 4 Gain", and channel 1 alone gives "Ch 2 Gain".
    if (channel == 255)
    {
        if (aux == 255 || ! perBand)
            return name;
        return "Band " + juce::String (aux + 1) + " " + name;
    }
    if (auxIsIndex && aux != 255)
        return "In " + juce::String (channel + 1) + " Out " + juce::String (aux + 1) + " " + name;
    return "Ch " + juce::String (channel + 1) + " " + name;
}

//==============================================================================
// Parameter cache

VParameterDefinition* VControlBaseComponent::vobtainDSPParameterCache (VDSPParameterID* parameter)
{
    if (parameter == nullptr)
    {
        VUtility::VlogMessage (1, "VControlBaseComponent->vobtainDSPParameterCache: Error obtaining parameter definition");
        // Only the definition is forgotten; a protocol parameter stays bound.
        parameterDefinition = nullptr;
        // A binding that has a definition is dropped with it; one without a definition is how a
        // protocol parameter is recognised here.
        if (attachment.VgetBinding().VgetDefinition() != nullptr)
            attachment.Vunbind (controlType);
        return nullptr;
    }

    attachment.VsetBinding (VParameterBindingFactory::Vbind (controlType, *parameter, moduleTypeOne));
    parameterDefinition = attachment.VgetBinding().VgetDefinition();
    // The reset comes after the new binding is in place because it is that binding which sets the
    // value, using the control's own range.
    attachment.VgetBinding().VresetValue (vownRange(), attachment.VgetValue());
    return parameterDefinition;
}

void VControlBaseComponent::VupdateDSPParameterCache()
{
    if (parameterIDs.empty())
    {
        VUtility::VlogMessage (1, "VControlBaseComponent::VupdateDSPParameterCache: Parameter ID not found");
        return;
    }
    vobtainDSPParameterCache (parameterIDs.front().get());
}

void VControlBaseComponent::VinitControlRangeFromParameter()
{
    int32_t dspMax = 0, dspMin = 0;
    // A binding that reports no device range changes nothing. Otherwise only unset limits are
    // filled: with a device range of -60 to 12 and a control minimum of -20, the minimum stays
    // -20, an unset maximum becomes 12 and an unset step becomes 1.
    if (! attachment.VgetBinding().VgetDeviceRange (dspMin, dspMax))
        return;

    bool changed = false;
    if (maxValue == notSetMaximum)
    {
        maxValue = dspMax;
        changed = true;
    }
    if (minValue == notSetMinimum)
    {
        minValue = dspMin;
        changed = true;
    }
    if (stepValue == notSetMaximum)
    {
        stepValue = 1;
        changed = true;
    }
    // The control is marked modified only if a limit was filled, so calling this again on a
    // complete range does not make the document look edited.
    if (changed)
        VsetModified (true);
}

//==============================================================================
// Values

bool VControlBaseComponent::VupdateNetworkDSPValue (int32_t value)
{
    // The number, text and double forms pass the control's own range along, while the byte form
    // has none to pass. The current mode goes with each send, so `onlineMode` must be right before
    // a user value is sent.
    return attachment.VsendUserValue (value, vownRange(), onlineMode, vsendOptions());
}

bool VControlBaseComponent::VupdateNetworkDSPValue (const juce::String& text)
{
    return attachment.VsendText (text, vownRange(), onlineMode, vsendOptions());
}

bool VControlBaseComponent::VupdateNetworkDSPValue (double value)
{
    return attachment.VsendDouble (value, vownRange(), onlineMode, vsendOptions());
}

bool VControlBaseComponent::VupdateNetworkDSPValue (const juce::MemoryBlock& bytes)
{
    return attachment.VsendBytes (bytes, onlineMode, vsendOptions());
}

void VControlBaseComponent::VsetValueFromVar (const juce::var& value)
{
    // The listeners hear of the value only when the attachment answers true.
    // `VrefreshValueFromVar` differs: it passes true as the last argument and notifies whatever
    // the answer is.
    if (attachment.VtakeDeviceValue (value, vownRange(), false))
        listeners.VnotifyValueChanged (*this);
}

void VControlBaseComponent::VrefreshValueFromVar()
{
    // The stored device value is taken once more, so that what is derived from it follows a
    // changed range or changed names.
    attachment.VtakeDeviceValue (attachment.VgetValue().var, vownRange(), true);
    listeners.VnotifyValueChanged (*this);
}

//==============================================================================
// Conversions

juce::String VControlBaseComponent::VgetCurrentValueText()
{
    return attachment.VgetValue().text;
}

juce::StringArray VControlBaseComponent::VgetValueLabels()
{
    return attachment.VgetBinding().VgetValueLabels();
}

juce::Array<int> VControlBaseComponent::VgetValueLabelIDs() const
{
    return attachment.VgetBinding().VgetValueLabelIDs();
}

juce::String VControlBaseComponent::VgetValueText (int32_t rawValue)
{
    // The dynamic names are handed over only when the control has some; null tells the binding
    // that there are none.
    return attachment.VgetBinding().VgetValueText (rawValue, VhasDynamicNames() ? &VgetDynamicDisplayNames() : nullptr);
}

juce::String VControlBaseComponent::VgetOptionLabel (int32_t value)
{
    // A definition's option labels are the control's value texts, as a kind shows them.
    if (parameterDefinition != nullptr)
        return VgetValueText (value);
    return attachment.VgetBinding().VgetOptionLabel (value, vownRange(), nullptr);
}

int32_t VControlBaseComponent::VconvertToRawValueUnclamped (double displayed)
{
    return attachment.VgetBinding().VtoRawValue (displayed, attachment.VgetValue().current);
}

int32_t VControlBaseComponent::VconvertToRawValue (double displayed)
{
    // The base's own conversion: a kind that reshapes the displayed scale (the dial's
    // remapping) has done so before calling here, and must not do it twice.
    const auto raw = VControlBaseComponent::VconvertToRawValueUnclamped (displayed);
    // A refused value is not moved to the nearest limit; the current value is returned instead. If
    // 150 is refused while the current value is 10, the result is 10.
    return attachment.VgetBinding().VacceptsRawValue (raw, vownRange()) ? raw : attachment.VgetValue().current;
}

double VControlBaseComponent::VconvertToDisplayValue (int32_t rawValue)
{
    return attachment.VgetBinding().VtoDisplayValue (rawValue);
}

double VControlBaseComponent::VconvertToControlDisplayValue (int32_t rawValue)
{
    return attachment.VgetBinding().VtoControlDisplayValue (rawValue, vownRange(), attachment.VgetValue().display);
}

const juce::var& VControlBaseComponent::VconvertToVarValue (double displayed)
{
    // The result is written into the attachment's own value, so this conversion changes the stored
    // value without telling the listeners. The returned reference shows later changes too; a
    // caller that needs this result for longer must copy it.
    attachment.VgetBinding().VtoDeviceValue (displayed, vownRange(), attachment.VgetValue().var);
    return attachment.VgetValue().var;
}

//==============================================================================
// Ranges

int32_t VControlBaseComponent::VgetControlMinValue() const
{
    // The control's own limits are passed even while they hold the not-set markers, so it is the
    // binding that decides what an unset limit means.
    return attachment.VgetBinding().VgetControlMinimum (vownRange());
}

int32_t VControlBaseComponent::VgetControlMaxValue() const
{
    return attachment.VgetBinding().VgetControlMaximum (vownRange());
}

int32_t VControlBaseComponent::VgetControlStepValue() const
{
    return attachment.VgetBinding().VgetControlStep (vownRange());
}

int32_t VControlBaseComponent::VgetParameterMinValue() const
{
    return attachment.VgetBinding().VgetParameterMinimum (vownRange());
}

int32_t VControlBaseComponent::VgetParameterMaxValue() const
{
    return attachment.VgetBinding().VgetParameterMaximum (vownRange());
}

void VControlBaseComponent::VsetControlMinValue (int32_t value)
{
    // The binding's answer is stored, and it can differ from the argument, so a caller that needs
    // the effective limit should read it back. The current value is not adjusted here.
    minValue = attachment.VgetBinding().VlimitMinimum (value);
}

void VControlBaseComponent::VsetControlMaxValue (int32_t value)
{
    maxValue = attachment.VgetBinding().VlimitMaximum (value);
}

void VControlBaseComponent::VsetControlStepValue (int32_t value)
{
    stepValue = attachment.VgetBinding().VlimitStep (value);
}

//==============================================================================
// Module binding (offline)

void VControlBaseComponent::VattachDSPModuleObject (VDSPModuleComponent* module)
{
    // Families that bind no design module only record that they are attached and announce it. The
    // module pointer is not used on this path.
    if (! vfamily().bindsDesignModule)
    {
        moduleAttached = true;
        VsendChangeMessage();
        return;
    }
    moduleLink.Vbind (module);
}

void VControlBaseComponent::VdetachDSPModuleObject()
{
    if (! vfamily().bindsDesignModule)
    {
        moduleAttached = false;
        VsendChangeMessage();
        return;
    }
    moduleLink.Vunbind();
}

void VControlBaseComponent::VassignDSPModuleObject (VDSPModuleComponent* module)
{
    // The order matters. The proxies go first because `changeListenerCallback` refuses their
    // changes once the mode is 0, and the module is attached before the value is read because the
    // read goes through it. The listeners are told last, when value and description are in place.
    VreleaseDSPProxies();
    onlineMode = 0;
    VattachDSPModuleObject (module);
    // No particular parameter has changed, so the key is 0 and `force` skips the key check.
    VcurrentValueUpdatedHandler (0, true);
    VgenerateParameterDescription();
    listeners.VnotifyOnlineState (*this, true);
}

void VControlBaseComponent::VresetValueBinding()
{
    // Both possible sources are let go before the value goes to 0, so neither can overwrite it.
    // The online mode stays as it was.
    VdetachDSPModuleObject();
    VreleaseDSPProxies();
    VsetValueFromVar (juce::var (0));
}

void VControlBaseComponent::VcurrentValueUpdatedHandler (uint32_t key, bool force)
{
    // Module updates count only offline. Online the proxies supply the value, and taking both
    // would mix two sources.
    if (onlineMode != 0)
    {
        VUtility::VlogMessage (1, "VControlBaseComponent::VcurrentValueUpdatedHandler: Received data update while NOT in offline mode!");
        return;
    }
    // Without a design module there is nothing to read from, so the control shows 0.
    if (! vfamily().bindsDesignModule)
    {
        VsetValueFromVar (juce::var (0));
        return;
    }
    // An update for a parameter that this control does not hold is ignored, unless the caller
    // forces the read.
    if (! force && ! parameterList.VholdsKey (key))
        return;

    // The key only says that something changed; the value itself is read from the module. If that
    // read fails, the shown value stays as it was.
    juce::var value;
    if (sinks.VgetOffline().VreadCurrent (value))
        VsetValueFromVar (value);
    else
        VUtility::VlogMessage (2, "VControlBaseComponent::VcurrentValueUpdatedHandler: Not able to obtain DSP value from module object");
}

void VControlBaseComponent::VcomponentDestroyed (VComponent* component)
{
    // The link must drop a module that is being destroyed, because the module sink asks the link
    // for its module whenever it needs one.
    moduleLink.Vdestroyed (component);
}

//==============================================================================
// Proxies (online)

void VControlBaseComponent::VreleaseDSPProxies()
{
    sinks.VgetOnline().Vrelease();
}

bool VControlBaseComponent::vremapAllDSPProxy()
{
    // The same IDs are followed on the same device, so no step to change them is passed.
    return follower.Vremap (parameterIDs, controlBaseNotCurrentValue (parameterDefinition), vproxyRules(), "VControlBaseComponent::vremapAllDSPProxy: Cannot obtain DSP Proxy",
                            nullptr);
}

bool VControlBaseComponent::vremapAllDSPProxyToNewDevice (uint64_t deviceID, const VDeviceGenericParameterID* keyAttributes)
{
    return follower.Vremap (parameterIDs, controlBaseNotCurrentValue (parameterDefinition), vproxyRules(),
                            "VControlBaseComponent::vremapAllDSPProxyToNewDevice: Cannot obtain DSP Proxy", [&] (VDSPParameterID* parameter)
    {
        if (parameter == nullptr)
        {
            VUtility::VlogMessage (1, "VControlBaseComponent::vremapAllDSPProxyToNewDevice: Cannot obtain DSP Parameter");
            return false;
        }
        // The new attributes go in first and the given device ID after them, so that ID stands
        // whatever the attributes hold. The key is computed last; computed earlier, it would still
        // belong to the former device. Without attributes the existing ones are kept.
        if (keyAttributes != nullptr)
            parameter->VtakeDeviceKeyAttributes (*keyAttributes);
        parameter->VsetDeviceID (deviceID);
        parameter->VcomputeParameterKey();
        return true;
    });
}

void VControlBaseComponent::VgoOnlineWithProxies()
{
    VdetachDSPModuleObject();
    VreleaseDSPProxies();
    // Going online means following the proxies: a control left in offline mode would
    // refuse every proxy change and send its values to no module.
    onlineMode = 1;
    // The answer is not used here; the outcome reaches the listeners below through
    // `follower.VisReady()`.
    vremapAllDSPProxy();
    VgenerateParameterDescription();
    // The control is reported as online only when its proxies are ready and it is not disabled for
    // online use. A ready control with `onlineDisabled` set is therefore reported as false.
    listeners.VnotifyOnlineState (*this, follower.VisReady() && ! onlineDisabled);
}

void VControlBaseComponent::VgoOnlineOnNewDevice (uint64_t deviceID, const VDeviceGenericParameterID* keyAttributes)
{
    VdetachDSPModuleObject();
    // The mode is set before the remap so that a proxy change arriving from then on is not refused
    // as offline.
    onlineMode = 1;
    vremapAllDSPProxyToNewDevice (deviceID, keyAttributes);
    VgenerateParameterDescription();
    listeners.VnotifyOnlineState (*this, follower.VisReady() && ! onlineDisabled);
}

void VControlBaseComponent::VrefreshFromFirstProxy()
{
    // The first proxy is treated as if it had just changed, so a refresh follows the same path as
    // a real update. Without a proxy nothing happens.
    if (auto* first = sinks.VgetOnline().VgetFirstSource())
        changeListenerCallback (first);
}

void VControlBaseComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (onlineMode == 0)
    {
        VUtility::VlogMessage (1, "VControlBaseComponent::changeListenerCallback: Received DSP proxy update while NOT in online mode!");
        return;
    }
    juce::var value;
    // The follower decides whether the change supplies a value for this control; if it does not,
    // the shown value stays.
    if (follower.VtakeChange (source, vproxyRules(), value))
        VsetValueFromVar (value);
}

void VControlBaseComponent::VreadParameterValues()
{
    auto& online = sinks.VgetOnline();
    VSourceState first;
    // The state of the first source stands for the whole control. Without that state, or when the
    // binding does not allow a read in it, no command is sent.
    if (online.VgetSourceState (online.VgetFirstSource(), first) && attachment.VgetBinding().VmayRead (first.online))
        online.VreadFromDevice();
}

void VControlBaseComponent::VenableProxyMeterReading (bool on)
{
    // A repeated request for the same state ends here, so meter reading is not requested twice.
    // The mode must be exactly 1, since offline there are no proxies to ask.
    if (! moduleTypeOne || on == periodicReadRequested || onlineMode != 1)
        return;
    // The flag follows only a successful request, so after a failure the next call tries again.
    if (sinks.VgetOnline().VrequestMeterReading (on))
        periodicReadRequested = on;
}

void VControlBaseComponent::VgetReadCommandText (juce::String& text)
{
    sinks.VgetOnline().VgetReadCommandText (text);
}

void VControlBaseComponent::VgetWriteCommandText (juce::String& text)
{
    // A copy: writing the text must not see the value change under it.
    const juce::var value (attachment.VgetValue().var);
    sinks.VgetOnline().VgetWriteCommandText (value, text);
}

//==============================================================================
// Listeners

void VControlBaseComponent::VaddListener (VControlComponentListener* listener)
{
    listeners.Vadd (listener);
}

void VControlBaseComponent::VremoveListener (VControlComponentListener* listener)
{
    listeners.Vremove (listener);
}

//==============================================================================
// Accessors

uint8_t VControlBaseComponent::VgetParameterChannelID() const
{
    // Without a parameter the answer is 0, which is also a valid first channel. A caller that has
    // to tell them apart should check `VgetFirstParameterID` for null.
    return parameterIDs.empty() ? 0 : parameterIDs.front()->VgetChannelID();
}

juce::String VControlBaseComponent::VgetParameterModuleDefinitionName() const
{
    return parameterIDs.empty() ? juce::String() : parameterIDs.front()->VgetModuleDefinitionName();
}

int32_t VControlBaseComponent::VgetParameterDSPType() const
{
    auto* first = VgetFirstParameterID();
    // A control without a parameter still gets a number here, as it does from
    // `VgetParameterProcessorType`, so neither answer proves that a parameter exists.
    return first != nullptr ? first->VgetDSPType() : 2;
}

int32_t VControlBaseComponent::VgetParameterProcessorType() const
{
    auto* first = VgetFirstParameterID();
    return first != nullptr ? first->VgetProcessorType() : 3;
}

juce::String VControlBaseComponent::VgetParameterPath() const
{
    // Families that bind no design module answer an empty path even when they have a parameter.
    auto* first = vfamily().bindsDesignModule ? VgetFirstParameterID() : nullptr;
    return first != nullptr ? first->VgetParameterPath() : juce::String();
}

VProjectContainer* VControlBaseComponent::VgetDSPModuleProjectContainer() const
{
    // The project is found through the module, not through the control's own parents, so the
    // answer is null while no module is available.
    auto* module = vmodulePresets().VgetModule();
    return module != nullptr ? module->VgetProjectContainer<VProjectContainer>() : nullptr;
}

juce::String VControlBaseComponent::VgetParameterUnit() const
{
    // Unit and precision come from the definition. A control bound to a protocol parameter has
    // none and answers an empty unit and precision 0.
    return parameterDefinition != nullptr ? parameterDefinition->VgetUnit() : juce::String();
}

int32_t VControlBaseComponent::VgetParameterPrecision() const
{
    return parameterDefinition != nullptr ? parameterDefinition->VgetPrecision() : 0;
}

bool VControlBaseComponent::VisPeriodicReadEnabled() const
{
    return attachment.VgetBinding().VisPeriodicReadEnabled();
}

bool VControlBaseComponent::VisMiniControlType (int32_t type) const
{
    return attachment.VgetBinding().VgetDefinitionHints().miniControlType == type;
}

bool VControlBaseComponent::VisModuleTypeOne() const
{
    // This asks the binding's hints, whereas `VenableProxyMeterReading` tests the member
    // `moduleTypeOne`; a change to one does not by itself change the other.
    return attachment.VgetBinding().VgetDefinitionHints().moduleTypeOne;
}

bool VControlBaseComponent::VisValueTypeFour() const
{
    return attachment.VgetBinding().VgetDefinitionHints().valueTypeFour;
}

bool VControlBaseComponent::VgetThirdToggle() const
{
    // The three third-party answers come from the same hints of the current binding, so they
    // change together when `vobtainDSPParameterCache` binds another parameter.
    return attachment.VgetBinding().VgetDefinitionHints().thirdPartyToggle;
}

bool VControlBaseComponent::VgetThirdIncrement() const
{
    return attachment.VgetBinding().VgetDefinitionHints().thirdPartyIncrement;
}

int32_t VControlBaseComponent::VgetThirdType() const
{
    return attachment.VgetBinding().VgetDefinitionHints().thirdPartyType;
}
