/*
 * Enters four view classes in the object type table, each as a class name paired with the function
 * that makes it, so the name strings must match what the table is asked for.
 */
#include "ui/dante/VDanteViewKinds.h"

#include "model/object/VObjectTypeTable.h"
#include "ui/dante/VDVDanteIOLabelGUIComponent.h"
#include "ui/dante/VDVDanteOverviewGUIComponent.h"

void VregisterDanteViewKinds()
{
    // clang-format off
    const VObjectClass kinds[] = {
        { "VDVDanteDetailGUIComponent", VcreateDVDanteDetailGUIComponentObject },
        { "VDVDanteHorTransmitterGUIComponent", VcreateDVDanteHorTransmitterGUIComponentObject },
        { "VDVDanteOverviewGUIComponent", VcreateDVDanteOverviewGUIComponentObject },
        { "VDVDanteVerReceiverGUIComponent", VcreateDVDanteVerReceiverGUIComponentObject },
    };
    // clang-format on
    VObjectTypeTable::VregisterCreators (kinds);
}
