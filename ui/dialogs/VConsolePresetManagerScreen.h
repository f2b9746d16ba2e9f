#pragma once

#include "ui/dialogs/VModalDialogResultListener.h"
#include "ui/widgets/VTextEditor.h"

#include <array>
#include <memory>

class VProjectContainer;
class VProjectPresetContainer;

/**
    The 200-row form of the preset manager: row i stands for preset number i (shown
    as "Preset i+1") with its name field, mute toggle and "Details", "Copy to" and
    "Delete". Every change goes straight into the project's preset list and, for copy
    and delete, into the DSP devices' preset data; each marks the project modified.

    A copy runs through the new-preset dialog (dialog ID 2): the screen remembers the
    source number and copies the device values when that dialog reports the number it
    created. The details dialog has ID 3. The screen is a modal-dialog result listener
    only between such a request and the next result it receives.

    Project and list are not owned. Message thread only.
*/
class VConsolePresetManagerScreen : public VModalDialogResultListener,
                                    public juce::Component,
                                    public juce::Button::Listener,
                                    public juce::TextEditor::Listener
{
public:
    static constexpr int numRows = 200;
    static constexpr int screenWidth = 650;
    static constexpr int screenHeight = 5050;
    static constexpr int copyDialogID = 2;
    static constexpr int detailsDialogID = 3;
    /** Copy targets from here on are beyond what some devices hold. */
    static constexpr int smallDeviceLimit = 70;

    /** The controls of one row. */
    struct Row
    {
        juce::Label label;
        VTextEditor nameField;
        juce::ToggleButton muteToggle;
        juce::TextButton detailsButton, copyButton, deleteButton;
    };

    VConsolePresetManagerScreen();
    ~VConsolePresetManagerScreen() override;

    /** Binds the screen and fills every row from the list; with a null list only the
        references are stored. */
    void VsetProject (VProjectContainer* project, VProjectPresetContainer* presets);

    /** Commits a name typed into a row: adds a preset (mute on) when the number has
        none, else renames it. Refuses (with a warning, nothing changed) an invalid row,
        an empty name and a name another preset has; true when stored. */
    bool VsetPresetName (int row, const juce::String& text);
    /** Asks, then removes the row's preset from the list and from every DSP device. */
    bool VdeletePreset (int row);
    /** Opens the new-preset dialog to copy the row's preset into a free number. */
    void VcopyPreset (int row);
    /** Opens the details dialog for the row's preset. */
    void VshowPresetDetails (int row);
    /** Enables each "Copy to" exactly when its row holds a preset and a free number exists. */
    void VupdateCopyButtons();
    /** Empties every row: grey label, empty disabled name field, disabled toggle. */
    void VclearRows();

    void VmodalDialogResultCallback (int dialogID, int result) override;

    VProjectContainer* VgetProject() const noexcept         { return project; }
    VProjectPresetContainer* VgetPresets() const noexcept   { return presets; }
    int VgetCopySource() const noexcept                     { return copySource; }
    Row& VgetRow (int row)                                  { return *rows[(size_t) row]; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;

private:
    bool vhasPreset (int row) const;
    void vshowPresentRow (int row);
    void vshowAbsentRow (int row, bool hideButtons);
    void vmarkProjectModified();
    void vsetMute (int row);
    void vcommitNameField (juce::TextEditor& editor);
    void vcopyResult (int result);
    int vfindRow (const juce::Component* control) const;

    VProjectContainer* project = nullptr;
    VProjectPresetContainer* presets = nullptr;
    int copySource = -1;
    /** Set while a name is committed: the warning box it may show takes the focus
        from the field, and that must not commit (and warn) a second time. */
    bool committingName = false;

    juce::Label nameHeader, muteHeader;
    std::array<std::unique_ptr<Row>, numRows> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsolePresetManagerScreen)
};
