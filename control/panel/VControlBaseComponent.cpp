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
#include "model/devices/VControlPanelPage.h"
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
const int definitionNameMarker = 0;
} // namespace

void* VControlBaseComponent::VparameterDetailsContext() noexcept
{
    return VControlPanelPage::VparameterDetailsContext();
}

void* VControlBaseComponent::VdefinitionNameContext() noexcept
{
    return (void*) &definitionNameMarker;
}

VControlBaseComponent::VControlBaseComponent()
    : sinks (VDSPProxySink::VmakeViewed (*this, *this, proxyView),
             std::make_unique<VModuleValueSink> (parameterIDs, [this]() -> VCompilableComponent* { return dspModule; }))
{
    binding->VrouteTo (&sinks);
}

VControlBaseComponent::~VControlBaseComponent()
{
    VreleaseDSPProxies();
    if (dspModule != nullptr)
        dspModule->VremoveModuleComponentListener (this);
    if (rememberedModule != nullptr)
        rememberedModule->VremoveDestroyedListener (this);
    if (dspModule != nullptr && dspModule != rememberedModule)
        dspModule->VremoveDestroyedListener (this);
    vsetBoundModule (nullptr);
    rememberedModule = nullptr;
    vdeleteParameterIDs();
}

//==============================================================================
void VControlBaseComponent::VobjectInitialize()
{
    moduleTypeOne = false;
    proxiesReady = true;
    onlineDisabled = false;
    controlType = dspControl;
    onlineMode = 1;
    periodicReadRequested = false;
    showUnit = true;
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
    boundValue.current = 0;
    boundValue.scaled = 0;
    boundValue.display = 0;
    boundValue.text.clear();
    boundValue.var = -1;
    parameterDescription.clear();
    netDelay = -1;
    moduleAttached = false;
    useAux = false;
    alwaysOnline = false;
    parameterDefinition = nullptr;
    vunbind();

    VExpandableComponent::VobjectInitialize();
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
    if (toAllDevices)
    {
        juce::StringArray devices, types;
        devices.addTokens (element.getStringAttribute ("ALL_DEVICE_ID"), " \n\r\t", "");
        types.addTokens (element.getStringAttribute ("ALL_DSP_TYPE"), " \n\r\t", "");
        devices.removeEmptyStrings();
        types.removeEmptyStrings();
        for (int i = 0; i < juce::jmin (devices.size(), types.size()); ++i)
        {
            allDeviceIDs.add (A::VparseUInt64 (devices[i]));
            allDSPTypes.add ((int32_t) VParamXml::VparseInt64 (types[i]));
        }
    }

    // A control saved before parameter IDs became children holds its one ID itself.
    if (element.getStringAttribute ("MOD_DEF_NAME").isNotEmpty())
    {
        auto parameter = std::make_unique<VDSPPeloraParameterID>();
        if (! parameter->VloadDSPParamXMLAttribute (element))
        {
            VUtility::VlogMessage (1, "VControlBaseComponent->VloadXMLAttribute: Error loading old version parameter ID from XML. XML read aborted!");
            return false;
        }
        vappendParameterID (std::move (parameter));
        vobtainDSPParameterCache (parameterIDs.front().get());
    }
    return true;
}

bool VControlBaseComponent::VloadXML (const juce::XmlElement& element)
{
    if (! VSizableComponent::VloadXML (element))
        return false;

    bool cacheTaken = ! parameterIDs.empty();
    for (const auto& kind : VParameterBindingFactory::parameterChildren)
    {
        for (auto* child : element.getChildWithTagNameIterator (kind.tag))
        {
            if (! vloadParameterChild (*child, kind))
                return false;
            if (! cacheTaken && ! parameterIDs.empty())
            {
                vobtainDSPParameterCache (parameterIDs.front().get());
                cacheTaken = true;
            }
        }
    }

    for (auto* child : element.getChildWithTagNameIterator ("GRAPH_CONTROL"))
    {
        auto record = std::make_unique<VGraphControlParameter>();
        if (! record->VloadXML (*child))
        {
            VUtility::VlogMessage (1, "VControlBaseComponent->VloadXML: Error loading graph ID from XML. XML read aborted!");
            return false;
        }
        const auto type = record->VgetGraphType();
        if (! juce::isPositiveAndBelow (type, numGraphSlots) || graphControls[(size_t) type] != nullptr)
        {
            VUtility::VlogMessageString (1, "VControlBaseComponent->VloadXML: Duplicate graph type definition ID:" + juce::String (type));
            continue;
        }
        graphControls[(size_t) type] = std::move (record);
    }

    if (! vloadGraphOnElement (element))
        return false;

    return vremapAllDSPProxy();
}

