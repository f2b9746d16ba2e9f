#pragma once

#include <memory>

#include "model/connectivity/VIOListener.h"
#include "model/object/VComponent.h"

class VLink;

/**
    One connection point of a connectivity component: an input (kind 0), output
    (kind 1) or in-out (kind 2) terminal of a given point type (0..20).

    An output point owns the links that start at it; an input point refers to the
    one link that feeds it; an in-out point owns the in-out links that start at it,
    refers to those that end at it and may also take one input link. Adding and
    removing a link that starts at the point records an undo step when the point
    lies in an undoable container. Label changes pass along the links to the
    points they feed, and through components that pass signals on.

    The point's parent object is its connectivity component; its parent component
    is the container that holds that component. Concrete point classes write their
    own element tag around `VsaveXML` and name the link class they create.
    Message thread only.
*/
class VIO : public VComponent
{
public:
    enum PointKind
    {
        inputKind = 0,
        outputKind = 1,
        inOutKind = 2
    };

    static constexpr int32_t numPointTypes = 21;
    /** The "absent" point type of the XML reader. */
    static constexpr int32_t noPointType = 21;
    static constexpr int32_t baseLinkTypeID = 90000;

    /** The name of a point type 0..20 ("Audio" ... "USB"); empty beyond. */
    static const juce::String& VgetPointTypeName (int32_t pointType);

    VIO();
    /** Deletes the links the point owns (their other ends must be detached first). */
    ~VIO() override;
    static constexpr Family family = pointFamily;

    //==============================================================================
    // VBaseObject and VComponent

