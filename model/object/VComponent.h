#pragma once

#include "model/object/VBOMData.h"
#include "model/object/VBaseObject.h"
#include "model/object/VComponentDestroyedListener.h"

#include <juce_events/juce_events.h>

class VControlDefinition;
class VObjectDefinition;
class VDSP3rdPartyControlConfigEntry;

/**
    The base of every object that is part of a user's design: devices, containers,
    modules, system-view components, panel controls, drawing elements, IO points,
    links and physical devices.

    It adds to `VBaseObject` the object's definition (looked up from the type ID),
    a modified flag that climbs the parent chain to the device and the project,
    change messages to views (asynchronous, on the message thread) and a list of
    destroyed-listeners, the attributes `COMP_ID`, `DISPLAY_ORDER`, `NON_EDITABLE`,
    `O_MODEL`, `O_MANUFACTURER`, and services that are passed up the parent chain
    until a device or the project answers them.

    Message thread only, except that physical devices are built and initialised
    by their manager on a service thread under the manager's lock.
*/
class VComponent : public VBaseObject,
                   public juce::ChangeBroadcaster,
                   public juce::ChangeListener,
                   public juce::ActionListener
{
public:
    VComponent();
    /** Tells the destroyed-listeners, last first; the parent is not told. */
    ~VComponent() override;
    static constexpr Family family = componentFamily;

    //==============================================================================
    // VBaseObject

    /** Looks the definition up, caches the parent component, clears the flags and
        texts, then the base fields. The object ID keeps its value. */
    void VobjectInitialize() override;
    /** The base copy, then definition, non-editable flag, model and manufacturer.
        The modified flag and the cached parent component are not copied. */
    void VobjectClone (VBaseObject* target, bool deep) override;
    bool VloadXML (const juce::XmlElement& element) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    /** `DEF_ID`, then `COMP_ID`, `DISPLAY_ORDER`, `NON_EDITABLE`, `O_MODEL`, `O_MANUFACTURER`. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;
    /** Property 0 (object ID) and 2 (the definition's description, "Unknown" without one), read-only. */
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    /** 42 edits the model text, 20 the manufacturer; true when the text changed. */
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;
    /** Stores the type ID and looks the definition up again. */
    void VsetObjectTypeID (int32_t typeID) override;

    //==============================================================================
    // Own virtual operations

    /** Counts one row (counter A when counterChoice, else B), stores both counters
        in the entry and, with create, appends it to the list, which owns it from
        then on. Subclasses fill the entry's texts first. */
    virtual void VfillBOMList (VBOMData* entry, bool create, bool& added, juce::OwnedArray<VBOMData>& list,
                               bool counterChoice, int32_t& counterA, int32_t& counterB);
    virtual bool VisDeletable();
    virtual bool VisCopyable();
    /** Sets the flag; when it changed, the parent component is told the same, so the
        flag climbs until an ancestor already has that value. */
    virtual void VsetModified (bool flag);

    // Third-party control configurations: passed up to the owning device, which adds
    // its object ID, and answered by the project.
    virtual bool VisThirdPartyControlNameFree (int32_t deviceObjectID, const juce::String& name);
    virtual int32_t VgetThirdPartyControlIDCounter (int32_t deviceObjectID);
    virtual bool VaddThirdPartyControlConfig (VDSP3rdPartyControlConfigEntry* configuration, int32_t deviceObjectID,
                                              int32_t moduleComponentID, juce::String& message);
    /** A parameter key of -1 removes all of the module's configurations. */
    virtual bool VremoveThirdPartyControlConfig (int64_t parameterKey, int32_t deviceObjectID, int32_t moduleComponentID);
    /** Answered by the project: true when a device already uses the address; the message names it. */
    virtual bool VcheckDeviceAddressConflict (const juce::String& addressText, juce::String& message);

    /** The own flag only; holders of other components extend it to what they hold. */
    virtual bool VsetModifiedWithChildren (bool flag);
    virtual void VnotifyChange();

    // Label changes of IO points (origin and point are IO points).
    virtual bool VvalidateIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                                         const juce::String& newLabel, juce::String& refusal);
    virtual bool VapplyIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                                      const juce::String& newLabel, int32_t value);
    virtual bool VpublishIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                                        const juce::String& newLabel);

    /** The component that holds this object for IO points and links; none by default. */
    virtual VComponent* VgetParentComponent();
    /** The object ID of the first device above this object, 0 outside any device. */
    virtual int32_t VgetOwnerDeviceID();
    virtual void VdisconnectAll();
    virtual void VsetParentComponent (VComponent* component);

    //==============================================================================
    // Modified flag and change messages

    /** Sets the own flag only; with flag true and listeners present a change message
        is sent even when the flag did not change. True when the flag changed. */
    bool VsetModifiedFlag (bool flag);
    bool VisModified() const noexcept                       { return modified; }
    /** Triggers the asynchronous change message when the component has listeners. */
    void VsendChangeMessage();

    //==============================================================================
    // Definition, texts, editing

    VObjectDefinition* VgetDefinition() const noexcept      { return definition; }
    /** The definition's description, or the empty text without a definition. */
    juce::String VgetDefinitionDescription() const;
    /** The `MARWEN_ONLY` flag of a control definition; true for any other kind of
        definition or none. Callers include the control definition's header. */
    template <class ControlDefinition = VControlDefinition>
    bool VisMarwenOnly() const
    {
        if (auto* control = dynamic_cast<const ControlDefinition*> (definition))
            return control->VisMarwenOnly();
        return true;
    }

    bool VisEditable() const noexcept                       { return ! nonEditable; }
    void VsetNonEditable (bool flag) noexcept               { nonEditable = flag; }
    /** Read-only rule of the editable rows: read-only unless both permission flags
        are set and the component is editable. */
    bool VisReadOnlyRow (bool allowEdit, bool allowEdit2) const noexcept { return ! (allowEdit && allowEdit2 && VisEditable()); }

    const juce::String& VgetModel() const noexcept          { return model; }
    void VsetModel (const juce::String& text)               { model = text; }
    const juce::String& VgetManufacturer() const noexcept   { return manufacturer; }
    void VsetManufacturer (const juce::String& text)        { manufacturer = text; }

    VComponent* VgetCachedParentComponent() const noexcept  { return cachedParentComponent; }

    //==============================================================================
    // Lookups along the parent chain and views

    /** The project that holds this component (or this component when it is the
        project), as the class or interface asked for; none outside a project. */
    template <class ProjectClass>
    ProjectClass* VgetProjectContainer()
    {
        for (VBaseObject* object = this; object != nullptr;)
        {
            if (auto* project = dynamic_cast<ProjectClass*> (object))
                return project;
            auto* parent = object->VgetParent();
            if (auto* project = dynamic_cast<ProjectClass*> (parent))
                return project;
            object = dynamic_cast<VComponent*> (parent);
        }
        return nullptr;
    }

    /** Builds the view of this component through the factory (the GUI object type ID,
        the view parent, this component as context). None when the component has no
        view type; an object of another class than the one asked for is deleted. */
    template <class ViewClass>
    ViewClass* VcreateGUIObject (VBaseObject* viewParent)
    {
        std::unique_ptr<VBaseObject> object (vcreateViewObject (viewParent));
        if (auto* view = dynamic_cast<ViewClass*> (object.get()))
        {
            object.release();
            return view;
        }
        return nullptr;
    }

    //==============================================================================
    // Destroyed-listeners

    /** Appends the listener unless it is already in the list. */
    void VaddDestroyedListener (VComponentDestroyedListener* listener);
    /** Removes its first occurrence. */
    void VremoveDestroyedListener (VComponentDestroyedListener* listener);

    //==============================================================================
    /** A change of a watched broadcaster (a physical device's proxy) marks this
        component modified without telling the parents and passes the change on. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    /** Logs the unhandled action; classes that take actions override it. */
    void actionListenerCallback (const juce::String& message) override;

private:
    void vlookUpDefinition();
    VComponent* vgetParentAsComponent() const;
    VBaseObject* vcreateViewObject (VBaseObject* viewParent);

    // The two flags sit together: every module, point and link of a project holds
    // them, and apart each took a word of padding.
    bool modified = false;
    bool nonEditable = false;
    VObjectDefinition* definition = nullptr;
    VComponent* cachedParentComponent = nullptr;
    juce::String model, manufacturer;
    juce::Array<VComponentDestroyedListener*> destroyedListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VComponent)
};
