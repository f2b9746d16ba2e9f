/*
 * Shows a DSP module block and turns menu choices, dialog results and property updates into
 * changes of its model. VaddPopupMenuItems builds the menu from the model's state and
 * VperformPopupAction receives the chosen ID. Preset and selection actions are sent to the
 * component listeners, while parameter and file actions work directly on this view's own model,
 * which is looked up again in each method and may be absent. Creating a preset is asynchronous:
 * the view registers as a dialog listener, launches the dialog and continues in
 * VmodalDialogResultCallback. The DSP type cached by VobtainDataFromModel decides the preset count
 * and one menu section.
 */
#include "ui/views/modules/VGUIDSPModuleComponent.h"

#include "ui/dialogs/VAlertBoxes.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "compiler/modules/VDSPModuleComponent.h"
#include "core/VFileUtil.h"
#include "core/VLog.h"
#include "core/VPromptService.h"
#include "core/VSystemSettings.h"
#include "project/VProjectContainer.h"
#include "model/containers/VProjectPresetContainer.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/object/VObjectTypeTable.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VConsoleNewPresetDialog.h"

#include <limits>

VBaseObject* VcreateGUIDSPModuleComponentObject (void* context)
{
    // The context loses its type on the way here, so it must have been a VComponent pointer before
    // it became void; a pointer to another base of the same object would be misread. Nothing here
    // keeps the new view, so it belongs to the caller.
    return new VGUIDSPModuleComponent (static_cast<VComponent*> (context));
}

const juce::Colour VGUIDSPModuleComponent::validBodyColour { 0xff555555 };
const juce::Colour VGUIDSPModuleComponent::invalidBodyColour = juce::Colour (0xff5a0a0a).withAlpha (0.7f);

VGUIDSPModuleComponent::VGUIDSPModuleComponent (VComponent* model) : VGUIModuleConnectivityComponent (model)
{
    baseMinimumWidth = 100;
    baseMinimumHeight = 50;
    minimumWidth = 100;
    maximumWidth = 300;
    minimumHeight = 50;
    maximumHeight = 400;
}

VGUIDSPModuleComponent::~VGUIDSPModuleComponent()
{
    // The dialog may still be open when the view goes away, and its result must not reach a
    // destroyed listener.
    VremoveModalDialogResultListener (this);
}

int VGUIDSPModuleComponent::VgetFIRTapLimit (int bandCountValue)
{
    // Clamping keeps the index inside the table for whatever the model reports: -1 reads entry 0
    // and gives 490 + 1 = 491, 3 gives 383 + 1 = 384, and 20 reads entry 12 and gives 4096.
    const int index = juce::jlimit (0, (int) firTapTable.size() - 1, bandCountValue);
    return firTapTable[(size_t) index] + 1;
}

VDSPModuleComponent* VGUIDSPModuleComponent::vgetDSPModel() const
{
    // The result is null both without a model and with a model of another kind, so callers have to
    // test it before use.
    return dynamic_cast<VDSPModuleComponent*> (VgetModelObject());
}

VProjectPresetContainer* VGUIDSPModuleComponent::vgetProjectPresets() const
{
    auto* module = vgetDSPModel();
    if (module == nullptr)
        return nullptr;
    // A module need not sit in a project, so the lookup can end here with null just as it can
    // above.
    auto* project = module->VgetProjectContainer<VProjectContainer>();
    return project != nullptr ? project->VgetPresetContainer() : nullptr;
}

//==============================================================================
void VGUIDSPModuleComponent::VobjectInitialize()
{
    // Cleared on each initialisation, so a subclass that wants its own body colour has to set the
    // flag after this method has run. The colours follow the base call so that they have the last
    // word.
    keepBodyColour = false;
    VGUIModuleConnectivityComponent::VobjectInitialize();
    VsetLabelColour (juce::Colour (0xffffffff));
    borderColour = juce::Colour (0xff000000);
    bodyFillColour = validBodyColour;
}

void VGUIDSPModuleComponent::VobtainDataFromModel()
{
    VGUIModuleConnectivityComponent::VobtainDataFromModel();
    // The sizable part re-reads the model's colour names; a module block keeps its border.
    borderColour = juce::Colour (0xff000000);
    // Without a DSP model the previous type stays; it starts at 0, for which VgetPresetCount
    // answers 70.
    if (auto* module = vgetDSPModel())
        dspType = (int) module->VgetDSPType();
}

