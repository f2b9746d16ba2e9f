#pragma once

#include "model/connectivity/VSizableComponentWebPageMap.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>

class VBaseContainer;
class VBorelineMiniPanelConfig;
class VBorelinePanelImageConfig;
struct VDeviceMaps;

/**
    What a control device asks of one of its panel pages and, through the page, of
    the control components on it. The panel page containers implement it; a control
    device finds its pages among its children by this face.

    A control component tells how it is bound by its control type: 1 DSP parameter,
    3 generic-protocol parameter, 4 Lua-driver parameter; types 3 and 4 carry a
    cached definition whose ID the collections below report. Message thread only.
*/
class VControlPanelPage
{
public:
    static constexpr int32_t dspParameterControl = 1;
    static constexpr int32_t genericProtocolControl = 3;
    static constexpr int32_t luaDriverControl = 4;

    virtual ~VControlPanelPage() = default;

    /** Handed to `VsaveXML` as its first context, asks the controls for their
        parameter details (effective range, unit, precision, value labels): the panel
        files a unit runs from carry them, the project file does not. */
    static void* VparameterDetailsContext() noexcept;

    //==============================================================================
    // Walks over a device's pages, shared by every device that holds panel pages
    // (the first line's control devices, the second line's panel and console
    // devices). The device may hold other children too: only pages take part.

    /** The children of the device that are pages, in child order. */
    static juce::Array<VControlPanelPage*> VgetPages (const VBaseContainer& device);
    /** The same, only the pages whose container kind is in the mask (a device that
        takes one page kind among others, such as the wall controller's wall pages). */
    static juce::Array<VControlPanelPage*> VgetPages (const VBaseContainer& device, uint32_t kindMask);
    /** Every page, in child order, takes the device maps; false at the first page
        that refuses (its attention flag and message say why). */
    static bool VupdatePanelControls (VDeviceMaps& maps, const VBaseContainer& device, int32_t& attention,
                                      juce::String& message);
    /** The same over a page list, in list order. */
    static bool VupdatePanelControls (VDeviceMaps& maps, const juce::Array<VControlPanelPage*>& pages,
                                      int32_t& attention, juce::String& message);
    /** The cached definition IDs of the controls of a control type over a page list,
        in page and control order, each once, appended to `ids`. */
    static void VcollectControlDefinitionIDs (const juce::Array<VControlPanelPage*>& pages, int32_t controlType,
                                              juce::Array<int32_t>& ids);
    /** Every control of the pages whose generic parameter's device (by its permanent
        ID) is a key of the map takes the mapped driver definition ID as its protocol. */
    static void VremapGenericParameterDevices (const juce::Array<VControlPanelPage*>& pages,
                                               const std::map<uint16_t, int32_t>& driverIDs);
    /** Whether any page of the list is guarded by a password. */
    static bool VhasPagePassword (const juce::Array<VControlPanelPage*>& pages);
    /** Every page, in child order, registers its pictures with the image list; false
        at the first page that refuses. */
    static bool VcollectPanelImages (const VBaseContainer& device, VBorelinePanelImageConfig& images,
                                     int32_t& attention, juce::String& message);

    /** Passes the device maps to every control on the page; false when a control
        refuses (the attention flag and message say why). */
    virtual bool VupdateControlComponents (VDeviceMaps& maps, int32_t& attention, juce::String& message) = 0;

    /** Appends, in control order and each once, the cached definition ID of every
        control of the control type that has a cached definition. */
    virtual void VcollectControlDefinitionIDs (int32_t controlType, juce::Array<int32_t>& ids) const = 0;

    /** Appends, each once, the 64-bit device IDs of the controls' DSP parameters. */
    virtual void VcollectDSPDeviceIDs (juce::Array<uint64_t>& deviceIDs) const = 0;

    /** Every DSP-parameter control re-addresses its first-line DSP parameters to the
        device with this object ID (the perm ID) and 64-bit device ID. */
    virtual void VupdateDSPParameterDevice (uint16_t permID, uint64_t deviceID) = 0;

    /** Registers the page's pictures with a device's panel image list, renaming each
        to its list name; a picture with a name but no bytes is reported through the
        error code (1) and text instead. False when an element refused, which ends
        the collection. A page without pictures answers true. */
    virtual bool VcollectPanelImages (VBorelinePanelImageConfig& images, int32_t& errorCode, juce::String& errorText)
    {
        (void) images;
        (void) errorCode;
        (void) errorText;
        return true;
    }

    /** Compiles the page into a device's configuration (the mini panel's data area);
        a page that has none to compile answers true and does nothing. On failure the
        error code becomes 2 and the error text says why. */
    virtual bool VcompilePanelConfiguration (VDeviceMaps& maps, VBorelineMiniPanelConfig* buffer, int32_t& errorCode,
                                             juce::String& errorText)
    {
        (void) maps;
        (void) buffer;
        (void) errorCode;
        (void) errorText;
        return true;
    }

    /** A web page writes its HTML file and its object-list script: the page map
        gathers the pages of every parameter over an export, the page index numbers
        the script and advances when the page was written. Pages of other kinds
        write nothing and answer false. */
    virtual bool VgenerateWebPageFiles (VWebPageMap& pageMap, int32_t& pageIndex)
    {
        (void) pageMap;
        (void) pageIndex;
        return false;
    }

    /** The file name a web page is written to and linked by; empty for other kinds. */
    virtual juce::String VgetPageFileName() const { return {}; }

    /** The password that guards the page; empty when it has none. */
    virtual juce::String VgetPagePassword() const { return {}; }
};
