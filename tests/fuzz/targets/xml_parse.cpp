// Any XML file the application reads: the bytes as a file on disk, read through the
// header reader every loader starts with.
#include "fuzz/VFuzzTarget.h"

#include "core/VXmlEnvelope.h"

VFUZZ_TARGET (xml_parse) (const uint8_t* data, size_t size)
{
    const auto file = VFuzzTargets::VwriteScratchFile ("input.xml", data, size);

    juce::String appName, appVersion, luaVersion;
    int oemID = 0;
    const int type = VUtility::VreadXMLFileHeader (file, appName, appVersion, oemID);
    const int luaType = VUtility::VreadLuaDriverFileHeader (file, luaVersion);

    // Both readers see the same header.
    VFUZZ_CHECK (type == luaType);
    return 0;
}
