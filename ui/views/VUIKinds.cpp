/*
 * Pairs the names of the UI view classes, as text, with functions that create them, and hands the
 * pairs to the object type table. Two sorts of creator fill the rows: Vcreate...Object functions
 * that are declared elsewhere, and instances of the newView template, which the compiler generates
 * for each view class named in a row. Both sorts go into the same field of a VObjectClass row, so
 * the table needs no knowledge of the concrete classes. No view is constructed during
 * registration; that happens when a creator is called with a context.
 */
#include "ui/views/VUIKinds.h"

#include "model/object/VObjectTypeTable.h"
#include "ui/views/controls/VGUIControlButtonComponent.h"
#include "ui/views/controls/VGUIControlCANControlComponent.h"
#include "ui/views/controls/VGUIControlCTLTextEditorComponent.h"
#include "ui/views/controls/VGUIControlDialComponent.h"
#include "ui/views/controls/VGUIControlLedComponent.h"
#include "ui/views/controls/VGUIControlMeterComponent.h"
#include "ui/views/controls/VGUIControlMiniControlComponent.h"
#include "ui/views/controls/VGUIControlPendrelComponent.h"
#include "ui/views/controls/VGUIControlPresetButtonComponent.h"
#include "ui/views/controls/VGUIControlTextBoxComponent.h"
#include "ui/views/devices/VBorelineDeviceGUIComponent.h"
#include "ui/views/devices/VDanteDeviceGUIComponent.h"
#include "ui/views/devices/VDeviceGUIComponent.h"
#include "ui/views/devices/VMarwenControlDeviceGUIComponent.h"
#include "ui/views/devices/VMarwenDeviceGUIComponent.h"
#include "ui/views/devices/VPendrelDeviceGUIComponent.h"
#include "ui/views/devices/VPlainDeviceGUIComponents.h"
#include "ui/views/drawing/VGUIDrawingComponent.h"
#include "ui/views/drawing/VGUIDrawingImageComponent.h"
#include "ui/views/drawing/VGUIDrawingLabelComponent.h"
#include "ui/views/drawing/VGUIDrawingPageButtonComponent.h"
#include "ui/views/drawing/VGUIDrawingWebBrowserComponent.h"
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
#include "ui/views/system/VGUISystemDanteConnectionDetailIO.h"
#include "ui/views/system/VGUISystemDanteConnectionDetailLink.h"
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
    // The context comes as an untyped pointer, so the compiler cannot check it: the caller must
    // pass the kind of model that View is made for. It is handed on unchanged, null included. View
    // is fixed by the template argument, which makes each instance a separate plain function with
    // no state of its own; newView<VGUIDSPIO> and newView<VGUIDSPLink> can therefore sit in
    // different rows and need nothing but the context when they are called.
    return VnewObjectWithContext<View, VComponent> (context);
}
} // namespace

