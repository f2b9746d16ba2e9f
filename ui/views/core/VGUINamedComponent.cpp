/*
 * Paints in stages down a running paint cursor: the sizable body first, then a small icon, the
 * name bar or a tall icon. The stages that use up height move the cursor on, so a subclass can
 * continue below them. Name and font size are read from the model at each paint, so a renamed
 * model needs only a repaint.
 */
#include "ui/views/core/VGUINamedComponent.h"

#include "core/VLog.h"
#include "model/connectivity/VNamedComponent.h"

namespace
{
// The limit is inclusive: an icon 15 high is drawn above the name, one 16 high below it.
constexpr int namedIconTopLimit = 15;
constexpr int namedBarHeight = 15;
} // namespace

VGUINamedComponent::VGUINamedComponent (VComponent* modelObject)
    : VGUISizableComponent (modelObject)
{
}

VGUINamedComponent::~VGUINamedComponent() = default;

juce::String VGUINamedComponent::VgetComponentName()
{
    if (auto* named = dynamic_cast<VNamedComponent*> (VgetModelObject()))
        return named->VgetName();
    VUtility::VlogMessage (1, "VGUINamedComponent::VgetComponentName : Null data model");
    return {};
}

void VGUINamedComponent::vdrawIcon (juce::Graphics& g, int top, int viewWidth) const
{
    const auto& icon = VgetIconImage();
    const int iconWidth = VgetIconWidth(), iconHeight = VgetIconHeight();
    if (! icon.isValid() || iconWidth <= 0)
        return;

    if (iconWidth + 2 < viewWidth)
    {
        g.drawImageAt (icon, (viewWidth - iconWidth) / 2, top);
        return;
    }

    const int scaledWidth = viewWidth - 2;
    // Multiplies before dividing, because this is integer arithmetic: a 60 x 30 icon in a view 42
    // wide becomes 40 wide and 30 * 40 / 60 = 20 high, whereas 30 / 60 first would give 0.
    const int scaledHeight = iconHeight * scaledWidth / iconWidth;
    if (scaledWidth > 0 && scaledHeight > 0)
        g.drawImage (icon, 1, top, scaledWidth, scaledHeight, 0, 0, iconWidth, iconHeight);
}

void VGUINamedComponent::paint (juce::Graphics& g)
{
    VGUISizableComponent::paint (g);

    auto* named = dynamic_cast<VNamedComponent*> (VgetModelObject());
    if (named == nullptr)
        return;

    const auto size = vgetPaintSize();
    const int w = size.x, h = size.y;
    const bool hasIcon = VgetIconImage().isValid() && VgetIconWidth() > 0;

    if (! VisMoving() && hasIcon && VgetIconHeight() <= namedIconTopLimit)
    {
        vdrawIcon (g, 3, w);
        paintCursor += VgetIconHeight() + 3;
    }
    else
    {
        paintCursor += 2;
    }

    juce::Rectangle<int> bar;
    switch (namePosition)
    {
        case nameBarTop:   bar = { 3, paintCursor, w - 6, namedBarHeight }; break;
        case nameBarLeft:  bar = { 3, 3, namedBarHeight, h - 6 }; break;
        case nameBarRight: bar = { w - 18, 3, namedBarHeight, h - 6 }; break;
        default: break;
    }

    // The bar stays empty for noNameBar and for an unknown position; then no name is drawn and the
    // cursor stays.
    if (! bar.isEmpty())
    {
        g.setColour (componentColour);
        g.fillRoundedRectangle (bar.toFloat(), 5.0f);
        g.setColour (textColour);
        g.setFont ((float) named->VgetFontSize());
        g.drawFittedText (named->VgetName(), bar, juce::Justification::centred, 1);
        // Side bars take no height, so only the top bar moves the cursor.
        if (namePosition == nameBarTop)
            paintCursor += namedBarHeight;
    }

    if (! VisMoving() && hasIcon && VgetIconHeight() > namedIconTopLimit)
    {
        vdrawIcon (g, 18, w);
        paintCursor += VgetIconHeight() + 3;
    }
}
