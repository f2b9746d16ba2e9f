#include "core/VPromptService.h"

#include "core/VLog.h"

namespace
{
/** Answers every prompt as closed; used before the application installs its service. */
class VNoPromptService final : public VPromptService
{
public:
    int VshowAlert (Icon, const juce::String& title, const juce::String&, const juce::StringArray&) override
    {
        VUtility::VlogMessageString (2, "VPromptService->VshowAlert: No prompt service for: " + title);
        return -1;
    }

    bool VaskForText (const juce::String& title, const juce::String&, juce::String&) override
    {
        VUtility::VlogMessageString (2, "VPromptService->VaskForText: No prompt service for: " + title);
        return false;
    }

    bool VchooseFile (const juce::String& title, const juce::File&, const juce::String&, bool, juce::File&) override
    {
        VUtility::VlogMessageString (2, "VPromptService->VchooseFile: No prompt service for: " + title);
        return false;
    }

    bool VchooseFolder (const juce::String& title, const juce::File&, juce::File&) override
    {
        VUtility::VlogMessageString (2, "VPromptService->VchooseFolder: No prompt service for: " + title);
        return false;
    }
};

std::unique_ptr<VPromptService>& installed()
{
    static std::unique_ptr<VPromptService> service;
    return service;
}
} // namespace

VPromptService& VPromptService::get()
{
    auto& service = installed();
    if (service == nullptr)
        service = std::make_unique<VNoPromptService>();
    return *service;
}

std::unique_ptr<VPromptService> VPromptService::Vinstall (std::unique_ptr<VPromptService> service)
{
    auto previous = std::move (installed());
    installed() = std::move (service);
    return previous;
}
