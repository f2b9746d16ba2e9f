/*
 * Gives control-logic modules their block look, popup actions and property handling, and lets two
 * subclasses draw extra content on top. Painting goes through vpaintModule, which picks the body
 * colour from the model's class before the base draws the block; the subclasses call it first and
 * then add a caption and description, or a bar. Requests to edit, copy or delete are not carried
 * out here but passed to the listeners.
 */
#include "ui/views/modules/VGUICTLModuleComponent.h"

#include "control/logic/VCTLFeedbackModuleComponent.h"
#include "control/logic/VCTLIOModuleComponent.h"
#include "texts/VTextTables.h"
#include "ui/views/core/VViewMath.h"
#include "ui/widgets/VLookAndFeel.h"

namespace
{
enum CTLModuleTexts
{
    copyCaption = 87,
    deleteCaption = 89,
    logicCaption = 331,
    numericCaption = 133,
    binaryCaption = 137
};
} // namespace

VGUICTLModuleComponent::VGUICTLModuleComponent (VComponent* model) : VGUIModuleConnectivityComponent (model)
{
    baseMinimumWidth = 100;
    baseMinimumHeight = 50;
    minimumWidth = 100;
    maximumWidth = 300;
    minimumHeight = 50;
    maximumHeight = 400;
}

void VGUICTLModuleComponent::VobjectInitialize()
{
    VGUIModuleConnectivityComponent::VobjectInitialize();
    VsetLabelColour (juce::Colour (0xffffffff));
    borderColour = juce::Colour (0xff000000);
    bodyFillColour = juce::Colour (moduleBodyColour);
}

bool VGUICTLModuleComponent::VisDeleteAllowed() { return true; }
bool VGUICTLModuleComponent::VisCopyAllowed()   { return true; }

//==============================================================================
bool VGUICTLModuleComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    // Without a model, or when the base refuses the value, no listener is asked about an editor
    // and the result is false.
    if (VgetModelObject() == nullptr || ! VGUIModuleConnectivityComponent::VupdateObjectProperty (propertyNumber, value))
        return false;

    if (propertyNumber >= 10 && propertyNumber <= 12)
    {
        // Starts false, so with no listener, or none that agrees, no edit request goes out. The
        // listeners share the flag by reference, so the last one to write it decides.
        bool canOpen = false;
        vcallListeners ([this, &canOpen] (VGUIComponentListener& l) { l.VguiComponentEditorOpenQueryHandler (this, canOpen); });
        if (canOpen)
            vcallListeners ([this] (VGUIComponentListener& l) { l.VguiComponentEditRequestHandler (this); });
    }
    // True means the property was taken, whether or not an editor was asked for.
    return true;
}

bool VGUICTLModuleComponent::VaddPopupMenuItems (juce::PopupMenu& menu)
{
    // Outside super user mode the menu is left as it is, yet the result is still true.
    if (VgetSuperUserMode())
    {
        menu.addSeparator();
        menu.addItem (copyItem, VUtility::VgetCaptionText (copyCaption), VisCopyAllowed());
        menu.addItem (deleteItem, VUtility::VgetCaptionText (deleteCaption), true);
    }
    return true;
}

void VGUICTLModuleComponent::VperformPopupAction (int actionID)
{
    switch (actionID)
    {
        // Neither this call nor the copy below names this module; the listeners are asked to act
        // on the selection.
        case deleteItem: vcallListeners ([] (VGUIComponentListener& l) { l.VdeleteSelection(); }); return;
        case copyItem:   vcallListeners ([] (VGUIComponentListener& l) { l.VcopySelection(); }); return;
        default:         VGUIModuleConnectivityComponent::VperformPopupAction (actionID); return;
    }
}

//==============================================================================
juce::Colour VGUICTLModuleComponent::VgetBodyColourFor (const VComponent* model, juce::Colour current)
{
    // The most derived kinds first: IO and feedback modules are control-logic modules too.
    if (dynamic_cast<const VCTLIOModuleComponent*> (model) != nullptr)
        return VViewMath::VwithAlpha (juce::Colour (ioBodyColour), ioBodyAlpha);
    if (dynamic_cast<const VCTLFeedbackModuleComponent*> (model) != nullptr)
        return juce::Colour (feedbackBodyColour);
    if (dynamic_cast<const VCTLModuleComponent*> (model) != nullptr)
        return juce::Colour (moduleBodyColour);
    // Reached for another kind and for no model, since dynamic_cast of null gives null; the
    // caller's colour then stays.
    return current;
}

void VGUICTLModuleComponent::vpaintModule (juce::Graphics& g)
{
    // Chosen again at each paint, so the colour set at initialisation lasts only for a model of
    // none of the known kinds.
    bodyFillColour = VgetBodyColourFor (VgetModelObject(), bodyFillColour);
    // The qualified call bypasses virtual dispatch; a plain paint call would come back here
    // through the override and recurse without end.
    VGUIModuleConnectivityComponent::paint (g);
}

void VGUICTLModuleComponent::paint (juce::Graphics& g)
{
    vpaintModule (g);
}

//==============================================================================
juce::String VGUICTLIOModuleComponent::VgetKindCaption() const
{
    auto* model = VgetModelObject();
    if (dynamic_cast<VCTLLogicIOModuleComponent*> (model) != nullptr)
        return VUtility::VgetCaptionText (logicCaption);
    if (dynamic_cast<VCTLNumericIOModuleComponent*> (model) != nullptr)
        return VUtility::VgetCaptionText (numericCaption);
    if (dynamic_cast<VCTLBinaryIOModuleComponent*> (model) != nullptr)
        return VUtility::VgetCaptionText (binaryCaption);
    return {};
}

juce::String VGUICTLIOModuleComponent::VgetParameterDescription() const
{
    auto* module = dynamic_cast<VCTLModuleComponent*> (VgetModelObject());
    // The cast is to the general module class, so the description does not depend on the kinds
    // told apart in the caption.
    return module != nullptr ? module->VgetReferenceDescription() : juce::String();
}

void VGUICTLIOModuleComponent::paint (juce::Graphics& g)
{
    vpaintModule (g);

    const auto size = vgetPaintSize();
    g.setColour (juce::Colour (0xffffffff));
    g.setFont (gUIFontHeight15);
    g.drawFittedText (VgetKindCaption(), 0, 20, size.x, 15, juce::Justification::centred, 1);

    if (dynamic_cast<VCTLModuleComponent*> (VgetModelObject()) != nullptr)
    {
        g.setColour (juce::Colour (0xffd3d3d3));
        g.setFont (gUIFontHeight12);
        // With a paint height of 50 the description has 50 - 30 = 20 pixels for up to three lines.
        g.drawFittedText (VgetParameterDescription(), 0, 30, size.x, size.y - 30, juce::Justification::centred, 3);
    }
}

//==============================================================================
void VGUICTLFeedbackModuleComponent::paint (juce::Graphics& g)
{
    vpaintModule (g);
    const auto size = vgetPaintSize();
    g.setColour (juce::Colour (0xff808080));
    // In a 100 x 50 block the line runs at x = 50 from y = 20 to 47 and, being 10 thick, covers x
    // from 45 to 55.
    g.drawLine ((float) size.x / 2.0f, 20.0f, (float) size.x / 2.0f, (float) (size.y - 3), 10.0f);
}
