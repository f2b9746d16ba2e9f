#pragma once

#include "ui/views/wiring/VGUILink.h"

#include <memory>

class VSystemLink;

/**
    The view of a cable of the system view (`VSystemLink`; types 501201 to 501204,
    501208 to 501211 and 501213): a link view drawn in the cable's colour, orange
    and 4 pixels wide while selected as a whole, red and 4 wide while highlighted on
    a signal loop, with a small yellow label beside its source end.

    Cable colour: the model's colour name read as the toolkit's named colour (so a
    name the toolkit does not know gives an invisible wire); an empty name gives the
    view's default, dark blue here and dark grey for the network cable
    (`VGUISystemNetworkLink`). Every re-read of the model sets the wire to the cable
    colour whatever its selection; the thickness stays.

    Label: the model's label text ("type ID:id", "type" or "ID:id"); an empty text
    means no label. The label is owned by this view but is a child of the editor's
    component (`VGUIEditorHost`), in display coordinates, 5 pixels per character
    plus 8 wide and 9 high; it sits 3 pixels left of the source end when the wire
    leaves the source towards the left (its first bend is not right of the source),
    else 3 pixels right of it, and never left of 0. It is made, moved, renamed or
    removed at the end of every path update and every refresh. Under a display that
    is no editor each of these logs "VGUISystemLink->vupdateCableLabel : Null
    container to show label" at level 1 and makes no label.

    Message thread only.
*/
class VGUISystemLink : public VGUILink
{
public:
    static constexpr juce::uint32 defaultSystemCableColour = 0xff2020a0u;
    static constexpr juce::uint32 selectedCableColour = 0xffffa500u;
    static constexpr juce::uint32 highlightCableColour = 0xffff0000u;
    static constexpr juce::uint32 labelBackgroundColour = 0xffffff00u;
    static constexpr int labelHeight = 9;
    static constexpr float labelFontHeight = 11.0f;

    explicit VGUISystemLink (VComponent* model);
    /** Deletes the label (which leaves the editor's component). */
    ~VGUISystemLink() override;

    //==============================================================================
    /** The link initialisation; the wire keeps its cable colour. */
    void VobjectInitialize() override;
    /** 20: re-reads the model, routes a wire that has no route, redraws, and updates
        the label once more. */
    void VrefreshFromDataModel() override;
    /** 25: orange and 4 wide while the whole link is selected, else the cable colour
        and 1 wide; only when the selected mark changed. */
    void vsetThumbVisible (bool visible) override;
    /** 37: the link's data, then the label text and the cable colour. */
    void VobtainDataFromModel() override;
    /** 40: red and 4 wide, or the cable colour and 1 wide. */
    void VsetHighlighted (bool highlighted) override;
    /** 41: the link's path, then the label. */
    void VupdatePathPosition() override;

    //==============================================================================
    juce::Colour VgetCableColour() const noexcept           { return cableColour; }
    juce::Colour VgetDefaultCableColour() const noexcept    { return defaultCableColour; }
    const juce::String& VgetCableLabelText() const noexcept { return labelText; }
    /** The label, or none. */
    juce::Label* VgetCableLabel() const noexcept            { return label.get(); }

protected:
    /** Sets the default and the current cable colour and applies it. */
    void vsetCableColours (juce::Colour colour);

private:
    /** Creates, updates, places or removes the label (see the class comment). */
    void vupdateCableLabel();
    void vapplyWireStyle (juce::Colour colour, float thickness);
    void vapplyWireColour (juce::Colour colour);
    VSystemLink* vgetSystemLinkModel() const;

    juce::Colour cableColour { defaultSystemCableColour };
    juce::Colour defaultCableColour { defaultSystemCableColour };
    juce::String labelText;
    std::unique_ptr<juce::Label> label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUISystemLink)
};

/** A network cable (501205 to 501207): a system cable whose default colour is dark
    grey (0xff202020). */
class VGUISystemNetworkLink : public VGUISystemLink
{
public:
    static constexpr juce::uint32 defaultNetworkCableColour = 0xff202020u;

    explicit VGUISystemNetworkLink (VComponent* model);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUISystemNetworkLink)
};
