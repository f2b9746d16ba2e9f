/*
 * Runs the preset manager window as a modal dialog around a scrolled screen. Opening stores the
 * project and its preset list in the dialog, then lets the screen fill its rows, and launches
 * last, so the rows are already current when the window appears. The Done button leads through
 * buttonClicked to VendDialog.
 */
#include "ui/dialogs/VConsolePresetManagerDialog.h"

#include "ui/dialogs/VModalDialogLauncher.h"
#include "project/VProjectContainer.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VConsolePresetManagerScreen.h"
#include "ui/widgets/VScrollWindow.h"

VConsolePresetManagerDialog::VConsolePresetManagerDialog()
    : scrollWindow (std::make_unique<VScrollWindow>()),
      screen (std::make_unique<VConsolePresetManagerScreen>())
{
    vshowInScrollWindow (*scrollWindow, *screen);

    vaddButton (doneButton, 219);

    // Comes last because setting the size calls resized(), which places the scroll window and the
    // button set up above.
    setSize (dialogWidth, dialogHeight);
}

VConsolePresetManagerDialog::~VConsolePresetManagerDialog()
{
    vdropScrolledScreen (scrollWindow, screen);
}

void VConsolePresetManagerDialog::VopenForProject (VProjectContainer* project)
{
    if (project == nullptr)
        return;
    auto* list = project->VgetPresetContainer();
    auto* dialog = VgetInstance();
    dialog->VsetProject (project, list);
    if (list != nullptr)
        dialog->VgetScreen().VsetProject (project, list);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (237), false, true, dialogID);
}

void VConsolePresetManagerDialog::VsetProject (VProjectContainer* newProject, VProjectPresetContainer* newPresets)
{
    project = newProject;
    presets = newPresets;
}

void VConsolePresetManagerDialog::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void VConsolePresetManagerDialog::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // At 670 x 400 the scroll window gets 666 x 346 and the button starts at x 298, y 356, ten
    // pixels below it.
    scrollWindow->setBounds (0, 0, w - 4, h - 54);
    doneButton.setBounds ((w - 74) / 2, h - 44, 70, 30);
}

void VConsolePresetManagerDialog::buttonClicked (juce::Button* button)
{
    if (button == &doneButton)
        VendDialog (*this, doneResult);
}
