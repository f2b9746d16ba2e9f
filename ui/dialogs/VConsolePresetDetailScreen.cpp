/*
 * Lists the values of one preset number in a table that is filled on request and only read
 * afterwards. VshowPresetValues lets each DSP device append pointers to its values to the row
 * array, and the table then calls back for the row count, backgrounds and cells. VgetCellText
 * turns a row and column into text and leaves out names repeated from the row above. The rows are
 * not owned, so the list must be refilled before drawing if the presets change.
 */
#include "ui/dialogs/VConsolePresetDetailScreen.h"

#include "compiler/modules/VDSPValue.h"
#include "core/VLog.h"
#include "project/VProjectContainer.h"
#include "model/devices/frame/VBaseDevice.h"
#include "model/devices/frame/VDSPBaseDevice.h"
#include "texts/VTextTables.h"

namespace
{
const juce::Colour presetDetailGrey (0xff808080);
const juce::Colour presetDetailSelected (0xffadd8e6);
const juce::Colour presetDetailOddRow (0xffeeeeee);

constexpr int presetDetailNotAvailableCaption = 551;
// Shown channels from this value upwards get the "not available" caption instead of a number.
constexpr int presetDetailNoInputChannel = 255;

struct PresetDetailColumn
{
    int id;
    int caption;
    int width;
};

// Sets the initial column order from left to right. Users can drag columns, so cells are
// identified by ID and not by position.
const PresetDetailColumn presetDetailColumns[] = {
    { VConsolePresetDetailScreen::deviceColumn, 546, 180 },
    { VConsolePresetDetailScreen::moduleColumn, 547, 180 },
    { VConsolePresetDetailScreen::inputChannelColumn, 548, 60 },
    { VConsolePresetDetailScreen::channelColumn, 549, 60 },
    { VConsolePresetDetailScreen::parameterColumn, 550, 100 },
    { VConsolePresetDetailScreen::valueColumn, 563, 120 },
};
} // namespace

VConsolePresetDetailScreen::VConsolePresetDetailScreen()
{
    table.setModel (this);
    table.setOutlineThickness (1);
    table.setColour (juce::ListBox::outlineColourId, presetDetailGrey);

    const int flags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable
                    | juce::TableHeaderComponent::draggable | juce::TableHeaderComponent::appearsOnColumnMenu;
    // 40 is the minimum width and -1 means no maximum.
    for (const auto& column : presetDetailColumns)
        table.getHeader().addColumn (VUtility::VgetCaptionText (column.caption), column.id, column.width, 40, -1, flags);

    addAndMakeVisible (table);
    setSize (screenWidth, screenHeight);
}

// The table is a member and is destroyed after this body, so the model is detached first to stop
// it calling back into the screen.
VConsolePresetDetailScreen::~VConsolePresetDetailScreen()
{
    project = nullptr;
    rows.clear();
    table.setModel (nullptr);
}

void VConsolePresetDetailScreen::VshowPresetValues (VProjectContainer* newProject, int presetNumber)
{
    project = newProject;
    // Old pointers are dropped before anything else, so a null project leaves an empty table.
    // clearQuick keeps the storage and the next call releases it.
    rows.clearQuick();
    rows.minimiseStorageOverheads();

    if (project != nullptr)
        for (auto* device : project->VgetDSPDevices())
            if (auto* dsp = dynamic_cast<VDSPBaseDevice*> (device))
                dsp->VcollectPresetValues (rows, presetNumber);

    // Makes the table read the new row count; the repaint also redraws the cells when the count is
    // the same as before.
    table.updateContent();
    table.repaint();
}

juce::String VConsolePresetDetailScreen::VgetCellText (int row, int columnID) const
{
    // juce::Array returns a null pointer for an index outside its range, so a negative or too
    // large row ends here with an empty text.
    auto* value = rows[row];
    if (value == nullptr)
        return {};
    auto* previous = row > 0 ? rows[row - 1] : nullptr;
    // Compares the displayed text of the two rows. For rows A/EQ, A/EQ, A/Gain, B/Gain the device
    // appears in rows 0 and 3 and the module in rows 0, 2 and 3.
    const bool sameDevice = previous != nullptr && previous->VgetListText() == value->VgetListText();

    switch (columnID)
    {
        case deviceColumn:
            return sameDevice ? juce::String() : value->VgetListText();
        case moduleColumn:
            // previous is read only when sameDevice is true, which implies that it is not null.
            return sameDevice && previous->VgetModuleName() == value->VgetModuleName() ? juce::String()
                                                                                         : value->VgetModuleName();
        case inputChannelColumn:
            // Channels are stored from 0 and shown from 1: 0 gives "1", 254 gives "255", and 255
            // gives the caption.
            return value->VgetShownChannel() >= presetDetailNoInputChannel
                       ? VUtility::VgetCaptionText (presetDetailNotAvailableCaption)
                       : juce::String (value->VgetShownChannel() + 1);
        case channelColumn:
            // Here a negative number means not available, and 0 is shown as "1".
            return value->VgetShownAux() < 0 ? VUtility::VgetCaptionText (presetDetailNotAvailableCaption)
                                             : juce::String (value->VgetShownAux() + 1);
        case parameterColumn:
            return value->VgetParameterName();
        case valueColumn:
            return value->VgetValueText();
        default:
            return {};
    }
}

juce::Colour VConsolePresetDetailScreen::VgetRowBackground (int row, bool selected)
{
    if (selected)
        return presetDetailSelected;
    // Rows count from 0, so the second visible row is the first grey one. Selection takes
    // precedence over the striping.
    return (row % 2) != 0 ? presetDetailOddRow : juce::Colours::transparentBlack;
}

int VConsolePresetDetailScreen::getNumRows()
{
    return rows.size();
}

void VConsolePresetDetailScreen::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    const auto colour = VgetRowBackground (row, selected);
    if (! colour.isTransparent())
        g.fillAll (colour);
}

void VConsolePresetDetailScreen::paintCell (juce::Graphics& g, int row, int columnID, int width, int height, bool)
{
    if (rows[row] == nullptr)
    {
        VUtility::VlogMessage (1, "VConsolePresetDetailScreen::paintCell: Invalid row number");
        return;
    }
    // Relies on the column IDs being consecutive, from deviceColumn to valueColumn; a new column
    // must lie within that range or the check must change.
    if (columnID < deviceColumn || columnID > valueColumn)
    {
        VUtility::VlogMessage (1, "VConsolePresetDetailScreen::paintCell: Invalid Column ID");
        return;
    }

    g.setColour (presetDetailGrey);
    // Each cell draws only its bottom and right edge, so neighbouring cells together form the
    // grid.
    g.drawLine (0.0f, (float) height, (float) width, (float) height);
    g.drawLine ((float) width, 0.0f, (float) width, (float) height);
    // The text keeps 2 pixels free on each side and is shortened with an ellipsis when it does not
    // fit.
    g.drawText (VgetCellText (row, columnID), 2, 0, width - 4, height, juce::Justification::centredLeft, true);
}

void VConsolePresetDetailScreen::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void VConsolePresetDetailScreen::resized()
{
    // Leaves a 10 pixel margin, so the default 740 by 530 screen gives a 720 by 510 table, wide
    // enough for the 700 pixels of initial columns.
    table.setBounds (10, 10, getWidth() - 20, getHeight() - 20);
}
