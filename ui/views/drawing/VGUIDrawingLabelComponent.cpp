/*
 * Keeps a child label in step with a label model: a refresh copies text, colours and font into the
 * child, and an edit made there goes back to the model. A double click opens the child's editor
 * and raises the child; the end of the edit lowers it again. The view draws body and border
 * itself, beneath the child.
 */
#include "ui/views/drawing/VGUIDrawingLabelComponent.h"

#include "control/panel/VDrawingLabelComponent.h"
#include "ui/widgets/VClickableLabel.h"

namespace
{
constexpr int labelTextProperty = 33;
} // namespace

VGUIDrawingLabelComponent::VGUIDrawingLabelComponent (VComponent* model)
    : VGUIDrawingInactiveComponent (model), textLabel (std::make_unique<VClickableLabel>())
{
    textLabel->setInterceptsMouseClicks (false, false);
    textLabel->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xffffffff));
    textLabel->setColour (juce::Label::textWhenEditingColourId, juce::Colour (0xff000000));
    textLabel->addListener (this);
    addAndMakeVisible (*textLabel);
}

VGUIDrawingLabelComponent::~VGUIDrawingLabelComponent()
{
    // The view is unhooked before the label goes, so the label cannot call back into it while
    // being destroyed.
    textLabel->removeListener (this);
    textLabel.reset();
}

void VGUIDrawingLabelComponent::VobtainDataFromModel()
{
    VGUIDrawingInactiveComponent::VobtainDataFromModel();
    auto* label = dynamic_cast<VDrawingLabelComponent*> (VgetModelObject());
    if (label == nullptr)
        return;
    // Set silently: a notification would run labelTextChanged and write the model's own text back
    // to it.
    textLabel->setText (label->VgetLabelText(), juce::dontSendNotification);
    textLabel->setColour (juce::Label::backgroundColourId, VgetComponentColour());
    textLabel->setColour (juce::Label::textColourId, VgetTextColour());
    textLabel->setFont (juce::Font ((float) label->VgetFontSize(), juce::Font::plain));
    textLabel->setJustificationType (juce::Justification::centred);
}

void VGUIDrawingLabelComponent::VeditMouseDoubleClick (const juce::MouseEvent&)
{
    textLabel->showEditor();
    textLabel->toFront (true);
}

void VGUIDrawingLabelComponent::editorHidden (juce::Label*, juce::TextEditor&)
{
    textLabel->toBack();
}

void VGUIDrawingLabelComponent::labelTextChanged (juce::Label* label)
{
    if (auto* model = dynamic_cast<VDrawingLabelComponent*> (VgetModelObject()))
        model->VupdateObjectProperty (labelTextProperty, label->getText());
}

void VGUIDrawingLabelComponent::resized()
{
    VGUIDrawingInactiveComponent::resized();
    const auto border = VgetBorderColour().getARGB();
    // The whole ARGB value is compared, so only these two transparent colours give the label the
    // full area. With another border colour a 100 x 40 view gives it 96 x 36 at (2, 2).
    const bool noBorder = border == 0x00000000 || border == 0x00ffffff;
    if (noBorder)
        textLabel->setBounds (0, 0, getWidth(), getHeight());
    else
        textLabel->setBounds (2, 2, getWidth() - 4, getHeight() - 4);
}

void VGUIDrawingLabelComponent::paint (juce::Graphics& g)
{
    VsetBodyFillColour (VgetComponentColour());
    vpaintDrawingBase (g);
}
