#pragma once

#include "ui/dialogs/VDialogShell.h"
#include "ui/dialogs/VDialogRegistry.h"

#include <memory>

class VConsoleDeviceIPMappingScreen;
class VDeviceGenericParameterID;
class VDeviceParameterDefinition;
class VScrollWindow;

/**
    The device control IP dialog: the mapping screen in a scroll window, "Ok" and
    "Cancel". "Ok" writes the edited key attributes into the caller's list and ends
    with 0; "Cancel" ends with 1 and leaves the list alone. A close by the window's
    button or Escape also answers 1: the openers take 0 as "Ok" and would act on (or
    reopen for) an address the user walked away from. The caller reads the IP text
    back with `VgetMappingName`.

    One instance (created on first use, deleted at shut-down); it owns the screen and
    the scroll window. Message thread only.
*/
class VConsoleDeviceIPMappingDialog
    : public VDialogShell<>,
      public VDialogInstance<VConsoleDeviceIPMappingDialog, VDialogSlot::deviceIPMapping>
{
public:
    static constexpr int okResult = 0;
    static constexpr int cancelResult = 1;
    static constexpr int dialogWidth = 640;

    VConsoleDeviceIPMappingDialog();
    ~VConsoleDeviceIPMappingDialog() override;

    /** Binds the screen (`VConsoleDeviceIPMappingScreen::VsetMappingData`) and sizes
        the dialog as the openers do: 640 x 130 without definitions, else
        640 x (25 per definition + 180). */
    void VsetMappingData (const juce::String& ipText, VDeviceGenericParameterID* ownerList,
                          const juce::OwnedArray<VDeviceParameterDefinition>* definitions);
    /** The IP text the screen holds (the same as the screen's `VgetDeviceIPText`). */
    juce::String VgetMappingName() const;

    /** The dialog height for a number of definitions. */
    static int VgetDialogHeight (int definitionCount) noexcept;

    /** Closing the window discards the edits, as "Cancel" does. */
    int VcloseButtonResult() override;

    VConsoleDeviceIPMappingScreen* VgetScreen() const noexcept { return screen.get(); }
    VScrollWindow* VgetScrollWindow() const noexcept           { return scrollWindow.get(); }
    juce::Button& VgetOkButton() noexcept                      { return okButton; }
    juce::Button& VgetCancelButton() noexcept                  { return cancelButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void focusGained (FocusChangeType cause) override;
    void buttonClicked (juce::Button* button) override;

private:
    std::unique_ptr<VConsoleDeviceIPMappingScreen> screen;
    std::unique_ptr<VScrollWindow> scrollWindow;
    juce::TextButton okButton, cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsoleDeviceIPMappingDialog)
};
