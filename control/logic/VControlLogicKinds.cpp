/*
 * Builds one table that pairs class names with functions creating objects of those classes, and
 * hands it to VObjectTypeTable in a single call. Each row instantiates VnewObject for the class
 * that its text names, which is why the headers of the module families are included here: a class
 * must be complete before an object of it can be created. The rows cover logic, numeric and
 * byte-stream modules, network, user interface and script modules, the IO modules, and the
 * schematic container that holds them as children. Nothing is created at this point; the table
 * only passes on the means to do so.
 */
#include "control/logic/VControlLogicKinds.h"

#include "control/logic/VCTLByteStreamModules.h"
#include "control/logic/VCTLCompilableComponent.h"
#include "control/logic/VCTLConversionModules.h"
#include "control/logic/VCTLFeedbackModuleComponent.h"
#include "control/logic/VCTLIOModuleComponent.h"
#include "control/logic/VCTLLogicModules.h"
#include "control/logic/VCTLNetworkModules.h"
#include "control/logic/VCTLNumericModules.h"
#include "control/logic/VCTLStoreModules.h"
#include "control/logic/VCTLULUA___CComponent.h"
#include "control/logic/VCTLUserInterfaceModules.h"
#include "control/logic/VControlSchematicContainer.h"
#include "model/object/VObjectTypeTable.h"