bool VControlBaseComponent::vloadParameterChild (const juce::XmlElement& child, const VParameterBindingFactory::ParameterChild& kind)
{
    auto parameter = VParameterBindingFactory::VcreateParameterID (kind.family);
    if (parameter == nullptr || ! parameter->VloadXML (child))
    {
        VUtility::VlogMessage (1, kind.loadFailure);
        return false;
    }

    // A processor parameter of a to-all-devices control stands for one per device.
    if (toAllDevices && vexpandToAllDevices (*parameter))
        return true;

    VParameterBindingFactory::VcompleteLoadedParameter (*parameter, controlDescription);
    vappendParameterID (std::move (parameter));
    return true;
}

bool VControlBaseComponent::vloadGraphOnElement (const juce::XmlElement& element)
{
    const auto graphType = VXmlAttribute::VreadInt (element, "GRAPH_TYPE", -1);
    if (graphType == -1)
        return true;

    const auto moduleName = element.getStringAttribute ("MOD_DEF_NAME");
    const auto permID = (uint16_t) (int16_t) VXmlAttribute::VreadInt (element, "DEVICE_PERM_ID", 0);

    if (graphType == loudspeakerGraphType)
    {
        // The loudspeaker graph fills slots 0, 5 and 6; a taken slot (7 included, which
        // older files reserved for it) refuses the whole graph rather than replace a curve.
        for (int slot : { 0, 5, 6, 7 })
            if (graphControls[(size_t) slot] != nullptr)
            {
                VUtility::VlogMessage (1, "VControlBaseComponent->VloadXML: Error loading BorConsole LoudSpeaker Graph ID: Duplicate ID");
                return false;
            }

        std::unique_ptr<VGraphControlParameter> records[3];
        const int types[3] = { 0, 5, 6 };
        for (int i = 0; i < 3; ++i)
        {
            records[i] = std::make_unique<VGraphControlParameter>();
            records[i]->VsetGraphType (types[i]);
            if (! records[i]->VloadXML (element))
            {
                VUtility::VlogMessage (1, "VControlBaseComponent->VloadXML: Error loading BorConsole LoudSpeaker Graph ID:");
                return false;
            }
        }
        for (int i = 0; i < 3; ++i)
        {
            records[i]->VsetModuleDefinitionName (moduleName);
            records[i]->VsetModuleID (permID);
            graphControls[(size_t) types[i]] = std::move (records[i]);
        }
        return true;
    }

    auto record = std::make_unique<VGraphControlParameter>();
    if (! record->VloadXML (element))
    {
        VUtility::VlogMessage (1, "VControlBaseComponent->VloadXML: Error loading BorConsole graph ID from XML. XML read aborted!");
        return false;
    }
    const auto type = record->VgetGraphType();
    if (! juce::isPositiveAndBelow (type, numGraphSlots) || graphControls[(size_t) type] != nullptr)
    {
        VUtility::VlogMessageString (1, "VControlBaseComponent->VloadXML: Duplicate BorConsole graph type definition ID:" + juce::String (type));
        return true;
    }
    record->VsetModuleDefinitionName (moduleName);
    record->VsetModuleID (permID);
    graphControls[(size_t) type] = std::move (record);
    return true;
}

bool VControlBaseComponent::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    if (! VUtility::VwriteToStream (stream, "\n<COMPONENT") || ! VSizableComponent::VsaveXML (stream, mode, contextA, contextB))
        return false;

    for (auto& parameter : parameterIDs)
    {
        if (! parameter->VwriteXML (stream))
            return false;
        if (toAllDevices)
            break;
    }
    for (auto& record : graphControls)
        if (record != nullptr && ! record->VwriteXML (stream))
            return false;
    return VUtility::VwriteToStream (stream, "\n</COMPONENT>");
}

