#pragma once

#include "control/panel/VControlGraphComponentListener.h"
#include "ui/views/controls/VControlGraphThumb.h"
#include "ui/views/controls/VControlGraphThumbOwner.h"
#include "ui/views/controls/VGUIControlComponent.h"

#include <array>
#include <memory>
#include <vector>

class VControlGraphComponent;

/**
    The control-panel view of a graph control: the summed response of up to ten
    filter curves of one DSP module, a magnitude plot in dB and a phase plot over
    20 Hz to 20 kHz (logarithmic), one handle per band to drag gain and frequency
    (and a side handle for bandwidth or phase), and a side panel that chooses the
    magnitude range and which plots show.

    The plot lies at (30, 20), view width - 150 columns wide and view height - 50
    high; one frequency per column. Curves are computed by `VGraphResponse` from the
    model's band values; slot 7 writes its fixed centre frequencies back into the
    model's display values, and thumbs of gain-carrying kinds lift a frequency below
    20 Hz to 20 there. The range and show switches are kept in the module's editing
    attributes (modes 2 shown, 1 hidden). Nothing is computed or drawn while the plot
    width is below 1.

    Listens to the model's graph notifications (registered once, left in the
    destructor). Owns its curve arrays, thumbs, boxes and buttons. Message thread
    only.
*/
class VGUIControlGraphComponent : public VGUIControlComponent,
                                  public VControlGraphComponentListener,
                                  public VControlGraphThumbOwner,
                                  public juce::Button::Listener,
                                  public juce::ComboBox::Listener
{
public:
    static constexpr int numSlots = 10;
    static constexpr int maxThumbs = 32;
    static constexpr int plotLeft = 30;
    static constexpr int plotTop = 20;
    static constexpr int sidePanelWidth = 150;
    static constexpr int bottomMargin = 50;

    explicit VGUIControlGraphComponent (VComponent* model);
    ~VGUIControlGraphComponent() override;

    //==============================================================================
    void VobjectInitialize() override;
    void VrefreshFromDataModel() override;
    void VobtainDataFromModel() override;

    /** 10: band counts re-read and every enabled curve recomputed; 0 to 9 that curve;
        then summed, thumbs placed, repainted. */
    void VgraphCurveChanged (VControlGraphComponent* control, int32_t curve) override;
    void VgraphThumbMouseAction (int action, int thumbType, int curve, int band, double dx, double dy) override;
    void VgraphThumbSideValueChanged (int thumbType, int curve, int band, double value) override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    /** Marks thumb (curve, band) active and refreshes its side value; every other
        active thumb goes inactive (curve 10: all go inactive). */
    void VsetActiveThumb (int curve, int band);

    /** Computes one slot's arrays from the model's band values. */
    void VcomputeCurve (int slot);

    //==============================================================================
    int VgetPlotWidth() const noexcept                { return plotWidth; }
    int VgetPlotHeight() const noexcept               { return plotHeight; }
    double VgetMaximumGain() const noexcept           { return maximumGain; }
    double VgetMinimumGain() const noexcept           { return minimumGain; }
    bool VisShowingMagnitude() const noexcept         { return showMagnitude; }
    bool VisShowingPhase() const noexcept             { return showPhase; }
    int VgetZeroLine() const noexcept                 { return zeroLine; }
    const std::vector<double>& VgetSummedMagnitude() const noexcept { return summedMagnitude; }
    const std::vector<double>& VgetSummedPhase() const noexcept     { return summedPhase; }
    const std::vector<double>& VgetMagnitude (int slot) const        { return magnitudes[(size_t) slot]; }
    const std::vector<double>& VgetPhase (int slot) const            { return phases[(size_t) slot]; }
    VControlGraphThumb* VgetThumb (int slot, int band) const;
    int VgetThumbCount (int slot) const;
    juce::ComboBox& VgetMaximumBox() noexcept         { return maximumBox; }
    juce::ComboBox& VgetMinimumBox() noexcept         { return minimumBox; }
    juce::ToggleButton& VgetMagnitudeButton() noexcept { return magnitudeButton; }
    juce::ToggleButton& VgetPhaseButton() noexcept    { return phaseButton; }
    /** Columns drawn by the last paint (0 when nothing was plotted). */
    int VgetLastPlottedColumns() const noexcept       { return lastPlottedColumns; }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;

private:
    VControlGraphComponent* vgraph() const;
    void vcopyFlagsFromModel();
    void vcomputeEnabledCurves();
    void vsumCurves();
    void vreleaseCurves();
    void vallocateCurves();
    void vrebuildThumbs();
    void vplaceThumbs();
    void vdeleteThumb (int slot, int band);
    void vstoreGraphAttributes();
    void vsendBandValue (int curve, int kind, int band, double value);
    void vfillBoxes();
    /** Selects the boxes' items for the view's range (no notification), then takes
        their range. */
    void vselectRangeBoxes();
    /** Takes the range of the boxes' selections into the view; true when it changed. */
    bool vreadRangeBoxes();
    void vdrawGrid (juce::Graphics& g);
    void vdrawCurves (juce::Graphics& g);
    double vbandValue (int curve, int kind, int band) const;
    double vsideValueOf (int thumbType, int curve, int band) const;
    double xOfFrequency (double frequency) const;

    int plotWidth = 0, plotHeight = 0;
    double maximumGain = 40.0, minimumGain = -40.0;
    bool showMagnitude = true, showPhase = true;
    std::array<bool, numSlots> curveEnabled {};
    std::array<uint8_t, numSlots> bandCounts {};
    int zeroLine = 0;
    std::array<std::vector<double>, numSlots> magnitudes, phases;
    std::vector<double> summedMagnitude, summedPhase;
    std::array<std::array<std::unique_ptr<VControlGraphThumb>, maxThumbs>, numSlots> thumbs;
    double dragOriginX = 0.0, dragOriginY = 0.0;
    int lastPlottedColumns = 0;
    bool listeningToWidgets = false;
    VControlGraphComponent* graphModel = nullptr;

    juce::ComboBox maximumBox, minimumBox;
    juce::ToggleButton magnitudeButton, phaseButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIControlGraphComponent)
};

/** The factory's creator of the view (registered by `VregisterUIKinds`); the context
    is the model. */
VBaseObject* VcreateGUIControlGraphComponentObject (void* context);
