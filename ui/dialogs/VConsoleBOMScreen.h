#pragma once

#include "model/object/VBOMData.h"
#include "ui/widgets/VBaseTableScreen.h"

class VProjectContainer;

/**
    The project's bill of material: one table row per device input (and one "None"
    row per device without a fed input), eleven columns from the item number to the
    cable's description, and "Export to MS Excel", which writes the rows as a
    workbook with an equipment sheet and a cable sheet.

    A device's item, name, manufacturer, model and options show only on its first
    row, a cable's number only once for consecutive rows of the same cable; the
    cable columns only for rows fed by a cable (a cable number above 0).

    The rows are copies made by the project when the screen is given it, owned here
    and kept until the next `VsetProject` or `VclearBOM`; they do not follow later
    changes of the project. The project is not owned. Message thread only.
*/
class VConsoleBOMScreen : public VBaseTableScreen,
                          public juce::Button::Listener
{
public:
    enum ColumnID
    {
        itemsColumn = 1,
        deviceNameColumn,
        manufacturerColumn,
        modelColumn,
        optionsColumn,
        inputConnectionColumn,
        cableNumberColumn,
        wireTypeColumn,
        cableIDColumn,
        lengthColumn,
        descriptionColumn
    };

    static constexpr int numColumns = descriptionColumn;
    static constexpr int screenWidth = 880;
    static constexpr int screenHeight = 530;

    VConsoleBOMScreen();
    ~VConsoleBOMScreen() override;

    /** Binds the screen to the project (null: none) and rebuilds the rows from it;
        the export button is enabled exactly when there are rows. */
    void VsetProject (VProjectContainer* project);

    /** Shows these rows (taken over) as if a project had made them; the project
        stays as it is. */
    void VsetRows (juce::OwnedArray<VBOMData>& newRows);

    /** Forgets the project, deletes every row and disables the export button. */
    void VclearBOM();

    /** The text the table shows in the cell, after the suppression rules; empty
        outside the rows and columns. */
    juce::String VgetCellText (int row, int columnID) const;

    /** Writes the rows into a workbook at a path the user chooses and reports the
        outcome; without a project nothing happens. */
    void VexportToExcel();

    VProjectContainer* VgetProject() const noexcept             { return project; }
    const juce::OwnedArray<VBOMData>& VgetRows() const noexcept { return rows; }
    juce::TableListBox& VgetTable() noexcept                    { return table; }
    juce::TextButton& VgetExportButton() noexcept               { return exportButton; }

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int columnID, int width, int height, bool selected) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    /** The row above, or null for the first row and outside the rows. */
    const VBOMData* vpreviousRow (int row) const;
    /** True when the row repeats the item number of the row above it. */
    bool vcontinuesItem (int row) const;
    void vrowsChanged();

    VProjectContainer* project = nullptr;
    juce::OwnedArray<VBOMData> rows;
    juce::TextButton exportButton;
    juce::TableListBox table;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsoleBOMScreen)
};
