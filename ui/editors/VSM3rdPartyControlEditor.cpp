#include "ui/editors/VSM3rdPartyControlEditor.h"

#include "control/panel/VControlBaseComponent.h"
#include "core/VLog.h"
#include "core/VTextUtil.h"
#include "model/definitions/VControlDefinition.h"
#include "model/definitions/VParameterDefinition.h"
#include "model/devices/VProjectThirdPartyControlContainer.h"
#include "project/VProjectContainer.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/views/core/VGUIDragableComponent.h"
#include "ui/widgets/VBaseTableComponent.h"
#include "ui/widgets/VDragAndDropData.h"

#include <memory>

namespace
{
const juce::Colour controlListGrey (0xff808080);
const juce::Colour controlListLightGrey (0xffd3d3d3);
const juce::Colour controlListSelectedRow (0xffadd8e6);
const juce::Colour controlListOddRow (0xffeeeeee);
const juce::Colour controlListBackground (0xffeaeaea);

constexpr int controlListMessageEmptyName = 90;
constexpr int controlListMessageInvalidCharacter = 154;
constexpr int controlListMessageRemoving = 185;
constexpr int controlListMessageProceed = 36;
constexpr int controlListMessageUnsupported = 226;
constexpr int controlListMessageNotAdded = 227;
constexpr int controlListMessageHelp = 269;
constexpr int controlListMessageNameTooLong = 280;
constexpr int controlListDeleteCaption = 89;
constexpr int controlListNotAvailableCaption = 551;
constexpr int noInputChannel = 255;

struct ControlListColumn
{
    int id;
    int caption;
    int width;
    int minimumWidth;
    int maximumWidth;
};

const ControlListColumn controlListColumns[] = {
    { VSM3rdPartyControlTable::itemsColumn, 506, 40, 20, -1 },
    { VSM3rdPartyControlTable::nameColumn, 484, 170, 40, -1 },
    { VSM3rdPartyControlTable::deviceColumn, 546, 150, 40, -1 },
    { VSM3rdPartyControlTable::moduleColumn, 547, 150, 40, -1 },
    { VSM3rdPartyControlTable::inputChannelColumn, 548, 60, 40, -1 },
    { VSM3rdPartyControlTable::auxColumn, 549, 60, 40, -1 },
    { VSM3rdPartyControlTable::parameterColumn, 550, 60, 40, -1 },
    { VSM3rdPartyControlTable::parameterRangeColumn, 705, 100, 40, -1 },
    { VSM3rdPartyControlTable::dataRangeColumn, 706, 100, 40, -1 },
    { VSM3rdPartyControlTable::deleteColumn, controlListDeleteCaption, 40, 40, 40 },
};

void paintControlListGrid (juce::Graphics& g, int width, int height)
{
    g.setColour (controlListGrey);
    g.drawLine (0.0f, (float) height - 0.5f, (float) width, (float) height - 0.5f);
    g.drawLine ((float) width - 0.5f, 0.0f, (float) width - 0.5f, (float) height);
}
} // namespace

//==============================================================================
VSM3rdPartyControlTable::VSM3rdPartyControlTable()
{
    informationLabel.setText (VUtility::VgetMessageText (controlListMessageHelp), juce::dontSendNotification);
    informationLabel.setJustificationType (juce::Justification::centredLeft);
    informationLabel.setColour (juce::Label::backgroundColourId, controlListBackground);
    informationLabel.setBounds (0, 0, screenWidth, 80);
    addAndMakeVisible (informationLabel);

    sortByNameButton.setButtonText (VUtility::VgetCaptionText (709));
    sortByDeviceButton.setButtonText (VUtility::VgetCaptionText (711));
    sortByNameButton.setBounds (0, 60, 100, 20);
    sortByDeviceButton.setBounds (100, 60, 100, 20);
    sortByNameButton.addListener (this);
    sortByDeviceButton.addListener (this);
    addAndMakeVisible (sortByNameButton);
    addAndMakeVisible (sortByDeviceButton);
    vcolourSortButtons();

    table.setModel (this);
    table.setOutlineThickness (1);
    table.setColour (juce::ListBox::outlineColourId, controlListGrey);
    table.setRowHeight (rowHeight);
    const int flags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable
                    | juce::TableHeaderComponent::draggable | juce::TableHeaderComponent::appearsOnColumnMenu;
    auto& header = table.getHeader();
    for (const auto& column : controlListColumns)
        header.addColumn (VUtility::VgetCaptionText (column.caption), column.id, column.width, column.minimumWidth,
                          column.maximumWidth, flags);
    addAndMakeVisible (table);
    vapplyBounds();
}

