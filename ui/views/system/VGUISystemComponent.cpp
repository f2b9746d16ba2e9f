/*
 * Sets a component view's size limits, its icon and colours, and its editing entries in the popup
 * menu. The constructor fixes only the limits; picture and colours follow in VobjectInitialize,
 * after the base initialisation. VaddPopupMenuItems puts item IDs into the menu, and
 * VperformPopupAction turns a chosen ID into a request to the listeners, which act on the whole
 * selection and not on this view alone.
 */
#include "ui/views/system/VGUISystemComponent.h"

#include "core/VEmbeddedResources.h"
#include "model/system/VSystemComponent.h"
#include "texts/VTextTables.h"

namespace
{
// Indices passed to VgetCaptionText; they are unrelated to the PopupItem IDs, which start at 40.
enum SystemComponentTexts
{
    systemCopyCaption = 87,
    systemDeleteCaption = 89,
    systemMoveToTopCaption = 438,
    systemMoveToBackCaption = 439
};
} // namespace

VGUISystemComponent::VGUISystemComponent (VComponent* model) : VGUIModuleConnectivityComponent (model)
{
    baseMinimumWidth = 80;
    baseMinimumHeight = 60;
    minimumWidth = 80;
    maximumWidth = 300;
    minimumHeight = 60;
    maximumHeight = 500;
}

void VGUISystemComponent::VobjectInitialize()
{
    VGUIModuleConnectivityComponent::VobjectInitialize();

    if (auto* component = dynamic_cast<VSystemComponent*> (VgetModelObject()))
    {
        // Definitions name the picture by its file name; the resources know it by
        // the converted name (which a resource name already is).
        const auto name = component->VgetImageName();
        int size = 0;
        // An empty name skips the lookup and leaves size at 0, so no icon is set and the colours
        // below still are.
        const void* data = name.isNotEmpty()
                               ? VUtility::VgetEmbeddedResource (VUtility::VconvertToResourceName (name).toRawUTF8(), size)
                               : nullptr;
        if (data != nullptr && size > 0)
        {
            // The image cache shares one decoded picture between views that name the same
            // resource.
            const auto picture = juce::ImageCache::getFromMemory (data, size);
            if (picture.isValid())
                VsetIconImage (picture);
        }
    }

    bodyFillColour = juce::Colour (systemBodyColour);
    borderColour = juce::Colour (0xff000000);
}

bool VGUISystemComponent::VaddPopupMenuItems (juce::PopupMenu& menu)
{
    // Both conditions must hold; otherwise the menu stays untouched, without a stray separator.
    if (VgetDisplayMode() != 1 && VgetSuperUserMode())
    {
        menu.addSeparator();
        menu.addItem (copyItem, VUtility::VgetCaptionText (systemCopyCaption));
        menu.addItem (deleteItem, VUtility::VgetCaptionText (systemDeleteCaption));
        menu.addSeparator();
        menu.addItem (moveToTopItem, VUtility::VgetCaptionText (systemMoveToTopCaption));
        menu.addItem (moveToBackItem, VUtility::VgetCaptionText (systemMoveToBackCaption));
    }
    return true;
}

void VGUISystemComponent::VperformPopupAction (int actionID)
{
    switch (actionID)
    {
        case deleteItem:     vcallListeners ([] (VGUIComponentListener& l) { l.VdeleteSelection(); }); return;
        case copyItem:       vcallListeners ([] (VGUIComponentListener& l) { l.VcopySelection(); }); return;
        case moveToTopItem:  vcallListeners ([] (VGUIComponentListener& l) { l.VbringSelectionToFront(); }); return;
        case moveToBackItem: vcallListeners ([] (VGUIComponentListener& l) { l.VsendSelectionToBack(); }); return;
        // The base must see the remaining IDs, or entries it handles would do nothing.
        default:             VGUIModuleConnectivityComponent::VperformPopupAction (actionID); return;
    }
}
