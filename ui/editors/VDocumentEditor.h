#pragma once

#include "ui/dialogs/VModalDialogResultListener.h"
#include "ui/editors/VBaseEditor.h"

class VDocumentContainer;

/**
    The editor of a document container (the project's system view, DSP and control
    schematics): a title block of 300 by 200 pixels in its bottom-right corner with
    the document's and the project's texts, the document data dialog (double-click
    on the block, or property 159), and a document that grows when objects are moved
    towards its edge.

    Registered as modal-dialog listener only while its dialog is open. Message
    thread only.
*/
class VDocumentEditor : public VBaseEditor,
                        public VModalDialogResultListener
{
public:
    explicit VDocumentEditor (VBaseContainer* container);
    ~VDocumentEditor() override;

    //==============================================================================
    /** The base editor's properties, then property 159 (a button, "Document Details"). */
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    /** The container first (a change it takes repaints, true); else 159 opens the
        document data dialog (false); other properties answer false. */
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;
    /** The base editor's, then a document of a project grows to its content. */
    void VendMoveSelection() override;

    /** The base editor's, except that an editor made for an export keeps its
        property table to itself: it is deleted right after its snapshot, and the
        shared property panel must not be left showing what it published. */
    bool VinstantiateContainerGUIComponent() override;

    void VmodalDialogResultCallback (int dialogID, int result) override;

    void paint (juce::Graphics& g) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;

    bool VgetDocumentBlock() const noexcept         { return documentBlock; }
    void VsetDocumentBlock (bool shown);

    /** Set on an editor made off screen to draw a drawing into an image file. */
    bool VgetExportFlag() const noexcept            { return exportFlag; }
    void VsetExportFlag (bool exporting) noexcept   { exportFlag = exporting; }

    static constexpr int titleBlockWidth = 300;
    static constexpr int titleBlockHeight = 200;
    static constexpr int documentDetailsProperty = 159;
    static constexpr int documentDataDialogID = 1;

private:
    VDocumentContainer* documentContainer() const;
    void openDocumentDataDialog();
    void paintTitleBlock (juce::Graphics& g);

    bool documentBlock = true;
    bool exportFlag = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDocumentEditor)
};
