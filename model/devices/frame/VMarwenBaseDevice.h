#pragma once

#include "model/cards/VCardConnectivityComponent.h"
#include "model/devices/frame/VDeviceProject.h"
#include "model/devices/frame/VFamilyBaseDevice.h"

class VMarwenDeviceDefinition;

extern template class VFamilyBaseDevice<VCardConnectivityComponent, VMarwenDeviceDefinition>;

/**
    The base of most device kinds: the first product line's devices, the second
    line's device family, wall controllers, control devices, Dante, generic and
    third-party devices. It joins a card-based connectivity component (definition,
    name, position, size, cards and system-view points) with the base device, and
    answers the base device's questions from the first-line device definition and its
    processor definition; a device whose definition is missing or of another class
    gives the neutral answers.

    It also keeps the binding in its XML (`MAPPED_DEVICE_ID`, `MAPPED_CONTROL_IP`),
    binds to its physical device after loading, fills its bill-of-materials row,
    draws itself into DXF, reports its line of the go-online list and keeps the
    device's Dante channels in step with its network-audio points: transmit labels,
    receive names and subscriptions when the project is loaded to the devices, point
    labels from the channel names on request, and the transmit channels muted and
    unmuted as a group. Every bind, unbind and address change marks the device
    modified.

    The component part is the object's face towards the factory, the containers and
    the views. Message thread only.
*/
class VMarwenBaseDevice : public VFamilyBaseDevice<VCardConnectivityComponent, VMarwenDeviceDefinition>
{
public:
    /** Optional physical device: the factory's context. */
    explicit VMarwenBaseDevice (VPhysicalDeviceFace* physicalDevice = nullptr);
    ~VMarwenBaseDevice() override;

    /** The unit's own run state; a stand-alone Dante unit runs (2). */
    bool VreadFirmwareRunState (const VPhysicalDeviceFace& unit, int32_t& runState) const override;

    //==============================================================================
    // Component

    /** Sets the bind-on-load flag, the card initialisation, the system-view element
        tables, the class's default size. */
    void VobjectInitialize() override;
    /** The card component's copy; a target of another class is logged. */
    void VobjectClone (VBaseObject* target, bool deep) override;
    /** The card load; then, with the bind-on-load flag and a mapped ID above 0, binds
        (an unknown ID leaves the device unbound and the load successful). */
    bool VloadXML (const juce::XmlElement& element) override;
    /** The card attributes, then the mapped ID (0 or below: unmapped) and the address. */
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** The card attributes, then `MAPPED_DEVICE_ID` and `MAPPED_CONTROL_IP` when set. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;
    /** The named block, the device image, and with a configuration map the mapping line. */
    bool VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                 int* handleCounter, uint32_t colour) override;
    /** Model and manufacturer, the connectivity rows, then the option cards as "n x (name)". */
    void VfillBOMList (VBOMData* entry, bool create, bool& added, juce::OwnedArray<VBOMData>& list,
                       bool counterChoice, int32_t& counterA, int32_t& counterB) override;
    /** The connectivity version, then every child of the device container. */
    bool VsetModifiedWithChildren (bool flag) override;
    /** Third-party control requests of a module of the device's schematic: the device
        puts its own object ID in place of the one it was given and passes the request
        on to its parent, the project, which finds the device by that ID. */
    bool VisThirdPartyControlNameFree (int32_t deviceObjectID, const juce::String& name) override;
    int32_t VgetThirdPartyControlIDCounter (int32_t deviceObjectID) override;
    bool VaddThirdPartyControlConfig (VDSP3rdPartyControlConfigEntry* configuration, int32_t deviceObjectID,
                                      int32_t moduleComponentID, juce::String& message) override;
    bool VremoveThirdPartyControlConfig (int64_t parameterKey, int32_t deviceObjectID, int32_t moduleComponentID) override;

    //==============================================================================
    // Base device

    bool VhasFixedModules() override;
    /** `CONF_MAP`, or `DANTE_OPTION_AVAILABLE` with a Dante card fitted. */
    bool VhasConfigMap() override;
    /** The bound physical device's image, else the definition's `IMAGE`. */
    juce::String VgetDeviceImageName() override;
    /** The points the cards contributed of that type and direction. */
    int32_t VgetDeviceIOCount (int32_t pointType, int32_t direction) override;
    uint16_t VgetMaxControlIO() override;
    uint16_t VgetMaxTriggerIO() override;
    /** The go-online line of a device without DSP schematics. */
    bool VcompileDeviceDesign (VDeviceMaps& maps, bool& ready, juce::String& mappedDevice, bool& online,
                               int32_t& stateCode, juce::String& message, int32_t& attention) override;

    //==============================================================================
    // Labels by list position

    /** Output point i (below the declared count, the list size and 128) takes label i,
        or name i when that label is empty. */
    void VapplyOutputPointLabels (const juce::StringArray& names, const juce::StringArray& labels);
    /** Input point i takes name i. */
    void VapplyInputPointLabels (const juce::StringArray& names);

    //==============================================================================
    // Shared first-line operations

    /** The definition's `SERIES_MODEL` list; empty without a first-line definition. */
    juce::StringArray VgetSeriesModels() const override;
    /** The IO points the definition gives, then the default children when it has none. */
    void VprepareNewDevice() override;
    bool VsupportsCAN() const;
    bool VsupportsScheduler() const;
    bool VsupportsController() const;
    /** `MAX_PHANTOM`; 0 without a definition. */
    uint16_t VgetMaxPhantomChannels() const override;
    /** `CTL_DRIVER_TYPE` (0 third-party protocol, 1 Lua driver); 0 without a definition. */
    int32_t VgetControlDriverType() const;
    /** `CTL_PCOL`; 9999999 without a definition. */
    int32_t VgetControlProtocolID() const;
    /** A bound second-line physical device's run state, 2 for a bound Dante physical
        device, 0 otherwise. */
    int32_t VgetDeviceRunState() const;
    bool VhasDevicePassword() const;
    bool VisDevicePasswordKnown() const;

    /** Lets the project that holds the device add a project preset for every preset
        number its DSP devices use; nothing outside a project. */
    template <class Project = VDeviceProject>
    void VsynchronizeProjectPresets()
    {
        if (auto* project = VgetProjectContainer<Project>())
            project->VsynchronizeProjectPresets();
    }

    //==============================================================================
    bool VisBindOnLoad() const noexcept         { return bindOnLoad; }
    /** For callers that load a device only to read a file. */
    void VclearBindOnLoad() noexcept            { bindOnLoad = false; }

    /** The device's definition when it is a first-line definition, else nullptr. */
    const VMarwenDeviceDefinition* VgetMarwenDefinition() const;

protected:
    /** The size a new device of the class gets (200 x 300 here). */
    void vsetDefaultSize (int32_t width, int32_t height) noexcept  { defaultWidth = width; defaultHeight = height; }

    const VMarwenDeviceDefinition* vgetFamilyDefinition() const override { return VgetMarwenDefinition(); }

private:
    juce::String vgetOptionsText() const;

    bool bindOnLoad = false;
    int32_t defaultWidth = 200, defaultHeight = 300;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenBaseDevice)
};