bool VControlBaseComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    using A = VXmlAttribute;
    if (! VExpandableComponent::VsaveXMLAttribute (stream, contextA, contextB))
        return false;

    const auto* typeFlag = VParameterBindingFactory::VgetFamilyFlag (controlType);
    if (typeFlag != nullptr && ! A::Vwrite (stream, typeFlag, "TRUE"))
        return false;
    if (! showUnit && ! A::Vwrite (stream, "SHOW_UNIT", "FALSE"))
        return false;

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

    if (contextA == VparameterDetailsContext() && vfamily().definitionBased && parameterDefinition != nullptr)
        return vwriteParameterDetails (stream);
    return true;
}

bool VControlBaseComponent::vwriteParameterDetails (juce::OutputStream& stream)
{
    using A = VXmlAttribute;
    const auto maximum = VgetControlMaxValue();
    const auto minimum = VgetControlMinValue();
    const auto step = VgetControlStepValue();
    if (! A::VwriteInt (stream, "D_MAX", maximum) || ! A::VwriteInt (stream, "D_MIN", minimum) || ! A::VwriteInt (stream, "D_STEP", step)
        || ! A::VwriteEscaped (stream, "UNIT", parameterDefinition->VgetUnit())
        || ! A::VwriteInt (stream, "PRECISION", parameterDefinition->VgetPrecision()))
        return false;

    if (! parameterDefinition->VhasStringMap())
        return true;
    if (! A::Vwrite (stream, "MAP_STR", "TRUE"))
        return false;
    // A definition without a positive step lists every value.
    const int64_t increment = step > 0 ? step : 1;
    for (int64_t v = minimum; v <= maximum; v += increment)
        if (! A::VwriteEscaped (stream, "STR_" + juce::String (v), VgetValueText ((int32_t) v)))
            return false;
    return true;
}

//==============================================================================
// Clone and dynamic names

void VControlBaseComponent::VobjectClone (VBaseObject* target, bool deep)
{
    VExpandableComponent::VobjectClone (target, deep);
    auto* other = dynamic_cast<VControlBaseComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VControlBaseComponent::VobjectClone: Invalid object type!");
        return;
    }

    other->moduleTypeOne = moduleTypeOne;
    other->controlType = controlType;
    other->onlineDisabled = onlineDisabled;
    other->showUnit = showUnit;
    other->maxValue = maxValue;
    other->minValue = minValue;
    other->stepValue = stepValue;
    other->fixedValue = fixedValue;
    other->controlDescription = controlDescription;
    other->boundValue.var = boundValue.var;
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

    other->vdeleteParameterIDs();
    for (auto& parameter : parameterIDs)
    {
        auto copy = other->vcreateParameterIDForType();
        if (copy == nullptr)
        {
            VUtility::VlogMessage (1, "VControlBaseComponent::VobjectClone: Invalid Control Type");
            return;
        }
        copy->VcopyFrom (parameter.get());
        copy->VcomputeParameterHash();
        other->vappendParameterID (std::move (copy));
        if (other->parameterIDs.size() == 1)
            other->vobtainDSPParameterCache (other->parameterIDs.front().get());
    }

    for (size_t i = 0; i < graphControls.size(); ++i)
    {
        other->graphControls[i].reset();
        if (graphControls[i] != nullptr)
            other->graphControls[i] = std::make_unique<VGraphControlParameter> (*graphControls[i]);
    }
}

std::unique_ptr<VDSPParameterID> VControlBaseComponent::vcreateParameterIDForType() const
{
    return VParameterBindingFactory::VcreateParameterID (controlType);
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
    other->maxValue = maxValue;
    other->minValue = minValue;
    other->stepValue = stepValue;
}

void VControlBaseComponent::VclearDynamicDisplayNames()
{
    VExpandableComponent::VclearDynamicDisplayNames();
    maxValue = notSetMaximum;
    minValue = notSetMinimum;
    stepValue = notSetMaximum;
    fixedValue = -1;
}

//==============================================================================
// Parameter IDs

void VControlBaseComponent::vappendParameterID (std::unique_ptr<VDSPParameterID> parameter)
{
    if (parameter == nullptr)
        return;
    parameter->VcomputeParameterKey();
    parameterKeys.insert (vhashOf (*parameter));
    parameterIDs.push_back (std::move (parameter));
}

void VControlBaseComponent::vdeleteParameterIDs()
{
    // The binding reads the first ID itself.
    if (binding->VholdsParameter (VgetFirstParameterID()))
        vunbind();
    parameterIDs.clear();
    parameterKeys.clear();
}