bool VGUIDSPModuleComponent::VisDeleteAllowed() { return true; }
bool VGUIDSPModuleComponent::VisCopyAllowed()   { return true; }

//==============================================================================
bool VGUIDSPModuleComponent::VremovePreset (int presetNumber)
{
    auto* module = vgetDSPModel();
    if (module == nullptr)
    {
        VUtility::VlogMessage (4, "VGUIDSPModuleComponent->VremovePreset: Invalid data model");
        return false;
    }
    // The range is tested before the cast because -1 would become 65535 as a uint16_t. A number
    // out of range still returns true: the result tells that a model was there, not that a preset
    // was deleted.
    if (presetNumber >= 0 && presetNumber < VCompilableComponent::numPresets)
        module->VdeletePreset ((uint16_t) presetNumber);
    return true;
}

bool VGUIDSPModuleComponent::VcopyValueToPreset (int presetNumber)
{
    auto* module = vgetDSPModel();
    if (module == nullptr)
    {
        VUtility::VlogMessage (4, "VGUIDSPModuleComponent->VcopyValueToPreset: Invalid data model");
        return false;
    }
    // Unlike VremovePreset, a number out of range counts as a failure here, and otherwise the
    // module's own answer is passed on.
    if (presetNumber < 0 || presetNumber >= VCompilableComponent::numPresets)
        return false;
    return module->VsetCurrentValueToPreset ((uint16_t) presetNumber);
}

void VGUIDSPModuleComponent::VmodalDialogResultCallback (int dialogID, int result)
{
    // Leaving the list comes before the checks, so a cancelled dialog or a foreign ID also ends
    // the registration; after an early return the view would otherwise go on receiving the results
    // of later dialogs.
    VremoveModalDialogResultListener (this);
    if (dialogID != newPresetDialogID || result < 0 || result >= VCompilableComponent::numPresets)
        return;
    // The result is the preset number itself. It takes the same listener route as a click on a
    // preset item, instead of calling this view's VcopyValueToPreset directly.
    vcallListeners ([result] (VGUIComponentListener& l) { l.VcopyValueToPreset (result); });
}

//==============================================================================
bool VGUIDSPModuleComponent::vexactlyOneSelected()
{
    // The listeners fill one shared array. With no listener it stays empty and the answer is
    // false; the method does not check that the single selected component is this one.
    juce::Array<VGUIComponent*> selected;
    vcallListeners ([&selected] (VGUIComponentListener& l) { l.VgetSelectedComponents (selected); });
    return selected.size() == 1;
}

void VGUIDSPModuleComponent::vaddPresetSubMenu (juce::PopupMenu& menu, VDSPModuleComponent& module)
{
    juce::PopupMenu presetMenu;
    if (auto* presets = vgetProjectPresets())
    {
        // The count follows the DSP type, so the largest ID is 200 + 199 = 399, exactly
        // lastPresetItem. A larger count would run into IDs that VperformPopupAction does not read
        // as presets.
        const int count = VgetPresetCount();
        bool anyFree = false;
        for (int i = 0; i < count; ++i)
        {
            auto* preset = presets->VgetProjectPreset (i);
            const auto name = preset != nullptr ? preset->VgetPresetName() : juce::String();
            // A missing preset and one without a name both count as a free slot: neither is
            // listed, but one of them is enough to offer the create item below.
            if (name.isEmpty())
            {
                anyFree = true;
                continue;
            }
            // IDs and model calls count from 0 and the label from 1: index 4 gets ID 204 and the
            // label "(5) - " plus its name. The tick marks presets for which this module already
            // holds values.
            const bool ticked = i < VCompilableComponent::numPresets && module.VhasPreset ((uint16_t) i);
            presetMenu.addItem (firstPresetItem + i, "(" + juce::String (i + 1) + ") - " + name, true, ticked);
        }
        if (anyFree)
        {
            presetMenu.addSeparator();
            presetMenu.addItem (createPresetItem, VUtility::VgetCaptionText (299));
        }
    }
    // The submenu is added even when the project has no preset list; it is then empty.
    menu.addSubMenu (VUtility::VgetCaptionText (241), presetMenu, true);
}

