#include "ui/dialogs/VConsoleProjectPrintDialog.h"

#include "texts/VTextTables.h"
#include "ui/dialogs/VConsoleProjectPrintScreen.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/widgets/VScrollWindow.h"

namespace
{
constexpr int printDialogTitleCaption = 594;
constexpr int printDialogOkCaption = 79;
/** Below this inner width the screen keeps its narrowest width. */
constexpr int printDialogWideInnerWidth = 500;
constexpr int printDialogNarrowScreenWidth = 480;
} // namespace

VConsoleProjectPrintDialog::VConsoleProjectPrintDialog()
    : scrollWindow (std::make_unique<VScrollWindow>()),
      screen (std::make_unique<VConsoleProjectPrintScreen>())
{
    vshowInScrollWindow (*scrollWindow, *screen);

    vaddButton (okButton, printDialogOkCaption);

    setSize (dialogWidth, dialogHeight);
}

VConsoleProjectPrintDialog::~VConsoleProjectPrintDialog()
{
    screen->VresetScreen();
    vdropScrolledScreen (scrollWindow, screen);
}

void VConsoleProjectPrintDialog::VopenForProject (VProjectContainer* project)
{
    if (project == nullptr)
        return;
    auto* dialog = VgetInstance();
    dialog->VgetScreen().VsetProject (project);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (printDialogTitleCaption), true, false, dialogID);
}

int VConsoleProjectPrintDialog::VcloseButtonResult()
{
    screen->VresetScreen();
    return 0;
}

void VConsoleProjectPrintDialog::VdestroyInstance()
{
    VdeleteInstance();
}

void VConsoleProjectPrintDialog::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void VConsoleProjectPrintDialog::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    scrollWindow->setSize (w - 4, h - 54);
    screen->setSize (w - 4 < printDialogWideInnerWidth ? printDialogNarrowScreenWidth : w - 24, screen->getHeight());
    okButton.setBounds ((w - 74) / 2, h - 39, 70, 30);
}

void VConsoleProjectPrintDialog::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
    {
        screen->VresetScreen();
        VendDialog (*this, okResult);
    }
}
