/*
 * Hosts the document data screen in a scroll window and turns its two buttons into a dialog
 * result. VsetDocument() hands the models to the screen, which holds the edits until Ok has them
 * applied.
 */
#include "ui/dialogs/VConsoleDocumentDataDialog.h"

#include "texts/VTextTables.h"
#include "ui/dialogs/VConsoleDocumentDataScreen.h"
#include "ui/widgets/VScrollWindow.h"

VConsoleDocumentDataDialog::VConsoleDocumentDataDialog()
    : scrollWindow (std::make_unique<VScrollWindow>()),
      screen (std::make_unique<VConsoleDocumentDataScreen>())
{
    vshowInScrollWindow (*scrollWindow, *screen);

    vaddButton (okButton, 79);
    vaddButton (cancelButton, 80);

    setSize (630, 490);
}

// Installing null returns the dialog installed until now. If that was another one it is put back;
// if it was this one the place stays empty.
VConsoleDocumentDataDialog::~VConsoleDocumentDataDialog()
{
    // The editors must never launch a deleted dialog.
    if (auto* installed = VDocumentDataDialogFace::Vinstall (nullptr); installed != this)
        VDocumentDataDialogFace::Vinstall (installed);

    vdropScrolledScreen (scrollWindow, screen);
}

void VConsoleDocumentDataDialog::VsetDocument (VProjectContainer* newProject, VDocumentContainer* newDocument)
{
    project = newProject;
    document = newDocument;
    screen->VsetDocumentData (project, document);
}

void VConsoleDocumentDataDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffbfc6cd));
}

void VConsoleDocumentDataDialog::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    scrollWindow->setSize (w - 4, h - 54);
    // At 630 wide the screen gets 606, leaving 20 pixels of the scroll window free; below 504 it
    // stays at 480. The height is kept, since the screen sets it from the groups it shows.
    screen->setSize (w - 4 < 500 ? 480 : w - 24, screen->getHeight());
    vplaceOkCancel (okButton, cancelButton, (w - 4) / 2, h - 39);
}

void VConsoleDocumentDataDialog::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
    {
        screen->VapplyDocumentData();
        VendDialog (*this, 1);
    }
    else if (button == &cancelButton)
    {
        VendDialog (*this, 0);
    }
}
