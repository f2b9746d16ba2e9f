/*
 * Builds a card-based device whose pages come from a screen file named by its definition.
 * VcreateDefaultChild reads that file, picks out the panel elements and passes them on to be added
 * as pages, while VaddChild filters what may become a child.
 */
#include "model/devices/thirdparty/VGenericDevice.h"

#include "core/VXmlEnvelope.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/devices/frame/VDevicePanelPages.h"

VGenericDevice::VGenericDevice (VPhysicalDeviceFace* physicalDevice)
    : VMarwenBaseDevice (physicalDevice)
{
    vsetDefaultSize (250, 120);
    VsetSize (250, 120);
    vsetAcceptedChildElementNames ({ "MARWEN_PANEL" });
}

VGenericDevice::~VGenericDevice() = default;

bool VGenericDevice::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    return VUtility::VwriteToStream (stream, "\n<GENERIC_DEVICE")
        && VCardConnectivityComponent::VsaveXML (stream, mode, contextA, contextB)
        && VUtility::VwriteToStream (stream, "\n</GENERIC_DEVICE>");
}

bool VGenericDevice::VcreateObjectControlPanel (VBaseObject*, juce::Array<VBaseObject*>&, juce::StringArray&)
{
    return true;
}

bool VGenericDevice::VcreateDefaultChild()
{
    auto* definition = VgetMarwenDefinition();
    if (definition == nullptr || definition->VgetChildTemplate().isEmpty())
        return false;

    auto root = VDevicePanelPages::VreadScreenFile (definition->VgetChildTemplate(), false);
    if (root == nullptr)
        return false;

    // These pointers refer into the tree held by root, so root has to stay alive until VaddPages
    // has finished with them.
    juce::Array<const juce::XmlElement*> panels;
    for (auto* child : root->getChildIterator())
        if (child->getTagName().equalsIgnoreCase ("MARWEN_PANEL"))
            panels.add (child);
    VBaseObject* lastAdded = nullptr;
    VDevicePanelPages::VaddPages (*this, this, panels, "VGenericDevice::VcreateDefaultChild: Error loading panel. Aborted!",
                                  lastAdded);
    // VaddPages reports through lastAdded; it stays null when the file holds no matching panel,
    // and the result is then false.
    return lastAdded != nullptr;
}

int32_t VGenericDevice::VgetNetworkViewGUIObjectID()
{
    return genericNetworkViewGUIObjectID;
}

void VGenericDevice::VaddChild (VBaseObject* child)
{
    // A refused child has already been deleted by the check, so callers must not use their pointer
    // after this call unless they know it was accepted.
    if (VDevicePanelPages::VacceptPageChild (child, "VGenericDevice"))
        VMarwenBaseDevice::VaddChild (child);
}