// The rows reach the table only through this call, so it has to run before a lookup relies on
// them. A new view needs its header included above and a row here. The compiler does not tie a
// row's text to its creator: "VGUIIO" beside newView<VGUIDSPIO> would compile and register the
// wrong class under that name, so change both halves together when a class is renamed. In the
// newView rows the text equals the template argument, and no name occurs twice. The array is local
// and gone on return, while the string literals and the functions last as long as the program.
void VregisterUIKinds()
{
    // clang-format off
    const VObjectClass kinds[] = {
        { "V3rdPartyDeviceGUIComponent", Vcreate3rdPartyDeviceGUIComponentObject },
        { "VBorelineDSPDeviceGUIComponent", VcreateBorelineDSPDeviceGUIComponentObject },
        { "VBorelineDeviceGUIComponent", VcreateBorelineDeviceGUIComponentObject },
        { "VBorelineMiniDeviceGUIComponent", VcreateBorelineMiniDeviceGUIComponentObject },
        { "VBorelinePCDeviceGUIComponent", VcreateBorelinePCDeviceGUIComponentObject },
        { "VBorelineSMDeviceGUIComponent", VcreateBorelineSMDeviceGUIComponentObject },
        { "VBorelineTouchDeviceGUIComponent", VcreateBorelineTouchDeviceGUIComponentObject },
        { "VDanteDeviceGUIComponent", VcreateDanteDeviceGUIComponentObject },
        { "VDeviceGUIComponent", VcreateDeviceGUIComponentObject },
        { "VGenericDeviceGUIComponent", VcreateGenericDeviceGUIComponentObject },
        { "VGrenmoorDSPDeviceGUIComponent", VcreateGrenmoorDSPDeviceGUIComponentObject },
        { "VIP232DeviceGUIComponent", VcreateIP232DeviceGUIComponentObject },
        { "VMarwenControlDeviceGUIComponent", VcreateMarwenControlDeviceGUIComponentObject },
        { "VMarwenDSPDeviceGUIComponent", VcreateMarwenDSPDeviceGUIComponentObject },
        { "VPendrelDeviceGUIComponent", VcreatePendrelDeviceGUIComponentObject },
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
        { "VGUIControlCTLTextBoxComponent", VcreateGUIControlCTLTextBoxComponentObject },
        { "VGUIControlCTLTextEditorComponent", VcreateGUIControlCTLTextEditorComponentObject },
        { "VGUIControlGraphComponent", VcreateGUIControlGraphComponentObject },
        { "VGUIControlLedComponent", VcreateGUIControlLedComponentObject },
        { "VGUIControlMeterComponent", VcreateGUIControlMeterComponentObject },
        { "VGUIControlTextBoxComponent", VcreateGUIControlTextBoxComponentObject },
        { "VGUIControlCANButtonComponent", VcreateGUIControlCANButtonComponentObject },
        { "VGUIControlCANDialComponent", VcreateGUIControlCANDialComponentObject },
        { "VGUIControlMiniButtonComponent", VcreateGUIControlMiniButtonComponentObject },
        { "VGUIControlMiniDialComponent", VcreateGUIControlMiniDialComponentObject },
        { "VGUIControlPendrelComponent", VcreateGUIControlPendrelComponentObject },
        { "VGUIControlPresetButtonComponent", VcreateGUIControlPresetButtonComponentObject },
        { "VGUIControlPresetUpdateComponent", VcreateGUIControlPresetUpdateComponentObject },
        { "VGUIControlButtonComponent", VcreateGUIControlButtonComponentObject },
        { "VGUIControlDialComponent", VcreateGUIControlDialComponentObject },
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
        { "VGUIDrawingEllipseComponent", newView<VGUIDrawingEllipseComponent> },
        { "VGUIDrawingImageComponent", newView<VGUIDrawingImageComponent> },
        { "VGUIDrawingLabelComponent", newView<VGUIDrawingLabelComponent> },
        { "VGUIDrawingLineComponent", newView<VGUIDrawingLineComponent> },
        { "VGUIDrawingPageButtonComponent", newView<VGUIDrawingPageButtonComponent> },
        { "VGUIDrawingPageLogoutButtonComponent", newView<VGUIDrawingPageLogoutButtonComponent> },
        { "VGUIDrawingPanelLogoutButtonComponent", newView<VGUIDrawingPanelLogoutButtonComponent> },
        { "VGUIDrawingRectangleComponent", newView<VGUIDrawingRectangleComponent> },
        { "VGUIDrawingWebBrowserComponent", newView<VGUIDrawingWebBrowserComponent> },
        { "VGUIIO", VcreateGUIIOObject },
        { "VGUILink", VcreateGUILinkObject },
        { "VGUISystemAudioIO", newView<VGUISystemAudioIO> },
        { "VGUISystemComponent", newView<VGUISystemComponent> },
        { "VGUISystemControlIO", newView<VGUISystemControlIO> },
        { "VGUISystemDanteConnectionDetailIO", newView<VGUISystemDanteConnectionDetailIO> },
        { "VGUISystemDanteConnectionDetailLink", newView<VGUISystemDanteConnectionDetailLink> },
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
