#pragma once

#include "model/connectivity/VIOElementNameTables.h"
#include "model/connectivity/VNamedComponent.h"

class VIO;
class VLink;

/**
    A named component that owns IO points: an input list (input and in-out points)
    and an output list, at most 256 points each; a point's list position is its
    point number. Device blocks, DSP and control-logic modules, card-based devices
    and system components are connectivity components.

    It saves its points as child elements and loads those whose tags are in its
    family's element-name tables (or the old `IN`/`OUT` form), rebuilds them from its
    definition (subclasses know how), connects links at a point by index, passes a
    label change from an input point to the matching output point, and forwards
    the whole-object operations to its points. Message thread only.
*/
class VConnectivityComponent : public VNamedComponent
{
public:
    static constexpr int maxPoints = 256;

    VConnectivityComponent();
    /** Deletes every point (each deletes the links it owns). */
    ~VConnectivityComponent() override;
    static constexpr Family family = connectivityFamily;

    //==============================================================================
    void VobjectInitialize() override;
    /** The named part, then the tables, counts and offsets flag; the target rebuilds
        its points and each point clones itself into its counterpart. */
    void VobjectClone (VBaseObject* target, bool deep) override;
    bool VloadXML (const juce::XmlElement& element) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** The sizable part, then every point. False when any write fails. */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;
    bool VgenerateDXF (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                       int* handleCounter) override;
    bool VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                 int* handleCounter, uint32_t colour) override;
    /** Stores the type ID, looks the definition up and rebuilds the points. */
    void VsetObjectTypeID (int32_t typeID) override;
    void VfillBOMList (VBOMData* entry, bool addEntry, bool& added, juce::OwnedArray<VBOMData>& list,
                       bool secondary, int32_t& equipmentCounter, int32_t& cableCounter) override;
    bool VsetModifiedWithChildren (bool flag) override;
    bool VvalidateIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                                 const juce::String& newLabel, juce::String& refusal) override;
    bool VapplyIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                              const juce::String& newLabel, int32_t value) override;
    bool VpublishIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                                const juce::String& newLabel) override;
    void VdisconnectAll() override;
    void VsetParentComponent (VComponent* component) override;

    /** Rebuilds the point lists from the definition; the base cannot (logged, false). */
    virtual bool VreConstructIOPointsFromDefinition();
    /** Whether a new link into this component would close a signal loop; the base
        sees none. */
    virtual bool VcheckFeedbackLoop (VConnectivityComponent* origin, int flag, int32_t stamp);

    //==============================================================================
    /** Sets the family's element-name tables (after the base initialisation). */
    void VsetElementNames (const VIOElementNames& names) noexcept;
    const VIOElementNames& VgetElementNames() const noexcept        { return elementNames; }

    //==============================================================================
    bool VconnectInputPoint (int index, VLink* link);
    bool VconnectInOutDestPoint (int index, VLink* link);
    bool VdisconnectInputPoint (int index, VLink* link);
    bool VdisconnectOutputPoint (int index, VLink* link);
    bool VdisconnectInOutSourcePoint (int index, VLink* link);
    bool VdisconnectInOutDestPoint (int index, VLink* link);

    void VgetInputPointNames (int firstIndex, juce::Array<const juce::String*>& names) const;
    void VgetOutputPointNames (int firstIndex, juce::Array<const juce::String*>& names) const;

    /** Attaches the links of every point after a load; goes on after a failure. */
    bool VreConnectComponentLinks();
    /** On a pasted copy: re-creates the links of the source component between the
        pasted copies. */
    bool VreConnectComponentLinksFromPastedObjects (VConnectivityComponent* source, const juce::Array<uint16_t>& oldIDs,
                                                    const juce::Array<uint16_t>& newIDs, int dx, int dy);
    VLink* VfindOutputLink (uint16_t objectID, int32_t sourceIndex, uint16_t destinationID, int32_t destinationIndex) const;
    VLink* VfindInOutLink (uint16_t objectID, int32_t sourceIndex, uint16_t destinationID, int32_t destinationIndex) const;
    /** False when a tagged link of an output point other than the excepted one
        already carries the name. */
    bool VcheckLinkTagName (const juce::String& name, const VBaseObject* exceptedPoint) const;

    //==============================================================================
    /** The point at an index of the list; nullptr outside it. */
    VIO* VgetInputPoint (int index) const;
    VIO* VgetOutputPoint (int index) const;
    int32_t VgetInputCount() const noexcept                 { return inputCount; }
    int32_t VgetOutputCount() const noexcept                { return outputCount; }
    int VgetInputListSize() const noexcept                  { return inputPoints.size(); }
    int VgetOutputListSize() const noexcept                 { return outputPoints.size(); }

    bool VareChannelOffsetsSet() const noexcept             { return channelOffsetsSet; }
    int32_t VgetInputOffset() const noexcept                { return inputOffset; }
    int32_t VgetOutputOffset() const noexcept               { return outputOffset; }

    /** Numbers the network-audio points of each list 0, 1, 2 ... in list order. */
    void VnumberDanteIndexes();

protected:
    /** Creates an object (a point) through the object factory. */
    virtual VBaseObject* vcreateObject (int32_t objectTypeID, VBaseObject* parent);

    /** Walk bound of a list: the smaller of count, list size and 256. */
    int vinputBound() const noexcept;
    int voutputBound() const noexcept;

    /** Puts a point at a position (replacing, without deleting, what was there) or
        appends it; the list owns it. */
    void vsetPointAt (bool inputList, int position, VIO* point);
    /** Disconnects and deletes the point at a position, leaving the position empty. */
    void vdeletePointAt (bool inputList, int position);
    /** Removes a position from the list after deleting its point. */
    void vremovePosition (bool inputList, int position);
    void vsetCounts (int32_t inputs, int32_t outputs) noexcept      { inputCount = inputs; outputCount = outputs; }
    void vsetChannelOffsets (int32_t inputs, int32_t outputs) noexcept
    {
        inputOffset = inputs;
        outputOffset = outputs;
        channelOffsetsSet = true;
    }
    juce::Array<VIO*>& vgetList (bool inputList) noexcept  { return inputList ? inputPoints : outputPoints; }

private:
    bool vloadOldFormat (const juce::XmlElement& element);
    bool vloadCurrentFormat (const juce::XmlElement& element);
    /** The list an element of this tag loads into: 0 input list, 1 output list, -1 none. */
    int vlistOfElement (const juce::String& tag) const;
    bool vpropagates() const;
    VIO* vfindMatchingOutput (const VIO& origin, const VComponent* point) const;
    void vdeleteAllPoints();

    VIOElementNames elementNames;
    juce::Array<VIO*> inputPoints, outputPoints;   // owned; null entries allowed
    int32_t inputCount = 0, outputCount = 0;
    bool channelOffsetsSet = false;
    int32_t inputOffset = 0, outputOffset = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConnectivityComponent)
};
