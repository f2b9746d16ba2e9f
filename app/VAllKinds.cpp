/*
 * Fills the object-type table by running the registration function of each part of the program,
 * one after another on the calling thread. The network view's device tiles come last, from an
 * array here that pairs each class name with the function that creates it, so a new tile class
 * needs a row there. Once the kinds are in place, the Dante setup dialog's opener is handed down
 * to the device setup choice, which can then open the dialog without depending on it.
 */
#include "app/VAllKinds.h"

#include "app/panels/VNVBorelineDeviceGUIComponent.h"
#include "app/panels/VNVDeviceGUIComponent.h"
#include "app/panels/VNVIP232DeviceGUIComponent.h"
#include "app/panels/VNVMarwenDeviceGUIComponent.h"
#include "compiler/VCompilerKinds.h"
#include "control/logic/VControlLogicKinds.h"
#include "control/panel/VControlPanelKinds.h"
#include "devices/families/VDeviceKinds.h"
#include "model/devices/families/VDeviceModelKinds.h"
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
        { "VNVBorelineDSPDeviceGUIComponent", VcreateNVBorelineDSPDeviceGUIObject },
        { "VNVBorelineDeviceGUIComponent", VcreateNVBorelineDeviceGUIObject },
        { "VNVBorelineMiniDeviceGUIComponent", VcreateNVBorelineMiniDeviceGUIObject },
        { "VNVBorelinePCDeviceGUIComponent", VcreateNVBorelinePCDeviceGUIObject },
        { "VNVBorelineSMDeviceGUIComponent", VcreateNVBorelineSMDeviceGUIObject },
        { "VNVBorelineTouchDeviceGUIComponent", VcreateNVBorelineTouchDeviceGUIObject },
        { "VNVDanteDeviceGUIComponent", VcreateNVDanteDeviceGUIObject },
        { "VNVDeviceGUIComponent", VcreateNVDeviceGUIObject },
        { "VNVGrenmoorDSPDeviceGUIComponent", VcreateNVGrenmoorDSPDeviceGUIObject },
        { "VNVIP232DeviceGUIComponent", VcreateNVIP232DeviceGUIObject },
        { "VNVMarwenControlDeviceGUIComponent", VcreateNVMarwenControlDeviceGUIObject },
        { "VNVMarwenDSPDeviceGUIComponent", VcreateNVMarwenDSPDeviceGUIObject },
        { "VNVMarwenQDPIODeviceGUIComponent", VcreateNVMarwenQDPIODeviceGUIObject },
        { "VNVPendrelDeviceGUIComponent", VcreateNVPendrelDeviceGUIObject },
    };
    // clang-format on
    VObjectTypeTable::VregisterCreators (kinds);
}
} // namespace

// Nothing here takes a lock or looks for an earlier call, so running it before other threads start
// is the caller's duty.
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
    // The rows it hands over are a local array that is gone when the call returns, so the table
    // can keep them only as copies.
    registerApplicationKinds();
    // The device setup choice stands below the Dante setup dialog and reaches it
    // through this hook.
    VsetDanteDeviceSetupOpener (VopenDanteDeviceSetupDialog);
}
