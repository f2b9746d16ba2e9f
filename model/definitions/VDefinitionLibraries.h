/*
 * Gives each kind of definition a concrete library type by passing a definition class and a log
 * name to VTypedDefinitionLibrary. The structs hold no state and override nothing, so loading,
 * look-up and clearing come from the base. VDefinitionLibraryManager::VcreateLibrary makes the
 * objects and keeps them by slot; libraries that need behaviour of their own are declared in
 * separate headers.
 */
#pragma once

#include "model/definitions/VAWDSPModuleDefinition.h"
#include "model/definitions/VBorelineDeviceDefinition.h"
#include "model/definitions/VControlDefinition.h"
#include "model/definitions/VDSPModuleDefinition.h"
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
    /* The base can be named here without its template argument, because its own class name is
       visible inside the derived struct. */
    VIODefinitionLibrary() : VTypedDefinitionLibrary ("VIODefinitionLibrary") {}
};

/* Inheritance is public by default for a struct, which lets the manager hold the object through a
   VObjectDefinitionLibrary pointer. */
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

/** The DSP modules. */
struct VDSPDefinitionLibrary : VTypedDefinitionLibrary<VDSPModuleDefinition>
{
    VDSPDefinitionLibrary() : VTypedDefinitionLibrary ("VDSPDefinitionLibrary") {}
};

/** The control-logic modules (the same definition class as the DSP modules). */
struct VCTLDefinitionLibrary : VTypedDefinitionLibrary<VDSPModuleDefinition>
{
    /* The log name is what tells this library from VDSPDefinitionLibrary, as both have the same
       base type; the manager tells them apart by slot. */
    VCTLDefinitionLibrary() : VTypedDefinitionLibrary ("VCTLDefinitionLibrary") {}
};

/** Panel controls; the manager holds three (own, third-party and generic controls). */
struct VControlDefinitionLibrary : VTypedDefinitionLibrary<VControlDefinition>
{
    /* The three control slots share this log name, so the name by itself does not show which of
       them refused a definition. */
    VControlDefinitionLibrary() : VTypedDefinitionLibrary ("VControlDefinitionLibrary") {}
};

struct VContainerDefinitionLibrary : VTypedDefinitionLibrary<VContainerDefinition>
{
    VContainerDefinitionLibrary() : VTypedDefinitionLibrary ("VContainerDefinitionLibrary") {}
};

struct VAWDSPDefinitionLibrary : VTypedDefinitionLibrary<VAWDSPModuleDefinition>
{
    VAWDSPDefinitionLibrary() : VTypedDefinitionLibrary ("VAWDSPDefinitionLibrary") {}
};
