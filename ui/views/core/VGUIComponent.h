#pragma once

#include "model/object/VBaseObject.h"
#include "model/object/VComponentDestroyedListener.h"
#include "ui/views/core/VGUIComponentListener.h"
#include "ui/widgets/VListenerArray.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

class VComponent;

/**
    The base of every view: the object that shows one model object (a module, an IO
    point, a link, a control, a drawing element, a device block) in a display.

    A view holds its model (not owned) and mirrors it: it registers with the model's
    destroyed-listeners and change broadcaster at construction and leaves both when it
    is destroyed. A change message re-reads the model (`VobtainDataFromModel`) and
    re-applies the bounds (`VupdateBounds`). When the model is destroyed first, the
    view forgets it and keeps working on its own stored values; operations that need
    the model then log a "Null data model" line and change nothing.

    A view never changes the selection, the clipboard or the undo stack: it reports
    the user's intent to its displays (`VGUIComponentListener`), walking its listener
    list from the newest entry to the oldest. A listener may remove itself or another
    during the walk: nobody is called twice and nobody still listed is skipped.

    This class is no window: the visible part is added by `VGUISizableComponent`;
    IO point and link views add their own. The virtual operations are declared in slot
    order after those of `VBaseObject` (slots 12 to 38); subclasses append theirs
    after 38 and must keep the order. Slots 12 to 22 are pure: every concrete view
    gives them (the sizable view supplies all of them).

    Ownership: the display owns its views (they are children of its container part,
    registered under the model's `COMP_ID`, which `VobjectInitialize` copies into the
    view's object ID) and deletes them; a view never deletes its model. Views are
    never cloned and never written to files. Message thread only.
*/
class VGUIComponent : public VBaseObject,
                      public VComponentDestroyedListener,
                      public juce::ChangeListener
{
public:
    /** Registers with the model's destroyed-listeners (once) and change broadcaster;
        a null model registers nowhere. */
    explicit VGUIComponent (VComponent* model);
    /** Leaves the model's lists when the model still exists; never touches it otherwise. */
    ~VGUIComponent() override;

    //==============================================================================
    // VBaseObject (slots 1 to 11)

    /** Clears the marks and the parent cache, online mode 0, super-user mode on,
        takes the model's object ID (when there is a model), then the base fields. */
    void VobjectInitialize() override;
    /** Views are never cloned: logs and changes nothing. */
    void VobjectClone (VBaseObject* target, bool deep) override;
    /** Forwarded to the model; false only when the model exists and answers false. */
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    /** Forwarded to the model; true only when the model exists and answers true. */
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;

    //==============================================================================
    // Requests to the displays (slots 12 to 19)

    virtual void VtriggerContainerAutoSelectNewComponent (bool on) = 0;
    virtual void VtriggerContainerMultiObjectUndo (bool start) = 0;
    virtual void VrequestSelect() = 0;
    virtual void VrequestToggleSelect() = 0;
    virtual void VnotifyBeginChange() = 0;
    virtual void VrequestMultipleSelect() = 0;
    virtual void VnotifyComponentChanged() = 0;
    virtual void VrequestDeSelect() = 0;

    //==============================================================================
    // Model, display and marks (slots 20 to 27)

    /** 20: re-reads the model and applies the bounds. */
    virtual void VrefreshFromDataModel() = 0;
    /** 21: removes the view's auxiliary components (thumbs, IO point views, labels)
        from the display. */
    virtual void VdetachFromDisplay() = 0;
    /** 22: applies the stored bounds, places the thumbs, repaints. */
    virtual void VupdateBounds() = 0;
    /** 23: the display that holds the view (its parent object seen as a component);
        none in the base. */
    virtual VComponent* VgetParentComponent();
    /** 24: stores the display's online mode (0 editing, 1 online) and super-user flag. */
    virtual void VsetDisplayMode (int onlineMode, bool superUserMode);
    /** 25: stores the thumbs-shown (selected) mark. */
    virtual void vsetThumbVisible (bool visible);
    /** 26, 27: store the marks of the preset being edited. */
    virtual void VsetPresetMemberMark (bool mark);
    virtual void VsetPresetDataMark (bool mark);

    //==============================================================================
    // Geometry, moves and menus (slots 28 to 38); the base does nothing

    /** 28: widens a bounding box and its four size limits by this view. */
    virtual void VextendBoundingBox (int* minX, int* minY, int* maxX, int* maxY,
                                     int* limitA, int* limitB, int* limitC, int* limitD);
    /** 29: whether the view lies in (or is touched by) a lasso; false in the base. */
    virtual bool VisInsideArea (int left, int top, int right, int bottom, bool fullyInsideOnly);
    virtual void VbeginSizePositionChange();
    virtual void VmarkModelChangedIfMoved();
    virtual void VsetComponentSizeAndPosition (int x, int y, int width, int height, bool apply);
    /** 33: a thumb's action (0 press, 2 drag, 1 release) with its drag distance. */
    virtual void VperformThumbAction (int thumbType, int action, double dx, double dy, int thumbIndex);
    /** 34: fills the popup menu; false (no menu) in the base. */
    virtual bool VaddPopupMenuItems (juce::PopupMenu& menu);
    /** 35: carries out a chosen item; 0 (dismissed) is silent, other IDs are logged. */
    virtual void VperformPopupAction (int actionID);
    virtual void VupdateSizePositionToDataModel();
    virtual void VobtainDataFromModel();
    virtual void VdisconnectGUILinks();

    //==============================================================================
    // Non-virtual operations

    /** The model, or none after it was destroyed. */
    VComponent* VgetModelObject() const noexcept        { return model; }

    /** Appends the listener unless it is already in the list. */
    void VaddGUIComponentListener (VGUIComponentListener* listener);
    /** Removes it; a listener not in the list changes nothing. */
    void VremoveGUIComponentListener (VGUIComponentListener* listener);
    int VgetGUIComponentListenerCount() const noexcept  { return listeners.Vsize(); }

    bool VisThumbVisible() const noexcept               { return thumbsShown; }
    int VgetDisplayMode() const noexcept                { return onlineMode; }
    bool VgetSuperUserMode() const noexcept             { return superUserMode; }
    bool VgetPresetMemberMark() const noexcept          { return presetMemberMark; }
    bool VgetPresetDataMark() const noexcept            { return presetDataMark; }

    bool VgetShowIcon() const noexcept                  { return showIcon; }
    void VsetShowIcon (bool show) noexcept              { showIcon = show; }
    /** Sets the picture that named views draw; its size is copied. */
    void VsetIconImage (const juce::Image& image);
    const juce::Image& VgetIconImage() const noexcept   { return iconImage; }
    int VgetIconWidth() const noexcept                  { return iconWidth; }
    int VgetIconHeight() const noexcept                 { return iconHeight; }

    /** Forgets the model when it is the given component. */
    void VcomponentDestroyed (VComponent* component) override;
    /** Every change message of the model: `VobtainDataFromModel`, then `VupdateBounds`. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

protected:
    /** Calls every listener, the newest first (see the class comment). */
    template <typename Call>
    void vcallListeners (Call&& call)
    {
        listeners.VcallNewestFirst (std::forward<Call> (call));
    }

    /** The cached parent component, reset by `VobjectInitialize`. */
    VComponent* cachedDisplay = nullptr;

private:
    VComponent* model = nullptr;
    int onlineMode = 0;
    bool superUserMode = true;
    bool thumbsShown = false;
    bool presetMemberMark = false;
    bool presetDataMark = false;
    bool showIcon = true;
    juce::Image iconImage;
    int iconWidth = 0, iconHeight = 0;
    VListenerArray<VGUIComponentListener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIComponent)
};
