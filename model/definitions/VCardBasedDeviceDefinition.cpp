/*
 * Loads, saves and copies a device definition whose slots take IO cards. VloadXML turns lists of
 * card names into ready choice tables, one per slot and sampling-rate setting, and does the same
 * for the DANTE option; slotChoices then only picks a table. Card names are resolved through the
 * definition library during loading, so the cards must already be there. VsaveXML writes only part
 * of what was loaded, whereas VcopyTo carries the tables too.
 */
#include "model/definitions/VCardBasedDeviceDefinition.h"

#include "core/VXmlEnvelope.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VDefinitionXml.h"
#include "model/definitions/VIOBoardDefinition.h"

#include <unordered_map>

namespace
{
/**
    Finds cards by name for one definition's load: its slots and sampling rates name
    the same few cards again and again, so each card found is looked up once. A name
    that finds nothing is asked again each time, as each miss is logged.
*/
class VCardFinder
{
public:
    const VIOBoardDefinition* Vfind (const juce::String& cardName)
    {
        if (const auto known = found.find (cardName); known != found.end())
            return known->second;
        // A name that belongs to a definition of another kind fails the cast and counts as not
        // found.
        const auto* card = dynamic_cast<const VIOBoardDefinition*> (VDefinitionLibraryManager::VgetInstance().VgetDefinition (cardName));
        if (card != nullptr)
            found.emplace (cardName, card);
        return card;
    }

private:
    std::unordered_map<juce::String, const VIOBoardDefinition*> found;
};

// Appends each token that names a card usable at the setting; a skipped token
// still uses up its position, so item numbers may have gaps.
void addCardTokens (VCardBasedDeviceDefinition::CardChoices& choices, const juce::StringArray& tokens, int setting,
                    VCardFinder& cards)
{
    for (int i = 0; i < tokens.size(); ++i)
    {
        const auto& token = tokens.getReference (i);
        if (token.isEmpty())
            continue;
        const auto* card = cards.Vfind (token);
        if (card == nullptr || ! card->VfitsSamplingRate (setting))
            continue;
        // The item number depends on the token's position alone: 1 belongs to the "None" or fixed
        // entry, so tokens start at 2. With tokens A, B and C where B does not fit the setting, A
        // gets 2 and C gets 4. A card therefore has the same number at every setting where it
        // fits.
        choices.add (token, card->VgetDescription(), i + 2);
    }
}
} // namespace

const VCardBasedDeviceDefinition::CardChoices& VCardBasedDeviceDefinition::slotChoices (int slot, int setting) const
{
    jassert (slot >= 0 && slot < numSlots);
    // Where the assertion is compiled out, an outside slot is read as the nearest valid one, so
    // the array is never overrun.
    return slotTables[juce::jlimit (0, numSlots - 1, slot)][clampSetting (setting)];
}

const juce::String& VCardBasedDeviceDefinition::VgetFixedIOCard (int slot) const
{
    // Clamped like slotChoices, but without an assertion: slot -1 gives the card of slot 0.
    return fixedCards[juce::jlimit (0, numSlots - 1, slot)];
}

int VCardBasedDeviceDefinition::VloadXML (const juce::XmlElement* element)
{
    const int definitionID = VDragableDefinition::VloadXML (element);
    // Without an ID nothing below is touched. The element is dereferenced after this point, so the
    // base load has to return 0 for a null one.
    if (definitionID == 0)
        return 0;

    using namespace VDefinitionXml;
    const auto& e = *element;
    configurable = VreadFlag (e, "IOCARD_CONFIGURABLE");
    slotCount = VreadInt (e, "IOCARD_MAX", 0);
    masterCard = VreadText (e, "MASTER_IO_CARD");
    slotTypeForAll = VreadText (e, "SLOT_TYPE");

    VCardFinder cards;
    const auto tokensForAll = slotTypeForAll.isNotEmpty() ? VsplitTokens (slotTypeForAll, true) : juce::StringArray();
    for (int s = 0; s < numSlots; ++s)
    {
        for (auto& table : slotTables[s])
            table.clear();
        fixedCards[s] = VreadText (e, "IOCARD_" + juce::String (s));

        // A fixed card is the slot's single choice, as item 1 at every setting, with no
        // sampling-rate check and no "None" entry. If the library lacks the card, its name is kept
        // and only the description reads "None".
        if (fixedCards[s].isNotEmpty())
        {
            for (auto& table : slotTables[s])
            {
                const auto* card = cards.Vfind (fixedCards[s]);
                table.add (fixedCards[s], card != nullptr ? card->VgetDescription() : juce::String ("None"), 1);
            }
            continue;
        }

        // The slot's own types follow the types every slot takes.
        slotTypes[s] = VreadText (e, "SLOT_TYPE_" + juce::String (s));
        // Each slot starts from its own copy of the shared list, so one slot's types do not reach
        // the next. With two shared tokens, the slot's own types are numbered from 4.
        auto tokens = tokensForAll;
        if (slotTypes[s].isNotEmpty())
            tokens.addArray (VsplitTokens (slotTypes[s], true));
        for (int m = 0; m < numSamplingRates; ++m)
        {
            auto& table = slotTables[s][m];
            table.add ({}, "None", 1);
            addCardTokens (table, tokens, m, cards);
        }
    }

    bootID = VparseHexBootID (e.getStringAttribute ("BOOT_ID"));
    physicalModel = VreadText (e, "PHYSICAL_MODEL");
    baseName = VreadText (e, "BASE_NAME");
    configurationMap = VreadFlag (e, "CONF_MAP");
    controlMap = VreadFlag (e, "CTL_MAP");
    controlDriverType = VreadInt (e, "CTL_DRIVER_TYPE", 0);
    controlProtocol = VreadInt (e, "CTL_PCOL", noProtocol);
    danteOptionAvailable = VreadFlag (e, "DANTE_OPTION_AVAILABLE");

    // The default is chosen per setting: the first listed card that fits it, or an empty name if
    // none does. With A and B listed, a setting that A does not fit gets B. This happens whether
    // or not the option is available.
    const auto danteDefaultTokens = VsplitTokens (e.getStringAttribute ("DANTE_DEFAULT_TYPE"), true);
    for (int m = 0; m < numSamplingRates; ++m)
    {
        danteDefaults[m] = {};
        for (auto& token : danteDefaultTokens)
        {
            if (token.isEmpty())
                continue;
            const auto* card = cards.Vfind (token);
            if (card != nullptr && card->VfitsSamplingRate (m))
            {
                danteDefaults[m] = token;
                break;
            }
        }
    }

    // Cleared before the option is tested, so a device without the option has empty tables, not
    // tables with a lone "None".
    for (auto& table : danteChoices)
        table.clear();
    dante = VreadFlag (e, "DANTE");

    if (danteOptionAvailable)
    {
        const auto danteTokens = VsplitTokens (e.getStringAttribute ("DANTE_TYPE"), true);
        for (int m = 0; m < numSamplingRates; ++m)
        {
            danteChoices[m].add ({}, "None", 1);
            addCardTokens (danteChoices[m], danteTokens, m, cards);
        }
    }

    const auto hardCoded = e.getStringAttribute ("IOCARD_HARDCODE");
    hardCodedCards.clear();
    // Set from the raw text, so it can be true while the list stays empty.
    hardCodedPresent = hardCoded.isNotEmpty();
    if (hardCodedPresent)
        for (auto& token : VsplitTokens (hardCoded, true))
            if (token.isNotEmpty() && hardCodedCards.size() < numSlots)
                hardCodedCards.add (VparseDecimal (token));

    return definitionID;
}

