#pragma once

#include "ui/dialogs/VDialogShell.h"
#include "ui/dialogs/VDialogRegistry.h"

#include <memory>

class VConsolePresetManagerScreen;
class VProjectContainer;
class VProjectPresetContainer;
class VScrollWindow;

/**
    The "System Preset Manager": the 200 preset rows of `VConsolePresetManagerScreen`
    in a scroll window and "Done", which ends the dialog with 0. One instance; it
    owns its screen and scroll window and keeps (not owns) the project and preset
    list it was last opened for. Message thread only.
*/
class VConsolePresetManagerDialog : public VDialogShell<>,
                                    public VDialogInstance<VConsolePresetManagerDialog, VDialogSlot::presetManager>
{
public:
    static constexpr int doneResult = 0;
    static constexpr int dialogID = 5;
    static constexpr int dialogWidth = 670;
    static constexpr int dialogHeight = 400;

    VConsolePresetManagerDialog();
    ~VConsolePresetManagerDialog() override;

    /** The preset manager command: with a project, binds the dialog and its screen to
        the project and its preset list and launches it (caption 237, not resizable,
        Escape closes, dialog ID 5); without one nothing happens. */
    static void VopenForProject (VProjectContainer* project);

    /** Stores the project and list the dialog is opened for. */
    void VsetProject (VProjectContainer* project, VProjectPresetContainer* presets);

    VProjectContainer* VgetProject() const noexcept         { return project; }
    VProjectPresetContainer* VgetPresets() const noexcept   { return presets; }
    VConsolePresetManagerScreen& VgetScreen() noexcept      { return *screen; }
    VScrollWindow& VgetScrollWindow() noexcept              { return *scrollWindow; }
    juce::Button& VgetDoneButton() noexcept                 { return doneButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    VProjectContainer* project = nullptr;
    VProjectPresetContainer* presets = nullptr;
    std::unique_ptr<VScrollWindow> scrollWindow;
    std::unique_ptr<VConsolePresetManagerScreen> screen;
    juce::TextButton doneButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsolePresetManagerDialog)
};
