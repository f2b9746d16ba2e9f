#pragma once

#include <juce_core/juce_core.h>

class VDSPGenericParameterID;

/**
    How Lua driver processors and their manager report to the application: a script
    sets or asks for the value of one of its driver's user-interface objects, or a
    processor's console text changed.

    Called on the thread that runs the script, under that processor's lock; a
    listener must not wait for another thread that may need the same processor.
*/
class VLuaDeviceDriverListener
{
public:
    virtual ~VLuaDeviceDriverListener() = default;

    /** A script set the value of a driver object; `create` asks the listener to create
        what it needs when nothing exists yet for the identifier. */
    virtual void VLuaDeviceDriverDataUpdated (VDSPGenericParameterID* identifier, const juce::var& value,
                                              bool create) = 0;

    /** A script asks for the current value of a driver object; the listener fills it. */
    virtual void VLuaDeviceDriverDataGetState (VDSPGenericParameterID* identifier, juce::var& value) = 0;

    /** A processor's console changed; the argument is its whole current text. */
    virtual void VLuaDeviceDriverConsoleUpdated (const juce::String& consoleText) = 0;
};