// Appends attributes to the stream and stops at the first failed write, so after a false result
// the stream may hold part of them. Slot types, fixed cards, hard-coded cards and the DANTE option
// are not written here.
bool VCardBasedDeviceDefinition::VsaveXML (juce::OutputStream& stream) const
{
    using VDefinitionXml::VformatAttribute;
    auto write = [&stream] (const juce::String& text) { return VUtility::VwriteToStream (stream, text); };

    if (! VManufacturerDefinition::VsaveXML (stream))
        return false;
    if (masterCard.isNotEmpty() && ! write (VformatAttribute ("MASTER_IO_CARD", masterCard)))
        return false;
    // Always written, padded to four hex digits: 26 becomes 0x001a.
    if (! write (" BOOT_ID=\"" + juce::String::formatted ("0x%04x", (unsigned int) bootID) + "\""))
        return false;
    if (physicalModel.isNotEmpty() && ! write (VformatAttribute ("PHYSICAL_MODEL", physicalModel)))
        return false;
    if (baseName.isNotEmpty() && ! write (VformatAttribute ("BASE_NAME", baseName)))
        return false;
    if (configurationMap && ! write (" CONF_MAP=\"TRUE\""))
        return false;
    if (controlMap && ! write (" CTL_MAP=\"TRUE\""))
        return false;
    if (! write (" CTL_DRIVER_TYPE=\"" + juce::String (controlDriverType) + "\""))
        return false;
    if (! write (" CTL_PCOL=\"" + juce::String (controlProtocol) + "\""))
        return false;
    if (dante && ! write (" DANTE=\"TRUE\""))
        return false;
    return true;
}

void VCardBasedDeviceDefinition::VcopyTo (VObjectDefinition* target) const
{
    VManufacturerDefinition::VcopyTo (target);
    // A target of another kind receives the base fields only.
    if (auto* other = dynamic_cast<VCardBasedDeviceDefinition*> (target))
        vcopyCardFieldsTo (*other);
}

void VCardBasedDeviceDefinition::vcopyCardFieldsTo (VCardBasedDeviceDefinition& other) const
{
    other.bootID = bootID;
    other.configurable = configurable;
    other.slotCount = slotCount;
    other.masterCard = masterCard;
    other.slotTypeForAll = slotTypeForAll;
    // The finished tables are copied along with the names they were built from, so the copy needs
    // no new library look-up.
    for (int s = 0; s < numSlots; ++s)
    {
        other.fixedCards[s] = fixedCards[s];
        other.slotTypes[s] = slotTypes[s];
        for (int m = 0; m < numSamplingRates; ++m)
            other.slotTables[s][m] = slotTables[s][m];
    }
    other.danteOptionAvailable = danteOptionAvailable;
    for (int m = 0; m < numSamplingRates; ++m)
    {
        other.danteDefaults[m] = danteDefaults[m];
        other.danteChoices[m] = danteChoices[m];
    }
    other.hardCodedPresent = hardCodedPresent;
    other.hardCodedCards = hardCodedCards;
    other.physicalModel = physicalModel;
    other.baseName = baseName;
    other.configurationMap = configurationMap;
    other.controlMap = controlMap;
    other.controlDriverType = controlDriverType;
    other.controlProtocol = controlProtocol;
    other.dante = dante;
}

// Overwrites the boot ID, map flags, driver type, protocol and master card with those of a custom
// device; the slot tables stay as they are.
void VCardBasedDeviceDefinition::VmarkCustomDefined()
{
    VManufacturerDefinition::VmarkCustomDefined();
    configurationMap = false;
    controlMap = true;
    bootID = genericDanteBootID;
    controlDriverType = 1;
    // Read after the base call, so an ID changed there would be the one used.
    controlProtocol = VgetDefinitionID();
    masterCard = "CARD_CUSTOM_MASTER";
}
