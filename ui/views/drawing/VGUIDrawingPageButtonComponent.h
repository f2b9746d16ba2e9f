#pragma once

#include "ui/views/drawing/VGUIDrawingComponent.h"
#include "ui/views/drawing/VGUIDrawingPageButtonListener.h"

/**
    A page button (type 501307): a text button (the model's name, or its target
    page's name when the name is empty, on the component colour) or a picture button
    (its picture, no body). In a control display a press marks it with a red frame
    and the following release, wherever the mouse is then, asks every listener (the
    newest first) for the target page. In an editor it is edited like every drawing
    item and reaches no listener.

    Listeners are not owned: the control display adds itself when it takes the view
    and removes itself before it lets the view go. Message thread only.
*/
class VGUIDrawingPageButtonComponent : public VGUIDrawingComponent
{
public:
    explicit VGUIDrawingPageButtonComponent (VComponent* model);

    void VobjectInitialize() override;
    void VobtainDataFromModel() override;
    void vcontrolMouseDown (const juce::MouseEvent& event) override;
    void vcontrolMouseUp (const juce::MouseEvent& event) override;

    /** Null and listeners already present are ignored. */
    void VaddPageButtonListener (VGUIDrawingPageButtonListener* listener);
    void VremovePageButtonListener (VGUIDrawingPageButtonListener* listener);
    int VgetPageButtonListenerCount() const noexcept { return pageListeners.size(); }

    bool VisPressed() const noexcept    { return pressed; }
    int VgetButtonType() const noexcept { return buttonType; }

    void paint (juce::Graphics& g) override;

protected:
    /** Sends the request of the view's kind; false when the model is of another kind. */
    virtual bool vsendRequest();
    /** Calls every listener, the newest first; a listener may remove itself. */
    template <typename Call>
    void vcallPageListeners (Call&& call)
    {
        for (int i = pageListeners.size(); --i >= 0;)
            if (i < pageListeners.size())
                call (*pageListeners.getUnchecked (i));
    }

private:
    void vloadButtonImage();

    bool pressed = false;
    juce::Array<VGUIDrawingPageButtonListener*> pageListeners;
    int buttonType = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIDrawingPageButtonComponent)
};

/** A button (type 501323) that logs the operator out of the current page. */
class VGUIDrawingPageLogoutButtonComponent : public VGUIDrawingPageButtonComponent
{
public:
    explicit VGUIDrawingPageLogoutButtonComponent (VComponent* model) : VGUIDrawingPageButtonComponent (model) {}

protected:
    bool vsendRequest() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIDrawingPageLogoutButtonComponent)
};

/** A button (type 501324) that logs the operator out of the whole panel. */
class VGUIDrawingPanelLogoutButtonComponent : public VGUIDrawingPageButtonComponent
{
public:
    explicit VGUIDrawingPanelLogoutButtonComponent (VComponent* model) : VGUIDrawingPageButtonComponent (model) {}

protected:
    bool vsendRequest() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIDrawingPanelLogoutButtonComponent)
};
