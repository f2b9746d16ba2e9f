#include "ui/editors/VDocumentDataDialogFace.h"

#include "model/containers/VDocumentContainer.h"
#include "project/VProjectContainer.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VDialogRegistry.h"

namespace
{
VDocumentDataDialogFace* installedDocumentDataDialog = nullptr;

/** Shows the texts the document data dialog edits, without editing them. It keeps
    copies, never the document, so it outlives whatever it was bound to. */
class VDocumentDataDialogStandIn final : public juce::Component,
                                         public VDocumentDataDialogFace,
                                         public VDialogInstance<VDocumentDataDialogStandIn, VDialogSlot::documentData>
{
public:
    VDocumentDataDialogStandIn()   { setSize (400, 140); }

    void VsetDocument (VProjectContainer* project, VDocumentContainer* document) override
    {
        rows.clear();
        if (document != nullptr)
        {
            rows.add ({ VUtility::VgetCaptionText (396), document->VgetDocTitle() });
            rows.add ({ VUtility::VgetCaptionText (397), document->VgetDocNumber() });
            rows.add ({ VUtility::VgetCaptionText (398), document->VgetDocDate() });
        }
        if (project != nullptr)
            rows.add ({ VUtility::VgetCaptionText (401), project->VgetAuthor() });
        repaint();
    }

    juce::Component* VgetDialogComponent() override   { return this; }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xffededed));
        g.setColour (juce::Colours::black);
        g.setFont (14.0f);
        int y = 10;
        for (const auto& row : rows)
        {
            g.drawText (row.caption, 10, y, 100, 20, juce::Justification::centredLeft, true);
            g.drawText (row.text, 110, y, getWidth() - 120, 20, juce::Justification::centredLeft, true);
            y += 30;
        }
    }

private:
    struct Row
    {
        juce::String caption, text;
    };
    juce::Array<Row> rows;
};
} // namespace

VDocumentDataDialogFace* VDocumentDataDialogFace::Vinstall (VDocumentDataDialogFace* dialog)
{
    auto* previous = installedDocumentDataDialog;
    installedDocumentDataDialog = dialog;
    return previous;
}

VDocumentDataDialogFace& VgetDocumentDataDialog()
{
    if (installedDocumentDataDialog != nullptr)
        return *installedDocumentDataDialog;
    return *VDocumentDataDialogStandIn::VgetInstance();
}
