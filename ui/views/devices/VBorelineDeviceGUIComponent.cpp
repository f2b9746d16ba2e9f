/*
 * Builds the popup menu of a device block that carries a DSP design and carries out what is picked
 * from it: preset copies, design import and export, and mapping to a physical device. Building the
 * menu also stores state for later steps: the design's card IDs for the candidate texts and the
 * list of units an import can read from. A picked entry comes back as a number, and ranges of
 * numbers decide whether it means a preset, a mapping candidate or a single command. Commands that
 * open a dialog end there and continue in the result callback, which reads the choice back from
 * the shared dialog instance. The display's preset requests arrive separately and go straight to
 * the DSP device model.
 */
#include "ui/views/devices/VBorelineDeviceGUIComponent.h"

#include "core/VDSPDesignInfo.h"
#include "core/VFileUtil.h"
#include "core/VLog.h"
#include "core/VPromptService.h"
#include "core/VSystemSettings.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "model/cards/VCardConnectivityComponent.h"
#include "model/containers/VProjectPresetContainer.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/devices/boreline/VBorelineDevice.h"
#include "model/devices/frame/VDSPBaseDevice.h"
#include "model/devices/marwen/VMarwenDevice.h"
#include "project/VProjectContainer.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/dialogs/VAsyncUserSelectionDialog.h"
#include "ui/dialogs/VConsoleDesignTemplateSelectionDialog.h"
#include "ui/dialogs/VConsoleNewPresetDialog.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/setup/VDeviceCardConfigWarningDialog.h"
#include "ui/views/devices/VPhysicalDeviceDirectory.h"

// The cast from void* is unchecked, so the caller must pass a pointer that was a VComponent* when
// it became void*. A pointer to a derived class with several bases could have another address and
// would be misread. The new object is returned as a raw pointer and nothing here keeps hold of it.
VBaseObject* VcreateBorelineDeviceGUIComponentObject (void* context)
{
    return new VBorelineDeviceGUIComponent (static_cast<VComponent*> (context));
}
// This factory must create the DSP class and not the base block, because only that class paints
// the preset data mark.
VBaseObject* VcreateBorelineDSPDeviceGUIComponentObject (void* context)
{
    return new VBorelineDSPDeviceGUIComponent (static_cast<VComponent*> (context));
}
VBaseObject* VcreateBorelineMiniDeviceGUIComponentObject (void* context)
{
    return new VBorelineMiniDeviceGUIComponent (static_cast<VComponent*> (context));
}
VBaseObject* VcreateBorelineTouchDeviceGUIComponentObject (void* context)
{
    return new VBorelineTouchDeviceGUIComponent (static_cast<VComponent*> (context));
}
VBaseObject* VcreateBorelinePCDeviceGUIComponentObject (void* context)
{
    return new VBorelinePCDeviceGUIComponent (static_cast<VComponent*> (context));
}
VBaseObject* VcreateBorelineSMDeviceGUIComponentObject (void* context)
{
    return new VBorelineSMDeviceGUIComponent (static_cast<VComponent*> (context));
}

namespace
{
// The names ending in Caption go to VgetCaptionText and those ending in Message to
// VgetMessageText. The enum converts to int silently, so the compiler does not notice a number
// passed to the wrong lookup; the suffix is the only guard.
enum BorelineBlockTexts
{
    createPresetCaption = 299,
    newPresetTitleCaption = 307,
    newPresetPromptCaption = 309,
    copyToPresetCaption = 311,
    removeFromPresetCaption = 242,
    importFileCaption = 248,
    importPhysicalCaption = 249,
    exportFileCaption = 250,
    thirdPartyCaption = 505,
    thirdPartyItemsCaption = 506,
    deviceCaption = 546,
    cardWarningCaption = 675,
    importTemplateCaption = 853,
    templateTitleCaption = 854,

    saveDesignTitleMessage = 135,
    saveFailedMessage = 136,
    savedMessage = 137,
    overwriteQuestionMessage = 138,
    openDesignTitleMessage = 139,
    importedMessage = 141,
    unsignedDesignMessage = 142,
    notOnlineMessage = 284,
    loadedFromDeviceMessage = 285,
    fileMissingMessage = 395
};

// Upper bound for the preset number the new preset dialog may return: 0 to 199 are accepted. It
// matches the menu range, where 200 + 199 gives lastPresetItem (399).
constexpr int maxPresetSlots = 200;
} // namespace

