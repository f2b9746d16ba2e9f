#pragma once

#include "ui/editors/VBaseEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VLuaDriverContainer;

/**
    The first page of the Lua driver editor panel (object type 220021): the
    descriptive data of the driver a `VLuaDriverContainer` holds — name, description,
    manufacturer, device type, version, author, the four IO counts — and its
    device-specific parameters, one row of controls per parameter.

    Every accepted change goes at once into the container's own definition, through
    the container's setters (which store a changed value only and mark the driver
    modified); a definition held by the driver library is never touched here. A new
    name or description that another installed driver already uses (letter case
    ignored) is refused unless the user takes the suggested free variant.

    Texts are taken on Return and when an editor loses the keyboard focus; Escape
    puts the stored values back into every control. Online (`VsetOnlineMode`) no
    input can be used and the controls show the stored values.

    Owns every control; the container is not owned. Every operation that needs the
    driver does nothing when the displayed container is not a Lua driver container.
    Message thread only.
*/
class VLuaDriverEditor : public VBaseEditor,
                         public juce::ComboBox::Listener,
                         public juce::TextEditor::Listener
{
public:
    static constexpr int objectTypeID = 220021;

    static constexpr int columnWidth = 600;
    static constexpr int minimumWidth = 600;
    static constexpr int minimumHeight = 800;
    static constexpr int rowsTop = 460;
    static constexpr int rowPitch = 25;
    /** The height taken above the parameter rows and below the last one. */
    static constexpr int heightBesideRows = 280;
    /** The count boxes offer 0 to this. */
    static constexpr int largestCount = 31;

    /** The six single-line text fields, in layout order. */
    enum class Field
    {
        name,
        description,
        manufacturer,
        deviceType,
        version,
        author
    };
    static constexpr int numFields = 6;

    /** The four count boxes, in layout order. */
    enum class Count
    {
        inputs,
        outputs,
        danteInputs,
        danteOutputs
    };
    static constexpr int numCounts = 4;

    /** The texts of the two duplicate questions; the suggestion follows each. */
    static const char* const duplicateNameQuestion;
    static const char* const duplicateDescriptionQuestion;

    /** Builds every fixed control and fills them from the driver (any container may
        be given; only a Lua driver container is edited). */
    explicit VLuaDriverEditor (VBaseContainer* container);
    ~VLuaDriverEditor() override;

    //==============================================================================
    // Editing

    /** Fills every control from the definition and makes, updates or deletes the
        parameter rows so that there is one per parameter. */
    void VrefreshFromDriver();
    /** Takes the text of one of the editor's text editors into the driver after the
        duplicate checks, then shows the stored values again. Does not run inside itself. */
    void VapplyTextEditorChange (juce::TextEditor* editor);
    /** Enables every input control in design mode and disables it online. */
    void VapplyEditableState();
    /** Computed size = (max (available width, 600), max (available height, 800,
        280 + 25 × rows)), handed to the container. */
    void VupdateEditorSize();
    /** The available size becomes (width − 20, height − 60), then `VupdateEditorSize`. */
    void VsetAvailableSize (int width, int height);
    /** Deletes every control of the parameter rows. */
    void VdeleteParameterRows();

    //==============================================================================
    // State, for the panel and for tests

    bool VisDesignMode() const noexcept                     { return designMode; }
    juce::Point<int> VgetComputedSize() const noexcept      { return computedSize; }
    juce::Point<int> VgetAvailableSize() const noexcept     { return availableSize; }
    int VgetParameterRowCount() const noexcept              { return rowCount; }
    /** Whether the "no parameter" text is drawn. */
    bool VshowsNoParameterText() const noexcept             { return rowCount == 0; }

    juce::TextEditor& VgetTextField (Field field) noexcept  { return *textFields[(int) field]; }
    juce::ComboBox& VgetCountBox (Count count) noexcept     { return *countBoxes[(int) count]; }
    juce::Label& VgetDriverIDLabel() noexcept               { return driverIDLabel; }
    juce::Label& VgetCreateDateLabel() noexcept             { return createDateLabel; }
    juce::Label& VgetModifiedDateLabel() noexcept           { return modifiedDateLabel; }
    juce::TextButton& VgetAddParameterButton() noexcept     { return addParameterButton; }

    /** The controls of parameter row i; null outside the rows. */
    juce::Label* VgetRowNumberLabel (int row) const         { return rowNumbers[row]; }
    juce::TextEditor* VgetRowNameEditor (int row) const     { return rowNames[row]; }
    juce::TextEditor* VgetRowDefaultEditor (int row) const  { return rowDefaults[row]; }
    juce::ComboBox* VgetRowTypeBox (int row) const          { return rowTypes[row]; }
    juce::TextButton* VgetRowDeleteButton (int row) const   { return rowDeletes[row]; }

    /** The combo item ID of a stored parameter data type (code + 1), 0 for a type the
        editor does not offer. */
    static int VgetDataTypeItemID (int dataType) noexcept;

    //==============================================================================
    // VSelectableDisplay

    /** The display's, then design mode = not online, then the editable state. */
    void VsetOnlineMode (int mode) override;

    //==============================================================================
    // juce::Component, listeners

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void textEditorTextChanged (juce::TextEditor&) override {}
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override  { VapplyTextEditorChange (&editor); }
    void textEditorFocusLost (juce::TextEditor& editor) override         { VapplyTextEditorChange (&editor); }
    void textEditorEscapeKeyPressed (juce::TextEditor&) override         { VrefreshFromDriver(); }

private:
    VLuaDriverContainer* driver() const;
    int columnLeft() const noexcept;
    void applyRowEditableState (int row);
    void applyUniqueText (const juce::String& text, bool isDescription);
    void applyTextOfRow (juce::TextEditor* editor);
    static void selectCount (juce::ComboBox& box, int count);

    bool designMode = true;
    bool busy = false;
    juce::Point<int> computedSize { minimumWidth, minimumHeight };
    juce::Point<int> availableSize { minimumWidth, minimumHeight };

    juce::Label titleLabel;
    juce::OwnedArray<juce::Label> captionLabels;        // driver ID, the six fields, the two dates
    juce::Label driverIDLabel;
    juce::OwnedArray<juce::TextEditor> textFields;
    juce::Label createDateLabel;
    juce::Label modifiedDateLabel;
    juce::OwnedArray<juce::Label> countLabels;
    juce::OwnedArray<juce::ComboBox> countBoxes;
    juce::Label sectionLabel;
    juce::OwnedArray<juce::Label> columnHeads;
    juce::TextButton addParameterButton;

    juce::OwnedArray<juce::Label> rowNumbers;
    juce::OwnedArray<juce::TextEditor> rowNames;
    juce::OwnedArray<juce::TextEditor> rowDefaults;
    juce::OwnedArray<juce::ComboBox> rowTypes;
    juce::OwnedArray<juce::TextButton> rowDeletes;
    int rowCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VLuaDriverEditor)
};

/** The creator of the object factory: `context` is the Lua driver container (or null). */
VBaseObject* VcreateLuaDriverEditorObject (void* context);
