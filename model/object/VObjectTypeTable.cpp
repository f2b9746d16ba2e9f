/*
 * Answers for an object type ID which class the factory builds, with which view type and flags.
 * Class records pair a class name with a creator, and the sorted range rows point at these
 * records, so many IDs share one record and a creator stored in it reaches them all. VfindRow does
 * the lookup on which VgetOutcome and the factory rest; VregisterCreator fills in creators by name
 * and has to run before those IDs are requested. View IDs in the rows are themselves IDs of this
 * table, so a model object and its view take two lookups.
 */
#include "model/object/VObjectTypeTable.h"

#include "model/cards/VDeviceIOCard.h"
#include "model/connectivity/VComponentEditingAttributes.h"
#include "model/connectivity/VIO.h"
#include "model/connectivity/VLink.h"
#include "model/containers/VProjectPresetContainer.h"
#include "model/definitions/VIOBoardDefinition.h"
#include "model/system/VSystemComponent.h"
#include "model/system/VSystemIO.h"
#include "model/system/VSystemLink.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{
// Marks a row whose objects have no view. The highest row ends at 5999999, so this number lies in
// no row: passed to the factory it gives the unknown-ID log lines and nullptr. VmayHaveDefinition
// excludes the same number, which keeps it from being taken for a type with a definition. A new
// row must stay clear of it.
constexpr int32_t noView = 9999999;
// Short names for the flags of VObjectTypeRow, so that the table stays readable and the values are
// defined in one place. Rows combine them with the bitwise or, as 130001 does with nameRegistry
// and idAllocator.
constexpr int noFlags = VObjectTypeRow::noFlags;
// Decides whether the caller's context reaches the creator. Without this flag the factory passes
// nullptr even when the caller supplied a context, so a creator that needs one must have the flag
// in every row naming its class.
constexpr int withContext = VObjectTypeRow::withContext;
// Set on some containers and project devices. It belongs to the row and not to the class:
// VMarwenDSPDevice has it at 701008 but not at 700700.
constexpr int nameRegistry = VObjectTypeRow::nameRegistry;
// Used by the rows 130001 and 130005, in both together with nameRegistry.
constexpr int idAllocator = VObjectTypeRow::idAllocator;