VSM3rdPartyControlTable::~VSM3rdPartyControlTable()
{
    sortByNameButton.removeListener (this);
    sortByDeviceButton.removeListener (this);
    table.setModel (nullptr);
}

void VSM3rdPartyControlTable::vapplyBounds()
{
    const int n = rows.size();
    setBounds (0, 0, screenWidth, rowHeight * n + headerSpace);
    table.setBounds (0, 80, screenWidth, rowHeight * n + 30);
}

void VSM3rdPartyControlTable::vcolourSortButtons()
{
    sortByNameButton.setColour (juce::TextButton::buttonColourId, sortByName ? controlListGrey : controlListLightGrey);
    sortByDeviceButton.setColour (juce::TextButton::buttonColourId, sortByName ? controlListLightGrey : controlListGrey);
}

bool VSM3rdPartyControlTable::vrowIsValid (int row) const noexcept
{
    return controlContainer != nullptr && juce::isPositiveAndBelow (row, rows.size());
}

void VSM3rdPartyControlTable::VsetThirdPartyControlContainer (VProjectContainer* newProject,
                                                              VProjectThirdPartyControlContainer* container)
{
    project = newProject;
    controlContainer = container;
    rows.clearQuick();
    if (controlContainer != nullptr)
        controlContainer->VgetSortedThirdPartyControls (rows, sortByName);
    vapplyBounds();
    table.updateContent();
}

void VSM3rdPartyControlTable::VreloadList()
{
    rows.clearQuick();
    if (controlContainer != nullptr)
        controlContainer->VgetSortedThirdPartyControls (rows, sortByName);
    vapplyBounds();
    table.updateContent();
    repaint();
    const int height = rowHeight * rows.size() + headerSpace;
    for (auto* listener : juce::Array<VEditorListResizedListener*> (listResizedListeners))
        listener->VlistResized (screenWidth, height);
}

void VSM3rdPartyControlTable::VaddListResizedListener (VEditorListResizedListener* listener)
{
    if (listener != nullptr)
        listResizedListeners.addIfNotAlreadyThere (listener);
}

void VSM3rdPartyControlTable::VremoveListResizedListener (VEditorListResizedListener* listener)
{
    listResizedListeners.removeAllInstancesOf (listener);
}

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
            if (column == dataRangeColumn)
                return juce::String (minimum) + " : " + juce::String (maximum);
            return juce::String (scaledMinimum) + unit + " : " + juce::String (scaledMaximum) + unit;
        }
        default:           return {};
    }
}

//==============================================================================
void VSM3rdPartyControlTable::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    if (selected)
        g.fillAll (controlListSelectedRow);
    else if (row % 2 == 1)
        g.fillAll (controlListOddRow);
}

void VSM3rdPartyControlTable::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    paintControlListGrid (g, width, height);
    if (project == nullptr || ! juce::isPositiveAndBelow (row, rows.size()))
    {
        VUtility::VlogMessage (1, "VSM3rdPartyControlTable::paintCell: Invalid row number");
        return;
    }
    if (column < itemsColumn || column > deleteColumn)
    {
        VUtility::VlogMessage (1, "VSM3rdPartyControlTable::paintCell: Invalid Column ID");
        return;
    }
    if (column == nameColumn || column == deleteColumn)
        return;
    g.setColour (juce::Colours::black);
    g.drawText (VgetCellText (row, column), 2, 0, width - 4, height,
                column == itemsColumn ? juce::Justification::centred : juce::Justification::centredLeft, true);
}

