#pragma once

#include "core/VPromptService.h"

/**
    The prompt service of the running application: JUCE alert windows and file
    choosers. Every prompt runs on the message thread; a call from another thread
    blocks that thread until the user has answered there.

    Beyond the common interface it offers a masked text box (passwords) and an alert
    that returns at once; `VaskForSecretText` and `VshowAlertWithoutWaiting` use them.
*/
class VJucePromptService final : public VPromptService
{
public:
    void VshowAlertWithoutWaiting (Icon icon, const juce::String& title, const juce::String& text,
                                   const juce::String& buttonText) override
    {
        VshowAlertAsync (icon, title, text, buttonText);
    }

    /** Shows a one-button alert and returns at once; the box stays until closed. */
    void VshowAlertAsync (Icon icon, const juce::String& title, const juce::String& text,
                          const juce::String& buttonText);

protected:
    int vshowAlert (Icon icon, const juce::String& title, const juce::String& text,
                    const juce::StringArray& buttons) override;
    bool vaskForText (const juce::String& title, const juce::String& text, juce::String& value) override
    {
        return vshowTextBox (title, text, value, false);
    }
    bool vaskForSecretText (const juce::String& title, const juce::String& text, juce::String& value) override
    {
        return vshowTextBox (title, text, value, true);
    }
    bool vaskForFile (const juce::String& title, const juce::File& startLocation,
                      const juce::String& patterns, bool forSaving, juce::File& result) override;
    bool vchooseFolder (const juce::String& title, const juce::File& startLocation, juce::File& result) override;

private:
    /** A text box, each typed character shown as a bullet when `masked`. */
    bool vshowTextBox (const juce::String& title, const juce::String& text, juce::String& value, bool masked);
};
