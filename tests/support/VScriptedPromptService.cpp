/*
 * Answers prompts from three first-in, first-out queues, one per kind of answer, and logs a prompt
 * before looking for its answer. An empty queue adds a test failure and returns the closed result,
 * so the test goes on instead of waiting for a user.
 */
#include "support/VScriptedPromptService.h"

#include <gtest/gtest.h>

int VScriptedPromptService::vshowAlert (Icon, const juce::String& title, const juce::String& text, const juce::StringArray& buttons)
{
    prompts.push_back ({ "alert", title, text, buttons });
    // Emptied before it runs, so an alert opened from inside the callback doesn't start it again.
    // Running ahead of the queue check lets the callback queue the answer to this alert.
    if (auto meanwhile = std::exchange (whileNextAlertIsShown, nullptr))
        meanwhile();
    if (alertAnswers.empty())
    {
        ADD_FAILURE() << "Unexpected alert: " << title << " / " << text;
        return -1;
    }
    const int answer = alertAnswers.front();
    alertAnswers.pop_front();
    return answer;
}

juce::StringArray VScriptedPromptService::VtakeAlertTexts()
{
    juce::StringArray texts;
    for (auto& prompt : prompts)
        if (prompt.kind == "alert")
            texts.add (prompt.text);
    // Drops the input and file prompts as well, though `fileRequests` keeps its entries.
    prompts.clear();
    return texts;
}

bool VScriptedPromptService::vaskForText (const juce::String& title, const juce::String& text, juce::String& value)
{
    prompts.push_back ({ "input", title, text, {} });
    if (textAnswers.empty())
    {
        ADD_FAILURE() << "Unexpected input box: " << title << " / " << text;
        return false;
    }
    auto answer = textAnswers.front();
    textAnswers.pop_front();
    // On a cancel `value` keeps what the caller put in, and the queued text is discarded.
    if (answer.first)
        value = answer.second;
    return answer.first;
}

bool VScriptedPromptService::vaskForFile (const juce::String& title, const juce::File& start, const juce::String& patterns,
                                          bool forSaving, juce::File& result)
{
    prompts.push_back ({ "file", title, {}, {} });
    fileRequests.push_back ({ title, start, patterns, forSaving, false });
    if (auto meanwhile = std::exchange (whileNextChooserIsShown, nullptr))
        meanwhile();
    if (fileAnswers.empty())
    {
        ADD_FAILURE() << "Unexpected file chooser: " << title;
        return false;
    }
    result = fileAnswers.front();
    fileAnswers.pop_front();
    // A queued empty file is still consumed and written to `result`; only the return value tells
    // the caller of the cancel.
    return result != juce::File();
}

bool VScriptedPromptService::vchooseFolder (const juce::String& title, const juce::File& start, juce::File& result)
{
    const bool chosen = VchooseFile (title, start, {}, false, result);
    // Relies on the call above having ended in `vaskForFile`, which appends the request as a file
    // chooser; the last entry is then corrected here.
    fileRequests.back().folder = true;
    return chosen;
}

static VScriptedPromptService* installScripted (std::unique_ptr<VPromptService>& previous)
{
    auto service = std::make_unique<VScriptedPromptService>();
    auto* raw = service.get();
    previous = VPromptService::Vinstall (std::move (service));
    return raw;
}

VScriptedPromptService::Guard::Guard()
    : previous(), service (*installScripted (previous))
{
}

VScriptedPromptService::Guard::~Guard()
{
    VPromptService::Vinstall (std::move (previous));
}
