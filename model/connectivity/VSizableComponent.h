#pragma once

#include "model/object/VComponent.h"

/**
    A model component that occupies a rectangle inside its parent container: a
    position, a size, three colour names (component, border, text) and a caption
    font size. Modules, devices, system components, panel controls, drawing
    elements and the containers themselves derive from it.

    Views read position, size and colours and write back what the user drags; the
    property display edits rows 3 to 9 and 22. Colours are colour names; "DEFAULT"
    typed as a colour restores that field's default. Message thread only.
*/
class VSizableComponent : public VComponent
{
public:
    static const juce::String defaultComponentColour;  ///< "black"
    static const juce::String defaultBorderColour;     ///< "darkslategrey"
    static const juce::String defaultTextColour;       ///< "white"
    static constexpr int32_t defaultFontSize = 15;
    static constexpr int32_t minimumSize = 10;
    static constexpr int32_t maximumSize = 3000;

    VSizableComponent();
    ~VSizableComponent() override;

    //==============================================================================
    /** Position 0,0, size 10 x 10, the default colours, font size 15, no flags. */
    void VobjectInitialize() override;
    /** The component part, then position, size, colours, font size and flags. */
    void VobjectClone (VBaseObject* target, bool deep) override;
    /** Suspends the undo of an undoable container while it reads its attributes and
        its children, and resumes it whatever the result. */
    bool VloadXML (const juce::XmlElement& element) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** The attributes, ">" and, for a container, its children. */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    /** `X`, `Y`, `WIDTH`, `HEIGHT` when not 0, the colours when not empty (escaped),
        `F_SIZE` when not 15, and the container size of a container. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    /** Rows 3 to 6 snap to multiples of 10 and stay inside the parent container; 7 to 9
        take colour names; 22 the font size. False when refused or not a row of ours. */
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;

    /** Sends a change message to the views; the parent is not told. */
    void VnotifyChange() override;
    /** The parent object when it is a component. */
    VComponent* VgetParentComponent() override;

    /** Draws the block in black; a page container then stores its origin as the
        drawing origin of the export and draws its children by display order. */
    bool VgenerateDXF (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                       int* handleCounter) override;
    /** The block at (origin x + x, origin y - y): a fill chosen by the kind of
        component and an outline in the border colour; the colour argument is not
        used. Page containers draw nothing. False when a write fails. */
    bool VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                 int* handleCounter, uint32_t colour) override;

    //==============================================================================
    /** Writes the common fields of the object's entry in a web panel page script:
        position (y shifted by 30 for the page title), size, font size and the three
        colour names (escaped for a JavaScript string). The HTML stream and the further
        arguments belong to subclasses. False (logged) when a stream is missing or the
        component has no definition; false when the script stream refuses the write. */
    virtual bool VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script,
                                    void* contextA, void* contextB, void* contextC);
    /** Writes the object's entries of the web server's parameter configuration; the
        sizable base has none. */
    virtual bool VgenerateWebServerConfig (juce::OutputStream& stream, void* contextA, void* contextB);

    //==============================================================================
    int32_t VgetX() const noexcept                          { return x; }
    int32_t VgetY() const noexcept                          { return y; }
    int32_t VgetWidth() const noexcept                      { return width; }
    int32_t VgetHeight() const noexcept                     { return height; }
    juce::Rectangle<int> VgetBounds() const noexcept        { return { x, y, width, height }; }
    /** Stores the position without any check. */
    void VsetPosition (int32_t newX, int32_t newY) noexcept { x = newX; y = newY; }
    void VsetSize (int32_t newWidth, int32_t newHeight) noexcept { width = newWidth; height = newHeight; }

    void VgetColours (juce::String& component, juce::String& border, juce::String& text) const;
    const juce::String& VgetComponentColour() const noexcept { return componentColour; }
    const juce::String& VgetBorderColour() const noexcept   { return borderColour; }
    const juce::String& VgetTextColour() const noexcept     { return textColour; }
    void VsetColours (const juce::String& component, const juce::String& border, const juce::String& text);

    int32_t VgetFontSize() const noexcept                   { return fontSize; }
    void VsetFontSize (int32_t size) noexcept               { fontSize = size; }

    /** Kind flags set by subclasses after the sizable initialisation; not saved. */
    uint32_t VgetFlags() const noexcept                     { return flags; }
    void VsetFlags (uint32_t newFlags) noexcept             { flags = newFlags; }

    /** Whether the component is a container whose children form one drawing page. */
    bool VisDrawingPage() const;

protected:
    /** The fill of the block in a DXF drawing (RGB); containers 0xC0C0C0, every
        other component 0x808080. Module and card classes choose their own. */
    virtual uint32_t vgetDXFFillColour() const;
    /** Writes a caption over the filled block, with the block's corner at (x0, y0);
        none by default (option-card modules caption their slot). */
    virtual bool vwriteDXFCaption (juce::OutputStream& stream, int32_t& handleCounter, int32_t x0, int32_t y0) const;
    /** Whether the component draws no block of its own (page containers; drawing
        elements draw their own shapes). */
    virtual bool vdrawsNoDXFBlock() const;

private:
    bool vupdatePosition (bool horizontal, int value);
    bool vupdateSize (bool horizontal, int value);

    int32_t x = 0, y = 0, width = 0, height = 0;
    juce::String componentColour, textColour, borderColour;
    int32_t fontSize = 0;
    uint32_t flags = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VSizableComponent)
};
