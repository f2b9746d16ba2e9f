/*
 * Shows a container's third-party control points in a table and turns control views dropped on the
 * editor into new points. The editor hands its container to the table, which keeps borrowed row
 * pointers and asks the project for the device, module and parameter names it paints. Renaming and
 * deleting go through the container, and the rows are reloaded when a change affects them. A drop
 * checks each dragged view, collects the refusals and reports them together at the end.
 */
#include "ui/editors/VSM3rdPartyControlEditor.h"

#include "control/panel/VControlBaseComponent.h"
#include "core/VLog.h"
#include "core/VTextUtil.h"
#include "model/definitions/VControlDefinition.h"
#include "model/definitions/VParameterDefinition.h"
#include "model/devices/frame/VProjectThirdPartyControlContainer.h"
#include "project/VProjectContainer.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/views/core/VGUIDragableComponent.h"
#include "ui/widgets/VBaseTableComponent.h"
#include "ui/widgets/VDragAndDropData.h"

#include <memory>

namespace
{
constexpr int controlListMessageRemoving = 185;
constexpr int controlListMessageProceed = 36;
constexpr int controlListMessageUnsupported = 226;
constexpr int controlListMessageNotAdded = 227;
constexpr int controlListMessageHelp = 269;
constexpr int controlListMessageNameTooLong = 280;
constexpr int controlListDeleteCaption = 89;
constexpr int controlListNotAvailableCaption = 551;
constexpr int controlListSortByDeviceCaption = 711;
// Channel IDs are zero-based, and one at or above this value has no channel number to show. ID 0
// reads 1 and 254 reads 255, while 255 reads as the not-available caption.
constexpr int noInputChannel = 255;
} // namespace

//==============================================================================
VSM3rdPartyControlTable::VSM3rdPartyControlTable()
    : VListTableFrame ({ "VSM3rdPartyControlTable", screenWidth, controlListMessageHelp, 80,
                         controlListSortByDeviceCaption, deleteColumn },
                       {
                           { itemsColumn, 506, "", 40, 20, -1 },
                           { nameColumn, 484, "", 170, 40, -1 },
                           { deviceColumn, 546, "", 150, 40, -1 },
                           { moduleColumn, 547, "", 150, 40, -1 },
                           { inputChannelColumn, 548, "", 60, 40, -1 },
                           { auxColumn, 549, "", 60, 40, -1 },
                           { parameterColumn, 550, "", 60, 40, -1 },
                           { parameterRangeColumn, 705, "", 100, 40, -1 },
                           { dataRangeColumn, 706, "", 100, 40, -1 },
                           { deleteColumn, controlListDeleteCaption, "", 40, 40, 40 },
                       })
{
}

VSM3rdPartyControlTable::~VSM3rdPartyControlTable() = default;

void VSM3rdPartyControlTable::vloadRows()
{
    rows.clearQuick();
    if (controlContainer != nullptr)
        controlContainer->VgetSortedThirdPartyControls (rows, sortByName);
}

void VSM3rdPartyControlTable::VsetThirdPartyControlContainer (VProjectContainer* newProject,
                                                              VProjectThirdPartyControlContainer* container)
{
    project = newProject;
    controlContainer = container;
    vrefill();
}

// Builds the text from the row's parameter ID: numbers come straight from it, names and ranges are
// looked up in the project. A row out of range, or a name without a project, gives an empty
// string.
juce::String VSM3rdPartyControlTable::VgetCellText (int row, int column) const
{
    if (! juce::isPositiveAndBelow (row, rows.size()))
        return {};
    const auto& parameter = rows.getUnchecked (row)->VgetParameterID();
    const uint16_t device = parameter.VgetDevicePermID();
    const uint16_t module = parameter.VgetModuleID();
    switch (column)
    {
        case itemsColumn:  return juce::String (row + 1);
        case deviceColumn: return project != nullptr ? project->VgetChildNameByCompID (device) : juce::String();
        case moduleColumn: return project != nullptr ? project->VgetDeviceModuleName (device, module) : juce::String();
        case inputChannelColumn:
            return parameter.VgetChannelID() >= noInputChannel ? VUtility::VgetCaptionText (controlListNotAvailableCaption)
                                                               : juce::String ((int) parameter.VgetChannelID() + 1);
        case auxColumn:    return juce::String ((int) parameter.VgetAuxID() + 1);
        case parameterColumn:
            return project != nullptr ? project->VgetDeviceModuleParameterName (device, module, parameter.VgetParamID())
                                      : juce::String();
        case parameterRangeColumn:
        case dataRangeColumn:
        {
            double scaledMaximum = 0.0, scaledMinimum = 0.0;
            int32_t maximum = 0, minimum = 0;
            juce::String unit;
            if (project != nullptr)
                project->VgetDeviceModuleParameterRange (device, module, parameter.VgetParamID(), scaledMaximum,
                                                         scaledMinimum, maximum, minimum, unit);
            // The lookup lists the maximum ahead of the minimum, but the text puts the minimum
            // first: 0 and 127 give "0 : 127". Without a project both keep their starting value of
            // 0.
            if (column == dataRangeColumn)
                return juce::String (minimum) + " : " + juce::String (maximum);
            return juce::String (scaledMinimum) + unit + " : " + juce::String (scaledMaximum) + unit;
        }
        default:           return {};
    }
}

