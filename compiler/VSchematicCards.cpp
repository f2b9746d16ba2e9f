// Option-card modules of a first-line schematic: fitting, swapping and removing
// cards, their numbering in slot order and the labels of card and IO-module points.
#include "compiler/VSchematicContainer.h"

#include "compiler/modules/VDSPIOModuleComponent.h"
#include "compiler/modules/VDSPPhysicalIOCardComponent.h"
#include "core/VLog.h"

#include <optional>

namespace
{
// The walks that clear all cards and number them run over these slots, both ends included. Slots
// 31 to 34 lie outside the range and are handled apart: they can be cleared, but get no number in
// slot order.
constexpr int32_t firstOptionSlot = 1;
constexpr int32_t lastOptionSlot = 24;

void logCards (const juce::String& text)
{
    VUtility::VlogMessageString (1, text);
}

// Gates the fitting of network cards: an option slot from 1 to 24 or the action-trigger slot must
// not get through here.
bool isNetworkSlot (int32_t slot) noexcept
{
    return slot == VDSPPhysicalIOCardComponent::danteSlot || slot == VDSPPhysicalIOCardComponent::networkLogicSlot
        || slot == VDSPPhysicalIOCardComponent::networkVoltageSlot;
}

/** The width a module block is drawn at. */
constexpr int32_t drawnCardWidth = 100;

// Used both to size a new card and to find the free space below existing ones, so the two agree. A
// card of 16 points needs 10 * 16 + 50 = 210: at a height of 120 it counts as 210, at 300 it stays
// 300.
int32_t occupiedHeight (const VDSPPhysicalIOCardComponent& card)
{
    return juce::jmax (card.VgetHeight(), 10 * card.VgetPointsPerCard() + 50);
}

/** Where new cards of each column go: below the column's lowest card. */
struct CardColumns
{
    // Empty until a card of that column is noted, so that a card at coordinate 0 is not taken for
    // an empty column.
    std::optional<int32_t> inputX, outputX;
    std::optional<int32_t> inputBottom, outputBottom;

    // Input cards line up on the leftmost x found and output cards on the rightmost, so a card
    // moved inwards does not pull new ones along.
    void note (const VDSPPhysicalIOCardComponent& card)
    {
        const int32_t bottom = card.VgetY() + occupiedHeight (card);
        if (card.VisInputCard())
        {
            inputX = inputX ? juce::jmin (*inputX, card.VgetX()) : card.VgetX();
            inputBottom = inputBottom ? juce::jmax (*inputBottom, bottom) : bottom;
        }
        else
        {
            outputX = outputX ? juce::jmax (*outputX, card.VgetX()) : card.VgetX();
            outputBottom = outputBottom ? juce::jmax (*outputBottom, bottom) : bottom;
        }
    }

    // With the lowest input card ending at 250, the next one goes to y 260. An empty column starts
    // at y 40, at x 10 for inputs and, in a container 1000 wide, at x 850 for outputs.
    juce::Point<int> positionFor (bool input, int containerWidth) const
    {
        if (input)
            return { inputX.value_or (10), inputBottom ? *inputBottom + 10 : 40 };
        return { outputX.value_or (containerWidth - 150), outputBottom ? *outputBottom + 10 : 40 };
    }
};

// Some cards come as a pair. The result is the definition of the second card, which callers place
// in the same slot and in the output column; 0 means the card stands alone.
int32_t companionOfCard (int32_t definitionID, bool network) noexcept
{
    if (! network)
        return definitionID == 65507 ? 65506 : 0;
    switch (definitionID)
    {
        case 65525: return 65524;
        case 65511: return 65510;
        case 65509: return 65508;
        default:    return 0;
    }
}
} // namespace

// Looks at direct children only and keeps their order. The array is a copy of the pointers, so
// callers may add or remove children while going through it, but a pointer to a removed card must
// not be used again.
juce::Array<VDSPPhysicalIOCardComponent*> VSchematicContainer::vgetCardModules() const
{
    juce::Array<VDSPPhysicalIOCardComponent*> cards;
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* card = VfamilyCast<VDSPPhysicalIOCardComponent> (VgetChild (i)))
            cards.add (card);
    return cards;
}

