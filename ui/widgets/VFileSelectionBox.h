#pragma once

#include "core/VPictureFile.h"
#include "ui/widgets/VPropertyInputBox.h"

/**
    A file name with two buttons: "Select..." asks for a file through the prompt
    service, starting in the settings' last-used folder, with the pattern "*" + the
    default extension once one is set and until then the pictures a user may choose
    (`VUtility::pictureFilePatterns`: PNG, JPEG and GIF; every file row names a
    picture); the chosen file's folder becomes the last-used folder, and an existing
    file whose path differs from the one shown is shown and sent as a string.
    "Clear" empties the path and sends "" every time.

    The path's editor only displays (it is disabled). Layout for a size w × h: the
    editor fills the upper half; "Select..." sits at x 30 and "Clear" at the right
    edge of the lower half, each (w − 30) / 2 wide. Message thread only.
*/
class VFileSelectionBox : public VPropertyInputBox,
                          public juce::Button::Listener
{
public:
    VFileSelectionBox();
    ~VFileSelectionBox() override;

    void VsetEnabled (bool enabled) override;
    juce::Component* VgetComponent() override               { return &container; }
    /** Shows "<-->" as the path. */
    void VshowMixedValues() override;

    /** Shows the path (under the show-mixed-values condition "<-->"). */
    void VsetValue (const juce::String& newPath);
    const juce::String& VgetValue() const noexcept          { return path; }

    /** The extension the chooser offers, with its dot (".xml"). */
    void VsetDefaultExtension (const juce::String& extension) { filePattern = "*" + extension; }
    const juce::String& VgetFilePattern() const noexcept    { return filePattern; }

    juce::TextEditor& VgetEditor() noexcept                 { return editor; }
    juce::TextButton& VgetSelectButton() noexcept           { return selectButton; }
    juce::TextButton& VgetClearButton() noexcept            { return clearButton; }

    void buttonClicked (juce::Button* button) override;

private:
    class Container : public juce::Component
    {
    public:
        explicit Container (VFileSelectionBox& ownerBox) : owner (ownerBox) {}
        void resized() override                             { owner.vlayout(); }

    private:
        VFileSelectionBox& owner;
    };

    void vlayout();
    void vselectFile();
    void vshowPath()                                        { editor.setText (path, false); }

    Container container { *this };
    juce::TextEditor editor;
    juce::TextButton selectButton;
    juce::TextButton clearButton;
    juce::String path;
    juce::String filePattern { VUtility::pictureFilePatterns };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VFileSelectionBox)
};
