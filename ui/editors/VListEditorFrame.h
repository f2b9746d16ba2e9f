#pragma once

#include "core/VLog.h"
#include "model/containers/VBaseContainer.h"
#include "ui/editors/VBaseEditor.h"
#include "ui/widgets/VBaseTableScreen.h"
#include "ui/widgets/VDragAndDropData.h"

#include <cstddef>

/**
    The frame of the editors' list tables: a help text over two sort buttons ("by name"
    and one other order) above a table of one row per list item, whose name is edited
    in place and whose last column holds a Delete button. The frame keeps the layout
    (it grows with its rows), the colours, the sort switch and the listeners told of a
    new height; a table says how its rows are loaded, painted and edited.
    Message thread only.
*/
class VListTableFrame : public VBaseTableScreen,
                        public juce::Button::Listener
{
public:
    static constexpr int rowHeight = 22;
    static constexpr int headerSpace = 110;
    /** The number column every list starts with. */
    static constexpr int itemsColumnID = 1;

    ~VListTableFrame() override;

    /** Loads the rows anew in the chosen order and tells the listeners the new height. */
    void VreloadList();
    void VaddListResizedListener (VEditorListResizedListener* listener);
    void VremoveListResizedListener (VEditorListResizedListener* listener);

    bool VisSortByName() const noexcept                 { return sortByName; }
    juce::TableListBox& VgetTable() noexcept            { return table; }
    juce::TextButton& VgetSortByNameButton() noexcept   { return sortByNameButton; }
    juce::Label& VgetInformationLabel() noexcept        { return informationLabel; }

    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void buttonClicked (juce::Button*) override;

    /** The background of the lists and of the editors that show them. */
    static juce::Colour VgetBackgroundColour();

protected:
    struct Column
    {
        int id;
        int caption;          // 0: the fixed text
        const char* text;
        int width;
        int minimumWidth;
        int maximumWidth;
    };

    struct Shape
    {
        const char* logName;  // the class named in log lines
        int width;
        int helpMessage;
        int labelHeight;
        int otherSortCaption;
        int deleteColumn;
    };

    template <std::size_t count>
    VListTableFrame (const Shape& shape, const Column (&columns)[count])
        : VListTableFrame (shape, columns, count) {}

    /** Fills the rows from the list in the chosen order (none without a list). */
    virtual void vloadRows() = 0;
    virtual bool vhasList() const = 0;

    /** Loads the rows and fits the table to them, telling no listener. */
    void vrefill();
    bool vrowIsValid (int row);
    /** An error-level line "<class>::<method>: <text>". */
    void vlogError (const char* method, const char* text) const;

    /** The grid lines along a cell's bottom and right edges. */
    static void vpaintGridLines (juce::Graphics& g, int width, int height);
    /** A cell's text, centred in the number column, else left-aligned. */
    void vpaintCellText (juce::Graphics& g, int row, int column, int width, int height, const juce::String& text);

    /** The name cell of a row, reused while it still shows that row. */
    juce::Component* vnameCell (int row, int column, juce::Component* existing, const juce::String& name);
    /** The Delete button of a row, reused while it still shows that row. */
    juce::Component* vdeleteCell (int row, int column, juce::Component* existing);
    /** Logs the row as invalid and drops the component offered. */
    juce::Component* vnoCellForRow (juce::Component* existing);

    enum class NameCheck { refused, unchanged, changed };
    /** Refuses an empty name or one with characters a name may not hold, with a
        warning; a name equal to the current one is no change. */
    NameCheck vcheckNewName (const juce::String& text, const juce::String& current) const;

    enum class DeleteClick { refused, otherButton, deleteRow };
    /** What a button click in a cell asks: nothing for another column or an invalid
        row (refused), nothing for another button (accepted), else the row's removal. */
    DeleteClick vdeleteClick (int row, int column, int buttonID);

    juce::Label informationLabel;
    juce::TableListBox table;
    juce::TextButton sortByOtherButton;
    juce::TextButton sortByNameButton;
    bool sortByName = true;

private:
    VListTableFrame (const Shape& shape, const Column* columns, std::size_t count);
    void vapplyBounds();
    void vcolourSortButtons();

    const Shape shape;
    juce::Array<VEditorListResizedListener*> listResizedListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VListTableFrame)
};

//==============================================================================
/**
    The frame of an editor whose whole surface is one list table (`Table`, a
    `VListTableFrame`): the container is as large as the list, never shorter than the
    visible height; drops of one drag kind are taken; an object dropped or pasted
    joins the container and the list reloads. Message thread only.
*/
template <class Table>
class VListEditorFrame : public VBaseEditor,
                         public VEditorListResizedListener
{
public:
    static constexpr int defaultMinimumHeight = 400;

    ~VListEditorFrame() override
    {
        table.VremoveListResizedListener (this);
    }

    bool isInterestedInDragSource (const SourceDetails& details) override
    {
        if (! vcanChangeModel())
            return false;
        auto* data = VDragAndDropData::VfromDescription (details.description);
        return data != nullptr && data->VgetKind() == dragKind;
    }

    void itemDragExit (const SourceDetails&) override {}

    bool VdropOrPasteComponentToContainer (VComponent* object) override
    {
        if (object == nullptr || container == nullptr)
        {
            VUtility::VlogMessageString (1, juce::String (logName)
                                                + "::VdropOrPasteComponentToContainer: Null object or container");
            return false;
        }
        container->VaddChild (object);
        VfitContainerToList();
        table.VreloadList();
        return true;
    }

    void VfitContainerToList()
    {
        if (! showsList || container == nullptr)
            return;
        const int height = Table::rowHeight * table.VgetRows().size() + Table::headerSpace;
        container->VsetContainerSize (Table::screenWidth, juce::jmax (height, minimumHeight));
        table.setBounds (0, 0, Table::screenWidth, height);
    }

    void VlistResized (int width, int height) override
    {
        if (container != nullptr)
            container->VsetContainerSize (width, juce::jmax (height, minimumHeight));
        table.setBounds (0, 0, width, height);
    }

    /** The least height given to the container from now on; the container is
        fitted to the list at once. */
    void VsetVisibleHeight (int height)
    {
        VsetMinimumHeight (height);
        VfitContainerToList();
    }

    Table& VgetTable() noexcept                         { return table; }

protected:
    VListEditorFrame (VBaseContainer* shownContainer, const char* editorLogName, int acceptedDragKind)
        : VBaseEditor (shownContainer), logName (editorLogName), dragKind (acceptedDragKind) {}

    /** Shows `list` (the container, seen as the table's list; null when it is none)
        through the table's setter, then fits the container to it. */
    template <class List>
    void vshowList (List* list, void (Table::*setList) (VProjectContainer*, List*))
    {
        showsList = list != nullptr;
        if (list != nullptr && project != nullptr)
        {
            addAndMakeVisible (table);
            table.VaddListResizedListener (this);
            (table.*setList) (project, list);
        }
        VsetBackgroundColour (VListTableFrame::VgetBackgroundColour());
        VsetGridVisible (false);
        minimumHeight = defaultMinimumHeight;
        VfitContainerToList();
    }

    /** Around the objects a drop adds: the selection starts anew and takes them. */
    void vbeginDrop()
    {
        vtellSelectionChanged();
        VresetSelectionLists();
        VautoSelectNewComponentRequestHandler (true);
    }

    void vendDrop()
    {
        VautoSelectNewComponentRequestHandler (false);
        VupdatePropertyPanel (editable);
        if (isShowing())
            grabKeyboardFocus();
    }

    Table table;

private:
    const char* logName;
    int dragKind;
    bool showsList = false;
};
