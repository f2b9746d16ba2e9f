/*
 * Joins control logic to device parameters for on/off, numeric and byte-stream values. The base
 * class loads, saves and clones the range settings, picks the kind of module for a panel control
 * and moves values between the IO buffers and the kinds' passes. A pass holds the module lock,
 * first hands a fresh input to the bound proxy, then turns a value the proxy holds into the
 * output, and ends in the inherited pass. Both directions share one last value, which decides
 * whether the output is announced and reported, so their order matters.
 */
#include "control/logic/VCTLIOModuleComponent.h"

#include "control/logic/VCTLBindableControl.h"
#include "control/logic/VCTLParameterProxy.h"
#include "control/logic/VCTLValueModule.h"
#include "core/VLog.h"
#include "model/definitions/VParameterDefinition.h"
#include "model/object/VXmlAttribute.h"
#include "model/params/VDSPParameterID.h"
#include "model/params/VParamXml.h"

#include <cmath>

namespace
{
/** What the six-digit writer of earlier versions made of the range defaults. */
constexpr double sixDigitDefaultMaximum = 2.14748e+09;

// The rounded default "2.14748e+09" is 2147480000, a whole number that a double holds exactly, so
// the plain comparison with the constant finds it. A range really set to that number reads as the
// default as well. The fallback applies only to an absent attribute.
double readRangeDouble (const juce::XmlElement& element, const char* name, double fallback)
{
    if (! element.hasAttribute (name))
        return fallback;
    const double value = VParamXml::VparseDouble (element.getStringAttribute (name));
    // Files written with six significant digits stored the defaults rounded; they
    // stand for the defaults, not for a range 3647 narrower.
    if (value == sixDigitDefaultMaximum)
        return VCTLIOModuleComponent::defaultMaximum;
    if (value == -sixDigitDefaultMaximum)
        return VCTLIOModuleComponent::defaultMinimum;
    return value;
}

// Numbers are on when they are not zero, so 0.5 and -1 are on. A text is on only when it is "1"
// after trimming, so "true" and "2" are off, and so are a void value and a byte stream.
bool ioLogicOf (const juce::var& value)
{
    if (value.isBool() || value.isInt() || value.isInt64())
        return (bool) value;
    if (value.isDouble())
        return (double) value != 0.0;
    if (value.isString())
        return value.toString().trim() == "1";
    return false;
}
} // namespace

VCTLIOModuleComponent::VCTLIOModuleComponent() = default;
VCTLIOModuleComponent::~VCTLIOModuleComponent() = default;

void VCTLIOModuleComponent::VobjectInitialize()
{
    // Goes through the setter so that the pointer changes under the module lock.
    VsetBoundProxy (nullptr);
    dspMax = defaultMaximum;
    dspMin = defaultMinimum;
    uiMax = defaultMaximum;
    uiMin = defaultMinimum;
    uiStep = defaultMaximum;
    VCTLCompilableComponent::VobjectInitialize();
}

void VCTLIOModuleComponent::VobjectClone (VBaseObject* target, bool deep)
{
    VCTLCompilableComponent::VobjectClone (target, deep);
    auto* other = dynamic_cast<VCTLIOModuleComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VCTLIOModuleComponent::VobjectClone: Invalid object type!");
        return;
    }
    other->uiMax = uiMax;
    other->uiMin = uiMin;
    other->uiStep = uiStep;
    other->dspMax = dspMax;
    other->dspMin = dspMin;
}

bool VCTLIOModuleComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    // When the inherited load fails, the ranges keep their former values.
    if (! VCTLCompilableComponent::VloadXMLAttribute (element))
        return false;
    uiMax = readRangeDouble (element, "UI_MAX", defaultMaximum);
    uiMin = readRangeDouble (element, "UI_MIN", defaultMinimum);
    uiStep = readRangeDouble (element, "UI_STEP", defaultMaximum);
    // The raw limits are whole numbers and need no treatment of the rounded six-digit form.
    dspMax = VXmlAttribute::VreadInt (element, "DSP_MAX", defaultMaximum);
    dspMin = VXmlAttribute::VreadInt (element, "DSP_MIN", defaultMinimum);
    return true;
}

