#include "ui/views/VUIKinds.h"

#include "model/object/VObjectTypeTable.h"
#include "ui/views/modules/VGUIAWDSPModuleComponent.h"
#include "ui/views/modules/VGUICTLIO.h"
#include "ui/views/modules/VGUICTLLink.h"
#include "ui/views/modules/VGUICTLModuleComponent.h"
#include "ui/views/modules/VGUIControlGraphComponent.h"
#include "ui/views/modules/VGUIDSPIO.h"
#include "ui/views/modules/VGUIDSPLink.h"
#include "ui/views/modules/VGUIDSPModuleComponent.h"
#include "ui/views/modules/VGUIDSPPhysicalIO.h"
#include "ui/views/modules/VGUIDSPSpecialModuleComponents.h"
#include "ui/views/system/VGUISystemComponent.h"
#include "ui/views/system/VGUISystemIO.h"
#include "ui/views/system/VGUISystemLink.h"
#include "ui/views/wiring/VGUIIO.h"
#include "ui/views/wiring/VGUILink.h"

namespace
{
/** The creator of a view whose context is the model it shows. */
template <class View>
VBaseObject* newView (void* context)
{
    return VnewObjectWithContext<View, VComponent> (context);
}
} // namespace

void VregisterUIKinds()
{
    // clang-format off
    const VObjectClass kinds[] = {
        { "VGUIAWDSPModuleComponent", VcreateGUIAWDSPModuleComponentObject },
        { "VGUICTLByteStreamIO", newView<VGUICTLByteStreamIO> },
        { "VGUICTLByteStreamLink", newView<VGUICTLByteStreamLink> },
        { "VGUICTLFeedbackModuleComponent", newView<VGUICTLFeedbackModuleComponent> },
        { "VGUICTLIO", newView<VGUICTLIO> },
        { "VGUICTLIOModuleComponent", newView<VGUICTLIOModuleComponent> },
        { "VGUICTLLink", newView<VGUICTLLink> },
        { "VGUICTLLogicIO", newView<VGUICTLLogicIO> },
        { "VGUICTLLogicLink", newView<VGUICTLLogicLink> },
        { "VGUICTLModuleComponent", newView<VGUICTLModuleComponent> },
        { "VGUICTLNumericIO", newView<VGUICTLNumericIO> },
        { "VGUICTLNumericLink", newView<VGUICTLNumericLink> },
        { "VGUIControlGraphComponent", VcreateGUIControlGraphComponentObject },
        { "VGUIDSPFeedbackModuleComponent", VcreateGUIDSPFeedbackModuleComponentObject },
        { "VGUIDSPIO", newView<VGUIDSPIO> },
        { "VGUIDSPIOModuleComponent", VcreateGUIDSPIOModuleComponentObject },
        { "VGUIDSPLink", newView<VGUIDSPLink> },
        { "VGUIDSPLocalAudioIO", newView<VGUIDSPLocalAudioIO> },
        { "VGUIDSPLocalAudioLink", newView<VGUIDSPLocalAudioLink> },
        { "VGUIDSPLocalControlIO", newView<VGUIDSPLocalControlIO> },
        { "VGUIDSPLocalControlLink", newView<VGUIDSPLocalControlLink> },
        { "VGUIDSPLocalLogicIO", newView<VGUIDSPLocalLogicIO> },
        { "VGUIDSPLocalLogicLink", newView<VGUIDSPLocalLogicLink> },
        { "VGUIDSPModuleComponent", VcreateGUIDSPModuleComponentObject },
        { "VGUIDSPPhysicalAudioIO", newView<VGUIDSPPhysicalAudioIO> },
        { "VGUIDSPPhysicalControlIO", newView<VGUIDSPPhysicalControlIO> },
        { "VGUIDSPPhysicalIOCardComponent", VcreateGUIDSPPhysicalIOCardComponentObject },
        { "VGUIDSPPhysicalLogicIO", newView<VGUIDSPPhysicalLogicIO> },
        { "VGUIIO", VcreateGUIIOObject },
        { "VGUILink", VcreateGUILinkObject },
        { "VGUISystemAudioIO", newView<VGUISystemAudioIO> },
        { "VGUISystemComponent", newView<VGUISystemComponent> },
        { "VGUISystemControlIO", newView<VGUISystemControlIO> },
        { "VGUISystemEthernetIO", newView<VGUISystemEthernetIO> },
        { "VGUISystemIO", newView<VGUISystemIO> },
        { "VGUISystemLink", newView<VGUISystemLink> },
        { "VGUISystemLogicIO", newView<VGUISystemLogicIO> },
        { "VGUISystemNetworkAudioIO", newView<VGUISystemNetworkAudioIO> },
        { "VGUISystemNetworkControlIO", newView<VGUISystemNetworkControlIO> },
        { "VGUISystemNetworkLink", newView<VGUISystemNetworkLink> },
        { "VGUISystemNetworkLogicIO", newView<VGUISystemNetworkLogicIO> },
        { "VGUISystemPotIO", newView<VGUISystemPotIO> },
        { "VGUISystemRS232IO", newView<VGUISystemRS232IO> },
        { "VGUISystemRS485IO", newView<VGUISystemRS485IO> },
        { "VGUISystemUSBIO", newView<VGUISystemUSBIO> },
    };
    // clang-format on
    VObjectTypeTable::VregisterCreators (kinds);
}
