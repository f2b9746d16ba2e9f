#pragma once

#include "ui/dialogs/VDialogShell.h"
#include "ui/dialogs/VDesignTemplateSection.h"
#include "ui/dialogs/VDialogRegistry.h"

#include <memory>

class VBaseDevice;
class VScrollWindow;

/**
    The template selection screen: a header naming the device, then the shared
    template section ("Blank Design" and the design templates of the device's model)
    laid out for this dialog. An empty tree and no buttons for a model without
    templates. The device is not owned. Message thread only.
*/
class VConsoleDesignTemplateSelectionScreen : public juce::Component,
                                              public juce::DragAndDropContainer
{
public:
    static constexpr int screenHeight = 250;

    explicit VConsoleDesignTemplateSelectionScreen (const juce::String& loaderBaseUrl = {},
                                                    std::shared_ptr<VNetworkClock> loaderClock = {});
    ~VConsoleDesignTemplateSelectionScreen() override;

    /** Rebuilds the screen for the device (null: header only, empty tree). */
    void VpopulateTemplateTree (VBaseDevice* device);
    /** Imports the chosen template into the device the screen was built for; true
        only when a design was imported. */
    bool VapplySelectedTemplate();

    VBaseDevice* VgetOwnerDevice() const noexcept      { return ownerDevice; }
    juce::Label& VgetHeader() noexcept                 { return header; }
    VDesignTemplateSection& VgetSection() noexcept     { return section; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    VBaseDevice* ownerDevice = nullptr;
    juce::Label header;
    VDesignTemplateSection section;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsoleDesignTemplateSelectionScreen)
};

//==============================================================================
/**
    The design template selection dialog, 730 x 330: the screen in a vertically
    scrolling window and Ok, which imports the chosen template and ends the dialog
    with -1. One instance; the openers hand it the device with `VrefreshTemplates`.
*/
class VConsoleDesignTemplateSelectionDialog : public VDialogShell<>,
                                              public VDialogInstance<VConsoleDesignTemplateSelectionDialog,
                                                                     VDialogSlot::designTemplateSelection>
{
public:
    VConsoleDesignTemplateSelectionDialog();
    ~VConsoleDesignTemplateSelectionDialog() override;

    /** Rebuilds the screen for the device and forgets the last import. */
    void VrefreshTemplates (VBaseDevice* device);
    /** True when the last Ok imported a design (false after a failure, "Blank
        Design", a close by the window's button or a refresh). */
    bool VdidImportDesign() const noexcept                           { return importedDesign; }

    VConsoleDesignTemplateSelectionScreen* VgetScreen() const noexcept { return screen.get(); }
    VScrollWindow* VgetScrollWindow() const noexcept                 { return scrollWindow.get(); }
    juce::Button& VgetOkButton() noexcept                            { return okButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    std::unique_ptr<VConsoleDesignTemplateSelectionScreen> screen;
    std::unique_ptr<VScrollWindow> scrollWindow;
    juce::TextButton okButton;
    bool importedDesign = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsoleDesignTemplateSelectionDialog)
};