void VControlBaseComponent::VrebuildParameterKeys()
{
    parameterKeys.clear();
    for (auto& parameter : parameterIDs)
        parameterKeys.insert (vhashOf (*parameter));
}

uint32_t VControlBaseComponent::vhashOf (VDSPParameterID& parameter)
{
    return (uint32_t) parameter.VgetParameterHash();
}

void VControlBaseComponent::vrekeyFirstParameter()
{
    if (auto* first = VgetFirstParameterID())
    {
        first->VcomputeParameterKey();
        first->VcomputeParameterHash();
    }
    VrebuildParameterKeys();
}

VDSPParameterID* VControlBaseComponent::VgetFirstParameterID() const noexcept
{
    return parameterIDs.empty() ? nullptr : parameterIDs.front().get();
}

VDSPParameterID* VControlBaseComponent::VgetParameterID (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) parameterIDs.size()) ? parameterIDs[(size_t) index].get() : nullptr;
}

const VGraphControlParameter* VControlBaseComponent::VgetGraphControl (int type) const noexcept
{
    return juce::isPositiveAndBelow (type, numGraphSlots) ? graphControls[(size_t) type].get() : nullptr;
}

void VControlBaseComponent::VsetAllDevices (const juce::Array<uint64_t>& deviceIDs, const juce::Array<int32_t>& dspTypes)
{
    allDeviceIDs = deviceIDs;
    allDSPTypes = dspTypes;
}

void VControlBaseComponent::VexpandToAllDevices (const VDSPPeloraParameterID& templateID)
{
    if (toAllDevices)
        vexpandToAllDevices (templateID);
}

bool VControlBaseComponent::vexpandToAllDevices (const VDSPParameterID& pattern)
{
    if (allDeviceIDs.isEmpty())
        return false;
    // The copies are made first: the pattern may be one of the IDs deleted below.
    std::vector<std::unique_ptr<VDSPParameterID>> copies;
    for (int i = 0; i < allDeviceIDs.size(); ++i)
    {
        auto copy = pattern.VcopyForDevice (allDeviceIDs[i], i < allDSPTypes.size() ? allDSPTypes[i] : 0);
        if (copy == nullptr)
            return false;
        copies.push_back (std::move (copy));
    }
    VreleaseDSPProxies();
    VdetachDSPModuleObject();
    vforgetRememberedModule();
    vdeleteParameterIDs();
    for (auto& copy : copies)
        vappendParameterID (std::move (copy));
    return true;
}

void VControlBaseComponent::VgenerateParameterDescription()
{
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
        if (binding->VgetDefinition() != nullptr)
            vunbind();
        return nullptr;
    }

    vsetBinding (VParameterBindingFactory::Vbind (controlType, *parameter, moduleTypeOne));
    parameterDefinition = binding->VgetDefinition();
    binding->VresetValue (vownRange(), boundValue);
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
    if (! binding->VgetDeviceRange (dspMin, dspMax))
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
    if (changed)
        VsetModified (true);
}

//==============================================================================
// Values

void VControlBaseComponent::vunbind()
{
    vsetBinding (VParameterBindingFactory::Vunbound (controlType));
}

void VControlBaseComponent::vsetBinding (std::unique_ptr<VParameterBinding> made)
{
    binding = std::move (made);
    binding->VrouteTo (&sinks);
}

void VControlBaseComponent::vstoreUserValue (int32_t value)
{
    binding->VstoreUserValue (value, vownRange(), boundValue);
}

bool VControlBaseComponent::vtakesTextAndDoubles() const noexcept
{
    return binding->VtakesTextAndDoubles();
}

juce::String VControlBaseComponent::vwithUnit (const juce::String& text, const juce::String& unit) const
{
    return showUnit ? text + unit : text;
}

void VControlBaseComponent::vsetBoundModule (VDSPModuleComponent* module) noexcept
{
    // The offline sink reads the bound module from here at each send and read.
    dspModule = module;
}