VBorelineDeviceGUIComponent::VBorelineDeviceGUIComponent (VComponent* model) : VDeviceGUIComponent (model)
{
}

VBorelineDeviceGUIComponent::~VBorelineDeviceGUIComponent()
{
    // The block can be destroyed while a dialog it opened is still waiting for an answer. Without
    // this the listener list would keep a pointer to a dead object and call it with the result.
    VremoveModalDialogResultListener (this);
}

// The checks are made again on each call and nothing is cached, so an action tests the model as it
// is when the entry is picked, not as it was when the menu was built. A result that is not null
// also proves that vgetDevice() is not null, which callers rely on.
VDSPBaseDevice* VBorelineDeviceGUIComponent::vgetDSPDevice() const
{
    auto* device = vgetDevice();
    auto* dsp = dynamic_cast<VDSPBaseDevice*> (VgetModelObject());
    return device != nullptr && dsp != nullptr && device->VisDSPDevice() ? dsp : nullptr;
}

// Null when there is no model, when the model belongs to no project, or when the project has no
// preset container; callers have to test for it.
VProjectPresetContainer* VBorelineDeviceGUIComponent::vgetProjectPresets() const
{
    auto* model = VgetModelObject();
    auto* project = model != nullptr ? model->VgetProjectContainer<VProjectContainer>() : nullptr;
    return project != nullptr ? project->VgetPresetContainer() : nullptr;
}

// The count also limits the menu IDs: 70 slots use items 200 to 269, and 200 slots use 200 to 399,
// which fills the reserved range exactly. A larger count would run past lastPresetItem, and slot
// index 201 would collide with createPresetItem (401).
int VBorelineDeviceGUIComponent::VgetPresetSlotCount (VBaseDevice& device)
{
    return device.VgetDSPType() != 0 ? 200 : 70;
}

juce::File VBorelineDeviceGUIComponent::VgetImportWorkFile (uint64_t deviceID)
{
    // The device ID in the name keeps imports from different units apart: ID 42 gives
    // temp_42_Schematic.xml. The cast to juce::uint64 picks one juce::String constructor on
    // platforms where uint64_t is a different built-in type.
    return VSystemSettings::get().VgetApplicationDataFolder().getChildFile (
        "temp_" + juce::String ((juce::uint64) deviceID) + "_Schematic.xml");
}

//==============================================================================
// Menu

bool VBorelineDeviceGUIComponent::VaddPopupMenuItems (juce::PopupMenu& menu)
{
    auto* device = vgetDevice();
    if (VgetDisplayMode() != 1 && device != nullptr)
    {
        if (auto* dsp = vgetDSPDevice())
        {
            menu.addSeparator();
            vaddPresetEntries (menu, *device, *dsp);

            if (dynamic_cast<VBorelineDevice*> (VgetModelObject()) != nullptr && device->VgetDSPType() == 0)
            {
                menu.addSeparator();
                if (dsp->VhasModule3rdPartyConfig())
                {
                    // The count is handed over by reference and shown in the entry, so with 3
                    // configurations the text ends in "(3 ...)" followed by the items caption.
                    int32_t count = 0;
                    dsp->VcountThirdPartyControlIDs (count);
                    menu.addItem (removeThirdPartyItem, VUtility::VgetCaptionText (thirdPartyCaption) + " - (" + juce::String (count)
                                                            + " " + VUtility::VgetCaptionText (thirdPartyItemsCaption) + ")");
                }
                else
                {
                    // With nothing to remove the entry stays in the menu but is disabled, so the
                    // menu keeps the same shape.
                    menu.addItem (removeThirdPartyItem, VUtility::VgetCaptionText (thirdPartyCaption), false);
                }
            }

            menu.addSeparator();
            vaddDesignEntries (menu, *device);
        }

        // This test stands outside the DSP branch, so a device with a configuration map gets the
        // mapping menu even when it is not a DSP device.
        if (device->VhasConfigMap())
        {
            // Has to run before the mapping menu is built, because vdescribeCandidate compares
            // each candidate with the card IDs stored here. In the other order the candidates
            // would be judged by the cards of an earlier menu.
            vprepareCardCheck (*device);
            vaddMappingMenu (menu, *device, MappingRule());
        }
    }
    // Reached in every display mode and also without a device, so the common entries are there in
    // any case.
    vaddCommonMenuItems (menu);
    return true;
}

