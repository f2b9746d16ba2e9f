#include "ui/dialogs/VModalDialogLauncher.h"

#include "core/VLog.h"
#include "core/VPromptSilence.h"
#include "ui/dialogs/VBaseDialog.h"
#include "ui/dialogs/VWindowOwnerHint.h"

#include <vector>

namespace
{
/** Used until the application installs its launcher: shows nothing. */
class VNoModalDialogLauncher final : public VModalDialogLauncher
{
public:
    void VlaunchDialog (const Launch& launch) override
    {
        VUtility::VlogMessageString (2, "VModalDialogLauncher->VlaunchDialog: No dialog launcher for: " + launch.title);
    }

    bool VendDialog (juce::Component&, int) override { return false; }
};

/**
    The console's dialog window. JUCE's own launch window hides itself on a close,
    which ends the modal state with 0; this one asks the content for the result a
    close delivers, so a dialog can answer a close as Cancel.
*/
class VConsoleDialogWindow final : public juce::DialogWindow
{
public:
    VConsoleDialogWindow (const VModalDialogLauncher::Launch& launch)
        : juce::DialogWindow (launch.title, juce::Colour (0xffd3d3d3), launch.escapeKeyCloses, true),
          escapeCloses (launch.escapeKeyCloses)
    {
        setContentNonOwned (launch.content, true);
        centreAroundComponent (nullptr, getWidth(), getHeight());
        setResizable (launch.resizable, false);
        setUsingNativeTitleBar (true);
    }

    void closeButtonPressed() override
    {
        exitModalState (VModalDialogLauncher::VcloseButtonResultOf (getContentComponent()));
    }

    void inputAttemptWhenModal() override
    {
        juce::DialogWindow::inputAttemptWhenModal();
        VWindowOwnerHint::VrestackModalWindows();
    }

    bool escapeKeyPressed() override
    {
        if (! escapeCloses)
            return false;
        closeButtonPressed();
        return true;
    }

private:
    const bool escapeCloses;
};

std::unique_ptr<VModalDialogLauncher>& installedLauncher()
{
    static std::unique_ptr<VModalDialogLauncher> launcher;
    return launcher;
}

std::vector<VModalDialogResultListener*>& resultListeners()
{
    static std::vector<VModalDialogResultListener*> listeners;
    return listeners;
}
} // namespace

//==============================================================================
VModalDialogLauncher& VModalDialogLauncher::get()
{
    auto& launcher = installedLauncher();
    if (launcher == nullptr)
        launcher = std::make_unique<VNoModalDialogLauncher>();
    return *launcher;
}

std::unique_ptr<VModalDialogLauncher> VModalDialogLauncher::Vinstall (std::unique_ptr<VModalDialogLauncher> launcher)
{
    auto previous = std::move (installedLauncher());
    installedLauncher() = std::move (launcher);
    return previous;
}

int VModalDialogLauncher::VcloseButtonResultOf (juce::Component* content)
{
    if (auto* dialog = dynamic_cast<VBaseDialog*> (content))
        return dialog->VcloseButtonResult();
    return 0;
}

//==============================================================================
void VJuceModalDialogLauncher::VlaunchDialog (const Launch& launch)
{
    if (launch.content == nullptr)
        return;

    // The window takes the content's size at every launch. JUCE sizes a new dialog
    // for its own frame and then switches to the native title bar, which stretches the
    // content by that frame; a reused content would grow at each launch.
    const int contentWidth = launch.content->getWidth();
    const int contentHeight = launch.content->getHeight();

    auto* window = new VConsoleDialogWindow (launch);
    if (contentWidth > 0 && contentHeight > 0)
    {
        window->setContentComponentSize (contentWidth, contentHeight);
        window->centreAroundComponent (nullptr, window->getWidth(), window->getHeight());
    }

    // The window deletes itself when its modal state ends; the content survives.
    juce::ModalComponentManager::Callback* callback = nullptr;
    if (launch.dialogID > 0)
    {
        const int dialogID = launch.dialogID;
        juce::Component::SafePointer<juce::Component> content (launch.content);
        callback = juce::ModalCallbackFunction::create ([dialogID, content] (int result)
        {
            // The system's quit closes every window with 0, which is many a dialog's
            // "Ok": a window that ends during the quit answers as its close button
            // does, so that no opener goes on with what nobody chose.
            if (VPromptSilence::VisSilenced())
                result = VcloseButtonResultOf (content.getComponent());
            VbroadcastModalDialogResult (dialogID, result);
        });
    }
    // Kept above the window it blocks (another dialog, or the main window) when a
    // click there would let the window manager raise that one over it.
    VWindowOwnerHint::VsetOwnerOf (*window);
    window->enterModalState (true, callback, true);

    launch.content->grabKeyboardFocus();
}

bool VJuceModalDialogLauncher::VendDialog (juce::Component& content, int result)
{
    if (auto* window = content.findParentComponentOfClass<juce::DialogWindow>())
    {
        window->exitModalState (result);
        return true;
    }
    return false;
}

//==============================================================================
void VlaunchModalDialog (juce::Component* content, const juce::String& title,
                         bool resizable, bool escapeKeyCloses, int dialogID)
{
    VModalDialogLauncher::Launch launch;
    launch.content = content;
    launch.title = title;
    launch.resizable = resizable;
    launch.escapeKeyCloses = escapeKeyCloses;
    launch.dialogID = dialogID;
    VModalDialogLauncher::get().VlaunchDialog (launch);
}

void VaddModalDialogResultListener (VModalDialogResultListener* listener)
{
    if (listener == nullptr || VisModalDialogResultListener (listener))
        return;
    resultListeners().push_back (listener);
}

void VremoveModalDialogResultListener (VModalDialogResultListener* listener)
{
    auto& listeners = resultListeners();
    for (auto it = listeners.begin(); it != listeners.end(); ++it)
    {
        if (*it == listener)
        {
            listeners.erase (it);
            return;
        }
    }
}

bool VisModalDialogResultListener (const VModalDialogResultListener* listener)
{
    for (auto* registered : resultListeners())
        if (registered == listener)
            return true;
    return false;
}

void VbroadcastModalDialogResult (int dialogID, int result)
{
    // Walk a copy, newest first, and call only listeners that are still registered:
    // a callback that removes any listener (itself or another) can then neither skip
    // nor repeat one, and listeners added during the walk wait for the next result.
    const auto snapshot = resultListeners();

    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
        if (VisModalDialogResultListener (*it))
            (*it)->VmodalDialogResultCallback (dialogID, result);
}
