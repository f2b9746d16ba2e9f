/*
 * Records both sides of a Dante device proxy for the tests. Requests the proxy makes go through
 * the installed configuration object and end up as text lines, while the letters it broadcasts are
 * collected by a listener on the message thread. Each recorder has a Vtake that returns what has
 * gathered and empties the record, so a test reads one step at a time. The configuration recorder
 * must exist before a proxy sends its first request, and a letter recorder must go before the
 * proxy it watches. A helper builds the identity such a proxy starts from.
 */
#pragma once

#include "devices/dante/VDanteConfigurationFace.h"
#include "devices/dante/VDanteDeviceProxy.h"
#include "model/identity/VDanteDeviceID.h"
#include "support/VTestEnvironment.h"

#include <juce_events/juce_events.h>

#include <mutex>

/**
    Stands in for the Dante layer while it lives: every request the proxies hand over
    is kept as one line, "<entry> <device> <arguments...>". The clock state names are
    "sync<n>" and "port<n>".
*/
class VRecordingDanteConfiguration : public VDanteConfigurationFace
{
public:
    VRecordingDanteConfiguration()           { Vinstall (this); }
    ~VRecordingDanteConfiguration() override
    {
        /* Clears the installed layer only if it is still this object, so a recorder that was
           replaced does not remove its successor. */
        if (VgetInstalled() == this)
            Vinstall (nullptr);
    }

    /* Copies and clears under one lock, so a request made on another thread lands either in this
       batch or in the next, never in both. */
    juce::StringArray Vtake()
    {
        std::lock_guard<std::mutex> guard (lock);
        auto copy = requests;
        requests.clear();
        return copy;
    }

    void VconfigSetDeviceName (const juce::String& d, const juce::String& n) override { add ("name " + d + " " + n); }
    void VconfigSetDeviceTransmitChannelEnable (const juce::String& d, int c, bool on) override { add ("txenable " + d + " " + s (c) + " " + s (on)); }
    void VconfigSetDeviceTransmitChannelMute (const juce::String& d, int c, bool on) override   { add ("txmute " + d + " " + s (c) + " " + s (on)); }
    void VconfigSetDeviceReceiveChannelMute (const juce::String& d, int c, bool on) override    { add ("rxmute " + d + " " + s (c) + " " + s (on)); }
    void VconfigSetDeviceTransmitChannelLabel (const juce::String& d, int c, const juce::String& n, const juce::String& o) override
    {
        /* New label first, then the previous one. The slash is written even when there was no
           previous label, giving "Vox/". */
        add ("label " + d + " " + s (c) + " " + n + "/" + o);
    }
    void VconfigSetDeviceReceiveChannelName (const juce::String& d, int c, const juce::String& n) override { add ("rxname " + d + " " + s (c) + " " + n); }
    void VconfigClearDeviceReceiveChannel (const juce::String& d, int c) override { add ("clear " + d + " " + s (c)); }
    void VconfigConnectDeviceReceiveChannel (const juce::String& d, int c, const juce::String& device, const juce::String& channel) override
    {
        /* Both names are tagged, so a proxy that passed device and channel in the wrong order
           would produce a visibly different line. */
        add ("connect " + d + " " + s (c) + " device=" + device + " channel=" + channel);
    }
    void VconfigDeviceUnicastPerformance (const juce::String& d, uint32_t a, uint32_t b, uint32_t c, uint32_t e) override
    {
        add ("unicast " + d + " " + s ((int) a) + " " + s ((int) b) + " " + s ((int) c) + " " + s ((int) e));
    }
    void VconfigDeviceInterfaceStatic (const juce::String& d, int i, uint32_t a, uint32_t m, uint32_t n, uint32_t g) override
    {
        /* The cast to int keeps the bit pattern, so 0xC0A80105 prints as "c0a80105". Leading zeros
           are dropped: 0x08080808 prints as "8080808". */
        add ("static " + d + " " + s (i) + " " + juce::String::toHexString ((int) a) + " " + juce::String::toHexString ((int) m)
             + " " + juce::String::toHexString ((int) n) + " " + juce::String::toHexString ((int) g));
    }
    void VconfigDeviceInterfaceDynamic (const juce::String& d, int i) override { add ("dynamic " + d + " " + s (i)); }
    void VconfigEncodingFormat (const juce::String& d, uint32_t e) override      { add ("encoding " + d + " " + s ((int) e)); }
    void VconfigSamplingRate (const juce::String& d, uint32_t r) override        { add ("rate " + d + " " + s ((int) r)); }
    void VconfigClockingSlaveOnly (const juce::String& d, bool on) override      { add ("slave " + d + " " + s (on)); }
    void VconfigClockingPerferredMaster (const juce::String& d, bool on) override { add ("master " + d + " " + s (on)); }
    void VsendDeviceIfstatClearError (const juce::String& d) override            { add ("ifstatclear " + d); }
    void VsendDeviceIfstatQuery (const juce::String& d) override                 { add ("ifstat " + d); }
    void VsendDeviceIdentify (const juce::String& d) override                    { add ("identify " + d); }
    void VsendDeviceSoftReset (const juce::String& d) override                   { add ("reset " + d); }
    void VcleanupAndDisconnectDevice (const juce::String& d) override            { add ("forget " + d); }
    juce::String VgetClockSyncStateName (int32_t state) override                 { return "sync" + s (state); }
    juce::String VgetClockPortStateName (int32_t state) override                 { return "port" + s (state); }

private:
    /* Guards the request list, which add and Vtake both touch. */
    std::mutex lock;
    juce::StringArray requests;