    void VobjectInitialize() override;
    /** Type, kind, number, labels and kept values; with deep, copies of the owned
        links (attached to nothing). */
    void VobjectClone (VBaseObject* target, bool deep) override;
    /** The attributes, then the old-style `LNK` links of an output or in-out point. */
    bool VloadXML (const juce::XmlElement& element) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** The attributes, ">", then the elements of the owned links. False when any
        write fails, a link's included, so that no truncated file counts as saved. */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    /** `LBL`, `BLBL`, `GT`, `GI`, `PT`, `IO`, `NU`, each only when set. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;
    /** The label, then the owned links. */
    bool VgenerateDXF (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                       int* handleCounter) override;
    /** The display label at the position the component gives; the colour is not used. */
    bool VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                 int* handleCounter, uint32_t colour) override;
    /** One row per link that ends here: "Input <n>(<type name>)". */
    void VfillBOMList (VBOMData* entry, bool create, bool& added, juce::OwnedArray<VBOMData>& list,
                       bool counterChoice, int32_t& counterA, int32_t& counterB) override;
    bool VsetModifiedWithChildren (bool flag) override;
    bool VvalidateIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                                 const juce::String& newLabel, juce::String& refusal) override;
    bool VapplyIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                              const juce::String& newLabel, int32_t value) override;
    bool VpublishIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                                const juce::String& newLabel) override;
    /** The container that holds the point's component. */
    VComponent* VgetParentComponent() override;
    /** Detaches and deletes every link at the point (unless held by undo). */
    void VdisconnectAll() override;
    void VsetParentComponent (VComponent* component) override;

    //==============================================================================
    // Links (each false with a log line when the point kind does not allow it)

    /** The object-type ID of the links this point creates. */
    virtual int32_t VgetLinkTypeID();
    virtual bool VaddOutputLink (VLink* link);
    /** Hands back the spare room of the link lists: a list grows by several entries at
        a time, and a loaded point keeps the links it was read with. */
    void VtrimLinkStorage();
    virtual bool VaddInputLink (VLink* link);
    virtual bool VaddInOutSourceLink (VLink* link);
    virtual bool VaddInOutDestLink (VLink* link);
    virtual bool VremoveOutputLink (VLink* link);
    virtual bool VremoveInputLink (VLink* link);
    virtual bool VremoveInOutSourceLink (VLink* link);
    virtual bool VremoveInOutDestLink (VLink* link);

    /** Network-audio points take a Dante index from their component. */
    virtual bool VhasDanteIndex() const     { return false; }
    virtual void VsetDanteIndex (int32_t)   {}

    //==============================================================================
    // Creating, deleting and re-attaching links

    VLink* VcreateNewOutputLink (uint16_t sourceID, int32_t sourceIndex, uint16_t destinationID, int32_t destinationIndex);
    VLink* VcreateNewInputAndOutputSourceLink (uint16_t sourceID, int32_t sourceIndex, uint16_t destinationID,
                                               int32_t destinationIndex);
    VLink* VcreateNewOutputLinkWithExistingPosition (uint16_t sourceID, int32_t sourceIndex, uint16_t destinationID,
                                                     int32_t destinationIndex, VComponent* templateLink, int dx, int dy);
    VLink* VcreateNewInputAndOutputSourceLinkWithExistingPosition (uint16_t sourceID, int32_t sourceIndex,
                                                                   uint16_t destinationID, int32_t destinationIndex,
                                                                   VComponent* templateLink, int dx, int dy);
    void VdeleteOutputLink (VComponent* link);
    void VdeleteInputAndOutputSourceLink (VComponent* link);

    /** Attaches every owned link to its destination; goes on after a failure. */
    bool VreConnectIOLinks();
    /** On a pasted copy: re-creates the links of the source point whose destination
        was pasted too, with the new object IDs and the route shifted. */
    bool VreConnectIOLinksFromPastedObjects (VIO* sourcePoint, const juce::Array<uint16_t>& oldIDs,
                                             const juce::Array<uint16_t>& newIDs, int dx, int dy);
    /** Deletes later output links with the same four ends; true when there was none. */
    bool VremoveDuplicateOutputLinks();
    /** Puts a removed link back (undo); the link, or nullptr. */
    VLink* VreConnectRemovedOutputLink (VComponent* link);
    VLink* VreConnectRemovedInputAndOutputLink (VComponent* link);
    bool VcheckLinkAlreadyExists (uint16_t sourceID, int32_t sourceIndex, uint16_t destinationID, int32_t destinationIndex);

    VLink* VfindOutputLinkTo (uint16_t destinationID, int32_t destinationIndex) const;
    VLink* VfindInOutSourceLinkTo (uint16_t destinationID, int32_t destinationIndex) const;
    VLink* VfindOutputLinkToPoint (const VIO* point) const;

    // Link tags of an output point
    bool VhasLinkTag (juce::String& name) const;
    bool VapplyLinkTagName (const juce::String& name);
    bool VcheckLinkTagName (const juce::String& name) const;

    //==============================================================================
    void VaddIOListener (VIOListener* listener);
    void VremoveIOListener (VIOListener* listener);
    /** Gives every IO listener the information text to show beside the point. */
    void VshowInformationText (const juce::String& text);
    /** Tells every IO listener to clear the information text. */
    void VclearInformationText();

    /** A text that is blank after trimming becomes empty. */
    void VsetLabel (const juce::String& text);
    const juce::String& VgetLabel() const noexcept          { return label; }
    void VsetBaseLabel (const juce::String& text)           { baseLabel = text; }
    const juce::String& VgetBaseLabel() const noexcept      { return baseLabel; }
    /** The label, or the base label when the label is empty. */
    const juce::String& VgetDisplayLabel() const noexcept   { return label.isNotEmpty() ? label : baseLabel; }

    /** Stores the number and makes every link end that names this point follow. */
    void VsetPointNumber (int32_t number);
    /** The object ID of the point's component; 0 without one. */
    uint16_t VgetParentObjectID() const;

    /** The colour of the point's label in DXF drawings (-1: the drawing's own). */
    void VsetDXFColour (uint32_t colour) noexcept           { dxfColour = (int32_t) colour; }
    uint32_t VgetDXFColour() const noexcept                 { return (uint32_t) dxfColour; }
    int32_t VgetPointType() const noexcept                  { return pointType; }
    void VsetPointType (int32_t type) noexcept              { pointType = type; }
    int32_t VgetPointKind() const noexcept                  { return pointKind; }
    /** The element the point is written as (by its class and kind); empty for a class
        that writes no element of its own. */
    virtual juce::String VgetElementTag() const             { return {}; }
    void VsetPointKind (int32_t kind) noexcept              { pointKind = kind; }
    int32_t VgetPointNumber() const noexcept                { return pointNumber; }
    int32_t VgetGTValue() const noexcept                    { return gtValue; }
    void VsetGTValue (int32_t value) noexcept               { gtValue = value; }
    int32_t VgetGIValue() const noexcept                    { return giValue; }
    void VsetGIValue (int32_t value) noexcept               { giValue = value; }
    int32_t VgetAuxValue() const noexcept                   { return auxValue; }
    void VsetAuxValue (int32_t value) noexcept              { auxValue = value; }
    int32_t VgetReservedValue() const noexcept              { return reservedValue; }
    void VsetReservedValue (int32_t value) noexcept         { reservedValue = value; }

    /** Type, kind, number and secondary number together; no renumbering of links. */
    void VsetPointValues (int32_t type, int32_t kind, int32_t number, int32_t secondary) noexcept;
    void VgetPointValues (int32_t& type, int32_t& kind, int32_t& number, int32_t& secondary) const noexcept;
    void VsetNumberAndSecondary (int32_t number, int32_t secondary) noexcept;

    const juce::Array<VLink*>& VgetOutputLinks() const noexcept       { return outputLinks; }
    const juce::Array<VLink*>& VgetInOutSourceLinks() const noexcept  { return inOutLinks != nullptr ? inOutLinks->sources : vnoLinks(); }
    const juce::Array<VLink*>& VgetInOutDestLinks() const noexcept    { return inOutLinks != nullptr ? inOutLinks->destinations : vnoLinks(); }
    VLink* VgetInputLink() const noexcept                             { return inputLink; }

    bool VisConnected() const noexcept                      { return connected; }
    /** True while the point holds a link of any kind. */
    void VrecomputeConnected() noexcept;

    bool VisInput() const noexcept                          { return pointKind == inputKind; }
    bool VisOutput() const noexcept                         { return pointKind == outputKind; }
    bool VisInOut() const noexcept                          { return pointKind == inOutKind; }

