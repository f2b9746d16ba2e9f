/*
 * Holds the texts of the main component's commands in one constant array and answers two questions
 * from it: which command IDs exist, and which row belongs to an ID. The recent-file commands are a
 * range of IDs with a single row, so both functions treat that range specially: listing expands
 * the row into the range, and finding folds the range back onto the row. A change to the range in
 * Console therefore reaches both without a change to the array.
 */
#include "app/VConsoleCommandTable.h"
#include "app/Console.h"

namespace
{
// Row order is listing order. Each ID must stand only once, because the search stops at the first
// match. A null description is allowed, as in the firmware recovery rows; a null short name would
// leave nothing to show in its place.
const VConsoleCommandRow commandRows[] = {
    { 0x2000, "Create a project", "Create New Project File", "File" },
    { 0x2001, "Open a Project", "Open Project File", "File" },
    { 0x2002, "Open a Recent Project", "Open Recent Project File", "File" },
    { 0x2021, "Save a project", "Save Project File", "File" },
    { 0x2022, "Save a Project as..", "Save Project File As", "File" },
    { 0x2023, "Close a Project", "Close Project File", "File" },
    { 0x2025, "Exit", "Exit Application", "File" },
    { 0x2040, "Preferences ...", "System Preferences", "Settings" },
    { 0x2050, "Set Project Information ...", "Set Project Info", "Project" },
    { 0x2051, "Project Password ...", "Project Password", "Project" },
    { 0x2052, "Manage Project Presets ...", "Manage Project Presets", "Project" },
    { 0x2053, "Manage Project 3rd Party Control Elements ...", "Manage Project 3rd Party Control Elements", "Project" },
    { 0x2054, "Print Project", "Print Project", "Project" },
    { 0x2055, "Print Bill Of Material", "Print Bill Of Material", "Project" },
    { 0x2056, "Backup Project to Site Manager ...", "Backup Project to Site Manager", "Project" },
    { 0x2060, "Boreline USB firmware recovery", nullptr, "Device Management" },
    { 0x2061, "Boreline USB firmware diagnostic", nullptr, "Device Management" },
    { 0x2062, "Marwen USB Main board firmware recovery", nullptr, "Device Management" },
    { 0x2063, "Marwen USB CPU board firmware recovery", nullptr, "Device Management" },
    { 0x2064, "Marwen USB Logic board firmware recovery", nullptr, "Device Management" },
    { 0x2065, "Marwen USB Front Panel firmware recovery", nullptr, "Device Management" },
    { 0x2066, "Dorin firmware recovery", nullptr, "Device Management" },
    { 0x2067, "Zuv BT firmware recovery", nullptr, "Device Management" },
    { 0x2068, "Zuv USB firmware recovery", nullptr, "Device Management" },
    { 0x2069, "Zuv XLR firmware recovery", nullptr, "Device Management" },
    { 0x206A, "Tovil Amp firmware recovery", "Tovil Amp recovery", "Device Management" },
    { 0x206B, "Marwen recovery boot", nullptr, "Device Management" },
    { 0x206C, "Marwen quick diagnostic boot", nullptr, "Device Management" },
    { 0x206D, "Marwen full diagnostic boot", nullptr, "Device Management" },
    { 0x206E, "Device firmware upgrade manager", nullptr, "Device Management" },
    { 0x206F, "Network View", "Network View", "View" },
    { 0x2070, "Dante View", "Dante View", "View" },
    { 0x2071, "Project View", "Project View", "View" },
    { 0x2110, "Lua Editor", "Lua Editor", "Builder" },
    { 0x2120, "Monitor", "Monitor", "Troubshooting" },
    { 0x2121, "Capture", "Capture", "Troubshooting" },
    { 0x2122, "Lua Debug", "Lua Debug", "Troubshooting" },
    { 0x2130, "About", "About", "Abort" },
    { 0x2140, "Help Marwen", "Help Marwen", "Help" },
    { 0x2142, "Help Boreline", "Help Boreline", "Help" },
    { 0x2144, "Update Help File", "Update Help File", "Help" },
};
} // namespace

namespace VConsoleCommandTable
{
// Appends to the array and does not clear it, so entries the caller already has stay in front.
void VlistAll (juce::Array<juce::CommandID>& commands)
{
    // The 41 rows give 50 IDs, since the ten recent-file commands have one row between them.
    for (auto& row : commandRows)
    {
        // The shared row adds its own ID here, so the loop below starts one higher and the first
        // recent-file command is not listed twice.
        commands.add (row.id);
        if (row.id == Console::cmdOpenRecentFirst)
            for (int id = Console::cmdOpenRecentFirst + 1; id <= Console::cmdOpenRecentLast; ++id)
                commands.add (id);
    }
}

// The result points into the constant array: it stays valid for the whole run and the caller must
// not delete it.
const VConsoleCommandRow* Vfind (int commandID)
{
    // With the first recent-file command at 0x2002 and ten in all, 0x2005 is looked up as 0x2002.
    // The row found then carries the first command's ID, so a caller that needs the one it asked
    // for must keep it.
    if (commandID >= Console::cmdOpenRecentFirst && commandID <= Console::cmdOpenRecentLast)
        commandID = Console::cmdOpenRecentFirst;
    for (auto& row : commandRows)
        if (row.id == commandID)
            return &row;
    // Reached for an ID without a row, such as 0x2024, so callers must test the result before
    // reading its texts.
    return nullptr;
}
} // namespace VConsoleCommandTable