// Adding a module kind takes two steps: include the header that defines its class, then add a row;
// the array takes its size from the rows. The compiler checks the template argument but not the
// text beside it, so a slip in the text, such as one underscore too few in
// "VCTLOR_____CComponent", still builds and registers the creator under a different name. Keep
// both halves of a row identical. The last row differs in kind: it creates the container, whose
// VaddChild and VgetControlModules treat children derived from VCTLCompilableComponent as its
// modules.
void VregisterControlLogicKinds()
{
    // A module kind whose own class is not built yet creates the common
    // VCTLCompilableComponent, so a project keeps (loads and saves) every module it holds.
    // clang-format off
    const VObjectClass kinds[] = {
        { "VCTLAND____CComponent", VnewObject<VCTLAND____CComponent> },
        { "VCTLBBUFFERCComponent", VnewObject<VCTLBBUFFERCComponent> },
        { "VCTLBCOMB__CComponent", VnewObject<VCTLBCOMB__CComponent> },
        { "VCTLBCONST_CComponent", VnewObject<VCTLBCONST_CComponent> },
        { "VCTLBDELAY_CComponent", VnewObject<VCTLBDELAY_CComponent> },
        { "VCTLBEXTRA_CComponent", VnewObject<VCTLBEXTRA_CComponent> },
        { "VCTLBEXVAR_CComponent", VnewObject<VCTLBEXVAR_CComponent> },
        { "VCTLBFB____CComponent", VnewObject<VCTLBFB____CComponent> },
        { "VCTLBIF____CComponent", VnewObject<VCTLBIF____CComponent> },
        { "VCTLBINSEL_CComponent", VnewObject<VCTLBINSEL_CComponent> },
        { "VCTLBOUTSELCComponent", VnewObject<VCTLBOUTSELCComponent> },
        { "VCTLBQUEUE_CComponent", VnewObject<VCTLBQUEUE_CComponent> },
        { "VCTLBSTON__CComponent", VnewObject<VCTLBSTON__CComponent> },
        { "VCTLBSTORE_CComponent", VnewObject<VCTLBSTORE_CComponent> },
        { "VCTLBTCPIN_CComponent", VnewObject<VCTLBTCPIN_CComponent> },
        { "VCTLBTCPOUTCComponent", VnewObject<VCTLBTCPOUTCComponent> },
        { "VCTLBTOL___CComponent", VnewObject<VCTLBTOL___CComponent> },
        { "VCTLBTON___CComponent", VnewObject<VCTLBTON___CComponent> },
        { "VCTLBUDPIN_CComponent", VnewObject<VCTLBUDPIN_CComponent> },
        { "VCTLBUDPIO_CComponent", VnewObject<VCTLBUDPIO_CComponent> },
        { "VCTLBUDPOUTCComponent", VnewObject<VCTLBUDPOUTCComponent> },
        { "VCTLBinaryIOModuleComponent", VnewObject<VCTLBinaryIOModuleComponent> },
        { "VCTLLDELAY_CComponent", VnewObject<VCTLLDELAY_CComponent> },
        { "VCTLLFB____CComponent", VnewObject<VCTLLFB____CComponent> },
        { "VCTLLFLICK_CComponent", VnewObject<VCTLLFLICK_CComponent> },
        { "VCTLLFLIPF_CComponent", VnewObject<VCTLLFLIPF_CComponent> },
        { "VCTLLSTORE_CComponent", VnewObject<VCTLLSTORE_CComponent> },
        { "VCTLLTIMER_CComponent", VnewObject<VCTLLTIMER_CComponent> },
        { "VCTLLTOB___CComponent", VnewObject<VCTLLTOB___CComponent> },
        { "VCTLLTON___CComponent", VnewObject<VCTLLTON___CComponent> },
        { "VCTLLTRIG__CComponent", VnewObject<VCTLLTRIG__CComponent> },
        { "VCTLLogicIOModuleComponent", VnewObject<VCTLLogicIOModuleComponent> },
        { "VCTLNADD___CComponent", VnewObject<VCTLNADD___CComponent> },
        { "VCTLNBUFFERCComponent", VnewObject<VCTLNBUFFERCComponent> },
        { "VCTLNCONST_CComponent", VnewObject<VCTLNCONST_CComponent> },
        { "VCTLNDELAY_CComponent", VnewObject<VCTLNDELAY_CComponent> },
        { "VCTLNDIV___CComponent", VnewObject<VCTLNDIV___CComponent> },
        { "VCTLNFB____CComponent", VnewObject<VCTLNFB____CComponent> },
        { "VCTLNIF____CComponent", VnewObject<VCTLNIF____CComponent> },
        { "VCTLNINC___CComponent", VnewObject<VCTLNINC___CComponent> },
        { "VCTLNINSEL_CComponent", VnewObject<VCTLNINSEL_CComponent> },
        { "VCTLNMULT__CComponent", VnewObject<VCTLNMULT__CComponent> },
        { "VCTLNOT____CComponent", VnewObject<VCTLNOT____CComponent> },
        { "VCTLNOUTSELCComponent", VnewObject<VCTLNOUTSELCComponent> },
        { "VCTLNQUEUE_CComponent", VnewObject<VCTLNQUEUE_CComponent> },
        { "VCTLNRCONV_CComponent", VnewObject<VCTLNRCONV_CComponent> },
        { "VCTLNSTORE_CComponent", VnewObject<VCTLNSTORE_CComponent> },
        { "VCTLNSUB___CComponent", VnewObject<VCTLNSUB___CComponent> },
        { "VCTLNTOBS__CComponent", VnewObject<VCTLNTOBS__CComponent> },
        { "VCTLNTOB___CComponent", VnewObject<VCTLNTOB___CComponent> },
        { "VCTLNTOL___CComponent", VnewObject<VCTLNTOL___CComponent> },
        { "VCTLNumericIOModuleComponent", VnewObject<VCTLNumericIOModuleComponent> },
        { "VCTLOR_____CComponent", VnewObject<VCTLOR_____CComponent> },
        { "VCTLUIBTN__CComponent", VnewObject<VCTLUIBTN__CComponent> },
        { "VCTLUIMBTN_CComponent", VnewObject<VCTLUIMBTN_CComponent> },
        { "VCTLUIRBTN_CComponent", VnewObject<VCTLUIRBTN_CComponent> },
        { "VCTLUISLID_CComponent", VnewObject<VCTLUISLID_CComponent> },
        { "VCTLULUA___CComponent", VnewObject<VCTLULUA___CComponent> },
        { "VCTLXOR____CComponent", VnewObject<VCTLXOR____CComponent> },
        { "VControlSchematicContainer", VnewObject<VControlSchematicContainer> },
    };
    // clang-format on
    VObjectTypeTable::VregisterCreators (kinds);
}
