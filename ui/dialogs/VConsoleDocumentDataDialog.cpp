#include "ui/dialogs/VConsoleDocumentDataDialog.h"

#include "texts/VTextTables.h"
#include "ui/dialogs/VConsoleDocumentDataScreen.h"
#include "ui/widgets/VScrollWindow.h"

VConsoleDocumentDataDialog::VConsoleDocumentDataDialog()
    : scrollWindow (std::make_unique<VScrollWindow>()),
      screen (std::make_unique<VConsoleDocumentDataScreen>())
{
    scrollWindow->setViewedComponent (screen.get(), false);
    addAndMakeVisible (*scrollWindow);

    okButton.setButtonText (VUtility::VgetCaptionText (79));
    okButton.addListener (this);
    addAndMakeVisible (okButton);
    cancelButton.setButtonText (VUtility::VgetCaptionText (80));
    cancelButton.addListener (this);
    addAndMakeVisible (cancelButton);

    setSize (630, 490);
}

VConsoleDocumentDataDialog::~VConsoleDocumentDataDialog()
{
    // The editors must never launch a deleted dialog.
    if (auto* installed = VDocumentDataDialogFace::Vinstall (nullptr); installed != this)
        VDocumentDataDialogFace::Vinstall (installed);

    okButton.removeListener (this);
    cancelButton.removeListener (this);
    scrollWindow->setViewedComponent (nullptr, false);
    screen.reset();
    scrollWindow.reset();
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
    screen->setSize (w - 4 < 500 ? 480 : w - 24, screen->getHeight());
    okButton.setBounds ((w - 4) / 2 - 110, h - 39, 70, 30);
    cancelButton.setBounds ((w - 4) / 2 + 40, h - 39, 70, 30);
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
