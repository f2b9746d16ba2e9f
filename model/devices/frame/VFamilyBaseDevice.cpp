/*
 * Implements the answers that two device lines share, as a template over a connectivity component
 * and a line definition. Most getters ask vgetFamilyDefinition() at the time of the call and fall
 * back to a neutral value when it gives null, so nothing from the definition is cached here.
 * Binding and address changes go to VBaseDevice first and then through vmarkModified(). The Dante
 * methods collect the network-audio points of one direction and leave the channel work to
 * VDanteChannelSync. The bodies live in this source file, so the explicit instantiations at its
 * end decide which devices can use them.
 */
#include "model/devices/frame/VFamilyBaseDevice.h"

#include "core/VLog.h"
#include "model/cards/VCardConnectivityComponent.h"
#include "model/connectivity/VModuleConnectivityComponent.h"
#include "model/definitions/VBorelineDeviceDefinition.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/devices/frame/VDanteChannelSync.h"
#include "model/devices/frame/VDeviceDrawing.h"
#include "model/devices/frame/VPhysicalDeviceFace.h"
#include "model/object/VBOMData.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/system/VSystemIO.h"
#include "texts/VTextTables.h"

namespace VFamilyBaseDeviceRows
{
constexpr int manufacturer = 20;
constexpr int model = 42;
const char* const unknownManufacturer = "Unknown";
} // namespace VFamilyBaseDeviceRows

template <class C, class D>
VFamilyBaseDevice<C, D>::VFamilyBaseDevice (VPhysicalDeviceFace* physicalDevice, const char* name)
    : VBaseDevice (physicalDevice), className (name)
{
}

template <class C, class D>
VFamilyBaseDevice<C, D>::~VFamilyBaseDevice() = default;

template <class C, class D>
void VFamilyBaseDevice<C, D>::vlogLine (int level, const char* text) const
{
    VUtility::VlogMessageString (level, juce::String (className) + "::" + text);
}

//==============================================================================
template <class C, class D>
bool VFamilyBaseDevice<C, D>::VvalidateIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                                                      const juce::String& newLabel, juce::String& refusal)
{
    // The Dante rule runs first and fills the refusal text itself; the component's own check is
    // reached only when the label passes it.
    if (VDanteChannelSync::VrefuseDanteOutputLabel (*this, origin, newLabel, refusal))
        return false;
    return C::VvalidateIOLabelChange (propagate, origin, point, newLabel, refusal);
}

template <class C, class D>
bool VFamilyBaseDevice<C, D>::VapplyIOLabelChange (bool, VComponent*, VComponent*, const juce::String&, int32_t)
{
    // The device ends the upward chain for label changes, so the change counts as accepted without
    // any work here.
    return true;
}

template <class C, class D>
bool VFamilyBaseDevice<C, D>::VpublishIOLabelChange (bool, VComponent*, VComponent*, const juce::String&)
{
    return true;
}

template <class C, class D>
int32_t VFamilyBaseDevice<C, D>::VgetOwnerDeviceID()
{
    return this->VgetObjectID();
}

template <class C, class D>
bool VFamilyBaseDevice<C, D>::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! C::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;

    // Starts from the device's own texts. Without a definition these are what the rows show, and
    // they stay editable.
    juce::String manufacturer = VComponent::VgetManufacturer(), model = this->VgetModel();
    bool editable = true;
    if (auto* definition = vgetFamilyDefinition())
    {
        // A known manufacturer locks both rows to the definition's texts, even where the device
        // has its own. With "Unknown", an own text is kept and only an empty one is filled in: an
        // empty model shows the definition's description but can still be edited.
        editable = definition->VgetManufacturer() == VFamilyBaseDeviceRows::unknownManufacturer;
        if (! editable || manufacturer.isEmpty())
            manufacturer = definition->VgetManufacturer();
        if (! editable || model.isEmpty())
            model = definition->VgetDescription();
    }
    // The second argument is the inverse of editable, so both rows are locked or open together.
    table.VsetPropertyValue (VFamilyBaseDeviceRows::manufacturer, ! editable, manufacturer);
    table.VsetPropertyValue (VFamilyBaseDeviceRows::model, ! editable, model);
    return true;
}