bool VControlBaseComponent::vdispatchValue (bool storeCurrentAsInteger)
{
    VSendOptions options;
    options.force = forceValueSend != 0;
    options.delayMs = (netDelay >= 100 && netDelay <= 2000) ? netDelay : -1;
    options.storeAsInteger = storeCurrentAsInteger;
    switch (binding->Vsend (onlineMode, boundValue, options))
    {
        case VParameterSinks::Sent::delivered:
            return true;
        case VParameterSinks::Sent::noSink:
            VUtility::VlogMessage (1, "VControlBaseComponent->VupdateNetworkDSPValue: Invalid Data Value Mode");
            return false;
        case VParameterSinks::Sent::refused:
            break;
    }
    // Only the module sink refuses: offline without a module.
    VUtility::VlogMessage (1, "VControlBaseComponent->VupdateNetworkDSPValue: Error DSP module object null under offline edit mode");
    return false;
}

bool VControlBaseComponent::VupdateNetworkDSPValue (int32_t value)
{
    value = binding->VsnapToStep (value, vownRange());
    if (value == boundValue.current && forceValueSend == 0)
        return true;
    vstoreUserValue (value);
    return vdispatchValue (true);
}

bool VControlBaseComponent::VupdateNetworkDSPValue (const juce::String& text)
{
    if (! vtakesTextAndDoubles())
    {
        VUtility::VlogMessage (1, "VControlBaseComponent->VupdateNetworkDSPValue: String type not supported other than Generic parameter");
        return false;
    }
    if (text == boundValue.var.toString() && forceValueSend == 0)
        return true;

    boundValue.current = 0;
    boundValue.var = text;
    boundValue.scaled = boundValue.display = 0;
    boundValue.text = vwithUnit (text, binding->VgetTextUnit());
    return vdispatchValue (false);
}

bool VControlBaseComponent::VupdateNetworkDSPValue (double value)
{
    if (! vtakesTextAndDoubles())
    {
        VUtility::VlogMessage (1, "VControlBaseComponent->VupdateNetworkDSPValue: Double type not supported other than Generic parameter");
        return false;
    }
    if (value == (double) boundValue.var && forceValueSend == 0)
        return true;

    boundValue.current = VParameterValueFormat::VtruncateToInt32 (value);
    boundValue.var = value;
    boundValue.scaled = boundValue.display = value;
    boundValue.text = vwithUnit (boundValue.var.toString(), binding->VgetTextUnit());
    return vdispatchValue (false);
}

bool VControlBaseComponent::VupdateNetworkDSPValue (const juce::MemoryBlock& bytes)
{
    if (forceValueSend == 0)
        if (auto* held = boundValue.var.getBinaryData())
            if (VUtility::VsameBytes (*held, bytes))
                return true;

    if (! binding->VtakesBytes())
    {
        VUtility::VlogMessage (1, "VControlBaseComponent->VupdateNetworkDSPValue: String type not supported other than Generic parameter");
        return false;
    }
    boundValue.current = 0;
    boundValue.var = bytes;
    boundValue.scaled = boundValue.display = 0;
    boundValue.text = VUtility::VgetSpacedHexText (bytes);
    return vdispatchValue (false);
}

void VControlBaseComponent::VsetValueFromVar (const juce::var& value)
{
    if (value == boundValue.var)
        return;
    vreadValueFromVar (value);
}

void VControlBaseComponent::VrefreshValueFromVar()
{
    vreadValueFromVar (boundValue.var);
}

void VControlBaseComponent::vreadValueFromVar (const juce::var& value)
{
    binding->VreadDeviceValue (value, vownRange(), boundValue);
    vnotifyValueChanged();
}

//==============================================================================
// Conversions

juce::String VControlBaseComponent::VgetCurrentValueText()
{
    return boundValue.text;
}

juce::StringArray VControlBaseComponent::VgetValueLabels()
{
    return binding->VgetValueLabels();
}

juce::Array<int> VControlBaseComponent::VgetValueLabelIDs() const
{
    return binding->VgetValueLabelIDs();
}

juce::String VControlBaseComponent::VgetValueText (int32_t rawValue)
{
    return binding->VgetValueText (rawValue, VhasDynamicNames() ? &VgetDynamicDisplayNames() : nullptr);
}

juce::String VControlBaseComponent::VgetOptionLabel (int32_t value)
{
    // A definition's option labels are the control's value texts, as a kind shows them.
    if (parameterDefinition != nullptr)
        return VgetValueText (value);
    return binding->VgetOptionLabel (value, vownRange(), nullptr);
}

