#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <cstdint>
#include <memory>

class Console;
class VDanteConnectionViewPanel;
class VDanteDeviceBridge;

/**
    The main component's Dante part: the local Dante services, begun early in start-up
    step 2 on their own thread; the bridge that joins the Dante layer and the Dante
    proxies from the start of the device services; Dante processing, started in step 2
    after the device services and stopped at shut-down, with the main component as the
    layer's system-error listener; and the showing of those errors.

    Owned by the main component for its whole life. Message thread only, except
    `VreportSystemError`.
*/
class VConsoleDante
{
public:
    explicit VConsoleDante (Console& console);
    ~VConsoleDante();

    /** Starts the local Dante services on their own thread (not when Dante is skipped
        or they were begun already); `VstartProcessing` waits for them. */
    void VbeginLocalServices();
    /** The Dante proxies send their requests, and hear of the layer's devices once
        processing starts, through the bridge: made and attached here, between the
        start of the services and the registration of the devices. */
    void VattachBridge();
    /** Dante processing starts (not when it is skipped): the main component becomes the
        layer's system-error listener, the Dante view and the bridge listen to it. */
    void VstartProcessing (VDanteConnectionViewPanel* danteView);
    /** Stops what `VstartProcessing` started whatever SKIP_DANTE says by then, lets the
        bridge go and deletes the layer, then the local services. */
    void VstopProcessing();
    /** True while this run's Dante processing is started. */
    bool VisStarted() const noexcept { return started; }

    /** A fatal error of the Dante layer, on any thread: posted to the message thread and
        shown there once step 2 has ended (looked at again every 1000 ms while it runs),
        and not at all once the main component is gone. Code 1 asks message 112, the text
        and message 113 with Ok and Cancel; other codes warn with message 114 and the text. */
    void VreportSystemError (int32_t errorCode, const juce::String& text);

private:
    void vshowSystemError (int32_t errorCode, const juce::String& text);

    Console& console;
    // Made on the message thread; the posted reports copy it. The main component owns
    // this object, so a live main component means a live Dante part.
    juce::Component::SafePointer<juce::Component> consoleReference;
    bool started = false;
    bool localServicesBegun = false;
    std::unique_ptr<VDanteDeviceBridge> bridge;

    JUCE_DECLARE_NON_COPYABLE (VConsoleDante)
};