template <class C, class D>
bool VFamilyBaseDevice<C, D>::vfillBOMModelAndMaker (VBOMData* entry)
{
    if (entry == nullptr)
    {
        vlogLine (1, "VfillBOMList: null bomData");
        return false;
    }
    const auto& modelOverride = this->VgetModel();
    const auto& manufacturerOverride = VComponent::VgetManufacturer();
    if (auto* definition = vgetFamilyDefinition())
    {
        // Unlike the property rows, an own text wins here whatever the definition's manufacturer
        // is. Model and manufacturer are chosen separately, so one can come from the device and
        // the other from the definition.
        entry->model = modelOverride.isNotEmpty() ? modelOverride : definition->VgetDescription();
        entry->manufacturer = manufacturerOverride.isNotEmpty() ? manufacturerOverride : definition->VgetManufacturer();
    }
    else
    {
        entry->model = modelOverride;
        entry->manufacturer = manufacturerOverride;
    }
    return true;
}

template <class C, class D>
bool VFamilyBaseDevice<C, D>::vdrawBlockAndImage (juce::OutputStream& stream, juce::Point<int> origin,
                                                  juce::Point<int> secondPoint, int32_t& counter, uint32_t colour)
{
    // The call names the base class on purpose: a line's override of VgenerateDXFWithColour may
    // itself call this method, and a virtual call would then recurse without end. The same counter
    // passes through both steps so that the image continues the numbering of the block, and a
    // failed block skips the image.
    return C::VgenerateDXFWithColour (stream, origin, secondPoint, &counter, colour)
        && VDeviceDrawing::VdrawDeviceImage (stream, counter, this->VgetDeviceImageName(), *this, origin);
}

//==============================================================================
template <class C, class D>
uint16_t VFamilyBaseDevice<C, D>::VgetDeviceObjectID()
{
    return this->VgetObjectID();
}

template <class C, class D>
juce::String VFamilyBaseDevice<C, D>::VgetModelName()
{
    if (auto* definition = vgetFamilyDefinition())
        return definition->VgetName();
    // Without a definition the base device supplies the name, where the physical model and the
    // processor name below become empty strings.
    return VBaseDevice::VgetModelName();
}

template <class C, class D>
juce::String VFamilyBaseDevice<C, D>::VgetPhysicalModel()
{
    auto* definition = vgetFamilyDefinition();
    return definition != nullptr ? definition->VgetPhysicalModel() : juce::String();
}

template <class C, class D>
juce::String VFamilyBaseDevice<C, D>::VgetProcessorName()
{
    auto* definition = vgetFamilyDefinition();
    return definition != nullptr ? definition->VgetProcessor() : juce::String();
}

template <class C, class D>
bool VFamilyBaseDevice<C, D>::VisFixedArchitecture()
{
    auto* definition = vgetFamilyDefinition();
    // A missing definition counts as fixed, the opposite default to the other yes/no answers in
    // this class, which fall back to false.
    return definition == nullptr || definition->VisFixedArchitecture();
}

template <class C, class D>
bool VFamilyBaseDevice<C, D>::VisDeviceAddressInUse (const juce::String& addressText, juce::String& message)
{
    // This is an exact text comparison, so two spellings of one address count as different. The
    // message is left untouched when there is no match.
    if (addressText != this->VgetDeviceAddress())
        return false;
    // The sentence is built from three text-table parts around the address and the device name:
    // 233, address, 234, name, 235.
    message = VUtility::VgetMessageText (233) + addressText + VUtility::VgetMessageText (234) + this->VgetName()
            + VUtility::VgetMessageText (235);
    return true;
}

template <class C, class D>
int32_t VFamilyBaseDevice<C, D>::VgetNetworkViewGUIObjectID()
{
    if (auto* definition = vgetFamilyDefinition())
        return definition->VgetNetworkViewGUIID();
    // A missing definition is logged but does not fail the call: the caller still gets the generic
    // object's ID to draw with.
    vlogLine (2, "VgetNetworkViewGUIObjectID: Cannot obtain Network View Object ID! Trying Generic Object");
    return genericNetworkViewGUIObjectID;
}

template <class C, class D>
bool VFamilyBaseDevice<C, D>::vmarkModified()
{
    // The constant true lets callers chain this call or return it directly as their own result.
    this->VsetModified (true);
    return true;
}

