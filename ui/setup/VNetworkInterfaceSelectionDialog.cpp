/*
 * Builds the question for a network interface and ends its dialog with the ID of the chosen entry.
 * The caller fills the list through VsetInterfaces, and the Ok click reads the selection back and
 * passes it to VendDialog. Layout runs from the outside in: the dialog sizes the scroll window,
 * then the screen, then gives the screen the offset from which it places its prompt and list.
 */
#include "ui/setup/VNetworkInterfaceSelectionDialog.h"

#include "texts/VTextTables.h"
#include "ui/widgets/VScrollWindow.h"

VNetworkInterfaceSelectionScreen::VNetworkInterfaceSelectionScreen()
{
    promptLabel.setText (VUtility::VgetMessageText (27), juce::dontSendNotification);
    promptLabel.setFont (juce::Font (15.0f));
    promptLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (promptLabel);

    interfaceList.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xffeeeeee));
    addAndMakeVisible (interfaceList);

    setSize (460, 250);
}

VNetworkInterfaceSelectionScreen::~VNetworkInterfaceSelectionScreen() = default;

void VNetworkInterfaceSelectionScreen::VsetInterfaces (const juce::StringArray& interfaceTexts, const juce::String& prompt)
{
    interfaceList.clear (juce::dontSendNotification);
    // IDs start at 1 because a ComboBox uses 0 for "nothing selected". The texts "A", "", "B" give
    // the IDs 1 and 3, so ID minus 1 still indexes the caller's array.
    for (int i = 0; i < interfaceTexts.size(); ++i)
        if (interfaceTexts[i].isNotEmpty())
            interfaceList.addItem (interfaceTexts[i], i + 1);

    // Index 0 counts the items added, not the caller's positions: with "", "B" it selects the item
    // with ID 2.
    if (interfaceList.getNumItems() > 0)
        interfaceList.setSelectedItemIndex (0, juce::sendNotificationAsync);
    promptLabel.setText (prompt, juce::dontSendNotification);
}

void VNetworkInterfaceSelectionScreen::VsetTopOffset (int offset)
{
    topOffset = offset;
    // A new offset leaves the component's size unchanged, so JUCE would not call this by itself.
    resized();
}

void VNetworkInterfaceSelectionScreen::resized()
{
    const int w = getWidth();
    // At width 460 the column starts at 5 and is 450 wide; at 450 or less it fills the width.
    const int columnStart = w <= columnWidth ? 0 : (w - columnWidth) / 2;
    const int column = w <= columnWidth ? w : columnWidth;
    promptLabel.setBounds (columnStart, topOffset + 20, column, 90);
    interfaceList.setBounds (columnStart + 50, topOffset + 130, column - 100, 25);
}

//==============================================================================
VNetworkInterfaceSelectionDialog::VNetworkInterfaceSelectionDialog()
    : screen (std::make_unique<VNetworkInterfaceSelectionScreen>()),
      scrollWindow (std::make_unique<VScrollWindow>())
{
    vshowInScrollWindow (*scrollWindow, *screen);

    vaddButton (okButton, 79);

    // Runs resized() at once, which uses both pointers unchecked, so they must exist by now.
    setSize (460, 250);
}

VNetworkInterfaceSelectionDialog::~VNetworkInterfaceSelectionDialog()
{
    // Members would be destroyed in reverse order, the scroll window first; the explicit resets
    // let the screen go while its window still exists.
    screen.reset();
    scrollWindow.reset();
}

void VNetworkInterfaceSelectionDialog::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    scrollWindow->setSize (w, h - 50);

    // Read after the window got its new height. A dialog 250 high gives a window of 200, a screen
    // of 200 and an offset of 12; one 200 high gives a window of 150, a screen of 175 that
    // scrolls, and offset 0.
    const int screenHeight = juce::jmax (scrollWindow->getHeight(), VNetworkInterfaceSelectionScreen::blockHeight);
    screen->setSize (w, screenHeight);
    screen->VsetTopOffset (screenHeight >= VNetworkInterfaceSelectionScreen::blockHeight + 1
                               ? (screenHeight - VNetworkInterfaceSelectionScreen::blockHeight) / 2
                               : 0);

    okButton.setBounds ((w - 70) / 2, h - 40, 70, 30);
}

void VNetworkInterfaceSelectionDialog::buttonClicked (juce::Button*)
{
    if (screen == nullptr)
        return;
    VendDialog (*this, screen->VgetSelectedID());
}
