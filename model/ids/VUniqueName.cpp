/*
 * Holds a set of names as 64-bit keys and proposes free variants of a taken name by counting up
 * the number at its end. Adding, finding and removing all build the key the same way, so they
 * agree on which names are equal. The proposing methods only read the set: an answer is not
 * reserved until it is passed to VaddName.
 */
#include "model/ids/VUniqueName.h"

#include "core/VChecksum.h"
#include "core/VLog.h"

int64_t VUniqueName::VgetNameKey (const juce::String& name)
{
    return VUtility::VgetStringHash64 (name.toLowerCase());
}

bool VUniqueName::VaddName (const juce::String& name)
{
    if (keys.insert (VgetNameKey (name)).second)
        return true;

    VUtility::VlogMessageString (1, "VUniqueName::VaddName: Duplicate name already exists Name=\""
                                        + name + "\"");
    return false;
}

bool VUniqueName::VhasName (const juce::String& name) const
{
    return keys.find (VgetNameKey (name)) != keys.end();
}

bool VUniqueName::VremoveName (const juce::String& name)
{
    return keys.erase (VgetNameKey (name)) > 0;
}

juce::String VUniqueName::VgetNextName (const juce::String& name) const
{
    if (! VhasName (name))
        return name;

    const int length = name.length();
    int digitsStart = length;
    while (digitsStart > 0 && juce::CharacterFunctions::isDigit (name[digitsStart - 1]))
        --digitsStart;

    const int digitCount = length - digitsStart;

    // A run too long for a number is not counted on: the name simply gets "-1".
    if (digitCount > 18)
        return name + "-1";

    // At most 18 digits get here, so both the value and value + 1 fit into 64 bits.
    const int64_t value = digitCount > 0 ? name.substring (digitsStart).getLargeIntValue() : 0;

    // Zero is counted on only when a real 0 ends the name: "Gain-0" becomes "Gain-1", as does
    // plain "Gain".
    if (value == 0 && (length == 0 || name[length - 1] != '0'))
        return name + "-1";

    // Cut the plain decimal text of the value (no sign, no leading zeros) off the end.
    const juce::String valueText (value);
    // "Gain_9" leaves "Gain_" and gives "Gain_10". "Gain-007" loses only its "7", so the prefix
    // ends in 0, not a separator, and the answer is "Gain-007-1".
    const auto prefix = name.dropLastCharacters (valueText.length());
    const auto last = prefix.getLastCharacter();
    if (last == '_' || last == '-' || last == ' ')
        return prefix + juce::String (value + 1);

    return name + "-1";
}

juce::String VUniqueName::VgetFreeName (const juce::String& name) const
{
    auto candidate = name;
    // With "Gain" and "Gain-1" held, "Gain" steps through "Gain-1" to "Gain-2".
    while (VhasName (candidate))
        candidate = VgetNextName (candidate);
    return candidate;
}
