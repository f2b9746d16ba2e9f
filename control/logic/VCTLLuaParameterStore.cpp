/*
 * Keeps named text values in memory and mirrors them to an XML file. Two parallel arrays hold
 * names and values, so an index found in one is used in the other, and a running character count
 * lets the size limits be checked without adding up the texts. The constructor only picks the
 * path, so VloadFile has to run before the first change: saving or clearing a value rewrites the
 * whole file from memory, and entries not yet loaded would be lost.
 */
#include "control/logic/VCTLLuaParameterStore.h"

#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "core/VXmlEnvelope.h"
#include "core/VXmlReader.h"

#include <map>

VCTLLuaParameterStore::VCTLLuaParameterStore (juce::File fileToUse)
    : file (fileToUse == juce::File() ? VSystemSettings::get().VgetApplicationDataFolder().getChildFile (fileName)
                                      : std::move (fileToUse))
{
}

// Checks the limits before a change; the caller updates the count itself afterwards. The old
// value's length is subtracted and the name counts only when adding: with 100 characters stored,
// replacing a value of 10 by one of 25 is tested as 115, while adding a 5-character name with that
// value is tested as 130.
bool VCTLLuaParameterStore::vhasRoomFor (int nameLength, int valueLength, int replaced, bool adding,
                                         const char* where) const
{
    const char* reason = nullptr;
    if (nameLength > maxNameLength)
        reason = "name too long";
    else if (valueLength > maxValueLength)
        reason = "value too long";
    else if (adding && names.size() >= maxEntries)
        reason = "too many parameters";
    else if (storedCharacters - replaced + (adding ? nameLength : 0) + valueLength > maxStoredCharacters)
        reason = "too much stored text";
    if (reason == nullptr)
        return true;
    VUtility::VlogMessageString (1, juce::String ("VCTLLuaParameterStore::") + where + ": Refused, " + reason);
    return false;
}

// Memory is emptied before the file is looked at, so a false result leaves an empty store rather
// than the previous entries.
bool VCTLLuaParameterStore::VloadFile()
{
    names.clear();
    values.clear();
    storedCharacters = 0;

    if (! file.existsAsFile())
    {
        VUtility::VlogMessageString (3, "VCTLLuaParameterStore::VloadFile: No stored Lua parameters, starting empty: "
                                            + file.getFullPathName());
        return false;
    }

    juce::String reason;
    auto root = VUtility::VparseXmlFile (file, &reason);
    if (root == nullptr || ! root->hasTagName ("PELORA"))
    {
        VUtility::VlogMessageString (1, "VCTLLuaParameterStore::VloadFile: Cannot read the stored Lua parameters, starting empty: "
                                            + file.getFullPathName() + (reason.isNotEmpty() ? " : " + reason : juce::String()));
        return false;
    }

    // A file may repeat a few names any number of times: each is found by the map,
    // not by a search of every name.
    std::map<juce::String, int> indexOfName;
    for (auto* entry : root->getChildWithTagNameIterator ("PARAM"))
    {
        const auto name = entry->getStringAttribute ("NAME");
        if (name.isEmpty())
            continue;
        const auto value = entry->getStringAttribute ("VALUE");
        const auto found = indexOfName.find (name);
        // For a repeated name the last value that fits wins; a refused one leaves the earlier
        // value in place.
        if (found != indexOfName.end())
        {
            const int index = found->second;
            if (vhasRoomFor (name.length(), value.length(), values[index].length(), false, "VloadFile"))
            {
                storedCharacters += value.length() - values[index].length();
                values.set (index, value);
            }
            continue;
        }
        // Tested ahead of the general check so that a full store ends the loop with one message
        // instead of logging a refusal for each further entry.
        if (names.size() >= maxEntries)
        {
            VUtility::VlogMessageString (1, "VCTLLuaParameterStore::VloadFile: Too many stored Lua parameters, the rest is ignored");
            break;
        }
        if (! vhasRoomFor (name.length(), value.length(), 0, true, "VloadFile"))
            continue;
        // The size is taken before the name is added, which makes it the index the new entry will
        // get.
        indexOfName.emplace (name, names.size());
        names.add (name);
        values.add (value);
        storedCharacters += name.length() + value.length();
    }
    return true;
}

// False means an empty name, a refused size or a failed write; in the last case the new value is
// already in memory.
bool VCTLLuaParameterStore::VsaveValue (const juce::String& name, const juce::String& value)
{
    if (name.isEmpty())
        return false;
    const int nameLength = name.length(), valueLength = value.length();
    const auto index = names.indexOf (name);
    if (index >= 0)
    {
        const int replaced = values[index].length();
        if (! vhasRoomFor (nameLength, valueLength, replaced, false, "VsaveValue"))
            return false;
        storedCharacters += valueLength - replaced;
        values.set (index, value);
    }
    else
    {
        if (! vhasRoomFor (nameLength, valueLength, 0, true, "VsaveValue"))
            return false;
        names.add (name);
        values.add (value);
        storedCharacters += nameLength + valueLength;
    }
    return VwriteFile();
}

// An unknown name gives an empty string, just as a stored empty value does.
juce::String VCTLLuaParameterStore::VloadValue (const juce::String& name) const
{
    if (name.isEmpty())
        return {};
    const auto index = names.indexOf (name);
    return index >= 0 ? values[index] : juce::String();
}

bool VCTLLuaParameterStore::VclearValue (const juce::String& name)
{
    if (name.isEmpty())
        return false;
    const auto index = names.indexOf (name);
    if (index < 0)
        return false;
    // The lengths must be subtracted while the entry still exists, since both removals shift later
    // entries down.
    storedCharacters -= names[index].length() + values[index].length();
    names.remove (index);
    values.remove (index);
    return VwriteFile();
}

bool VCTLLuaParameterStore::VwriteFile() const
{
    if (! file.getParentDirectory().createDirectory())
    {
        VUtility::VlogMessageString (1, "VCTLLuaParameterStore::VwriteFile: Cannot create the folder of " + file.getFullPathName());
        return false;
    }
    return VUtility::VwriteFileThroughTemp (file, [this] (juce::OutputStream& stream) { return VwriteTo (stream); });
}

bool VCTLLuaParameterStore::VwriteTo (juce::OutputStream& stream) const
{
    if (! VUtility::VwriteXMLHeader (stream, xmlType))
        return false;
    for (int i = 0; i < names.size(); ++i)
    {
        // Both texts are escaped because a quote or angle bracket in them would otherwise break
        // the attribute.
        const auto line = "\n<PARAM  NAME=\"" + VUtility::VescapeXMLString (names[i]) + "\" VALUE=\""
                        + VUtility::VescapeXMLString (values[i]) + "\"></PARAM>";
        if (! VUtility::VwriteToStream (stream, line))
            return false;
    }
    return VUtility::VwriteXMLFooter (stream);
}
