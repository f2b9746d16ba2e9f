/*
 * Shows a file path above two buttons, one to choose a file and one to clear the path. `path`
 * holds what is shown, a real path or the mixed-values text, and vshowPath follows each change to
 * it. Changes from code stay silent; the buttons update the path first and then notify, clearing
 * with an empty string.
 */
#include "ui/widgets/VFileSelectionBox.h"

#include "core/VPromptService.h"
#include "core/VSystemSettings.h"
#include "texts/VTextTables.h"

VFileSelectionBox::VFileSelectionBox()
{
    // The editor is for display only: VsetEnabled changes its background but leaves it disabled,
    // so the path changes through the buttons or from code.
    editor.setEnabled (false);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (enabledColour));
    selectButton.setButtonText (VUtility::VgetCaptionText (651));
    clearButton.setButtonText (VUtility::VgetCaptionText (35));
    selectButton.addListener (this);
    clearButton.addListener (this);
    container.addAndMakeVisible (editor);
    container.addAndMakeVisible (selectButton);
    container.addAndMakeVisible (clearButton);
}

VFileSelectionBox::~VFileSelectionBox()
{
    selectButton.removeListener (this);
    clearButton.removeListener (this);
}

void VFileSelectionBox::VsetEnabled (bool enabled)
{
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (enabled ? enabledColour : disabledColour));
    selectButton.setEnabled (enabled);
    clearButton.setEnabled (enabled);
}

void VFileSelectionBox::VshowMixedValues()
{
    path = mixedValuesText;
    vshowPath();
}

void VFileSelectionBox::VsetValue (const juce::String& newPath)
{
    // Mixed values win over the given path. Once they end, the placeholder left in `path` must not
    // count as an equal value, or it would stay on show.
    if (VhasMixedValues())
        path = mixedValuesText;
    else if (newPath == path && path != mixedValuesText)
        return;
    else
        path = newPath;
    vshowPath();
}

void VFileSelectionBox::buttonClicked (juce::Button* button)
{
    if (button == &selectButton)
    {
        vselectFile();
    }
    else if (button == &clearButton)
    {
        path.clear();
        vshowPath();
        VnotifyListeners (juce::String());
    }
}

void VFileSelectionBox::vselectFile()
{
    auto& settings = VSystemSettings::get();
    juce::File chosen;
    if (! VPromptService::get().VchooseFile (VUtility::VgetMessageText (7), settings.lastUsedFolder, filePattern, false, chosen))
        return;

    // Remembered before the existence check, so the next dialog starts in this folder even if the
    // chosen file does not exist.
    settings.lastUsedFolder = chosen.getParentDirectory();
    if (! chosen.exists())
        return;

    const auto chosenPath = chosen.getFullPathName();
    // Choosing the current file again changes nothing, so listeners are not told.
    if (chosenPath == mixedValuesText || chosenPath == path)
        return;

    path = chosenPath;
    vshowPath();
    VnotifyListeners (path);
}

void VFileSelectionBox::vlayout()
{
    const int w = container.getWidth();
    const int h = container.getHeight();
    const int half = h / 2;
    // The buttons share the width left after a 30-pixel margin: a container of 230 by 41 gives
    // each 100, at x 30 and x 130, with y 21 and height 19. An odd remainder leaves one free pixel
    // between them.
    const int buttonWidth = (w - 30) / 2;
    editor.setBounds (0, 0, w, half);
    selectButton.setBounds (30, half + 1, buttonWidth, half - 1);
    clearButton.setBounds (w - buttonWidth, half + 1, buttonWidth, half - 1);
}