bool VCTLIOModuleComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    using A = VXmlAttribute;
    using VParamXml::VgetShortestDoubleText;
    // The chain runs from left to right, which fixes the order of the attributes, and stops at the
    // first write that fails, so a false result can leave a part of them in the stream.
    return VCTLCompilableComponent::VsaveXMLAttribute (stream, contextA, contextB)
        && A::Vwrite (stream, "UI_MAX", VgetShortestDoubleText (uiMax))
        && A::Vwrite (stream, "UI_MIN", VgetShortestDoubleText (uiMin))
        && A::Vwrite (stream, "UI_STEP", VgetShortestDoubleText (uiStep))
        && A::VwriteInt (stream, "DSP_MAX", dspMax)
        && A::VwriteInt (stream, "DSP_MIN", dspMin);
}

VCTLParameterProxy* VCTLIOModuleComponent::VgetBoundProxy() const
{
    // The cast lets a const getter take the module lock. The lock covers the reading of the
    // pointer and is released on return; it does not extend the life of the proxy.
    const juce::ScopedLock sl (const_cast<VCTLIOModuleComponent*> (this)->VgetModuleLock());
    return boundProxy;
}

void VCTLIOModuleComponent::VsetBoundProxy (VCTLParameterProxy* proxy)
{
    const juce::ScopedLock sl (VgetModuleLock());
    boundProxy = proxy;
}

//==============================================================================
void VCTLIOModuleComponent::VinitializeProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    statusPath = vbuildValuePath (stateModuleType, moduleWideChannel, 0, 0);
    // The restored value is what the first pass compares with. A first input equal to it still
    // goes to the device but is neither written to the output nor reported.
    vrestoreLastValue();
    vsetPending (true);
}

bool VCTLIOModuleComponent::VisProcessRequired (const VCTLIOBuffers&)
{
    return true;
}

bool VCTLIOModuleComponent::vtakeFreshInput (const VCTLIOBuffers& buffers, juce::var& value) const
{
    // An ID of 0 or below stands for an input that is not connected. On a false result the
    // caller's value is left untouched.
    const int id = vgetInputBuffer (0);
    if (id <= 0 || ! buffers.VisFresh (id))
        return false;
    value = buffers.VgetValue (id);
    return true;
}

void VCTLIOModuleComponent::vsetOutput (VCTLIOBuffers& buffers, const juce::var& value, bool announce) const
{
    const int id = vgetOutputBuffer (0);
    if (announce)
    {
        buffers.VwriteValue (id, value);
        return;
    }
    // The updated byte is left alone rather than cleared: the forward direction may have set it
    // earlier in the same pass, and the modules behind the output still have to see that change.
    buffers.VsetValueOnly (id, value);
    buffers.VsetValid (id, true);
}

int32_t VCTLIOModuleComponent::vrawValueOf (const juce::var& value)
{
    if (value.isBool())
        return (bool) value ? 1 : 0;
    if (value.isInt())
        return (int) value;
    // The lower bound is -2147483647 - 1, the smallest int32, formed in 64 bits so that it cannot
    // overflow. An input of 3000000000 becomes 2147483647.
    if (value.isInt64())
        return (int32_t) juce::jlimit ((juce::int64) defaultMinimum - 1, (juce::int64) defaultMaximum, (juce::int64) value);
    if (value.isDouble())
        return VCTLValueModule::VtruncateToInt32 ((double) value);
    if (value.isString())
        return VCTLValueModule::VparseInteger (value.toString());
    return 0;
}

bool VCTLIOModuleComponent::visTwoStateControl (const VCTLBindableControl& control)
{
    // The difference is taken in 64 bits because the widest range, 2147483647 - (-2147483647) =
    // 4294967294, does not fit into 32. A range of 0 to 1 or 5 to 6 is two-state, 0 to 2 is not.
    return (int64_t) control.VgetBindingParameterMaximum() - (int64_t) control.VgetBindingParameterMinimum() == 1;
}

//==============================================================================
bool VCTLIOModuleComponent::VcanBindControl (VCTLBindableControl*)
{
    return false;
}

