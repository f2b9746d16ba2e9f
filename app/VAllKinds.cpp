#include "app/VAllKinds.h"

#include "app/panels/VNVDeviceGUIComponent.h"
#include "compiler/VCompilerKinds.h"
#include "control/logic/VControlLogicKinds.h"
#include "control/panel/VControlPanelKinds.h"
#include "devices/VDeviceKinds.h"
#include "model/devices/VDeviceModelKinds.h"
#include "model/object/VObjectTypeTable.h"
#include "project/VProjectKinds.h"
#include "protocols/VProtocolKinds.h"
#include "ui/dante/VDanteDeviceSetupDialog.h"
#include "ui/dante/VDanteViewKinds.h"
#include "ui/setup/VDeviceSetupChoice.h"
#include "ui/editors/VEditorKinds.h"
#include "ui/views/VUIKinds.h"

namespace
{
/** The network view's device tiles, one class for every kind of device. */
void registerApplicationKinds()
{
    // clang-format off
    const VObjectClass kinds[] = {
        { "VNVBorelineDSPDeviceGUIComponent", VcreateNVDeviceGUIObject },
        { "VNVBorelineDeviceGUIComponent", VcreateNVDeviceGUIObject },
        { "VNVBorelineMiniDeviceGUIComponent", VcreateNVDeviceGUIObject },
        { "VNVBorelinePCDeviceGUIComponent", VcreateNVDeviceGUIObject },
        { "VNVBorelineSMDeviceGUIComponent", VcreateNVDeviceGUIObject },
        { "VNVBorelineTouchDeviceGUIComponent", VcreateNVDeviceGUIObject },
        { "VNVDanteDeviceGUIComponent", VcreateNVDeviceGUIObject },
        { "VNVDeviceGUIComponent", VcreateNVDeviceGUIObject },
        { "VNVGrenmoorDSPDeviceGUIComponent", VcreateNVDeviceGUIObject },
        { "VNVIP232DeviceGUIComponent", VcreateNVDeviceGUIObject },
        { "VNVMarwenControlDeviceGUIComponent", VcreateNVDeviceGUIObject },
        { "VNVMarwenDSPDeviceGUIComponent", VcreateNVDeviceGUIObject },
        { "VNVMarwenQDPIODeviceGUIComponent", VcreateNVDeviceGUIObject },
        { "VNVPendrelDeviceGUIComponent", VcreateNVDeviceGUIObject },
    };
    // clang-format on
    VObjectTypeTable::VregisterCreators (kinds);
}
} // namespace

void VregisterAllKinds()
{
    VregisterProtocolKinds();
    VregisterCompilerKinds();
    VregisterControlLogicKinds();
    VregisterDeviceModelKinds();
    VregisterProjectKinds();
    VregisterDeviceKinds();
    VregisterControlPanelKinds();
    VregisterUIKinds();
    VregisterDanteViewKinds();
    VregisterEditorKinds();
    registerApplicationKinds();
    // The device setup choice stands below the Dante setup dialog and reaches it
    // through this hook.
    VsetDanteDeviceSetupOpener (VopenDanteDeviceSetupDialog);
}
