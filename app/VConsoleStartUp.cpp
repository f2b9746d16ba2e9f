/*
 * Asks the start-up questions, keeps the cover text in step with them and loads what step 2 needs.
 * A question hides the cover text, registers the listener and launches its dialog; the answer
 * comes back later through VregionChosen, VlanguageChosen or VchoiceOf. Slow work can begin ahead:
 * VprepareDefinitionLibraries and VprepareAboutLogo start it, VloadDefinitionLibraries and
 * VtakeAboutLogo collect it, and both also cope when nothing was prepared. Once VremoveCover has
 * run, the calls that show, hide or lay out the cover do nothing.
 */
#include "app/VConsoleStartUp.h"
#include "app/Console.h"

#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "model/definitions/VDefinitionLibraryBuild.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/identity/VBorelineDeviceID.h"
#include "model/identity/VSystemDevice.h"
#include "texts/VEditionTable.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VConsoleLanguageSetupDialog.h"
#include "ui/dialogs/VConsoleRegionSetupDialog.h"
#include "ui/dialogs/VConsoleStartUpDialog.h"
#include "ui/dialogs/VAboutDialog.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/dialogs/VModalDialogLauncher.h"

VConsoleStartUp::VConsoleStartUp (juce::Component& ownerComponent, VModalDialogResultListener& resultListener)
    : owner (ownerComponent), listener (resultListener)
{
    // The local bounds start at 0,0, which is what a child of the owner needs; the owner's own
    // bounds would carry its offset in its parent.
    cover = VmakeCoverLabel ("Startup", VUtility::VgetMessageText (20), owner.getLocalBounds());
    cover->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    owner.addAndMakeVisible (*cover);
}

VConsoleStartUp::~VConsoleStartUp()
{
    // Does nothing when step 2 has already removed the cover.
    VremoveCover();
}

std::unique_ptr<juce::Label> VConsoleStartUp::VmakeCoverLabel (const juce::String& name, const juce::String& text,
                                                              juce::Rectangle<int> bounds)
{
    auto label = std::make_unique<juce::Label> (name, text);
    label->setFont (juce::Font (30.0f, juce::Font::plain));
    label->setJustificationType (juce::Justification::centred);
    label->setBounds (bounds);
    return label;
}

void VConsoleStartUp::vshowText (bool show)
{
    // A dialog opens centred over the window and would hide the text: the text shows
    // when no dialog waits for the user any more, while the start-up goes on.
    if (cover != nullptr)
        cover->setVisible (show);
}

// Can be called again: the pointer is null after the first call, and that null is also what
// vshowText and VlayOut test.
void VConsoleStartUp::VremoveCover()
{
    if (cover == nullptr)
        return;
    // The label leaves its parent before it is deleted, while the pointer is still valid.
    owner.removeChildComponent (cover.get());
    cover.reset();
}

void VConsoleStartUp::VlayOut()
{
    if (cover != nullptr)
        cover->setBounds (owner.getLocalBounds());
}

//==============================================================================
// First run

void VConsoleStartUp::VaskForRegion()
{
    // The dialog is a shared instance, so VregionChosen can read the selection from it after the
    // dialog has closed.
    auto* dialog = VConsoleRegionSetupDialog::VgetInstance();
    dialog->VfillRegionChoices();
    vshowText (false);
    VaddModalDialogResultListener (&listener);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (532), true, false, Console::regionSetupDialogID);
}

void VConsoleStartUp::VregionChosen()
{
    auto& settings = VSystemSettings::get();
    const int region = VConsoleRegionSetupDialog::VgetInstance()->VgetSelectedRegion();
    // A negative selection means no choice: the region already in the settings stays.
    if (region >= 0)
        settings.region = region;
    settings.settingsInitialized = true;
    // Saved before the language question, so the region is kept even if the program ends while
    // that dialog waits.
    settings.VsaveSettings();

    auto* dialog = VConsoleLanguageSetupDialog::VgetInstance();
    dialog->VfillLanguageChoices();
    vshowText (false);
    VaddModalDialogResultListener (&listener);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (714), true, false, Console::languageSetupDialogID);
}

void VConsoleStartUp::VlanguageChosen()
{
    auto& settings = VSystemSettings::get();
    const int language = VConsoleLanguageSetupDialog::VgetInstance()->VgetSelectedLanguage();
    if (language >= 0)
        settings.language = language;
    settings.settingsInitialized = true;
    settings.VsaveSettings();
    // Uses the stored language rather than the selection, so a negative selection falls back to
    // the language already set.
    VUtility::VsetTextLanguage (settings.language);
    vshowText (true);
}

//==============================================================================
// The start-up dialog

void VConsoleStartUp::VaskForStartUpChoice()
{
    auto* dialog = VConsoleStartUpDialog::VgetInstance();
    dialog->VsetBanner (VUtility::VgetEditionLogoName(),
                        VUtility::VgetEditionText (VEditionTable::applicationTitle) + VUtility::VgetCaptionText (525));
    vshowText (false);
    VaddModalDialogResultListener (&listener);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (524), true, false, Console::startUpDialogID);
}

