#pragma once

#include "model/containers/VUndoableContainer.h"

/**
    An undoable container that is a document: the project, the DSP schematic and
    the control schematic. It adds a title block (`DOC_TITLE`, `DOC_NUMBER`,
    `DOC_DATE`) and a drawing area that grows with its content: never smaller than
    the minimum drawing size (700 by 700 to start with), and 300 beyond the
    rightmost and 200 beyond the lowest child. A load keeps the size the drawing was
    saved with when that size holds every child, at least the minimum, with the
    300 by 200 title block in its bottom-right corner clear of them; only a drawing
    that does not is fitted. Message thread only.
*/
class VDocumentContainer : public VUndoableContainer
{
public:
    VDocumentContainer();
    ~VDocumentContainer() override;

    //==============================================================================
    void VaddChild (VBaseObject* child) override;
    void VremoveChild (VBaseObject* child) override;

    /** Fits the container size to the children's extent (see the class comment).
        While the container loads its children, or a bulk change of it runs, the fit
        waits for the end. */
    void VupdateDrawingSize();
    /** Raises the minimum drawing size, then fits as `VupdateDrawingSize` does. */
    void VextendDrawingSize (int minWidth, int minHeight);

    /** The base load, with at most one fit at its end in place of one per child
        added (each of which walked every child): none when the size loaded holds the
        children (see the class comment). */
    bool VloadContainerXML (const juce::XmlElement& element) override;
    /** The base copy, with one fit of the target at its end in place of one per child
        added (each of which walked every child: a copy grew with the square of its
        size). The target's size ends as a fit after every add would leave it. */
    bool VcloneChildrenTo (VBaseContainer* target) override;

    /** A bulk change of the document: adding and removing children inside it fit the
        drawing area once, when the outermost scope ends, in place of once per child. */
    using DeferredFit = BulkChange;

    //==============================================================================
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** The component's attributes, then each non-empty `DOC_*` text, escaped. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;
    /** Only the three title rows 156 to 158 (read-only unless editing is allowed). */
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;

    bool VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                 int* handleCounter, uint32_t colour) override;

    //==============================================================================
    const juce::String& VgetDocTitle() const noexcept   { return docTitle; }
    const juce::String& VgetDocNumber() const noexcept  { return docNumber; }
    const juce::String& VgetDocDate() const noexcept    { return docDate; }
    void VsetDocTitle (const juce::String& text)        { docTitle = text; }
    void VsetDocNumber (const juce::String& text)       { docNumber = text; }
    void VsetDocDate (const juce::String& text)         { docDate = text; }

    int VgetMinDrawingWidth() const noexcept            { return minDrawingWidth; }
    int VgetMinDrawingHeight() const noexcept           { return minDrawingHeight; }

    //==============================================================================
    /** The texts of the owning project that the title block shows. */
    struct ProjectTexts
    {
        juce::String companyName, companyAddress, author;
    };

    /** One text of the drawing frame: its box, text height and alignment code. */
    struct FrameText
    {
        juce::String text;
        juce::Rectangle<int> box;
        int textHeight = 0;
        int alignment = 0;
    };

    /** The drawing frame in drawing coordinates: the outline of the whole area,
        the title block with its rule lines, its captions and, for a document of a
        project, the project's and the document's texts. */
    struct DrawingFrame
    {
        juce::Rectangle<int> outline;
        juce::Rectangle<int> titleBlock;
        juce::Array<juce::Line<int>> lines;
        juce::Array<FrameText> texts;
    };

    /** The frame for a drawing offset (x, y) and container size W by H: the outline
        W by H at (x, y + H), the 300 by 200 title block at (x + W - 300, y + 200).
        Without project texts the frame carries the captions only. */
    DrawingFrame VgetDrawingFrame (juce::Point<int> offset, const ProjectTexts* project) const;

protected:
    /** The fit the children added or removed during the bulk change left waiting. */
    void vbulkChangeEnded() override;

private:
    /** True when the drawing, at its size, is at least the minimum and holds every
        child within its area with none under the title block. */
    bool vholdsItsChildren() const;
    /** Writes the frame through the DXF entity writers. */
    bool vwriteDrawingFrame (juce::OutputStream& stream, const DrawingFrame& frame, int* handleCounter);

    juce::String docTitle, docNumber, docDate;
    int minDrawingWidth = 700;
    int minDrawingHeight = 700;
    bool loadingChildren = false, fitPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDocumentContainer)
};

/**
    What a document's drawing frame reads of the project that holds it: the project
    container implements it, and a document finds it up its parent chain with
    `VComponent::VgetProjectContainer<VDocumentProject>()`. Message thread only.
*/
class VDocumentProject
{
public:
    virtual ~VDocumentProject() = default;

    /** The company, address and author the title blocks of the project's drawings show. */
    virtual VDocumentContainer::ProjectTexts VgetProjectTexts() const = 0;
    /** The project's name, shown in place of an empty company name. */
    virtual juce::String VgetProjectName() const = 0;
};