void VBorelineDeviceGUIComponent::vaddPresetEntries (juce::PopupMenu& menu, VBaseDevice& device, VDSPBaseDevice& dsp)
{
    auto* presets = vgetProjectPresets();
    if (presets == nullptr)
        return;

    juce::PopupMenu presetMenu;
    const int count = VgetPresetSlotCount (device);
    bool anyFree = false;
    // A slot without a preset object and a preset with an empty name both count as free. They are
    // not listed, but one of them is enough to offer the entry that creates a new preset.
    for (int i = 0; i < count; ++i)
    {
        auto* preset = presets->VgetProjectPreset (i);
        const auto name = preset != nullptr ? preset->VgetPresetName() : juce::String();
        if (name.isEmpty())
        {
            anyFree = true;
            continue;
        }
        // The menu ID is built from the zero-based slot and the text from the one-based number:
        // slot 4 becomes item 204 and reads "(5) - name". VperformPopupAction subtracts
        // firstPresetItem to get the slot back. The tick shows that the device already has values
        // in that preset.
        presetMenu.addItem (firstPresetItem + i, "(" + juce::String (i + 1) + ") - " + name, true, dsp.VhasPreset (i));
    }
    // When all slots are named there is nothing to create, so both the separator and the entry are
    // left out.
    if (anyFree)
    {
        presetMenu.addSeparator();
        presetMenu.addItem (createPresetItem, VUtility::VgetCaptionText (createPresetCaption));
    }
    menu.addSubMenu (VUtility::VgetCaptionText (copyToPresetCaption), presetMenu, true);

    const int current = (int) presets->VgetLastOfflinePreset();
    // The sentinel is tested first so that noPreset is not passed to VhasPreset as if it were a
    // preset number.
    const bool canRemove = current != VProjectPresetContainer::noPreset && dsp.VhasPreset (current);
    menu.addItem (removeFromPresetItem, VUtility::VgetCaptionText (removeFromPresetCaption), canRemove);
}

void VBorelineDeviceGUIComponent::vaddDesignEntries (juce::PopupMenu& menu, VBaseDevice& device)
{
    // The import entries follow the definition's export flag and the export entry its
    // import flag: that is how the device definitions are written.
    const bool exportFlag = device.VcanExportDesign();
    const bool importFlag = device.VcanImportDesign();
    if (exportFlag)
    {
        if (VDSPDesignInfo::VhasDesignForModel (device.VgetModelName()))
            menu.addItem (importTemplateItem, VUtility::VgetCaptionText (importTemplateCaption));
        menu.addItem (importFileItem, VUtility::VgetCaptionText (importFileCaption));
        // The IDs are kept in a member because they are needed after the menu has closed:
        // vchooseImportSource lists them, and the index chosen there is looked up in the same
        // array. Clearing first drops the units found for an earlier menu.
        importSourceIDs.clearQuick();
        if (VPhysicalDeviceDirectory::get().VgetDeviceIDsByModelName (device.VgetPhysicalModel(), importSourceIDs))
            menu.addItem (importPhysicalItem, VUtility::VgetCaptionText (importPhysicalCaption));
    }
    if (importFlag)
        menu.addItem (exportFileItem, VUtility::VgetCaptionText (exportFileCaption));
    // Either flag alone guarantees at least one entry above (file import or file export), so the
    // separator never follows an empty group.
    if (exportFlag || importFlag)
        menu.addSeparator();
}

