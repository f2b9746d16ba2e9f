#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <vector>

/**
    The fields of the go-online dialog: one row per project device with its name, the
    physical device it is mapped to, a painted online status, a "Load to device" check
    box and a remark, plus the skip-Dante box and the project backup line.

    The screen edits the caller's parallel lists in place (index i of each list is row
    i; a list shorter than the name list reads as false, 0 or empty) and keeps only
    references to them, from `VsetDeviceList` until `VreleaseDeviceList` (Ok) or
    `VforgetDeviceList` (Cancel, a window close, teardown). The caller's lists must
    outlive that span. Message thread only.
*/
class VConsoleGoOnlineScreen : public juce::Component,
                               public juce::Button::Listener
{
public:
    static constexpr int screenWidth = 850;
    static constexpr int firstRowY = 225;
    static constexpr int rowHeight = 25;

    /** The outcome of a device's compile and comparison, per row. */
    enum Status
    {
        notCompared = 0,   // offline, or a kind without comparison: load the design
        sameDesign = 1,    // the online device already holds the design
        otherDesign = 2,   // the online device holds a different design
        connectOnly = 3,   // reached over the network without a design load
        rateMismatch = 4   // the device's sampling rate differs from the design's
    };

    /** One painted entry of the online status column. */
    struct OnlineCell
    {
        juce::String text;
        juce::Colour colour;
        juce::Rectangle<int> box;
        juce::Justification justification { juce::Justification::centred };
    };

    VConsoleGoOnlineScreen();
    ~VConsoleGoOnlineScreen() override;

    /** Keeps references to the caller's lists and skip-Dante byte, copies the load
        flags as the initial load flags, sets the byte from `SKIP_DANTE` and builds the
        rows (which may show the sampling-rate warning before returning). */
    void VsetDeviceList (juce::StringArray& projectDeviceNames, juce::Array<bool>& mappedFlags,
                         juce::StringArray& physicalDeviceNames, juce::Array<bool>& onlineFlags,
                         juce::Array<bool>& selectedFlags, juce::Array<bool>& loadFlags,
                         juce::uint8& skipDante, juce::Array<bool>& backupTargetFlags,
                         const juce::String& backupText, bool backupPossible,
                         juce::Array<int>& statusCodes);

    /** Deletes all row components and builds them again from the lists. */
    void VbuildDeviceRows();

    /** Brings one row's check box and remark, and the backup line, in line with the
        lists; an index outside the rows does nothing. */
    void VrefreshDeviceRow (int row);

    /** Removes and deletes the components of all rows. */
    void VclearDeviceRows();

    /** Ok: saves a changed skip-Dante choice into `SKIP_DANTE` ("Settings.xml"),
        then deletes the rows and forgets the caller's lists. */
    void VreleaseDeviceList();

    /** Cancel, a window close and teardown: deletes the rows and forgets the caller's
        lists without reading or saving anything through them. */
    void VforgetDeviceList();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    //==============================================================================
    // For the dialog and tests.
    int VgetNumRows() const noexcept                          { return numRows; }
    bool VholdsDeviceList() const noexcept                    { return names != nullptr; }
    juce::Label& VgetNameLabel (int row)                      { return *nameLabels[(size_t) row]; }
    juce::Label& VgetMappedLabel (int row)                    { return *mappedLabels[(size_t) row]; }
    juce::ToggleButton& VgetCheckBox (int row)                { return *checkBoxes[(size_t) row]; }
    juce::Label& VgetRemarkLabel (int row)                    { return *remarkLabels[(size_t) row]; }
    juce::ToggleButton& VgetSkipDanteBox() noexcept           { return skipDanteBox; }
    juce::Label& VgetBackupLine() noexcept                    { return backupLine; }
    /** What `paint` draws in the online status column for a row. */
    OnlineCell VgetOnlineCell (int row) const;

private:
    struct RowState
    {
        bool checked = false;
        bool boxShown = false;
        juce::String remark;
        juce::Colour remarkColour;
        bool remarkShown = false;
        bool checkedBackupTarget = false;
    };

    RowState VgetRowState (int row) const;
    void VapplyRowState (int row, const RowState& state);
    void VsetBackupLine (const juce::String& workingText);
    bool VflagAt (const juce::Array<bool>* list, int row) const;
    void VsetFlagAt (juce::Array<bool>* list, int row, bool value);
    juce::String VtextAt (const juce::StringArray* list, int row) const;
    int VstatusAt (int row) const;
    void VforgetReferences();

    juce::Label instructionLabel, danteHintLabel, skipDanteLabel, backupLine;
    juce::ToggleButton skipDanteBox;
    juce::Label headers[5];

    std::vector<std::unique_ptr<juce::Label>> nameLabels, mappedLabels, remarkLabels;
    std::vector<std::unique_ptr<juce::ToggleButton>> checkBoxes;

    juce::StringArray* names = nullptr;
    juce::Array<bool>* mapped = nullptr;
    juce::StringArray* physicalNames = nullptr;
    juce::Array<bool>* online = nullptr;
    juce::Array<bool>* selected = nullptr;
    juce::Array<bool>* load = nullptr;
    juce::uint8* skipDanteByte = nullptr;
    juce::Array<bool>* backupTargets = nullptr;
    juce::Array<int>* statuses = nullptr;
    juce::String backupText;
    bool backupPossible = false;
    juce::Array<bool> initialLoadFlags;
    int numRows = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsoleGoOnlineScreen)
};