// Every class the factory can create. A class that is not built yet has no creator:
// its IDs take the not-implemented path. A class of the lower model gets its creator
// on its line here (VnewObject<T> or VnewObjectWithContext<T, Context>); a class of a
// room above gets it from that room's registration function (see the header), and its
// line here keeps nullptr.
// clang-format off
const VObjectClass PendrelPanelContainerClass { "PendrelPanelContainer", nullptr };
// Built for the single ID 701005, with a context and view 400010. The string is the key that
// VregisterCreator compares exactly, case included, so here and in the records below it must
// change together with the registration call that uses it.
const VObjectClass V3rdPartyDeviceClass { "V3rdPartyDevice", nullptr };
// Reached through view 400010, which row 701005 alone stores, so a change to this view touches no
// other project or physical device.
const VObjectClass V3rdPartyDeviceGUIComponentClass { "V3rdPartyDeviceGUIComponent", nullptr };
// Serves three separate IDs, 2057, 2068 and 2155. Each has a row of its own, since one range from
// 2057 to 2155 would also accept the IDs between them, which are unknown now. The objects get view
// 500008, built as VGUIAWDSPModuleComponent.
const VObjectClass VAWDSPModuleComponentClass { "VAWDSPModuleComponent", nullptr };
// One row covers 200000 to 200238, that is 239 IDs, with context, nameRegistry and view 400001.
// The creator cannot tell the IDs apart, as it receives nothing but the context; the ID is stored
// in the object after construction.
const VObjectClass VBorConsoleDeviceClass { "VBorConsoleDevice", nullptr };
// Named by many rows between 700000 and 701204, which agree on context, view 400002 and no
// nameRegistry. The gaps between them count: 700269 lies between the rows ending at 700268 and
// starting at 700270 and is unknown. A new ID in a gap needs its own row or a wider neighbour,
// kept in sorted order.
const VObjectClass VBorelineDSPDeviceClass { "VBorelineDSPDevice", nullptr };
// View 400002 is stored by the project devices of VBorelineDSPDevice and by physical device
// 320002, so this view must cope with either kind of model object as its context.
const VObjectClass VBorelineDSPDeviceGUIComponentClass { "VBorelineDSPDeviceGUIComponent", nullptr };
// The proxy IDs 300000 to 300016 each have a class of their own, a context and no view. They lie
// inside the block for which VmayHaveDefinition returns false, so a new proxy at 300017 would need
// no change there.
const VObjectClass VBorelineDSPDeviceProxyClass { "VBorelineDSPDeviceProxy", nullptr };
// Physical device 320002. It stores the same view 400002 as the project devices of
// VBorelineDSPDevice, but VmayHaveDefinition answers false for it and true for them.
const VObjectClass VBorelineDSPPhysicalDeviceClass { "VBorelineDSPPhysicalDevice", nullptr };
// View 400001 is stored by the devices 200000 to 200238 and by physical device 320001. Removing
// row 400001 would leave both without a view that can be built, since the factory would find no
// row for the number they hold.
const VObjectClass VBorelineDeviceGUIComponentClass { "VBorelineDeviceGUIComponent", nullptr };
const VObjectClass VBorelineDeviceProxyClass { "VBorelineDeviceProxy", nullptr };
// Its rows lie between 700110 and 700641, partly as ranges such as 700110 to 700114 and partly as
// single IDs such as 700210. They agree on view 400003 and on the context flag, and a new row
// should keep to that, because one creator serves them all.
const VObjectClass VBorelineMiniDeviceClass { "VBorelineMiniDevice", nullptr };
// View 400003 is stored by the project devices of VBorelineMiniDevice and by physical device
// 320003.
const VObjectClass VBorelineMiniDeviceGUIComponentClass { "VBorelineMiniDeviceGUIComponent", nullptr };
const VObjectClass VBorelineMiniDeviceProxyClass { "VBorelineMiniDeviceProxy", nullptr };
const VObjectClass VBorelineMiniPhysicalDeviceClass { "VBorelineMiniPhysicalDevice", nullptr };
// Each row of this class carries nameRegistry besides the context, unlike the rows of
// VBorelineDSPDevice and VBorelineMiniDevice. The rows lie between 700100 and 701000 and store
// view 400005.
const VObjectClass VBorelinePCDeviceClass { "VBorelinePCDevice", nullptr };
const VObjectClass VBorelinePCDeviceGUIComponentClass { "VBorelinePCDeviceGUIComponent", nullptr };
const VObjectClass VBorelinePCDeviceProxyClass { "VBorelinePCDeviceProxy", nullptr };
const VObjectClass VBorelinePCPhysicalDeviceClass { "VBorelinePCPhysicalDevice", nullptr };
const VObjectClass VBorelinePhysicalDeviceClass { "VBorelinePhysicalDevice", nullptr };
// Two single IDs, 700070 and 700164, right beside ranges of VBorelineDSPDevice: 700071 and 700163
// build that class, 700070 and 700164 build this one. A neighbouring range must not be widened
// over them, or the rows would overlap.
const VObjectClass VBorelineSMDeviceClass { "VBorelineSMDevice", nullptr };
const VObjectClass VBorelineSMDeviceGUIComponentClass { "VBorelineSMDeviceGUIComponent", nullptr };
// Proxy 300008, while the project devices of this kind store view 400006 and the physical device
// is 320006. The last digits of these blocks cannot be used to find a partner.
const VObjectClass VBorelineSMDeviceProxyClass { "VBorelineSMDeviceProxy", nullptr };
const VObjectClass VBorelineSMPhysicalDeviceClass { "VBorelineSMPhysicalDevice", nullptr };
// Most of its IDs are in the 700xxx block, but 130012 among the containers builds the same class
// with the same view 400004 and the same flags. Registering the creator once therefore activates
// both places.
const VObjectClass VBorelineTouchDeviceClass { "VBorelineTouchDevice", nullptr };
const VObjectClass VBorelineTouchDeviceGUIComponentClass { "VBorelineTouchDeviceGUIComponent", nullptr };
const VObjectClass VBorelineTouchDeviceProxyClass { "VBorelineTouchDeviceProxy", nullptr };
// Physical device 320004. Its row has the context flag but not the nameRegistry that the project
// devices with the same view 400004 carry.
const VObjectClass VBorelineTouchPhysicalDeviceClass { "VBorelineTouchPhysicalDevice", nullptr };
// Container 130025 has neither a view nor a registry flag in its row, and no context reaches its
// creator.
const VObjectClass VCANControllerContainerClass { "VCANControllerContainer", nullptr };
// Begins the records of the control-logic modules 800000 to 800800, each named by exactly one row.
// None of these rows has withContext, so the factory hands their creators nullptr. They store view
// 500004, except 800000, 800001 and 800006 with 500005 and 800600 to 800602 with 500006.
const VObjectClass VCTLAND____CComponentClass { "VCTLAND____CComponent", nullptr };
const VObjectClass VCTLBBUFFERCComponentClass { "VCTLBBUFFERCComponent", nullptr };
const VObjectClass VCTLBCOMB__CComponentClass { "VCTLBCOMB__CComponent", nullptr };
const VObjectClass VCTLBCONST_CComponentClass { "VCTLBCONST_CComponent", nullptr };
const VObjectClass VCTLBDELAY_CComponentClass { "VCTLBDELAY_CComponent", nullptr };
const VObjectClass VCTLBEXTRA_CComponentClass { "VCTLBEXTRA_CComponent", nullptr };
const VObjectClass VCTLBEXVAR_CComponentClass { "VCTLBEXVAR_CComponent", nullptr };
// Row 800602. Its view 500006 leads to VGUICTLFeedbackModuleComponent instead of the 500004 view
// that most control-logic modules use; the same holds for 800600 and 800601.
const VObjectClass VCTLBFB____CComponentClass { "VCTLBFB____CComponent", nullptr };
// The part between VCTL and CComponent is seven characters long here and in the similar names,
// filled up with underscores: BIF takes four, OR takes five. VregisterCreator compares every
// character, so a registration with one underscore too few finds no row, trips the assertion and
// returns false.
const VObjectClass VCTLBIF____CComponentClass { "VCTLBIF____CComponent", nullptr };
const VObjectClass VCTLBINSEL_CComponentClass { "VCTLBINSEL_CComponent", nullptr };
const VObjectClass VCTLBOUTSELCComponentClass { "VCTLBOUTSELCComponent", nullptr };
const VObjectClass VCTLBQUEUE_CComponentClass { "VCTLBQUEUE_CComponent", nullptr };
const VObjectClass VCTLBSTON__CComponentClass { "VCTLBSTON__CComponent", nullptr };
// Row 800605 directly follows the rows with view 500006 and their two neighbours, but like 800603
// and 800604 it is back at the ordinary module view 500004.
const VObjectClass VCTLBSTORE_CComponentClass { "VCTLBSTORE_CComponent", nullptr };
const VObjectClass VCTLBTCPIN_CComponentClass { "VCTLBTCPIN_CComponent", nullptr };
// The rows 800002 to 800005 run TCPIN, UDPIN, TCPOUT, UDPOUT, which is not the order of these
// records. Swapping two of the record pointers there would still compile, yet build another class
// for the ID.
const VObjectClass VCTLBTCPOUTCComponentClass { "VCTLBTCPOUTCComponent", nullptr };
const VObjectClass VCTLBTOL___CComponentClass { "VCTLBTOL___CComponent", nullptr };
const VObjectClass VCTLBTON___CComponentClass { "VCTLBTON___CComponent", nullptr };
const VObjectClass VCTLBUDPIN_CComponentClass { "VCTLBUDPIN_CComponent", nullptr };
const VObjectClass VCTLBUDPIO_CComponentClass { "VCTLBUDPIO_CComponent", nullptr };
const VObjectClass VCTLBUDPOUTCComponentClass { "VCTLBUDPOUTCComponent", nullptr };
// Row 800006 has view 500005 like 800000 and 800001. It is not next to them, because 800002 to
// 800005 lie between and store view 500004.
const VObjectClass VCTLBinaryIOModuleComponentClass { "VCTLBinaryIOModuleComponent", nullptr };
// The IDs 800104 to 800108 take five rows although they are consecutive, because each builds its
// own class; a range row gives one class to all of its IDs.
const VObjectClass VCTLLDELAY_CComponentClass { "VCTLLDELAY_CComponent", nullptr };
const VObjectClass VCTLLFB____CComponentClass { "VCTLLFB____CComponent", nullptr };
const VObjectClass VCTLLFLICK_CComponentClass { "VCTLLFLICK_CComponent", nullptr };
const VObjectClass VCTLLFLIPF_CComponentClass { "VCTLLFLIPF_CComponent", nullptr };
const VObjectClass VCTLLSTORE_CComponentClass { "VCTLLSTORE_CComponent", nullptr };
const VObjectClass VCTLLTIMER_CComponentClass { "VCTLLTIMER_CComponent", nullptr };
const VObjectClass VCTLLTOB___CComponentClass { "VCTLLTOB___CComponent", nullptr };
const VObjectClass VCTLLTON___CComponentClass { "VCTLLTON___CComponent", nullptr };
const VObjectClass VCTLLTRIG__CComponentClass { "VCTLLTRIG__CComponent", nullptr };
// Row 800000 opens the control-logic block. The row before it ends at 702104, so the IDs 702105 to
// 799999 are unknown.
const VObjectClass VCTLLogicIOModuleComponentClass { "VCTLLogicIOModuleComponent", nullptr };
const VObjectClass VCTLNADD___CComponentClass { "VCTLNADD___CComponent", nullptr };
const VObjectClass VCTLNBUFFERCComponentClass { "VCTLNBUFFERCComponent", nullptr };
const VObjectClass VCTLNCONST_CComponentClass { "VCTLNCONST_CComponent", nullptr };
const VObjectClass VCTLNDELAY_CComponentClass { "VCTLNDELAY_CComponent", nullptr };
const VObjectClass VCTLNDIV___CComponentClass { "VCTLNDIV___CComponent", nullptr };
const VObjectClass VCTLNFB____CComponentClass { "VCTLNFB____CComponent", nullptr };
const VObjectClass VCTLNIF____CComponentClass { "VCTLNIF____CComponent", nullptr };
// Row 800309. The IDs 800308 and 800310 on either side belong to no row: for 800310 VfindRow steps
// back to this single-ID row, sees that it ends at 800309 and returns nullptr.
const VObjectClass VCTLNINC___CComponentClass { "VCTLNINC___CComponent", nullptr };
const VObjectClass VCTLNINSEL_CComponentClass { "VCTLNINSEL_CComponent", nullptr };
const VObjectClass VCTLNMULT__CComponentClass { "VCTLNMULT__CComponent", nullptr };
const VObjectClass VCTLNOT____CComponentClass { "VCTLNOT____CComponent", nullptr };
const VObjectClass VCTLNOUTSELCComponentClass { "VCTLNOUTSELCComponent", nullptr };
const VObjectClass VCTLNQUEUE_CComponentClass { "VCTLNQUEUE_CComponent", nullptr };
const VObjectClass VCTLNRCONV_CComponentClass { "VCTLNRCONV_CComponent", nullptr };
const VObjectClass VCTLNSTORE_CComponentClass { "VCTLNSTORE_CComponent", nullptr };
const VObjectClass VCTLNSUB___CComponentClass { "VCTLNSUB___CComponent", nullptr };
// This name and VCTLNTOB___CComponent differ in one character, and they stand for 800505 and
// 800504. The exact comparison in VregisterCreator keeps the two registrations apart.
const VObjectClass VCTLNTOBS__CComponentClass { "VCTLNTOBS__CComponent", nullptr };
const VObjectClass VCTLNTOB___CComponentClass { "VCTLNTOB___CComponent", nullptr };
const VObjectClass VCTLNTOL___CComponentClass { "VCTLNTOL___CComponent", nullptr };
const VObjectClass VCTLNumericIOModuleComponentClass { "VCTLNumericIOModuleComponent", nullptr };
const VObjectClass VCTLOR_____CComponentClass { "VCTLOR_____CComponent", nullptr };
// The rows 800700 to 800703 build the four VCTLUI classes with the ordinary module view 500004, so
// the table does not choose a different view class for them.
const VObjectClass VCTLUIBTN__CComponentClass { "VCTLUIBTN__CComponent", nullptr };
const VObjectClass VCTLUIMBTN_CComponentClass { "VCTLUIMBTN_CComponent", nullptr };
const VObjectClass VCTLUIRBTN_CComponentClass { "VCTLUIRBTN_CComponent", nullptr };
const VObjectClass VCTLUISLID_CComponentClass { "VCTLUISLID_CComponent", nullptr };
// Row 800800 is the last control-logic module. The next row starts at 900001, so 800801 to 900000
// are unknown.
const VObjectClass VCTLULUA___CComponentClass { "VCTLULUA___CComponent", nullptr };
const VObjectClass VCTLXOR____CComponentClass { "VCTLXOR____CComponent", nullptr };
// Two IDs build this class and differ in the view alone: 80001 stores 500101 for VGUIDSPIO, and
// 80003 stores 500150 for VGUICTLIO. The class therefore does not tell which view belongs to an
// object; the stored view type does.
const VObjectClass VCompilableIOClass { "VCompilableIO", nullptr };
// The link side repeats the pattern of VCompilableIO: 90001 leads to view 500201 and 90003 to view
// 500250. The base link IDs 90000 to 90003 are the base point IDs 80000 to 80003 plus 10000.
const VObjectClass VCompilableLinkClass { "VCompilableLink", nullptr };
// The creator is already in the record, so 231000 builds without a registration call. A later
// VregisterCreator with this name would replace it, as that function overwrites whatever is
// stored.
const VObjectClass VComponentEditingAttributesClass { "VComponentEditingAttributes", VnewObject<VComponentEditingAttributes> };
// Row 231001 is ready like 231000. Both lack the context flag, so the factory calls their creators
// with nullptr.
const VObjectClass VContainerEditingAttributesClass { "VContainerEditingAttributes", VnewObject<VContainerEditingAttributes> };
// Seven IDs share this record and view 501303: 112005, 112017 to 112020, 115000 and 116000. Their
// rows are alike, so the type ID stored after construction is what sets the objects apart.
const VObjectClass VControlButtonComponentClass { "VControlButtonComponent", nullptr };
// Row 113004 has a view of its own, 501320. Neither the button view 501303 nor the mini button
// view 501312 is used for it.
const VObjectClass VControlCANButtonComponentClass { "VControlCANButtonComponent", nullptr };
const VObjectClass VControlCANDialComponentClass { "VControlCANDialComponent", nullptr };
const VObjectClass VControlCTLTextBoxComponentClass { "VControlCTLTextBoxComponent", nullptr };
const VObjectClass VControlCTLTextEditorComponentClass { "VControlCTLTextEditorComponent", nullptr };
// Ten IDs build this class, among them 112000 to 112002, 112009 and 112011. They cannot be one
// range, because 112003 to 112008 and 112010 build other classes. All ten store view 501301.
const VObjectClass VControlDialComponentClass { "VControlDialComponent", nullptr };
// Row 215000 takes a context and has no view. That is the reverse of the VControl classes whose
// names end in Component: their rows store a view and pass no context.
const VObjectClass VControlDisplayClass { "VControlDisplay", nullptr };
const VObjectClass VControlGraphComponentClass { "VControlGraphComponent", nullptr };
// The last digit picks the same class in the blocks 115000 to 115003 and 116000 to 116003: 0 the
// button, 1 the dial, 2 the meter and 3 this class. In the 112xxx block it has the single ID
// 112006.
const VObjectClass VControlLedComponentClass { "VControlLedComponent", nullptr };
// Besides its IDs in the 112xxx, 115xxx and 116xxx blocks this class has 113002, among the mini
// controls. View 501302 is the same in all of them, so a change to that view shows everywhere.
const VObjectClass VControlMeterComponentClass { "VControlMeterComponent", nullptr };
// Row 113000 stores view 501312 and so does not share a view with VControlButtonComponent, which
// uses 501303.
const VObjectClass VControlMiniButtonComponentClass { "VControlMiniButtonComponent", nullptr };
const VObjectClass VControlMiniDialComponentClass { "VControlMiniDialComponent", nullptr };
const VObjectClass VControlPanelCANContainerClass { "VControlPanelCANContainer", nullptr };
// Builds 220002 to 220004 and 220006 to 220013; 220005 builds VMiniControlPanelEditor and splits
// the range in two. The rows of the editor block that create an object take a context and store no
// view.
const VObjectClass VControlPanelEditorClass { "VControlPanelEditor", nullptr };
const VObjectClass VControlPanelLuaContainerClass { "VControlPanelLuaContainer", nullptr };
// Eight IDs build this class: 130004, 130008 and the block 210000 to 210005. None of the rows has
// a flag, so the creator gets nullptr whether or not the caller passes a context.
const VObjectClass VControlPanelMiniContainerClass { "VControlPanelMiniContainer", nullptr };
// Used for the four IDs 130003, 130007, 130010 and 130019. Their direct neighbours build other
// classes or none, so each needs a row of its own.
const VObjectClass VControlPanelPCContainerClass { "VControlPanelPCContainer", nullptr };
// Used for 130009 and 130013, again without flags or a view. This container class is separate from
// VBorelineTouchDevice at 130012, which does take a context.
const VObjectClass VControlPanelTouchContainerClass { "VControlPanelTouchContainer", nullptr };
const VObjectClass VControlPanelWebContainerClass { "VControlPanelWebContainer", nullptr };
// Row 113003 ties this class to view 501319, built as VGUIControlPendrelComponent. The two names
// do not match word for word; the number in the row is what connects them.
const VObjectClass VControlPendrelControlComponentClass { "VControlPendrelControlComponent", nullptr };
// View numbers do not follow the order of the control IDs: 112012 stores 501308, 112015 stores
// 501310 and 112016 stores 501307. The number has to be read from the row and cannot be computed.
const VObjectClass VControlPresetButtonComponentClass { "VControlPresetButtonComponent", nullptr };
const VObjectClass VControlPresetUpdateComponentClass { "VControlPresetUpdateComponent", nullptr };
// Row 130022 has no flags, whereas VSchematicContainer at 130005 has both nameRegistry and
// idAllocator.
const VObjectClass VControlSchematicContainerClass { "VControlSchematicContainer", nullptr };
const VObjectClass VControlSchematicEditorClass { "VControlSchematicEditor", nullptr };
const VObjectClass VControlTextBoxComponentClass { "VControlTextBoxComponent", nullptr };
// Point 280019 stores view 500153, and link 290016 stores 500253. For the control-logic and local
// kinds the view of a link is the view of its point plus 100.
const VObjectClass VCtlByteStreamIOClass { "VCtlByteStreamIO", nullptr };
const VObjectClass VCtlByteStreamLinkClass { "VCtlByteStreamLink", nullptr };
const VObjectClass VCtlLogicIOClass { "VCtlLogicIO", nullptr };
// Link 290014 belongs with the point VCtlLogicIO at 280017, not with 280014, which is a physical
// audio point. Adding 10000 to a point ID gives the matching link ID for 280000 to 280013 and
// fails from 280014 on.
const VObjectClass VCtlLogicLinkClass { "VCtlLogicLink", nullptr };
const VObjectClass VCtlNumericIOClass { "VCtlNumericIO", nullptr };
const VObjectClass VCtlNumericLinkClass { "VCtlNumericLink", nullptr };
// Row 230003 follows 230001 and 230002, whose outcome is notImplemented. Those two have no class
// record, so no registration can activate them without a change to their row.
const VObjectClass VDSP3rdPartyControlListClass { "VDSP3rdPartyControlList", nullptr };
// The DSP proxies 310001 to 310004 are built without a context, unlike the device proxies 300000
// to 300016. ID 310000 ahead of them is a notImplemented row without a class.
const VObjectClass VDSP3rdPartyProxyClass { "VDSP3rdPartyProxy", nullptr };
// Row 65517 has its own class but the ordinary module view 500000. It separates 65516 from the
// range 65518 to 65519, which both build VDSPCompilableComponent.
const VObjectClass VDSPActionTriggerCompilableComponentClass { "VDSPActionTriggerCompilableComponent", nullptr };
// Covers 3 to 4 and 116 to 117. The first range sits between 1 to 2 and 5 to 36 of
// VDSPCompilableComponent, so ID 4 finds this class and ID 5 the other one.
const VObjectClass VDSPAudioIOModuleComponentClass { "VDSPAudioIOModuleComponent", nullptr };
// Six IDs in two ranges, 65512 to 65515 and 65526 to 65527, with view 500002. The cards between
// them build other classes, which keeps the ranges apart.
const VObjectClass VDSPAudioPhysicalIOCardComponentClass { "VDSPAudioPhysicalIOCardComponent", nullptr };
// The class behind most IDs of the DSP module block. Its rows store view 500000 with one
// exception: 137 and 138 store 500002, the view of the physical IO cards, so a change to that view
// reaches these two as well. The IDs 37, 38 and 40 fall in gaps between its rows and are unknown.
const VObjectClass VDSPCompilableComponentClass { "VDSPCompilableComponent", nullptr };
// Row 231002 stands next to 231000 and 231001, but its record has no creator yet, so it depends on
// a registration that the other two do not need.
const VObjectClass VDSPComponentEditingAttributesClass { "VDSPComponentEditingAttributes", nullptr };
// IDs 122 and 123 store view 500001. The audio, logic and network IO module classes store the same
// number, so one view class receives any of four model classes as its context.
const VObjectClass VDSPControlIOModuleComponentClass { "VDSPControlIOModuleComponent", nullptr };
const VObjectClass VDSPControlPhysicalIOCardComponentClass { "VDSPControlPhysicalIOCardComponent", nullptr };
// ID 64000 stands alone between the rows 2155 and 65499 and is the one model row with view 500007.
// The control-logic rows 800600 to 800602 use view 500006 instead.
const VObjectClass VDSPFeedbackModuleComponentClass { "VDSPFeedbackModuleComponent", nullptr };
const VObjectClass VDSPGenericProxyClass { "VDSPGenericProxy", nullptr };
const VObjectClass VDSPGrenmoorProxyClass { "VDSPGrenmoorProxy", nullptr };
// Covers 73 to 74, 118 to 119 and 121. ID 120 builds VDSPCompilableComponent with view 500000, so
// 121 needs a separate row and must not be merged with 118 to 119.
const VObjectClass VDSPLogicIOModuleComponentClass { "VDSPLogicIOModuleComponent", nullptr };
const VObjectClass VDSPLogicPhysicalIOCardComponentClass { "VDSPLogicPhysicalIOCardComponent", nullptr };
const VObjectClass VDSPNetworkControlPhysicalIOCardComponentClass { "VDSPNetworkControlPhysicalIOCardComponent", nullptr };
const VObjectClass VDSPNetworkIOModuleComponentClass { "VDSPNetworkIOModuleComponent", nullptr };
const VObjectClass VDSPNetworkLogicPhysicalIOCardComponentClass { "VDSPNetworkLogicPhysicalIOCardComponent", nullptr };
// This class has 65524 and 65525, whereas the network control and network logic cards are at 65508
// to 65511. All six IDs store view 500002.
const VObjectClass VDSPNetworkPhysicalIOCardComponentClass { "VDSPNetworkPhysicalIOCardComponent", nullptr };
const VObjectClass VDSPPeloraProxyClass { "VDSPPeloraProxy", nullptr };
// Point 280014 stores view 501113, a number among the system-view points that leads to
// VGUIDSPPhysicalAudioIO. The physical points keep the order audio, logic, control in both blocks:
// IDs 280014 to 280016 and views 501113 to 501115.
const VObjectClass VDSPPhysicalAudioIOClass { "VDSPPhysicalAudioIO", nullptr };
const VObjectClass VDSPPhysicalControlIOClass { "VDSPPhysicalControlIO", nullptr };
const VObjectClass VDSPPhysicalLogicIOClass { "VDSPPhysicalLogicIO", nullptr };
// Row 65505 directly follows 65499 to 65504, which build VDSPCompilableComponent. From one ID to
// the next both the class and the view change, from 500000 to 500002.
const VObjectClass VDSPRelayPhysicalOutputCardComponentClass { "VDSPRelayPhysicalOutputCardComponent", nullptr };
const VObjectClass VDSPSerialPhysicalIOCardComponentClass { "VDSPSerialPhysicalIOCardComponent", nullptr };
// ID 65520 is the one model row that stores view 500003. The view row 500002 to 500003 covers both
// numbers, so this card is shown by the same view class as the other cards while the stored number
// stays different.
const VObjectClass VDSPTriggerActionIOCardComponentClass { "VDSPTriggerActionIOCardComponent", nullptr };
// View 420001 is stored by VDanteConnectionDetailDevice at 702000. The neighbours 420000, 420002
// and 420003 are stored as view type by no row, so they have to be requested by number.
const VObjectClass VDVDanteDetailGUIComponentClass { "VDVDanteDetailGUIComponent", nullptr };
const VObjectClass VDVDanteHorTransmitterGUIComponentClass { "VDVDanteHorTransmitterGUIComponent", nullptr };
const VObjectClass VDVDanteOverviewGUIComponentClass { "VDVDanteOverviewGUIComponent", nullptr };
const VObjectClass VDVDanteVerReceiverGUIComponentClass { "VDVDanteVerReceiverGUIComponent", nullptr };
// Row 702000 stores view 420001, where the other project devices store a number from 400002 to
// 400015.
const VObjectClass VDanteConnectionDetailDeviceClass { "VDanteConnectionDetailDevice", nullptr };
// The range 950000 to 1999999 holds 1050000 IDs in one row, so the search does not slow down with
// the number of IDs. The class also builds 700057 to 700059, 701002 and 900001 to 900006, each
// with view 400007. The IDs 900007 to 949999 are unknown.
const VObjectClass VDanteDeviceClass { "VDanteDevice", nullptr };
// View 400007 is stored by three model classes: VDanteDevice, VDanteLuaDevice and
// VDantePhysicalDevice. The view gets any of them as its context.
const VObjectClass VDanteDeviceGUIComponentClass { "VDanteDeviceGUIComponent", nullptr };
const VObjectClass VDanteDeviceProxyClass { "VDanteDeviceProxy", nullptr };
// Builds 4000000 to 5999999, the last row of the table: 5999999 is accepted and 6000000 is
// unknown. The two million IDs right below, 2000000 to 3999999, are notImplemented, so 3999999
// gives a log line and nullptr.
const VObjectClass VDanteLuaDeviceClass { "VDanteLuaDevice", nullptr };
const VObjectClass VDantePhysicalDeviceClass { "VDantePhysicalDevice", nullptr };
// View 400000, which physical device 320000 alone stores. No project device leads to it.
const VObjectClass VDeviceGUIComponentClass { "VDeviceGUIComponent", nullptr };
// The one record here whose filled-in creator works with a context. The factory carries the
// context as a void pointer, so the compiler cannot check it: the caller has to pass what the
// template argument VIOBoardDefinition asks for. The rows 600000 to 600035, 600100 to 600143 and
// 601000 to 601098 all need withContext; without it the creator would get nullptr.
const VObjectClass VDeviceIOCardClass { "VDeviceIOCard", VnewObjectWithContext<VDeviceIOCard, VIOBoardDefinition> };
const VObjectClass VDeviceProxyClass { "VDeviceProxy", nullptr };
// Appears twice, as 70017 in the system-view block and as 112104 in the control-panel block, both
// times with view 501315. Label, rectangle, image and line are placed twice in the same way, so a
// change to one of these classes or views affects both blocks.
const VObjectClass VDrawingEllipseComponentClass { "VDrawingEllipseComponent", nullptr };
// The two blocks order the drawing classes differently: image is 70015 and 112101, rectangle is
// 70011 and 112102. No constant offset converts an ID of one block into the other.
const VObjectClass VDrawingImageComponentClass { "VDrawingImageComponent", nullptr };
const VObjectClass VDrawingLabelComponentClass { "VDrawingLabelComponent", nullptr };
const VObjectClass VDrawingLineComponentClass { "VDrawingLineComponent", nullptr };
// Row 112016 lies among the control IDs, apart from the drawing elements at 112100 to 112105.
// Unlike label or line it has no second ID in the 70xxx block.
const VObjectClass VDrawingPageButtonComponentClass { "VDrawingPageButtonComponent", nullptr };
// ID 112022 stores view 501323, and its neighbour 112023 stores 501324. Neither shares view 501307
// of the page button 112016.
const VObjectClass VDrawingPageLogoutButtonComponentClass { "VDrawingPageLogoutButtonComponent", nullptr };
const VObjectClass VDrawingPanelLogoutButtonComponentClass { "VDrawingPanelLogoutButtonComponent", nullptr };
const VObjectClass VDrawingRectangleComponentClass { "VDrawingRectangleComponent", nullptr };
const VObjectClass VDrawingWebBrowserComponentClass { "VDrawingWebBrowserComponent", nullptr };
const VObjectClass VExpandableControlPanelContainerClass { "VExpandableControlPanelContainer", nullptr };
// Like the other view rows from 400000 to 501324, row 500008 takes a context and stores noView.
// The model object is handed in as the context, and the chain of lookups ends here.
const VObjectClass VGUIAWDSPModuleComponentClass { "VGUIAWDSPModuleComponent", nullptr };
const VObjectClass VGUICTLByteStreamIOClass { "VGUICTLByteStreamIO", nullptr };
const VObjectClass VGUICTLByteStreamLinkClass { "VGUICTLByteStreamLink", nullptr };
// View 500006 is stored by 800600, 800601 and 800602, three rows with three different model
// classes.
const VObjectClass VGUICTLFeedbackModuleComponentClass { "VGUICTLFeedbackModuleComponent", nullptr };
const VObjectClass VGUICTLIOClass { "VGUICTLIO", nullptr };
// View 500005 is stored by 800000, 800001 and 800006. The DSP side keeps its IO modules on a
// separate view, 500001.
const VObjectClass VGUICTLIOModuleComponentClass { "VGUICTLIOModuleComponent", nullptr };
const VObjectClass VGUICTLLinkClass { "VGUICTLLink", nullptr };
const VObjectClass VGUICTLLogicIOClass { "VGUICTLLogicIO", nullptr };
const VObjectClass VGUICTLLogicLinkClass { "VGUICTLLogicLink", nullptr };
// One view class, 500004, for most of the control-logic model classes. The view number is the same
// for all of them, so the context object is what tells the view which module it shows.
const VObjectClass VGUICTLModuleComponentClass { "VGUICTLModuleComponent", nullptr };
const VObjectClass VGUICTLNumericIOClass { "VGUICTLNumericIO", nullptr };
const VObjectClass VGUICTLNumericLinkClass { "VGUICTLNumericLink", nullptr };
const VObjectClass VGUIControlButtonComponentClass { "VGUIControlButtonComponent", nullptr };
const VObjectClass VGUIControlCANButtonComponentClass { "VGUIControlCANButtonComponent", nullptr };
const VObjectClass VGUIControlCANDialComponentClass { "VGUIControlCANDialComponent", nullptr };
const VObjectClass VGUIControlCTLTextBoxComponentClass { "VGUIControlCTLTextBoxComponent", nullptr };
const VObjectClass VGUIControlCTLTextEditorComponentClass { "VGUIControlCTLTextEditorComponent", nullptr };
const VObjectClass VGUIControlDialComponentClass { "VGUIControlDialComponent", nullptr };
const VObjectClass VGUIControlGraphComponentClass { "VGUIControlGraphComponent", nullptr };
const VObjectClass VGUIControlLedComponentClass { "VGUIControlLedComponent", nullptr };
const VObjectClass VGUIControlMeterComponentClass { "VGUIControlMeterComponent", nullptr };
const VObjectClass VGUIControlMiniButtonComponentClass { "VGUIControlMiniButtonComponent", nullptr };
const VObjectClass VGUIControlMiniDialComponentClass { "VGUIControlMiniDialComponent", nullptr };
const VObjectClass VGUIControlPendrelComponentClass { "VGUIControlPendrelComponent", nullptr };
const VObjectClass VGUIControlPresetButtonComponentClass { "VGUIControlPresetButtonComponent", nullptr };
const VObjectClass VGUIControlPresetUpdateComponentClass { "VGUIControlPresetUpdateComponent", nullptr };
const VObjectClass VGUIControlTextBoxComponentClass { "VGUIControlTextBoxComponent", nullptr };
const VObjectClass VGUIDSPFeedbackModuleComponentClass { "VGUIDSPFeedbackModuleComponent", nullptr };
const VObjectClass VGUIDSPIOClass { "VGUIDSPIO", nullptr };
const VObjectClass VGUIDSPIOModuleComponentClass { "VGUIDSPIOModuleComponent", nullptr };
const VObjectClass VGUIDSPLinkClass { "VGUIDSPLink", nullptr };
const VObjectClass VGUIDSPLocalAudioIOClass { "VGUIDSPLocalAudioIO", nullptr };
const VObjectClass VGUIDSPLocalAudioLinkClass { "VGUIDSPLocalAudioLink", nullptr };
// The views 500102, 500103 and 500104 run audio, logic, control, but the point IDs that store them
// are 280000, 280001 and 280006. The third is not next to the others, so the pairing has to be
// read from the rows.
const VObjectClass VGUIDSPLocalControlIOClass { "VGUIDSPLocalControlIO", nullptr };
const VObjectClass VGUIDSPLocalControlLinkClass { "VGUIDSPLocalControlLink", nullptr };
const VObjectClass VGUIDSPLocalLogicIOClass { "VGUIDSPLocalLogicIO", nullptr };
const VObjectClass VGUIDSPLocalLogicLinkClass { "VGUIDSPLocalLogicLink", nullptr };
// View 500000 is stored by two model classes, VDSPCompilableComponent and
// VDSPActionTriggerCompilableComponent.
const VObjectClass VGUIDSPModuleComponentClass { "VGUIDSPModuleComponent", nullptr };
const VObjectClass VGUIDSPPhysicalAudioIOClass { "VGUIDSPPhysicalAudioIO", nullptr };
const VObjectClass VGUIDSPPhysicalControlIOClass { "VGUIDSPPhysicalControlIO", nullptr };
const VObjectClass VGUIDSPPhysicalIOCardComponentClass { "VGUIDSPPhysicalIOCardComponent", nullptr };
const VObjectClass VGUIDSPPhysicalLogicIOClass { "VGUIDSPPhysicalLogicIO", nullptr };
const VObjectClass VGUIDrawingEllipseComponentClass { "VGUIDrawingEllipseComponent", nullptr };
const VObjectClass VGUIDrawingImageComponentClass { "VGUIDrawingImageComponent", nullptr };
const VObjectClass VGUIDrawingLabelComponentClass { "VGUIDrawingLabelComponent", nullptr };
const VObjectClass VGUIDrawingLineComponentClass { "VGUIDrawingLineComponent", nullptr };
const VObjectClass VGUIDrawingPageButtonComponentClass { "VGUIDrawingPageButtonComponent", nullptr };
const VObjectClass VGUIDrawingPageLogoutButtonComponentClass { "VGUIDrawingPageLogoutButtonComponent", nullptr };
const VObjectClass VGUIDrawingPanelLogoutButtonComponentClass { "VGUIDrawingPanelLogoutButtonComponent", nullptr };
const VObjectClass VGUIDrawingRectangleComponentClass { "VGUIDrawingRectangleComponent", nullptr };
const VObjectClass VGUIDrawingWebBrowserComponentClass { "VGUIDrawingWebBrowserComponent", nullptr };
const VObjectClass VGUIIOClass { "VGUIIO", nullptr };
const VObjectClass VGUILinkClass { "VGUILink", nullptr };
const VObjectClass VGUISystemAudioIOClass { "VGUISystemAudioIO", nullptr };
const VObjectClass VGUISystemComponentClass { "VGUISystemComponent", nullptr };
const VObjectClass VGUISystemControlIOClass { "VGUISystemControlIO", nullptr };
const VObjectClass VGUISystemDanteConnectionDetailIOClass { "VGUISystemDanteConnectionDetailIO", nullptr };
// View 501212 has its own row between 501208 to 501211 and 501213, which build VGUISystemLink.
// Merging those ranges would give the link 290013 the plain link view.
const VObjectClass VGUISystemDanteConnectionDetailLinkClass { "VGUISystemDanteConnectionDetailLink", nullptr };
const VObjectClass VGUISystemEthernetIOClass { "VGUISystemEthernetIO", nullptr };
const VObjectClass VGUISystemIOClass { "VGUISystemIO", nullptr };
// Nine view IDs in three rows build this class. One kind of link can be given a view class of its
// own by splitting the row, without touching the link row that stores the number.
const VObjectClass VGUISystemLinkClass { "VGUISystemLink", nullptr };
const VObjectClass VGUISystemLogicIOClass { "VGUISystemLogicIO", nullptr };
const VObjectClass VGUISystemNetworkAudioIOClass { "VGUISystemNetworkAudioIO", nullptr };
const VObjectClass VGUISystemNetworkControlIOClass { "VGUISystemNetworkControlIO", nullptr };
// One row, 501205 to 501207, serves the network audio, logic and control links. The network points
// of the same three kinds have three separate view classes at 501105 to 501107.
const VObjectClass VGUISystemNetworkLinkClass { "VGUISystemNetworkLink", nullptr };
const VObjectClass VGUISystemNetworkLogicIOClass { "VGUISystemNetworkLogicIO", nullptr };
const VObjectClass VGUISystemPotIOClass { "VGUISystemPotIO", nullptr };
const VObjectClass VGUISystemRS232IOClass { "VGUISystemRS232IO", nullptr };
const VObjectClass VGUISystemRS485IOClass { "VGUISystemRS485IO", nullptr };
const VObjectClass VGUISystemUSBIOClass { "VGUISystemUSBIO", nullptr };
// Builds 701004, 701006, 701007 and 701036; 701005 in between builds V3rdPartyDevice. View 400012
// is stored by these project devices and by no physical device.
const VObjectClass VGenericDeviceClass { "VGenericDevice", nullptr };
const VObjectClass VGenericDeviceGUIComponentClass { "VGenericDeviceGUIComponent", nullptr };
// The IDs 701500 and 701501 take a context but have no nameRegistry, in contrast to the
// VMarwenDSPDevice rows 701200 to 701203 shortly before them.
const VObjectClass VGrenmoorDSPDeviceClass { "VGrenmoorDSPDevice", nullptr };
const VObjectClass VGrenmoorDSPDeviceGUIComponentClass { "VGrenmoorDSPDeviceGUIComponent", nullptr };
const VObjectClass VGrenmoorDSPDeviceProxyClass { "VGrenmoorDSPDeviceProxy", nullptr };
// Row 320015 is the last physical device and also the end of the block in VmayHaveDefinition. For
// a new physical device at 320016 that function would answer true until the block is extended.
const VObjectClass VGrenmoorDSPPhysicalDeviceClass { "VGrenmoorDSPPhysicalDevice", nullptr };
// A filled-in creator needs the complete class, so its header has to be among the includes above.
// Records with nullptr need no include, which keeps this source independent of their classes.
const VObjectClass VIOClass { "VIO", VnewObject<VIO> };
// View 400011 is stored by physical device 320010 alone; no project-device row leads to it.
const VObjectClass VIP232DeviceGUIComponentClass { "VIP232DeviceGUIComponent", nullptr };
const VObjectClass VIP232DeviceProxyClass { "VIP232DeviceProxy", nullptr };
const VObjectClass VIP232PhysicalDeviceClass { "VIP232PhysicalDevice", nullptr };
const VObjectClass VLinkClass { "VLink", VnewObject<VLink> };
const VObjectClass VLocalAudioIOClass { "VLocalAudioIO", nullptr };
const VObjectClass VLocalAudioLinkClass { "VLocalAudioLink", nullptr };
const VObjectClass VLocalControlIOClass { "VLocalControlIO", nullptr };
const VObjectClass VLocalControlLinkClass { "VLocalControlLink", nullptr };
const VObjectClass VLocalLogicIOClass { "VLocalLogicIO", nullptr };
const VObjectClass VLocalLogicLinkClass { "VLocalLogicLink", nullptr };
const VObjectClass VLuaDriverContainerClass { "VLuaDriverContainer", nullptr };
const VObjectClass VLuaDriverEditorClass { "VLuaDriverEditor", nullptr };
const VObjectClass VLuaDriverScriptEditorClass { "VLuaDriverScriptEditor", nullptr };
// Its IDs alternate with those of VMarwenDSPDevice: 701008 to 701011 build that class, 701012 to
// 701015 build this one, and 701016 returns to the other. All rows of this class have context,
// nameRegistry and view 400009.
const VObjectClass VMarwenControlDeviceClass { "VMarwenControlDevice", nullptr };
// View 400009 is stored by the project devices of VMarwenControlDevice and by two physical-device
// classes, at 320009 and 320011.
const VObjectClass VMarwenControlDeviceGUIComponentClass { "VMarwenControlDeviceGUIComponent", nullptr };
const VObjectClass VMarwenControlDeviceProxyClass { "VMarwenControlDeviceProxy", nullptr };
const VObjectClass VMarwenControlPanelContainerClass { "VMarwenControlPanelContainer", nullptr };
const VObjectClass VMarwenControlPhysicalDeviceClass { "VMarwenControlPhysicalDevice", nullptr };
// The rows of this class do not agree on the flags: 700700, 700701, 701001 and 702101 to 702104
// have the context alone, while those from 701008 to 701203 add nameRegistry. For a new ID the
// flag has to be chosen on purpose; the class does not settle it. The view is 400008 throughout.
const VObjectClass VMarwenDSPDeviceClass { "VMarwenDSPDevice", nullptr };
// Named by two view rows, 400008 and 400014. The second number is what VMarwenQDPIODevice and
// physical device 320013 store, so they have a view number of their own but share this view class.
const VObjectClass VMarwenDSPDeviceGUIComponentClass { "VMarwenDSPDeviceGUIComponent", nullptr };
const VObjectClass VMarwenDSPDeviceProxyClass { "VMarwenDSPDeviceProxy", nullptr };
const VObjectClass VMarwenDSPPhysicalDeviceClass { "VMarwenDSPPhysicalDevice", nullptr };
// Four single IDs, 701023, 701025, 701028 and 701030, each with rows of other classes on both
// sides. They carry nameRegistry and store view 400014.
const VObjectClass VMarwenQDPIODeviceClass { "VMarwenQDPIODevice", nullptr };
const VObjectClass VMarwenQDPIODeviceProxyClass { "VMarwenQDPIODeviceProxy", nullptr };
const VObjectClass VMarwenQDPIOPhysicalDeviceClass { "VMarwenQDPIOPhysicalDevice", nullptr };
// Proxy 300014 has no physical device with the same ending: 320014 builds VQDPDorinPhysicalDevice,
// whose proxy is 300015. Proxy and physical IDs must be paired by class, not by their last digits.
const VObjectClass VMarwenWanDeviceProxyClass { "VMarwenWanDeviceProxy", nullptr };
// Editors 220005 and 220019, which lie apart because VControlPanelEditor and other editors take
// the IDs between.
const VObjectClass VMiniControlPanelEditorClass { "VMiniControlPanelEditor", nullptr };
const VObjectClass VModulePresetClass { "VModulePreset", nullptr };
// The IDs 410000 to 410013 are stored as view type by no row, so code that wants one of these
// views has to request the number itself. They take a context and store noView.
const VObjectClass VNVBorelineDSPDeviceGUIComponentClass { "VNVBorelineDSPDeviceGUIComponent", nullptr };
const VObjectClass VNVBorelineDeviceGUIComponentClass { "VNVBorelineDeviceGUIComponent", nullptr };
const VObjectClass VNVBorelineMiniDeviceGUIComponentClass { "VNVBorelineMiniDeviceGUIComponent", nullptr };
const VObjectClass VNVBorelinePCDeviceGUIComponentClass { "VNVBorelinePCDeviceGUIComponent", nullptr };
const VObjectClass VNVBorelineSMDeviceGUIComponentClass { "VNVBorelineSMDeviceGUIComponent", nullptr };
const VObjectClass VNVBorelineTouchDeviceGUIComponentClass { "VNVBorelineTouchDeviceGUIComponent", nullptr };
const VObjectClass VNVDanteDeviceGUIComponentClass { "VNVDanteDeviceGUIComponent", nullptr };
const VObjectClass VNVDeviceGUIComponentClass { "VNVDeviceGUIComponent", nullptr };
const VObjectClass VNVGrenmoorDSPDeviceGUIComponentClass { "VNVGrenmoorDSPDeviceGUIComponent", nullptr };
// The last digits of device views and 41xxxx tiles agree up to 400009 and 410009, then they part.
// The device view of this kind is 400011 and its tile is 410010, while 410011 is the tile
// VNVPendrelDeviceGUIComponent. Adding 10000 to a device view ID is therefore wrong from 400010
// on.
const VObjectClass VNVIP232DeviceGUIComponentClass { "VNVIP232DeviceGUIComponent", nullptr };
const VObjectClass VNVMarwenControlDeviceGUIComponentClass { "VNVMarwenControlDeviceGUIComponent", nullptr };
const VObjectClass VNVMarwenDSPDeviceGUIComponentClass { "VNVMarwenDSPDeviceGUIComponent", nullptr };
// Tile 410012 has a class of its own, although the device view 400014 of the same kind shares
// VMarwenDSPDeviceGUIComponent.
const VObjectClass VNVMarwenQDPIODeviceGUIComponentClass { "VNVMarwenQDPIODeviceGUIComponent", nullptr };
const VObjectClass VNVPendrelDeviceGUIComponentClass { "VNVPendrelDeviceGUIComponent", nullptr };
const VObjectClass VPendrelDeviceClass { "VPendrelDevice", nullptr };
// View 400013 is stored by four model classes: VPendrelDevice at 701021, VQDPDorinDevice at 701026
// and the physical devices 320012 and 320014.
const VObjectClass VPendrelDeviceGUIComponentClass { "VPendrelDeviceGUIComponent", nullptr };
const VObjectClass VPendrelDeviceProxyClass { "VPendrelDeviceProxy", nullptr };
const VObjectClass VPendrelPhysicalDeviceClass { "VPendrelPhysicalDevice", nullptr };
// Row 320000 opens the physical devices, which run to 320015. They take a context like the device
// proxies but, unlike those, store a device view, here 400000.
const VObjectClass VPhysicalDeviceClass { "VPhysicalDevice", nullptr };
// Row 130001 sets both registry flags and stores noView, so VcreateGUIObject has no view type to
// build from for this component.
const VObjectClass VProjectContainerClass { "VProjectContainer", nullptr };
const VObjectClass VProjectEditorClass { "VProjectEditor", nullptr };
// ID 78101 and its container 78100 are ready without a registration. Both rows have neither
// context nor view.
const VObjectClass VProjectPresetClass { "VProjectPreset", VnewObject<VProjectPreset> };
const VObjectClass VProjectPresetContainerClass { "VProjectPresetContainer", VnewObject<VProjectPresetContainer> };
// The IDs 78103 and 114001 build the same class from equal rows, yet VmayHaveDefinition answers
// false for the first, which lies within 78100 to 78105, and true for the second. The ID decides
// that answer, not the class.
const VObjectClass VProjectScheduleComponentClass { "VProjectScheduleComponent", nullptr };
const VObjectClass VProjectScheduleContainerClass { "VProjectScheduleContainer", nullptr };
// Built for 78105 and 114000, and split by VmayHaveDefinition in the same way: false for 78105,
// true for 114000.
const VObjectClass VProjectThirdPartyControlComponentClass { "VProjectThirdPartyControlComponent", nullptr };
// Both IDs, 78104 and 130016, carry nameRegistry, as do 78102 and 130017 of the schedule
// container. The flag is read from the row that the ID finds, so dropping it in one row would make
// the two IDs behave differently for the same class.
const VObjectClass VProjectThirdPartyControlContainerClass { "VProjectThirdPartyControlContainer", nullptr };
// Row 130014 has nameRegistry, whereas the container VControlPanelWebContainer right after it at
// 130015 has no flags.
const VObjectClass VProjectWebServerContainerClass { "VProjectWebServerContainer", nullptr };
const VObjectClass VQDPDorinDeviceClass { "VQDPDorinDevice", nullptr };
const VObjectClass VQDPDorinDeviceProxyClass { "VQDPDorinDeviceProxy", nullptr };
const VObjectClass VQDPDorinPhysicalDeviceClass { "VQDPDorinPhysicalDevice", nullptr };
const VObjectClass VQuenbyDeviceProxyClass { "VQuenbyDeviceProxy", nullptr };
// Physical device 320011 stores view 400009, the number that VMarwenControlDevice uses. No
// project-device row builds a VQuenby class; the kind appears in this table as proxy 300011 and as
// this physical device.
const VObjectClass VQuenbyPhysicalDeviceClass { "VQuenbyPhysicalDevice", nullptr };
const VObjectClass VSM3rdPartyControlEditorClass { "VSM3rdPartyControlEditor", nullptr };
const VObjectClass VSchedulerEditorClass { "VSchedulerEditor", nullptr };
const VObjectClass VSchematicContainerClass { "VSchematicContainer", nullptr };
const VObjectClass VSchematicEditorClass { "VSchematicEditor", nullptr };
// From here to VSystemUSBLink each record has its creator filled in, so the system-view
// components, points and links are built without any registration. Their rows lack withContext,
// and the factory therefore calls these creators with nullptr.
const VObjectClass VSystemAudioIOClass { "VSystemAudioIO", VnewObject<VSystemAudioIO> };
const VObjectClass VSystemAudioLinkClass { "VSystemAudioLink", VnewObject<VSystemAudioLink> };
// Nine rows with 71 IDs build this class, from 65532 to 78000, all with view 501000. In the block
// 70000 to 70020 its ranges are broken by the drawing elements: 70009 and 70012 build this class,
// 70010 a label and 70011 a rectangle.
const VObjectClass VSystemComponentClass { "VSystemComponent", VnewObject<VSystemComponent> };
const VObjectClass VSystemControlIOClass { "VSystemControlIO", VnewObject<VSystemControlIO> };
const VObjectClass VSystemControlLinkClass { "VSystemControlLink", VnewObject<VSystemControlLink> };
// Point 280013 is the last one whose link has the same ending, 290013. Their views 501112 and
// 501212 lead to two view classes made for this kind alone.
const VObjectClass VSystemDanteConnectionDetailIOClass { "VSystemDanteConnectionDetailIO", VnewObject<VSystemDanteConnectionDetailIO> };
const VObjectClass VSystemDanteConnectionDetailLinkClass { "VSystemDanteConnectionDetailLink", VnewObject<VSystemDanteConnectionDetailLink> };
// Point 280009 stores view 501111, while 280010 to 280012 store 501108 to 501110. The view numbers
// are shifted against the IDs here, so a row added by counting on would get the wrong view.
const VObjectClass VSystemEthernetIOClass { "VSystemEthernetIO", VnewObject<VSystemEthernetIO> };
// Link 290009 has the same shift as its point: it stores view 501211, and 290010 to 290012 store
// 501208 to 501210.
const VObjectClass VSystemEthernetLinkClass { "VSystemEthernetLink", VnewObject<VSystemEthernetLink> };
// The base ID 80002 with view 501101. The more specific points of the 2800xx block store views of
// their own, so this view is used for the base ID alone.
const VObjectClass VSystemIOClass { "VSystemIO", VnewObject<VSystemIO> };
const VObjectClass VSystemLinkClass { "VSystemLink", VnewObject<VSystemLink> };
const VObjectClass VSystemLogicIOClass { "VSystemLogicIO", VnewObject<VSystemLogicIO> };
const VObjectClass VSystemLogicLinkClass { "VSystemLogicLink", VnewObject<VSystemLogicLink> };
const VObjectClass VSystemNetworkAudioIOClass { "VSystemNetworkAudioIO", VnewObject<VSystemNetworkAudioIO> };
const VObjectClass VSystemNetworkAudioLinkClass { "VSystemNetworkAudioLink", VnewObject<VSystemNetworkAudioLink> };
const VObjectClass VSystemNetworkControlIOClass { "VSystemNetworkControlIO", VnewObject<VSystemNetworkControlIO> };
const VObjectClass VSystemNetworkControlLinkClass { "VSystemNetworkControlLink", VnewObject<VSystemNetworkControlLink> };
const VObjectClass VSystemNetworkLogicIOClass { "VSystemNetworkLogicIO", VnewObject<VSystemNetworkLogicIO> };
const VObjectClass VSystemNetworkLogicLinkClass { "VSystemNetworkLogicLink", VnewObject<VSystemNetworkLogicLink> };
const VObjectClass VSystemPotIOClass { "VSystemPotIO", VnewObject<VSystemPotIO> };
const VObjectClass VSystemPotLinkClass { "VSystemPotLink", VnewObject<VSystemPotLink> };
const VObjectClass VSystemRS232IOClass { "VSystemRS232IO", VnewObject<VSystemRS232IO> };
const VObjectClass VSystemRS232LinkClass { "VSystemRS232Link", VnewObject<VSystemRS232Link> };
const VObjectClass VSystemRS485IOClass { "VSystemRS485IO", VnewObject<VSystemRS485IO> };
const VObjectClass VSystemRS485LinkClass { "VSystemRS485Link", VnewObject<VSystemRS485Link> };
// Point 280020 stores view 501116, which follows the three physical points at 501113 to 501115.
const VObjectClass VSystemUSBIOClass { "VSystemUSBIO", VnewObject<VSystemUSBIO> };
// Link 290017 stores view 501213, not 501216. For the other system-view kinds the link view is the
// point view plus 100, but here the point has 501116. The IDs do not match in their endings
// either, as the point is 280020.
const VObjectClass VSystemUSBLinkClass { "VSystemUSBLink", VnewObject<VSystemUSBLink> };
// Editor 220018, built with a context and without a view. It directly follows
// VControlSchematicEditor at 220017 and has its own row because its class differs.
const VObjectClass PendrelControlPanelEditorClass { "PendrelControlPanelEditor", nullptr };

