#pragma once

#include "ui/dialogs/VDialogShell.h"
#include "ui/dialogs/VDialogRegistry.h"

#include <memory>

class VScrollWindow;

/**
    Shows a title and a long read-only text (a firmware file's release note) in a
    vertically scrolling area, with "Ok", which ends the dialog with 0. One instance,
    650 x 400 once filled. Message thread only.
*/
class VUserInfoDisplayDialog : public VDialogShell<>,
                               public VDialogInstance<VUserInfoDisplayDialog, VDialogSlot::userInfoDisplay>
{
public:
    static constexpr int dialogWidth = 650;
    static constexpr int dialogHeight = 400;

    VUserInfoDisplayDialog();
    ~VUserInfoDisplayDialog() override;

    /** Sets the title and the text and makes the dialog 650 x 400. */
    void VsetInfoText (const juce::String& title, const juce::String& text);

    /** Fills the instance and opens it with `title` as the window's title. */
    static void Vopen (const juce::String& title, const juce::String& text);

    /** The height of `text` laid out in `font` at `width` (0 for an empty text). */
    static int VgetTextHeight (const juce::String& text, const juce::Font& font, int width);

    const juce::String& VgetText() const noexcept       { return infoText; }
    juce::Label& VgetTitleLabel() noexcept              { return titleLabel; }
    juce::Label& VgetTextLabel() noexcept               { return textLabel; }
    VScrollWindow* VgetScrollWindow() const noexcept    { return scrollWindow.get(); }
    juce::Button& VgetOkButton() noexcept               { return okButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    juce::Label titleLabel;
    std::unique_ptr<VScrollWindow> scrollWindow;
    juce::Label textLabel;
    juce::TextButton okButton;
    juce::String infoText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VUserInfoDisplayDialog)
};
