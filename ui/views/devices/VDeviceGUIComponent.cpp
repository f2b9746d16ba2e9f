/*
 * Draws a project device with its status lines and offers the menu that edits it or maps it to a
 * physical device. Initialisation and model refreshes both recompute the extra height before the
 * base class does its part, and painting derives the tint and status lines from the device's
 * current state. Building a mapping menu records candidate IDs in an array, and the later action
 * turns its entry number back into an index into that array. The menu must therefore be built
 * before the action, and both must use the same rule for what counts as currently mapped.
 */
#include "ui/views/devices/VDeviceGUIComponent.h"

#include "core/VAddressUtil.h"
#include "core/VEmbeddedResources.h"
#include "core/VLog.h"
#include "devices/physical/VPhysicalDevice.h"
#include "model/devices/frame/VBaseDevice.h"
#include "texts/VTextTables.h"
#include "ui/views/core/VViewMath.h"
#include "ui/views/devices/VPhysicalDeviceDirectory.h"

VBaseObject* VcreateDeviceGUIComponentObject (void* context)
{
    return new VDeviceGUIComponent (static_cast<VComponent*> (context));
}

namespace
{
enum DeviceBlockTexts
{
    blockCopyCaption = 87,
    blockDeleteCaption = 89,
    blockNoDeviceCaption = 255,
    blockMapCaption = 246,
    blockMoveToTopCaption = 438,
    blockMoveToBackCaption = 439
};

// Height of a line's box, not the distance between lines: two lines start 10 pixels apart, so
// their boxes overlap by 5 while the text is centred in each.
constexpr int statusLineHeight = 15;
} // namespace

VDeviceGUIComponent::VDeviceGUIComponent (VComponent* model) : VGUICardConnectivityComponent (model)
{
    baseMinimumWidth = 100;
    baseMinimumHeight = 70;
    minimumWidth = 100;
    maximumWidth = 300;
    minimumHeight = 70;
    maximumHeight = 800;
}

VDeviceGUIComponent::~VDeviceGUIComponent() = default;

// Null both without a model and for a model that is no device, so callers test the result before
// using it.
VBaseDevice* VDeviceGUIComponent::vgetDevice() const
{
    return dynamic_cast<VBaseDevice*> (VgetModelObject());
}

// Computed from `baseExtraHeight` each time rather than added to the old value, so repeated
// refreshes do not make the block grow. With a base of 20, a device with both maps gets 30 and one
// with a single map gets 20. Without a device the previous value stays.
void VDeviceGUIComponent::vapplyExtraHeight()
{
    if (auto* device = vgetDevice())
        extraMinimumHeight = baseExtraHeight + (device->VhasConfigMap() && device->VhasControlMap() ? 10 : 0);
}

//==============================================================================
void VDeviceGUIComponent::VobjectInitialize()
{
    // Comes before the base initialisation so that the extra height is already set when that runs.
    vapplyExtraHeight();
    VGUICardConnectivityComponent::VobjectInitialize();
    VsetLabelColour (juce::Colour (0xff000000u));

    if (auto* device = vgetDevice())
        if (VgetShowIcon())
            vloadIcon (*device);

    borderColour = juce::Colour (0xff000000u);
    bodyFillColour = juce::Colour (bodyColour);
    // Set last: until then `VgetPaintBodyColour` gives the normal body, `VgetStatusLines` reports
    // the device as not mapped, and a model refresh does not force the border to black.
    initialised = true;
}

void VDeviceGUIComponent::vloadIcon (VBaseDevice& device)
{
    // A missing name, resource or undecodable picture ends the method quietly and leaves the icon
    // as it was.
    const auto name = device.VgetDeviceImageName();
    if (name.isEmpty())
        return;
    int size = 0;
    const void* data = VUtility::VgetEmbeddedResource (VUtility::VconvertToResourceName (name).toRawUTF8(), size);
    if (data == nullptr || size <= 0)
        return;
    // The image cache lets blocks with the same embedded picture share one decoded image instead
    // of decoding it for each block.
    const auto picture = juce::ImageCache::getFromMemory (data, size);
    if (picture.isValid())
        VsetIconImage (picture);
}

void VDeviceGUIComponent::VobtainDataFromModel()
{
    vapplyExtraHeight();
    VGUICardConnectivityComponent::VobtainDataFromModel();
    // The sizable part re-reads the model's colour names; a block keeps its black border.
    if (initialised)
        borderColour = juce::Colour (0xff000000u);
}

