/*
 * Starts the desktop's URL opener as a child process and leaves the wait for its end to a detached
 * thread, so the caller does not block.
 */
#include "core/VDefaultBrowser.h"

#include "core/VLog.h"

#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

bool VUtility::VopenInDefaultBrowser (const juce::String& url)
{
    if (url.isEmpty())
        return false;

    std::string program = "xdg-open";
    std::string argument = url.toStdString();
    // argv takes non-const pointers, so both texts are local strings that live past the spawn
    // call.
    char* argv[] = { program.data(), argument.data(), nullptr };

    pid_t child = 0;
    // Returns the error number directly; 0 means started, not that a page opened.
    const int result = posix_spawnp (&child, "xdg-open", nullptr, nullptr, argv, environ);
    if (result != 0)
    {
        VUtility::VlogMessage (1, "VopenInDefaultBrowser: cannot start xdg-open");
        return false;
    }

    // The browser helper ends on its own; waiting for it keeps no zombie behind.
    std::thread ([child] { int status = 0; waitpid (child, &status, 0); }).detach();
    return true;
}