juce::Component* VSM3rdPartyControlTable::refreshComponentForCell (int row, int column, bool, juce::Component* existing)
{
    if (! juce::isPositiveAndBelow (row, rows.size()))
    {
        VUtility::VlogMessage (1, "VSM3rdPartyControlTable::refreshComponentForCell: Invalid row number");
        delete existing;
        return nullptr;
    }
    if (column == nameColumn)
    {
        auto* cell = dynamic_cast<VTextEditorTableComponent*> (existing);
        if (cell == nullptr || cell->VgetRow() != row)
        {
            delete existing;
            cell = new VTextEditorTableComponent (row, column, this);
        }
        cell->VsetText (rows.getUnchecked (row)->VgetName());
        return cell;
    }
    if (column == deleteColumn)
    {
        // A cell reports its own row: one recycled for another row is made anew.
        if (auto* cell = dynamic_cast<VButtonTableComponent*> (existing); cell != nullptr && cell->VgetRow() == row)
            return cell;
        delete existing;
        return new VButtonTableComponent (row, column, this, VUtility::VgetCaptionText (controlListDeleteCaption), 0);
    }
    delete existing;
    return nullptr;
}

void VSM3rdPartyControlTable::buttonClicked (juce::Button* button)
{
    if (button != &sortByNameButton && button != &sortByDeviceButton)
        return;
    sortByName = button == &sortByNameButton;
    vcolourSortButtons();
    VreloadList();
}

//==============================================================================
bool VSM3rdPartyControlTable::VcellTextChanged (int row, int column, juce::String& text)
{
    if (column != nameColumn || ! vrowIsValid (row))
        return false;
    auto* control = rows.getUnchecked (row);
    if (text.isEmpty())
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (controlListMessageEmptyName));
        return false;
    }
    if (text == control->VgetName())
        return true;
    juce::String found;
    if (! VUtility::VfindInvalidNameCharacters (text, found))
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (controlListMessageInvalidCharacter) + found);
        return false;
    }
    if (text.length() > maximumNameLength)
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (controlListMessageNameTooLong));
        return false;
    }
    juce::String message;
    if (! controlContainer->VrenameThirdPartyControl (&control->VgetParameterID(), text, message))
    {
        VshowWarningOkCancelBox (message);
        return false;
    }
    if (sortByName)
        VreloadList();
    return true;
}

bool VSM3rdPartyControlTable::VcellButtonClicked (int row, int column, int buttonID)
{
    if (column != deleteColumn || ! vrowIsValid (row))
        return false;
    if (buttonID != 0)
        return true;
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
    VreloadList();
    return true;
}

//==============================================================================
VBaseObject* VcreateSM3rdPartyControlEditorObject (void* context)
{
    return new VSM3rdPartyControlEditor (static_cast<VProjectThirdPartyControlContainer*> (context));
}

VSM3rdPartyControlEditor::VSM3rdPartyControlEditor (VBaseContainer* shownContainer)
    : VBaseEditor (shownContainer)
{
    if (auto* controls = controlContainer(); controls != nullptr && project != nullptr)
    {
        addAndMakeVisible (table);
        table.VaddListResizedListener (this);
        table.VsetThirdPartyControlContainer (project, controls);
    }
    VsetBackgroundColour (controlListBackground);
    VsetGridVisible (false);
    minimumHeight = defaultMinimumHeight;
    VfitContainerToList();
}

VSM3rdPartyControlEditor::~VSM3rdPartyControlEditor()
{
    table.VremoveListResizedListener (this);
}