    /* Flags pass through here as well, so true prints as 1 and false as 0. */
    static juce::String s (int value) { return juce::String (value); }
    void add (const juce::String& line)
    {
        std::lock_guard<std::mutex> guard (lock);
        requests.add (line);
    }
};

/** The action messages a proxy sends, in the order the message thread gets them. */
class VRecordingProxyLetters : public juce::ActionListener
{
public:
    /* Keeps a reference and unregisters through it in the destructor, so declare the recorder
       after the proxy: locals are destroyed in reverse order. */
    explicit VRecordingProxyLetters (VBaseProxy& watched) : proxy (watched) { proxy.addActionListener (this); }
    ~VRecordingProxyLetters() override                                       { proxy.removeActionListener (this); }

    /* Needs no lock, because broadcasts are delivered on the message thread, which is also where
       Vtake has to be called. */
    void actionListenerCallback (const juce::String& message) override      { letters.add (message); }

    /** Everything sent so far (every message posted before this call is delivered
        first), emptying the record. */
    juce::StringArray Vtake()
    {
        bool delivered = false;
        /* Letters are posted, not called directly. This marker queues up behind those already
           posted, so once it has run they have all been delivered. */
        juce::MessageManager::callAsync ([&delivered] { delivered = true; });
        VTestEnvironment::VrunMessageLoopUntil ([&delivered] { return delivered; }, 5000);
        auto copy = letters;
        letters.clear();
        return copy;
    }

private:
    VBaseProxy& proxy;
    juce::StringArray letters;
};

/** A Dante identity of that name and channel counts with `interfaces` interfaces. */
inline VDanteDeviceID* VmakeDanteIdentity (const juce::String& name, int receiveChannels, int transmitChannels,
                                           int interfaces = 1)
{
    /* Returned as a raw pointer for the caller to hand on; the proxy tests give it directly to the
       proxy's constructor. */
    auto* identity = new VDanteDeviceID();
    identity->VsetDeviceName (name);
    identity->VsetDanteDeviceNumInputs (receiveChannels);
    identity->VsetDanteDeviceNumOutputs (transmitChannels);
    identity->VsetDanteDeviceNumInterfaces (interfaces);
    return identity;
}