bool VGUIDSPModuleComponent::VaddPopupMenuItems (juce::PopupMenu& menu)
{
    auto* module = vgetDSPModel();
    if (VgetDisplayMode() == 1 || module == nullptr)
        return true;

    menu.addSeparator();

    auto* project = module->VgetProjectContainer<VProjectContainer>();
    if (module->VisPresetSupported() && project != nullptr)
    {
        vaddPresetSubMenu (menu, *module);
        auto* presets = project->VgetPresetContainer();
        const int current = presets != nullptr ? (int) presets->VgetLastOfflinePreset() : (int) VProjectPresetContainer::noPreset;
        // The order of the tests matters: noPreset and numbers beyond the module's range are ruled
        // out before the cast to uint16_t. Without a preset list, current is already noPreset and
        // the item is shown disabled.
        const bool canRemove = presets != nullptr && current != VProjectPresetContainer::noPreset
                               && current < VCompilableComponent::numPresets && module->VhasPreset ((uint16_t) current);
        menu.addItem (removeFromPresetItem, VUtility::VgetCaptionText (242), canRemove);
    }

    if (dspType == 0)
    {
        menu.addSeparator();
        int32_t configCount = 0;
        // The count comes back through the reference, so it must start at 0. The number appears in
        // the caption only when there is something to remove; otherwise the plain caption is shown
        // disabled.
        module->VaddThirdPartyConfigCount (configCount);
        if (module->VhasThirdPartyConfigs() && configCount > 0)
            menu.addItem (removeThirdPartyItem, VUtility::VgetCaptionText (505) + " - (" + juce::String (configCount) + " "
                                                    + VUtility::VgetCaptionText (506) + ")");
        else
            menu.addItem (removeThirdPartyItem, VUtility::VgetCaptionText (505), false);
    }

    menu.addSeparator();
    // The parameter actions touch only this view's own model, so they are enabled just for a
    // single selection. The answer is taken once for all of these items.
    const bool single = vexactlyOneSelected();
    menu.addItem (copyParametersItem, VUtility::VgetCaptionText (243), single);
    menu.addItem (pasteParametersItem, VUtility::VgetCaptionText (244), single && module->VcanPasteParameters());
    menu.addItem (resetParametersItem, VUtility::VgetCaptionText (245), single);
    if (module->VcanExportParameters())
    {
        menu.addSeparator();
        menu.addItem (exportParametersItem, VUtility::VgetCaptionText (737), single);
        menu.addItem (importParametersItem, VUtility::VgetCaptionText (738), single);
    }

    if (VgetSuperUserMode())
    {
        menu.addSeparator();
        menu.addItem (copyItem, VUtility::VgetCaptionText (87), VisCopyAllowed());
        menu.addItem (deleteItem, VUtility::VgetCaptionText (89), VisDeleteAllowed());
        menu.addSeparator();
        menu.addItem (moveToTopItem, VUtility::VgetCaptionText (438));
        menu.addItem (moveToBackItem, VUtility::VgetCaptionText (439));
    }
    return true;
}

void VGUIDSPModuleComponent::VperformPopupAction (int actionID)
{
    // Tested before the switch because the preset IDs are a range, both ends included: 200 is
    // preset 0 and 399 is preset 199. The create item has 401, outside the range, and so reaches
    // its own case.
    if (actionID >= firstPresetItem && actionID <= lastPresetItem)
    {
        const int number = actionID - firstPresetItem;
        vcallListeners ([number] (VGUIComponentListener& l) { l.VcopyValueToPreset (number); });
        return;
    }

    // May be null; the cases that use it check for themselves, since the listener actions need no
    // model.
    auto* module = vgetDSPModel();
    switch (actionID)
    {
        case createPresetItem:     vcreateNewPreset(); return;
        case deleteItem:           vcallListeners ([] (VGUIComponentListener& l) { l.VdeleteSelection(); }); return;
        case copyItem:             vcallListeners ([] (VGUIComponentListener& l) { l.VcopySelection(); }); return;
        case moveToTopItem:        vcallListeners ([] (VGUIComponentListener& l) { l.VbringSelectionToFront(); }); return;
        case moveToBackItem:       vcallListeners ([] (VGUIComponentListener& l) { l.VsendSelectionToBack(); }); return;
        case removeFromPresetItem:
            if (auto* presets = vgetProjectPresets())
            {
                // The current preset is read again at the click, as the menu item carries no
                // number, and noPreset is never sent to the listeners.
                const int current = presets->VgetLastOfflinePreset();
                if (current != VProjectPresetContainer::noPreset)
                    vcallListeners ([current] (VGUIComponentListener& l) { l.VremovePreset (current); });
            }
            return;
        case removeThirdPartyItem:
            if (module != nullptr)
                module->VremoveParameter3rdPartyName (VDSPModuleComponent::removeAllConfigsKey);
            return;
        case copyParametersItem:   vcopyParameters(); return;
        case pasteParametersItem:  vpasteParameters(); return;
        case resetParametersItem:
            if (module != nullptr)
                module->VresetCurrentValues();
            return;
        case exportParametersItem: vexportParameters(); return;
        case importParametersItem: vimportParameters(); return;
        default:
            VGUIModuleConnectivityComponent::VperformPopupAction (actionID);
            return;
    }
}