bool VCTLIOModuleComponent::VcopyRangeFromControl (VCTLBindableControl*)
{
    return false;
}

std::unique_ptr<VCTLIOModuleComponent> VCTLIOModuleComponent::VcreateFromControl (VCTLBindableControl* control,
                                                                                  VBaseObject* schematic)
{
    if (control == nullptr || control->VgetBindingParameterCount() != 1)
        return nullptr;
    auto* parameter = control->VgetBindingParameter();
    if (parameter == nullptr)
        return nullptr;

    // Numeric is the fallback. The binary test comes before the two-state test, so a binary
    // parameter whose limits happen to lie one apart still gets the byte-stream module.
    int32_t type = numericTypeID;
    const auto* definition = control->VgetBindingDefinition();
    if (control->VgetBindingControlType() == VCTLBindableControl::dspParameterControl && definition != nullptr
        && definition->VgetValueType() == 4)
        type = binaryTypeID;
    else if (visTwoStateControl (*control))
        type = logicTypeID;

    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (type, schematic, nullptr));
    // The type is checked while the first pointer still owns the object, so an object of another
    // type is destroyed on return. Only after the check is the ownership moved with release.
    if (dynamic_cast<VCTLIOModuleComponent*> (object.get()) == nullptr)
        return nullptr;
    std::unique_ptr<VCTLIOModuleComponent> module (static_cast<VCTLIOModuleComponent*> (object.release()));

    // The parameter is assigned only once the range was taken, and described only when a reference
    // exists. A failure in this chain does not discard the module: the caller receives it without
    // the later steps.
    if (module->VcopyRangeFromControl (control) && module->VassignParameterReference (parameter)
        && module->VhasParameterReference())
        module->VgetParameterReference()->VsetDescription (control->VgetBindingInfoText());
    return module;
}

//==============================================================================
VCTLLogicIOModuleComponent::~VCTLLogicIOModuleComponent()
{
    // The qualified name binds the call at compile time; virtual dispatch would not reach a more
    // derived class from a destructor in any case.
    VCTLLogicIOModuleComponent::VreleaseProcessControl();
}

void VCTLLogicIOModuleComponent::vrestoreLastValue()
{
    juce::var value;
    // Without a stored value the module starts as off.
    lastState = vreadSetting (stateModuleType, moduleWideChannel, 0, 0, value) && ioLogicOf (value);
}

void VCTLLogicIOModuleComponent::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                        juce::Array<const juce::String*>& changedPaths,
                                                        juce::StringArray& changedTexts)
{
    // Held for the whole pass, so that the proxy cannot be unbound between the forward and the
    // backward direction.
    const juce::ScopedLock sl (VgetModuleLock());
    if (auto* proxy = boundProxy)
    {
        // Sends the raw value of the last state. Both directions use it, after they have brought
        // lastState up to date.
        const auto handOn = [this, proxy]
        {
            if (proxy->VisParameterOnline())
                proxy->VsendParameterValue (lastState ? VgetDSPMax() : VgetDSPMin());
        };

        juce::var input;
        if (vtakeFreshInput (buffers, input))
        {
            const bool state = ioLogicOf (input);
            // Only a change reaches the output and the report, but the hand-over below runs for
            // every fresh input, so repeating a state sends it to the device again.
            if (state != lastState)
            {
                lastState = state;
                vsetOutput (buffers, state, true);
                vreportValue (statusPath, VCTLValueModule::VlogicText (state), changedPaths, changedTexts);
            }
            handOn();
        }

        if (proxy->VholdsDeviceValue())
        {
            // With DSP_MIN 0 and DSP_MAX 1, a device value of 7 reads as on, and the hand-over
            // below then sends 1. Two states map back to exactly one of the two limits, so this
            // cannot drift.
            const bool state = vrawValueOf (proxy->VcopyParameterValue()) != VgetDSPMin();
            // An output that is not yet valid is announced even when the state equals the restored
            // one; otherwise the modules behind it would not learn the first value of a run. This
            // must be worked out before lastState is replaced.
            const bool announce = ! buffers.VisValid (vgetOutputBuffer (0)) || state != lastState;
            lastState = state;
            vsetOutput (buffers, state, announce);
            if (announce)
                vreportValue (statusPath, VCTLValueModule::VlogicText (state), changedPaths, changedTexts);
            handOn();
        }
    }
    // Stands outside the proxy test, because the pending mark has to be cleared for an unbound
    // module too.
    VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
}

