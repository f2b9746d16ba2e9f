/*
 * Translates between a parameter ID object and its address bytes, one method for each direction;
 * both use fixed offsets up to 13, so the caller must supply all 14 bytes.
 */
#include "devices/boreline/VBorelineDSPAddress.h"

#include "devices/boreline/VBorelineMessage.h"
#include "model/params/VDSPPeloraParameterID.h"

void VBorelineDSPAddress::VreadAddress (const uint8_t* address, VDSPPeloraParameterID& parameterID)
{
    parameterID.VsetModuleDefinitionNameFromBuffer (address, 8);
    parameterID.VsetModuleType (address[8]);
    parameterID.VsetModuleID ((uint16_t) (VBorelineField::VreadNumber (address + 9, 2) & 0x7FFF));
    parameterID.VsetChannelID (address[11]);
    parameterID.VsetAuxID (address[12]);
    parameterID.VsetParamID (address[13]);
}

void VBorelineDSPAddress::VwriteAddress (uint8_t* address, const VDSPPeloraParameterID& parameterID, bool writeFlag)
{
    VBorelineField::VwriteText (address, 8, parameterID.VgetModuleDefinitionName());
    address[8] = parameterID.VgetModuleType();
    // The ID is cut to 15 bits before the flag goes in: 0x1234 written with the flag becomes
    // 0x9234, and VreadAddress masks it back to 0x1234.
    const uint32_t moduleID = (uint32_t) (parameterID.VgetModuleID() & 0x7FFF) | (writeFlag ? 0x8000u : 0u);
    VBorelineField::VwriteNumber (address + 9, moduleID, 2);
    address[11] = parameterID.VgetChannelID();
    address[12] = parameterID.VgetAuxID();
    address[13] = parameterID.VgetParamID();
}