int32_t VControlBaseComponent::VconvertToRawValueUnclamped (double displayed)
{
    return binding->VtoRawValue (displayed, boundValue.current);
}

int32_t VControlBaseComponent::VconvertToRawValue (double displayed)
{
    // The base's own conversion: a kind that reshapes the displayed scale (the dial's
    // remapping) has done so before calling here, and must not do it twice.
    const auto raw = VControlBaseComponent::VconvertToRawValueUnclamped (displayed);
    return binding->VacceptsRawValue (raw, vownRange()) ? raw : boundValue.current;
}

double VControlBaseComponent::VconvertToDisplayValue (int32_t rawValue)
{
    return binding->VtoDisplayValue (rawValue);
}

double VControlBaseComponent::VconvertToControlDisplayValue (int32_t rawValue)
{
    return binding->VtoControlDisplayValue (rawValue, vownRange(), boundValue.display);
}

const juce::var& VControlBaseComponent::VconvertToVarValue (double displayed)
{
    binding->VtoDeviceValue (displayed, vownRange(), boundValue.var);
    return boundValue.var;
}

//==============================================================================
// Ranges

int32_t VControlBaseComponent::VgetControlMinValue() const
{
    return binding->VgetControlMinimum (vownRange());
}

int32_t VControlBaseComponent::VgetControlMaxValue() const
{
    return binding->VgetControlMaximum (vownRange());
}

int32_t VControlBaseComponent::VgetControlStepValue() const
{
    return binding->VgetControlStep (vownRange());
}

int32_t VControlBaseComponent::VgetParameterMinValue() const
{
    return binding->VgetParameterMinimum (vownRange());
}

int32_t VControlBaseComponent::VgetParameterMaxValue() const
{
    return binding->VgetParameterMaximum (vownRange());
}

void VControlBaseComponent::VsetControlMinValue (int32_t value)
{
    minValue = binding->VlimitMinimum (value);
}

void VControlBaseComponent::VsetControlMaxValue (int32_t value)
{
    maxValue = binding->VlimitMaximum (value);
}

void VControlBaseComponent::VsetControlStepValue (int32_t value)
{
    stepValue = binding->VlimitStep (value);
}

//==============================================================================
// Module binding (offline)

void VControlBaseComponent::VattachDSPModuleObject (VDSPModuleComponent* module)
{
    if (! vfamily().bindsDesignModule)
    {
        moduleAttached = true;
        VsendChangeMessage();
        return;
    }
    if (module == nullptr)
        module = rememberedModule;
    if (module == dspModule)
        return;
    if (dspModule != nullptr)
        VdetachDSPModuleObject();
    if (module == nullptr)
        return;

    if (rememberedModule != module)
        vforgetRememberedModule();
    vsetBoundModule (module);
    rememberedModule = module;
    module->VaddDestroyedListener (this);
    module->VaddModuleComponentListener (this);
}

void VControlBaseComponent::VdetachDSPModuleObject()
{
    if (! vfamily().bindsDesignModule)
    {
        moduleAttached = false;
        VsendChangeMessage();
        return;
    }
    if (dspModule == nullptr)
        return;
    // The destroyed-listener stays registered while the module is remembered, so that
    // re-binding never reaches a module deleted in the meantime.
    dspModule->VremoveModuleComponentListener (this);
    if (dspModule != rememberedModule)
        dspModule->VremoveDestroyedListener (this);
    vsetBoundModule (nullptr);
}

void VControlBaseComponent::vforgetRememberedModule()
{
    if (rememberedModule != nullptr && rememberedModule != dspModule)
        rememberedModule->VremoveDestroyedListener (this);
    rememberedModule = nullptr;
}

void VControlBaseComponent::VassignDSPModuleObject (VDSPModuleComponent* module)
{
    VreleaseDSPProxies();
    onlineMode = 0;
    VattachDSPModuleObject (module);
    VcurrentValueUpdatedHandler (0, true);
    VgenerateParameterDescription();
    vnotifyOnlineState (true);
}

void VControlBaseComponent::VresetValueBinding()
{
    VdetachDSPModuleObject();
    VreleaseDSPProxies();
    VsetValueFromVar (juce::var (0));
}