// Maps the dialog's result to a start-up choice. The exit button and unknown results return from
// inside the switch, so the cover text stays hidden for them; only a real choice reaches the line
// that shows it again.
int VConsoleStartUp::VchoiceOf (int result)
{
    int choice = noChoice;
    switch (result)
    {
        // Result 0 belongs to no button here and counts as the network view.
        case 0:
        case VConsoleStartUpDialog::networkView: choice = Console::networkViewMode; break;
        case VConsoleStartUpDialog::newProject:  choice = Console::projectViewMode; break;
        case VConsoleStartUpDialog::openProject: choice = Console::openProjectChoice; break;
        case VConsoleStartUpDialog::danteView:   choice = Console::danteViewMode; break;
        case VConsoleStartUpDialog::exitApplication:
            VUtility::VlogMessage (1, "Console->VmodalDialogResultCallback:  Exit Console Application");
            return quitChoice;
        default:
            return noChoice;
    }
    vshowText (true);
    return choice;
}

//==============================================================================
// Step 1

bool VConsoleStartUp::VacceptOfflineStart()
{
    if (VshowYesNoQuestionBox (VUtility::VgetMessageText (230)))
        return true;
    // This box only informs: its answer is not used, and the result is false either way.
    VshowOkCancelQuestionBox (VUtility::VgetMessageText (24));
    return false;
}

void VConsoleStartUp::VloadOwnIdentity (const juce::Array<juce::MACAddress>& addresses)
{
    // Addresses become upper-case hex pairs joined by dashes, the form of the default address
    // below; for example the bytes 0, 26, 43, 60, 77, 94 give 00-1A-2B-3C-4D-5E.
    juce::StringArray macTexts;
    for (auto& address : addresses)
        macTexts.add (address.toString ("-").toUpperCase());
    VSystemDevice::VloadSystemDevice (std::make_unique<VBorelineDeviceID>(), "00-00-00-00-00-65",
                                      macTexts.isEmpty() ? juce::String() : macTexts[0], macTexts);
}

//==============================================================================
// Step 2's libraries

void VConsoleStartUp::VprepareDefinitionLibraries (std::unique_ptr<VDefinitionLibraryBuild> load)
{
    // Takes over the load; a null one is allowed and makes VloadDefinitionLibraries load
    // everything itself.
    preparedDefinitions = std::move (load);
    if (preparedDefinitions != nullptr)
        preparedDefinitions->VbeginBuild();
}

void VConsoleStartUp::VprepareAboutLogo()
{
    preparedLogoName = VUtility::VgetEditionLogoName();
    // The name is captured by value, so the worker never reads the member. The future of
    // std::async waits for its task when it is destroyed or replaced, so the decoding cannot
    // outlive this object.
    preparedLogo = std::async (std::launch::async, [name = preparedLogoName] { return VAboutScreen::VdecodeLogo (name); });
}

juce::Image VConsoleStartUp::VtakeAboutLogo()
{
    // Calling get() on a future without a task is undefined. As get() also empties the future, a
    // second call ends here with an invalid image.
    if (! preparedLogo.valid())
        return {};
    auto logo = preparedLogo.get();
    return preparedLogoName == VUtility::VgetEditionLogoName() ? logo : juce::Image();
}

void VConsoleStartUp::VloadDefinitionLibraries()
{
    // Blocks until the prepared build has finished, or loads on this thread when there is none.
    auto& definitions = VDefinitionLibraryManager::VgetInstance();
    const bool loaded = preparedDefinitions != nullptr ? preparedDefinitions->VfinishLoad()
                                                       : definitions.VloadAllDefinitions();
    preparedDefinitions.reset();
    // A failure is only logged: the driver lists below are still loaded.
    if (! loaded)
        VUtility::VlogMessage (1, "Console->timerCallback: Cannot load the definition libraries!");
    definitions.VloadLuaOfficalDriverListFromFile();

    juce::String errorText;
    if (! definitions.VloadOfficialDriversFromCache (errorText))
        VshowWarningOkCancelBox (errorText);

    // The setting is a list of numbers separated by spaces; repeats are dropped, so "12 7 12"
    // gives 12 and 7.
    juce::Array<int> installed;
    for (auto& token : juce::StringArray::fromTokens (VSystemSettings::get().installedDrivers, " ", ""))
        if (token.trim().isNotEmpty())
            installed.addIfNotAlreadyThere (token.trim().getIntValue());
    // Cleared so that the text of a failed official load cannot show again with the installed
    // drivers.
    errorText.clear();
    if (! installed.isEmpty() && ! definitions.VloadInstalledDriversFromCache (installed, errorText))
        VshowWarningOkCancelBox (errorText);
}
