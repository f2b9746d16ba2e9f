#pragma once

#include "ui/widgets/VBaseTableScreen.h"

#include <array>

class VDSP3rdPartyControlConfigEntry;
class VProjectContainer;

/**
    The project-wide table of third-party control configurations: one row per
    configuration of every DSP device's modules, with its device, module, channel
    and parameter details. The name cell renames a configuration, the "Delete" cell
    removes it (after a question), and "Export to MS Excel" writes the list as a
    workbook.

    The rows point into the modules' third-party lists and are owned there: they are
    collected when the screen is given its project and again after every deletion,
    and are valid only while the project stays unchanged (the dialog that shows the
    screen is modal). A rename changes the entry in place. The project is not
    owned. Message thread only.
*/
class VConsole3rdPartyControlManagerScreen : public VBaseTableScreen,
                                             public juce::Button::Listener
{
public:
    enum ColumnID
    {
        deviceColumn = 1,
        itemsColumn,
        moduleColumn,
        inputChannelColumn,
        channelColumn,
        parameterColumn,
        nameColumn,
        deleteColumn,
        dataTypeColumn,
        capabilityColumn,
        controlMaxColumn,
        controlMinColumn,
        rawMaxColumn,
        rawMinColumn,
        toggleColumn,
        incrementColumn
    };

    static constexpr int numColumns = incrementColumn;
    /** The first of the columns shown only when chosen from the header's menu. */
    static constexpr int firstHiddenColumn = capabilityColumn;
    static constexpr int screenWidth = 920;
    static constexpr int screenHeight = 530;
    static constexpr int maxNameLength = 32;
    /** Input channels above this are shown as "N/A". */
    static constexpr int highestInputChannel = 254;
    /** The value the "Delete" cells report. */
    static constexpr int deleteButtonValue = 0;

    /** The 15 texts, columns A to O, of one workbook row. */
    using VExportRow = std::array<juce::String, 15>;

    VConsole3rdPartyControlManagerScreen();
    ~VConsole3rdPartyControlManagerScreen() override;

    /** Stores the project (null: none), collects its rows, enables the export button
        exactly when there are rows and refreshes the table. */
    void VsetProjectContainer (VProjectContainer* project);

    /** The text the table shows in the cell; empty outside the rows and columns and
        for the "Delete" column. Device and module are left out on a row that repeats
        them; channels out of range show "N/A". */
    juce::String VgetCellText (int row, int columnID) const;

    /** The workbook row of a table row: numbers as decimal text (channels out of
        range too), a single blank for a repeated device or module and for a missing
        parameter name. All texts empty outside the rows. */
    VExportRow VgetExportRow (int row) const;

    /** The text above the table: message 183 with rows, 184 without. */
    juce::String VgetHintText() const;

    /** Renames the row's configuration; true keeps the text in the cell. */
    bool VcellTextChanged (int row, int column, juce::String& text) override;
    /** Asks, then removes the row's configuration and collects the rows again. */
    bool VcellButtonClicked (int row, int column, int buttonID) override;

    /** Writes the rows into a workbook at a path the user chooses and reports it. */
    void VexportToExcel();

    VProjectContainer* VgetProject() const noexcept                         { return project; }
    const juce::Array<VDSP3rdPartyControlConfigEntry*>& VgetRows() const     { return rows; }
    juce::TableListBox& VgetTable() noexcept                                { return table; }
    juce::TextButton& VgetExportButton() noexcept                           { return exportButton; }

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int columnID, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell (int row, int columnID, bool selected,
                                              juce::Component* existing) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    void vcollectRows();
    bool vrepeatsDevice (int row) const;
    bool vrepeatsModule (int row) const;

    VProjectContainer* project = nullptr;
    juce::Array<VDSP3rdPartyControlConfigEntry*> rows;
    juce::TextButton exportButton;
    juce::TableListBox table;
    /** Set while a name is committed: a warning box takes the focus from the cell,
        which must not commit (and warn) a second time. */
    bool committingName = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsole3rdPartyControlManagerScreen)
};