void VControlBaseComponent::VcurrentValueUpdatedHandler (uint32_t key, bool force)
{
    if (onlineMode != 0)
    {
        VUtility::VlogMessage (1, "VControlBaseComponent::VcurrentValueUpdatedHandler: Received data update while NOT in offline mode!");
        return;
    }
    if (! vfamily().bindsDesignModule)
    {
        VsetValueFromVar (juce::var (0));
        return;
    }
    if (! force && parameterKeys.count (key) == 0)
        return;

    juce::var value;
    if (sinks.VgetOffline().VreadCurrent (value))
        VsetValueFromVar (value);
    else
        VUtility::VlogMessage (2, "VControlBaseComponent::VcurrentValueUpdatedHandler: Not able to obtain DSP value from module object");
}

void VControlBaseComponent::VcomponentDestroyed (VComponent* component)
{
    if (component == nullptr)
        return;
    if (component == dspModule)
        vsetBoundModule (nullptr);
    if (component == rememberedModule)
        rememberedModule = nullptr;
}

//==============================================================================
// Proxies (online)

void VControlBaseComponent::VreleaseDSPProxies()
{
    sinks.VgetOnline().Vrelease();
}

bool VControlBaseComponent::vtakeProxy (VDSPParameterID* parameter, bool& ready, const char* failure)
{
    auto& online = sinks.VgetOnline();
    if (parameter == nullptr || ! online.Vfollow (*parameter))
    {
        VUtility::VlogMessage (1, failure);
        return false;
    }
    auto* taken = online.VgetLastSource();
    VrefreshFromFirstProxy();

    VSourceState state;
    online.VgetSourceState (taken, state);
    if (toAllDevices)
    {
        if (state.online)
            ready = true;
    }
    else if (! alwaysOnline && ! (state.online && state.holdsDeviceValue))
    {
        ready = false;
    }
    return true;
}

bool VControlBaseComponent::vfinishRemap (bool ready)
{
    proxiesReady = ready;
    vnotifyOnlineState (ready && ! onlineDisabled);
    return true;
}

bool VControlBaseComponent::vremapProxies (const char* failure, const std::function<bool (VDSPParameterID*)>& prepare)
{
    VreleaseDSPProxies();
    if (parameterIDs.empty())
        return true;

    bool ready = ! toAllDevices;
    if (parameterDefinition != nullptr && parameterDefinition->VisNotCurrentValue())
    {
        proxiesReady = false;
        vnotifyOnlineState (false);
        return true;
    }

    for (auto& parameter : parameterIDs)
        if ((prepare != nullptr && ! prepare (parameter.get())) || ! vtakeProxy (parameter.get(), ready, failure))
            return false;
    return vfinishRemap (ready);
}

bool VControlBaseComponent::vremapAllDSPProxy()
{
    return vremapProxies ("VControlBaseComponent::vremapAllDSPProxy: Cannot obtain DSP Proxy", nullptr);
}

