/*
 * Shows a logo and two text lines in a scrolling window, centred when there is room to spare. The
 * content is handed in once through the dialog and kept by the screen; opening the dialog sets
 * nothing anew. A resize of the dialog sizes the scroll window, then passes the width to the
 * screen, which works out its height and top offset before placing the lines. Painting and placing
 * both take the logo's size from one helper, so they agree.
 */
#include "ui/dialogs/VAboutDialog.h"

#include "ui/dialogs/VModalDialogLauncher.h"
#include "core/VEmbeddedResources.h"
#include "core/VSystemSettings.h"
#include "texts/VEditionTable.h"
#include "texts/VTextTables.h"
#include "ui/widgets/VScrollWindow.h"

VAboutScreen::VAboutScreen()
{
    titleLine.setFont (juce::Font (18.0f));
    titleLine.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (titleLine);

    secondLine.setFont (juce::Font (11.0f));
    secondLine.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (secondLine);

    setSize (contentWidth, contentHeight);
}

VAboutScreen::~VAboutScreen() = default;

juce::Image VAboutScreen::VdecodeLogo (const juce::String& logoName)
{
    const auto data = VUtility::VgetEmbeddedResourceData (logoName);
    if (data.getSize() == 0)
        return {};
    return juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());
}

void VAboutScreen::VsetContent (const juce::String& logoName, const juce::String& title, const juce::String& second,
                                const juce::Image& decodedLogo)
{
    if (logoName.isEmpty())
    {
        logo = {};
        logoWidth = logoHeight = 0;
    }
    else
    {
        const auto image = decodedLogo.isValid() ? decodedLogo : VdecodeLogo (logoName);
        if (image.isValid())
        {
            logo = image;
            logoWidth = image.getWidth();
            logoHeight = image.getHeight();
        }
        // An unknown name keeps the previous logo.
    }

    titleLine.setText (title, juce::dontSendNotification);
    secondLine.setText (second, juce::dontSendNotification);
    // The labels are placed from the top offset, which a new logo can change, so the layout has to
    // be computed before they are placed.
    vcomputeLayout();
    resized();
    repaint();
}

void VAboutScreen::vgetLogoSize (int width, int& iw, int& ih) const
{
    // At width 250 a logo of 460 x 200 is drawn 230 wide and 200 * 230 / 460 = 100 high; from
    // width 290 on it stays 270 wide. Multiplying before dividing keeps the proportion in whole
    // numbers.
    iw = juce::jmin (width - 20, 270);
    ih = (logoWidth > 0 && logoHeight > 0) ? logoHeight * iw / logoWidth : 0;
}

void VAboutScreen::vcomputeLayout()
{
    // The visible height comes from the enclosing viewport, else the parent, else the primary
    // display. If none is found it stays 0 and the content is not centred.
    int v = 0;
    if (auto* window = findParentComponentOfClass<juce::Viewport>())
        v = window->getHeight();
    else if (auto* parent = getParentComponent())
        v = parent->getHeight();
    else if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        v = display->userArea.getHeight();

    int iw = 0, ih = 0;
    vgetLogoSize (contentWidth, iw, ih);
    // The second line starts at ih + 55 and is 20 high, so 85 leaves 10 pixels below it.
    const int c = ih + 85;
    topOffset = 0;
    contentHeight = c;
    if (c < v)
    {
        // With a visible height of 250 and a logo 100 high, the content needs 185, so the offset
        // is 65 / 2 = 32.
        contentHeight = v;
        topOffset = (v - c) / 2;
    }
}

void VAboutScreen::VsetWidth (int width)
{
    contentWidth = width;
    vcomputeLayout();
    setSize (contentWidth, contentHeight);
    resized(); // the top offset may have moved while the size stayed
}

juce::Rectangle<int> VAboutScreen::VgetLogoBounds() const
{
    int iw = 0, ih = 0;
    vgetLogoSize (getWidth(), iw, ih);
    // A screen 20 pixels wide or less leaves no width for the logo.
    if (ih <= 0 || iw <= 0)
        return {};
    return { (getWidth() - iw) / 2, topOffset + 10, iw, ih };
}

void VAboutScreen::paint (juce::Graphics& g)
{
    VWorkAreaWindow::paint (g);
    const auto bounds = VgetLogoBounds();
    if (! bounds.isEmpty() && logo.isValid())
        g.drawImage (logo, bounds.toFloat());
}

void VAboutScreen::resized()
{
    const int w = getWidth();
    int iw = 0, ih = 0;
    vgetLogoSize (w, iw, ih);
    const int x = (w - iw) / 2;
    // Without a logo ih is 0 and both lines move up into its place.
    titleLine.setBounds (x, topOffset + ih + 20, iw, 25);
    secondLine.setBounds (x, topOffset + ih + 55, iw, 20);
}

//==============================================================================
VAboutDialog::VAboutDialog()
    : screen (std::make_unique<VAboutScreen>()),
      scrollWindow (std::make_unique<VScrollWindow>())
{
    scrollWindow->VshowVerticalScrollBarOnly();
    vshowInScrollWindow (*scrollWindow, *screen);

    vaddButton (okButton, 79);

    // This comes last because it calls resized, which uses the scroll window, the screen and the
    // button.
    setSize (250, 300);
}

VAboutDialog::~VAboutDialog()
{
    // The screen goes first, while the window showing it still exists; the members' own order of
    // destruction would be the reverse.
    screen.reset();
    scrollWindow.reset();
}

void VAboutDialog::VsetAboutContent (const juce::String& logoName, const juce::String& titleLine,
                                     const juce::String& secondLine, const juce::Image& decodedLogo)
{
    if (screen != nullptr)
        screen->VsetContent (logoName, titleLine, secondLine, decodedLogo);
}

void VAboutDialog::VprepareForStartUp (const juce::Image& decodedLogo)
{
    VgetInstance()->VsetAboutContent (VUtility::VgetEditionLogoName(),
                                      VUtility::VgetEditionText (VEditionTable::applicationTitle) + " "
                                          + VSystemSettings::get().versionText,
                                      VUtility::VgetEditionText (VEditionTable::noticeLine), decodedLogo);
}

void VAboutDialog::Vopen()
{
    VlaunchModalDialog (VgetInstance(), VUtility::VgetCaptionText (204), true, false, 0);
}

void VAboutDialog::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // The window is sized before the screen, which measures the visible height from the components
    // around it. The 50 pixels kept free hold the button: in a dialog 300 high it spans 260 to
    // 290.
    scrollWindow->setSize (w, h - 50);
    screen->VsetWidth (w);
    okButton.setBounds ((w - 70) / 2, h - 40, 70, 30);
}

void VAboutDialog::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
        VendDialog (*this, 0);
}
