#pragma once

#include "ui/widgets/VBaseTableScreen.h"

class VDSPValue;
class VProjectContainer;

/**
    The read-only table of every value one project preset number holds in the
    project's DSP devices: device, module, input channel, channel or band, parameter
    and value. The rows belong to the modules' presets; the screen keeps pointers
    only, so the table is valid while the presets stay unchanged (the dialog that
    shows it is modal). Message thread only.
*/
class VConsolePresetDetailScreen : public VBaseTableScreen
{
public:
    enum ColumnID
    {
        deviceColumn = 1,
        moduleColumn,
        inputChannelColumn,
        channelColumn,
        parameterColumn,
        valueColumn
    };

    static constexpr int screenWidth = 740;
    static constexpr int screenHeight = 530;

    VConsolePresetDetailScreen();
    ~VConsolePresetDetailScreen() override;

    /** Lists the values of `presetNumber` from every DSP device of `project`, in the
        project's child order (each device adds its rows in sorted position). A null
        project, no DSP devices or a number no module holds give an empty table. */
    void VshowPresetValues (VProjectContainer* project, int presetNumber);

    /** The text cell (`row`, `columnID`) shows; empty for a row or column outside
        the table. The device name is left out when the row above has the same
        device, the module name when the row above has the same device and module. */
    juce::String VgetCellText (int row, int columnID) const;

    /** The background of a row: light blue when selected, a light grey on odd rows,
        transparent (not filled) on the others. */
    static juce::Colour VgetRowBackground (int row, bool selected);

    VProjectContainer* VgetProject() const noexcept          { return project; }
    const juce::Array<VDSPValue*>& VgetRows() const noexcept { return rows; }
    juce::TableListBox& VgetTable() noexcept                 { return table; }

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int columnID, int width, int height, bool selected) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    VProjectContainer* project = nullptr;
    juce::Array<VDSPValue*> rows;
    juce::TableListBox table;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsolePresetDetailScreen)
};
