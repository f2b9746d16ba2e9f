// A drawing element as a control-panel page stores it: the `COMPONENT` element read
// as a rectangle, an ellipse, a line, a label, a picture, a page button and a web
// browser (thicknesses, line types, texts, picture names and bytes in base-64 text,
// flags). Each is given what the page, the views and the exports ask of it (its
// label text expanded for a cell, its picture registered, its drawing and web
// entries written), then saved, and the saved text loaded again must save the same
// bytes.
#include "fuzz/VFuzzTarget.h"

#include "compiler/data/VBorelinePanelImageConfig.h"
#include "control/panel/VDrawingComponent.h"
#include "control/panel/VDrawingImageComponent.h"
#include "control/panel/VDrawingLabelComponent.h"
#include "control/panel/VDrawingPageButtonComponent.h"
#include "control/panel/VDrawingWebBrowserComponent.h"
#include "export/dxf/VDXFExportState.h"
#include "model/connectivity/VSizableComponentWebPageMap.h"
#include "model/object/VObjectPropertyTable.h"

namespace
{
juce::MemoryBlock savedDrawing (VDrawingComponent& element)
{
    juce::MemoryOutputStream out;
    VFUZZ_CHECK (element.VsaveXML (out, 0, nullptr, nullptr));
    return out.getMemoryBlock();
}

void useDrawing (VDrawingComponent& element, int32_t cell)
{
    juce::MemoryOutputStream html, script, dxf;
    VWebPageMap pages;
    int32_t page = 1, index = 0;
    element.VgenerateWebFiles (&html, &script, &pages, &page, &index);
    int handle = 1000;
    element.VgenerateDXF (dxf, { 50, 900 }, {}, &handle);
    // The export's picture list points at the element's bytes: empty it before they go.
    VDXFExportState::VgetInstance().VclearImageDefinitions();

    VObjectPropertyTable table;
    element.VfillObjectProperties (table, true, true);

    if (auto* label = dynamic_cast<VDrawingLabelComponent*> (&element))
    {
        const juce::StringArray names { "In", "", "Out" };
        for (int32_t count : { 10, 15, 31, 12 })
            label->VexpandDynamicLabelText (count, cell, cell, &names, nullptr);
        label->VexpandDynamicLabelText (10, -cell, 1 << 30, nullptr, &names);
    }
    if (auto* picture = dynamic_cast<VPanelImageElement*> (&element))
    {
        VBorelinePanelImageConfig images;
        int32_t warning = 0;
        juce::String report;
        VFUZZ_CHECK (picture->VregisterPanelImage (images, warning, report));
    }
}

template <class Element>
void roundTripDrawing (const juce::XmlElement& xml, int32_t cell)
{
    Element element;
    element.VobjectInitialize();
    if (! element.VloadXML (xml))
        return;
    const auto saved = savedDrawing (element);
    auto again = VFuzzTargets::VparseElement (static_cast<const uint8_t*> (saved.getData()), saved.getSize());
    VFUZZ_CHECK (again != nullptr);

    Element reloaded;
    reloaded.VobjectInitialize();
    VFUZZ_CHECK (reloaded.VloadXML (*again));
    VFUZZ_CHECK (savedDrawing (reloaded) == saved);
    useDrawing (reloaded, cell);
}
} // namespace

VFUZZ_TARGET (panel_drawing) (const uint8_t* data, size_t size)
{
    auto element = VFuzzTargets::VparseElement (data, size);
    if (element == nullptr)
        return 0;
    const int32_t cell = (int32_t) (size % 40);
    roundTripDrawing<VDrawingRectangleComponent> (*element, cell);
    roundTripDrawing<VDrawingEllipseComponent> (*element, cell);
    roundTripDrawing<VDrawingLineComponent> (*element, cell);
    roundTripDrawing<VDrawingLabelComponent> (*element, cell);
    roundTripDrawing<VDrawingImageComponent> (*element, cell);
    roundTripDrawing<VDrawingPageButtonComponent> (*element, cell);
    roundTripDrawing<VDrawingWebBrowserComponent> (*element, cell);
    return 0;
}
