#pragma once

#include "model/containers/VContainerTestDoubles.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"
#include "ui/editors/VBaseEditor.h"
#include "ui/editors/VDocumentEditor.h"
#include "ui/editors/VEditorListener.h"
#include "ui/editors/VSelectableDisplay.h"
#include "ui/views/core/VGUINamedComponent.h"
#include "ui/views/core/VGUISelectionFaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

/** The GUI object type the test children carry, so that displays make views of them. */
constexpr int32_t editorTestViewType = 500000;

/** A named view that writes what happens to it into a shared event log. */
class VEventLoggingView : public VGUINamedComponent
{
public:
    VEventLoggingView (VComponent* model, std::vector<std::string>* events)
        : VGUINamedComponent (model), log (events) {}

    ~VEventLoggingView() override
    {
        if (log != nullptr)
            log->push_back ("deleted " + std::to_string (VgetObjectID()));
    }

    void VdetachFromDisplay() override
    {
        if (log != nullptr)
            log->push_back (std::string (VisThumbVisible() ? "detached selected " : "detached ") + std::to_string (VgetObjectID()));
        VGUINamedComponent::VdetachFromDisplay();
    }

    /** With `withMenu`, the view's context menu holds one item. */
    bool VaddPopupMenuItems (juce::PopupMenu& menu) override
    {
        if (withMenu)
            menu.addItem (1, "item");
        return withMenu;
    }

    std::vector<std::string>* log;
    bool withMenu = false;
};

/** Builds the views a display asks for as the object factory would (parent, then
    initialisation), as named views that log into `viewEvents`. */
template <class DisplayClass>
class VWithTestViews : public DisplayClass
{
public:
    using DisplayClass::DisplayClass;

    /** The views outlive the log (the base deletes them): they stop writing into it. */
    ~VWithTestViews() override
    {
        for (int i = 0; i < this->VgetChildCount(); ++i)
            if (auto* view = dynamic_cast<VEventLoggingView*> (this->VgetChild (i)))
                view->log = nullptr;
    }

    std::vector<std::string> viewEvents;

    /** The view of the model child with this component ID, or null. */
    VGUISizableComponent* viewOf (uint16_t id) const
    {
        return dynamic_cast<VGUISizableComponent*> (this->VgetChildByCompID (id));
    }

protected:
    VGUIComponent* vcreateViewOf (VComponent* model) override
    {
        if (model == nullptr || model->VgetGUIObjectTypeID() == VBaseObject::noObjectType)
            return nullptr;
        auto* view = new VEventLoggingView (model, &viewEvents);
        view->VsetParent (static_cast<VComponent*> (this));
        view->VobjectInitialize();
        return view;
    }
};

/** Records the editing operations the keys and the popup call, in place of them. */
template <class DisplayClass>
class VWithOperationCounts : public VWithTestViews<DisplayClass>
{
public:
    using VWithTestViews<DisplayClass>::VWithTestViews;

    std::vector<std::string> operations;

    void VcopySelection() override                                { operations.push_back ("copy"); }
    void VpasteClipboard() override                               { operations.push_back ("paste"); }
    void VdeleteSelection() override                              { operations.push_back ("delete"); }

protected:
    void vmoveSelectionByKey (int dx, int dy) override
    {
        operations.push_back ("move " + std::to_string (dx) + "," + std::to_string (dy));
    }
};

using VTestDisplay = VWithTestViews<VSelectableDisplay>;
using VTestEditor = VWithOperationCounts<VBaseEditor>;
using VTestDocumentEditor = VWithTestViews<VDocumentEditor>;

//==============================================================================
/** A view that is no sizable view: the base of the IO point and link stand-ins. */
class VPlainTestView : public VGUIComponent
{
public:
    VPlainTestView() : VGUIComponent (nullptr) {}

    void VtriggerContainerAutoSelectNewComponent (bool) override {}
    void VtriggerContainerMultiObjectUndo (bool) override {}
    void VrequestSelect() override {}
    void VrequestToggleSelect() override {}
    void VnotifyBeginChange() override {}
    void VrequestMultipleSelect() override {}
    void VnotifyComponentChanged() override {}
    void VrequestDeSelect() override {}
    void VrefreshFromDataModel() override {}
    void VdetachFromDisplay() override {}
    void VupdateBounds() override {}
};

class VTestIOView : public VPlainTestView,
                    public VGUIIOFace
{
};

