#pragma once

#include <juce_core/juce_core.h>

/**
    The named text values Lua module scripts keep between runs and between sessions:
    two parallel lists, names and values, in insertion order, names unique (exact
    comparison). Every change rewrites the file:

        the common envelope (XML type 4), then per entry, in order,
        "\n<PARAM  NAME=\"name\" VALUE=\"value\"></PARAM>" (both escaped), then the end tag

    through a temporary file renamed onto the target, so a failed write leaves the old
    file and no temporary file stays. The file is read back by `VloadFile` (the shared
    store does so at first use); a missing or unreadable file gives an empty store and
    a log line.

    No lock: the Lua modules that use the shared store run one at a time.
*/
class VCTLLuaParameterStore
{
public:
    static constexpr const char* fileName = "LuaParameter.xml";
    static constexpr int xmlType = 4;
    /** What the store keeps at most: scripts choose what they save, and every save
        rewrites the whole file. More entries than any script keeps, and names, values
        and their sum (in characters) far beyond any setting. A save past one of them
        is refused; a file holding more is read up to them. */
    static constexpr int maxEntries = 1000;
    static constexpr int maxNameLength = 1024;
    static constexpr int maxValueLength = 64 * 1024;
    static constexpr int maxStoredCharacters = 1024 * 1024;

    /** A store written to `file` (empty: "LuaParameter.xml" in the data folder). */
    explicit VCTLLuaParameterStore (juce::File file = {});

    /** Replaces the entries with the file's `PARAM` entries, in order (a later equal
        name replaces the earlier value in place). False, with an empty store and a
        log line, when the file is missing or cannot be read. */
    bool VloadFile();

    /** Appends a new name or replaces an existing name's value, then writes the file.
        False for an empty name, or one or a value beyond the limits, or an entry the
        store has no room for (nothing changes, with a log line), or when the write fails
        (the store keeps the change). */
    bool VsaveValue (const juce::String& name, const juce::String& value);
    /** The stored value; empty when the name is empty or not stored. */
    juce::String VloadValue (const juce::String& name) const;
    /** Removes the entry, then writes the file. False for an empty or unknown name
        (nothing changes, the file is left as it is) or when the write fails. */
    bool VclearValue (const juce::String& name);

    int VgetSize() const noexcept                       { return names.size(); }
    /** Characters of every name and value together. */
    int VgetStoredCharacters() const noexcept           { return storedCharacters; }
    const juce::StringArray& VgetNames() const noexcept { return names; }
    const juce::StringArray& VgetValues() const noexcept { return values; }
    const juce::File& VgetFile() const noexcept         { return file; }

    /** Writes the whole store to the file. */
    bool VwriteFile() const;
    /** The text the file holds for the current entries. */
    bool VwriteTo (juce::OutputStream& stream) const;

private:
    /** Whether an entry of these lengths fits in place of one holding `replaced`
        characters (0 for a new entry); logs why not. */
    bool vhasRoomFor (int nameLength, int valueLength, int replaced, bool adding, const char* where) const;

    juce::File file;
    juce::StringArray names, values;
    int storedCharacters = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VCTLLuaParameterStore)
};
