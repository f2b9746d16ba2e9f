/*
 * Paints the title block over the document's drawing and opens the shared data dialog from a
 * double-click or from the details property. Opening binds the dialog to the project and document,
 * registers this editor for the result and launches; the callback ends the registration and
 * repaints, because the block reads its texts anew at each paint. The document is a cast of the
 * container, so it can be null.
 */
#include "ui/editors/VDocumentEditor.h"

#include "core/VLog.h"

#include "ui/dialogs/VModalDialogLauncher.h"
#include "model/containers/VDocumentContainer.h"
#include "project/VProjectContainer.h"
#include "model/object/VObjectPropertyTable.h"
#include "texts/VTextTables.h"
#include "ui/editors/VDocumentDataDialogFace.h"

namespace
{
const juce::Colour titleBlockGrey { 0xFF808080u };
constexpr int titleBlockFrame = 5;
} // namespace

VDocumentEditor::VDocumentEditor (VBaseContainer* shownContainer)
    : VBaseEditor (shownContainer)
{
}

VDocumentEditor::~VDocumentEditor()
{
    // The editor can be destroyed while its dialog is still open; without this the listener list
    // would keep a dangling pointer.
    VremoveModalDialogResultListener (this);
}

VDocumentContainer* VDocumentEditor::documentContainer() const
{
    return dynamic_cast<VDocumentContainer*> (container);
}

void VDocumentEditor::VsetDocumentBlock (bool shown)
{
    documentBlock = shown;
    repaint();
}

//==============================================================================
bool VDocumentEditor::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VBaseEditor::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;
    table.VsetPropertyValue (documentDetailsProperty, false, VUtility::VgetCaptionText (573));
    return true;
}

bool VDocumentEditor::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    if (VBaseEditor::VupdateObjectProperty (propertyNumber, value))
    {
        repaint();
        return true;
    }
    if (propertyNumber == documentDetailsProperty)
        openDocumentDataDialog();
    // Stays false even after the dialog was opened: pressing the button has changed no property
    // value yet.
    return false;
}

bool VDocumentEditor::VinstantiateContainerGUIComponent()
{
    // The qualified call bypasses VBaseEditor's version, so VsetExportFlag (true) has to come
    // before this runs.
    if (exportFlag)
        return VSelectableDisplay::VinstantiateContainerGUIComponent();
    return VBaseEditor::VinstantiateContainerGUIComponent();
}

void VDocumentEditor::VendMoveSelection()
{
    VBaseEditor::VendMoveSelection();
    if (auto* document = documentContainer(); document != nullptr && project != nullptr)
        document->VfitSizeToContent();
}

//==============================================================================
void VDocumentEditor::openDocumentDataDialog()
{
    auto* dialog = VgetDocumentDataDialog();
    if (dialog == nullptr)
    {
        VUtility::VlogMessage (1, "VDocumentEditor::openDocumentDataDialog: no document data dialog installed");
        return;
    }
    // Bound anew at every opening, because the one installed dialog serves all document editors
    // and may still be set to another document.
    dialog->VsetDocument (project, documentContainer());
    // Registered before the launch, so the result cannot arrive while nobody listens.
    VaddModalDialogResultListener (this);
    VlaunchModalDialog (dialog->VgetDialogComponent(), VUtility::VgetCaptionText (105), true, false, documentDataDialogID);
}

void VDocumentEditor::VmodalDialogResultCallback (int dialogID, int)
{
    // Whatever dialog reports first ends the registration; only the data dialog's ID causes a
    // repaint.
    VremoveModalDialogResultListener (this);
    if (dialogID == documentDataDialogID)
        repaint();
}

void VDocumentEditor::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (! documentBlock || ! editable)
        return;
    // The block hangs on the bottom-right corner: in an editor of 1000 by 800 a click counts with
    // x above 700 and y above 600.
    if (event.x > getWidth() - titleBlockWidth && event.y > getHeight() - titleBlockHeight)
        openDocumentDataDialog();
}

//==============================================================================
void VDocumentEditor::paint (juce::Graphics& g)
{
    // The base paints first, so the block's white fill covers any grid or background beneath it.
    VBaseEditor::paint (g);
    if (documentBlock)
        paintTitleBlock (g);
}

void VDocumentEditor::paintTitleBlock (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int x0 = w - titleBlockWidth, y0 = h - titleBlockHeight;

    g.setColour (juce::Colours::white);
    g.fillRect (x0, y0, titleBlockWidth, titleBlockHeight);
    g.setColour (titleBlockGrey);
    g.fillRect (x0, y0, titleBlockWidth, 15);
    g.drawRect (x0, y0, titleBlockWidth, titleBlockHeight, titleBlockFrame);
    // Rows are measured up from the bottom edge, 20 pixels apart: at a height of 800 the lines lie
    // at 720, 740, 760 and 780.
    for (int rowY : { h - 80, h - 60, h - 40, h - 20 })
        g.drawHorizontalLine (rowY, (float) x0, (float) w);

    g.setFont (11.0f);
    // captions, rows and the texts further down are matched by index, so a change of order in one
    // must be made in all three.
    const int captions[] = { 396, 397, 401, 398 };
    const int rows[] = { h - 80, h - 60, h - 40, h - 20 };
    for (int i = 0; i < 4; ++i)
        g.drawText (VUtility::VgetCaptionText (captions[i]), x0 + 5, rows[i], 50, 15, juce::Justification::centredLeft, true);

    // Frame and captions are drawn in any case; only the values need both a document and a
    // project.
    auto* document = documentContainer();
    if (document == nullptr || project == nullptr)
        return;

    g.setColour (juce::Colours::black);
    const auto company = project->VgetCompanyName().isNotEmpty() ? project->VgetCompanyName() : project->VgetName();
    g.setFont (18.0f);
    g.drawText (company, x0 + 5, h - 180, 290, 25, juce::Justification::centred, true);
    g.setFont (15.0f);
    g.drawFittedText (project->VgetCompanyAddress(), x0 + 5, h - 150, 290, 65, juce::Justification::centred, 5);

    g.setFont (11.0f);
    const juce::String texts[] = { document->VgetDocTitle(), document->VgetDocNumber(), project->VgetAuthor(),
                                   document->VgetDocDate() };
    // Captions end at x0 + 55, so values start at x0 + 60 and end at x0 + 290, inside the
    // 300-pixel block.
    for (int i = 0; i < 4; ++i)
        g.drawText (texts[i], x0 + 60, rows[i], 230, 15, juce::Justification::centredLeft, true);
}
