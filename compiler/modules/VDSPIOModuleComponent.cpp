/*
 * Lets a processor's IO module track its active physical channels, mark them in the DXF drawing,
 * and check and publish label changes. The two counts set from outside drive the drawing, which
 * colours that many points from the start of each list. A label change has two separate steps:
 * VvalidateIOLabelChange may refuse it with a message, and VpublishIOLabelChange hands it to the
 * parent component under the module's own kind.
 */
#include "compiler/modules/VDSPIOModuleComponent.h"

#include "core/VLog.h"
#include "export/dxf/VDXFEntityWriter.h"
#include "model/connectivity/VIO.h"
#include "model/object/VObjectPropertyTable.h"
#include "texts/VTextTables.h"

namespace
{
constexpr int32_t networkModuleKind = 2;
constexpr int32_t ioModuleAudioType = 0;

bool isPhysicalType (int32_t type) noexcept { return type >= 14 && type <= 16; }
} // namespace

VDSPIOModuleComponent::VDSPIOModuleComponent (int32_t kind) : moduleKind (kind) {}
VDSPIOModuleComponent::~VDSPIOModuleComponent() = default;

void VDSPIOModuleComponent::VobjectInitialize()
{
    activeInputs = activeOutputs = 0;
    VDSPCompilableComponent::VobjectInitialize();
}

void VDSPIOModuleComponent::VobjectClone (VBaseObject* target, bool deep)
{
    VDSPCompilableComponent::VobjectClone (target, deep);
    auto* other = dynamic_cast<VDSPIOModuleComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VDSPIOModuleComponent::VobjectClone: Invalid object type!");
        return;
    }
    // The counts are copied directly, so no change message goes out for the target. The module
    // kind is const and comes from the target's own constructor.
    other->activeInputs = activeInputs;
    other->activeOutputs = activeOutputs;
}

void VDSPIOModuleComponent::VsetActivePhysicalInputCount (int32_t count)
{
    activeInputs = count;
    VsendChangeMessage();
}

void VDSPIOModuleComponent::VsetActivePhysicalOutputCount (int32_t count)
{
    activeOutputs = count;
    VsendChangeMessage();
}

bool VDSPIOModuleComponent::VhasPhysicalPoints() const
{
    for (int i = 0; i < VgetInputListSize(); ++i)
        if (auto* point = VgetInputPoint (i); point != nullptr && isPhysicalType (point->VgetPointType()))
            return true;
    for (int i = 0; i < VgetOutputListSize(); ++i)
        if (auto* point = VgetOutputPoint (i); point != nullptr && isPhysicalType (point->VgetPointType()))
            return true;
    return false;
}

bool VDSPIOModuleComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VDSPCompilableComponent::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;
    // The rows are cleared after the base class has filled the table, as it would otherwise put
    // them back.
    if (VgetDSPType() == 0)
    {
        table.VclearEntry (10);
        table.VclearEntry (11);
    }
    return true;
}

bool VDSPIOModuleComponent::VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                                    int* handleCounter, uint32_t)
{
    int32_t localCounter = 0;
    // Without a caller's counter a local one starting at 0 is used, so the drawing calls below can
    // share one running count either way.
    auto& counter = handleCounter != nullptr ? *handleCounter : localCounter;
    // The colour passed in is not used; the base class gets a fixed black.
    if (! VNamedComponent::VgenerateDXFWithColour (stream, origin, secondPoint, &counter, 0xFF000000u))
        return false;

    // The larger count sets the height of the marking box: 4 active inputs and 6 active outputs
    // give 10 * 6 - 1 = 59. With no active channel there is no box or text.
    const int32_t active = juce::jmax (activeInputs, activeOutputs);
    if (active <= 0)
        return true;
    // Y is subtracted because the DXF axis points up, while the component's position grows
    // downwards.
    const int32_t x0 = origin.x + VgetX(), y0 = origin.y - VgetY();
    if (! VUtility::VwriteDXFText (stream, counter, "Active Physical IO", VgetWidth(), 6, 5.0f, 5, 0xEE33, x0, y0 - 25)
        || ! VUtility::VwriteDXFRoundedRectangle (stream, counter, x0 + 16, y0 - 35, VgetWidth() - 32, 10 * active - 1, 3, 0x6F6F6F))
        return false;

    // The active count is set independently of the point list and may be larger, so the smaller of
    // the two limits the loop.
    for (int i = 0; i < juce::jmin (activeInputs, VgetInputListSize()); ++i)
        if (auto* point = VgetInputPoint (i))
            point->VsetDXFColour (activePointColour);
    for (int i = 0; i < juce::jmin (activeOutputs, VgetOutputListSize()); ++i)
        if (auto* point = VgetOutputPoint (i))
            point->VsetDXFColour (activePointColour);
    return true;
}

bool VDSPIOModuleComponent::VvalidateIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                                                    const juce::String& newLabel, juce::String& refusal)
{
    auto* changed = dynamic_cast<VIO*> (origin);
    // Only input points of a network module need the extra checks; all other changes go straight
    // to the base class.
    if (moduleKind != networkModuleKind || changed == nullptr || ! changed->VisInput())
        return VDSPCompilableComponent::VvalidateIOLabelChange (propagate, origin, point, newLabel, refusal);

    if (newLabel.isEmpty())
    {
        refusal = VUtility::VgetMessageText (224);
        return false;
    }
    // The changed point is left out of the comparison, so setting its present label again is no
    // duplicate. Only audio inputs are compared, and case matters: "Mic" and "mic" may stand side
    // by side.
    for (int i = 0; i < VgetInputListSize(); ++i)
    {
        auto* other = VgetInputPoint (i);
        if (other != nullptr && other != changed && other->VisInput() && other->VgetPointType() == ioModuleAudioType
            && other->VgetDisplayLabel() == newLabel)
        {
            refusal = VUtility::VgetMessageText (225) + newLabel;
            return false;
        }
    }
    return VDSPCompilableComponent::VvalidateIOLabelChange (propagate, origin, point, newLabel, refusal);
}

bool VDSPIOModuleComponent::VpublishIOLabelChange (bool propagate, VComponent* origin, VComponent*, const juce::String& newLabel)
{
    // A module with physical points leaves its labels to the cards.
    auto* changed = dynamic_cast<VIO*> (origin);
    auto* parent = dynamic_cast<VComponent*> (VgetParent());
    // Having nothing to publish is a success, not a refusal.
    if (changed == nullptr || changed->VisInOut() || parent == nullptr || VhasPhysicalPoints())
        return true;

    // The parent gets a changed copy, so the real point keeps its kind and type. The direction is
    // turned round, an input being presented as an output, and the type becomes the module kind.
    // The copy lives only until this method returns, so its address must not be kept.
    VIO copy;
    changed->VobjectClone (&copy, false);
    copy.VsetPointKind (changed->VisInput() ? VIO::outputKind : VIO::inputKind);
    copy.VsetPointType (moduleKind);
    parent->VapplyIOLabelChange (propagate, &copy, &copy, newLabel, 0);
    return true;
}