// The rows, sorted by ID; IDs in no row are unknown.
const VObjectTypeRow rows[] =
{
    { 0, 0, VObjectOutcome::notImplemented, nullptr, noView, noFlags },
    // DSP schematic modules of the module libraries
    { 1, 2, VObjectOutcome::create, &VDSPCompilableComponentClass, 500000, noFlags },
    { 3, 4, VObjectOutcome::create, &VDSPAudioIOModuleComponentClass, 500001, noFlags },
    { 5, 36, VObjectOutcome::create, &VDSPCompilableComponentClass, 500000, noFlags },
    { 39, 39, VObjectOutcome::create, &VDSPCompilableComponentClass, 500000, noFlags },
    { 41, 42, VObjectOutcome::create, &VDSPCompilableComponentClass, 500000, noFlags },
    { 51, 51, VObjectOutcome::create, &VDSPCompilableComponentClass, 500000, noFlags },
    { 53, 60, VObjectOutcome::create, &VDSPCompilableComponentClass, 500000, noFlags },
    { 62, 62, VObjectOutcome::create, &VDSPCompilableComponentClass, 500000, noFlags },
    { 63, 64, VObjectOutcome::create, &VDSPNetworkIOModuleComponentClass, 500001, noFlags },
    { 65, 66, VObjectOutcome::create, &VDSPCompilableComponentClass, 500000, noFlags },
    { 68, 68, VObjectOutcome::create, &VDSPCompilableComponentClass, 500000, noFlags },
    { 70, 71, VObjectOutcome::create, &VDSPCompilableComponentClass, 500000, noFlags },
    { 73, 74, VObjectOutcome::create, &VDSPLogicIOModuleComponentClass, 500001, noFlags },
    { 75, 77, VObjectOutcome::create, &VDSPCompilableComponentClass, 500000, noFlags },
    { 79, 79, VObjectOutcome::create, &VDSPCompilableComponentClass, 500000, noFlags },
    { 86, 87, VObjectOutcome::create, &VDSPCompilableComponentClass, 500000, noFlags },
    { 89, 89, VObjectOutcome::create, &VDSPCompilableComponentClass, 500000, noFlags },
    { 92, 97, VObjectOutcome::create, &VDSPCompilableComponentClass, 500000, noFlags },
    { 99, 100, VObjectOutcome::create, &VDSPCompilableComponentClass, 500000, noFlags },
    { 103, 105, VObjectOutcome::create, &VDSPCompilableComponentClass, 500000, noFlags },
    { 107, 114, VObjectOutcome::create, &VDSPCompilableComponentClass, 500000, noFlags },
    { 116, 117, VObjectOutcome::create, &VDSPAudioIOModuleComponentClass, 500001, noFlags },
    { 118, 119, VObjectOutcome::create, &VDSPLogicIOModuleComponentClass, 500001, noFlags },
    { 120, 120, VObjectOutcome::create, &VDSPCompilableComponentClass, 500000, noFlags },
    { 121, 121, VObjectOutcome::create, &VDSPLogicIOModuleComponentClass, 500001, noFlags },
    { 122, 123, VObjectOutcome::create, &VDSPControlIOModuleComponentClass, 500001, noFlags },
    { 124, 125, VObjectOutcome::create, &VDSPCompilableComponentClass, 500000, noFlags },
    { 137, 138, VObjectOutcome::create, &VDSPCompilableComponentClass, 500002, noFlags },
    { 144, 144, VObjectOutcome::create, &VDSPCompilableComponentClass, 500000, noFlags },
    { 149, 151, VObjectOutcome::create, &VDSPCompilableComponentClass, 500000, noFlags },
    { 157, 157, VObjectOutcome::create, &VDSPCompilableComponentClass, 500000, noFlags },
    { 512, 523, VObjectOutcome::create, &VDSPCompilableComponentClass, 500000, noFlags },
    { 525, 535, VObjectOutcome::create, &VDSPCompilableComponentClass, 500000, noFlags },
    { 1001, 1006, VObjectOutcome::create, &VDSPCompilableComponentClass, 500000, noFlags },
    { 2057, 2057, VObjectOutcome::create, &VAWDSPModuleComponentClass, 500008, noFlags },
    { 2068, 2068, VObjectOutcome::create, &VAWDSPModuleComponentClass, 500008, noFlags },
    { 2155, 2155, VObjectOutcome::create, &VAWDSPModuleComponentClass, 500008, noFlags },
    { 64000, 64000, VObjectOutcome::create, &VDSPFeedbackModuleComponentClass, 500007, noFlags },
    // Fixed modules of processor schematics
    { 65499, 65504, VObjectOutcome::create, &VDSPCompilableComponentClass, 500000, noFlags },
    { 65505, 65505, VObjectOutcome::create, &VDSPRelayPhysicalOutputCardComponentClass, 500002, noFlags },
    { 65506, 65507, VObjectOutcome::create, &VDSPSerialPhysicalIOCardComponentClass, 500002, noFlags },
    { 65508, 65509, VObjectOutcome::create, &VDSPNetworkControlPhysicalIOCardComponentClass, 500002, noFlags },
    { 65510, 65511, VObjectOutcome::create, &VDSPNetworkLogicPhysicalIOCardComponentClass, 500002, noFlags },
    { 65512, 65515, VObjectOutcome::create, &VDSPAudioPhysicalIOCardComponentClass, 500002, noFlags },
    { 65516, 65516, VObjectOutcome::create, &VDSPCompilableComponentClass, 500000, noFlags },
    { 65517, 65517, VObjectOutcome::create, &VDSPActionTriggerCompilableComponentClass, 500000, noFlags },
    { 65518, 65519, VObjectOutcome::create, &VDSPCompilableComponentClass, 500000, noFlags },
    { 65520, 65520, VObjectOutcome::create, &VDSPTriggerActionIOCardComponentClass, 500003, noFlags },
    { 65521, 65521, VObjectOutcome::create, &VDSPControlPhysicalIOCardComponentClass, 500002, noFlags },
    { 65522, 65523, VObjectOutcome::create, &VDSPLogicPhysicalIOCardComponentClass, 500002, noFlags },
    { 65524, 65525, VObjectOutcome::create, &VDSPNetworkPhysicalIOCardComponentClass, 500002, noFlags },
    { 65526, 65527, VObjectOutcome::create, &VDSPAudioPhysicalIOCardComponentClass, 500002, noFlags },
    { 65528, 65531, VObjectOutcome::create, &VDSPCompilableComponentClass, 500000, noFlags },
    { 65532, 65534, VObjectOutcome::create, &VSystemComponentClass, 501000, noFlags },
    // System-view components and drawing elements
    { 66000, 66000, VObjectOutcome::create, &VSystemComponentClass, 501000, noFlags },
    { 70000, 70009, VObjectOutcome::create, &VSystemComponentClass, 501000, noFlags },
    { 70010, 70010, VObjectOutcome::create, &VDrawingLabelComponentClass, 501304, noFlags },
    { 70011, 70011, VObjectOutcome::create, &VDrawingRectangleComponentClass, 501311, noFlags },
    { 70012, 70014, VObjectOutcome::create, &VSystemComponentClass, 501000, noFlags },
    { 70015, 70015, VObjectOutcome::create, &VDrawingImageComponentClass, 501305, noFlags },
    { 70016, 70016, VObjectOutcome::create, &VDrawingLineComponentClass, 501314, noFlags },
    { 70017, 70017, VObjectOutcome::create, &VDrawingEllipseComponentClass, 501315, noFlags },
    { 70018, 70020, VObjectOutcome::create, &VSystemComponentClass, 501000, noFlags },
    { 75000, 75014, VObjectOutcome::create, &VSystemComponentClass, 501000, noFlags },
    { 76000, 76029, VObjectOutcome::create, &VSystemComponentClass, 501000, noFlags },
    { 77000, 77004, VObjectOutcome::create, &VSystemComponentClass, 501000, noFlags },
    { 78000, 78000, VObjectOutcome::create, &VSystemComponentClass, 501000, noFlags },
    // Project presets, schedules and third-party control lists
    { 78100, 78100, VObjectOutcome::create, &VProjectPresetContainerClass, noView, noFlags },
    { 78101, 78101, VObjectOutcome::create, &VProjectPresetClass, noView, noFlags },
    { 78102, 78102, VObjectOutcome::create, &VProjectScheduleContainerClass, noView, nameRegistry },
    { 78103, 78103, VObjectOutcome::create, &VProjectScheduleComponentClass, noView, noFlags },
    { 78104, 78104, VObjectOutcome::create, &VProjectThirdPartyControlContainerClass, noView, nameRegistry },
    { 78105, 78105, VObjectOutcome::create, &VProjectThirdPartyControlComponentClass, noView, noFlags },
    // Base IO point and link classes
    { 80000, 80000, VObjectOutcome::create, &VIOClass, 500100, noFlags },
    { 80001, 80001, VObjectOutcome::create, &VCompilableIOClass, 500101, noFlags },
    { 80002, 80002, VObjectOutcome::create, &VSystemIOClass, 501101, noFlags },
    { 80003, 80003, VObjectOutcome::create, &VCompilableIOClass, 500150, noFlags },
    { 90000, 90000, VObjectOutcome::create, &VLinkClass, 500200, noFlags },
    { 90001, 90001, VObjectOutcome::create, &VCompilableLinkClass, 500201, noFlags },
    { 90002, 90002, VObjectOutcome::create, &VSystemLinkClass, 501201, noFlags },
    { 90003, 90003, VObjectOutcome::create, &VCompilableLinkClass, 500250, noFlags },
    // Control-panel controls and drawing elements, project list components
    { 112000, 112002, VObjectOutcome::create, &VControlDialComponentClass, 501301, noFlags },
    { 112003, 112004, VObjectOutcome::create, &VControlMeterComponentClass, 501302, noFlags },
    { 112005, 112005, VObjectOutcome::create, &VControlButtonComponentClass, 501303, noFlags },
    { 112006, 112006, VObjectOutcome::create, &VControlLedComponentClass, 501306, noFlags },
    { 112007, 112008, VObjectOutcome::create, &VControlMeterComponentClass, 501302, noFlags },
    { 112009, 112009, VObjectOutcome::create, &VControlDialComponentClass, 501301, noFlags },
    { 112010, 112010, VObjectOutcome::create, &VControlGraphComponentClass, 501309, noFlags },
    { 112011, 112011, VObjectOutcome::create, &VControlDialComponentClass, 501301, noFlags },
    { 112012, 112012, VObjectOutcome::create, &VControlPresetButtonComponentClass, 501308, noFlags },
    { 112013, 112014, VObjectOutcome::create, &VControlDialComponentClass, 501301, noFlags },
    { 112015, 112015, VObjectOutcome::create, &VControlPresetUpdateComponentClass, 501310, noFlags },
    { 112016, 112016, VObjectOutcome::create, &VDrawingPageButtonComponentClass, 501307, noFlags },
    { 112017, 112020, VObjectOutcome::create, &VControlButtonComponentClass, 501303, noFlags },
    { 112021, 112021, VObjectOutcome::create, &VControlDialComponentClass, 501301, noFlags },
    { 112022, 112022, VObjectOutcome::create, &VDrawingPageLogoutButtonComponentClass, 501323, noFlags },
    { 112023, 112023, VObjectOutcome::create, &VDrawingPanelLogoutButtonComponentClass, 501324, noFlags },
    { 112100, 112100, VObjectOutcome::create, &VDrawingLabelComponentClass, 501304, noFlags },
    { 112101, 112101, VObjectOutcome::create, &VDrawingImageComponentClass, 501305, noFlags },
    { 112102, 112102, VObjectOutcome::create, &VDrawingRectangleComponentClass, 501311, noFlags },
    { 112103, 112103, VObjectOutcome::create, &VDrawingLineComponentClass, 501314, noFlags },
    { 112104, 112104, VObjectOutcome::create, &VDrawingEllipseComponentClass, 501315, noFlags },
    { 112105, 112105, VObjectOutcome::create, &VDrawingWebBrowserComponentClass, 501316, noFlags },
    { 113000, 113000, VObjectOutcome::create, &VControlMiniButtonComponentClass, 501312, noFlags },
    { 113001, 113001, VObjectOutcome::create, &VControlMiniDialComponentClass, 501313, noFlags },
    { 113002, 113002, VObjectOutcome::create, &VControlMeterComponentClass, 501302, noFlags },
    { 113003, 113003, VObjectOutcome::create, &VControlPendrelControlComponentClass, 501319, noFlags },
    { 113004, 113004, VObjectOutcome::create, &VControlCANButtonComponentClass, 501320, noFlags },
    { 113005, 113005, VObjectOutcome::create, &VControlCANDialComponentClass, 501321, noFlags },
    { 114000, 114000, VObjectOutcome::create, &VProjectThirdPartyControlComponentClass, noView, noFlags },
    { 114001, 114001, VObjectOutcome::create, &VProjectScheduleComponentClass, noView, noFlags },
    { 115000, 115000, VObjectOutcome::create, &VControlButtonComponentClass, 501303, noFlags },
    { 115001, 115001, VObjectOutcome::create, &VControlDialComponentClass, 501301, noFlags },
    { 115002, 115002, VObjectOutcome::create, &VControlMeterComponentClass, 501302, noFlags },
    { 115003, 115003, VObjectOutcome::create, &VControlLedComponentClass, 501306, noFlags },
    { 116000, 116000, VObjectOutcome::create, &VControlButtonComponentClass, 501303, noFlags },
    { 116001, 116001, VObjectOutcome::create, &VControlDialComponentClass, 501301, noFlags },
    { 116002, 116002, VObjectOutcome::create, &VControlMeterComponentClass, 501302, noFlags },
    { 116003, 116003, VObjectOutcome::create, &VControlLedComponentClass, 501306, noFlags },
    { 116004, 116004, VObjectOutcome::create, &VControlTextBoxComponentClass, 501317, noFlags },
    { 116005, 116005, VObjectOutcome::create, &VControlCTLTextBoxComponentClass, 501318, noFlags },
    { 116006, 116006, VObjectOutcome::create, &VControlCTLTextEditorComponentClass, 501322, noFlags },
    // Containers
    { 120000, 120000, VObjectOutcome::notImplemented, nullptr, noView, noFlags },
    { 130000, 130000, VObjectOutcome::notImplemented, nullptr, noView, noFlags },
    { 130001, 130001, VObjectOutcome::create, &VProjectContainerClass, noView, nameRegistry | idAllocator },
    { 130002, 130002, VObjectOutcome::notImplemented, nullptr, noView, noFlags },
    { 130003, 130003, VObjectOutcome::create, &VControlPanelPCContainerClass, noView, noFlags },
    { 130004, 130004, VObjectOutcome::create, &VControlPanelMiniContainerClass, noView, noFlags },
    { 130005, 130005, VObjectOutcome::create, &VSchematicContainerClass, noView, nameRegistry | idAllocator },
    { 130006, 130006, VObjectOutcome::notImplemented, nullptr, noView, noFlags },
    { 130007, 130007, VObjectOutcome::create, &VControlPanelPCContainerClass, noView, noFlags },
    { 130008, 130008, VObjectOutcome::create, &VControlPanelMiniContainerClass, noView, noFlags },
    { 130009, 130009, VObjectOutcome::create, &VControlPanelTouchContainerClass, noView, noFlags },
    { 130010, 130010, VObjectOutcome::create, &VControlPanelPCContainerClass, noView, noFlags },
    { 130011, 130011, VObjectOutcome::notImplemented, nullptr, noView, noFlags },
    { 130012, 130012, VObjectOutcome::create, &VBorelineTouchDeviceClass, 400004, withContext | nameRegistry },
    { 130013, 130013, VObjectOutcome::create, &VControlPanelTouchContainerClass, noView, noFlags },
    { 130014, 130014, VObjectOutcome::create, &VProjectWebServerContainerClass, noView, nameRegistry },
    { 130015, 130015, VObjectOutcome::create, &VControlPanelWebContainerClass, noView, noFlags },
    { 130016, 130016, VObjectOutcome::create, &VProjectThirdPartyControlContainerClass, noView, nameRegistry },
    { 130017, 130017, VObjectOutcome::create, &VProjectScheduleContainerClass, noView, nameRegistry },
    { 130018, 130018, VObjectOutcome::notImplemented, nullptr, noView, noFlags },
    { 130019, 130019, VObjectOutcome::create, &VControlPanelPCContainerClass, noView, noFlags },
    { 130020, 130020, VObjectOutcome::create, &VMarwenControlPanelContainerClass, noView, noFlags },
    { 130021, 130021, VObjectOutcome::create, &VExpandableControlPanelContainerClass, noView, noFlags },
    { 130022, 130022, VObjectOutcome::create, &VControlSchematicContainerClass, noView, noFlags },
    { 130023, 130023, VObjectOutcome::create, &PendrelPanelContainerClass, noView, noFlags },
    { 130024, 130024, VObjectOutcome::create, &VControlPanelCANContainerClass, noView, noFlags },
    { 130025, 130025, VObjectOutcome::create, &VCANControllerContainerClass, noView, noFlags },
    { 130026, 130026, VObjectOutcome::create, &VLuaDriverContainerClass, noView, noFlags },
    { 130027, 130027, VObjectOutcome::create, &VControlPanelLuaContainerClass, noView, noFlags },
    // Console devices, mini-panel containers, the control display
    { 200000, 200238, VObjectOutcome::create, &VBorConsoleDeviceClass, 400001, withContext | nameRegistry },
    { 210000, 210005, VObjectOutcome::create, &VControlPanelMiniContainerClass, noView, noFlags },
    { 215000, 215000, VObjectOutcome::create, &VControlDisplayClass, noView, withContext },
    // Editors
    { 220000, 220000, VObjectOutcome::create, &VProjectEditorClass, noView, withContext },
    { 220001, 220001, VObjectOutcome::create, &VSchematicEditorClass, noView, withContext },
    { 220002, 220004, VObjectOutcome::create, &VControlPanelEditorClass, noView, withContext },
    { 220005, 220005, VObjectOutcome::create, &VMiniControlPanelEditorClass, noView, withContext },
    { 220006, 220013, VObjectOutcome::create, &VControlPanelEditorClass, noView, withContext },
    { 220014, 220014, VObjectOutcome::create, &VSM3rdPartyControlEditorClass, noView, withContext },
    { 220015, 220015, VObjectOutcome::create, &VSchedulerEditorClass, noView, withContext },
    { 220016, 220016, VObjectOutcome::notImplemented, nullptr, noView, noFlags },
    { 220017, 220017, VObjectOutcome::create, &VControlSchematicEditorClass, noView, withContext },
    { 220018, 220018, VObjectOutcome::create, &PendrelControlPanelEditorClass, noView, withContext },
    { 220019, 220019, VObjectOutcome::create, &VMiniControlPanelEditorClass, noView, withContext },
    { 220020, 220020, VObjectOutcome::create, &VLuaDriverScriptEditorClass, noView, withContext },
    { 220021, 220021, VObjectOutcome::create, &VLuaDriverEditorClass, noView, withContext },
    // Presets and editing attributes
    { 230000, 230000, VObjectOutcome::create, &VModulePresetClass, noView, noFlags },
    { 230001, 230002, VObjectOutcome::notImplemented, nullptr, noView, noFlags },
    { 230003, 230003, VObjectOutcome::create, &VDSP3rdPartyControlListClass, noView, noFlags },
    { 231000, 231000, VObjectOutcome::create, &VComponentEditingAttributesClass, noView, noFlags },
    { 231001, 231001, VObjectOutcome::create, &VContainerEditingAttributesClass, noView, noFlags },
    { 231002, 231002, VObjectOutcome::create, &VDSPComponentEditingAttributesClass, noView, noFlags },
    { 240000, 240040, VObjectOutcome::notImplemented, nullptr, noView, noFlags },
    { 243000, 243020, VObjectOutcome::notImplemented, nullptr, noView, noFlags },
    { 245000, 245001, VObjectOutcome::notImplemented, nullptr, noView, noFlags },
    { 245010, 245010, VObjectOutcome::notImplemented, nullptr, noView, noFlags },
    // IO point and link classes by kind
    { 280000, 280000, VObjectOutcome::create, &VLocalAudioIOClass, 500102, noFlags },
    { 280001, 280001, VObjectOutcome::create, &VLocalLogicIOClass, 500103, noFlags },
    { 280002, 280002, VObjectOutcome::create, &VSystemNetworkAudioIOClass, 501105, noFlags },
    { 280003, 280003, VObjectOutcome::create, &VSystemNetworkLogicIOClass, 501106, noFlags },
    { 280004, 280004, VObjectOutcome::create, &VSystemAudioIOClass, 501102, noFlags },
    { 280005, 280005, VObjectOutcome::create, &VSystemLogicIOClass, 501103, noFlags },
    { 280006, 280006, VObjectOutcome::create, &VLocalControlIOClass, 500104, noFlags },
    { 280007, 280007, VObjectOutcome::create, &VSystemNetworkControlIOClass, 501107, noFlags },
    { 280008, 280008, VObjectOutcome::create, &VSystemControlIOClass, 501104, noFlags },
    { 280009, 280009, VObjectOutcome::create, &VSystemEthernetIOClass, 501111, noFlags },
    { 280010, 280010, VObjectOutcome::create, &VSystemRS232IOClass, 501108, noFlags },
    { 280011, 280011, VObjectOutcome::create, &VSystemRS485IOClass, 501109, noFlags },
    { 280012, 280012, VObjectOutcome::create, &VSystemPotIOClass, 501110, noFlags },
    { 280013, 280013, VObjectOutcome::create, &VSystemDanteConnectionDetailIOClass, 501112, noFlags },
    { 280014, 280014, VObjectOutcome::create, &VDSPPhysicalAudioIOClass, 501113, noFlags },
    { 280015, 280015, VObjectOutcome::create, &VDSPPhysicalLogicIOClass, 501114, noFlags },
    { 280016, 280016, VObjectOutcome::create, &VDSPPhysicalControlIOClass, 501115, noFlags },
    { 280017, 280017, VObjectOutcome::create, &VCtlLogicIOClass, 500151, noFlags },
    { 280018, 280018, VObjectOutcome::create, &VCtlNumericIOClass, 500152, noFlags },
    { 280019, 280019, VObjectOutcome::create, &VCtlByteStreamIOClass, 500153, noFlags },
    { 280020, 280020, VObjectOutcome::create, &VSystemUSBIOClass, 501116, noFlags },
    { 290000, 290000, VObjectOutcome::create, &VLocalAudioLinkClass, 500202, noFlags },
    { 290001, 290001, VObjectOutcome::create, &VLocalLogicLinkClass, 500203, noFlags },
    { 290002, 290002, VObjectOutcome::create, &VSystemNetworkAudioLinkClass, 501205, noFlags },
    { 290003, 290003, VObjectOutcome::create, &VSystemNetworkLogicLinkClass, 501206, noFlags },
    { 290004, 290004, VObjectOutcome::create, &VSystemAudioLinkClass, 501202, noFlags },
    { 290005, 290005, VObjectOutcome::create, &VSystemLogicLinkClass, 501203, noFlags },
    { 290006, 290006, VObjectOutcome::create, &VLocalControlLinkClass, 500204, noFlags },
    { 290007, 290007, VObjectOutcome::create, &VSystemNetworkControlLinkClass, 501207, noFlags },
    { 290008, 290008, VObjectOutcome::create, &VSystemControlLinkClass, 501204, noFlags },
    { 290009, 290009, VObjectOutcome::create, &VSystemEthernetLinkClass, 501211, noFlags },
    { 290010, 290010, VObjectOutcome::create, &VSystemRS232LinkClass, 501208, noFlags },
    { 290011, 290011, VObjectOutcome::create, &VSystemRS485LinkClass, 501209, noFlags },
    { 290012, 290012, VObjectOutcome::create, &VSystemPotLinkClass, 501210, noFlags },
    { 290013, 290013, VObjectOutcome::create, &VSystemDanteConnectionDetailLinkClass, 501212, noFlags },
    { 290014, 290014, VObjectOutcome::create, &VCtlLogicLinkClass, 500251, noFlags },
    { 290015, 290015, VObjectOutcome::create, &VCtlNumericLinkClass, 500252, noFlags },
    { 290016, 290016, VObjectOutcome::create, &VCtlByteStreamLinkClass, 500253, noFlags },
    { 290017, 290017, VObjectOutcome::create, &VSystemUSBLinkClass, 501213, noFlags },
    // Device proxies, DSP proxies, physical devices
    { 300000, 300000, VObjectOutcome::create, &VDeviceProxyClass, noView, withContext },
    { 300001, 300001, VObjectOutcome::create, &VBorelineDeviceProxyClass, noView, withContext },
    { 300002, 300002, VObjectOutcome::create, &VBorelineDSPDeviceProxyClass, noView, withContext },
    { 300003, 300003, VObjectOutcome::create, &VBorelineMiniDeviceProxyClass, noView, withContext },
    { 300004, 300004, VObjectOutcome::create, &VBorelineTouchDeviceProxyClass, noView, withContext },
    { 300005, 300005, VObjectOutcome::create, &VBorelinePCDeviceProxyClass, noView, withContext },
    { 300006, 300006, VObjectOutcome::create, &VDanteDeviceProxyClass, noView, withContext },
    { 300007, 300007, VObjectOutcome::create, &VMarwenDSPDeviceProxyClass, noView, withContext },
    { 300008, 300008, VObjectOutcome::create, &VBorelineSMDeviceProxyClass, noView, withContext },
    { 300009, 300009, VObjectOutcome::create, &VMarwenControlDeviceProxyClass, noView, withContext },
    { 300010, 300010, VObjectOutcome::create, &VIP232DeviceProxyClass, noView, withContext },
    { 300011, 300011, VObjectOutcome::create, &VQuenbyDeviceProxyClass, noView, withContext },
    { 300012, 300012, VObjectOutcome::create, &VPendrelDeviceProxyClass, noView, withContext },
    { 300013, 300013, VObjectOutcome::create, &VMarwenQDPIODeviceProxyClass, noView, withContext },
    { 300014, 300014, VObjectOutcome::create, &VMarwenWanDeviceProxyClass, noView, withContext },
    { 300015, 300015, VObjectOutcome::create, &VQDPDorinDeviceProxyClass, noView, withContext },
    { 300016, 300016, VObjectOutcome::create, &VGrenmoorDSPDeviceProxyClass, noView, withContext },
    { 310000, 310000, VObjectOutcome::notImplemented, nullptr, noView, noFlags },
    { 310001, 310001, VObjectOutcome::create, &VDSPPeloraProxyClass, noView, noFlags },
    { 310002, 310002, VObjectOutcome::create, &VDSP3rdPartyProxyClass, noView, noFlags },
    { 310003, 310003, VObjectOutcome::create, &VDSPGenericProxyClass, noView, noFlags },
    { 310004, 310004, VObjectOutcome::create, &VDSPGrenmoorProxyClass, noView, noFlags },
    { 320000, 320000, VObjectOutcome::create, &VPhysicalDeviceClass, 400000, withContext },
    { 320001, 320001, VObjectOutcome::create, &VBorelinePhysicalDeviceClass, 400001, withContext },
    { 320002, 320002, VObjectOutcome::create, &VBorelineDSPPhysicalDeviceClass, 400002, withContext },
    { 320003, 320003, VObjectOutcome::create, &VBorelineMiniPhysicalDeviceClass, 400003, withContext },
    { 320004, 320004, VObjectOutcome::create, &VBorelineTouchPhysicalDeviceClass, 400004, withContext },
    { 320005, 320005, VObjectOutcome::create, &VBorelinePCPhysicalDeviceClass, 400005, withContext },
    { 320006, 320006, VObjectOutcome::create, &VBorelineSMPhysicalDeviceClass, 400005, withContext },
    { 320007, 320007, VObjectOutcome::create, &VDantePhysicalDeviceClass, 400007, withContext },
    { 320008, 320008, VObjectOutcome::create, &VMarwenDSPPhysicalDeviceClass, 400008, withContext },
    { 320009, 320009, VObjectOutcome::create, &VMarwenControlPhysicalDeviceClass, 400009, withContext },
    { 320010, 320010, VObjectOutcome::create, &VIP232PhysicalDeviceClass, 400011, withContext },
    { 320011, 320011, VObjectOutcome::create, &VQuenbyPhysicalDeviceClass, 400009, withContext },
    { 320012, 320012, VObjectOutcome::create, &VPendrelPhysicalDeviceClass, 400013, withContext },
    { 320013, 320013, VObjectOutcome::create, &VMarwenQDPIOPhysicalDeviceClass, 400014, withContext },
    { 320014, 320014, VObjectOutcome::create, &VQDPDorinPhysicalDeviceClass, 400013, withContext },
    { 320015, 320015, VObjectOutcome::create, &VGrenmoorDSPPhysicalDeviceClass, 400015, withContext },
    // Device views, network-view tiles, Dante view components
    { 400000, 400000, VObjectOutcome::create, &VDeviceGUIComponentClass, noView, withContext },
    { 400001, 400001, VObjectOutcome::create, &VBorelineDeviceGUIComponentClass, noView, withContext },
    { 400002, 400002, VObjectOutcome::create, &VBorelineDSPDeviceGUIComponentClass, noView, withContext },
    { 400003, 400003, VObjectOutcome::create, &VBorelineMiniDeviceGUIComponentClass, noView, withContext },
    { 400004, 400004, VObjectOutcome::create, &VBorelineTouchDeviceGUIComponentClass, noView, withContext },
    { 400005, 400005, VObjectOutcome::create, &VBorelinePCDeviceGUIComponentClass, noView, withContext },
    { 400006, 400006, VObjectOutcome::create, &VBorelineSMDeviceGUIComponentClass, noView, withContext },
    { 400007, 400007, VObjectOutcome::create, &VDanteDeviceGUIComponentClass, noView, withContext },
    { 400008, 400008, VObjectOutcome::create, &VMarwenDSPDeviceGUIComponentClass, noView, withContext },
    { 400009, 400009, VObjectOutcome::create, &VMarwenControlDeviceGUIComponentClass, noView, withContext },
    { 400010, 400010, VObjectOutcome::create, &V3rdPartyDeviceGUIComponentClass, noView, withContext },
    { 400011, 400011, VObjectOutcome::create, &VIP232DeviceGUIComponentClass, noView, withContext },
    { 400012, 400012, VObjectOutcome::create, &VGenericDeviceGUIComponentClass, noView, withContext },
    { 400013, 400013, VObjectOutcome::create, &VPendrelDeviceGUIComponentClass, noView, withContext },
    { 400014, 400014, VObjectOutcome::create, &VMarwenDSPDeviceGUIComponentClass, noView, withContext },
    { 400015, 400015, VObjectOutcome::create, &VGrenmoorDSPDeviceGUIComponentClass, noView, withContext },
    { 410000, 410000, VObjectOutcome::create, &VNVDeviceGUIComponentClass, noView, withContext },
    { 410001, 410001, VObjectOutcome::create, &VNVBorelineDeviceGUIComponentClass, noView, withContext },
    { 410002, 410002, VObjectOutcome::create, &VNVBorelineDSPDeviceGUIComponentClass, noView, withContext },
    { 410003, 410003, VObjectOutcome::create, &VNVBorelineMiniDeviceGUIComponentClass, noView, withContext },
    { 410004, 410004, VObjectOutcome::create, &VNVBorelineTouchDeviceGUIComponentClass, noView, withContext },
    { 410005, 410005, VObjectOutcome::create, &VNVBorelinePCDeviceGUIComponentClass, noView, withContext },
    { 410006, 410006, VObjectOutcome::create, &VNVBorelineSMDeviceGUIComponentClass, noView, withContext },
    { 410007, 410007, VObjectOutcome::create, &VNVDanteDeviceGUIComponentClass, noView, withContext },
    { 410008, 410008, VObjectOutcome::create, &VNVMarwenDSPDeviceGUIComponentClass, noView, withContext },
    { 410009, 410009, VObjectOutcome::create, &VNVMarwenControlDeviceGUIComponentClass, noView, withContext },
    { 410010, 410010, VObjectOutcome::create, &VNVIP232DeviceGUIComponentClass, noView, withContext },
    { 410011, 410011, VObjectOutcome::create, &VNVPendrelDeviceGUIComponentClass, noView, withContext },
    { 410012, 410012, VObjectOutcome::create, &VNVMarwenQDPIODeviceGUIComponentClass, noView, withContext },
    { 410013, 410013, VObjectOutcome::create, &VNVGrenmoorDSPDeviceGUIComponentClass, noView, withContext },
    { 420000, 420000, VObjectOutcome::create, &VDVDanteOverviewGUIComponentClass, noView, withContext },
    { 420001, 420001, VObjectOutcome::create, &VDVDanteDetailGUIComponentClass, noView, withContext },
    { 420002, 420002, VObjectOutcome::create, &VDVDanteHorTransmitterGUIComponentClass, noView, withContext },
    { 420003, 420003, VObjectOutcome::create, &VDVDanteVerReceiverGUIComponentClass, noView, withContext },
    // Views of schematic, system-view and control-panel objects
    { 500000, 500000, VObjectOutcome::create, &VGUIDSPModuleComponentClass, noView, withContext },
    { 500001, 500001, VObjectOutcome::create, &VGUIDSPIOModuleComponentClass, noView, withContext },
    { 500002, 500003, VObjectOutcome::create, &VGUIDSPPhysicalIOCardComponentClass, noView, withContext },
    { 500004, 500004, VObjectOutcome::create, &VGUICTLModuleComponentClass, noView, withContext },
    { 500005, 500005, VObjectOutcome::create, &VGUICTLIOModuleComponentClass, noView, withContext },
    { 500006, 500006, VObjectOutcome::create, &VGUICTLFeedbackModuleComponentClass, noView, withContext },
    { 500007, 500007, VObjectOutcome::create, &VGUIDSPFeedbackModuleComponentClass, noView, withContext },
    { 500008, 500008, VObjectOutcome::create, &VGUIAWDSPModuleComponentClass, noView, withContext },
    { 500100, 500100, VObjectOutcome::create, &VGUIIOClass, noView, withContext },
    { 500101, 500101, VObjectOutcome::create, &VGUIDSPIOClass, noView, withContext },
    { 500102, 500102, VObjectOutcome::create, &VGUIDSPLocalAudioIOClass, noView, withContext },
    { 500103, 500103, VObjectOutcome::create, &VGUIDSPLocalLogicIOClass, noView, withContext },
    { 500104, 500104, VObjectOutcome::create, &VGUIDSPLocalControlIOClass, noView, withContext },
    { 500150, 500150, VObjectOutcome::create, &VGUICTLIOClass, noView, withContext },
    { 500151, 500151, VObjectOutcome::create, &VGUICTLLogicIOClass, noView, withContext },
    { 500152, 500152, VObjectOutcome::create, &VGUICTLNumericIOClass, noView, withContext },
    { 500153, 500153, VObjectOutcome::create, &VGUICTLByteStreamIOClass, noView, withContext },
    { 500200, 500200, VObjectOutcome::create, &VGUILinkClass, noView, withContext },
    { 500201, 500201, VObjectOutcome::create, &VGUIDSPLinkClass, noView, withContext },
    { 500202, 500202, VObjectOutcome::create, &VGUIDSPLocalAudioLinkClass, noView, withContext },
    { 500203, 500203, VObjectOutcome::create, &VGUIDSPLocalLogicLinkClass, noView, withContext },
    { 500204, 500204, VObjectOutcome::create, &VGUIDSPLocalControlLinkClass, noView, withContext },
    { 500250, 500250, VObjectOutcome::create, &VGUICTLLinkClass, noView, withContext },
    { 500251, 500251, VObjectOutcome::create, &VGUICTLLogicLinkClass, noView, withContext },
    { 500252, 500252, VObjectOutcome::create, &VGUICTLNumericLinkClass, noView, withContext },
    { 500253, 500253, VObjectOutcome::create, &VGUICTLByteStreamLinkClass, noView, withContext },
    { 501000, 501000, VObjectOutcome::create, &VGUISystemComponentClass, noView, withContext },
    { 501101, 501101, VObjectOutcome::create, &VGUISystemIOClass, noView, withContext },
    { 501102, 501102, VObjectOutcome::create, &VGUISystemAudioIOClass, noView, withContext },
    { 501103, 501103, VObjectOutcome::create, &VGUISystemLogicIOClass, noView, withContext },
    { 501104, 501104, VObjectOutcome::create, &VGUISystemControlIOClass, noView, withContext },
    { 501105, 501105, VObjectOutcome::create, &VGUISystemNetworkAudioIOClass, noView, withContext },
    { 501106, 501106, VObjectOutcome::create, &VGUISystemNetworkLogicIOClass, noView, withContext },
    { 501107, 501107, VObjectOutcome::create, &VGUISystemNetworkControlIOClass, noView, withContext },
    { 501108, 501108, VObjectOutcome::create, &VGUISystemRS232IOClass, noView, withContext },
    { 501109, 501109, VObjectOutcome::create, &VGUISystemRS485IOClass, noView, withContext },
    { 501110, 501110, VObjectOutcome::create, &VGUISystemPotIOClass, noView, withContext },
    { 501111, 501111, VObjectOutcome::create, &VGUISystemEthernetIOClass, noView, withContext },
    { 501112, 501112, VObjectOutcome::create, &VGUISystemDanteConnectionDetailIOClass, noView, withContext },
    { 501113, 501113, VObjectOutcome::create, &VGUIDSPPhysicalAudioIOClass, noView, withContext },
    { 501114, 501114, VObjectOutcome::create, &VGUIDSPPhysicalLogicIOClass, noView, withContext },
    { 501115, 501115, VObjectOutcome::create, &VGUIDSPPhysicalControlIOClass, noView, withContext },
    { 501116, 501116, VObjectOutcome::create, &VGUISystemUSBIOClass, noView, withContext },
    { 501201, 501204, VObjectOutcome::create, &VGUISystemLinkClass, noView, withContext },
    { 501205, 501207, VObjectOutcome::create, &VGUISystemNetworkLinkClass, noView, withContext },
    { 501208, 501211, VObjectOutcome::create, &VGUISystemLinkClass, noView, withContext },
    { 501212, 501212, VObjectOutcome::create, &VGUISystemDanteConnectionDetailLinkClass, noView, withContext },
    { 501213, 501213, VObjectOutcome::create, &VGUISystemLinkClass, noView, withContext },
    { 501301, 501301, VObjectOutcome::create, &VGUIControlDialComponentClass, noView, withContext },
    { 501302, 501302, VObjectOutcome::create, &VGUIControlMeterComponentClass, noView, withContext },
    { 501303, 501303, VObjectOutcome::create, &VGUIControlButtonComponentClass, noView, withContext },
    { 501304, 501304, VObjectOutcome::create, &VGUIDrawingLabelComponentClass, noView, withContext },
    { 501305, 501305, VObjectOutcome::create, &VGUIDrawingImageComponentClass, noView, withContext },
    { 501306, 501306, VObjectOutcome::create, &VGUIControlLedComponentClass, noView, withContext },
    { 501307, 501307, VObjectOutcome::create, &VGUIDrawingPageButtonComponentClass, noView, withContext },
    { 501308, 501308, VObjectOutcome::create, &VGUIControlPresetButtonComponentClass, noView, withContext },
    { 501309, 501309, VObjectOutcome::create, &VGUIControlGraphComponentClass, noView, withContext },
    { 501310, 501310, VObjectOutcome::create, &VGUIControlPresetUpdateComponentClass, noView, withContext },
    { 501311, 501311, VObjectOutcome::create, &VGUIDrawingRectangleComponentClass, noView, withContext },
    { 501312, 501312, VObjectOutcome::create, &VGUIControlMiniButtonComponentClass, noView, withContext },
    { 501313, 501313, VObjectOutcome::create, &VGUIControlMiniDialComponentClass, noView, withContext },
    { 501314, 501314, VObjectOutcome::create, &VGUIDrawingLineComponentClass, noView, withContext },
    { 501315, 501315, VObjectOutcome::create, &VGUIDrawingEllipseComponentClass, noView, withContext },
    { 501316, 501316, VObjectOutcome::create, &VGUIDrawingWebBrowserComponentClass, noView, withContext },
    { 501317, 501317, VObjectOutcome::create, &VGUIControlTextBoxComponentClass, noView, withContext },
    { 501318, 501318, VObjectOutcome::create, &VGUIControlCTLTextBoxComponentClass, noView, withContext },
    { 501319, 501319, VObjectOutcome::create, &VGUIControlPendrelComponentClass, noView, withContext },
    { 501320, 501320, VObjectOutcome::create, &VGUIControlCANButtonComponentClass, noView, withContext },
    { 501321, 501321, VObjectOutcome::create, &VGUIControlCANDialComponentClass, noView, withContext },
    { 501322, 501322, VObjectOutcome::create, &VGUIControlCTLTextEditorComponentClass, noView, withContext },
    { 501323, 501323, VObjectOutcome::create, &VGUIDrawingPageLogoutButtonComponentClass, noView, withContext },
    { 501324, 501324, VObjectOutcome::create, &VGUIDrawingPanelLogoutButtonComponentClass, noView, withContext },
    // Device IO cards
    { 600000, 600035, VObjectOutcome::create, &VDeviceIOCardClass, noView, withContext },
    { 600100, 600143, VObjectOutcome::create, &VDeviceIOCardClass, noView, withContext },
    { 601000, 601098, VObjectOutcome::create, &VDeviceIOCardClass, noView, withContext },
    // DSP processor objects (refused)
    { 610000, 610017, VObjectOutcome::refused, nullptr, noView, noFlags },
    // Project devices by model
    { 700000, 700039, VObjectOutcome::create, &VBorelineDSPDeviceClass, 400002, withContext },
    { 700050, 700056, VObjectOutcome::create, &VBorelineDSPDeviceClass, 400002, withContext },
    { 700057, 700059, VObjectOutcome::create, &VDanteDeviceClass, 400007, withContext },
    { 700070, 700070, VObjectOutcome::create, &VBorelineSMDeviceClass, 400006, withContext },
    { 700071, 700093, VObjectOutcome::create, &VBorelineDSPDeviceClass, 400002, withContext },
    { 700100, 700103, VObjectOutcome::create, &VBorelinePCDeviceClass, 400005, withContext | nameRegistry },
    { 700104, 700104, VObjectOutcome::create, &VBorelineTouchDeviceClass, 400004, withContext | nameRegistry },
    { 700110, 700114, VObjectOutcome::create, &VBorelineMiniDeviceClass, 400003, withContext },
    { 700150, 700163, VObjectOutcome::create, &VBorelineDSPDeviceClass, 400002, withContext },
    { 700164, 700164, VObjectOutcome::create, &VBorelineSMDeviceClass, 400006, withContext },
    { 700165, 700166, VObjectOutcome::create, &VMarwenControlDeviceClass, 400009, withContext | nameRegistry },
    { 700170, 700171, VObjectOutcome::create, &VBorelinePCDeviceClass, 400005, withContext | nameRegistry },
    { 700172, 700172, VObjectOutcome::create, &VBorelineTouchDeviceClass, 400004, withContext | nameRegistry },
    { 700173, 700177, VObjectOutcome::create, &VBorelineMiniDeviceClass, 400003, withContext },
    { 700200, 700201, VObjectOutcome::create, &VBorelinePCDeviceClass, 400005, withContext | nameRegistry },
    { 700202, 700209, VObjectOutcome::create, &VBorelineDSPDeviceClass, 400002, withContext },
    { 700210, 700210, VObjectOutcome::create, &VBorelineMiniDeviceClass, 400003, withContext },
    { 700211, 700211, VObjectOutcome::create, &VBorelineTouchDeviceClass, 400004, withContext | nameRegistry },
    { 700250, 700268, VObjectOutcome::create, &VBorelineDSPDeviceClass, 400002, withContext },
    { 700270, 700271, VObjectOutcome::create, &VBorelineDSPDeviceClass, 400002, withContext },
    { 700300, 700300, VObjectOutcome::create, &VBorelineDSPDeviceClass, 400002, withContext },
    { 700301, 700302, VObjectOutcome::create, &VBorelinePCDeviceClass, 400005, withContext | nameRegistry },
    { 700303, 700303, VObjectOutcome::create, &VBorelineTouchDeviceClass, 400004, withContext | nameRegistry },
    { 700350, 700351, VObjectOutcome::create, &VBorelinePCDeviceClass, 400005, withContext | nameRegistry },
    { 700352, 700360, VObjectOutcome::create, &VBorelineDSPDeviceClass, 400002, withContext },
    { 700361, 700361, VObjectOutcome::create, &VBorelineTouchDeviceClass, 400004, withContext | nameRegistry },
    { 700362, 700366, VObjectOutcome::create, &VBorelineMiniDeviceClass, 400003, withContext },
    { 700367, 700381, VObjectOutcome::create, &VBorelineDSPDeviceClass, 400002, withContext },
    { 700400, 700401, VObjectOutcome::create, &VBorelinePCDeviceClass, 400005, withContext | nameRegistry },
    { 700402, 700407, VObjectOutcome::create, &VBorelineDSPDeviceClass, 400002, withContext },
    { 700408, 700408, VObjectOutcome::create, &VBorelineMiniDeviceClass, 400003, withContext },
    { 700409, 700409, VObjectOutcome::create, &VBorelineTouchDeviceClass, 400004, withContext | nameRegistry },
    { 700450, 700451, VObjectOutcome::create, &VBorelinePCDeviceClass, 400005, withContext | nameRegistry },
    { 700452, 700452, VObjectOutcome::create, &VBorelineTouchDeviceClass, 400004, withContext | nameRegistry },
    { 700453, 700479, VObjectOutcome::create, &VBorelineDSPDeviceClass, 400002, withContext },
    { 700480, 700480, VObjectOutcome::create, &VBorelineMiniDeviceClass, 400003, withContext },
    { 700481, 700481, VObjectOutcome::create, &VBorelineDSPDeviceClass, 400002, withContext },
    { 700500, 700500, VObjectOutcome::create, &VBorelineDSPDeviceClass, 400002, withContext },
    { 700550, 700550, VObjectOutcome::create, &VBorelineDSPDeviceClass, 400002, withContext },
    { 700600, 700601, VObjectOutcome::create, &VBorelinePCDeviceClass, 400005, withContext | nameRegistry },
    { 700610, 700630, VObjectOutcome::create, &VBorelineDSPDeviceClass, 400002, withContext },
    { 700640, 700641, VObjectOutcome::create, &VBorelineMiniDeviceClass, 400003, withContext },
    { 700642, 700642, VObjectOutcome::create, &VBorelineTouchDeviceClass, 400004, withContext | nameRegistry },
    { 700700, 700701, VObjectOutcome::create, &VMarwenDSPDeviceClass, 400008, withContext },
    { 700800, 700819, VObjectOutcome::create, &VBorelineDSPDeviceClass, 400002, withContext },
    { 700850, 700851, VObjectOutcome::create, &VBorelineDSPDeviceClass, 400002, withContext },
    { 701000, 701000, VObjectOutcome::create, &VBorelinePCDeviceClass, 400005, withContext | nameRegistry },
    { 701001, 701001, VObjectOutcome::create, &VMarwenDSPDeviceClass, 400008, withContext },
    { 701002, 701002, VObjectOutcome::create, &VDanteDeviceClass, 400007, withContext },
    { 701003, 701003, VObjectOutcome::create, &VMarwenControlDeviceClass, 400009, withContext | nameRegistry },
    { 701004, 701004, VObjectOutcome::create, &VGenericDeviceClass, 400012, withContext },
    { 701005, 701005, VObjectOutcome::create, &V3rdPartyDeviceClass, 400010, withContext },
    { 701006, 701007, VObjectOutcome::create, &VGenericDeviceClass, 400012, withContext },
    { 701008, 701011, VObjectOutcome::create, &VMarwenDSPDeviceClass, 400008, withContext | nameRegistry },
    { 701012, 701015, VObjectOutcome::create, &VMarwenControlDeviceClass, 400009, withContext | nameRegistry },
    { 701016, 701020, VObjectOutcome::create, &VMarwenDSPDeviceClass, 400008, withContext | nameRegistry },
    { 701021, 701021, VObjectOutcome::create, &VPendrelDeviceClass, 400013, withContext | nameRegistry },
    { 701022, 701022, VObjectOutcome::create, &VMarwenDSPDeviceClass, 400008, withContext | nameRegistry },
    { 701023, 701023, VObjectOutcome::create, &VMarwenQDPIODeviceClass, 400014, withContext | nameRegistry },
    { 701024, 701024, VObjectOutcome::create, &VMarwenDSPDeviceClass, 400008, withContext | nameRegistry },
    { 701025, 701025, VObjectOutcome::create, &VMarwenQDPIODeviceClass, 400014, withContext | nameRegistry },
    { 701026, 701026, VObjectOutcome::create, &VQDPDorinDeviceClass, 400013, withContext | nameRegistry },
    { 701027, 701027, VObjectOutcome::create, &VMarwenDSPDeviceClass, 400008, withContext | nameRegistry },
    { 701028, 701028, VObjectOutcome::create, &VMarwenQDPIODeviceClass, 400014, withContext | nameRegistry },
    { 701029, 701029, VObjectOutcome::create, &VMarwenControlDeviceClass, 400009, withContext | nameRegistry },
    { 701030, 701030, VObjectOutcome::create, &VMarwenQDPIODeviceClass, 400014, withContext | nameRegistry },
    { 701031, 701032, VObjectOutcome::create, &VMarwenControlDeviceClass, 400009, withContext | nameRegistry },
    { 701033, 701035, VObjectOutcome::create, &VMarwenDSPDeviceClass, 400008, withContext | nameRegistry },
    { 701036, 701036, VObjectOutcome::create, &VGenericDeviceClass, 400012, withContext },
    { 701037, 701045, VObjectOutcome::create, &VMarwenDSPDeviceClass, 400008, withContext | nameRegistry },
    { 701100, 701102, VObjectOutcome::create, &VMarwenDSPDeviceClass, 400008, withContext | nameRegistry },
    { 701150, 701152, VObjectOutcome::create, &VMarwenControlDeviceClass, 400009, withContext | nameRegistry },
    { 701200, 701203, VObjectOutcome::create, &VMarwenDSPDeviceClass, 400008, withContext | nameRegistry },
    { 701204, 701204, VObjectOutcome::create, &VBorelineDSPDeviceClass, 400002, withContext },
    { 701500, 701501, VObjectOutcome::create, &VGrenmoorDSPDeviceClass, 400015, withContext },
    { 702000, 702000, VObjectOutcome::create, &VDanteConnectionDetailDeviceClass, 420001, withContext },
    { 702101, 702104, VObjectOutcome::create, &VMarwenDSPDeviceClass, 400008, withContext },
    // Control-logic modules
    { 800000, 800000, VObjectOutcome::create, &VCTLLogicIOModuleComponentClass, 500005, noFlags },
    { 800001, 800001, VObjectOutcome::create, &VCTLNumericIOModuleComponentClass, 500005, noFlags },
    { 800002, 800002, VObjectOutcome::create, &VCTLBTCPIN_CComponentClass, 500004, noFlags },
    { 800003, 800003, VObjectOutcome::create, &VCTLBUDPIN_CComponentClass, 500004, noFlags },
    { 800004, 800004, VObjectOutcome::create, &VCTLBTCPOUTCComponentClass, 500004, noFlags },
    { 800005, 800005, VObjectOutcome::create, &VCTLBUDPOUTCComponentClass, 500004, noFlags },
    { 800006, 800006, VObjectOutcome::create, &VCTLBinaryIOModuleComponentClass, 500005, noFlags },
    { 800007, 800007, VObjectOutcome::create, &VCTLBUDPIO_CComponentClass, 500004, noFlags },
    { 800100, 800100, VObjectOutcome::create, &VCTLAND____CComponentClass, 500004, noFlags },
    { 800101, 800101, VObjectOutcome::create, &VCTLOR_____CComponentClass, 500004, noFlags },
    { 800102, 800102, VObjectOutcome::create, &VCTLNOT____CComponentClass, 500004, noFlags },
    { 800103, 800103, VObjectOutcome::create, &VCTLXOR____CComponentClass, 500004, noFlags },
    { 800104, 800104, VObjectOutcome::create, &VCTLLDELAY_CComponentClass, 500004, noFlags },
    { 800105, 800105, VObjectOutcome::create, &VCTLLTIMER_CComponentClass, 500004, noFlags },
    { 800106, 800106, VObjectOutcome::create, &VCTLLTRIG__CComponentClass, 500004, noFlags },
    { 800107, 800107, VObjectOutcome::create, &VCTLLFLICK_CComponentClass, 500004, noFlags },
    { 800108, 800108, VObjectOutcome::create, &VCTLLFLIPF_CComponentClass, 500004, noFlags },
    { 800300, 800300, VObjectOutcome::create, &VCTLNCONST_CComponentClass, 500004, noFlags },
    { 800301, 800301, VObjectOutcome::create, &VCTLNRCONV_CComponentClass, 500004, noFlags },
    { 800302, 800302, VObjectOutcome::create, &VCTLNIF____CComponentClass, 500004, noFlags },
    { 800303, 800303, VObjectOutcome::create, &VCTLNDELAY_CComponentClass, 500004, noFlags },
    { 800304, 800304, VObjectOutcome::create, &VCTLNADD___CComponentClass, 500004, noFlags },
    { 800305, 800305, VObjectOutcome::create, &VCTLNSUB___CComponentClass, 500004, noFlags },
    { 800306, 800306, VObjectOutcome::create, &VCTLNMULT__CComponentClass, 500004, noFlags },
    { 800307, 800307, VObjectOutcome::create, &VCTLNDIV___CComponentClass, 500004, noFlags },
    { 800309, 800309, VObjectOutcome::create, &VCTLNINC___CComponentClass, 500004, noFlags },
    { 800311, 800311, VObjectOutcome::create, &VCTLNBUFFERCComponentClass, 500004, noFlags },
    { 800312, 800312, VObjectOutcome::create, &VCTLNINSEL_CComponentClass, 500004, noFlags },
    { 800313, 800313, VObjectOutcome::create, &VCTLNOUTSELCComponentClass, 500004, noFlags },
    { 800314, 800314, VObjectOutcome::create, &VCTLNQUEUE_CComponentClass, 500004, noFlags },
    { 800400, 800400, VObjectOutcome::create, &VCTLBCONST_CComponentClass, 500004, noFlags },
    { 800401, 800401, VObjectOutcome::create, &VCTLBEXTRA_CComponentClass, 500004, noFlags },
    { 800402, 800402, VObjectOutcome::create, &VCTLBCOMB__CComponentClass, 500004, noFlags },
    { 800403, 800403, VObjectOutcome::create, &VCTLBIF____CComponentClass, 500004, noFlags },
    { 800404, 800404, VObjectOutcome::create, &VCTLBDELAY_CComponentClass, 500004, noFlags },
    { 800405, 800405, VObjectOutcome::create, &VCTLBBUFFERCComponentClass, 500004, noFlags },
    { 800406, 800406, VObjectOutcome::create, &VCTLBINSEL_CComponentClass, 500004, noFlags },
    { 800407, 800407, VObjectOutcome::create, &VCTLBOUTSELCComponentClass, 500004, noFlags },
    { 800408, 800408, VObjectOutcome::create, &VCTLBEXVAR_CComponentClass, 500004, noFlags },
    { 800409, 800409, VObjectOutcome::create, &VCTLBQUEUE_CComponentClass, 500004, noFlags },
    { 800501, 800501, VObjectOutcome::create, &VCTLLTON___CComponentClass, 500004, noFlags },
    { 800502, 800502, VObjectOutcome::create, &VCTLLTOB___CComponentClass, 500004, noFlags },
    { 800503, 800503, VObjectOutcome::create, &VCTLNTOL___CComponentClass, 500004, noFlags },
    { 800504, 800504, VObjectOutcome::create, &VCTLNTOB___CComponentClass, 500004, noFlags },
    { 800505, 800505, VObjectOutcome::create, &VCTLNTOBS__CComponentClass, 500004, noFlags },
    { 800506, 800506, VObjectOutcome::create, &VCTLBTOL___CComponentClass, 500004, noFlags },
    { 800507, 800507, VObjectOutcome::create, &VCTLBTON___CComponentClass, 500004, noFlags },
    { 800508, 800508, VObjectOutcome::create, &VCTLBSTON__CComponentClass, 500004, noFlags },
    { 800600, 800600, VObjectOutcome::create, &VCTLLFB____CComponentClass, 500006, noFlags },
    { 800601, 800601, VObjectOutcome::create, &VCTLNFB____CComponentClass, 500006, noFlags },
    { 800602, 800602, VObjectOutcome::create, &VCTLBFB____CComponentClass, 500006, noFlags },
    { 800603, 800603, VObjectOutcome::create, &VCTLLSTORE_CComponentClass, 500004, noFlags },
    { 800604, 800604, VObjectOutcome::create, &VCTLNSTORE_CComponentClass, 500004, noFlags },
    { 800605, 800605, VObjectOutcome::create, &VCTLBSTORE_CComponentClass, 500004, noFlags },
    { 800700, 800700, VObjectOutcome::create, &VCTLUIBTN__CComponentClass, 500004, noFlags },
    { 800701, 800701, VObjectOutcome::create, &VCTLUISLID_CComponentClass, 500004, noFlags },
    { 800702, 800702, VObjectOutcome::create, &VCTLUIMBTN_CComponentClass, 500004, noFlags },
    { 800703, 800703, VObjectOutcome::create, &VCTLUIRBTN_CComponentClass, 500004, noFlags },
    { 800800, 800800, VObjectOutcome::create, &VCTLULUA___CComponentClass, 500004, noFlags },
    // Dante devices
    { 900001, 900006, VObjectOutcome::create, &VDanteDeviceClass, 400007, withContext },
    { 950000, 1999999, VObjectOutcome::create, &VDanteDeviceClass, 400007, withContext },
    { 2000000, 3999999, VObjectOutcome::notImplemented, nullptr, noView, noFlags },
    { 4000000, 5999999, VObjectOutcome::create, &VDanteLuaDeviceClass, 400007, withContext },
};
// clang-format on
} // namespace