void VBorelineDeviceGUIComponent::vprepareCardCheck (VBaseDevice& device)
{
    // Both values are reset before the model is examined, so a model that is not a VBorelineDevice
    // ends with no option cards and a Dante card of 0 and not with values from an earlier call.
    designCards.clearQuick();
    designDanteCard = 0;
    auto* boreline = dynamic_cast<VBorelineDevice*> (VgetModelObject());
    if (boreline == nullptr)
        return;

    // Turns the noCard marker into 0, the value this block uses for an empty slot, and passes
    // other IDs on unchanged.
    auto cardID = [] (const VDeviceIOCard* card) {
        const auto id = VCardConnectivityComponent::VgetCardTypeID (card);
        return id == VCardConnectivityComponent::noCard ? 0 : id;
    };

    if (auto* definition = boreline->VgetDefinition())
        if (definition->VhasUserChosenCards())
        {
            // The slot count comes from the definition and is clamped, so a negative count adds
            // nothing and one above numOptionSlots does not ask for slots beyond the last.
            const int slots = juce::jlimit (0, VCardConnectivityComponent::numOptionSlots, definition->VgetUserCardSlotCount());
            // Empty slots are added as 0 and not skipped, so the position in designCards stays
            // equal to the slot number. With cards only in slots 0 and 2 of three, the middle
            // entry is 0.
            for (int slot = 0; slot < slots; ++slot)
                designCards.add (cardID (boreline->VgetOptionCard (slot)));
        }
    // The unit reports the board of its Dante slot where the design holds its Dante
    // option card; the master board is the model's and never differs.
    designDanteCard = cardID (boreline->VgetDanteOptionCard());
    juce::ignoreUnused (device);
}

bool VBorelineDeviceGUIComponent::vdescribeCandidate (VBaseDevice& device, VPhysicalDevice& candidate, bool showModelName,
                                                      juce::String& text)
{
    // A candidate whose card flag is 0 is not compared at all and gets the ordinary description.
    // Otherwise both the option cards and the Dante card prepared by vprepareCardCheck take part
    // in the comparison.
    if (candidate.VgetDeviceCardConfigFlag() != 0 && ! candidate.VisCardConfigurationCompatible (designCards, designDanteCard))
    {
        text = candidate.VgetDeviceName() + " <" + VformatMac (candidate.VgetDeviceMac()) + "> ";
        // The offline mark goes between the address and the warning, so a mismatched unit that is
        // offline reads: name, address in angle brackets, [OFF], warning.
        if (! candidate.VisDeviceOnline())
            text << "[OFF] ";
        text << VUtility::VgetCaptionText (cardWarningCaption);
        return false;
    }
    return VDeviceGUIComponent::vdescribeCandidate (device, candidate, showModelName, text);
}

//==============================================================================
// Actions

void VBorelineDeviceGUIComponent::VperformPopupAction (int actionID)
{
    // The preset range has to be tested before the switch, since its 200 numbers have no case
    // labels of their own. Item 204 gives preset number 4.
    if (actionID >= firstPresetItem && actionID <= lastPresetItem)
    {
        const int number = actionID - firstPresetItem;
        // The request goes out to the listeners instead of being handled here. The values are
        // stored only when this class's own VcopyValueToPreset is called.
        vcallListeners ([number] (VGUIComponentListener& l) { l.VcopyValueToPreset (number); });
        return;
    }
    // Numbers above noDeviceItem are mapping candidates. The comparison is strict, so noDeviceItem
    // itself goes on to the switch, where it is only logged.
    if (actionID > (int) noDeviceItem)
    {
        vmapToCandidate (actionID);
        return;
    }

    switch (actionID)
    {
        case createPresetItem: vcreateNewPreset(); return;
        case noDeviceItem:
            VUtility::VlogMessageString (4, "VBorelineDeviceGUIComponent->VperformPopupAction ID pressed : " + juce::String (actionID));
            return;
        case removeFromPresetItem:
            // The presets are fetched only when the model is a DSP device; otherwise the pointer
            // is null and the entry does nothing.
            if (auto* presets = vgetDSPDevice() != nullptr ? vgetProjectPresets() : nullptr)
            {
                // The current preset is read again now and not remembered from the menu, so the
                // removal applies to the preset that is current at this moment and is skipped if
                // there is none.
                const int current = presets->VgetLastOfflinePreset();
                if (current != VProjectPresetContainer::noPreset)
                    vcallListeners ([current] (VGUIComponentListener& l) { l.VremovePreset (current); });
            }
            return;
        case removeThirdPartyItem: vremoveThirdPartyConfigs(); return;
        case importTemplateItem:   vimportFromTemplate(); return;
        case importFileItem:       vimportFromFile(); return;
        case importPhysicalItem:   vchooseImportSource(); return;
        case exportFileItem:       vexportToFile(); return;
        // Anything not known here, such as the common entries, is left to the base class.
        default:
            VDeviceGUIComponent::VperformPopupAction (actionID);
            return;
    }
}

