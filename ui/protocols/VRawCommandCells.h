#pragma once

#include <juce_graphics/juce_graphics.h>
#include <vector>

/**
    The byte cells the raw-command editor and its test screen paint: what role each
    byte of a command or reply plays, and the colour of that role. Positions count
    from 1, a start byte included. Message thread only.
*/
namespace VRawCommandCells
{
/** What a byte is, by the first rule that matches. */
enum class Role
{
    none,
    framing,  ///< the start byte or a terminator byte
    checksum, ///< a byte of the checksum field, or the printable check character
    value     ///< a byte of the value field
};

/** The framing of a command, and where its checksum and value lie. */
struct Layout
{
    bool startByte = false;
    int terminatorLength = 0;
    int checksumKind = 0;
    int checksumStart = -1;
    int checksumLength = -1;
    /** The value field; a start below 1 or a length below 1 is no field. */
    int valueStart = -1;
    int valueLength = -1;
};

/** One painted byte: the hex cell, the text above it and its role. */
struct Cell
{
    juce::Rectangle<int> area;
    uint8_t byte = 0;
    /** The token (editor) or the printable character (test screen); may be empty. */
    juce::String label;
    Role role = Role::none;
};

/** The role of the byte at `position` in a block of `size` bytes. The check
    character of kind 3 sits just before the terminator, as the checksum code
    writes it. */
inline Role VroleOf (int position, int size, const Layout& layout)
{
    if (layout.startByte && position == 1)
        return Role::framing;
    if (layout.terminatorLength > 0 && position > size - layout.terminatorLength)
        return Role::framing;
    if (layout.checksumKind == 3 && position == size - layout.terminatorLength)
        return Role::checksum;
    if ((layout.checksumKind == 1 || layout.checksumKind == 2) && layout.checksumStart >= 1
        && position >= layout.checksumStart && position - layout.checksumStart < layout.checksumLength)
        return Role::checksum;
    if (layout.valueStart >= 1 && layout.valueLength >= 1 && position >= layout.valueStart
        && position - layout.valueStart < layout.valueLength)
        return Role::value;
    return Role::none;
}

inline const juce::Colour framingColour { 0xffb8e0b0 };
inline const juce::Colour checksumColour { 0xfff5c98a };
inline const juce::Colour valueColour { 0xffa9cdf2 };
inline const juce::Colour tokenColour { 0xff505050 };
inline const juce::Colour messageColour { 0xff8b1a1a };

inline juce::Colour VcolourOf (Role role)
{
    switch (role)
    {
        case Role::framing:  return framingColour;
        case Role::checksum: return checksumColour;
        case Role::value:    return valueColour;
        default:             return juce::Colours::transparentBlack;
    }
}

/** Paints the cells: role background, the byte as "%02x" in black, and the label
    in the line above the cell. */
inline void VpaintCells (juce::Graphics& g, const std::vector<Cell>& cells, juce::Colour labelColour)
{
    g.setFont (juce::Font (13.0f));
    for (const auto& cell : cells)
    {
        if (cell.role != Role::none)
        {
            g.setColour (VcolourOf (cell.role));
            g.fillRect (cell.area);
        }
        g.setColour (juce::Colours::black);
        g.drawText (juce::String::toHexString ((int) cell.byte).paddedLeft ('0', 2), cell.area,
                    juce::Justification::centred);
        if (cell.label.isNotEmpty())
        {
            g.setColour (labelColour);
            g.drawText (cell.label, cell.area.getX() + 1, cell.area.getY() - 14, 28, 14, juce::Justification::centred);
        }
    }
}
} // namespace VRawCommandCells