//==============================================================================
void VSM3rdPartyControlTable::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    vpaintGridLines (g, width, height);
    if (project == nullptr || ! juce::isPositiveAndBelow (row, rows.size()))
    {
        vlogError ("paintCell", "Invalid row number");
        return;
    }
    if (column < itemsColumn || column > deleteColumn)
    {
        vlogError ("paintCell", "Invalid Column ID");
        return;
    }
    if (column == nameColumn || column == deleteColumn)
        return;
    vpaintCellText (g, row, column, width, height, VgetCellText (row, column));
}

// Follows the JUCE table contract: the component passed in must be reused or deleted here. Name
// and delete cells hand it to their helpers; a plain text cell deletes it and returns null, which
// leaves the cell to paintCell.
juce::Component* VSM3rdPartyControlTable::refreshComponentForCell (int row, int column, bool, juce::Component* existing)
{
    if (! juce::isPositiveAndBelow (row, rows.size()))
        return vnoCellForRow (existing);
    if (column == nameColumn)
        return vnameCell (row, column, existing, rows.getUnchecked (row)->VgetName());
    if (column == deleteColumn)
        return vdeleteCell (row, column, existing);
    delete existing;
    return nullptr;
}

//==============================================================================
bool VSM3rdPartyControlTable::VcellTextChanged (int row, int column, juce::String& text)
{
    if (column != nameColumn || ! vrowIsValid (row))
        return false;
    auto* control = rows.getUnchecked (row);
    const auto check = vcheckNewName (text, control->VgetName());
    if (check != NameCheck::changed)
        return check == NameCheck::unchanged;
    if (text.length() > maximumNameLength)
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (controlListMessageNameTooLong));
        return false;
    }
    juce::String message;
    // The point is identified by its parameter ID, not by the row, and the container supplies the
    // text to show when it refuses the name.
    if (! controlContainer->VrenameThirdPartyControl (&control->VgetParameterID(), text, message))
    {
        VshowWarningOkCancelBox (message);
        return false;
    }
    // A new name can move the row only when sorting by name; the device order does not depend on
    // it.
    if (sortByName)
        VreloadList();
    return true;
}

// Deletes a control point after a yes/no question. The result is true once the point is removed,
// or when the click was on another button; a No or a refusal by the container gives false and
// skips the reload.
bool VSM3rdPartyControlTable::VcellButtonClicked (int row, int column, int buttonID)
{
    const auto click = vdeleteClick (row, column, buttonID);
    if (click != DeleteClick::deleteRow)
        return click == DeleteClick::otherButton;
    auto* control = rows.getUnchecked (row);
    if (! VshowYesNoQuestionBox (VUtility::VgetMessageText (controlListMessageRemoving) + "\"" + control->VgetName()
                                 + "\".\n\n" + VUtility::VgetMessageText (controlListMessageProceed)))
        return false;
    // The row's object may be gone by now: remove by parameter, copied first.
    VDSPPeloraParameterID parameter;
    parameter.VcopyFrom (&control->VgetParameterID());
    juce::String message;
    if (! controlContainer->VremoveThirdPartyControl (&parameter, message))
    {
        VshowWarningOkCancelBox (message);
        return false;
    }
    // The rows array still points at the removed control point, so it must be rebuilt before the
    // table uses it again.
    VreloadList();
    return true;
}

//==============================================================================
VBaseObject* VcreateSM3rdPartyControlEditorObject (void* context)
{
    return new VSM3rdPartyControlEditor (static_cast<VProjectThirdPartyControlContainer*> (context));
}

VSM3rdPartyControlEditor::VSM3rdPartyControlEditor (VBaseContainer* shownContainer)
    : VListEditorFrame (shownContainer, "VSM3rdPartyControlEditor", VDragAndDropData::viewListKind)
{
    vshowList (controlContainer(), &VSM3rdPartyControlTable::VsetThirdPartyControlContainer);
}