void VBorelineDeviceGUIComponent::vmapToCandidate (int actionID)
{
    // The result is an index into candidateIDs and candidateUsable, which describe the same list;
    // a negative one means there is no candidate to look at. A candidate marked usable has no card
    // conflict, so only the others go on to the warning.
    const int n = vperformMappingAction (actionID, unableToMapText, true);
    if (n < 0 || candidateUsable[n])
        return;
    auto* design = dynamic_cast<VMarwenDevice*> (VgetModelObject());
    // The card check compares a first-line design with a first-line unit.
    auto* candidate = VPhysicalDeviceDirectory::get().VgetPhysicalDevice (candidateIDs[n]);
    if (candidate != nullptr && ! candidate->VhasCapability (VDeviceCapability::firstLineProtocol))
        candidate = nullptr;
    auto* device = vgetDevice();
    // Only a mapping that was made warns; choosing the ticked entry unmapped the device.
    if (design != nullptr && candidate != nullptr && device != nullptr && device->VgetMappedDeviceID() == candidateIDs[n])
        VDeviceCardConfigWarningDialog::VshowWarning (design, candidate);
}

void VBorelineDeviceGUIComponent::vcreateNewPreset()
{
    auto* device = vgetDevice();
    auto* presets = vgetProjectPresets();
    // The device pointer needs no test of its own, because vgetDSPDevice() returns null when there
    // is no device.
    if (vgetDSPDevice() == nullptr || presets == nullptr)
        return;
    const bool large = dynamic_cast<VBorelineDevice*> (VgetModelObject()) != nullptr && device->VgetDSPType() != 0;
    // Registered before the launch, so the block is already in the list whenever the result
    // arrives. VmodalDialogResultCallback takes it out again.
    VaddModalDialogResultListener (this);
    auto* dialog = VConsoleNewPresetDialog::VgetInstance();
    dialog->VsetTarget (presets, large ? 200u : 70u, VUtility::VgetCaptionText (newPresetPromptCaption));
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (newPresetTitleCaption), true, true, newPresetDialogID);
}

void VBorelineDeviceGUIComponent::vremoveThirdPartyConfigs()
{
    auto* model = VgetModelObject();
    if (model == nullptr || dynamic_cast<VDSPBaseDevice*> (model) == nullptr)
        return;
    model->VremoveThirdPartyControlConfig (-1, (int32_t) model->VgetObjectID(), 0);
}

void VBorelineDeviceGUIComponent::vcloseDeviceEditors()
{
    // Only a request: the listeners decide what to close. The imports send it before the design is
    // replaced, so that editors do not stay open on contents about to change.
    vcallListeners ([this] (VGUIComponentListener& l) { l.VguiComponentCloseEditorRequestHandler (this); });
}

bool VBorelineDeviceGUIComponent::vchooseFile (const juce::String& title, bool forSaving, juce::File& chosen)
{
    auto& settings = VSystemSettings::get();
    if (! VPromptService::get().VchooseFile (title, settings.lastUsedFolder, "*.sxml", forSaving, chosen))
        return false;
    // Reached only after a file was accepted, so cancelling leaves the last-used folder as it was.
    // It also means that `chosen` is to be used only when the result is true.
    settings.lastUsedFolder = chosen.getParentDirectory();
    return true;
}

