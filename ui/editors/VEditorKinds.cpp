/*
 * Hands the object-type table, in a single call, a list that pairs each editor's class name with
 * the function that creates it.
 */
#include "ui/editors/VEditorKinds.h"

#include "model/object/VObjectTypeTable.h"
#include "ui/editors/VControlDisplay.h"
#include "ui/editors/VControlPanelEditor.h"
#include "ui/editors/VControlSchematicEditor.h"
#include "ui/editors/VLuaDriverEditor.h"
#include "ui/editors/VLuaDriverScriptEditor.h"
#include "ui/editors/VMiniControlPanelEditor.h"
#include "ui/editors/VProjectEditor.h"
#include "ui/editors/VSM3rdPartyControlEditor.h"
#include "ui/editors/VSchedulerEditor.h"
#include "ui/editors/VSchematicEditor.h"

// A new editor needs its header included above and one row here. The rows are sorted by name with
// capitals before small letters, which puts VSM3rdPartyControlEditor ahead of VSchedulerEditor.
// The array is local and ends with this call, while the names are literals and the creators plain
// functions, so those stay valid.
void VregisterEditorKinds()
{
    // clang-format off
    const VObjectClass kinds[] = {
        { "PendrelControlPanelEditor", VcreatePendrelControlPanelEditorObject },
        { "VControlDisplay", VcreateControlDisplayObject },
        { "VControlPanelEditor", VcreateControlPanelEditorObject },
        { "VControlSchematicEditor", VcreateControlSchematicEditorObject },
        { "VLuaDriverEditor", VcreateLuaDriverEditorObject },
        { "VLuaDriverScriptEditor", VcreateLuaDriverScriptEditorObject },
        { "VMiniControlPanelEditor", VcreateMiniControlPanelEditorObject },
        { "VProjectEditor", VcreateProjectEditorObject },
        { "VSM3rdPartyControlEditor", VcreateSM3rdPartyControlEditorObject },
        { "VSchedulerEditor", VcreateSchedulerEditorObject },
        { "VSchematicEditor", VcreateSchematicEditorObject },
    };
    // clang-format on
    VObjectTypeTable::VregisterCreators (kinds);
}
