/*
 * Builds and lays out the template selection for one device and turns Ok into an import. A device
 * enters through VrefreshTemplates, which passes it to the screen; the screen keeps the pointer
 * and fills the section from it. Ok sends control back the same way, and the section imports into
 * the pointer kept since the last refresh, so that device must still exist then. The outcome stays
 * in importedDesign until the next refresh or Ok.
 */
#include "ui/dialogs/VConsoleDesignTemplateSelectionDialog.h"

#include "model/connectivity/VNamedComponent.h"
#include "model/devices/frame/VBaseDevice.h"
#include "texts/VTextTables.h"
#include "ui/widgets/VScrollWindow.h"

VConsoleDesignTemplateSelectionScreen::VConsoleDesignTemplateSelectionScreen (const juce::String& loaderBaseUrl,
                                                                              std::shared_ptr<VNetworkClock> loaderClock)
    : section (loaderBaseUrl, std::move (loaderClock))
{
    header.setFont (juce::Font (15.0f));
    header.setColour (juce::Label::textColourId, juce::Colours::black);
    header.setJustificationType (juce::Justification::centredTop);
    addAndMakeVisible (header);
    section.VaddTo (*this);
    setSize (460, screenHeight);
}

VConsoleDesignTemplateSelectionScreen::~VConsoleDesignTemplateSelectionScreen() = default;

void VConsoleDesignTemplateSelectionScreen::VpopulateTemplateTree (VBaseDevice* device)
{
    ownerDevice = device;
    juce::String name;
    // A null device, or one that is not a VNamedComponent, makes the cast null, so the header then
    // shows its two text parts with nothing between them.
    if (auto* named = dynamic_cast<VNamedComponent*> (device))
        name = named->VgetName();
    header.setText (VUtility::VgetMessageText (416) + name + VUtility::VgetMessageText (417), juce::dontSendNotification);
    section.Vpopulate (device);
    setSize (getWidth(), screenHeight);
    // setSize calls resized only when the size really changes; a second device at the same size
    // would otherwise keep the old layout.
    resized();
    repaint();
}

bool VConsoleDesignTemplateSelectionScreen::VapplySelectedTemplate()
{
    return section.VapplySelectedTemplate (ownerDevice);
}

void VConsoleDesignTemplateSelectionScreen::paint (juce::Graphics& g)
{
    if (section.VgetTree().isVisible())
    {
        g.setColour (juce::Colour (0xff808080));
        // The frame lies one pixel outside the tree: bounds of 60, 65, 300 x 115 give a rectangle
        // at 59, 64 of 302 x 117.
        g.drawRect (section.VgetTree().getBounds().expanded (1), 1);
    }
}

void VConsoleDesignTemplateSelectionScreen::resized()
{
    const int w = getWidth();
    header.setBounds (20, 10, w - 190, 40);
    section.VgetUpdateButton().setBounds (w - 160, 5, 150, 25);
    section.VgetClearButton().setBounds (w - 160, 35, 150, 25);
    section.VgetTree().setBounds (60, 65, 300, 115);
    section.VgetPreview().setBounds (370, 65, w - 440, 115);
    section.VgetDescription().setBounds (60, 180, w - 120, 80);
}

//==============================================================================
VConsoleDesignTemplateSelectionDialog::VConsoleDesignTemplateSelectionDialog()
    : screen (std::make_unique<VConsoleDesignTemplateSelectionScreen>()),
      scrollWindow (std::make_unique<VScrollWindow>())
{
    scrollWindow->VshowVerticalScrollBarOnly();
    vshowInScrollWindow (*scrollWindow, *screen);

    vaddButton (okButton, 79);

    setSize (730, 330);
}

VConsoleDesignTemplateSelectionDialog::~VConsoleDesignTemplateSelectionDialog()
{
    vdropScrolledScreen (scrollWindow, screen);
}

void VConsoleDesignTemplateSelectionDialog::VrefreshTemplates (VBaseDevice* device)
{
    importedDesign = false;
    if (screen != nullptr)
    {
        screen->VpopulateTemplateTree (device);
        resized();
    }
}

void VConsoleDesignTemplateSelectionDialog::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (juce::Colours::black);
    g.drawRect (getLocalBounds(), 1);
}

void VConsoleDesignTemplateSelectionDialog::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    scrollWindow->setBounds (1, 1, w - 4, h - 54);
    // The two cases meet without a jump: at w = 484 the width is 484 - 24 = 460, the same as the
    // minimum used below it. The usual 730 gives 706.
    if (screen != nullptr)
        screen->setSize (w - 4 < 480 ? 460 : w - 24, screen->getHeight());
    okButton.setBounds ((w - 74) / 2, h - 39, 70, 30);
}

void VConsoleDesignTemplateSelectionDialog::buttonClicked (juce::Button* button)
{
    if (button != &okButton)
        return;
    // Stored before the dialog ends, so that whoever reads VdidImportDesign afterwards gets the
    // outcome of this Ok.
    importedDesign = screen != nullptr && screen->VapplySelectedTemplate();
    VendDialog (*this, -1);
}
