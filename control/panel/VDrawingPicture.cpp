/*
 * Moves a picture between its name, its bytes, the project XML and the panel's image list. The
 * pending mark steers the lookup: reading XML clears it, while `Vload` passes it on with the name
 * and clears it on success.
 */
#include "control/panel/VDrawingPicture.h"

#include "compiler/data/VBorelinePanelImageConfig.h"
#include "core/VEmbeddedResources.h"
#include "core/VLog.h"
#include "core/VPictureFile.h"
#include "model/object/VXmlAttribute.h"
#include "texts/VTextTables.h"

namespace
{
constexpr int emptyImageMessage = 84;
} // namespace

void VDrawingPicture::Vreset()
{
    name.clear();
    systemImage = true;
    loadPending = false;
}

void VDrawingPicture::VreadXML (const juce::XmlElement& element, const char* owner)
{
    name = element.getStringAttribute ("IMAGE");
    // A name from a file was not entered here: it never leads outside the data folder.
    loadPending = false;
    // Without the attribute the bytes held before the call stay in place.
    if (element.hasAttribute ("IMAGE_DATA"))
    {
        juce::MemoryBlock decoded;
        juce::String reason;
        if (VUtility::VdecodeBase64Block (element.getStringAttribute ("IMAGE_DATA"), decoded, &reason))
            data = std::move (decoded);
        else
            VUtility::VlogMessageString (2, juce::String (owner) + "->VloadXMLAttribute: IMAGE_DATA refused, " + reason);
    }
    systemImage = VXmlAttribute::VreadFlag (element, "SYS");
}

bool VDrawingPicture::VwriteXML (juce::OutputStream& stream) const
{
    using A = VXmlAttribute;
    if (name.isNotEmpty() && ! A::VwriteEscaped (stream, "IMAGE", name))
        return false;
    // An embedded picture is compiled in; its bytes are not kept with the project.
    int size = 0;
    // Only whether a resource was found matters; `size` is there for the call and is not used. An
    // empty name is never looked up.
    const bool embedded = name.isNotEmpty() && VUtility::VgetEmbeddedResource (name.toRawUTF8(), size) != nullptr;
    if (! embedded && ! data.isEmpty() && ! A::Vwrite (stream, "IMAGE_DATA", data.toBase64Encoding()))
        return false;
    return ! systemImage || A::Vwrite (stream, "SYS", "TRUE");
}

bool VDrawingPicture::Vload (juce::String& message)
{
    // Read into a local block first, so a failed read cannot disturb the bytes already held.
    juce::MemoryBlock bytes;
    if (! VUtility::VreadPictureFile (name, loadPending, bytes, message))
        return false;
    data = std::move (bytes);
    loadPending = false;
    return true;
}

bool VDrawingPicture::VreadFile (const juce::String& path, juce::String& message)
{
    return VUtility::VreadPictureFilePath (path, data, message);
}

void VDrawingPicture::Vregister (VBorelinePanelImageConfig& images, int32_t& warning, juce::String& report)
{
    if (name.isEmpty() || ! data.isEmpty())
    {
        // The list's name replaces the old one for good: a later save or web export writes this
        // name.
        name = images.VaddPanelImage (data);
        systemImage = true;
        return;
    }
    // A warning level that is already set is left alone, so this case never lowers it.
    if (warning == 0)
        warning = 1;
    report << VUtility::VgetMessageText (emptyImageMessage) << name << "\n";
}
