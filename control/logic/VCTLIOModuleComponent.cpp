#include "control/logic/VCTLIOModuleComponent.h"

#include "core/VLog.h"
#include "model/object/VXmlAttribute.h"
#include "model/params/VParamXml.h"

namespace
{
/** What the six-digit writer of earlier versions made of the range defaults. */
constexpr double sixDigitDefaultMaximum = 2.14748e+09;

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
} // namespace

VCTLIOModuleComponent::VCTLIOModuleComponent() = default;
VCTLIOModuleComponent::~VCTLIOModuleComponent() = default;

void VCTLIOModuleComponent::VobjectInitialize()
{
    boundProxy = nullptr;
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
    if (! VCTLCompilableComponent::VloadXMLAttribute (element))
        return false;
    uiMax = readRangeDouble (element, "UI_MAX", defaultMaximum);
    uiMin = readRangeDouble (element, "UI_MIN", defaultMinimum);
    uiStep = readRangeDouble (element, "UI_STEP", defaultMaximum);
    dspMax = VXmlAttribute::VreadInt (element, "DSP_MAX", defaultMaximum);
    dspMin = VXmlAttribute::VreadInt (element, "DSP_MIN", defaultMinimum);
    return true;
}

bool VCTLIOModuleComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    using A = VXmlAttribute;
    using VParamXml::VgetShortestDoubleText;
    return VCTLCompilableComponent::VsaveXMLAttribute (stream, contextA, contextB)
        && A::Vwrite (stream, "UI_MAX", VgetShortestDoubleText (uiMax))
        && A::Vwrite (stream, "UI_MIN", VgetShortestDoubleText (uiMin))
        && A::Vwrite (stream, "UI_STEP", VgetShortestDoubleText (uiStep))
        && A::VwriteInt (stream, "DSP_MAX", dspMax)
        && A::VwriteInt (stream, "DSP_MIN", dspMin);
}
