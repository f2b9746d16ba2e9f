/*
 * Adds a CAN bus ID and a template name to the common panel page, and carries both through
 * cloning, loading and saving. Each override runs the base step first. Only VsetBusID also changes
 * the page name; loading and cloning set the ID directly.
 */
#include "control/panel/VControlPanelCANContainer.h"

#include "model/object/VXmlAttribute.h"

namespace
{
const VControlPanelContainer::Kind canPageKind {
    "VControlPanelCANContainer", "CAN_PANEL", 0x20, 800, 600, &VControlPanelContainer::VgetStandardSizes,
    VControlPanelContainer::panelControlPalette, true, false, VControlPanelContainer::hidePassword
};
} // namespace

VControlPanelCANContainer::VControlPanelCANContainer()
    : VControlPanelContainer (canPageKind)
{
}

void VControlPanelCANContainer::VobjectClone (VBaseObject* target, bool deep)
{
    VControlPanelContainer::VobjectClone (target, deep);
    if (auto* other = dynamic_cast<VControlPanelCANContainer*> (target))
    {
        other->busID = busID;
        other->templateResource = templateResource;
    }
}

bool VControlPanelCANContainer::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VControlPanelContainer::VloadXMLAttribute (element))
        return false;
    // Clamped before the cast, so 300 becomes 255 instead of wrapping to 44, and -1 becomes 0.
    busID = (uint8_t) juce::jlimit (0, 255, VXmlAttribute::VreadInt (element, "BUS_ID", 0));
    templateResource = element.getStringAttribute ("RESOURCE");
    return true;
}

bool VControlPanelCANContainer::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    // The template name is written escaped: a quote in it would corrupt the project.
    return VControlPanelContainer::VsaveXMLAttribute (stream, contextA, contextB)
        && VXmlAttribute::VwriteInt (stream, "BUS_ID", busID)
        && VXmlAttribute::VwriteEscaped (stream, "RESOURCE", templateResource);
}

void VControlPanelCANContainer::VsetBusID (uint8_t newBusID)
{
    busID = newBusID;
    // With ID 5, "Main" becomes "Main (ID:5)"; a second call with 5 builds the same name and
    // returns below without renaming.
    const auto suffix = " (ID:" + juce::String (busID) + ")";
    const auto name = VgetName().replace (suffix, {}) + suffix;
    if (name == VgetName())
        return;
    // Under a parent with a name registry the change goes through VreplaceName; otherwise the name
    // is simply set.
    auto* container = dynamic_cast<VBaseContainer*> (VgetParent());
    if (container != nullptr && container->VgetNameRegistry() != nullptr)
        VreplaceName (name);
    else
        VsetName (name);
}
