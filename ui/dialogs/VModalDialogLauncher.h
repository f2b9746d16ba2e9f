#pragma once

#include "ui/dialogs/VModalDialogResultListener.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

/**
    Shows dialog screens in asynchronous modal windows and hands their results to
    the registered `VModalDialogResultListener`s.

    The window side is a replaceable service: the application installs the JUCE
    implementation at start-up, tests install a scripted one that records each
    launch and ends dialogs on request, so that no test opens a real window. Without
    an installed service a launch is logged and shows nothing. Message thread only.
*/
class VModalDialogLauncher
{
public:
    /** What one launch asked for. */
    struct Launch
    {
        juce::Component* content = nullptr;
        juce::String title;
        bool resizable = false;
        bool escapeKeyCloses = false;
        int dialogID = 0;
    };

    virtual ~VModalDialogLauncher() = default;

    /** Opens a window that shows `launch.content` (not owned) and returns at once.
        When the window's modal state ends the implementation calls
        `VbroadcastModalDialogResult` with the dialog ID, when that is above 0; a window
        that ends during the system's quit (`VPromptSilence`) gives its close-button
        result, whatever ended it. */
    virtual void VlaunchDialog (const Launch& launch) = 0;

    /** Ends the modal state of the window that holds `content` with `result`.
        False when no window of this service holds it. */
    virtual bool VendDialog (juce::Component& content, int result) = 0;

    //==============================================================================
    /** The installed service (a logging no-op until one is installed). */
    static VModalDialogLauncher& get();

    /** Installs the service, returning the one it replaces. */
    static std::unique_ptr<VModalDialogLauncher> Vinstall (std::unique_ptr<VModalDialogLauncher> launcher);

    /** The result a window close (close button, or Escape where allowed) delivers for
        `content`: the dialog's `VBaseDialog::VcloseButtonResult` when the content is a
        console dialog, else 0. */
    static int VcloseButtonResultOf (juce::Component* content);
};

//==============================================================================
/** The launcher that shows real JUCE dialog windows. */
class VJuceModalDialogLauncher final : public VModalDialogLauncher
{
public:
    void VlaunchDialog (const Launch& launch) override;
    bool VendDialog (juce::Component& content, int result) override;
};

//==============================================================================
/** Shows `content` (owned by the caller, who keeps it for reuse) in a modal window
    titled `title` and returns at once. With a `dialogID` above 0 the window's result
    goes to every registered listener when it closes; the close button (and Escape
    when `escapeKeyCloses`) gives the dialog's close-button result (0 unless the
    dialog answers otherwise). */
void VlaunchModalDialog (juce::Component* content, const juce::String& title,
                         bool resizable, bool escapeKeyCloses, int dialogID);

/** Registers a listener; null and listeners already registered are ignored. */
void VaddModalDialogResultListener (VModalDialogResultListener* listener);

/** Unregisters a listener, keeping the order of the others; unknown ones are ignored. */
void VremoveModalDialogResultListener (VModalDialogResultListener* listener);

/** True when the listener is registered. */
bool VisModalDialogResultListener (const VModalDialogResultListener* listener);

/** Calls every registered listener with (dialogID, result), the most recently added
    first. A listener may remove itself or others during the call: no listener is
    skipped or called twice, and listeners added meanwhile are not called. */
void VbroadcastModalDialogResult (int dialogID, int result);
