#include "ui/views/VUIKinds.h"

#include "model/object/VObjectTypeTable.h"
#include "ui/views/modules/VGUIAWDSPModuleComponent.h"
#include "ui/views/modules/VGUIDSPModuleComponent.h"
#include "ui/views/modules/VGUIDSPSpecialModuleComponents.h"
#include "ui/views/wiring/VGUIIO.h"
#include "ui/views/wiring/VGUILink.h"

void VregisterUIKinds()
{
    // clang-format off
    const VObjectClass kinds[] = {
        { "VGUIAWDSPModuleComponent", VcreateGUIAWDSPModuleComponentObject },
        { "VGUIDSPFeedbackModuleComponent", VcreateGUIDSPFeedbackModuleComponentObject },
        { "VGUIDSPIOModuleComponent", VcreateGUIDSPIOModuleComponentObject },
        { "VGUIDSPModuleComponent", VcreateGUIDSPModuleComponentObject },
        { "VGUIDSPPhysicalIOCardComponent", VcreateGUIDSPPhysicalIOCardComponentObject },
        { "VGUIIO", VcreateGUIIOObject },
        { "VGUILink", VcreateGUILinkObject },
    };
    // clang-format on
    VObjectTypeTable::VregisterCreators (kinds);
}