class VTestLinkView : public VPlainTestView,
                      public VGUILinkFace,
                      public juce::Component
{
public:
    juce::Component& VgetLinkComponent() override   { return *this; }
    void VselectWholeLink() override
    {
        wholeLinkSelected = true;
        vcallListeners ([this] (VGUIComponentListener& l) { l.VguiLinkStartEndSelectRequestHandler (this); });
    }

    bool wholeLinkSelected = false;
};

//==============================================================================
/** Records what a display tells its listeners. */
class VRecordingDisplayListener : public VSelectableDisplayListener
{
public:
    int selectionChanges = 0;
    std::vector<int> presets, swipes;
    std::vector<float> zoomSteps;

    void VselectionChanged (VSelectableDisplay*) override   { ++selectionChanges; }
    void VpresetChanged (int index) override                { presets.push_back (index); }
    void VswipeGesture (int direction) override             { swipes.push_back (direction); }
    void VzoomStep (float delta) override                   { zoomSteps.push_back (delta); }
};

/** Records what an editor asks of its panel, one text per request. */
class VRecordingEditorListener : public VEditorListener
{
public:
    std::vector<std::string> requests;
    std::vector<const void*> objects;
    bool openAnswer = false;

    void VeditContainerRequest (uint16_t id, uint16_t variant, VComponent* c, int flag) override
    {
        record ("container " + std::to_string (id) + " " + std::to_string (variant) + " " + std::to_string (flag), c);
    }
    void VcloseContainerEditorRequest (uint16_t id, VComponent* c) override  { record ("close container " + std::to_string (id), c); }
    void VeditDSPParameterRequest (uint16_t id, VDSPModuleComponent* m) override { record ("dsp " + std::to_string (id), m); }
    void VeditAWDSPParameterRequest (uint16_t id, VAWDSPModuleComponent* m) override { record ("aw " + std::to_string (id), m); }
    void VeditSimpleDSPDeviceParameterRequest (uint16_t id, VBaseDevice* d, const juce::String&, VComponent*) override
    {
        record ("simple " + std::to_string (id), d);
    }
    void VeditDSPMicPreParameterRequest (uint16_t id, const juce::String&, VComponent*, VComponent*, VComponent*) override
    {
        record ("micpre " + std::to_string (id), nullptr);
    }
    void VeditDeviceResourceRequest (uint16_t id, VComponent* c, VComponent*) override
    {
        record ("resource " + std::to_string (id), c);
    }
    void VcloseParameterEditorRequest (uint16_t id) override                { record ("close parameters " + std::to_string (id), nullptr); }
    void VisParameterEditorOpen (uint16_t id, bool& open) override
    {
        record ("open? " + std::to_string (id), nullptr);
        open = open || openAnswer;
    }
    void VeditCTLParameterRequest (uint16_t id, VCTLModuleComponent* m) override { record ("ctl " + std::to_string (id), m); }
    void VeditDeviceControlContainerRequest (uint16_t id, VBaseDevice* d) override { record ("device control " + std::to_string (id), d); }
    void VcloseDeviceControlContainerRequest (uint16_t id, VBaseDevice* d) override { record ("close device control " + std::to_string (id), d); }
    void VeditComponentRemoveRequest (uint16_t id) override                 { record ("removed " + std::to_string (id), nullptr); }
    void VeditorResized (int w, int h) override                              { record ("resized " + std::to_string (w) + "x" + std::to_string (h), nullptr); }
    void VdragMoved (int x, int y) override                                  { record ("drag " + std::to_string (x) + "," + std::to_string (y), nullptr); }

private:
    void record (const std::string& text, const void* object)
    {
        requests.push_back (text);
        objects.push_back (object);
    }
};

//==============================================================================
/** A temporary data folder with the log captured (after the fixture's fresh
    settings, which would turn file logging off again). */
class VEditorTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        capture = std::make_unique<VLogCapture>();
    }

    VLogCapture& log() { return *capture; }

    /** A named test child with a view type, at the given bounds, not yet added. */
    static VTestChild* makeViewChild (int x, int y, int w, int h, int order = -1)
    {
        auto* child = makeChild();
        child->VsetGUIObjectTypeID (editorTestViewType);
        child->VsetPosition (x, y);
        child->VsetSize (w, h);
        child->VsetDisplayOrder (order);
        return child;
    }

    std::unique_ptr<VLogCapture> capture;
};

/** A mouse event on the target with the given position, press position and modifiers. */
inline juce::MouseEvent VeditorMouseEvent (juce::Component& target, juce::Point<float> position,
                                          juce::Point<float> downAt, juce::ModifierKeys mods, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, downAt, now, clicks, false);
}

const juce::ModifierKeys editorLeftButton (juce::ModifierKeys::leftButtonModifier);