// True only when a card was removed: an empty slot gives false just as a refused one does, and the
// replace methods pass that on when asked to remove a card. Numbers are not renewed here, so
// callers that leave other cards fitted must renumber.
bool VSchematicContainer::vclearCardModuleFromSchematic (int32_t slot)
{
    if (dspType != 1)
    {
        logCards ("VSchematicContainer::vclearCardModuleFromSchematic: Not supported for NON Marwen system. Abort!");
        return false;
    }
    if (! ((slot >= 0 && slot <= lastOptionSlot) || (slot >= 31 && slot <= 34)))
    {
        logCards ("VSchematicContainer::vclearCardModuleFromSchematic: Slot number larger than system max slot "
                  + juce::String (slot));
        return false;
    }

    // A slot can hold several cards, such as an input card and its companion, so all of them are
    // collected before the first is removed.
    juce::Array<VDSPPhysicalIOCardComponent*> found;
    for (auto* card : vgetCardModules())
        if (card->VgetSlot() == slot)
            found.add (card);

    for (auto* card : found)
    {
        // Values and links are undone while the card is still a child; after the removal the
        // pointer may be dangling.
        card->VresetCardChannelValues();
        card->VdisconnectAll();
        VremoveChild (card); // deleted there unless undo keeps it
    }
    return ! found.isEmpty();
}

bool VSchematicContainer::VclearAllCardModulesFromSchematic()
{
    for (int32_t slot = firstOptionSlot; slot <= lastOptionSlot; ++slot)
        vclearCardModuleFromSchematic (slot);
    bool last = false;
    for (int32_t slot : { 31, 33, 34, 32 })
        last = vclearCardModuleFromSchematic (slot);
    return last;
}

void VSchematicContainer::vplaceCard (int32_t definitionID, int32_t slot, int32_t pointsPerCard, juce::Point<int> position)
{
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (definitionID, this, nullptr));
    auto* card = dynamic_cast<VDSPPhysicalIOCardComponent*> (object.get());
    if (card == nullptr)
    {
        logCards ("VSchematicContainer::vplaceCard: Cannot create card module:" + juce::String (definitionID));
        return;
    }
    // Until here the smart pointer owns the object, so one that is not a card is deleted on the
    // early return. From here the raw pointer carries it to `VaddChild`.
    object.release();
    // Comes before the sizing, since the height is worked out from the points per card.
    card->VsetCardSlot (slot, pointsPerCard);
    card->VsetPosition (position.x, position.y);
    // The card takes the size it is drawn at: the drawing grows to keep 300 right of
    // and 200 below its farthest module free, and the title block drawn in that corner
    // would otherwise cover the cards of the right-hand column.
    card->VsetSize (juce::jmax (card->VgetWidth(), drawnCardWidth), occupiedHeight (*card));
    card->VsetRelatedModules (hardwareModule.get(), systemModule.get(), cpuModule.get());
    VaddChild (card);
}

bool VSchematicContainer::VreplaceCardModuleToSchematic (int32_t definitionID, int32_t slot, int32_t pointsPerCard)
{
    // Handled before the type and slot checks below because the clearing makes its own. When
    // nothing was removed, the numbering still holds and is left alone.
    if (definitionID == noCardDefinition)
    {
        if (! vclearCardModuleFromSchematic (slot))
            return false;
        vreOrderCardModulesInSchematic();
        return true;
    }
    if (dspType != 1)
    {
        logCards ("VSchematicContainer::VreplaceCardModuleToSchematic: Not supported for NON Marwen system. Abort!");
        return false;
    }
    if (slot > lastOptionSlot && slot != VDSPPhysicalIOCardComponent::actionTriggerSlot)
    {
        logCards ("VSchematicContainer::VreplaceCardModuleToSchematic: Slot number larger than system max slot "
                  + juce::String (slot));
        return false;
    }

    const bool input = VDSPPhysicalIOCardComponent::VisInputCardType (definitionID);
    CardColumns columns;
    std::optional<juce::Point<int>> kept;
    for (auto* card : vgetCardModules())
    {
        // A card of the same slot and direction hands its position to its successor, so a swap
        // leaves the new card where the old one was. Without such a card the loop runs to its end
        // and the columns know all cards.
        if (card->VgetSlot() == slot && card->VisInputCard() == input)
        {
            kept = juce::Point<int> (card->VgetX(), card->VgetY());
            break;
        }
        columns.note (*card);
    }
    // Must follow the loop, which reads the old card's position: the card may be deleted here.
    vclearCardModuleFromSchematic (slot);

    const auto position = kept.value_or (columns.positionFor (input, VgetContainerWidth()));
    vplaceCard (definitionID, slot, pointsPerCard, position);
    if (const auto companion = companionOfCard (definitionID, false))
        vplaceCard (companion, slot, pointsPerCard, columns.positionFor (false, VgetContainerWidth()));

    vreOrderCardModulesInSchematic();
    return true;
}

