#pragma once

#include "model/definitions/VObjectDefinition.h"

#include <juce_core/juce_core.h>
#include <cstdint>
#include <functional>
#include <memory>

class VBorelineDeviceProxy;
class VPhysicalDevice;

/**
    What the device recovery commands remember between their questions: the kind of
    recovery, the firmware file, the model and its boot ID, the models offered, and
    the stand-alone proxy and physical device the recovery runs on.

    The kinds: 0 second-line USB recovery, 1 second-line diagnostic firmware, 2 to 5
    the first line's main, CPU, logic and front-panel boards, 6 to 8 the first line's
    recovery, quick and full diagnostic boots, 9 to 13 the wall panel, the three
    wall-panel I/O devices and the amplifier.

    The pair is owned here: a new pair replaces the earlier one (whose transfer, if
    one still runs, is asked to stop), and the pair goes with this object. The
    serial port list and the edition token are read through replaceable functions,
    so that tests offer ports of their own. Message thread only.
*/
class VConsoleRecovery
{
public:
    /** The fixed model of the first line's board recoveries and boots. */
    static constexpr const char* marwenRecoveryModel = "MARWEN_HB";

    enum Kind
    {
        borelineRecovery = 0,
        borelineDiagnostic = 1,
        marwenMainBoard = 2,
        marwenCPUBoard = 3,
        marwenLogicBoard = 4,
        marwenFrontPanel = 5,
        marwenRecoveryBoot = 6,
        marwenQuickDiagnostic = 7,
        marwenFullDiagnostic = 8,
        dorinPanel = 9,
        zuvBT = 10,
        zuvUSB = 11,
        zuvXLR = 12,
        tovilAmplifier = 13
    };

    VConsoleRecovery();
    ~VConsoleRecovery();

    //==============================================================================
    int32_t kind = 0;
    juce::String firmwarePath;
    juce::String modelName;
    /** The model names the last selection offered (index = the dialog's index). */
    juce::StringArray modelList;
    uint16_t deviceTypeID = 0;

    //==============================================================================
    /** The current serial ports: key the port, value the text the user picks (and
        the port opens with). */
    juce::StringPairArray VreadSerialPorts() const;
    void VsetSerialPortLister (std::function<juce::StringPairArray()> lister) { portLister = std::move (lister); }

    /** The edition token models are filtered by (empty: no filter). */
    juce::String VgetEditionToken() const;
    void VsetEditionTokenSource (std::function<juce::String()> source)     { editionToken = std::move (source); }

    //==============================================================================
    /** Gives up the earlier pair: the device first, then the proxy, whose running
        USB transfer is asked to stop. */
    void VdeletePair();
    /** Takes the new pair (the proxy is released, never deleted directly). */
    void VsetPair (VBorelineDeviceProxy* proxy, std::unique_ptr<VPhysicalDevice> device);

    VBorelineDeviceProxy* VgetProxy() const noexcept   { return proxy; }
    VPhysicalDevice* VgetDevice() const noexcept       { return device.get(); }

    //==============================================================================
    /** The device type ID of a peripheral kind (9 to 13); 0 for any other kind. */
    static uint16_t VgetPeripheralTypeID (int kind) noexcept;

    /** The boot ID a second-line image stands for: the third and fourth numbers of its
        version trailer (third × 256 + fourth). False for a file that is missing,
        empty, unreadable, larger than an image can be, or without a trailer. */
    static bool VreadImageBootID (const juce::File& file, uint16_t& bootID);

    /** The models of `models` that a second-line recovery may offer: those defined as
        first-line device definitions and, with a non-empty edition token, marked for
        every edition or for one whose OEM text holds the token. */
    static juce::StringArray VfilterModelChoices (const juce::StringArray& models, const juce::String& editionToken);

    /** The definition of a model name, else of the name followed by "-N", else by
        "-ND"; null when none exists. */
    static VSharedDefinition VfindModelDefinition (const juce::String& model);

private:
    VBorelineDeviceProxy* proxy = nullptr;
    std::unique_ptr<VPhysicalDevice> device;
    std::function<juce::StringPairArray()> portLister;
    std::function<juce::String()> editionToken;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsoleRecovery)
};
