#pragma once

#include "core/VXmlEnvelope.h"

#include <juce_core/juce_core.h>

/**
    Files a test lays out for the code under test, written the way the program writes
    its own: through a temporary file renamed into place, readable by the owner only,
    never by deleting the target first. Text keeps the line ends a text file written
    with JUCE's defaults has (CR LF), so what the code reads back is unchanged.
*/
namespace VTestFiles
{
    inline bool Vwrite (const juce::File& file, const void* data, size_t size)
    {
        return VUtility::VwriteDataToFile (file, data, size, VUtility::VFileAccess::ownerOnly);
    }

    inline bool VwriteText (const juce::File& file, const juce::String& text, const char* lineEnds = "\r\n")
    {
        juce::MemoryOutputStream bytes;
        bytes.writeText (text, false, false, lineEnds);
        return Vwrite (file, bytes.getData(), bytes.getDataSize());
    }

    inline bool Vcopy (const juce::File& source, const juce::File& target)
    {
        juce::MemoryBlock bytes;
        return source.loadFileAsData (bytes) && Vwrite (target, bytes.getData(), bytes.getSize());
    }
}
