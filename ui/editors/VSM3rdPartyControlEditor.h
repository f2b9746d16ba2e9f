#pragma once

#include "ui/editors/VListEditorFrame.h"

class VProjectContainer;
class VProjectThirdPartyControlComponent;
class VProjectThirdPartyControlContainer;

/**
    The table of a device's third-party control points: one row per control point
    with its device, module, channel, parameter and ranges, the name edited in place
    and a Delete button per row. Rows are sorted by name or by the device's component
    ID; equal keys keep container order. The control points belong to the container;
    the table only points at them and reloads after every change of the list.
    Message thread only.
*/
class VSM3rdPartyControlTable : public VListTableFrame
{
public:
    static constexpr int screenWidth = 950;
    static constexpr int maximumNameLength = 32;

    enum Column
    {
        itemsColumn = 1, nameColumn, deviceColumn, moduleColumn, inputChannelColumn,
        auxColumn, parameterColumn, parameterRangeColumn, dataRangeColumn, deleteColumn
    };

    VSM3rdPartyControlTable();
    ~VSM3rdPartyControlTable() override;

    void VsetThirdPartyControlContainer (VProjectContainer* project, VProjectThirdPartyControlContainer* container);

    const juce::Array<VProjectThirdPartyControlComponent*>& VgetRows() const noexcept { return rows; }
    juce::TextButton& VgetSortByDeviceButton() noexcept { return sortByOtherButton; }

    /** The text painted in a cell (columns 1 and 3 to 9); empty elsewhere. */
    juce::String VgetCellText (int row, int column) const;

    //==============================================================================
    bool VcellTextChanged (int row, int column, juce::String& text) override;
    bool VcellButtonClicked (int row, int column, int buttonID) override;

    int getNumRows() override                           { return rows.size(); }
    void paintCell (juce::Graphics&, int row, int column, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell (int row, int column, bool selected, juce::Component* existing) override;

private:
    void vloadRows() override;
    bool vhasList() const override                      { return controlContainer != nullptr; }

    VProjectThirdPartyControlContainer* controlContainer = nullptr;
    VProjectContainer* project = nullptr;
    juce::Array<VProjectThirdPartyControlComponent*> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VSM3rdPartyControlTable)
};

//==============================================================================
/**
    The editor of a device's third-party control list (object type 220014): its whole
    surface is the control table. Control views dragged out of a control panel
    editor become control points of their first parameter. Message thread only.
*/
class VSM3rdPartyControlEditor : public VListEditorFrame<VSM3rdPartyControlTable>
{
public:
    static constexpr int objectTypeID = 220014;

    explicit VSM3rdPartyControlEditor (VBaseContainer* container);

    void itemDropped (const SourceDetails& details) override;

private:
    VProjectThirdPartyControlContainer* controlContainer() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VSM3rdPartyControlEditor)
};

/** The creator of the object factory: `context` is the control list (or null). */
VBaseObject* VcreateSM3rdPartyControlEditorObject (void* context);