// Casts the frame's container anew on each call. The result is null when there is no container or
// it is of another class, so callers must test it.
VProjectThirdPartyControlContainer* VSM3rdPartyControlEditor::controlContainer() const
{
    return dynamic_cast<VProjectThirdPartyControlContainer*> (container);
}

// Makes a control point from the first parameter of each dragged control view. The checks that can
// refuse the whole drop come before vbeginDrop; after it, a view that cannot be used is skipped or
// reported and the loop goes on, so that vendDrop is still reached.
void VSM3rdPartyControlEditor::itemDropped (const SourceDetails& details)
{
    auto* controls = controlContainer();
    if (! vcanChangeModel() || controls == nullptr || project == nullptr)
        return;
    auto* data = VDragAndDropData::VfromDescription (details.description);
    // Only the list the views drag carries views.
    const auto& dragList = VGUIDragableComponent::VgetComponentDragList();
    // The drag data carries the address of the drag list as its ID. Comparing it with the live
    // list ties this drop to the views that are read below.
    if (data == nullptr || data->VgetKind() != VDragAndDropData::viewListKind
        || data->VgetID() != reinterpret_cast<intptr_t> (&dragList))
        return;

    vbeginDrop();

    juce::String pending;
    // Deselecting a view may change the display's lists: work on a copy.
    const juce::Array<VGUIComponent*> views (dragList);
    for (auto* view : views)
    {
        auto* dragable = dynamic_cast<VGUIDragableComponent*> (view);
        if (dragable == nullptr)
            continue;
        auto* control = dynamic_cast<VControlBaseComponent*> (dragable->VgetModelObject());
        // VhasParameters is tested before index 0 is read. A control without parameters, or with a
        // first parameter of another kind, is passed over without a message.
        auto* parameter = control != nullptr && control->VhasParameters()
                            ? dynamic_cast<VDSPPeloraParameterID*> (control->VgetParameterID (0)) : nullptr;
        if (parameter != nullptr)
        {
            auto* definition = dynamic_cast<VControlDefinition*> (control->VgetDefinition());
            juce::String message;
            if (definition == nullptr || definition->VisMarwenOnly())
            {
                // The heading goes in only while the text is empty, so two unsupported controls in
                // a row share one heading, each with its own line.
                if (pending.isEmpty())
                    pending = VUtility::VgetMessageText (controlListMessageUnsupported);
                // The cast definition may be null here, so the name is taken from the uncast one,
                // or left empty if there is none.
                auto* anyDefinition = control->VgetDefinition();
                pending << "\n\n    - " << (anyDefinition != nullptr ? anyDefinition->VgetName() : juce::String()) << "\n";
            }
            else if (! controls->VcanAddThirdPartyControl (parameter, message))
            {
                pending = message;
            }
            else
            {
                std::unique_ptr<VBaseObject> created (
                    VBaseObject::VcreateObject (78105, controls, nullptr));
                if (auto* point = dynamic_cast<VProjectThirdPartyControlComponent*> (created.get()))
                {
                    point->VsetObjectID (0);
                    point->VsetDisplayOrder (-1);
                    point->VcopyParameterFrom (parameter);
                    auto* cached = control->VgetParameterDefinition();
                    point->VsetPrecision (cached != nullptr ? (int32_t) cached->VgetPrecision() : 0);
                    // The name joins module, parameter and one-based channel: module "Mixer",
                    // parameter "Gain" and channel ID 0 give "Mixer_Gain_1".
                    point->VsetName (project->VgetDeviceModuleName (parameter->VgetDevicePermID(), parameter->VgetModuleID())
                                     + "_"
                                     + project->VgetDeviceModuleParameterName (parameter->VgetDevicePermID(),
                                                                               parameter->VgetModuleID(),
                                                                               parameter->VgetParamID())
                                     + "_" + juce::String ((int) parameter->VgetChannelID() + 1));
                    // Ownership leaves the unique_ptr before the point is offered to the
                    // container, which keeps it if accepted. A refused point is deleted here, so
                    // it is not freed twice.
                    created.release();
                    if (! VdropOrPasteComponentToContainer (point))
                        delete point;
                }
            }
        }
        dragable->VrequestDeSelect();
    }

    if (pending.isNotEmpty())
        VshowWarningOkCancelBox (pending + "\n" + VUtility::VgetMessageText (controlListMessageNotAdded));

    vendDrop();
}