//==============================================================================
juce::Colour VDeviceGUIComponent::VgetPaintBodyColour() const
{
    auto* device = vgetDevice();
    // A block being moved keeps its normal body, as does a device without `CONF_MAP`, for which
    // being unbound is no missing step.
    if (! VisMoving() && device != nullptr && initialised && device->VhasConfigMap() && ! device->VisBoundToPhysicalDevice())
        return VViewMath::VwithAlpha (juce::Colour (unmappedBodyColour), 0.6f);
    return bodyFillColour;
}

void VDeviceGUIComponent::paint (juce::Graphics& g)
{
    // The base paint takes its body colour from this field, so the tint is swapped in for the call
    // and the normal colour put back. Otherwise the tint would remain after the device is bound.
    const auto normal = bodyFillColour;
    bodyFillColour = VgetPaintBodyColour();
    VGUICardConnectivityComponent::paint (g);
    bodyFillColour = normal;
    if (VisMoving())
        return;

    g.setFont (juce::Font (11.0f));
    for (const auto& line : VgetStatusLines())
    {
        g.setColour (line.colour);
        g.drawText (line.text, line.box, juce::Justification::centred, true);
    }
}

std::vector<VDeviceGUIComponent::StatusLine> VDeviceGUIComponent::VgetStatusLines() const
{
    std::vector<StatusLine> lines;
    auto* device = vgetDevice();
    if (device == nullptr)
        return lines;

    const bool mapped = initialised && device->VisBoundToPhysicalDevice();
    const int w = getWidth();
    // Lines are stacked upwards from the bottom edge. In a block 100 high the MAC line starts at
    // 85 and the control line at 75; without a MAC line the control line takes 85 itself.
    int top = getHeight() - statusLineHeight;
    if (device->VhasConfigMap())
    {
        juce::String mac;
        // A device can count as bound while its physical device is not found or reports MAC 0. The
        // line then shows "Mac : " with nothing after it, still in the colour for a set value.
        if (mapped)
            if (auto* physical = device->VgetBoundPhysicalDevice())
                mac = VformatMac (physical->VgetDeviceMac());
        lines.push_back ({ "Mac : " + (mapped ? mac : juce::String ("Not Mapped")),
                           juce::Colour (mapped ? statusSetColour : statusMissingColour), { 0, top, w, statusLineHeight } });
        top -= 10;
    }
    if (device->VhasControlMap())
    {
        const auto& address = device->VgetDeviceAddress();
        const bool defined = address.isNotEmpty();
        lines.push_back ({ "Control IP : " + (defined ? address : juce::String ("Not Defined")),
                           juce::Colour (defined ? statusSetColour : statusMissingColour), { 0, top, w, statusLineHeight } });
    }
    return lines;
}

//==============================================================================
void VDeviceGUIComponent::vaddCommonMenuItems (juce::PopupMenu& menu)
{
    if (VgetDisplayMode() == 1 || ! VgetSuperUserMode())
        return;
    menu.addItem (copyItem, VUtility::VgetCaptionText (blockCopyCaption));
    menu.addItem (deleteItem, VUtility::VgetCaptionText (blockDeleteCaption));
    menu.addSeparator();
    menu.addItem (moveToTopItem, VUtility::VgetCaptionText (blockMoveToTopCaption));
    menu.addItem (moveToBackItem, VUtility::VgetCaptionText (blockMoveToBackCaption));
}

bool VDeviceGUIComponent::vperformCommonAction (int actionID)
{
    // These actions go to the listeners as requests on the whole selection, so they can affect
    // more than this block. The result tells the caller whether the ID was consumed or should be
    // passed on.
    switch (actionID)
    {
        case deleteItem:     vcallListeners ([] (VGUIComponentListener& l) { l.VdeleteSelection(); }); return true;
        case copyItem:       vcallListeners ([] (VGUIComponentListener& l) { l.VcopySelection(); }); return true;
        case moveToTopItem:  vcallListeners ([] (VGUIComponentListener& l) { l.VbringSelectionToFront(); }); return true;
        case moveToBackItem: vcallListeners ([] (VGUIComponentListener& l) { l.VsendSelectionToBack(); }); return true;
        default:             return false;
    }
}

bool VDeviceGUIComponent::VaddPopupMenuItems (juce::PopupMenu& menu)
{
    vaddCommonMenuItems (menu);
    return true;
}

void VDeviceGUIComponent::VperformPopupAction (int actionID)
{
    if (! vperformCommonAction (actionID))
        VGUICardConnectivityComponent::VperformPopupAction (actionID);
}

