/*
 * Fills the object-type table with the classes a control panel is built from: the pages
 * themselves, the controls and drawing elements placed on them, and the CAN controller and Lua
 * driver containers. Each class is entered as a pair of a text name and a creator function, which
 * lets code that holds only the name get an object without including the class's header. The work
 * is one call that passes a local array to the table; nothing is created here and no state is
 * kept. The includes are needed because instantiating a creator requires the complete class, not
 * just a forward declaration.
 */
#include "control/panel/VControlPanelKinds.h"

#include "control/panel/VCANControllerContainer.h"
#include "control/panel/VControlButtonComponent.h"
#include "control/panel/VControlCANControlComponent.h"
#include "control/panel/VControlDialComponent.h"
#include "control/panel/VControlGraphComponent.h"
#include "control/panel/VControlLedComponent.h"
#include "control/panel/VControlMeterComponent.h"
#include "control/panel/VControlMiniControlComponent.h"
#include "control/panel/VControlPanelCANContainer.h"
#include "control/panel/VControlPanelContainer.h"
#include "control/panel/VControlPanelMiniContainer.h"
#include "control/panel/VControlPendrelControlComponent.h"
#include "control/panel/VControlPresetButtonComponent.h"
#include "control/panel/VControlTextBoxComponent.h"
#include "control/panel/VDrawingComponent.h"
#include "control/panel/VDrawingImageComponent.h"
#include "control/panel/VDrawingLabelComponent.h"
#include "control/panel/VDrawingPageButtonComponent.h"
#include "control/panel/VDrawingWebBrowserComponent.h"
#include "control/panel/VExpandableControlPanelContainer.h"
#include "control/panel/VLuaDriverContainer.h"
#include "model/object/VObjectTypeTable.h"

// In each row the text and the template argument name the same class, and the compiler checks only
// the second: a misspelt text still builds but registers the class under the wrong name. A new
// panel class therefore needs its header included above and a row whose two names agree. The array
// is handed over whole, with no count beside it, so adding or removing a row needs no other change
// in this function. The rows stand in alphabetical order, which makes a double entry easy to spot.
// VControlPanelContainer has no row because its constructor is protected; its concrete kinds are
// listed instead.
void VregisterControlPanelKinds()
{
    // clang-format off
    const VObjectClass kinds[] = {
        { "PendrelPanelContainer", VnewObject<PendrelPanelContainer> },
        { "VCANControllerContainer", VnewObject<VCANControllerContainer> },
        { "VControlButtonComponent", VnewObject<VControlButtonComponent> },
        { "VControlCANButtonComponent", VnewObject<VControlCANButtonComponent> },
        { "VControlCANDialComponent", VnewObject<VControlCANDialComponent> },
        { "VControlCTLTextBoxComponent", VnewObject<VControlCTLTextBoxComponent> },
        { "VControlCTLTextEditorComponent", VnewObject<VControlCTLTextEditorComponent> },
        { "VControlDialComponent", VnewObject<VControlDialComponent> },
        { "VControlGraphComponent", VnewObject<VControlGraphComponent> },
        { "VControlLedComponent", VnewObject<VControlLedComponent> },
        { "VControlMeterComponent", VnewObject<VControlMeterComponent> },
        { "VControlMiniButtonComponent", VnewObject<VControlMiniButtonComponent> },
        { "VControlMiniDialComponent", VnewObject<VControlMiniDialComponent> },
        { "VControlPanelCANContainer", VnewObject<VControlPanelCANContainer> },
        { "VControlPanelLuaContainer", VnewObject<VControlPanelLuaContainer> },
        { "VControlPanelMiniContainer", VnewObject<VControlPanelMiniContainer> },
        { "VControlPanelPCContainer", VnewObject<VControlPanelPCContainer> },
        { "VControlPanelTouchContainer", VnewObject<VControlPanelTouchContainer> },
        { "VControlPanelWebContainer", VnewObject<VControlPanelWebContainer> },
        { "VControlPendrelControlComponent", VnewObject<VControlPendrelControlComponent> },
        { "VControlPresetButtonComponent", VnewObject<VControlPresetButtonComponent> },
        { "VControlPresetUpdateComponent", VnewObject<VControlPresetUpdateComponent> },
        { "VControlTextBoxComponent", VnewObject<VControlTextBoxComponent> },
        { "VDrawingEllipseComponent", VnewObject<VDrawingEllipseComponent> },
        { "VDrawingImageComponent", VnewObject<VDrawingImageComponent> },
        { "VDrawingLabelComponent", VnewObject<VDrawingLabelComponent> },
        { "VDrawingLineComponent", VnewObject<VDrawingLineComponent> },
        { "VDrawingPageButtonComponent", VnewObject<VDrawingPageButtonComponent> },
        { "VDrawingPageLogoutButtonComponent", VnewObject<VDrawingPageLogoutButtonComponent> },
        { "VDrawingPanelLogoutButtonComponent", VnewObject<VDrawingPanelLogoutButtonComponent> },
        { "VDrawingRectangleComponent", VnewObject<VDrawingRectangleComponent> },
        { "VDrawingWebBrowserComponent", VnewObject<VDrawingWebBrowserComponent> },
        { "VExpandableControlPanelContainer", VnewObject<VExpandableControlPanelContainer> },
        { "VLuaDriverContainer", VnewObject<VLuaDriverContainer> },
        { "VMarwenControlPanelContainer", VnewObject<VMarwenControlPanelContainer> },
    };
    // clang-format on
    VObjectTypeTable::VregisterCreators (kinds);
}