template <class C, class D>
bool VFamilyBaseDevice<C, D>::VattachPhysicalDevice (uint64_t deviceID)
{
    // The short circuit matters: a bind that fails leaves the modified state as it was.
    return VBaseDevice::VattachPhysicalDevice (deviceID) && vmarkModified();
}

template <class C, class D>
bool VFamilyBaseDevice<C, D>::VdetachPhysicalDevice()
{
    // The base result is not consulted here or in the two address methods below, so these mark the
    // device modified and answer true in every case.
    VBaseDevice::VdetachPhysicalDevice();
    return vmarkModified();
}

template <class C, class D>
bool VFamilyBaseDevice<C, D>::VsetDeviceAddress (const juce::String& addressText)
{
    VBaseDevice::VsetDeviceAddress (addressText);
    return vmarkModified();
}

template <class C, class D>
bool VFamilyBaseDevice<C, D>::VclearDeviceAddress()
{
    VBaseDevice::VclearDeviceAddress();
    return vmarkModified();
}

namespace VFamilyBaseDeviceAnswers
{
/** What the definition says; the fallback without one. */
template <typename Result, class D, typename Getter>
Result answer (const D* definition, Getter getter, Result fallback)
{
    // Getter is a pointer to a member function of the definition. Result is deduced from the
    // fallback and the getter's value is cast to it, so the type of the fallback fixes the type of
    // the answer.
    return definition != nullptr ? (Result) (definition->*getter)() : fallback;
}
} // namespace VFamilyBaseDeviceAnswers

// clang-format off
template <class C, class D> bool VFamilyBaseDevice<C, D>::VcanExportDesign()           { return VFamilyBaseDeviceAnswers::answer (vgetFamilyDefinition(), &D::VcanExportDesign, false); }
template <class C, class D> bool VFamilyBaseDevice<C, D>::VcanImportDesign()           { return VFamilyBaseDeviceAnswers::answer (vgetFamilyDefinition(), &D::VcanImportDesign, false); }
template <class C, class D> bool VFamilyBaseDevice<C, D>::VhasControlMap()             { return VFamilyBaseDeviceAnswers::answer (vgetFamilyDefinition(), &D::VhasCtlMap, false); }
template <class C, class D> int32_t VFamilyBaseDevice<C, D>::VgetDSPType()             { return VFamilyBaseDeviceAnswers::answer (vgetFamilyDefinition(), &D::VgetDSPType, 0); }
// The fallback is written uint16_t {} because a plain 0 would make Result an int. The same holds
// for the other 16-bit getters below.
template <class C, class D> uint16_t VFamilyBaseDevice<C, D>::VgetMaxAudioIO()          { return VFamilyBaseDeviceAnswers::answer (vgetFamilyDefinition(), &D::VgetMaxAudioIO, uint16_t {}); }
template <class C, class D> uint16_t VFamilyBaseDevice<C, D>::VgetMaxNetworkIO()        { return VFamilyBaseDeviceAnswers::answer (vgetFamilyDefinition(), &D::VgetMaxNetworkIO, uint16_t {}); }
template <class C, class D> uint16_t VFamilyBaseDevice<C, D>::VgetMaxLogicIO()          { return VFamilyBaseDeviceAnswers::answer (vgetFamilyDefinition(), &D::VgetMaxLogicIO, uint16_t {}); }
template <class C, class D> uint16_t VFamilyBaseDevice<C, D>::VgetMaxReservedIO()       { return VFamilyBaseDeviceAnswers::answer (vgetFamilyDefinition(), &D::VgetMaxReservedIO, uint16_t {}); }
template <class C, class D> uint16_t VFamilyBaseDevice<C, D>::VgetMaxHardwareChannels() { return VFamilyBaseDeviceAnswers::answer (vgetFamilyDefinition(), &D::VgetMaxHardwareChannels, uint16_t {}); }
template <class C, class D> uint16_t VFamilyBaseDevice<C, D>::VgetHardwareModuleID()    { return VFamilyBaseDeviceAnswers::answer (vgetFamilyDefinition(), &D::VgetHardwareModuleID, uint16_t {}); }
template <class C, class D> uint16_t VFamilyBaseDevice<C, D>::VgetMaxCPUChannels()      { return VFamilyBaseDeviceAnswers::answer (vgetFamilyDefinition(), &D::VgetMaxCPUChannels, uint16_t {}); }
template <class C, class D> uint16_t VFamilyBaseDevice<C, D>::VgetCPUModuleID()         { return VFamilyBaseDeviceAnswers::answer (vgetFamilyDefinition(), &D::VgetCPUModuleID, uint16_t {}); }
template <class C, class D> uint16_t VFamilyBaseDevice<C, D>::VgetMaxSystemChannels()   { return VFamilyBaseDeviceAnswers::answer (vgetFamilyDefinition(), &D::VgetMaxSystemChannels, uint16_t {}); }
template <class C, class D> uint16_t VFamilyBaseDevice<C, D>::VgetSystemModuleID()      { return VFamilyBaseDeviceAnswers::answer (vgetFamilyDefinition(), &D::VgetSystemModuleID, uint16_t {}); }
// clang-format on