bool VCTLLogicIOModuleComponent::VcanBindControl (VCTLBindableControl* control)
{
    return control != nullptr && visTwoStateControl (*control);
}

bool VCTLLogicIOModuleComponent::VcopyRangeFromControl (VCTLBindableControl* control)
{
    if (! VcanBindControl (control))
        return false;
    VsetUIRange (control->VgetBindingMinimum(), control->VgetBindingMaximum(), control->VgetBindingStep());
    VsetDSPRange (control->VgetBindingParameterMinimum(), control->VgetBindingParameterMaximum());
    return true;
}

//==============================================================================
VCTLNumericIOModuleComponent::~VCTLNumericIOModuleComponent()
{
    VCTLNumericIOModuleComponent::VreleaseProcessControl();
}

void VCTLNumericIOModuleComponent::vrestoreLastValue()
{
    juce::var value;
    // Without a stored value the comparison starts from 0.
    lastValue = vreadSetting (stateModuleType, moduleWideChannel, 0, 0, value) ? VCTLValueModule::vnumberOf (value) : 0.0;
}

int32_t VCTLNumericIOModuleComponent::VmapToRaw (double value) const
{
    // Both spans in 64 bits: the default raw range alone is 4294967294 wide.
    const int64_t rawSpan = (int64_t) VgetDSPMax() - (int64_t) VgetDSPMin();
    const double span = VgetUIMax() - VgetUIMin();
    // An empty display range would divide by zero below.
    if (rawSpan == 0 || span == 0.0)
        return VgetDSPMin();
    // The offset is truncated before the minimum is added. For a display range of 0 to 100 on raw
    // 0 to 255, 50 gives 127.5 and so 127, and 120 gives 306, since nothing is clamped. With raw
    // -10 to 10 and display 0 to 1, 0.26 gives offset 5.2, cut to 5, and so -5; cutting the sum
    // -4.8 would give -4.
    const double offset = std::trunc ((double) rawSpan * ((value - VgetUIMin()) / span));
    // Caught here because the conversion to int32 would turn a NaN into 0, which may lie outside
    // the raw range.
    if (std::isnan (offset))
        return VgetDSPMin();
    return VCTLValueModule::VtruncateToInt32 ((double) VgetDSPMin() + offset);
}

double VCTLNumericIOModuleComponent::VmapFromRaw (int32_t raw) const
{
    const int64_t rawSpan = (int64_t) VgetDSPMax() - (int64_t) VgetDSPMin();
    const double span = VgetUIMax() - VgetUIMin();
    if (rawSpan == 0 || span == 0.0)
        return VgetUIMin();
    // The quotient is formed in doubles, as integer division would lose the fraction. With display
    // 0 to 100 on raw 0 to 255, raw 127 gives about 49.80.
    return span * ((double) ((int64_t) raw - (int64_t) VgetDSPMin()) / (double) rawSpan) + VgetUIMin();
}

void VCTLNumericIOModuleComponent::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                          juce::Array<const juce::String*>& changedPaths,
                                                          juce::StringArray& changedTexts)
{
    const juce::ScopedLock sl (VgetModuleLock());
    if (auto* proxy = boundProxy)
    {
        juce::var input;
        if (vtakeFreshInput (buffers, input))
        {
            const double value = VCTLValueModule::vnumberOf (input);
            if (value != lastValue)
            {
                lastValue = value;
                vsetOutput (buffers, value, true);
                vreportValue (statusPath, VCTLValueModule::VnumberText (value), changedPaths, changedTexts);
            }
            // Sent for every fresh input, changed or not, and skipped while the device is offline.
            if (proxy->VisParameterOnline())
                proxy->VsendParameterValue (VmapToRaw (lastValue));
        }

        // A device value only becomes the output: mapped back and forth it need not
        // come out as the same raw value, and handing that on would move the device
        // by a step on every read.
        if (proxy->VholdsDeviceValue())
        {
            const double value = VmapFromRaw (vrawValueOf (proxy->VcopyParameterValue()));
            // The comparison is with the value the input may have set just above. An input of 50
            // sent as raw 127 comes back as about 49.80 once the proxy holds 127, and that differs
            // from 50, so it is announced as the new output.
            const bool announce = ! buffers.VisValid (vgetOutputBuffer (0)) || value != lastValue;
            lastValue = value;
            vsetOutput (buffers, value, announce);
            if (announce)
                vreportValue (statusPath, VCTLValueModule::VnumberText (value), changedPaths, changedTexts);
        }
    }
    VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
}

