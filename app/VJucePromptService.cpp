#include "app/VJucePromptService.h"

#include "app/VWindowEventWake.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VWindowOwnerHint.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
/** Runs `function` on the message thread and waits for it. */
void runOnMessageThread (const std::function<void()>& function)
{
    auto* manager = juce::MessageManager::getInstance();
    if (manager->isThisTheMessageThread())
    {
        function();
        return;
    }

    auto call = [] (void* data) -> void*
    {
        (*static_cast<const std::function<void()>*> (data))();
        return nullptr;
    };
    manager->callFunctionOnMessageThread (call, const_cast<std::function<void()>*> (&function));
}

/**
    An alert box that makes sure it is painted once it is on the screen. A paint done
    before the window system has mapped the window is lost, and events the display
    connection has queued meanwhile (the expose, the end of the last paint) wait for
    the next event on the socket: the box would stay blank until the pointer moves
    over it. For its first second on screen it wakes the event handling and repaints
    itself every 100 ms.
*/
class VFreshlyPaintedAlertWindow : public juce::AlertWindow,
                                   private juce::Timer
{
public:
    using juce::AlertWindow::AlertWindow;
    ~VFreshlyPaintedAlertWindow() override { stopTimer(); }

    static constexpr int intervalMs = 100;
    static constexpr int ticksOnShow = 10;

private:
    void inputAttemptWhenModal() override
    {
        juce::AlertWindow::inputAttemptWhenModal();
        VWindowOwnerHint::VrestackModalWindows();
    }

    void visibilityChanged() override
    {
        juce::AlertWindow::visibilityChanged();
        if (isVisible())
        {
            ticksLeft = ticksOnShow;
            startTimer (intervalMs);
        }
        else
        {
            stopTimer();
        }
    }

    void timerCallback() override
    {
        VWindowEventWake::VwakeWindow (getWindowHandle());
        repaint();
        if (--ticksLeft <= 0)
            stopTimer();
    }

    int ticksLeft = 0;
};

/**
    JUCE's own file chooser box (used where the desktop offers no chooser program),
    kept above the window it blocks as the alert boxes are.
*/
class VOwnedFileChooserBox final : public juce::FileChooserDialogBox
{
public:
    using juce::FileChooserDialogBox::FileChooserDialogBox;

private:
    void inputAttemptWhenModal() override
    {
        juce::FileChooserDialogBox::inputAttemptWhenModal();
        VWindowOwnerHint::VrestackModalWindows();
    }
};

/** Runs a chooser with the browser's flags; true with the choice in `result`. A
    desktop chooser program is attached to the active window by JUCE itself; JUCE's
    own box gets its owner here. */
bool runChooser (const juce::String& title, const juce::File& startLocation, const juce::String& patterns,
                 int flags, juce::File& result)
{
    const bool folders = (flags & juce::FileBrowserComponent::canSelectDirectories) != 0;
    if (juce::FileChooser::isPlatformDialogAvailable())
    {
        juce::FileChooser chooser (title, startLocation, patterns);
        const bool chosen = folders ? chooser.browseForDirectory()
                          : (flags & juce::FileBrowserComponent::saveMode) != 0 ? chooser.browseForFileToSave (true)
                                                                                : chooser.browseForFileToOpen();
        if (chosen)
            result = chooser.getResult();
        return chosen;
    }

    // As JUCE's FileChooser builds its own box.
    const auto filePatterns = patterns.containsNonWhitespaceChars() ? patterns : juce::String ("*");
    juce::WildcardFileFilter filter (folders ? juce::String() : filePatterns, folders ? "*" : juce::String(), {});
    juce::FileBrowserComponent browser (flags, startLocation, &filter, nullptr);
    VOwnedFileChooserBox box (title, {}, browser, (flags & juce::FileBrowserComponent::warnAboutOverwriting) != 0,
                              browser.findColour (juce::AlertWindow::backgroundColourId), nullptr);
    box.centreWithDefaultSize (nullptr);
    VWindowOwnerHint::VsetOwnerOf (box);
    if (! box.show() || browser.getNumSelectedFiles() == 0)
        return false;
    result = browser.getSelectedFile (0);
    return true;
}

