#pragma once

#include "ui/views/drawing/VGUIDrawingComponent.h"

#include <memory>

#include "ui/widgets/VClickableLabel.h"

/**
    A text label (type 501304): the model's label text in the text colour on the
    component colour, centred, in the model's font size. The label ignores clicks,
    so they reach the view; a double click in an editor opens its text editor, and
    the edited text is written to the model as its label text (property 33).
    Inset by 2 pixels when the border colour is not transparent, so the border
    stays visible. Message thread only.
*/
class VGUIDrawingLabelComponent : public VGUIDrawingInactiveComponent,
                                  public juce::Label::Listener
{
public:
    explicit VGUIDrawingLabelComponent (VComponent* model);
    ~VGUIDrawingLabelComponent() override;

    void VobtainDataFromModel() override;
    void VeditMouseDoubleClick (const juce::MouseEvent& event) override;

    juce::Label& VgetTextLabel() noexcept { return *textLabel; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    void labelTextChanged (juce::Label* label) override;
    void editorHidden (juce::Label* label, juce::TextEditor& editor) override;

private:
    std::unique_ptr<VClickableLabel> textLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIDrawingLabelComponent)
};
