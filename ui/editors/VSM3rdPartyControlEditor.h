#pragma once

#include "ui/editors/VBaseEditor.h"
#include "ui/widgets/VBaseTableScreen.h"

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
class VSM3rdPartyControlTable : public VBaseTableScreen,
                                public juce::Button::Listener
{
public:
    static constexpr int screenWidth = 950;
    static constexpr int rowHeight = 22;
    static constexpr int headerSpace = 110;
    static constexpr int maximumNameLength = 32;

    enum Column
    {
        itemsColumn = 1, nameColumn, deviceColumn, moduleColumn, inputChannelColumn,
        auxColumn, parameterColumn, parameterRangeColumn, dataRangeColumn, deleteColumn
    };

    VSM3rdPartyControlTable();
    ~VSM3rdPartyControlTable() override;

    void VsetThirdPartyControlContainer (VProjectContainer* project, VProjectThirdPartyControlContainer* container);
    void VreloadList();
    void VaddListResizedListener (VEditorListResizedListener* listener);
    void VremoveListResizedListener (VEditorListResizedListener* listener);

    const juce::Array<VProjectThirdPartyControlComponent*>& VgetRows() const noexcept { return rows; }
    bool VisSortByName() const noexcept                 { return sortByName; }
    juce::TableListBox& VgetTable() noexcept            { return table; }
    juce::TextButton& VgetSortByNameButton() noexcept   { return sortByNameButton; }
    juce::TextButton& VgetSortByDeviceButton() noexcept { return sortByDeviceButton; }
    juce::Label& VgetInformationLabel() noexcept        { return informationLabel; }

    /** The text painted in a cell (columns 1 and 3 to 9); empty elsewhere. */
    juce::String VgetCellText (int row, int column) const;

    //==============================================================================
    bool VcellTextChanged (int row, int column, juce::String& text) override;
    bool VcellButtonClicked (int row, int column, int buttonID) override;

    int getNumRows() override                           { return rows.size(); }
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int column, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell (int row, int column, bool selected, juce::Component* existing) override;

    void buttonClicked (juce::Button*) override;

private:
    void vapplyBounds();
    void vcolourSortButtons();
    bool vrowIsValid (int row) const noexcept;

    VProjectThirdPartyControlContainer* controlContainer = nullptr;
    VProjectContainer* project = nullptr;
    juce::Array<VProjectThirdPartyControlComponent*> rows;
    juce::Label informationLabel;
    juce::TableListBox table;
    juce::TextButton sortByDeviceButton;
    juce::TextButton sortByNameButton;
    juce::Array<VEditorListResizedListener*> listResizedListeners;
    bool sortByName = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VSM3rdPartyControlTable)
};

//==============================================================================
/**
    The editor of a device's third-party control list (object type 220014): its whole
    surface is the control table. Control views dragged out of a control panel
    editor become control points of their first parameter. Message thread only.
*/
class VSM3rdPartyControlEditor : public VBaseEditor,
                                 public VEditorListResizedListener
{
public:
    static constexpr int objectTypeID = 220014;
    static constexpr int defaultMinimumHeight = 400;

    explicit VSM3rdPartyControlEditor (VBaseContainer* container);
    ~VSM3rdPartyControlEditor() override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails&) override {}
    void itemDropped (const SourceDetails& details) override;

    bool VdropOrPasteComponentToContainer (VComponent* object) override;
    void VfitContainerToList();
    void VlistResized (int width, int height) override;
    /** The least height given to the container from now on; the container is
        fitted to the list at once. */
    void VsetVisibleHeight (int height);

    VSM3rdPartyControlTable& VgetTable() noexcept       { return table; }

private:
    VProjectThirdPartyControlContainer* controlContainer() const;

    VSM3rdPartyControlTable table;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VSM3rdPartyControlEditor)
};

/** The creator of the object factory: `context` is the control list (or null). */
VBaseObject* VcreateSM3rdPartyControlEditorObject (void* context);