juce::MessageBoxIconType toJuceIcon (VPromptService::Icon icon)
{
    switch (icon)
    {
        case VPromptService::Icon::info:     return juce::MessageBoxIconType::InfoIcon;
        case VPromptService::Icon::question: return juce::MessageBoxIconType::QuestionIcon;
        case VPromptService::Icon::warning:  return juce::MessageBoxIconType::WarningIcon;
        case VPromptService::Icon::error:    return juce::MessageBoxIconType::WarningIcon;
        case VPromptService::Icon::none:     break;
    }
    return juce::MessageBoxIconType::NoIcon;
}
} // namespace

int VJucePromptService::vshowAlert (Icon icon, const juce::String& title, const juce::String& text,
                                    const juce::StringArray& buttons)
{
    int answer = -1;
    runOnMessageThread ([&]
    {
        VFreshlyPaintedAlertWindow window (title, text, toJuceIcon (icon), nullptr);

        // Return codes are button index + 1, so that 0 stays "closed without a choice".
        for (int i = 0; i < buttons.size(); ++i)
        {
            juce::KeyPress first, second;
            if (i == 0)
                first = juce::KeyPress (juce::KeyPress::returnKey);
            if (i == buttons.size() - 1 && buttons.size() > 1)
                second = juce::KeyPress (juce::KeyPress::escapeKey);
            window.addButton (buttons[i], i + 1, first, second);
        }

        VWindowOwnerHint::VsetOwnerOf (window);
        const int code = window.runModalLoop();
        answer = code - 1;
    });
    return answer;
}

bool VJucePromptService::vshowTextBox (const juce::String& title, const juce::String& text,
                                       juce::String& value, bool masked)
{
    bool confirmed = false;
    runOnMessageThread ([&]
    {
        VFreshlyPaintedAlertWindow window (title, text, juce::MessageBoxIconType::QuestionIcon, nullptr);
        window.addTextEditor ("UserInput", value, {}, masked);

        if (auto* editor = window.getTextEditor ("UserInput"))
            if (masked && editor->getPasswordCharacter() != (juce::juce_wchar) 0x2022)
                editor->setPasswordCharacter ((juce::juce_wchar) 0x2022);

        window.addButton (VUtility::VgetCaptionText (79), 1, juce::KeyPress (juce::KeyPress::returnKey));
        window.addButton (VUtility::VgetCaptionText (80), 0, juce::KeyPress (juce::KeyPress::escapeKey));

        VWindowOwnerHint::VsetOwnerOf (window);
        if (window.runModalLoop() != 0)
        {
            auto* editor = window.getTextEditor ("UserInput");
            value = editor != nullptr ? editor->getText() : juce::String();
            confirmed = true;
        }
    });
    return confirmed;
}

bool VJucePromptService::vaskForFile (const juce::String& title, const juce::File& startLocation,
                                      const juce::String& patterns, bool forSaving, juce::File& result)
{
    bool chosen = false;
    runOnMessageThread ([&]
    {
        using Browser = juce::FileBrowserComponent;
        const int flags = forSaving ? Browser::saveMode | Browser::canSelectFiles | Browser::warnAboutOverwriting
                                    : Browser::openMode | Browser::canSelectFiles;
        chosen = runChooser (title, startLocation, patterns, flags, result);
    });
    return chosen;
}

bool VJucePromptService::vchooseFolder (const juce::String& title, const juce::File& startLocation, juce::File& result)
{
    bool chosen = false;
    runOnMessageThread ([&]
    {
        using Browser = juce::FileBrowserComponent;
        chosen = runChooser (title, startLocation, {}, Browser::openMode | Browser::canSelectDirectories, result);
    });
    return chosen;
}

void VJucePromptService::VshowAlertAsync (Icon icon, const juce::String& title, const juce::String& text,
                                          const juce::String& buttonText)
{
    auto show = [icon, title, text, buttonText]
    {
        // As JUCE's own asynchronous message box, with the owner named: the box
        // deletes itself when it is closed.
        auto* window = new VFreshlyPaintedAlertWindow (title, text, toJuceIcon (icon), nullptr);
        window->addButton (buttonText.isEmpty() ? juce::String ("OK") : buttonText, 0,
                           juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
        VWindowOwnerHint::VsetOwnerOf (*window);
        window->enterModalState (true, nullptr, true);
    };

    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        show();
    else
        juce::MessageManager::callAsync (show);
}
