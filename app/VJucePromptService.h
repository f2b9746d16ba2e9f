#pragma once

#include "core/VPromptService.h"

/**
    The prompt service of the running application: JUCE alert windows and file
    choosers. Every prompt runs on the message thread; a call from another thread
    blocks that thread until the user has answered there.

    Beyond the common interface it offers a masked text box (passwords) and an alert
    that returns at once; `VshowUserInputBox` and `VshowInformationMessageBox` use
    them when this service is the installed one.
*/
class VJucePromptService final : public VPromptService
{
public:
    int VshowAlert (Icon icon, const juce::String& title, const juce::String& text,
                    const juce::StringArray& buttons) override;
    bool VaskForText (const juce::String& title, const juce::String& text, juce::String& value) override;
    bool vaskForFile (const juce::String& title, const juce::File& startLocation,
                      const juce::String& patterns, bool forSaving, juce::File& result) override;
    bool VchooseFolder (const juce::String& title, const juce::File& startLocation, juce::File& result) override;

    bool VaskForSecretText (const juce::String& title, const juce::String& text, juce::String& value) override
    {
        return VaskForText (title, text, value, true);
    }
    void VshowAlertWithoutWaiting (Icon icon, const juce::String& title, const juce::String& text,
                                   const juce::String& buttonText) override
    {
        VshowAlertAsync (icon, title, text, buttonText);
    }

    /** As `VaskForText`, each typed character shown as a bullet when `masked`. */
    bool VaskForText (const juce::String& title, const juce::String& text, juce::String& value, bool masked);

    /** Shows a one-button alert and returns at once; the box stays until closed. */
    void VshowAlertAsync (Icon icon, const juce::String& title, const juce::String& text,
                          const juce::String& buttonText);
};
