#include "core/VXmlEnvelope.h"

#include "core/VLog.h"
#include "core/VVersion.h"
#include "core/VXmlReader.h"

#include <cstring>

namespace VUtility
{
bool VwriteToStream (juce::OutputStream& stream, const juce::String& text)
{
    // The bytes the text holds, counted as stored: a count made by decoding them
    // (getNumBytesAsUTF8) is shorter for a non-shortest form and would cut the tail.
    const auto* raw = text.toRawUTF8();
    const auto bytes = std::strlen (raw);
    if (bytes == 0)
        return true;
    return stream.write (raw, bytes);
}

juce::String VescapeXMLString (const juce::String& text)
{
    return text.replace ("&", "&amp;")
        .replace ("\"", "&quot;")
        .replace ("'", "&apos;")
        .replace ("<", "&lt;")
        .replace (">", "&gt;");
}

bool VwriteXMLHeader (juce::OutputStream& stream, int xmlType)
{
    juce::String header;
    header << xmlDeclaration
           << "\n<PELORA>"
           << "\n<PELORA_HEADER XML_TYPE=\"" << xmlType
           << "\" XML_CONSOLE_APP=\"" << xmlConsoleApp
           << "\" XML_APP_VERSION=\"" << VVersion::applicationVersion
           << "\" XML_OEM_ID=\"" << VVersion::editionIndex
           << "\">\n</PELORA_HEADER>";
    return VwriteToStream (stream, header);
}

bool VwriteXMLFooter (juce::OutputStream& stream)
{
    return VwriteToStream (stream, "\n</PELORA>\n");
}

int VreadXMLFileHeader (const juce::File& file, juce::String& appName, juce::String& appVersion, int& oemID)
{
    appName.clear();
    appVersion.clear();
    oemID = 0;
    if (! file.existsAsFile())
        return 0;

    auto root = VparseXmlFile (file);
    if (root == nullptr || ! root->hasTagName ("PELORA"))
        return 0;
    auto* header = root->getChildByName ("PELORA_HEADER");
    if (header == nullptr)
        return 0;

    appName = header->getStringAttribute ("XML_CONSOLE_APP");
    appVersion = header->getStringAttribute ("XML_APP_VERSION");
    oemID = header->getIntAttribute ("XML_OEM_ID");
    if (appName.isNotEmpty() && appName != "MarwenConsole" && appName != "BorConsole")
        return 99;
    return header->getIntAttribute ("XML_TYPE");
}

int VreadXMLFileHeader (const juce::File& file)
{
    juce::String name, version;
    int oem = 0;
    return VreadXMLFileHeader (file, name, version, oem);
}

int VreadLuaDriverFileHeader (const juce::File& file, juce::String& luaVersion)
{
    luaVersion.clear();
    const int type = VreadXMLFileHeader (file);
    if (type == 0)
        return 0;
    if (auto root = VparseXmlFile (file))
        if (auto* header = root->getChildByName ("PELORA_HEADER"))
            luaVersion = header->getStringAttribute ("XML_LUA_VERSION");
    return type;
}

bool VwriteFileThroughTemp (const juce::File& target, const std::function<bool (juce::OutputStream&)>& writer)
{
    const auto temp = target.getSiblingFile ("temp_" + target.getFileName());
    temp.deleteFile();
    bool ok = false;
    {
        juce::FileOutputStream out (temp);
        if (out.openedOk())
        {
            ok = writer (out);
            out.flush();
            ok = ok && out.getStatus().wasOk();
        }
    }
    if (ok && temp.moveFileTo (target))
        return true;

    temp.deleteFile();
    VlogMessageString (1, "VUtility::VwriteFileThroughTemp: Cannot write file " + target.getFullPathName());
    return false;
}

bool VwriteDataToFile (const juce::File& target, const void* data, size_t size)
{
    return VwriteFileThroughTemp (target, [&] (juce::OutputStream& out)
                                  { return size == 0 || out.write (data, size); });
}
} // namespace VUtility
