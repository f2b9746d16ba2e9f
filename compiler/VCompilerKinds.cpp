/*
 * Ties class names, as text, to functions that make objects of those classes, and hands the pairs
 * to the object-type table in one call. Control passes straight through: a local array is built,
 * given to `VObjectTypeTable::VregisterCreators` and dropped, so no state is kept here and nothing
 * is returned. The includes are what lets the array name the classes as template arguments, so a
 * kind from a further header needs its include as well as its row.
 */
#include "compiler/VCompilerKinds.h"

#include "compiler/VSchematicContainer.h"
#include "compiler/modules/VAWDSPModuleComponent.h"
#include "compiler/modules/VDSP3rdPartyControlList.h"
#include "compiler/modules/VDSPCompilableComponent.h"
#include "compiler/modules/VDSPComponentEditingAttributes.h"
#include "compiler/modules/VDSPFeedbackModuleComponent.h"
#include "compiler/modules/VDSPIOModuleComponent.h"
#include "compiler/modules/VDSPPhysicalIOCardComponent.h"
#include "compiler/modules/VModulePreset.h"
#include "compiler/points/VCompilableIO.h"
#include "compiler/points/VCompilableLink.h"
#include "compiler/points/VDSPPhysicalIO.h"
#include "model/object/VObjectTypeTable.h"

// Each row writes a class twice, once as text and once as the argument of `VnewObject`. The
// compiler checks only the second, so a misspelt name still builds and puts the creator under the
// wrong name; rename both together. The array lives only for this call, while the string literals
// and functions its rows refer to last for the whole program. Its length follows from the rows, so
// a new kind needs no count changed. `VDSPPhysicalIOCardComponent` and `VDSPIOModuleComponent`
// have no row of their own, only more specific card and IO-module classes do. The rows stand in
// alphabetical order, which makes a missing or doubled one easy to spot.
void VregisterCompilerKinds()
{
    // clang-format off
    const VObjectClass kinds[] = {
        { "VAWDSPModuleComponent", VnewObject<VAWDSPModuleComponent> },
        { "VCompilableIO", VnewObject<VCompilableIO> },
        { "VCompilableLink", VnewObject<VCompilableLink> },
        { "VCtlByteStreamIO", VnewObject<VCtlByteStreamIO> },
        { "VCtlByteStreamLink", VnewObject<VCtlByteStreamLink> },
        { "VCtlLogicIO", VnewObject<VCtlLogicIO> },
        { "VCtlLogicLink", VnewObject<VCtlLogicLink> },
        { "VCtlNumericIO", VnewObject<VCtlNumericIO> },
        { "VCtlNumericLink", VnewObject<VCtlNumericLink> },
        { "VDSP3rdPartyControlList", VnewObject<VDSP3rdPartyControlList> },
        { "VDSPActionTriggerCompilableComponent", VnewObject<VDSPActionTriggerCompilableComponent> },
        { "VDSPAudioIOModuleComponent", VnewObject<VDSPAudioIOModuleComponent> },
        { "VDSPAudioPhysicalIOCardComponent", VnewObject<VDSPAudioPhysicalIOCardComponent> },
        { "VDSPCompilableComponent", VnewObject<VDSPCompilableComponent> },
        { "VDSPComponentEditingAttributes", VnewObject<VDSPComponentEditingAttributes> },
        { "VDSPControlIOModuleComponent", VnewObject<VDSPControlIOModuleComponent> },
        { "VDSPControlPhysicalIOCardComponent", VnewObject<VDSPControlPhysicalIOCardComponent> },
        { "VDSPFeedbackModuleComponent", VnewObject<VDSPFeedbackModuleComponent> },
        { "VDSPLogicIOModuleComponent", VnewObject<VDSPLogicIOModuleComponent> },
        { "VDSPLogicPhysicalIOCardComponent", VnewObject<VDSPLogicPhysicalIOCardComponent> },
        { "VDSPNetworkControlPhysicalIOCardComponent", VnewObject<VDSPNetworkControlPhysicalIOCardComponent> },
        { "VDSPNetworkIOModuleComponent", VnewObject<VDSPNetworkIOModuleComponent> },
        { "VDSPNetworkLogicPhysicalIOCardComponent", VnewObject<VDSPNetworkLogicPhysicalIOCardComponent> },
        { "VDSPNetworkPhysicalIOCardComponent", VnewObject<VDSPNetworkPhysicalIOCardComponent> },
        { "VDSPPhysicalAudioIO", VnewObject<VDSPPhysicalAudioIO> },
        { "VDSPPhysicalControlIO", VnewObject<VDSPPhysicalControlIO> },
        { "VDSPPhysicalLogicIO", VnewObject<VDSPPhysicalLogicIO> },
        { "VDSPRelayPhysicalOutputCardComponent", VnewObject<VDSPRelayPhysicalOutputCardComponent> },
        { "VDSPSerialPhysicalIOCardComponent", VnewObject<VDSPSerialPhysicalIOCardComponent> },
        { "VDSPTriggerActionIOCardComponent", VnewObject<VDSPTriggerActionIOCardComponent> },
        { "VLocalAudioIO", VnewObject<VLocalAudioIO> },
        { "VLocalAudioLink", VnewObject<VLocalAudioLink> },
        { "VLocalControlIO", VnewObject<VLocalControlIO> },
        { "VLocalControlLink", VnewObject<VLocalControlLink> },
        { "VLocalLogicIO", VnewObject<VLocalLogicIO> },
        { "VLocalLogicLink", VnewObject<VLocalLogicLink> },
        { "VModulePreset", VnewObject<VModulePreset> },
        { "VSchematicContainer", VnewObject<VSchematicContainer> },
    };
    // clang-format on
    VObjectTypeTable::VregisterCreators (kinds);
}
