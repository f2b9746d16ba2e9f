#pragma once

#include "ui/dialogs/VDialogShell.h"
#include "ui/dialogs/VDesignTemplateSection.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/widgets/VBaseComboBox.h"

#include <array>
#include <memory>

class VBaseDevice;
class VMarwenDeviceDefinition;
class VScrollWindow;

/**
    The device option configuration screen: one scrolling page with up to four
    sections, each shown only when the device offers it: the design templates of the
    device's model, a chooser per option-card slot, the Dante option card chooser and
    the Project Scheduler / Project Controller master choosers. Card, Dante and
    master choices reach the device at once as object properties (slot n as 114 + n,
    Dante 162, scheduler 166, controller 167); a card the device refuses is shown in
    a warning and its chooser springs back. The template is imported on Ok.

    The device and its definition are not owned. Message thread only.
*/
class VDeviceCardConfigScreen : public VPropertyInputBoxListener,
                                public juce::Component,
                                public juce::DragAndDropContainer
{
public:
    static constexpr int numSlotChoosers = 24;
    static constexpr int firstSlotPropertyID = 114;
    static constexpr int dantePropertyID = 162;
    static constexpr int schedulerPropertyID = 166;
    static constexpr int controllerPropertyID = 167;
    static constexpr int disableItemID = 1;
    static constexpr int enableItemID = 2;

    /** Top, height and shown flag of one section. */
    struct Section
    {
        bool shown = false;
        int top = 0;
        int height = 0;
    };

    explicit VDeviceCardConfigScreen (const juce::String& loaderBaseUrl = {}, std::shared_ptr<VNetworkClock> loaderClock = {});
    ~VDeviceCardConfigScreen() override;

    /** Rebuilds the screen for the device (null: nothing configurable). */
    void VsetDevice (VBaseDevice* device);
    /** Shows the device's current choices in the choosers. */
    void VrefreshPropertyBoxes();
    /** Removes the template components and forgets the templates and the choice. */
    void VclearTemplateSection();
    /** Imports the chosen template into the device. */
    void VapplySelectedTemplate();

    VDesignTemplateSection& VgetTemplateSection() noexcept   { return templates; }
    VStringComboBox& VgetSlotChooser (int slot)              { return slotChoosers[(size_t) juce::jlimit (0, numSlotChoosers - 1, slot)]; }
    VStringComboBox& VgetDanteChooser() noexcept             { return danteChooser; }
    VStringComboBox& VgetSchedulerChooser() noexcept         { return schedulerChooser; }
    VStringComboBox& VgetControllerChooser() noexcept        { return controllerChooser; }
    const Section& VgetTemplateLayout() const noexcept       { return templateLayout; }
    const Section& VgetCardLayout() const noexcept           { return cardLayout; }
    const Section& VgetDanteLayout() const noexcept          { return danteLayout; }
    const Section& VgetSystemLayout() const noexcept         { return systemLayout; }
    int VgetSlotCount() const noexcept                       { return slotCount; }
    int VgetSamplingRateIndex() const noexcept               { return rateIndex; }

    void VpropertyInputBoxValueChanged (int propertyID, const juce::var& value) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void vattach (VStringComboBox& chooser, bool shown);

    VBaseDevice* device = nullptr;
    const VMarwenDeviceDefinition* definition = nullptr;
    int rateIndex = 0;
    int slotCount = 0;
    Section templateLayout, cardLayout, danteLayout, systemLayout;

    juce::Label introduction, schedulerText, controllerText;
    std::array<VStringComboBox, numSlotChoosers> slotChoosers;
    VStringComboBox danteChooser, schedulerChooser, controllerChooser;
    VDesignTemplateSection templates;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDeviceCardConfigScreen)
};

//==============================================================================
/**
    The device option configuration dialog, 750 x 760: the screen in a vertically
    scrolling window and Ok, which imports the chosen template and ends the dialog
    with 0. One instance.
*/
class VDeviceCardConfigDialog : public VDialogShell<>,
                                public VDialogInstance<VDeviceCardConfigDialog, VDialogSlot::deviceOptionConfig>
{
public:
    VDeviceCardConfigDialog();
    ~VDeviceCardConfigDialog() override;

    /** Rebuilds the screen for the device. */
    void VsetDevice (VBaseDevice* device);

    VDeviceCardConfigScreen* VgetScreen() const noexcept     { return screen.get(); }
    VScrollWindow* VgetScrollWindow() const noexcept         { return scrollWindow.get(); }
    juce::Button& VgetOkButton() noexcept                    { return okButton; }

    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    std::unique_ptr<VDeviceCardConfigScreen> screen;
    std::unique_ptr<VScrollWindow> scrollWindow;
    juce::TextButton okButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDeviceCardConfigDialog)
};
