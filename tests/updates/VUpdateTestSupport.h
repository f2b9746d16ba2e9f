#pragma once

#include "peers/VFakeHttpServer.h"

#include <juce_core/juce_core.h>
#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

/** Helpers of the update service tests. */
namespace VUpdateTestSupport
{
/** A zip archive in memory holding the named texts. */
inline std::string VmakeZip (const std::vector<std::pair<std::string, std::string>>& entries)
{
    juce::ZipFile::Builder builder;
    for (const auto& e : entries)
        builder.addEntry (new juce::MemoryInputStream (e.second.data(), e.second.size(), true),
                          9, juce::String (e.first), juce::Time::getCurrentTime());
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

inline std::string VreadFile (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

/** The names of the files (not folders) directly in a folder, sorted. */
inline std::vector<std::string> VlistFiles (const juce::File& folder)
{
    std::vector<std::string> names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
        names.push_back (f.getFileName().toStdString());
    std::sort (names.begin(), names.end());
    return names;
}
} // namespace VUpdateTestSupport
