// Any XML file the application reads: the bytes through the one XML reader (as bytes
// and as a file) and through the header readers every loader starts with. A document
// it accepts, written out again as JUCE writes it, must be accepted again and give
// the same elements: a file the application saved must never become unreadable.
#include "fuzz/VFuzzTarget.h"

#include "core/VXmlEnvelope.h"
#include "core/VXmlReader.h"

namespace
{
bool sameResult (const juce::XmlElement* a, const juce::XmlElement* b)
{
    return a == nullptr ? b == nullptr : b != nullptr && a->isEquivalentTo (b, false);
}
} // namespace

VFUZZ_TARGET (xml_parse) (const uint8_t* data, size_t size)
{
    const auto file = VFuzzTargets::VwriteScratchFile ("input.xml", data, size);

    juce::String appName, appVersion, luaVersion;
    int oemID = 0;
    const int type = VUtility::VreadXMLFileHeader (file, appName, appVersion, oemID);
    VFUZZ_CHECK (VUtility::VreadLuaDriverFileHeader (file, luaVersion) == type);

    const auto fromBytes = VUtility::VparseXml (juce::MemoryBlock (data, size));
    const auto fromFile = VUtility::VparseXmlFile (file);
    VFUZZ_CHECK (sameResult (fromBytes.get(), fromFile.get()));
    if (fromBytes == nullptr)
        return 0;

    const auto written = fromBytes->toString();
    juce::String reason;
    const auto reread = VUtility::VparseXml (written, &reason);
    if (reread == nullptr)
        VFuzzTargets::Vfail (("the written document is refused: " + reason).toRawUTF8(), __FILE__, __LINE__);
    VFUZZ_CHECK (sameResult (fromBytes.get(), reread.get()));
    return 0;
}
