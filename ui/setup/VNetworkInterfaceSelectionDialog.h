#pragma once

#include "ui/dialogs/VDialogShell.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/widgets/VWorkAreaWindow.h"

#include <memory>

class VScrollWindow;

/**
    The question which local network interface a network statistic is to use: a
    prompt and a drop-down list of the interface addresses. The list's item IDs are
    the 1-based positions in the caller's list, so an empty text leaves a gap.
    The content keeps a height of at least 175 and centres a 175-high block in a
    taller screen. Message thread only.
*/
class VNetworkInterfaceSelectionScreen : public VWorkAreaWindow
{
public:
    static constexpr int blockHeight = 175;
    static constexpr int columnWidth = 450;

    VNetworkInterfaceSelectionScreen();
    ~VNetworkInterfaceSelectionScreen() override;

    /** Clears the list, adds every non-empty text with its 1-based position as item
        ID, selects the first item (asynchronous change notification) and sets the
        prompt. */
    void VsetInterfaces (const juce::StringArray& interfaceTexts, const juce::String& prompt);
    /** The selected item's ID; 0 when nothing is selected. */
    int VgetSelectedID() const                          { return interfaceList.getSelectedId(); }

    /** The top of the centred block. */
    void VsetTopOffset (int offset);
    int VgetTopOffset() const noexcept                  { return topOffset; }

    juce::Label& VgetPromptLabel() noexcept             { return promptLabel; }
    juce::ComboBox& VgetInterfaceList() noexcept        { return interfaceList; }

    void resized() override;

private:
    juce::Label promptLabel;
    juce::ComboBox interfaceList;
    int topOffset = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VNetworkInterfaceSelectionScreen)
};

//==============================================================================
/**
    The dialog around the interface question: the screen in a scroll window and an
    "Ok" button that ends the dialog with the selected item ID (0 when nothing is
    selected; the window's close button also gives 0). Outside a window the ID goes
    to the button listeners. One instance, 460 x 250.
*/
class VNetworkInterfaceSelectionDialog
    : public VDialogShell<>,
      public VDialogInstance<VNetworkInterfaceSelectionDialog, VDialogSlot::networkInterfaceSelection>
{
public:
    VNetworkInterfaceSelectionDialog();
    ~VNetworkInterfaceSelectionDialog() override;

    VNetworkInterfaceSelectionScreen* VgetScreen() const noexcept { return screen.get(); }
    juce::Button& VgetOkButton() noexcept                 { return okButton; }
    VScrollWindow* VgetScrollWindow() const noexcept      { return scrollWindow.get(); }

    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    std::unique_ptr<VNetworkInterfaceSelectionScreen> screen;
    std::unique_ptr<VScrollWindow> scrollWindow;
    juce::TextButton okButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VNetworkInterfaceSelectionDialog)
};
