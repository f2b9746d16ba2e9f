#include "control/panel/VControlPanelKinds.h"

#include "control/panel/VCANControllerContainer.h"
#include "control/panel/VControlButtonComponent.h"
#include "control/panel/VControlDialComponent.h"
#include "control/panel/VControlGraphComponent.h"
#include "control/panel/VControlLedComponent.h"
#include "control/panel/VControlMeterComponent.h"
#include "control/panel/VControlPanelCANContainer.h"
#include "control/panel/VControlPanelContainer.h"
#include "control/panel/VControlPanelMiniContainer.h"
#include "control/panel/VExpandableControlPanelContainer.h"
#include "control/panel/VLuaDriverContainer.h"
#include "model/object/VObjectTypeTable.h"

void VregisterControlPanelKinds()
{
    // clang-format off
    const VObjectClass kinds[] = {
        { "PendrelPanelContainer", VnewObject<PendrelPanelContainer> },
        { "VCANControllerContainer", VnewObject<VCANControllerContainer> },
        { "VControlButtonComponent", VnewObject<VControlButtonComponent> },
        { "VControlDialComponent", VnewObject<VControlDialComponent> },
        { "VControlGraphComponent", VnewObject<VControlGraphComponent> },
        { "VControlLedComponent", VnewObject<VControlLedComponent> },
        { "VControlMeterComponent", VnewObject<VControlMeterComponent> },
        { "VControlPanelCANContainer", VnewObject<VControlPanelCANContainer> },
        { "VControlPanelLuaContainer", VnewObject<VControlPanelLuaContainer> },
        { "VControlPanelMiniContainer", VnewObject<VControlPanelMiniContainer> },
        { "VControlPanelPCContainer", VnewObject<VControlPanelPCContainer> },
        { "VControlPanelTouchContainer", VnewObject<VControlPanelTouchContainer> },
        { "VControlPanelWebContainer", VnewObject<VControlPanelWebContainer> },
        { "VExpandableControlPanelContainer", VnewObject<VExpandableControlPanelContainer> },
        { "VLuaDriverContainer", VnewObject<VLuaDriverContainer> },
        { "VMarwenControlPanelContainer", VnewObject<VMarwenControlPanelContainer> },
    };
    // clang-format on
    VObjectTypeTable::VregisterCreators (kinds);
}
