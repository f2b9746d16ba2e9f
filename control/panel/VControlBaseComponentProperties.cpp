#include "control/panel/VControlBaseComponent.h"
#include "control/panel/VControlFamilyRows.h"

#include "core/VAlertHelpers.h"
#include "core/VSystemSettings.h"
#include "project/VProjectContainer.h"
#include "model/definitions/VParameterDefinition.h"
#include "model/object/VObjectPropertyTable.h"

namespace
{
bool propertiesSuperUser()
{
    return VSystemSettings::get().superUser;
}
} // namespace

//==============================================================================
// Filling

bool VControlBaseComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VDragableComponent::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;

    const bool locked = VisReadOnlyRow (allowEdit, allowEdit2);
    const bool superUser = propertiesSuperUser();
    FamilyRows::Vof (controlType).Vfill (*this, table, { locked, superUser, locked || ! superUser });

    // The range rows lock only with the display; the not-editable mark leaves them open.
    const bool rangeLocked = ! (allowEdit && allowEdit2);
    table.VsetPropertyValue (VControlRow::showUnit, rangeLocked, showUnit);
    table.VsetPropertyValue (VControlRow::uiMax, rangeLocked, VgetValueText (VgetControlMaxValue()));
    table.VsetPropertyValue (VControlRow::uiMin, rangeLocked, VgetValueText (VgetControlMinValue()));
    table.VsetPropertyValue (VControlRow::uiStep, rangeLocked, VgetValueText (VgetControlStepValue()));
    return true;
}

bool VControlBaseComponent::vfillsParameterAddressRows() const
{
    return false;
}

//==============================================================================
// Applying an edit

bool VControlBaseComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    if (VDragableComponent::VupdateObjectProperty (propertyNumber, value))
        return true;

    if (! FamilyRows::VupdateCommon (*this, propertyNumber, value))
        return false;
    VsetModified (true);
    return true;
}