bool VControlBaseComponent::vremapAllDSPProxyToNewDevice (uint64_t deviceID, const VDeviceGenericParameterID* keyAttributes)
{
    return vremapProxies ("VControlBaseComponent::vremapAllDSPProxyToNewDevice: Cannot obtain DSP Proxy", [&] (VDSPParameterID* parameter)
    {
        if (parameter == nullptr)
        {
            VUtility::VlogMessage (1, "VControlBaseComponent::vremapAllDSPProxyToNewDevice: Cannot obtain DSP Parameter");
            return false;
        }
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
    vremapAllDSPProxy();
    VgenerateParameterDescription();
    vnotifyOnlineState (proxiesReady && ! onlineDisabled);
}

void VControlBaseComponent::VgoOnlineOnNewDevice (uint64_t deviceID, const VDeviceGenericParameterID* keyAttributes)
{
    VdetachDSPModuleObject();
    onlineMode = 1;
    vremapAllDSPProxyToNewDevice (deviceID, keyAttributes);
    VgenerateParameterDescription();
    vnotifyOnlineState (proxiesReady && ! onlineDisabled);
}

void VControlBaseComponent::VrefreshFromFirstProxy()
{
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
    auto& online = sinks.VgetOnline();
    VSourceState state;
    if (! online.VgetSourceState (source, state))
        return;

    bool ready = alwaysOnline || (state.online && state.holdsDeviceValue);
    bool settled = false;
    if (toAllDevices)
    {
        ready = online.VisAnyOnline();
    }
    else if (! alwaysOnline && ready)
    {
        if (ready == proxiesReady)
            settled = true;
        else if (online.VgetNumSources() > 1)
            ready = online.VholdAllDeviceValues();
    }

    if (! settled && ready != proxiesReady)
    {
        proxiesReady = ready;
        vnotifyOnlineState (ready && ! onlineDisabled);
    }

    // The proxy's processor threads write the value under its lock; the copy is
    // taken under that lock and converted afterwards.
    juce::var value;
    if (online.VreadSourceValue (source, value))
        VsetValueFromVar (value);
}

void VControlBaseComponent::VreadParameterValues()
{
    auto& online = sinks.VgetOnline();
    VSourceState first;
    if (online.VgetSourceState (online.VgetFirstSource(), first) && binding->VmayRead (first.online))
        online.VreadFromDevice();
}

void VControlBaseComponent::VenableProxyMeterReading (bool on)
{
    if (! moduleTypeOne || on == periodicReadRequested || onlineMode != 1)
        return;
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
    const juce::var value (boundValue.var);
    sinks.VgetOnline().VgetWriteCommandText (value, text);
}

//==============================================================================
// Listeners

void VControlBaseComponent::VaddListener (VControlComponentListener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void VControlBaseComponent::VremoveListener (VControlComponentListener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void VControlBaseComponent::vnotifyOnlineState (bool usable)
{
    VUtility::VcallListenersNewestFirst (listeners, [this, usable] (VControlComponentListener& l) { l.VcontrolOnlineStateChanged (this, usable); });
}

void VControlBaseComponent::vnotifyValueChanged()
{
    VUtility::VcallListenersNewestFirst (listeners, [this] (VControlComponentListener& l) { l.VcontrolValueChanged (this); });
}

//==============================================================================
// Accessors

uint8_t VControlBaseComponent::VgetParameterChannelID() const
{
    return parameterIDs.empty() ? 0 : parameterIDs.front()->VgetChannelID();
}

juce::String VControlBaseComponent::VgetParameterModuleDefinitionName() const
{
    return parameterIDs.empty() ? juce::String() : parameterIDs.front()->VgetModuleDefinitionName();
}

int32_t VControlBaseComponent::VgetParameterDSPType() const
{
    auto* first = VgetFirstParameterID();
    return first != nullptr ? first->VgetDSPType() : 2;
}

int32_t VControlBaseComponent::VgetParameterProcessorType() const
{
    auto* first = VgetFirstParameterID();
    return first != nullptr ? first->VgetProcessorType() : 3;
}

juce::String VControlBaseComponent::VgetParameterPath() const
{
    auto* first = vfamily().bindsDesignModule ? VgetFirstParameterID() : nullptr;
    return first != nullptr ? first->VgetParameterPath() : juce::String();
}

VProjectContainer* VControlBaseComponent::VgetDSPModuleProjectContainer() const
{
    auto* module = vofflineModule();
    return module != nullptr ? module->VgetProjectContainer<VProjectContainer>() : nullptr;
}

juce::String VControlBaseComponent::VgetParameterUnit() const
{
    return parameterDefinition != nullptr ? parameterDefinition->VgetUnit() : juce::String();
}

int32_t VControlBaseComponent::VgetParameterPrecision() const
{
    return parameterDefinition != nullptr ? parameterDefinition->VgetPrecision() : 0;
}

bool VControlBaseComponent::VisPeriodicReadEnabled() const
{
    return binding->VisPeriodicReadEnabled();
}

bool VControlBaseComponent::VisMiniControlType (int32_t type) const
{
    return binding->VgetDefinitionHints().miniControlType == type;
}

bool VControlBaseComponent::VisModuleTypeOne() const
{
    return binding->VgetDefinitionHints().moduleTypeOne;
}

bool VControlBaseComponent::VisValueTypeFour() const
{
    return binding->VgetDefinitionHints().valueTypeFour;
}

bool VControlBaseComponent::VgetThirdToggle() const
{
    return binding->VgetDefinitionHints().thirdPartyToggle;
}

bool VControlBaseComponent::VgetThirdIncrement() const
{
    return binding->VgetDefinitionHints().thirdPartyIncrement;
}

int32_t VControlBaseComponent::VgetThirdType() const
{
    return binding->VgetDefinitionHints().thirdPartyType;
}