VProjectThirdPartyControlContainer* VSM3rdPartyControlEditor::controlContainer() const
{
    return dynamic_cast<VProjectThirdPartyControlContainer*> (container);
}

bool VSM3rdPartyControlEditor::isInterestedInDragSource (const SourceDetails& details)
{
    if (! vcanChangeModel())
        return false;
    auto* data = VDragAndDropData::VfromDescription (details.description);
    return data != nullptr && data->VgetKind() == VDragAndDropData::viewListKind;
}

void VSM3rdPartyControlEditor::itemDropped (const SourceDetails& details)
{
    auto* controls = controlContainer();
    if (! vcanChangeModel() || controls == nullptr || project == nullptr)
        return;
    auto* data = VDragAndDropData::VfromDescription (details.description);
    // Only the list the views drag carries views.
    const auto& dragList = VGUIDragableComponent::VgetComponentDragList();
    if (data == nullptr || data->VgetKind() != VDragAndDropData::viewListKind
        || data->VgetID() != reinterpret_cast<intptr_t> (&dragList))
        return;

    vtellSelectionChanged();
    VresetSelectionLists();
    VautoSelectNewComponentRequestHandler (true);

    juce::String pending;
    // Deselecting a view may change the display's lists: work on a copy.
    const juce::Array<VGUIComponent*> views (dragList);
    for (auto* view : views)
    {
        auto* dragable = dynamic_cast<VGUIDragableComponent*> (view);
        if (dragable == nullptr)
            continue;
        auto* control = dynamic_cast<VControlBaseComponent*> (dragable->VgetModelObject());
        auto* parameter = control != nullptr && control->VhasParameters()
                            ? dynamic_cast<VDSPPeloraParameterID*> (control->VgetParameterID (0)) : nullptr;
        if (parameter != nullptr)
        {
            auto* definition = dynamic_cast<VControlDefinition*> (control->VgetDefinition());
            juce::String message;
            if (definition == nullptr || definition->VisMarwenOnly())
            {
                if (pending.isEmpty())
                    pending = VUtility::VgetMessageText (controlListMessageUnsupported);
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
                    point->VsetName (project->VgetDeviceModuleName (parameter->VgetDevicePermID(), parameter->VgetModuleID())
                                     + "_"
                                     + project->VgetDeviceModuleParameterName (parameter->VgetDevicePermID(),
                                                                               parameter->VgetModuleID(),
                                                                               parameter->VgetParamID())
                                     + "_" + juce::String ((int) parameter->VgetChannelID() + 1));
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

    VautoSelectNewComponentRequestHandler (false);
    VupdatePropertyPanel (editable);
    if (isShowing())
        grabKeyboardFocus();
}

bool VSM3rdPartyControlEditor::VdropOrPasteComponentToContainer (VComponent* object)
{
    if (object == nullptr || container == nullptr)
    {
        VUtility::VlogMessage (1, "VSM3rdPartyControlEditor::VdropOrPasteComponentToContainer: Null object or container");
        return false;
    }
    container->VaddChild (object);
    VfitContainerToList();
    table.VreloadList();
    return true;
}

void VSM3rdPartyControlEditor::VsetVisibleHeight (int height)
{
    VsetMinimumHeight (height);
    VfitContainerToList();
}

void VSM3rdPartyControlEditor::VfitContainerToList()
{
    auto* controls = controlContainer();
    if (controls == nullptr)
        return;
    const int height = VSM3rdPartyControlTable::rowHeight * table.VgetRows().size() + VSM3rdPartyControlTable::headerSpace;
    controls->VsetContainerSize (VSM3rdPartyControlTable::screenWidth, juce::jmax (height, minimumHeight));
    table.setBounds (0, 0, VSM3rdPartyControlTable::screenWidth, height);
}

void VSM3rdPartyControlEditor::VlistResized (int width, int height)
{
    if (container != nullptr)
        container->VsetContainerSize (width, juce::jmax (height, minimumHeight));
    table.setBounds (0, 0, width, height);
}
