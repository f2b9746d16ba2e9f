/*
 * Ties a view to one model object and supplies the default behaviour that concrete views override.
 * The constructor registers with the model's destroyed list and change broadcaster, and a change
 * message then makes the view read the model again and apply its bounds. The model pointer is the
 * state everything hinges on: it becomes null when the model dies first, and the methods here that
 * use it test it beforehand. Display mode and marks are merely stored, so a subclass that shows
 * them has to react itself.
 */
#include "ui/views/core/VGUIComponent.h"

#include "core/VLog.h"
#include "model/object/VComponent.h"

VGUIComponent::VGUIComponent (VComponent* modelObject)
    : model (modelObject)
{
    if (model != nullptr)
    {
        model->VaddDestroyedListener (this);
        model->addChangeListener (this);
    }
}

VGUIComponent::~VGUIComponent()
{
    // A non-null pointer means the model is still alive, because VcomponentDestroyed clears it
    // otherwise. Both registrations must be undone, or the model would later call a deleted view.
    if (model != nullptr)
    {
        model->VremoveDestroyedListener (this);
        model->removeChangeListener (this);
        model = nullptr;
    }
    iconImage = {};
}

//==============================================================================
void VGUIComponent::VobjectInitialize()
{
    // The icon, its show flag and the listener list are not reset here, so initialising a view
    // again keeps them.
    thumbsShown = false;
    presetMemberMark = false;
    presetDataMark = false;
    cachedDisplay = nullptr;
    onlineMode = 0;
    superUserMode = true;
    if (model != nullptr)
        VsetObjectID (model->VgetObjectID());
    VBaseObject::VobjectInitialize();
}

void VGUIComponent::VobjectClone (VBaseObject*, bool)
{
    VUtility::VlogMessage (1, "VGUIComponent::VobjectClone: Does NOT support object clone for GUI Component!");
}

bool VGUIComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (model != nullptr)
        return model->VfillObjectProperties (table, allowEdit, allowEdit2);
    // Without a model there is nothing to fill in and that counts as success, whereas
    // VupdateObjectProperty answers false in the same situation.
    return true;
}

bool VGUIComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    return model != nullptr && model->VupdateObjectProperty (propertyNumber, value);
}

//==============================================================================
VComponent* VGUIComponent::VgetParentComponent()
{
    return nullptr;
}

void VGUIComponent::VsetDisplayMode (int newOnlineMode, bool newSuperUserMode)
{
    onlineMode = newOnlineMode;
    superUserMode = newSuperUserMode;
}

void VGUIComponent::vsetThumbVisible (bool visible)
{
    thumbsShown = visible;
}

void VGUIComponent::VsetPresetMemberMark (bool mark)
{
    presetMemberMark = mark;
}

void VGUIComponent::VsetPresetDataMark (bool mark)
{
    presetDataMark = mark;
}

// The values behind the pointers stay untouched, so a view that does not override this leaves the
// caller's box as it was.
void VGUIComponent::VextendBoundingBox (int*, int*, int*, int*, int*, int*, int*, int*) {}

bool VGUIComponent::VisInsideArea (int, int, int, int, bool)
{
    return false;
}

void VGUIComponent::VbeginSizePositionChange() {}
void VGUIComponent::VmarkModelChangedIfMoved() {}
void VGUIComponent::VsetComponentSizeAndPosition (int, int, int, int, bool) {}
void VGUIComponent::VperformThumbAction (int, int, double, double, int) {}

bool VGUIComponent::VaddPopupMenuItems (juce::PopupMenu&)
{
    return false;
}

void VGUIComponent::VperformPopupAction (int actionID)
{
    // 0 is what a dismissed menu returns.
    if (actionID != 0)
        VUtility::VlogMessageString (1, "VGUIComponent->VperformPopupAction : Invalid Popup menu action ID="
                                            + juce::String (actionID));
}

void VGUIComponent::VupdateSizePositionToDataModel() {}
void VGUIComponent::VobtainDataFromModel() {}
void VGUIComponent::VdisconnectGUILinks() {}

//==============================================================================
void VGUIComponent::VaddGUIComponentListener (VGUIComponentListener* listener)
{
    listeners.Vadd (listener);
}

void VGUIComponent::VremoveGUIComponentListener (VGUIComponentListener* listener)
{
    listeners.Vremove (listener);
}

void VGUIComponent::VsetIconImage (const juce::Image& image)
{
    // A JUCE image shares its pixel data when assigned, so no pixels are copied here. An invalid
    // image sets both sizes to 0.
    iconImage = image;
    iconWidth = image.isValid() ? image.getWidth() : 0;
    iconHeight = image.isValid() ? image.getHeight() : 0;
}

// Only the view's own model counts; a call for another component changes nothing. Afterwards the
// destructor skips its clean-up and property updates answer false.
void VGUIComponent::VcomponentDestroyed (VComponent* component)
{
    // The model is going: its lists go with it, so nothing is removed from them.
    if (component != nullptr && component == model)
        model = nullptr;
}

void VGUIComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Reading comes first so that the bounds are applied from fresh values. Both calls are
    // virtual, and the base read does nothing. JUCE may merge several change messages into one
    // callback, so an override should read the whole state and not count calls.
    VobtainDataFromModel();
    VupdateBounds();
}
