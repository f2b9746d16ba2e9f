/*
 * Extends the device block with Dante mapping and a control address dialog, and supplies the base
 * for the connection view's items. Building the popup menu fills the candidate list inherited from
 * the base block, and the chosen entry comes back as an ID that either indexes that list or opens
 * the dialog. The dialog answers later through the result callback, which applies the address or
 * reports an error and opens the dialog again. The connection view's items reuse the block but
 * reach the bound physical unit afresh for each question instead of keeping a pointer.
 */
#include "ui/views/devices/VDanteDeviceGUIComponent.h"

#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "model/devices/dante/VDanteConnectionDetailDevice.h"
#include "model/devices/dante/VDanteDevice.h"
#include "model/devices/frame/VPhysicalDeviceFace.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/setup/VConsoleDeviceIPMappingDialog.h"
#include "ui/views/devices/VPhysicalDeviceDirectory.h"

// `context` must have been a `VComponent*` when it became `void*`: the cast back neither checks
// the type nor adjusts the pointer.
VBaseObject* VcreateDanteDeviceGUIComponentObject (void* context)
{
    return new VDanteDeviceGUIComponent (static_cast<VComponent*> (context));
}

namespace
{
// These numbers are keys into two text tables: the captions go through `VgetCaptionText`, while 53
// goes through `VgetMessageText`.
enum DanteBlockTexts
{
    danteMapCaption = 246,
    danteMappingCaption = 637,
    danteControlAddressCaption = 638,
    danteSetupAddressCaption = 639,
    danteDialogTitleCaption = 640,
    danteInvalidAddressMessage = 53
};
} // namespace

VDanteDeviceGUIComponent::VDanteDeviceGUIComponent (VComponent* model) : VDeviceGUIComponent (model)
{
}

VDanteDeviceGUIComponent::~VDanteDeviceGUIComponent()
{
    // The block can be deleted while its dialog is still open; without this the listener list
    // would keep a dangling pointer.
    VremoveModalDialogResultListener (this);
}

//==============================================================================
bool VDanteDeviceGUIComponent::VaddPopupMenuItems (juce::PopupMenu& menu)
{
    auto* device = vgetDevice();
    // In display mode 1 the common entries are left out as well, so the menu gets nothing from
    // this block although the method still answers true.
    if (VgetDisplayMode() != 1 && device != nullptr)
    {
        const bool withMapping = device->VhasConfigMap();
        const bool withAddress = device->VhasControlMap();

        juce::PopupMenu mapping;
        if (withMapping)
        {
            const uint64_t manufacturerID = device->VgetIdentityValue (2, 0);
            const uint64_t modelID = device->VgetIdentityValue (2, 1);
            MappingRule rule;
            // Must agree with the `false` that `VperformPopupAction` passes to
            // `vperformMappingAction`. If they differed, choosing a ticked entry of a mapped but
            // unbound device would attach it again instead of unmapping it.
            rule.tickNeedsBinding = false;
            // A device that knows no identifiers yet (dropped from the palette, or
            // from a file of before they were kept) may map to any Dante device; the
            // device it maps to gives it its own.
            rule.collect = [manufacturerID, modelID] (juce::Array<uint64_t>& ids) {
                // One missing identifier is enough to widen the search: manufacturer 5 with model
                // 0 lists all Dante devices, not those of manufacturer 5.
                auto& directory = VPhysicalDeviceDirectory::get();
                if (manufacturerID == 0 || modelID == 0)
                    directory.VgetAllDanteDeviceIDs (ids);
                else
                    directory.VgetDanteDeviceIDs (manufacturerID, modelID, ids);
            };
            mapping = vbuildMappingSubMenu (*device, rule);
        }

        juce::PopupMenu address;
        if (withAddress)
        {
            // A set address is shown in the entry itself, enabled and ticked; without one the
            // plain setup caption appears. Both use the same ID, so the action need not know which
            // was shown.
            const auto& current = device->VgetDeviceAddress();
            if (current.isNotEmpty())
                address.addItem (controlAddressItem, "(" + current + ") - Change IP setting ...", true, true);
            else
                address.addItem (controlAddressItem, VUtility::VgetCaptionText (danteSetupAddressCaption));
        }

        if (withMapping || withAddress)
        {
            juce::PopupMenu holder;
            if (withMapping)
                holder.addSubMenu (VUtility::VgetCaptionText (danteMappingCaption), mapping, true);
            if (withAddress)
                holder.addSubMenu (VUtility::VgetCaptionText (danteControlAddressCaption), address, true);
            menu.addSubMenu (VUtility::VgetCaptionText (danteMapCaption), holder, true);
            menu.addSeparator();
        }
    }
    vaddCommonMenuItems (menu);
    return true;
}

void VDanteDeviceGUIComponent::VperformPopupAction (int actionID)
{
    // The order of the tests matters: mapping entries start at 1000001, so everything above 1000
    // goes to the mapping action. ID 1000003 selects candidate 2, while 1500 gives a negative
    // index there and is merely logged.
    if (actionID > noDeviceItem)
        vperformMappingAction (actionID, unableToMapText, false);
    else if (actionID == noDeviceItem)
        VUtility::VlogMessageString (4, juce::String (idPressedText) + juce::String (noDeviceItem));
    else if (actionID == controlAddressItem)
    {
        if (auto* device = vgetDevice())
            VopenControlAddressDialog (device->VgetDeviceAddress());
    }
    else if (! vperformCommonAction (actionID))
        VDeviceGUIComponent::VperformPopupAction (actionID);
}