bool VSchematicContainer::VreplaceNetworkCardModuleToSchematic (int32_t definitionID, int32_t slot, int32_t pointsPerCard)
{
    if (definitionID == noCardDefinition)
    {
        if (! vclearCardModuleFromSchematic (slot))
            return false;
        vreOrderCardModulesInSchematic();
        return true;
    }
    if (dspType != 1)
    {
        logCards ("VSchematicContainer::VreplaceNetworkCardModuleToSchematic: Not supported for NON Marwen system. Abort!");
        return false;
    }
    if (! isNetworkSlot (slot))
    {
        logCards ("VSchematicContainer::VreplaceNetworkCardModuleToSchematic: Invalid slot number for network IO slots"
                  + juce::String (slot));
        return false;
    }

    CardColumns columns;
    VDSPPhysicalIOCardComponent* inputCard = nullptr;
    VDSPPhysicalIOCardComponent* outputCard = nullptr;
    for (auto* card : vgetCardModules())
    {
        if (inputCard != nullptr && outputCard != nullptr)
            break;
        // Picks which of the two pointers to set by the card's direction. Cards already in this
        // slot stay out of the columns, which matter only when the slot turns out empty.
        if (card->VgetSlot() == slot)
            (card->VisInputCard() ? inputCard : outputCard) = card;
        else
            columns.note (*card);
    }

    // `definitionID` is not read in this branch, so fitting another kind takes a removal with
    // `noCardDefinition` first.
    if (inputCard != nullptr || outputCard != nullptr)
    {
        // A fitted network card keeps its kind; only its channel count follows.
        for (auto* card : { inputCard, outputCard })
        {
            if (card == nullptr)
                continue;
            card->VsetInputGroupCount (pointsPerCard);
            card->VreConstructIOPointsFromDefinition();
            // Sent last, so listeners find the new count and the rebuilt points together.
            card->VsendChangeMessage();
        }
    }
    else
    {
        const bool input = VDSPPhysicalIOCardComponent::VisInputCardType (definitionID);
        vplaceCard (definitionID, slot, pointsPerCard, columns.positionFor (input, VgetContainerWidth()));
        if (const auto companion = companionOfCard (definitionID, true))
            vplaceCard (companion, slot, pointsPerCard, columns.positionFor (false, VgetContainerWidth()));
    }

    vreOrderCardModulesInSchematic();
    return true;
}