// Binary search over the starts of the rows. upper_bound finds the first row that begins after the
// ID, so the row before it is the only one that can hold the ID. For 65510 the search stops at
// 65512 to 65515; one step back is 65510 to 65511, which fits. For 37 the step back lands on 5 to
// 36, the end check fails and the result is nullptr. This needs rows that are sorted by first and
// do not overlap; keep both when adding one.
const VObjectTypeRow* VObjectTypeTable::VfindRow (int32_t objectTypeID) noexcept
{
    const auto* end = std::end (rows);
    // upper_bound calls the comparison with the searched value first and the row second.
    // lower_bound would not do here: it stops at a row that starts exactly at the ID, and the step
    // back would then leave the right row.
    const auto* row = std::upper_bound (std::begin (rows), end, objectTypeID,
                                        [] (int32_t id, const VObjectTypeRow& r) { return id < r.first; });
    // No row starts at or before the ID, as for any negative number, since the first row starts at
    // 0. Stepping back from there would leave the array.
    if (row == std::begin (rows))
        return nullptr;
    --row;
    // Both ends belong to the range, so 36 is still in 5 to 36. An ID above the whole table, such
    // as 6000000, arrives at the last row and is turned away here because that row ends at
    // 5999999.
    return objectTypeID <= row->last ? row : nullptr;
}

