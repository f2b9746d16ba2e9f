/*
 * Draws a system cable in its model's colour and keeps a small text label beside the source end. A
 * refresh reads the model, computes a route if there is none, updates the path and then places the
 * label, which needs the route to choose its side. Selection and loop highlighting change the
 * stroke for a time and fall back on the stored cable colour. The label is owned here but shown as
 * a child of the editor's component.
 */
#include "ui/views/system/VGUISystemLink.h"

#include "core/VLog.h"
#include "model/system/VSystemLink.h"
#include "ui/views/core/VGUIEditorHost.h"

namespace
{
// Cap in pixels. At 5 pixels per character plus 8, a text of 209,714 characters is the first to
// exceed it.
constexpr juce::int64 maxLabelWidth = 1 << 20;
} // namespace

VGUISystemLink::VGUISystemLink (VComponent* model) : VGUILink (model)
{
    vsetCableColours (juce::Colour (defaultSystemCableColour));
}

VGUISystemLink::~VGUISystemLink()
{
    // A toolkit component leaves its parent when it is destroyed, so the editor's component keeps
    // no pointer to the label.
    label.reset();
}

VGUISystemNetworkLink::VGUISystemNetworkLink (VComponent* model) : VGUISystemLink (model)
{
    // Runs after the base constructor and so replaces both the default and the current colour set
    // there.
    vsetCableColours (juce::Colour (defaultNetworkCableColour));
}

VSystemLink* VGUISystemLink::vgetSystemLinkModel() const
{
    return dynamic_cast<VSystemLink*> (VgetModelObject());
}

void VGUISystemLink::vsetCableColours (juce::Colour colour)
{
    // Both are set together, so a model with an empty colour name later falls back on this same
    // colour.
    cableColour = defaultCableColour = colour;
    vapplyWireColour (colour);
}

void VGUISystemLink::vapplyWireColour (juce::Colour colour)
{
    // Leaves the thickness alone, so a reread of the model keeps a selected wire at its width.
    if (getStrokeFill().colour != colour)
        setStrokeFill (juce::FillType (colour));
    repaint();
}

void VGUISystemLink::vapplyWireStyle (juce::Colour colour, float thickness)
{
    // Repaints once at most, and not at all when colour and thickness already match.
    bool changed = false;
    if (getStrokeFill().colour != colour)
    {
        setStrokeFill (juce::FillType (colour));
        changed = true;
    }
    if (getStrokeType().getStrokeThickness() != thickness)
    {
        setStrokeThickness (thickness);
        changed = true;
    }
    if (changed)
        repaint();
}

//==============================================================================
void VGUISystemLink::VobjectInitialize()
{
    VGUILink::VobjectInitialize();
    vapplyWireColour (cableColour);
}

void VGUISystemLink::VobtainDataFromModel()
{
    VGUILink::VobtainDataFromModel();
    auto* cable = vgetSystemLinkModel();
    // Without a system link as model, the label text and colour stay as they were.
    if (cable == nullptr)
        return;

    labelText = cable->VgetLabel();
    // The model's colour has its own default; an empty name takes the view's.
    cableColour = cable->VgetCableColour().isEmpty() ? defaultCableColour : juce::Colour (cable->VgetDrawingColour());
    vapplyWireColour (cableColour);
}

void VGUISystemLink::VrefreshFromDataModel()
{
    VobtainDataFromModel();
    // A route that already exists is kept. The path update below needs the route, so this comes
    // first.
    if (VgetRouteShape() == routeNone)
        vcomputeRoute();
    VupdatePathPosition();
    // Needed although VupdatePathPosition above also places the label: that method is virtual, and
    // an override may leave the label out.
    vupdateCableLabel();
}

void VGUISystemLink::VupdatePathPosition()
{
    VGUILink::VupdatePathPosition();
    vupdateCableLabel();
}

void VGUISystemLink::vsetThumbVisible (bool visible)
{
    // The mark is compared before and after the base call, so the stroke changes when the base
    // really changed it. A wire that is not selected as a whole stays in its cable colour, 1 pixel
    // wide.
    const bool before = VisThumbVisible();
    VGUILink::vsetThumbVisible (visible);
    if (VisThumbVisible() == before)
        return;
    const bool whole = VisWholeLinkSelected();
    vapplyWireStyle (whole ? juce::Colour (selectedCableColour) : cableColour, whole ? 4.0f : 1.0f);
}

void VGUISystemLink::VsetHighlighted (bool on)
{
    highlighted = on;
    vapplyWireStyle (on ? juce::Colour (highlightCableColour) : cableColour, on ? 4.0f : 1.0f);
}

//==============================================================================
void VGUISystemLink::vupdateCableLabel()
{
    auto* host = dynamic_cast<VGUIEditorHost*> (VgetParentComponent());
    auto* editorComponent = host != nullptr ? host->VgetEditorComponent() : nullptr;
    if (editorComponent == nullptr)
    {
        VUtility::VlogMessage (1, "VGUISystemLink->vupdateCableLabel : Null container to show label");
        return;
    }

    if (labelText.isEmpty())
    {
        // Deleting the label takes it off whatever component holds it.
        label.reset();
        return;
    }

    if (label == nullptr)
    {
        label = std::make_unique<juce::Label> (juce::String(), juce::String());
        label->setColour (juce::Label::backgroundColourId, juce::Colour (labelBackgroundColour));
        label->setJustificationType (juce::Justification::left);
        label->setBorderSize (juce::BorderSize<int> (0, 4, 0, 0));
        label->setFont (juce::Font (labelFontHeight, juce::Font::plain));
    }

    // The current width is kept while the text is unchanged. A new label has an empty text, so it
    // differs from the non-empty labelText and gets its width below: "ID:12" gives 5 x 5 + 8 = 33.
    int width = label->getWidth();
    if (label->getText() != labelText)
    {
        label->setText (labelText, juce::dontSendNotification);
        // A text from a file may be long; the width stays an int far from overflow.
        width = (int) juce::jmin<juce::int64> (5 * (juce::int64) labelText.length() + 8, maxLabelWidth);
    }

    // Adding the label to another component takes it off its former parent, so a changed editor
    // needs no separate removal.
    if (label->getParentComponent() != editorComponent)
    {
        label->setVisible (true);
        editorComponent->addAndMakeVisible (*label);
    }

    const auto source = VgetSourcePosition();
    // A first bend straight above or below the source counts as leftwards. With the source at x =
    // 100 and a width of 33, the label starts at 64 on the left or 103 on the right; with the
    // source at x = 20, the left position -16 becomes 0. A wire without bends has it on the right.
    const bool leftwards = VgetRoutePointCount() >= 1 && VgetRoutePoint (0).x <= source.x;
    const int x = leftwards ? source.x - width - 3 : source.x + 3;
    label->setBounds (juce::jmax (0, x), source.y, width, labelHeight);
}
