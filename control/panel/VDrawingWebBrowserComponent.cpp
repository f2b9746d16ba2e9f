/*
 * Keeps the address and the four menu flags of an embedded browser through setup, cloning, project
 * XML and the property table. The menu flag governs the other three, but only in the property
 * table: filling masks them while the menu is off, and switching the menu off there clears them.
 * Loading and cloning take the flags as they are, so a button flag can be set without a menu.
 */
#include "control/panel/VDrawingWebBrowserComponent.h"

#include "core/VLog.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/object/VXmlAttribute.h"

namespace
{
enum WebBrowserRow
{
    webURLRow = 147,
    webMenuRow = 148,
    webBackRow = 149,
    webForwardRow = 150,
    webReloadRow = 151
};
} // namespace

void VDrawingWebBrowserComponent::VobjectInitialize()
{
    vinitialiseAs (300, 200, baseKindFlags);
    webURL.clear();
    showMenu = showReload = showBack = showForward = false;
}

void VDrawingWebBrowserComponent::VobjectClone (VBaseObject* target, bool deep)
{
    // The base part is copied before the class check, so a refused target has already been through
    // it.
    VDragableComponent::VobjectClone (target, deep);
    auto* other = dynamic_cast<VDrawingWebBrowserComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VDrawingWebBrowserComponent::VobjectClone: Invalid object type!");
        return;
    }
    other->webURL = webURL;
    other->showMenu = showMenu;
    other->showReload = showReload;
    other->showBack = showBack;
    other->showForward = showForward;
}

bool VDrawingWebBrowserComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VDragableComponent::VloadXMLAttribute (element))
        return false;
    // The save leaves out flags that are off, so a missing attribute has to read as off here.
    const auto flag = [&element] (const char* name) { return VXmlAttribute::VreadFlag (element, name); };
    webURL = element.getStringAttribute ("WEB_URL");
    showMenu = flag ("WEB_MENU");
    showReload = flag ("WEB_RELOAD");
    showBack = flag ("WEB_BACK");
    showForward = flag ("WEB_FORWARD");
    return true;
}

bool VDrawingWebBrowserComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    using A = VXmlAttribute;
    if (! VDragableComponent::VsaveXMLAttribute (stream, contextA, contextB))
        return false;
    if (webURL.isNotEmpty() && ! A::VwriteEscaped (stream, "WEB_URL", webURL))
        return false;
    // Each name must match the one `VloadXMLAttribute` reads, or that flag is lost at the next
    // load.
    const std::pair<const char*, bool> flags[] = {
        { "WEB_MENU", showMenu }, { "WEB_RELOAD", showReload }, { "WEB_BACK", showBack }, { "WEB_FORWARD", showForward }
    };
    for (const auto& [name, set] : flags)
        if (set && ! A::Vwrite (stream, name, "TRUE"))
            return false;
    return true;
}

bool VDrawingWebBrowserComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VDragableComponent::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;
    const bool readOnly = VisReadOnlyRow (allowEdit, allowEdit2);
    table.VsetPropertyValue (webURLRow, readOnly, webURL);
    table.VsetPropertyValue (webMenuRow, readOnly, showMenu);
    // Without a menu bar its buttons are shown off and cannot be switched on.
    table.VsetPropertyValue (webReloadRow, readOnly || ! showMenu, showMenu && showReload);
    // A file with WEB_BACK but no WEB_MENU leaves `showBack` true while this row shows off and
    // locked. The field is still saved, and the row turns on once the menu is switched on.
    table.VsetPropertyValue (webBackRow, readOnly || ! showMenu, showMenu && showBack);
    table.VsetPropertyValue (webForwardRow, readOnly || ! showMenu, showMenu && showForward);
    return true;
}

bool VDrawingWebBrowserComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    if (VDragableComponent::VupdateObjectProperty (propertyNumber, value))
        return true;

    // Tells whether the field changed. On false the callers return before `VsetModified`, so
    // entering the current value does not mark the object.
    const auto switchFlag = [&value] (bool& field)
    {
        const bool flag = (bool) value;
        if (flag == field)
            return false;
        field = flag;
        return true;
    };

    switch (propertyNumber)
    {
        case webURLRow:
            // Unlike the flags, the address is not compared: entering the same text again still
            // marks the object as modified.
            webURL = value.toString();
            break;
        case webMenuRow:
            if (! switchFlag (showMenu))
                return false;
            // Clearing the fields, not just their display, means that a menu switched on again
            // starts without buttons.
            if (! showMenu)
                showReload = showBack = showForward = false;
            break;
        // The three button cases do not look at `showMenu`; the read-only mark set while filling
        // is what locks their rows without a menu.
        case webBackRow:
            if (! switchFlag (showBack))
                return false;
            break;
        case webForwardRow:
            if (! switchFlag (showForward))
                return false;
            break;
        case webReloadRow:
            if (! switchFlag (showReload))
                return false;
            break;
        default:
            return false;
    }
    VsetModified (true);
    return true;
}

bool VDrawingWebBrowserComponent::VgenerateWebFiles (juce::OutputStream*, juce::OutputStream*, void*, void*, void*)
{
    // The page's script lists objects only inside their `G_objectList` frame; the
    // browser has no web form, so it adds nothing rather than bare geometry lines.
    return true;
}
