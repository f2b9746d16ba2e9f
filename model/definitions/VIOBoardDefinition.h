#pragma once

#include "model/definitions/VConnectivityObjectDefinition.h"

/**
    One card a card-based device can carry: a master board or an option card. Adds to
    its IO points whether they are fixed, the card's DSP module, its point count (and
    the counts the user may choose), the sampling-rate setting it works at (4 = every
    setting), the cards that count as the same card and its order code.
*/
class VIOBoardDefinition : public VConnectivityObjectDefinition
{
public:
    /** Rate value of a card that fits every sampling-rate setting. */
    static constexpr int anyRate = 4;
    /** A card has at most as many points as a device has in one direction. */
    static constexpr int maxNumberOfPoints = 256;

    /** The connectivity load, then the card's attributes. A `NUM_OF_POINTS` below 0 or
        above 256 refuses the definition (0, logged). */
    int VloadXML (const juce::XmlElement* element) override;

    bool VisFixedArchitecture() const noexcept           { return fixedPoints; }
    bool VisMaster() const noexcept                      { return master; }
    int VgetCardModuleID() const noexcept                { return cardModuleID; }
    int VgetMinNumberOfPoints() const noexcept           { return minPoints; }
    int VgetNumberOfPoints() const noexcept              { return numPoints; }
    const juce::Array<int>& VgetPointCountChoices() const noexcept      { return pointChoices; }
    const juce::StringArray& VgetPointCountChoiceTexts() const noexcept { return pointChoiceTexts; }
    const juce::Array<int>& VgetAffiliatedCards() const noexcept        { return affiliates; }
    bool VisAffiliatedCard (int definitionID) const      { return affiliates.contains (definitionID); }
    int VgetSupportRate() const noexcept                 { return supportRate; }
    /** True when the card can be used at the setting (its rate is the setting or 4). */
    bool VfitsSamplingRate (int setting) const noexcept  { return supportRate == anyRate || supportRate == setting; }
    /** The order code; the description when `SKU` is empty. */
    const juce::String& VgetSKU() const noexcept         { return sku.isNotEmpty() ? sku : VgetDescription(); }

private:
    bool fixedPoints = false;
    bool master = false;
    int cardModuleID = 9999999;
    int minPoints = 0;
    int numPoints = 0;
    juce::Array<int> pointChoices;
    juce::StringArray pointChoiceTexts;
    juce::Array<int> affiliates;
    int supportRate = anyRate;
    juce::String sku;
};
