#pragma once

#include "ui/views/core/VGUIModuleConnectivityComponent.h"

/**
    The view of a generic component of the system view (`VSystemComponent`, type
    501000): a module connectivity view 80 to 300 pixels wide and 60 to 500 high,
    with a grey body, a black border and, as its icon, the picture its definition
    names when that picture is among the built-in resources (none otherwise).

    The popup menu, while editing in super-user mode, offers "Copy", "Delete", "Move
    to Top" and "Move to Back", each sent to the display as its request.
    Message thread only.
*/
class VGUISystemComponent : public VGUIModuleConnectivityComponent
{
public:
    enum PopupItem
    {
        deleteItem = 40,
        copyItem = 41,
        moveToTopItem = 42,
        moveToBackItem = 43
    };

    static constexpr juce::uint32 systemBodyColour = 0xff808080u;

    explicit VGUISystemComponent (VComponent* model);

    /** The connectivity initialisation, the picture, then the body and border colours. */
    void VobjectInitialize() override;
    /** Offline and in super-user mode the four items (see the class comment); always true. */
    bool VaddPopupMenuItems (juce::PopupMenu& menu) override;
    /** 40 to 43: delete, copy, to the front, to the back; others go to the base. */
    void VperformPopupAction (int actionID) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUISystemComponent)
};
