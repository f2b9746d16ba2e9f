#pragma once

#include "ui/dialogs/VDialogShell.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/widgets/VWorkAreaWindow.h"

#include <memory>

class VScrollWindow;

/**
    The about box's content: the edition's logo scaled to the content width (at
    most 270, 20 narrower than the screen), a title line and a second line, centred
    vertically when the visible area is taller than the content.

    An unknown logo name keeps the previous logo (none at first); an empty name
    drops it. A logo with no width or height takes no space. Message thread only.
*/
class VAboutScreen : public VWorkAreaWindow
{
public:
    VAboutScreen();
    ~VAboutScreen() override;

    /** Sets the logo (by embedded resource name) and the two lines, then lays out.
        `decodedLogo` is that logo already decoded (`VdecodeLogo`), or an invalid image
        to have it decoded here. */
    void VsetContent (const juce::String& logoName, const juce::String& titleLine, const juce::String& secondLine,
                      const juce::Image& decodedLogo = {});

    /** The embedded image of that name decoded; an invalid image when there is none or
        it does not decode. Safe from any thread. */
    static juce::Image VdecodeLogo (const juce::String& logoName);
    /** Lays out for the width and sizes the screen to it and the content height. */
    void VsetWidth (int width);

    int VgetContentHeight() const noexcept              { return contentHeight; }
    int VgetTopOffset() const noexcept                  { return topOffset; }
    int VgetLogoWidth() const noexcept                  { return logoWidth; }
    int VgetLogoHeight() const noexcept                 { return logoHeight; }
    /** Where the logo is drawn (empty without a logo). */
    juce::Rectangle<int> VgetLogoBounds() const;
    juce::Label& VgetTitleLine() noexcept               { return titleLine; }
    juce::Label& VgetSecondLine() noexcept              { return secondLine; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void vcomputeLayout();
    /** The logo's drawn width and height for a screen width. */
    void vgetLogoSize (int width, int& iw, int& ih) const;

    int contentWidth = 250;
    int contentHeight = 300;
    int topOffset = 0;
    juce::Image logo;
    int logoWidth = 0;
    int logoHeight = 0;
    juce::Label titleLine;
    juce::Label secondLine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VAboutScreen)
};

//==============================================================================
/**
    The about box: the screen in a vertically scrolling window and an Ok button that
    ends it with 0. Its content is set once at start-up (`VprepareForStartUp`); the
    "About" command only opens it (`Vopen`). One instance, 250 x 300.
*/
class VAboutDialog : public VDialogShell<>,
                     public VDialogInstance<VAboutDialog, VDialogSlot::about>
{
public:
    VAboutDialog();
    ~VAboutDialog() override;

    /** Hands the content to the screen (`VAboutScreen::VsetContent`). */
    void VsetAboutContent (const juce::String& logoName, const juce::String& titleLine, const juce::String& secondLine,
                           const juce::Image& decodedLogo = {});

    /** Start-up: creates the dialog and sets the edition's logo, its application title
        with the version text, and its notice line. `decodedLogo` is the edition's logo
        decoded beforehand (on another thread), or invalid to decode it here. */
    static void VprepareForStartUp (const juce::Image& decodedLogo = {});
    /** The "About" command: opens the dialog ("About", resizable, Escape does not
        close, no dialog ID). */
    static void Vopen();

    VAboutScreen* VgetScreen() const noexcept           { return screen.get(); }
    VScrollWindow* VgetScrollWindow() const noexcept    { return scrollWindow.get(); }
    juce::Button& VgetOkButton() noexcept               { return okButton; }

    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    std::unique_ptr<VAboutScreen> screen;
    std::unique_ptr<VScrollWindow> scrollWindow;
    juce::TextButton okButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VAboutDialog)
};
