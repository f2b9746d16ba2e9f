#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One row of the main component's command table: its ID and the texts the command
    manager shows (a missing description is the short name). */
struct VConsoleCommandRow
{
    int id;
    const char* shortName;
    const char* description;
    const char* category;
};

/**
    The data of the main component's command table, in the order the commands are
    listed; the ten recent-file commands share the row of the first. The main
    component answers the command manager from it. Read-only.
*/
namespace VConsoleCommandTable
{
/** Every command ID in the table's order, the recent-file commands after the first. */
void VlistAll (juce::Array<juce::CommandID>& commands);
/** The row of a command (a recent-file command finds the shared row), else null. */
const VConsoleCommandRow* Vfind (int commandID);
} // namespace VConsoleCommandTable