//==============================================================================
void VGUIDSPModuleComponent::vcreateNewPreset()
{
    auto* presets = vgetProjectPresets();
    if (presets == nullptr)
        return;
    // Registered only once the preset list is known to exist, and before the launch, so that the
    // result finds the view in the list. VmodalDialogResultCallback undoes it.
    VaddModalDialogResultListener (this);
    auto* dialog = VConsoleNewPresetDialog::VgetInstance();
    // The dialog comes from VgetInstance rather than being created here, so its target is set
    // before each launch. The ID given at the launch is the one the callback compares.
    dialog->VsetTarget (presets, (unsigned int) VgetPresetCount(), VUtility::VgetCaptionText (309));
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (307), true, true, newPresetDialogID);
}

void VGUIDSPModuleComponent::vcopyParameters()
{
    auto* module = vgetDSPModel();
    if (module == nullptr)
        return;
    // The module leaves the buffer untouched when it has no definition or values.
    if (! module->VcopyParameters())
        VshowWarningOkCancelBox (VUtility::VgetMessageText (161));
}

void VGUIDSPModuleComponent::vpasteParameters()
{
    auto* module = vgetDSPModel();
    if (module == nullptr)
        return;
    // The menu has already asked VcanPasteParameters, but the module can still refuse here, and
    // the user is then told.
    if (! module->VpasteParameters())
        VshowWarningOkCancelBox (VUtility::VgetMessageText (162));
}

bool VGUIDSPModuleComponent::vchooseFileIntoLastFolder (const juce::String& title, const juce::String& pattern,
                                                        bool forSaving, juce::File& chosen)
{
    // A reference, so the folder stored below changes the shared settings and the next chooser
    // starts there. Cancelling returns before that and leaves the folder as it was.
    auto& settings = VSystemSettings::get();
    if (! VPromptService::get().VchooseFile (title, settings.lastUsedFolder, pattern, forSaving, chosen))
        return false;
    settings.lastUsedFolder = chosen.getParentDirectory();
    return true;
}

void VGUIDSPModuleComponent::vexportParameters()
{
    auto* module = vgetDSPModel();
    juce::File chosen;
    // The model is tested first, so no chooser opens when there is nothing to export.
    if (module == nullptr || ! vchooseFileIntoLastFolder (VUtility::VgetMessageText (288), "*.dspxml", true, chosen))
        return;

    // No delete first: the module writes beside the file and renames onto it, so a
    // failed write keeps the old file.
    juce::String error;
    if (! module->VexportCurrentValueToFile (chosen, error))
        VshowWarningOkCancelBox (error);
    else
        VshowInformationMessageBox (VUtility::VgetMessageText (289) + chosen.getFileName());
}

void VGUIDSPModuleComponent::vimportParameters()
{
    auto* module = vgetDSPModel();
    juce::File chosen;
    if (module == nullptr || ! vchooseFileIntoLastFolder (VUtility::VgetMessageText (288), "*.dspxml", false, chosen))
        return;

    // Sent only after a file is chosen, so cancelling leaves an open editor alone, and before the
    // import, so that the editor is not showing values while they are replaced.
    vcallListeners ([this] (VGUIComponentListener& l) { l.VguiComponentCloseEditorRequestHandler (this); });
    juce::String error;
    if (! module->VimportCurrentValueFromFile (chosen, error))
        VshowWarningOkCancelBox (error);
    else
        VshowInformationMessageBox (VUtility::VgetMessageText (290));
}

//==============================================================================
bool VGUIDSPModuleComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    // The base class goes first; only numbers it does not handle reach the two file properties
    // below.
    if (VGUIModuleConnectivityComponent::VupdateObjectProperty (propertyNumber, value))
    {
        if (propertyNumber >= 10 && propertyNumber <= 12)
        {
            // Starts as false and is set by a listener, so without one no editor is requested.
            bool canOpen = false;
            vcallListeners ([this, &canOpen] (VGUIComponentListener& l) { l.VguiComponentEditorOpenQueryHandler (this, canOpen); });
            if (canOpen)
                vcallListeners ([this] (VGUIComponentListener& l) { l.VguiComponentEditRequestHandler (this); });
        }
        return true;
    }

    if (propertyNumber == loadCoefficientsProperty)
    {
        // The result is dropped on purpose of the return value: true means that the property
        // belongs to this view, even when the user cancels or the load fails.
        vloadCoefficients();
        return true;
    }
    if (propertyNumber == modifyConfigProperty)
    {
        vloadEchoConfig();
        return true;
    }
    return false;
}

