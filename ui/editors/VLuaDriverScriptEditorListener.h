#pragma once

#include <juce_core/juce_core.h>

/**
    What the Lua script editor asks of the panel that hosts it while a driver runs
    for testing: restart the running driver with an edited script, and empty the
    running driver's console. Called on the message thread, the last added listener
    first; a listener may remove itself during the call.
*/
class VLuaDriverScriptEditorListener
{
public:
    virtual ~VLuaDriverScriptEditorListener() = default;

    /** "Apply Script" with an edit pending: the whole text of the script view. */
    virtual void VapplyScriptHandler (const juce::String& script) = 0;
    /** "Clear" while online. */
    virtual void VclearConsoleHandler() = 0;
};
