/*
 * Puts each waiting prompt behind one gate. The public calls wrap the installed service's
 * protected virtual in VaskUnlessQuitting, which skips it while prompts are silenced, counts it as
 * an open box while it runs and drops its answer when silence began meanwhile. Text, file and
 * folder prompts work on a local copy, so the caller's variable changes only on a confirmed
 * answer. A file to save also gets its extension here, which can raise a second question.
 */
#include "core/VPromptService.h"
#include "core/VPromptSilence.h"

#include "core/VAlertHelpers.h"
#include "core/VLog.h"
#include "texts/VTextTables.h"

#include <atomic>

namespace
{
// Index of the message text that follows the quoted path in the replace question of VchooseFile.
constexpr int replaceQuestionMessage = 199;

/** Answers every prompt as closed; used before the application installs its service. */
class VNoPromptService final : public VPromptService
{
public:
    int vshowAlert (Icon, const juce::String& title, const juce::String&, const juce::StringArray&) override
    {
        VUtility::VlogMessageString (2, "VPromptService->VshowAlert: No prompt service for: " + title);
        return -1;
    }

    // Secret prompts land here too, as the base class's vaskForSecretText forwards to this call.
    bool vaskForText (const juce::String& title, const juce::String&, juce::String&) override
    {
        VUtility::VlogMessageString (2, "VPromptService->VaskForText: No prompt service for: " + title);
        return false;
    }

    bool vaskForFile (const juce::String& title, const juce::File&, const juce::String&, bool, juce::File&) override
    {
        VUtility::VlogMessageString (2, "VPromptService->VchooseFile: No prompt service for: " + title);
        return false;
    }

    bool vchooseFolder (const juce::String& title, const juce::File&, juce::File&) override
    {
        VUtility::VlogMessageString (2, "VPromptService->VchooseFolder: No prompt service for: " + title);
        return false;
    }
};

std::unique_ptr<VPromptService>& installed()
{
    // Made on first use, so it is ready whatever the order in which other statics are built.
    static std::unique_ptr<VPromptService> service;
    return service;
}
} // namespace

namespace
{
// Atomic: a prompt asked from another thread is counted there while it waits for the
// message thread to show it.
std::atomic<bool> promptsSilenced { false };
// Changed only by OpenBox's constructor and destructor, so it comes back down even when a prompt
// leaves by an exception.
std::atomic<int> openBoxes { 0 };
} // namespace

void VPromptSilence::Vsilence (bool silenced)  { promptsSilenced = silenced; }
bool VPromptSilence::VisSilenced()             { return promptsSilenced; }
int VPromptSilence::VgetOpenCount()            { return openBoxes; }
VPromptSilence::OpenBox::OpenBox()             { ++openBoxes; }
VPromptSilence::OpenBox::~OpenBox()            { --openBoxes; }

VPromptService& VPromptService::get()
{
    // The installed service stays in place but is not handed out while silenced. This also stops
    // VshowAlertWithoutWaiting, which a service may override and which does not pass the gate by
    // itself.
    if (promptsSilenced)
    {
        static VNoPromptService silent;
        return silent;
    }
    auto& service = installed();
    // Keeps the reference below valid: after Vinstall with null, the next call puts the fallback
    // in again.
    if (service == nullptr)
        service = std::make_unique<VNoPromptService>();
    return *service;
}

int VPromptService::VshowAlert (Icon icon, const juce::String& title, const juce::String& text,
                                const juce::StringArray& buttons)
{
    return VPromptSilence::VaskUnlessQuitting (-1, [&] { return vshowAlert (icon, title, text, buttons); });
}

bool VPromptService::VaskForText (const juce::String& title, const juce::String& text, juce::String& value)
{
    return vaskForTextUnlessQuitting (title, text, value, false);
}

bool VPromptService::VaskForSecretText (const juce::String& title, const juce::String& text, juce::String& value)
{
    return vaskForTextUnlessQuitting (title, text, value, true);
}

bool VPromptService::vaskForTextUnlessQuitting (const juce::String& title, const juce::String& text,
                                                juce::String& value, bool secret)
{
    // The service edits this copy, so a cancelled or silenced prompt leaves the caller's text as
    // it was.
    auto typed = value;
    if (! VPromptSilence::VaskUnlessQuitting (false, [&] { return secret ? vaskForSecretText (title, text, typed) : vaskForText (title, text, typed); }))
        return false;
    value = typed;
    return true;
}

bool VPromptService::VchooseFolder (const juce::String& title, const juce::File& startLocation, juce::File& result)
{
    juce::File chosen;
    if (! VPromptSilence::VaskUnlessQuitting (false, [&] { return vchooseFolder (title, startLocation, chosen); }))
        return false;
    result = chosen;
    return true;
}

bool VPromptService::VchooseFile (const juce::String& title, const juce::File& startLocation,
                                  const juce::String& patterns, bool forSaving, juce::File& result)
{
    juce::File chosen;
    if (! VPromptSilence::VaskUnlessQuitting (false, [&] { return vaskForFile (title, startLocation, patterns, forSaving, chosen); }))
        return false;

    if (forSaving && chosen != juce::File())
    {
        // The chooser asked about replacing the name as typed, not the one written.
        const auto withExtension = VwithFileKindExtension (chosen, patterns);
        // Asked only when adding the extension changed the name and that file exists. A "no" ends
        // the whole call as cancelled, with result untouched.
        if (withExtension != chosen && withExtension.existsAsFile()
            && ! VUtility::VaskYesNo ("\"" + withExtension.getFullPathName() + "\"" + VUtility::VgetMessageText (replaceQuestionMessage)))
            return false;
        chosen = withExtension;
    }
    result = chosen;
    return true;
}

juce::File VPromptService::VwithFileKindExtension (const juce::File& file, const juce::String& patterns)
{
    juce::StringArray extensions;
    for (auto pattern : juce::StringArray::fromTokens (patterns, ";,", {}))
    {
        pattern = pattern.trim();
        // Takes only "*." followed by plain characters: "*.pjxml" passes, "*.*" fails on its
        // second star and "*." on its length.
        if (! pattern.startsWith ("*.") || pattern.substring (2).containsAnyOf ("*?") || pattern.length() < 3)
            continue;
        extensions.add (pattern.substring (1));
    }
    // An empty file must stay empty: with an extension added it would become a real path.
    if (extensions.isEmpty() || file == juce::File())
        return file;

    const auto name = file.getFileName();
    // A name that is nothing but the extension does not count as having it: ".pjxml" becomes
    // ".pjxml.pjxml".
    for (const auto& extension : extensions)
        if (name.endsWithIgnoreCase (extension) && name.length() > extension.length())
            return file;
    // The extension is added, not swapped: "show.txt" with "*.pjxml;*.xml" gives "show.txt.pjxml".
    return juce::File (file.getFullPathName() + extensions[0]);
}

std::unique_ptr<VPromptService> VPromptService::Vinstall (std::unique_ptr<VPromptService> service)
{
    // Moved out before the slot is overwritten, so the old service lives on with the caller, who
    // can install it again.
    auto previous = std::move (installed());
    installed() = std::move (service);
    return previous;
}
