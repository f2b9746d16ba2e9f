#pragma once

#include <juce_core/juce_core.h>

/**
    The log lines and reply buffer size the parts of the first-line service share. The
    lines name the service and the public operation, whichever part runs it, so a log
    reads the same as before the service was split into parts.
*/
namespace VMarwenServiceTexts
{
/** Bytes a control reply buffer holds at least. */
constexpr int replyBufferSize = 1024;

inline juce::String nullDevice (const juce::String& operation)
{
    return "VMarwenService::" + operation + ": Null device to send to! Operation aborted!";
}

inline juce::String writeError (const juce::String& operation)
{
    return "VMarwenService->" + operation + ": Error writing TCP message to remote. Checking whether need to retry...";
}

inline juce::String asyncWriteError (const juce::String& operation)
{
    return "VMarwenService::" + operation + ": Error writing TCP async message to remote, null connection or ID";
}

inline juce::String sendError (const juce::String& operation)
{
    return "VMarwenService->" + operation + ": Error sending message";
}
} // namespace VMarwenServiceTexts
