/*
 * Turns stored panel descriptions into child pages of a device. The read functions locate a file
 * or built-in resource, check what they found and hand back parsed XML; VaddPages then makes one
 * page object per element and passes it to the device. VacceptPageChild is the matching filter for
 * children on their way into such a device. VaddFirstPage serves a new device, for which there is
 * no XML to load.
 */
#include "model/devices/frame/VDevicePanelPages.h"

#include "core/VEmbeddedResources.h"
#include "core/VFileUtil.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "core/VXmlEnvelope.h"
#include "core/VXmlReader.h"
#include "model/connectivity/VNamedComponent.h"
#include "model/containers/VBaseContainer.h"
#include "model/devices/frame/VControlPanelPage.h"
#include "model/object/VBaseObject.h"

namespace VDevicePanelPages
{
juce::File VgetScreenFile (const juce::String& childName)
{
    // The name comes from a definition, which a user or a driver file may have
    // written: it must not lead out of the folder.
    if (! VUtility::VisPlainFileName (childName))
        return {};
    return juce::File (VSystemSettings::get().VgetApplicationDataPath() + "/" + screenFolderName + "/" + childName);
}

std::unique_ptr<juce::XmlElement> VreadScreenFile (const juce::String& childName, bool resourceFirst)
{
    const auto file = VgetScreenFile (childName);
    if (file == juce::File())
        return nullptr;

    if (resourceFirst)
    {
        int size = 0;
        const auto resourceName = VUtility::VconvertToResourceName (childName);
        // Once a resource is found, its parse result is final: the file on disk is not tried after
        // it, and the type check below applies to files only.
        if (VUtility::VgetEmbeddedResource (resourceName.toRawUTF8(), size) != nullptr)
            return VUtility::VparseXml (VUtility::VgetEmbeddedResourceData (resourceName));
    }

    if (! file.existsAsFile() || VUtility::VreadXMLFileHeader (file) != screenFileType)
        return nullptr;
    return VUtility::VparseXmlFile (file);
}

juce::Array<const juce::XmlElement*> VreadDriverPanels (const juce::File& file, std::unique_ptr<juce::XmlElement>& root)
{
    juce::Array<const juce::XmlElement*> panels;
    // This frees the tree of an earlier call, so panel pointers taken from that tree are invalid
    // from here on.
    root.reset();
    if (! file.existsAsFile() || VUtility::VreadXMLFileHeader (file) != driverFileType)
        return panels;
    root = VUtility::VparseXmlFile (file);
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("PELORA"))
        return panels;

    auto childrenNamed = [] (const juce::XmlElement& parent, const char* tag)
    {
        juce::Array<const juce::XmlElement*> found;
        // Only direct children are compared, so a panel element nested at another depth is not
        // collected. Tag case does not matter.
        for (auto* child : parent.getChildIterator())
            if (child->getTagName().equalsIgnoreCase (tag))
                found.add (child);
        return found;
    };
    for (auto* library : childrenNamed (*root, "LIBRARY"))
        for (auto* driver : childrenNamed (*library, "LUA_INTERFACE_DEF"))
            panels.addArray (childrenNamed (*driver, "LUA_PANEL"));
    return panels;
}

bool VisPanelPage (const VBaseObject* object)
{
    return object != nullptr && object->VgetObjectTypeID() == pageTypeID
        && dynamic_cast<const VControlPanelPage*> (object) != nullptr;
}

bool VacceptPageChild (VBaseObject* child, const char* className)
{
    if (child == nullptr || VisPanelPage (child))
        return true;
    VUtility::VlogMessageString (1, juce::String (className) + "::VaddChild: Child of type " + juce::String (child->VgetObjectTypeID())
                                        + " is not a panel page. Dropped");
    // An object that the undo history holds must stay alive and is only refused. After a false
    // result the caller must not use the pointer, since it may be gone.
    if (! child->VisHeldByUndo())
        delete child;
    return false;
}

bool VaddPages (VBaseContainer& device, VBaseObject* parent, const juce::Array<const juce::XmlElement*>& elements,
                const char* errorText, VBaseObject*& lastAdded)
{
    lastAdded = nullptr;
    for (auto* element : elements)
    {
        // The smart pointer owns the page until it has loaded, so a failing page is freed on
        // return. With three elements of which the second fails, the first stays in the device,
        // lastAdded points to it and the third is not built.
        std::unique_ptr<VBaseObject> page (VBaseObject::VcreateObject (pageTypeID, parent, nullptr));
        if (page == nullptr || ! page->VloadXML (*element))
        {
            VUtility::VlogMessage (1, errorText);
            return false;
        }
        lastAdded = page.get();
        device.VaddChild (page.release());
    }
    return true;
}
} // namespace VDevicePanelPages

bool VDevicePanelPages::VaddFirstPage (VBaseContainer& device, VBaseObject* parent, int32_t pageType,
                                       const juce::String& errorText)
{
    auto* page = VBaseObject::VcreateObject (pageType, parent, nullptr);
    if (page == nullptr)
    {
        VUtility::VlogMessageString (1, errorText);
        return false;
    }
    // A page type without the named-component face is still added, just without a name.
    if (auto* named = dynamic_cast<VNamedComponent*> (page))
        named->VsetName ("Page 1");
    device.VaddChild (page);
    return true;
}
