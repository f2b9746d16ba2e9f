#pragma once

#include <juce_core/juce_core.h>
#include <memory>

/**
    The one road of every alert box, question, input box and file chooser.

    The application installs the JUCE implementation at start-up; tests install a
    scripted one that records each prompt and answers from a queue. Prompts are
    shown on the message thread and return synchronously.
*/
class VPromptService
{
public:
    enum class Icon { none, info, question, warning, error };

    /** What one prompt showed; the scripted service keeps these for tests. */
    struct Prompt
    {
        juce::String kind;          // "alert", "input", "file"
        juce::String title;
        juce::String text;
        juce::StringArray buttons;
    };

    virtual ~VPromptService() = default;

    // Every prompt below that waits for its answer is counted as an open box while it
    // is up (`VPromptSilence`), and one asked during the system's quit, or answered
    // after the quit began, answers as closed: the code that asked does nothing with
    // its project, which the quit closes once the box has returned.

    /** Shows a modal alert with the given buttons, left to right. Returns the index
        of the pressed button, or -1 when the box was closed without one. */
    int VshowAlert (Icon icon, const juce::String& title, const juce::String& text, const juce::StringArray& buttons);

    /** Asks for one line of text, `value` holding the initial text. True with the
        entered text in `value` when confirmed; false (value untouched) when cancelled. */
    bool VaskForText (const juce::String& title, const juce::String& text, juce::String& value);

    /** As `VaskForText`, each typed character hidden (passwords). A service that cannot
        hide the text asks plainly. */
    bool VaskForSecretText (const juce::String& title, const juce::String& text, juce::String& value);

    /** Shows a one-button alert and returns at once, the box staying until closed. A
        service that cannot do that shows the alert and waits. */
    virtual void VshowAlertWithoutWaiting (Icon icon, const juce::String& title, const juce::String& text,
                                           const juce::String& buttonText)
    {
        VshowAlert (icon, title, text, { buttonText });
    }

    /** Lets the user pick a file to open (`forSaving` false) or a file to write.
        True with the choice in `result`, false when cancelled. A file to write whose
        name does not end with the file kind's extension (the first pattern's, "*.pjxml"
        gives ".pjxml") gets it added, as the user typed the bare name; when the file
        with the extension exists already the user is asked whether to replace it. */
    bool VchooseFile (const juce::String& title, const juce::File& startLocation,
                      const juce::String& patterns, bool forSaving, juce::File& result);

    /** Lets the user pick a folder. True with the choice in `result`. */
    bool VchooseFolder (const juce::String& title, const juce::File& startLocation, juce::File& result);

    /** The file with the kind's extension of `patterns` (patterns separated by ';' or
        ','; "*" and "*.*" name no kind): unchanged when its name ends with one of the
        patterns' extensions, whatever the letter case, else with the first added. */
    static juce::File VwithFileKindExtension (const juce::File& file, const juce::String& patterns);

    //==============================================================================
    /** The installed service. Without one installed, every prompt answers as if it
        were closed (-1, false) and logs that it had no service. */
    static VPromptService& get();

    /** Installs the service, returning the one it replaces. */
    static std::unique_ptr<VPromptService> Vinstall (std::unique_ptr<VPromptService> service);

protected:
    // The prompts themselves, behind the calls above of the same names: what the user
    // answered, as the user answered it.
    virtual int vshowAlert (Icon icon, const juce::String& title, const juce::String& text,
                            const juce::StringArray& buttons) = 0;
    virtual bool vaskForText (const juce::String& title, const juce::String& text, juce::String& value) = 0;
    virtual bool vaskForSecretText (const juce::String& title, const juce::String& text, juce::String& value)
    {
        return vaskForText (title, text, value);
    }
    /** The file as the user chose it. */
    virtual bool vaskForFile (const juce::String& title, const juce::File& startLocation,
                              const juce::String& patterns, bool forSaving, juce::File& result) = 0;
    virtual bool vchooseFolder (const juce::String& title, const juce::File& startLocation, juce::File& result) = 0;

private:
    bool vaskForTextUnlessQuitting (const juce::String& title, const juce::String& text, juce::String& value, bool secret);
};