protected:
    /** Records a link addition (kind 1) or removal (kind 3) when the point lies in an
        undoable container. */
    void vrecordLinkUndo (int kind, VLink* link);
    /** Creates a link object of this point's link class through the object
        factory, with this point as parent; nullptr when that gives no link. */
    virtual VLink* vcreateLinkObject();

private:
    VLink* vcreateLink (bool inOut, uint16_t sourceID, int32_t sourceIndex, uint16_t destinationID,
                        int32_t destinationIndex, VComponent* templateLink, bool withTemplate, int dx, int dy,
                        const char* operation);
    void vdeleteLink (VComponent* link, bool inOut);
    VLink* vreConnectRemovedLink (VComponent* link, bool inOut);
    void vdetachAndDelete (VLink* link);
    bool vpropagateLabelThroughLinks (const std::function<bool (VLink&)>& call);
    static const juce::Array<VLink*>& vnoLinks() noexcept;

    /** The links of an in-out point. Only in-out points have any, while a project
        holds a point object for every pin of every module: they are made with the
        first link. */
    struct InOutLinks
    {
        juce::Array<VLink*> sources;          // owned
        juce::Array<VLink*> destinations;     // not owned
    };
    InOutLinks& vinOutLinks();

    int32_t pointType = 0, pointKind = 0, pointNumber = 0, secondaryNumber = 0;
    juce::Array<VLink*> outputLinks;          // owned
    VLink* inputLink = nullptr;               // not owned
    std::unique_ptr<InOutLinks> inOutLinks;
    juce::ListenerList<VIOListener> listeners;
    juce::String label, baseLabel;
    int32_t auxValue = 0, gtValue = 0, giValue = 0, reservedValue = -1;
    // The flags sit together, clear of padding: a project holds a point object for
    // every pin of every module.
    bool connected = false;
    bool labelChangeActive = false;           // stops label changes that run round a loop
    int32_t dxfColour = -1;


    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VIO)
};