void VBorelineDeviceGUIComponent::vimportFromTemplate()
{
    // The templates are designs of first-line processors.
    auto* design = vgetDevice();
    // The question comes last in the condition, so the user is asked about overwriting only if the
    // block can import a template at all.
    if (design == nullptr || ! design->VhasCapability (VDeviceCapability::firstLineDSP) || vgetDSPDevice() == nullptr
        || ! VshowYesNoQuestionBox (VUtility::VgetMessageText (overwriteQuestionMessage)))
        return;
    vcloseDeviceEditors();
    auto* dialog = VConsoleDesignTemplateSelectionDialog::VgetInstance();
    // The shared dialog instance is filled for this design before it is shown; otherwise it could
    // still list the templates of the block that used it before.
    dialog->VrefreshTemplates (design);
    VaddModalDialogResultListener (this);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (templateTitleCaption), true, true, templateDialogID);
}

void VBorelineDeviceGUIComponent::vimportFromFile()
{
    auto* device = vgetDevice();
    auto* dsp = vgetDSPDevice();
    // All checks and questions come before the editors are closed and the import starts, so each
    // early return leaves the design and its open editors untouched.
    if (dsp == nullptr || ! VshowYesNoQuestionBox (VUtility::VgetMessageText (overwriteQuestionMessage)))
        return;
    juce::File chosen;
    if (! vchooseFile (VUtility::VgetMessageText (openDesignTitleMessage), false, chosen))
        return;

    if (! chosen.existsAsFile())
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (fileMissingMessage));
        return;
    }
    // Only a device with a fixed architecture requires the file to pass the hash check; for other
    // devices the test is skipped and the file goes straight to the import.
    if (device->VisFixedArchitecture() && ! VUtility::VverifyFileHash (chosen))
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (unsignedDesignMessage));
        return;
    }

    vcloseDeviceEditors();
    juce::String error;
    if (! dsp->VimportSchematic (chosen, error))
        VshowWarningOkCancelBox (error);
    else
        VshowInformationMessageBox (VUtility::VgetMessageText (importedMessage));
}

void VBorelineDeviceGUIComponent::vchooseImportSource()
{
    if (vgetDSPDevice() == nullptr)
        return;
    juce::StringArray choices;
    auto& directory = VPhysicalDeviceDirectory::get();
    // One choice is added for each ID, even when the unit can no longer be found. Skipping it
    // would shift the later entries, and the dialog's index would then select the wrong ID in
    // importSourceIDs.
    for (const auto id : importSourceIDs)
    {
        auto* physical = directory.VgetPhysicalDevice (id);
        choices.add (physical != nullptr ? physical->VgetDeviceName() + " <" + VformatMac (physical->VgetDeviceMac()) + ">"
                                         : juce::String ("Unknown device."));
    }
    auto* dialog = VAsyncUserSelectionDialog::VgetInstance();
    dialog->VsetChoices (VUtility::VgetCaptionText (importPhysicalCaption), choices);
    VaddModalDialogResultListener (this);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (deviceCaption), true, true, deviceSelectionDialogID);
}

void VBorelineDeviceGUIComponent::vexportToFile()
{
    auto* dsp = vgetDSPDevice();
    juce::File chosen;
    // A model that is not a DSP device ends the method before the file chooser opens, and a
    // cancelled chooser ends it without a message.
    if (dsp == nullptr || ! vchooseFile (VUtility::VgetMessageText (saveDesignTitleMessage), true, chosen))
        return;
    if (! dsp->VexportSchematic (chosen))
        VshowWarningOkCancelBox (VUtility::VgetMessageText (saveFailedMessage));
    else
        VshowInformationMessageBox (VUtility::VgetMessageText (savedMessage));
}

//==============================================================================
// Dialog results

void VBorelineDeviceGUIComponent::VmodalDialogResultCallback (int dialogID, int result)
{
    // Done before the result is handled, since the branches below open further boxes, and so that
    // the block does not stay registered for dialogs opened by others. Each launch registers it
    // anew.
    VremoveModalDialogResultListener (this);
    switch (dialogID)
    {
        case newPresetDialogID:
            // A result outside 0 to 199 is dropped without a message, so a negative one creates no
            // preset.
            if (result >= 0 && result < maxPresetSlots)
                vcallListeners ([result] (VGUIComponentListener& l) { l.VcopyValueToPreset (result); });
            return;
        case deviceSelectionDialogID:
            // The result only tells that the dialog was accepted; which unit was chosen is read
            // from the dialog itself in vimportFromPhysicalDevice.
            if (result >= 0)
                vimportFromPhysicalDevice();
            return;
        case templateDialogID:
            // The dialog has shown why an import failed; only a design that arrived is announced.
            if (VConsoleDesignTemplateSelectionDialog::VgetInstance()->VdidImportDesign())
                VshowInformationMessageBox (VUtility::VgetMessageText (importedMessage));
            return;
        default:
            return;
    }
}

