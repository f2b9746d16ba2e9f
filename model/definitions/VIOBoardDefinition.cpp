/*
 * Loads a card's attributes on top of the base connectivity load, refuses a point count out of
 * range, and derives the list of point counts a user may pick.
 */
#include "model/definitions/VIOBoardDefinition.h"

#include "core/VLog.h"
#include "model/definitions/VDefinitionXml.h"

int VIOBoardDefinition::VloadXML (const juce::XmlElement* element)
{
    const int definitionID = VConnectivityObjectDefinition::VloadXML (element);
    if (definitionID == 0)
        return 0;

    using namespace VDefinitionXml;
    const auto& e = *element;
    fixedPoints = VreadFlag (e, "IOFIX");
    master = VreadFlag (e, "MASTER");
    cardModuleID = VreadInt (e, "CARD_MODULE_ID", 9999999);
    numPoints = VreadInt (e, "NUM_OF_POINTS", 0);
    if (numPoints < 0 || numPoints > maxNumberOfPoints)
    {
        // The count sizes the list of choices below and every card made from it.
        VUtility::VlogMessageString (1, "VIOBoardDefinition->VloadXML: Invalid NUM_OF_POINTS " + juce::String (numPoints)
                                            + " for definition ID " + juce::String (definitionID) + ". Definition Skipped!");
        return 0;
    }
    minPoints = VreadInt (e, "MIN_NUM_OF_POINTS", numPoints);
    supportRate = VreadInt (e, "SUPPORT_RATE", anyRate);
    affiliates = VsplitIntegers (e.getStringAttribute ("AFFELIATES"));
    sku = VreadText (e, "SKU");

    pointChoices.clear();
    pointChoiceTexts.clear();
    // Choices exist only for a real range: a minimum of 4 with 6 points gives 4, 5 and 6, while
    // equal values, or a missing minimum that falls back to the point count, give none. Read as
    // unsigned, a negative minimum becomes huge and fails this test.
    if (minPoints != 0 && (juce::uint32) numPoints > (juce::uint32) minPoints)
    {
        for (juce::uint32 n = (juce::uint32) minPoints; n <= (juce::uint32) numPoints; ++n)
        {
            pointChoices.add ((int) n);
            pointChoiceTexts.add (juce::String (n));
        }
    }
    return definitionID;
}
