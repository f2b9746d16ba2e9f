#include "ui/editors/VEditorKinds.h"

#include "model/object/VObjectTypeTable.h"
#include "ui/editors/VControlSchematicEditor.h"
#include "ui/editors/VSchematicEditor.h"

void VregisterEditorKinds()
{
    // clang-format off
    const VObjectClass kinds[] = {
        { "VControlSchematicEditor", VcreateControlSchematicEditorObject },
        { "VSchematicEditor", VcreateSchematicEditorObject },
    };
    // clang-format on
    VObjectTypeTable::VregisterCreators (kinds);
}