bool VGUIDSPModuleComponent::vstoreModuleBlock (int parameter, const juce::MemoryBlock& block)
{
    auto* module = vgetDSPModel();
    // The key is the base plus the parameter number: 6 gives 0x00FF0006 for the coefficients and
    // 41 gives 0x00FF0029 for the echo configuration. A missing model and a refused value show the
    // same warning.
    if (module == nullptr || ! module->VsetCurrentValue (valueKeyBase + (uint32_t) parameter, juce::var (block)))
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (407));
        return false;
    }
    return true;
}

bool VGUIDSPModuleComponent::vloadCoefficients()
{
    auto* module = vgetDSPModel();
    if (module == nullptr)
        return false;
    const int limit = VgetFIRTapLimit ((int) module->VgetBandCount());
    if (! VshowOkCancelQuestionBox (VUtility::VgetMessageText (405) + juce::String (limit) + VUtility::VgetMessageText (406)))
        return false;

    juce::File chosen;
    if (! vchooseFileIntoLastFolder (VUtility::VgetCaptionText (847), "*", false, chosen))
        return false;

    // Read once without a limit: too many values are reported with the module's own
    // count texts.
    juce::MemoryBlock block;
    juce::String error;
    if (! VUtility::VreadCoefficientFile (chosen, std::numeric_limits<int>::max(), block, error))
    {
        VshowWarningOkCancelBox (error);
        return false;
    }
    // A coefficient takes 4 bytes. With band count value 4 the limit is 511 + 1 = 512: a block of
    // 2048 bytes holds 512 and passes, one of 2052 bytes holds 513 and is turned down before the
    // module's value is touched.
    const int count = (int) (block.getSize() / 4);
    if (count > limit)
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (403) + juce::String (count) + VUtility::VgetMessageText (404));
        return false;
    }
    if (! vstoreModuleBlock (coefficientParameter, block))
        return false;
    VshowInformationMessageBox (VUtility::VgetMessageText (408) + juce::String ((int) (block.getSize() / 4)));
    return true;
}

bool VGUIDSPModuleComponent::vloadEchoConfig()
{
    // Only a test, so that no question appears without a module; vstoreModuleBlock fetches the
    // model again once the dialogs are done.
    if (vgetDSPModel() == nullptr)
        return false;
    if (! VshowOkCancelQuestionBox ("Please select the config file for ADI AEC."))
        return false;

    juce::File chosen;
    if (! vchooseFileIntoLastFolder (VUtility::VgetCaptionText (847), "*", false, chosen))
        return false;

    juce::MemoryBlock block;
    juce::String error;
    if (! VUtility::VreadFileBlock (chosen, block, error))
    {
        VshowWarningOkCancelBox (error);
        return false;
    }
    if (! vstoreModuleBlock (echoConfigParameter, block))
        return false;
    VshowInformationMessageBox ("Imported config file successfully.");
    return true;
}

//==============================================================================
void VGUIDSPModuleComponent::vupdateBodyColour()
{
    if (keepBodyColour)
        return;
    // Without a DSP model the last colour stays.
    if (auto* module = vgetDSPModel())
        bodyFillColour = module->VisValid() ? validBodyColour : invalidBodyColour;
}

void VGUIDSPModuleComponent::vpaintModule (juce::Graphics& g)
{
    // The colour is settled before the base class paints, otherwise a change of validity would
    // show one repaint late.
    vupdateBodyColour();
    VGUIModuleConnectivityComponent::paint (g);

    // Drawn after the base class so that the marker lies on top. The white frame covers pixels 2
    // to 9 in both directions, and the red square fills 3 to 8 inside it.
    if (VgetDisplayMode() == 0 && VgetPresetDataMark())
    {
        g.setColour (juce::Colour (0xffffffff));
        g.drawRect (2, 2, 8, 8, 1);
        g.setColour (juce::Colour (0xffff0000));
        g.fillRect (3, 3, 6, 6);
    }
}

void VGUIDSPModuleComponent::paint (juce::Graphics& g)
{
    vpaintModule (g);
}
