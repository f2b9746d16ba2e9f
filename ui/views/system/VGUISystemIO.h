#pragma once

#include "ui/views/core/VSharedDrawingResources.h"
#include "ui/views/wiring/VGUIIO.h"

/**
    The views of the ports of the system view's device blocks and system components
    (`VSystemIO` and its kinds). They are IO point views in every respect but their
    paint.

    `VGUISystemIO` (501101) is a plain rounded tag: red while selected, white
    otherwise (it ignores drop marks and needs no model). Its kinds draw
    - a rounded tag in pink with the kind's icon at (2, 0), unscaled and cut at the
      point's edge (RS-485, RS-232, USB, potentiometer, Ethernet); without a model
      only the icon is drawn;
    - the shared DSP shape of their signal family for the model point's behaviour,
      in dark grey (network audio, logic, control) or dark blue (analog audio,
      logic, control); without a model or for a behaviour that is no input, output
      or in/out they are drawn as the plain tag.
    The colour of a kind follows the point's state: red as a drop partner, 0xffc6802f
    while selected, the kind's colour while the port has a cable and the same at
    alpha 0x66 while it has none. A missing icon leaves the tag without one.

    The kinds differ only in their look, given to the base at construction.
    Message thread only.
*/
class VGUISystemIO : public VGUIIO
{
public:
    /** What a kind draws. */
    struct Look
    {
        enum Drawing
        {
            plainTag,
            iconTag,
            familyShape
        };

        Drawing drawing;
        VSharedDrawingResources::ImageID icon;
        VSharedDrawingResources::Shape inputShape, outputShape, inOutShape;
        juce::uint32 connectedColour;
    };

    static constexpr juce::uint32 tagColour = 0xffffffffu;
    static constexpr juce::uint32 selectedTagColour = 0xffff0000u;
    static constexpr float tagCornerSize = 2.0f;

    explicit VGUISystemIO (VComponent* model);

    const Look& VgetLook() const noexcept                   { return look; }

    void paint (juce::Graphics& g) override;

protected:
    VGUISystemIO (VComponent* model, const Look& kindLook);

    /** The plain tag: the rounded point in red while selected, white otherwise. */
    void vpaintPlainTag (juce::Graphics& g);

private:
    const Look& look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUISystemIO)
};

/** An RS-485 port (501109). */
class VGUISystemRS485IO : public VGUISystemIO
{
public:
    explicit VGUISystemRS485IO (VComponent* model);
};

/** An RS-232 port (501108). */
class VGUISystemRS232IO : public VGUISystemIO
{
public:
    explicit VGUISystemRS232IO (VComponent* model);
};

/** A USB port (501116). */
class VGUISystemUSBIO : public VGUISystemIO
{
public:
    explicit VGUISystemUSBIO (VComponent* model);
};

/** A potentiometer port (501110). */
class VGUISystemPotIO : public VGUISystemIO
{
public:
    explicit VGUISystemPotIO (VComponent* model);
};

/** An Ethernet port (501111). */
class VGUISystemEthernetIO : public VGUISystemIO
{
public:
    explicit VGUISystemEthernetIO (VComponent* model);
};

/** A network logic channel (501106). */
class VGUISystemNetworkLogicIO : public VGUISystemIO
{
public:
    explicit VGUISystemNetworkLogicIO (VComponent* model);
};

/** A network control channel (501107). */
class VGUISystemNetworkControlIO : public VGUISystemIO
{
public:
    explicit VGUISystemNetworkControlIO (VComponent* model);
};

/** A network audio channel (501105). */
class VGUISystemNetworkAudioIO : public VGUISystemIO
{
public:
    explicit VGUISystemNetworkAudioIO (VComponent* model);
};

/** An analog logic (contact) port (501103). */
class VGUISystemLogicIO : public VGUISystemIO
{
public:
    explicit VGUISystemLogicIO (VComponent* model);
};

/** An analog control voltage port (501104). */
class VGUISystemControlIO : public VGUISystemIO
{
public:
    explicit VGUISystemControlIO (VComponent* model);
};

/** An analog audio port (501102). */
class VGUISystemAudioIO : public VGUISystemIO
{
public:
    explicit VGUISystemAudioIO (VComponent* model);
};