// Gives each card its place among the cards of its type and direction: audio inputs in slots 2, 5
// and 9 become 0, 1 and 2, whatever their order as children. Point labels are found through these
// numbers, so run it after any change of option cards.
void VSchematicContainer::vreOrderCardModulesInSchematic()
{
    if (dspType != 1)
    {
        logCards ("VSchematicContainer::vreOrderCardModulesInSchematic: Invalid Schematic type");
        return;
    }

    enum Counter { audioIn, audioOut, logicIn, logicOut, controlIn, controlOut, numCounters };
    int32_t counters[numCounters] {};
    const auto cards = vgetCardModules();
    for (int32_t slot = firstOptionSlot; slot <= lastOptionSlot; ++slot)
    {
        for (auto* card : cards)
        {
            if (card->VgetSlot() != slot)
                continue;
            const bool input = card->VisInputCard();
            int counter = -1;
            if (dynamic_cast<VDSPAudioPhysicalIOCardComponent*> (card) != nullptr)
                counter = input ? audioIn : audioOut;
            else if (dynamic_cast<VDSPNetworkPhysicalIOCardComponent*> (card) != nullptr)
            {
                // Network cards in option slots take no number from the counters, so they do not
                // shift the cards after them.
                card->VsetTypeOrder (0);
                continue;
            }
            else if (dynamic_cast<VDSPLogicPhysicalIOCardComponent*> (card) != nullptr)
                counter = input ? logicIn : logicOut;
            else if (dynamic_cast<VDSPControlPhysicalIOCardComponent*> (card) != nullptr)
                counter = input ? controlIn : controlOut;
            else if (dynamic_cast<VDSPRelayPhysicalOutputCardComponent*> (card) != nullptr)
                counter = logicOut;
            // Relay cards share the logic outputs' counter: a logic output card in slot 3 and a
            // relay card in slot 4 get 0 and 1. A card of none of these classes keeps the number
            // it had.
            if (counter >= 0)
                card->VsetTypeOrder (counters[counter]++);
        }
    }
}

//==============================================================================
namespace
{
/** The label rule of card and IO-module points: blank text clears the label. */
void labelModulePoint (VDSPModuleComponent& module, bool output, int32_t index, const juce::String& label)
{
    if (output)
        module.VsetOutputPointLabel (index, label);
    else
        module.VsetInputPointLabel (index, label);
}
} // namespace

void VSchematicContainer::VsetPhysicalIOCardModulePointLabel (int32_t cardKind, int32_t direction, int32_t pointIndex,
                                                              const juce::String& label)
{
    if (dspType != 1)
    {
        logCards ("VSchematicContainer::VsetPhysicalIOCardModulePointLabel: Invalid Schematic type");
        return;
    }
    for (auto* card : vgetCardModules())
    {
        if (dynamic_cast<VDSPTriggerActionIOCardComponent*> (card) != nullptr || card->VgetCardKind() != cardKind)
            continue;
        const auto* definition = card->VgetDSPModuleDefinition();
        if (definition == nullptr || (direction != 0 && direction != 1))
            continue;
        // Direction 0 asks for a signal source and 1 for any other card.
        const bool source = definition->VisSignalSource();
        if ((direction == 0) != source)
            continue;

        int32_t index = pointIndex;
        if (! (card->VgetSlot() >= 31 && card->VgetSlot() <= 34))
        {
            // Turns an index counted across all cards of the type into one on this card. With type
            // order 2 and 8 points per card, this card covers 16 to 23, so index 19 is its point 3
            // and index 24 is left to a later card. Cards in slots 31 to 34 skip this and take the
            // index as given.
            const int32_t first = card->VgetTypeOrder() * card->VgetPointsPerCard();
            if (pointIndex < first || pointIndex > first + card->VgetPointsPerCard() - 1)
                continue;
            index = pointIndex - first;
        }
        // Sources label their outputs, the other cards their inputs; an index beyond the points is ignored.
        labelModulePoint (*card, source, index, label);
        return;
    }
}

// The counterpart for schematics of type 0. IO modules have no slot order, so the index goes
// unchanged to the first module that matches in kind and direction, and later matches are not
// touched.
void VSchematicContainer::VsetIOModulePointLabel (int32_t ioModuleKind, int32_t direction, int32_t pointIndex,
                                                  const juce::String& label)
{
    if (dspType != 0)
    {
        logCards ("VSchematicContainer::VsetIOModulePointLabel: Invalid Schematic type");
        return;
    }
    for (int i = 0; i < VgetChildCount(); ++i)
    {
        auto* module = dynamic_cast<VDSPIOModuleComponent*> (VgetChild (i));
        if (module == nullptr || module->VgetIOModuleKind() != ioModuleKind)
            continue;
        const auto* definition = module->VgetDSPModuleDefinition();
        if (definition == nullptr || (direction != 0 && direction != 1))
            continue;
        const bool source = definition->VisSignalSource();
        if ((direction == 0) != source)
            continue;
        labelModulePoint (*module, source, pointIndex, label);
        return;
    }
}