//==============================================================================
void VDanteDeviceGUIComponent::VopenControlAddressDialog (const juce::String& addressText)
{
    auto* device = vgetDevice();
    if (device == nullptr)
        return;
    // Registered before the launch so that the listener is in place whenever the result arrives.
    // The callback removes it again before it reopens the dialog, so a retry does not register the
    // block twice.
    VaddModalDialogResultListener (this);
    auto* dialog = VConsoleDeviceIPMappingDialog::VgetInstance();
    // Binds the screen and sizes the dialog: 640 wide, 180 + 25 per driver entry
    // high with entries, else 130; its position stays.
    dialog->VsetMappingData (addressText, device->VgetDeviceID(), device->VgetControlDriverData());
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (danteDialogTitleCaption), false, false, controlAddressDialogID);
}

void VDanteDeviceGUIComponent::VmodalDialogResultCallback (int dialogID, int result)
{
    // Another dialog's result is not ours: keep waiting for the control address.
    if (dialogID != controlAddressDialogID)
        return;
    // Leaves the list before the result is handled, because a refused address reopens the dialog
    // and that registers the block anew. Any result other than 1 counts as a confirmation from
    // here on.
    VremoveModalDialogResultListener (this);
    if (result == dialogCancelResult)
        return;

    const auto entered = VConsoleDeviceIPMappingDialog::VgetInstance()->VgetMappingName();
    if (dynamic_cast<VMarwenBaseDevice*> (VgetModelObject()) == nullptr)
        return;

    // Preset for text that does not parse; the conflict check receives the same string and can
    // replace it with its own explanation.
    juce::String error = VUtility::VgetMessageText (danteInvalidAddressMessage);
    if (vapplyControlAddress (entered, error))
        return;

    // The dialog is reopened with the address still stored in the device, so the refused text is
    // not carried over.
    VshowWarningOkCancelBox (error);
    if (auto* device = vgetDevice())
        VopenControlAddressDialog (device->VgetDeviceAddress());
}

// True means that no retry is needed, not that something changed: a missing device or model also
// answers true, which keeps the callback from showing an error and reopening the dialog.
bool VDanteDeviceGUIComponent::vapplyControlAddress (const juce::String& entered, juce::String& error)
{
    auto* device = vgetDevice();
    auto* model = VgetModelObject();
    if (device == nullptr || model == nullptr)
        return true;

    // Tested before parsing, since empty text is a valid request to clear the address and not a
    // malformed one.
    if (entered.isEmpty())
    {
        device->VclearDeviceAddress();
        model->VsetModified (true);
        repaint();
        return true;
    }
    // Unchanged text skips parsing and the conflict check, and needs no repaint because the status
    // line stays the same.
    if (entered == device->VgetDeviceAddress())
    {
        // The dialog's "Ok" also keeps the edited driver values: the device changed.
        model->VsetModified (true);
        return true;
    }

    uint32_t parsed = 0;
    // The conflict check runs only on text that parses. Nothing has been written to the device
    // yet, so a refusal leaves the old address in place.
    if (! VUtility::VparseIPAddress (entered, parsed) || model->VcheckDeviceAddressConflict (entered, error))
        return false;

    device->VsetDeviceAddress (entered);
    model->VsetModified (true);
    repaint();
    return true;
}

//==============================================================================
void VDanteConnectionDetailDeviceGUIComponent::VobjectInitialize()
{
    // The base initialisation ends by setting the initialised flag, so it has to run before the
    // flag is cleared. With the flag off, the unmapped tint is not used and the MAC line, if there
    // is one, reads "Not Mapped".
    VDanteDeviceGUIComponent::VobjectInitialize();
    vsetInitialised (false);
    VsetBound (false);
}

void VDanteConnectionDetailDeviceGUIComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Model data is read before the bounds are updated, and the listeners are asked to repaint
    // last, when both are current.
    VobtainDataFromModel();
    VupdateBounds();
    vcallListeners ([] (VGUIComponentListener& l) { l.VrepaintRequestHandler(); });
}

// Being a device is not enough: one without the connection-detail capability is treated like no
// device, which gives the queries below their empty answers.
VBaseDevice* VDanteConnectionDetailDeviceGUIComponent::vgetDetailDevice() const
{
    auto* device = vgetDevice();
    return device != nullptr && device->VhasCapability (VDeviceCapability::danteConnectionDetail) ? device : nullptr;
}

VPhysicalDeviceFace* VDanteConnectionDetailDeviceGUIComponent::vgetDantePhysicalDevice() const
{
    auto* device = vgetDetailDevice();
    return device != nullptr ? device->VgetBoundPhysicalDevice() : nullptr;
}

juce::String VDanteConnectionDetailDeviceGUIComponent::VgetDanteReceiveConnectionName (int channel) const
{
    auto* physical = vgetDantePhysicalDevice();
    return physical != nullptr ? physical->VgetDanteReceiveConnectionName (channel) : juce::String();
}

// Transmit channels are the physical unit's outputs and receive channels its inputs. An answer of
// 0 can mean either no bound unit or a unit without such channels.
int VDanteConnectionDetailDeviceGUIComponent::VgetDanteNumberOfTransmitChannels() const
{
    auto* physical = vgetDantePhysicalDevice();
    return physical != nullptr ? physical->VgetDanteNumberOfOutputs() : 0;
}

int VDanteConnectionDetailDeviceGUIComponent::VgetDanteNumberOfReceiveChannels() const
{
    auto* physical = vgetDantePhysicalDevice();
    return physical != nullptr ? physical->VgetDanteNumberOfInputs() : 0;
}

juce::String VDanteConnectionDetailDeviceGUIComponent::VgetDanteDeviceName() const
{
    auto* physical = vgetDantePhysicalDevice();
    return physical != nullptr ? physical->VgetDeviceName() : juce::String();
}
