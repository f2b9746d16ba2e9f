#pragma once

#include "app/panels/VMultiPageEditorPanel.h"
#include "ui/widgets/VTabSelectionTitleBar.h"

#include <memory>

class VSchedulerEditor;
class VSM3rdPartyControlEditor;

/**
    The child editor panel of a site-master device: three tabs above the content,
    the device's web server pages (edited page by page, as in every multi-page
    panel), its system scheduler and its third-party control elements. The palette
    follows the tab.

    The scheduler and third-party editors are owned (while `ownsEditors` is set);
    the device's containers are not. Message thread only.
*/
class VSiteManagerEditorPanel : public VMultiPageEditorPanel,
                                public VTabSelectionTitleBarListener
{
public:
    static constexpr int tabBarHeight = 25;
    static constexpr juce::uint32 tabColour = 0xffeaeaea;
    /** The palette library of each tab. */
    static constexpr int pageLibraryType = 4;
    static constexpr int schedulerLibraryType = 5;
    static constexpr int thirdPartyLibraryType = 0;

    explicit VSiteManagerEditorPanel (VBaseTitleBarPanel* parent);
    ~VSiteManagerEditorPanel() override;

    /** Takes the editors the device made: its page editors become the pages, the
        scheduler and third-party editors the other two tabs. A container that is no
        site-master device is refused (logged) and the editors are deleted. */
    void VsetSiteManagerEditors (VBaseObject* parentDisplay, const juce::Array<VBaseObject*>& editors,
                                 VBaseContainer* container);

    /** 0 pages, 1 scheduler, 2 third-party controls; other values do nothing. */
    void VtabSelected (int tab);
    void VtabSelectionChanged (int tabIndex, const juce::String& tabName) override;

    int VgetCurrentTab() const noexcept                         { return currentTab; }
    VSchedulerEditor* VgetSchedulerEditor() const noexcept      { return schedulerEditor; }
    VSM3rdPartyControlEditor* VgetThirdPartyEditor() const noexcept { return thirdPartyEditor; }
    VTabSelectionTitleBar& VgetTabBar() noexcept                { return *tabBar; }

    void resized() override;

private:
    void vdeleteOwnEditors();

    int currentTab = 0;
    juce::Label tabBackground;
    std::unique_ptr<VTabSelectionTitleBar> tabBar;
    VSchedulerEditor* schedulerEditor = nullptr;
    VSM3rdPartyControlEditor* thirdPartyEditor = nullptr;
    VBaseContainer* schedulerContainer = nullptr;
    VBaseContainer* thirdPartyContainer = nullptr;
    bool ownsEditors = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VSiteManagerEditorPanel)
};