// An ID in no row gives unknown, so callers need no null test. The outcome create says that a
// class is assigned, not that it can be built already: ID 1 reports create even while
// VDSPCompilableComponent has no creator.
VObjectOutcome VObjectTypeTable::VgetOutcome (int32_t objectTypeID) noexcept
{
    const auto* row = VfindRow (objectTypeID);
    return row != nullptr ? row->outcome : VObjectOutcome::unknown;
}

// Gives the whole table to a caller that wants to walk through it. The count is of rows, not of
// IDs: a single row can stand for 2000000 IDs. The array has static storage, so the pointer stays
// valid while the program runs and must not be freed.
const VObjectTypeRow* VObjectTypeTable::VgetRows (size_t& numRows) noexcept
{
    numRows = std::size (rows);
    return rows;
}

// Finds the class by comparing the name with the record of each row. Rows of the same class point
// at the same record, so the first match already serves them all and later matches store the same
// pointer again. A second registration of a name replaces the first, and nullptr puts the class
// back on the not-implemented path. There is no lock here, so registration belongs before other
// threads start to build objects.
bool VObjectTypeTable::VregisterCreator (const char* className, VObjectClass::Creator create)
{
    bool found = false;
    for (const auto& row : rows)
    {
        // Rows with the outcome notImplemented or refused have no record, and without this test
        // the comparison would read the name through nullptr.
        if (row.objectClass != nullptr && std::strcmp (row.objectClass->name, className) == 0)
        {
            // The rows and records are const, yet this assignment compiles, which means that
            // create is a mutable member. It is the one part of the table that this source changes
            // at run time.
            row.objectClass->create = create;
            found = true;
        }
    }
    // The search goes over the rows, so a record that stands above but is used by no row counts as
    // missing too. In release builds the assertion is gone and the return value is the only sign.
    jassert (found);   // a registration names a class that no row holds
    return found;
}

// Judges by the number alone and does not consult the rows, so an unknown ID such as 37 also gives
// true. The answer true means that a definition is not ruled out, not that one exists.
bool VObjectTypeTable::VmayHaveDefinition (int32_t objectTypeID) noexcept
{
    struct Block { int32_t first, last; };
    // The project's lists, the proxies and physical devices, and no type at all.
    static constexpr Block withoutDefinitions[] = { { 78100, 78105 }, { 300000, 320015 }, { 9999999, 9999999 } };
    // Both ends of a block are included: 78105 gives false and 78106 gives true. The block from
    // 300000 to 320015 is unbroken, so numbers in its gaps that no row holds, such as 305000, give
    // false as well.
    for (const auto& block : withoutDefinitions)
        if (objectTypeID >= block.first && objectTypeID <= block.last)
            return false;
    return true;
}