//==============================================================================
juce::String VDeviceGUIComponent::VformatMac (uint64_t mac)
{
    return mac != 0 ? VUtility::VgetMACAddressString (mac).toUpperCase() : juce::String();
}

juce::String VDeviceGUIComponent::VdescribePhysicalDevice (VPhysicalDevice& device, bool withModel)
{
    // A device named Stage of model DX that is offline reads "Stage (DX) <MAC> [OFF]" with the
    // model shown; a MAC of 0 leaves the angle brackets empty.
    auto text = device.VgetDeviceName();
    if (withModel)
        text << " (" << device.VgetDeviceModelName() << ")";
    text << " <" << VformatMac (device.VgetDeviceMac()) << ">";
    if (! device.VisDeviceOnline())
        text << " [OFF]";
    return text;
}

// Hook for kinds that judge or describe their candidates differently. The returned flag is stored
// beside the ID and does not disable the menu entry.
bool VDeviceGUIComponent::vdescribeCandidate (VBaseDevice& device, VPhysicalDevice& candidate, bool showModelName,
                                              juce::String& text)
{
    juce::ignoreUnused (device);
    text = VdescribePhysicalDevice (candidate, showModelName);
    return true;
}

void VDeviceGUIComponent::vaddMappingMenu (juce::PopupMenu& menu, VBaseDevice& device, const MappingRule& rule)
{
    menu.addSubMenu (VUtility::VgetCaptionText (blockMapCaption), vbuildMappingSubMenu (device, rule), true);
    menu.addSeparator();
}

juce::PopupMenu VDeviceGUIComponent::vbuildMappingSubMenu (VBaseDevice& device, const MappingRule& rule)
{
    // Both arrays are emptied and refilled together, so entry numbers are valid only for the menu
    // built last.
    candidateIDs.clearQuick();
    candidateUsable.clearQuick();

    auto& directory = VPhysicalDeviceDirectory::get();
    // `collect` takes precedence over the model names; with neither given, the device's own
    // physical model is looked up. Several model names append to the same list in their order.
    if (rule.collect)
        rule.collect (candidateIDs);
    else if (rule.modelNames.isEmpty())
        directory.VgetDeviceIDsByModelName (device.VgetPhysicalModel(), candidateIDs);
    else
        for (const auto& name : rule.modelNames)
            directory.VgetDeviceIDsByModelName (name, candidateIDs);

    juce::PopupMenu mapping;
    if (candidateIDs.isEmpty())
        mapping.addItem (noDeviceItem, VUtility::VgetCaptionText (blockNoDeviceCaption), false);

    const bool bound = device.VisBoundToPhysicalDevice();
    for (int n = 0; n < candidateIDs.size(); ++n)
    {
        const auto id = candidateIDs[n];
        // A candidate can be listed but no longer found. It still takes a place in both arrays so
        // that later numbers do not shift: if the second of three is gone, the entries are 1000001
        // and 1000003.
        auto* candidate = directory.VgetPhysicalDevice (id);
        if (candidate == nullptr)
        {
            candidateUsable.add (false);
            continue;
        }
        juce::String text;
        candidateUsable.add (vdescribeCandidate (device, *candidate, rule.showModelName, text));
        // With `tickNeedsBinding`, a device that remembers an ID but is not bound shows no tick;
        // without it, the remembered ID alone is enough.
        const bool ticked = device.VgetMappedDeviceID() == id && (bound || ! rule.tickNeedsBinding);
        mapping.addItem (firstMappingItem + n, text, true, ticked);
    }
    return mapping;
}

int VDeviceGUIComponent::vperformMappingAction (int actionID, const juce::String& unableText, bool tickNeedsBinding)
{
    // Reverses the numbering of the menu, so 1000003 becomes 2. Both arrays are checked because a
    // caller may use the returned index in either; an ID below the mapping range turns negative
    // and is refused.
    const int n = actionID - firstMappingItem;
    auto* device = vgetDevice();
    if (n < 0 || n >= candidateIDs.size() || n >= candidateUsable.size() || device == nullptr)
    {
        VUtility::VlogMessageString (4, unableText);
        return -1;
    }

    const auto id = candidateIDs[n];
    // Repeats the menu's tick test at the time of the action, so an entry toggles by the present
    // state. For a mapped but unbound device, a true `tickNeedsBinding` attaches the same ID
    // again, while false detaches it.
    const bool isCurrent = device->VgetMappedDeviceID() == id && (device->VisBoundToPhysicalDevice() || ! tickNeedsBinding);
    if (isCurrent)
        device->VdetachPhysicalDevice();
    else
        device->VattachPhysicalDevice (id);
    repaint();
    return n;
}