void VBorelineDeviceGUIComponent::vimportFromPhysicalDevice()
{
    // Cancel and a closed window leave the index at -1: only a listed entry counts.
    const int index = VAsyncUserSelectionDialog::VgetInstance()->VgetSelectedIndex();
    if (index < 0 || index >= importSourceIDs.size())
        return;
    const auto id = importSourceIDs[index];
    // An ID of 0 is treated as no device and is not looked up. The lookup can also give null for a
    // unit that has gone since the list was made, and then the import ends quietly.
    auto* physical = id != 0 ? VPhysicalDeviceDirectory::get().VgetPhysicalDevice (id) : nullptr;
    auto* dsp = dynamic_cast<VDSPBaseDevice*> (VgetModelObject());
    if (physical == nullptr || dsp == nullptr)
        return;

    // A DSP of either line will do. The state is tested here and not when the list is built,
    // because the unit may go offline while the dialog is open.
    const bool lineDSP = physical->VhasCapability (VDeviceCapability::secondLineDSP)
                         || physical->VhasCapability (VDeviceCapability::firstLineDSP);
    if (! physical->VisDeviceOnline() || ! lineDSP)
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (notOnlineMessage));
        return;
    }

    const auto workFile = VgetImportWorkFile (id);
    // A file left from an earlier import of the same unit has to go first. Otherwise a read that
    // wrote nothing would still pass the existence test below, and the old design would be
    // imported.
    workFile.deleteFile();
    // The unit is read completely before the editors are closed, so a failed read changes neither
    // the design nor the open editors.
    const bool read = physical->VexportDeviceSchamaticAndPresetToFile (workFile);
    if (! read)
    {
        VshowInformationMessageBox (VUtility::VgetMessageText (saveFailedMessage));
    }
    else
    {
        vcloseDeviceEditors();
        juce::String error;
        if (! workFile.existsAsFile())
            VshowWarningOkCancelBox (VUtility::VgetMessageText (fileMissingMessage));
        else if (dsp->VimportSchematic (workFile, error))
            VshowInformationMessageBox (VUtility::VgetMessageText (loadedFromDeviceMessage));
        else
            VshowWarningOkCancelBox (error);
    }
    // Both the failed and the successful read come through here, so a partly written file is
    // removed too.
    workFile.deleteFile();
}

//==============================================================================
// The display's preset requests

bool VBorelineDeviceGUIComponent::VcopyValueToPreset (int presetNumber)
{
    auto* dsp = vgetDSPDevice();
    if (dsp == nullptr)
    {
        VUtility::VlogMessage (4, "VBorelineDeviceGUIComponent::VcopyValueToPreset: Invalid data model");
        return false;
    }
    // The answer of the model is passed on, so false can mean a refusal by the DSP device as well
    // as a wrong model.
    return dsp->VsetCurrentValueToPreset (presetNumber);
}

bool VBorelineDeviceGUIComponent::VremovePreset (int presetNumber)
{
    auto* dsp = vgetDSPDevice();
    if (dsp == nullptr)
    {
        VUtility::VlogMessage (4, "VBorelineDeviceGUIComponent::VremovePreset: Invalid data model");
        return false;
    }
    return dsp->VremovePreset (presetNumber);
}

//==============================================================================
void VBorelineDSPDeviceGUIComponent::paint (juce::Graphics& g)
{
    // The block is painted first so that the mark lies on top of it.
    VBorelineDeviceGUIComponent::paint (g);
    if (VgetDisplayMode() != 0 || ! VgetPresetDataMark())
        return;
    g.setColour (juce::Colour (0xffffffffu));
    g.drawEllipse (2.0f, 2.0f, 8.0f, 8.0f, 1.0f);
    g.setColour (juce::Colour (0xffff0000u));
    g.fillEllipse (3.0f, 3.0f, 6.0f, 6.0f);
}