//==============================================================================
template <class C, class D>
juce::Array<VSystemNetworkAudioIO*> VFamilyBaseDevice<C, D>::vgetNetworkAudioPoints (bool inputs) const
{
    return VDanteChannelSync::VgetNetworkAudioPoints (*this, inputs);
}

template <class C, class D>
bool VFamilyBaseDevice<C, D>::VmuteDanteTransmitChannels (int32_t&, juce::String&)
{
    // The number of output points serves as the number of transmit channels, since point k stands
    // for channel k: a device with 8 such outputs passes 8. Without a Dante device nothing is done
    // and the answer is still true.
    if (auto* device = this->vgetDanteDevice())
        VDanteChannelSync::VmuteTransmitChannels (*device, vgetNetworkAudioPoints (false).size(), true);
    return true;
}

template <class C, class D>
bool VFamilyBaseDevice<C, D>::VunmuteDanteTransmitChannels (int32_t&, juce::String&)
{
    // Takes its count in the same way as the mute call, so both cover the same channels as long as
    // the output points do not change in between.
    if (auto* device = this->vgetDanteDevice())
        VDanteChannelSync::VmuteTransmitChannels (*device, vgetNetworkAudioPoints (false).size(), false);
    return true;
}

template <class C, class D>
bool VFamilyBaseDevice<C, D>::VgenerateDeviceDesignFiles (juce::Array<VPhysicalDeviceFace*>&, bool, bool skipDante,
                                                          juce::String&)
{
    // The user's choice to leave the Dante configuration alone holds on every
    // device: no labels and no subscriptions are pushed.
    auto* device = this->vgetDanteDevice();
    if (skipDante || device == nullptr)
        return true;
    // Outputs go first and inputs second. Both arguments have the same type, so a swap would
    // compile and exchange the transmit and receive sides.
    VDanteChannelSync::VpushChannels (*device, vgetNetworkAudioPoints (false), vgetNetworkAudioPoints (true));
    return true;
}

template <class C, class D>
void VFamilyBaseDevice<C, D>::VupdateDanteIONamesFromPhysicalDevice (int32_t& receiveChannels, int32_t& transmitChannels)
{
    auto* device = this->vgetDanteDevice();
    if (device == nullptr)
    {
        // This path returns before either channel count is passed on, so both keep the values the
        // caller gave them.
        vlogLine (2, "VupdateDanteIONamesFromPhysicalDevice: NON Dante device called. Ignored");
        return;
    }
    // Labels travel the other way from VgenerateDeviceDesignFiles: here the hardware's names
    // overwrite the labels of the device's points.
    VDanteChannelSync::VlabelInputsFromReceiveNames (*device, vgetNetworkAudioPoints (true), receiveChannels);
    VDanteChannelSync::VlabelOutputsFromTransmitChannels (*device, vgetNetworkAudioPoints (false), transmitChannels);
}

//==============================================================================
template class VFamilyBaseDevice<VModuleConnectivityComponent, VBorelineDeviceDefinition>;
// Only the pairs instantiated here can be linked, because the member bodies are not in the header.
// A further device line needs its own line here, and its definition class must offer each getter
// named above.
template class VFamilyBaseDevice<VCardConnectivityComponent, VMarwenDeviceDefinition>;
