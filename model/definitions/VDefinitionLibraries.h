#pragma once

#include "model/definitions/VBorelineDeviceDefinition.h"
#include "model/definitions/VDeviceProcessorDefinition.h"
#include "model/definitions/VIOBoardDefinition.h"
#include "model/definitions/VMiniPanelDefinition.h"
#include "model/definitions/VObjectDefinitionLibrary.h"
#include "model/definitions/VPlainDefinitions.h"

/**
    The libraries that add nothing to the base library but the class they load and
    the name they log refusals under.
*/
struct VIODefinitionLibrary : VTypedDefinitionLibrary<VIODefinition>
{
    VIODefinitionLibrary() : VTypedDefinitionLibrary ("VIODefinitionLibrary") {}
};

struct VLinkDefinitionLibrary : VTypedDefinitionLibrary<VLinkDefinition>
{
    VLinkDefinitionLibrary() : VTypedDefinitionLibrary ("VLinkDefinitionLibrary") {}
};

struct VEditorDefinitionLibrary : VTypedDefinitionLibrary<VEditorDefinition>
{
    VEditorDefinitionLibrary() : VTypedDefinitionLibrary ("VEditorDefinitionLibrary") {}
};

struct VIOBoardDefinitionLibrary : VTypedDefinitionLibrary<VIOBoardDefinition>
{
    VIOBoardDefinitionLibrary() : VTypedDefinitionLibrary ("VIOBoardDefinitionLibrary") {}
};

struct VDeviceProcessorDefinitionLibrary : VTypedDefinitionLibrary<VDeviceProcessorDefinition>
{
    VDeviceProcessorDefinitionLibrary() : VTypedDefinitionLibrary ("VDeviceProcessorDefinitionLibrary") {}
};

struct VSystemComponentDefinitionLibrary : VTypedDefinitionLibrary<VSystemComponentDefinition>
{
    VSystemComponentDefinitionLibrary() : VTypedDefinitionLibrary ("VSystemComponentDefinitionLibrary") {}
};

struct VBorelineDeviceDefinitionLibrary : VTypedDefinitionLibrary<VBorelineDeviceDefinition>
{
    VBorelineDeviceDefinitionLibrary() : VTypedDefinitionLibrary ("VBorelineDeviceDefinitionLibrary") {}
};

struct VMiniPanelDefinitionLibrary : VTypedDefinitionLibrary<VMiniPanelDefinition>
{
    VMiniPanelDefinitionLibrary() : VTypedDefinitionLibrary ("VMiniPanelDefinitionLibrary") {}
};