bool VCTLNumericIOModuleComponent::VcanBindControl (VCTLBindableControl* control)
{
    return control != nullptr;
}

bool VCTLNumericIOModuleComponent::VcopyRangeFromControl (VCTLBindableControl* control)
{
    if (control == nullptr)
        return false;
    // All three limits are converted to display units, because the logic side of the mapping works
    // with displayed values.
    const double maximum = control->VconvertBindingToDisplay (control->VgetBindingMaximum());
    const double minimum = control->VconvertBindingToDisplay (control->VgetBindingMinimum());
    const double step = control->VconvertBindingToDisplay (control->VgetBindingStep());
    VsetUIRange (minimum, maximum, step);
    // A dynamic maximum is not fixed by the parameter, so the displayed maximum serves as the raw
    // one, cut to a whole number: 12.7 becomes 12. The raw minimum comes from the parameter in
    // both cases.
    const int32_t rawMaximum = control->VhasDynamicBindingMaximum() ? VCTLValueModule::VtruncateToInt32 (maximum)
                                                                    : control->VgetBindingParameterMaximum();
    VsetDSPRange (control->VgetBindingParameterMinimum(), rawMaximum);
    return true;
}

//==============================================================================
VCTLBinaryIOModuleComponent::~VCTLBinaryIOModuleComponent()
{
    VCTLBinaryIOModuleComponent::VreleaseProcessControl();
}

void VCTLBinaryIOModuleComponent::vrestoreLastValue()
{
    // Byte streams are not restored from a setting; the comparison starts with an empty block.
    lastBytes.reset();
}

void VCTLBinaryIOModuleComponent::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                         juce::Array<const juce::String*>& changedPaths,
                                                         juce::StringArray& changedTexts)
{
    const juce::ScopedLock sl (VgetModuleLock());
    if (auto* proxy = boundProxy)
    {
        juce::var input;
        // A fresh input that holds no byte stream is ignored. The order of the tests matters,
        // since the input is filled by the first one.
        if (vtakeFreshInput (buffers, input) && input.getBinaryData() != nullptr)
        {
            // Every updated input goes on, equal bytes too.
            lastBytes = *input.getBinaryData();
            vreportValue (statusPath, VCTLValueModule::VbytesText (lastBytes), changedPaths, changedTexts);
            vsetOutput (buffers, lastBytes, true);
            if (proxy->VisParameterOnline())
                proxy->VsendParameterValue (input);
        }

        // The device's bytes become the output when they differ from the last ones:
        // a value the device still holds is not announced again in every cycle.
        if (proxy->VholdsDeviceValue())
        {
            // Kept in a local because the pointer taken from it below points into this value and
            // must not outlive it.
            const auto value = proxy->VcopyParameterValue();
            if (const auto* bytes = value.getBinaryData())
            {
                // The validity test lets a first, empty byte stream through, which would otherwise
                // equal the cleared lastBytes and go unannounced.
                if (! buffers.VisValid (vgetOutputBuffer (0)) || *bytes != lastBytes)
                {
                    lastBytes = *bytes;
                    vsetOutput (buffers, lastBytes, true);
                    vreportValue (statusPath, VCTLValueModule::VbytesText (lastBytes), changedPaths, changedTexts);
                }
            }
        }
    }
    VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
}

bool VCTLBinaryIOModuleComponent::VcanBindControl (VCTLBindableControl* control)
{
    return control != nullptr;
}

bool VCTLBinaryIOModuleComponent::VcopyRangeFromControl (VCTLBindableControl* control)
{
    return control != nullptr;
}
