#pragma once

#include "ui/dialogs/VDialogShell.h"
#include "ui/dialogs/VDialogRegistry.h"

#include <memory>

class VConsolePreferenceGeneralScreen;
class VConsolePreferenceEditingScreen;
class VConsolePreferenceDebugScreen;
class VScrollWindow;

/**
    The preferences dialog: the General, Look & Feel and Debug Info tabs, each screen
    in its own scroll window, and "Done". The tabs store their settings as soon as a
    control changes; the tab shown is refreshed from the settings on opening and on
    each tab change. "Done" saves "Settings.xml" only when the settings' changed flag
    is set, clears the flag and ends the dialog with 0. One instance; it owns its
    screens and scroll windows. Message thread only.
*/
class VConsolePreferenceDialog : public VDialogShell<juce::TabbedComponent>,
                                 public VDialogInstance<VConsolePreferenceDialog, VDialogSlot::preferences>
{
public:
    static constexpr int dialogID = 4;

    VConsolePreferenceDialog();
    ~VConsolePreferenceDialog() override;

    /** The preferences command: refreshes the current tab and opens the dialog
        ("System Preference", not resizable, Escape closes, dialog ID 4). */
    static void Vopen();

    /** Refreshes the screen of the current tab from the settings. */
    void VrefreshCurrentTab();

    VConsolePreferenceGeneralScreen& VgetGeneralScreen() noexcept  { return *generalScreen; }
    VConsolePreferenceEditingScreen& VgetEditingScreen() noexcept  { return *editingScreen; }
    VConsolePreferenceDebugScreen& VgetDebugScreen() noexcept      { return *debugScreen; }
    VScrollWindow& VgetScrollWindow (int tabIndex) const           { return *windows[(size_t) juce::jlimit (0, 2, tabIndex)]; }
    juce::Button& VgetDoneButton() noexcept                        { return doneButton; }

    void currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName) override;
    void resized() override;
    void paint (juce::Graphics& g) override;
    void buttonClicked (juce::Button* button) override;

private:
    std::unique_ptr<VConsolePreferenceGeneralScreen> generalScreen;
    std::unique_ptr<VConsolePreferenceEditingScreen> editingScreen;
    std::unique_ptr<VConsolePreferenceDebugScreen> debugScreen;
    std::unique_ptr<VScrollWindow> windows[3];
    juce::TextButton doneButton;
    int currentTab = 0;
    bool building = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsolePreferenceDialog)
};
