/*
 * Lays out eight label and editor pairs in two groups, the project's and the document's, and
 * copies texts between them and the bound models. A static table gives each row's caption, height
 * and offset, and the row number ties table, labels and editors together. VsetDocumentData() must
 * come first: it stores the models, works out where the groups start and fills the editors. Edits
 * then live in the editors alone until VapplyDocumentData() compares them with the models and
 * writes the differences.
 */
#include "ui/dialogs/VConsoleDocumentDataScreen.h"

#include "model/containers/VDocumentContainer.h"
#include "project/VProjectContainer.h"
#include "texts/VTextTables.h"

namespace
{
struct DocumentDataRow
{
    int caption;
    bool multiLine;
    int height;
    int offset; // from the group's top
};

// Rows 0 to 4 belong to the project and 5 to 7 to the document, which is why the offsets start
// again at 20 in the sixth entry. VsetDocumentData() and VapplyDocumentData() address the editors
// by these numbers, so a reordered row must be changed there too.
constexpr DocumentDataRow documentDataRows[VConsoleDocumentDataScreen::rowCount] = {
    { 403, false, 20, 20 }, { 404, true, 70, 45 }, { 401, false, 20, 120 }, { 405, false, 20, 145 },
    { 406, true, 100, 170 }, { 407, false, 20, 20 }, { 408, false, 20, 45 }, { 409, false, 20, 70 },
};

/** Replaces `text` with `edited` when they differ; true when it did. */
template <typename Getter, typename Setter>
bool vapplyDocumentText (const juce::String& edited, Getter get, Setter set)
{
    // Equal text skips the setter and returns false, so a field that was merely shown does not
    // mark its model modified.
    if (edited == get())
        return false;
    set (edited);
    return true;
}
} // namespace

VConsoleDocumentDataScreen::VConsoleDocumentDataScreen()
{
    for (int row = 0; row < rowCount; ++row)
    {
        auto& label = labels[(size_t) row];
        label.setText (VUtility::VgetCaptionText (documentDataRows[row].caption), juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centredRight);
        label.setFont (juce::Font (15.0f));
        addAndMakeVisible (label);

        auto& editor = editors[(size_t) row];
        editor.setMultiLine (documentDataRows[row].multiLine, true);
        editor.setReturnKeyStartsNewLine (documentDataRows[row].multiLine);
        editor.setFont (juce::Font (15.0f));
        addAndMakeVisible (editor);
    }
    setSize (500, 400);
}

void VConsoleDocumentDataScreen::VsetDocumentData (VProjectContainer* newProject, VDocumentContainer* newDocument)
{
    project = newProject;
    document = newDocument;
    int height = 0;
    if (project != nullptr)
    {
        projectGroupTop = 10;
        height = 285;
    }
    if (document != nullptr)
    {
        // With both groups the document frame starts at 10 + 285 = 295 and the height is 285 + 125
        // = 410. A document alone moves up to 10 with a height of 125. With neither, the height is
        // 0.
        documentGroupTop = project != nullptr ? projectGroupTop + 285 : 10;
        height += 125;
    }

    for (int row = 0; row < rowCount; ++row)
    {
        // Editors of an unbound group keep their old text; they are hidden here and
        // VapplyDocumentData() skips them.
        const bool shown = row < projectRowCount ? project != nullptr : document != nullptr;
        labels[(size_t) row].setVisible (shown);
        editors[(size_t) row].setVisible (shown);
    }

    if (project != nullptr)
    {
        editors[0].setText (project->VgetCompanyName(), false);
        editors[1].setText (project->VgetCompanyAddress(), false);
        editors[2].setText (project->VgetAuthor(), false);
        editors[3].setText (project->VgetDescription(), false);
        editors[4].setText (project->VgetNote(), false);
    }
    if (document != nullptr)
    {
        editors[5].setText (document->VgetDocTitle(), false);
        editors[6].setText (document->VgetDocNumber(), false);
        editors[7].setText (document->VgetDocDate(), false);
    }

    setSize (getWidth(), height);
    // setSize() lays out only when the size changes, so the rows are placed explicitly as well.
    resized();
    repaint();
}

void VConsoleDocumentDataScreen::VapplyDocumentData()
{
    bool projectChanged = false;
    if (project != nullptr)
    {
        auto* p = project;
        // The call stands on the right of |=, which does not short-circuit, so later fields are
        // still compared and written after the first change.
        projectChanged |= vapplyDocumentText (editors[0].getText(), [p] { return p->VgetCompanyName(); }, [p] (const juce::String& t) { p->VsetCompanyName (t); });
        projectChanged |= vapplyDocumentText (editors[1].getText(), [p] { return p->VgetCompanyAddress(); }, [p] (const juce::String& t) { p->VsetCompanyAddress (t); });
        projectChanged |= vapplyDocumentText (editors[2].getText(), [p] { return p->VgetAuthor(); }, [p] (const juce::String& t) { p->VsetAuthor (t); });
        projectChanged |= vapplyDocumentText (editors[3].getText(), [p] { return p->VgetDescription(); }, [p] (const juce::String& t) { p->VsetDescription (t); });
        projectChanged |= vapplyDocumentText (editors[4].getText(), [p] { return p->VgetNote(); }, [p] (const juce::String& t) { p->VsetNote (t); });
        if (projectChanged)
            project->VsetModified (true);
    }
    if (document != nullptr)
    {
        auto* d = document;
        // Starts from the project's result: with just the author edited, no document text is
        // written and the document is still marked modified.
        bool documentChanged = projectChanged;
        documentChanged |= vapplyDocumentText (editors[5].getText(), [d] { return d->VgetDocTitle(); }, [d] (const juce::String& t) { d->VsetDocTitle (t); });
        documentChanged |= vapplyDocumentText (editors[6].getText(), [d] { return d->VgetDocNumber(); }, [d] (const juce::String& t) { d->VsetDocNumber (t); });
        documentChanged |= vapplyDocumentText (editors[7].getText(), [d] { return d->VgetDocDate(); }, [d] (const juce::String& t) { d->VsetDocDate (t); });
        if (documentChanged)
            document->VsetModified (true);
    }
}

void VConsoleDocumentDataScreen::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffbfc6cd));
    const int w = getWidth();
    auto drawGroup = [&g, w] (int top, int height, int caption)
    {
        g.setColour (juce::Colour (0xffdddddd));
        g.drawRoundedRectangle (50.0f, (float) top, (float) (w - 100), (float) height, 5.0f, 1.0f);
        g.setColour (juce::Colour (0xff5d5d5d));
        g.setFont (12.0f);
        g.drawText (VUtility::VgetCaptionText (caption), 55, top + 2, 400, 15, juce::Justification::centredLeft, true);
    };
    // The frame is 275 high against a step of 285, which leaves 10 pixels before the document's
    // frame.
    if (project != nullptr)
        drawGroup (projectGroupTop, 275, 410);
    if (document != nullptr)
        drawGroup (documentGroupTop, 105, 394);
}

void VConsoleDocumentDataScreen::resized()
{
    const int w = getWidth();
    for (int row = 0; row < rowCount; ++row)
    {
        const auto& layout = documentDataRows[row];
        // Row 5 with both groups shown lands at 295 + 20 = 315. The editor ends 20 pixels inside
        // the frame: 195 + w - 265 is w - 70, and the frame ends at w - 50.
        const int y = (row < projectRowCount ? projectGroupTop : documentGroupTop) + layout.offset;
        labels[(size_t) row].setBounds (70, y, 120, layout.height);
        editors[(size_t) row].setBounds (195, y, w - 265, layout.height);
    }
}
