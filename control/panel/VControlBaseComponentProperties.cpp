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

juce::String VControlBaseComponent::vdeviceNameOf (uint16_t permID)
{
    auto* project = VgetProjectContainer<VProjectContainer>();
    return project != nullptr ? project->VgetChildNameByCompID (permID) : juce::String();
}

bool VControlBaseComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VDragableComponent::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;

    vfillTypeRows (table, allowEdit, allowEdit2);

    // The range rows lock only with the display; the not-editable mark leaves them open.
    const bool rangeLocked = ! (allowEdit && allowEdit2);
    table.VsetPropertyValue (VControlRow::showUnit, rangeLocked, showUnit);
    table.VsetPropertyValue (VControlRow::uiMax, rangeLocked, VgetValueText (VgetControlMaxValue()));
    table.VsetPropertyValue (VControlRow::uiMin, rangeLocked, VgetValueText (VgetControlMinValue()));
    table.VsetPropertyValue (VControlRow::uiStep, rangeLocked, VgetValueText (VgetControlStepValue()));
    return true;
}

void VControlBaseComponent::vfillTypeRows (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    const bool locked = VisReadOnlyRow (allowEdit, allowEdit2);
    const bool superUser = propertiesSuperUser();
    FamilyRows::Vof (controlType).Vfill (*this, table, { locked, superUser, locked || ! superUser });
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

    if (! vupdateControlRow (propertyNumber, value))
        return false;
    VsetModified (true);
    return true;
}

bool VControlBaseComponent::vupdateRangeRow (int propertyNumber, const juce::var& value)
{
    const auto raw = VconvertToRawValueUnclamped (value.toString().trim().getDoubleValue());
    // Compared with the range the rows show, so that no edit can invert the effective range.
    if (propertyNumber == VControlRow::uiMax)
    {
        if (raw == maxValue)
            return false;
        if (raw <= VgetControlMinValue())
        {
            VUtility::VshowWarningOkCancel ("Max value cannot be smaller than the min value");
            return false;
        }
        maxValue = raw;
        VsyncGenericParameterRange();
        return true;
    }
    if (propertyNumber == VControlRow::uiMin)
    {
        if (raw == minValue)
            return false;
        if (raw >= VgetControlMaxValue())
        {
            VUtility::VshowWarningOkCancel ("Min value cannot be larger than the max value");
            return false;
        }
        minValue = raw;
        VsyncGenericParameterRange();
        return true;
    }
    if (raw == stepValue)
        return false;
    stepValue = raw;
    return true;
}

bool VControlBaseComponent::vupdateControlRow (int propertyNumber, const juce::var& value)
{
    switch (propertyNumber)
    {
        case VControlRow::parameterList:
        {
            if (parameterIDs.size() < 2)
                return false;
            const int index = (int) value;
            if (! juce::isPositiveAndBelow (index, (int) parameterIDs.size()) || ! VremoveDSPParameterID (parameterIDs[(size_t) index].get()))
                return VControlRow::Vrefuse ("Error removing some control parameter from control object. Please retry.");
            VupdateDSPParameterCache();
            return true;
        }

        case VControlRow::uiMax:
        case VControlRow::uiMin:
        case VControlRow::uiStep:
            return vupdateRangeRow (propertyNumber, value);

        case VControlRow::showUnit:
        {
            const bool flag = (bool) value;
            if (flag == showUnit)
                return false;
            showUnit = flag;
            VrefreshValueFromVar();
            return true;
        }

        case VControlRow::netDelay:
            if ((int) value == netDelay)
                return false;
            netDelay = (int) value;
            return true;

        case VControlRow::nonControllable:
            if ((bool) value == nonControllable)
                return false;
            nonControllable = (bool) value;
            return true;

        default:
            return FamilyRows::Vof (controlType).Vupdate (*this, propertyNumber, value);
    }
}
