/*
 * Resolves links with realpath and decides whether a file lies inside a folder by comparing the
 * resolved paths.
 */
#include "core/VRealPath.h"

#include <climits>
#include <cstdlib>

namespace VUtility
{
juce::String VgetRealPath (const juce::File& item)
{
    char buffer[PATH_MAX];
    if (item == juce::File() || ::realpath (item.getFullPathName().toRawUTF8(), buffer) == nullptr)
        return {};
    return juce::String::fromUTF8 (buffer);
}

bool VisInsideRealFolder (const juce::File& file, const juce::File& folder)
{
    const auto root = VgetRealPath (folder);
    const auto parent = VgetRealPath (file.getParentDirectory());
    if (root.isEmpty() || parent.isEmpty())
        return false;
    // The added slash keeps "/data/ab" from passing as inside "/data/a"; the root "/" already ends
    // with one.
    return parent == root || parent.startsWith (root.endsWithChar ('/') ? root : root + "/");
}
} // namespace VUtility
