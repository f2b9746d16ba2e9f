#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <future>
#include <memory>

class VDefinitionLibraryBuild;
class VModalDialogResultListener;

/**
    The main component's start-up questions: on the first run the region and then the
    language (dialogs 1 and 2), and in step 1 the start-up dialog (dialog 3) whose
    result is the start-up choice. It also owns the start-up cover ("Please Wait..."),
    which hides while one of these dialogs waits for the user.

    Each dialog is launched with the main component as its result listener; the main
    component hands the results back here and keeps the steps, their order and their
    timer. Message thread only.
*/
class VConsoleStartUp
{
public:
    /** What a start-up dialog result asks for besides a view: nothing, or the quit road. */
    enum { noChoice = -1, quitChoice = -2 };

    /** Covers `owner` with the start-up text; `listener` hears the dialogs' results. */
    VConsoleStartUp (juce::Component& owner, VModalDialogResultListener& listener);
    ~VConsoleStartUp();

    /** The first run's region question (dialog 1). */
    void VaskForRegion();
    /** Stores the chosen region, marks the settings initialised and saves them, then
        asks for the language (dialog 2). */
    void VregionChosen();
    /** Stores the chosen language the same way and makes it the text language; the
        start-up text shows again. */
    void VlanguageChosen();

    /** Step 1's start-up dialog (dialog 3), with the edition's banner. */
    void VaskForStartUpChoice();
    /** The start-up choice of the dialog's result (a view mode of the main component,
        3 for opening a project), `quitChoice` for the exit button or `noChoice`. With a
        view choice the start-up text shows again. */
    int VchoiceOf (int result);

    /** Step 2 begins: the cover goes. */
    void VremoveCover();
    /** Lays the cover over the whole owner. */
    void VlayOut();

    /** Step 1 found no network interface: the question whether to start offline
        (message 230); on No the abort notice (message 24) and false. */
    static bool VacceptOfflineStart();
    /** The PC's own identity on the network: "SystemDevice.xml", else built from the
        first adapter (none when offline) and the default address text. */
    static void VloadOwnIdentity (const juce::Array<juce::MACAddress>& addresses);

    /** Keeps the built-in definition libraries' load (its resources already parsing)
        for step 2 and, in a fresh process, begins building the libraries from them on
        a thread of their own, for step 2 to wait for; a reader of the libraries
        meanwhile waits for the build. */
    void VprepareDefinitionLibraries (std::unique_ptr<VDefinitionLibraryBuild> load);

    /** Begins decoding the edition's logo for the About box on a worker thread. */
    void VprepareAboutLogo();
    /** The logo decoded by `VprepareAboutLogo` (waiting for it), or an invalid image
        when none was prepared or the edition's logo is no longer the one decoded. */
    juce::Image VtakeAboutLogo();

    /** Step 2's libraries: the definition libraries (waiting for what was prepared,
        when it was), the official Lua driver list, the official drivers in the cache and the
        installed drivers the settings list; a failing driver load shows its text in a
        warning box. */
    void VloadDefinitionLibraries();

    /** A label named `name` with `text`, centred in a plain 30-pixel font, covering `bounds`. */
    static std::unique_ptr<juce::Label> VmakeCoverLabel (const juce::String& name, const juce::String& text,
                                                         juce::Rectangle<int> bounds);

private:
    void vshowText (bool show);

    juce::Component& owner;
    VModalDialogResultListener& listener;
    std::unique_ptr<juce::Label> cover;
    // The library build begun ahead, until step 2 waits for it.
    std::unique_ptr<VDefinitionLibraryBuild> preparedDefinitions;
    // The About box's logo decoding ahead, and the name it decodes.
    std::future<juce::Image> preparedLogo;
    juce::String preparedLogoName;

    JUCE_DECLARE_NON_COPYABLE (VConsoleStartUp)
};
