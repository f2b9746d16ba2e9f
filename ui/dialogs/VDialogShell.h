#pragma once

#include "texts/VTextTables.h"
#include "ui/dialogs/VBaseDialog.h"
#include "ui/widgets/VScrollWindow.h"

#include <memory>

/**
    The frame of a console dialog: the dialog base, the bases a dialog lists before
    its content (`Earlier`, listeners that must be there before the content is built
    and stay until it has gone), and the JUCE component that is its visible content
    (`Content`, a juce::Component unless the dialog is tabbed), in that order, with
    what every dialog does to its frame: a screen shown in a scroll window and let go
    of before either goes. A dialog without buttons of its own derives from the frame;
    one with buttons from `VDialogShell`. Message thread only.
*/
template <class Content = juce::Component, class... Earlier>
class VDialogFrame : public VBaseDialog,
                     public Earlier...,
                     public Content
{
public:
    ~VDialogFrame() override = default;

protected:
    using Content::Content;
    VDialogFrame() = default;

    /** Shows `screen` in `window`, the window a child of the dialog. */
    void vshowInScrollWindow (VScrollWindow& window, juce::Component& screen)
    {
        window.setViewedComponent (&screen, false);
        this->addAndMakeVisible (window);
    }

    /** The window lets go of the screen; the screen goes, then the window. */
    template <class Screen>
    static void vdropScrolledScreen (std::unique_ptr<VScrollWindow>& window, std::unique_ptr<Screen>& screen)
    {
        window->setViewedComponent (nullptr, false);
        screen.reset();
        window.reset();
    }
};

//==============================================================================
/**
    The shell of a console dialog with buttons: the frame (`VDialogFrame`), then the
    listener of its buttons, with the buttons wired with their captions and the Ok
    and Cancel pair laid out under the content. A dialog derives from the shell, then
    from the other listeners it needs. Message thread only.
*/
template <class Content = juce::Component, class... Earlier>
class VDialogShell : public VDialogFrame<Content, Earlier...>,
                     public juce::Button::Listener
{
public:
    ~VDialogShell() override = default;

protected:
    using VDialogFrame<Content, Earlier...>::VDialogFrame;
    VDialogShell() = default;

    /** Shows the button with this dialog as its listener. */
    void vaddButton (juce::Button& button)
    {
        button.addListener (this);
        this->addAndMakeVisible (button);
    }

    /** Shows the button with the caption's text and this dialog as its listener. */
    void vaddButton (juce::Button& button, int caption)
    {
        button.setButtonText (VUtility::VgetCaptionText (caption));
        vaddButton (button);
    }

    /** The Ok and Cancel buttons, 70 by 30, side by side around `centre` with their
        top at `top`. */
    static void vplaceOkCancel (juce::Button& ok, juce::Button& cancel, int centre, int top)
    {
        ok.setBounds (centre - 110, top, 70, 30);
        cancel.setBounds (centre + 40, top, 70, 30);
    }
};

//==============================================================================
/**
    The shell of a dialog that shows one screen (`Screen`) in a scroll window over
    one centred button ("Ok" unless the caption says otherwise) that ends the dialog
    with the dialog's result. Below a given inner width the screen keeps its
    narrowest width and scrolls; wider, it follows the dialog. The dialog owns the
    screen and the window; the window lets go of the screen before either goes.
    Message thread only.
*/
template <class Screen>
class VScreenDialogShell : public VDialogShell<>
{
public:
    ~VScreenDialogShell() override
    {
        vdropScrolledScreen (scrollWindow, screen);
    }

    Screen& VgetScreen() noexcept                       { return *screen; }
    VScrollWindow& VgetScrollWindow() noexcept          { return *scrollWindow; }
    juce::Button& VgetOkButton() noexcept               { return okButton; }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (shape.background.isTransparent()
                       ? getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId)
                       : shape.background);
    }

    void resized() override
    {
        const int w = getWidth();
        const int h = getHeight();
        scrollWindow->setBounds (0, 0, w - 4, h - 54);
        screen->setSize (w - 4 < shape.wideInnerWidth ? shape.narrowScreenWidth : w - 24, screen->getHeight());
        okButton.setBounds ((w - 74) / 2, h - 39, 70, 30);
    }

    void buttonClicked (juce::Button* button) override
    {
        if (button == &okButton)
            VendDialog (*this, shape.okResult);
    }

protected:
    struct Shape
    {
        int width;
        int height;
        int okResult;
        /** From this inner width on the screen follows the dialog's width. */
        int wideInnerWidth;
        int narrowScreenWidth;
        /** Transparent: the window background of the look and feel. */
        juce::Colour background;
        int okCaption = 79;
    };

    explicit VScreenDialogShell (const Shape& dialogShape)
        : scrollWindow (std::make_unique<VScrollWindow>()),
          screen (std::make_unique<Screen>()),
          shape (dialogShape)
    {
        vshowInScrollWindow (*scrollWindow, *screen);
        vaddButton (okButton, shape.okCaption);
        setSize (shape.width, shape.height);
    }

    std::unique_ptr<VScrollWindow> scrollWindow;
    std::unique_ptr<Screen> screen;
    juce::TextButton okButton;

private:
    const Shape shape;
};
