#pragma once

#include "model/object/VComponent.h"

class VConnectivityComponent;
class VIO;

/**
    One wire between an output point and an input point, or between two in-out
    points. The ends are stored by value (the object IDs of the two components and
    the point numbers), so that the link can be saved, copied and attached again;
    once attached it also refers to the two components.

    The link belongs to the point it starts at (its parent), which deletes it. It
    carries the drawn route (start, end, up to six bends), an optional tag name,
    and answers for the bill of materials, the property display and the drawing.
    Message thread only.
*/
class VLink : public VComponent
{
public:
    static constexpr int maxBends = 6;

    VLink();
    ~VLink() override;
    static constexpr Family family = linkFamily;

    //==============================================================================
    void VobjectInitialize() override;
    /** Ends, route and tag; the copy is attached to nothing. */
    void VobjectClone (VBaseObject* target, bool deep) override;
    bool VloadXML (const juce::XmlElement& element) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** The attributes and ">"; concrete link classes write their element tag around it. */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    /** `B`, `SRCID`, `DSTID`, `SRCIDX`, `DSTIDX`, `SX`, `SY`, `EX`, `EY`, `T`, `TAG`,
        `TAG_N`, then `P<n>X`/`P<n>Y` of the bends, each only when set. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;
    /** A polyline from the start through the bends in use to the end, placed at the
        drawing origin of the export. */
    bool VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                 int* handleCounter, uint32_t colour) override;
    void VfillBOMList (VBOMData* entry, bool create, bool& added, juce::OwnedArray<VBOMData>& list,
                       bool counterChoice, int32_t& counterA, int32_t& counterB) override;
    bool VvalidateIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                                 const juce::String& newLabel, juce::String& refusal) override;
    bool VapplyIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                              const juce::String& newLabel, int32_t value) override;
    bool VpublishIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                                const juce::String& newLabel) override;
    /** The parent point's parent component (the container). */
    VComponent* VgetParentComponent() override;
    /** Leaves the destination point, then the source point: at each end the link
        leaves the list that holds it (input link or in-out list), whatever its
        `B` flag says, so a deleted link stays in no point's list. */
    void VdisconnectAll() override;

    /** Stores the ends, route type 0, then attaches; false (logged) when it cannot. */
    virtual bool VinitializeNewLink (bool inOut, uint16_t sourceID, int32_t sourceIndex,
                                     uint16_t destinationID, int32_t destinationIndex);

    //==============================================================================
    /** Attaches the link to its components in the container that holds it. A
        destination that is missing or not a connectivity component attaches
        nothing and is not an error. */
    bool VreConnectLinks();
    /** Finds the source point again after the link was removed (undo); it becomes
        the link's parent. */
    VIO* VreObtainSourceDestintaionIOObject();

    VIO* VgetSourceIO() const;
    VIO* VgetDestinationIO() const;
    /** 0, 1 or 2; 99 when there is no point at that end. */
    int32_t VgetSourcePointKind() const;
    int32_t VgetDestinationPointKind() const;
    bool VisOutputToInputLink() const;
    bool VhasEnds (uint16_t sourceID, int32_t sourceIndex, uint16_t destinationID, int32_t destinationIndex) const;
    void VgetEnds (uint16_t& sourceID, int32_t& sourceIndex, uint16_t& destinationID, int32_t& destinationIndex) const;

    /** The question of the editors whether the link would close a signal loop. */
    bool VcheckFeedbackLoop (VConnectivityComponent* origin, int flag, int32_t stamp);

    //==============================================================================
    uint16_t VgetSourceID() const noexcept                  { return sourceID; }
    uint16_t VgetDestinationID() const noexcept             { return destinationID; }
    int32_t VgetSourceIndex() const noexcept                { return sourceIndex; }
    int32_t VgetDestinationIndex() const noexcept           { return destinationIndex; }
    void VsetSourceID (uint16_t id) noexcept                { sourceID = id; }
    void VsetDestinationID (uint16_t id) noexcept           { destinationID = id; }
    /** Stores the index; a change sends a change message. */
    void VsetSourceIndex (int32_t index);
    void VsetDestinationIndex (int32_t index);

    VConnectivityComponent* VgetSourceComponent() const noexcept      { return sourceComponent; }
    VConnectivityComponent* VgetDestinationComponent() const noexcept { return destinationComponent; }

    bool VisInOut() const noexcept                          { return inOut != 0; }
    void VsetInOut (bool flag) noexcept                     { inOut = flag ? 1 : 0; }

    juce::Point<int> VgetStartPosition() const noexcept     { return start; }
    juce::Point<int> VgetEndPosition() const noexcept       { return end; }
    void VsetStartPosition (int x, int y) noexcept          { start = { x, y }; }
    void VsetEndPosition (int x, int y) noexcept            { end = { x, y }; }
    /** Ignored for n outside 0..5. */
    void VsetBendPoint (int n, int x, int y) noexcept;
    juce::Point<int> VgetBendPoint (int n) const noexcept;
    /** Route type 2, 3 and 4 use 2, 4 and 6 bends; every other type none. */
    void VsetRouteType (int32_t type) noexcept;
    int32_t VgetRouteType() const noexcept                  { return routeType; }
    int32_t VgetBendCount() const noexcept                  { return bendCount; }
    /** The route-computed flag: the route was computed or edited, so a view keeps it
        when the ends move. Set by loading when a bend is stored; never saved. */
    bool VhasBends() const noexcept                         { return hasBends; }
    void VsetHasBends (bool flag) noexcept                  { hasBends = flag; }
    /** Copies the route onto the target, shifted by (dx, dy). */
    void VcopyPositionTo (VLink* target, int dx, int dy) const;

    bool VisTagged() const noexcept                         { return tagged; }
    const juce::String& VgetTagName() const noexcept        { return tagName; }
    /** Sets the tag (the name only while tagged) and tells the views. */
    void VsetLinkTag (bool flag, const juce::String& name);

    // Tag operations through the source point and the container
    bool VgetSourceLinkTag (juce::String& name) const;
    bool VapplySourceLinkTagName (const juce::String& name);
    bool VcheckLinkTagName (const juce::String& name);

private:
    VComponent* vgetContainerComponent();
    bool vupdatePointLabel (VIO* point, const juce::String& text);

    uint16_t sourceID = 0, destinationID = 0;
    int32_t sourceIndex = 0, destinationIndex = 0;
    VConnectivityComponent* sourceComponent = nullptr;
    VConnectivityComponent* destinationComponent = nullptr;
    int32_t inOut = 0;
    juce::Point<int> start, end;
    juce::Point<int> bends[maxBends];
    int32_t routeType = 0, bendCount = 0;
    bool hasBends = false;
    bool tagged = false;
    juce::String tagName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VLink)
};
