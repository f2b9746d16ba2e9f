/*
 * Ties three settings screens to tabs and decides when they reload and when the settings are
 * written out. Opening the dialog or switching tabs leads to VrefreshCurrentTab, which picks the
 * screen by currentTab; its cases must therefore follow the order in which the constructor adds
 * the tabs. Edits bypass this class and reach it only as the changed flag in VSystemSettings,
 * which the Done button reads.
 */
#include "ui/dialogs/VConsolePreferenceDialog.h"

#include "ui/dialogs/VModalDialogLauncher.h"
#include "core/VSystemSettings.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VConsolePreferenceDebugScreen.h"
#include "ui/dialogs/VConsolePreferenceEditingScreen.h"
#include "ui/dialogs/VConsolePreferenceGeneralScreen.h"
#include "ui/dialogs/VConsolePreferenceLook.h"
#include "ui/widgets/VScrollWindow.h"

VConsolePreferenceDialog::VConsolePreferenceDialog()
    : VDialogShell (juce::TabbedButtonBar::TabsAtTop),
      generalScreen (std::make_unique<VConsolePreferenceGeneralScreen>()),
      editingScreen (std::make_unique<VConsolePreferenceEditingScreen>()),
      debugScreen (std::make_unique<VConsolePreferenceDebugScreen>())
{
    juce::Component* screens[] = { generalScreen.get(), editingScreen.get(), debugScreen.get() };
    const int captions[] = { 214, 412, 379 };
    for (int i = 0; i < 3; ++i)
    {
        windows[i] = std::make_unique<VScrollWindow>();
        windows[i]->setViewedComponent (screens[i], false);
    }

    setTabBarDepth (25);
    // Adding the first tab selects it and calls currentTabChanged, which returns early while
    // `building` is set; Vopen does the first refresh. The final false leaves ownership with
    // `windows`.
    for (int i = 0; i < 3; ++i)
        addTab (VUtility::VgetCaptionText (captions[i]), VConsolePreferenceLook::panelBackground, windows[i].get(), false);

    vaddButton (doneButton, 219);

    building = false;
    setSize (580, 420);
}

VConsolePreferenceDialog::~VConsolePreferenceDialog()
{
    building = true; // removing the tabs refreshes nothing
    clearTabs();
    // Each screen goes before the window that shows it; default member destruction would free the
    // windows first.
    generalScreen.reset();
    windows[0].reset();
    editingScreen.reset();
    windows[1].reset();
    debugScreen.reset();
    windows[2].reset();
}

void VConsolePreferenceDialog::Vopen()
{
    auto* dialog = VgetInstance();
    // Opening does not switch tabs, so currentTabChanged cannot be relied on to reload the values.
    dialog->VrefreshCurrentTab();
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (236), false, true, dialogID);
}

void VConsolePreferenceDialog::VrefreshCurrentTab()
{
    switch (currentTab)
    {
        case 0:  generalScreen->VrefreshFromSettings(); break;
        case 1:  editingScreen->VrefreshFromSettings(); break;
        case 2:  debugScreen->VrefreshFromSettings(); break;
        default: break;
    }
}

void VConsolePreferenceDialog::currentTabChanged (int newCurrentTabIndex, const juce::String&)
{
    // JUCE passes -1 when no tab is current; currentTab then keeps its last valid index.
    if (building || newCurrentTabIndex < 0)
        return;
    currentTab = newCurrentTabIndex;
    VrefreshCurrentTab();
}

void VConsolePreferenceDialog::resized()
{
    juce::TabbedComponent::resized();

    const int w = getWidth();
    const int h = getHeight();
    // At 580 by 420 the windows become 576 by 341, the screens 556 wide, and the button lands at
    // (253, 371). Below a dialog width of 454 the screens stay 430 wide instead of shrinking
    // further.
    const int screenWidth = w - 4 < 450 ? 430 : w - 24;
    juce::Component* screens[] = { generalScreen.get(), editingScreen.get(), debugScreen.get() };
    for (int i = 0; i < 3; ++i)
    {
        if (windows[i] == nullptr || screens[i] == nullptr)
            continue;
        windows[i]->setSize (w - 4, h - 79);
        screens[i]->setSize (screenWidth, screens[i]->getHeight());
    }
    doneButton.setBounds ((w - 74) / 2, h - 49, 70, 30);
}

void VConsolePreferenceDialog::paint (juce::Graphics& g)
{
    juce::TabbedComponent::paint (g);
    g.setColour (juce::Colour (0xff808080));
    g.drawRect (getLocalBounds(), 1);
}

void VConsolePreferenceDialog::buttonClicked (juce::Button* button)
{
    if (button != &doneButton)
        return;

    auto& settings = VSystemSettings::get();
    if (settings.changed)
    {
        settings.VsaveSettings(); // a failed save is logged by the writer; the dialog closes regardless
        settings.changed = false;
    }
    VendDialog (*this, 0);
}
