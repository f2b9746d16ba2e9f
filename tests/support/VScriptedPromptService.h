#pragma once

#include "core/VPromptService.h"

#include <deque>
#include <functional>
#include <vector>

/**
    A prompt service for tests: records every prompt and answers from queues. A
    prompt with no queued answer fails the running test and answers as closed.
    Install it with `VScriptedPromptService::install()`; the guard puts the previous
    service back.
*/
class VScriptedPromptService final : public VPromptService
{
public:
    /** Queue the index of the button the next alert answers with (-1 = closed). */
    void VqueueAlertAnswer (int buttonIndex) { alertAnswers.push_back (buttonIndex); }
    /** Queue the text the next input box answers with; a null optional cancels. */
    void VqueueTextAnswer (bool ok, const juce::String& text = {}) { textAnswers.push_back ({ ok, text }); }
    /** Queue the next file chooser answer; an empty file cancels. */
    void VqueueFileAnswer (const juce::File& file) { fileAnswers.push_back (file); }

    /** Runs once while the next alert is up, as the message loop behind a real box
        would run what arrives meanwhile. */
    std::function<void()> whileNextAlertIsShown;
    /** Runs once while the next file or folder chooser is up, before it answers. */
    std::function<void()> whileNextChooserIsShown;

    std::vector<Prompt> prompts;

    /** The texts of the alerts recorded so far, in order; every recorded prompt is
        then forgotten. */
    juce::StringArray VtakeAlertTexts();

    /** What each file or folder chooser was asked for, in order. */
    struct FileRequest
    {
        juce::String title;
        juce::File startLocation;
        juce::String patterns;
        bool forSaving = false;
        bool folder = false;
    };
    std::vector<FileRequest> fileRequests;

    /** Installs a fresh scripted service for the lifetime of the guard. */
    struct Guard
    {
        Guard();
        ~Guard();
        std::unique_ptr<VPromptService> previous; // declared first: filled while `service` is bound
        VScriptedPromptService& service;
    };

protected:
    int vshowAlert (Icon, const juce::String& title, const juce::String& text, const juce::StringArray& buttons) override;
    bool vaskForText (const juce::String& title, const juce::String& text, juce::String& value) override;
    bool vaskForFile (const juce::String& title, const juce::File&, const juce::String&, bool, juce::File& result) override;
    bool vchooseFolder (const juce::String& title, const juce::File&, juce::File& result) override;

private:
    std::deque<int> alertAnswers;
    std::deque<std::pair<bool, juce::String>> textAnswers;
    std::deque<juce::File> fileAnswers;
};
