#pragma once

#include "ui/dialogs/VDialogShell.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/editors/VDocumentDataDialogFace.h"

#include <memory>

class VConsoleDocumentDataScreen;
class VScrollWindow;

/**
    The project information window: the document data screen in a scroll window,
    Ok (writes the changed texts back, ends with 1) and Cancel (drops them, ends
    with 0). It is the document data dialog that the document editors launch once
    installed with `VDocumentDataDialogFace::Vinstall`; it takes itself out again
    when deleted. One instance; the models are not owned. Message thread only.
*/
class VConsoleDocumentDataDialog : public VDialogShell<>,
                                   public VDocumentDataDialogFace,
                                   public VDialogInstance<VConsoleDocumentDataDialog, VDialogSlot::documentData>
{
public:
    static constexpr int dialogID = 6;

    VConsoleDocumentDataDialog();
    ~VConsoleDocumentDataDialog() override;

    void VsetDocument (VProjectContainer* project, VDocumentContainer* document) override;
    juce::Component* VgetDialogComponent() override   { return this; }

    VConsoleDocumentDataScreen& VgetScreen() noexcept   { return *screen; }
    VScrollWindow& VgetScrollWindow() noexcept          { return *scrollWindow; }
    juce::Button& VgetOkButton() noexcept               { return okButton; }
    juce::Button& VgetCancelButton() noexcept           { return cancelButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    juce::TextButton okButton, cancelButton;
    VProjectContainer* project = nullptr;
    VDocumentContainer* document = nullptr;
    std::unique_ptr<VScrollWindow> scrollWindow;
    std::unique_ptr<VConsoleDocumentDataScreen> screen;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsoleDocumentDataDialog)
};
