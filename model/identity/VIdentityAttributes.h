#pragma once

#include "core/VAddressUtil.h"
#include "model/object/VXmlAttribute.h"

#include <algorithm>
#include <iterator>
#include <type_traits>

/**
    The longest texts an identity writes. What a device answers fills its identity
    (a first-line reply may carry 64 KiB of text), and the known-device file keeps
    every identity through every run: each text is cut where it is written, so that
    no entry grows with an answer and every file written stays within what its reader
    takes. A device's name keeps `nameLength` characters (names typed in the setup
    dialogs and the names devices report are far shorter); every other text
    (model, versions, serial number, passwords, time zone, hashes, card versions,
    Dante fields) `textLength` (a hash text is 32 hexadecimal characters, a version
    or serial number a few); a list of numbers `listLength` values.
*/
struct VIdentityText
{
    static constexpr int nameLength = 256;
    static constexpr int textLength = 64;
    static constexpr int listLength = 32;

    /** Writes the text escaped, cut to `maxLength` characters. */
    static bool Vwrite (juce::OutputStream& stream, juce::StringRef name, const juce::String& text, int maxLength = textLength)
    {
        return VXmlAttribute::VwriteEscaped (stream, name, text.length() > maxLength ? text.substring (0, maxLength) : text);
    }
};

/**
    Writes or reads one identity attribute by the kind of the member that holds it, so
    that an identity lists each of its plain attributes once (name and member) and
    hands that one list to both:
    - a signed number: `VwriteInt`, read with `VreadInt`;
    - an unsigned number: `VwriteUInt`, read with `VreadInt` truncated to the member's
      width (`VreadUInt64` for a 64-bit member);
    - a flag: "TRUE" or "FALSE", read with `VreadFlag`;
    - a text: escaped, read as it stands (empty when absent);
    - four address bytes: the dotted text; six MAC bytes: the dashed text; an invalid
      or absent text gives zero bytes.

    The writer stops at its first failed write and keeps the failure in `ok`.
*/
struct VIdentityAttributeWriter
{
    juce::OutputStream& stream;
    bool ok = true;

    template <typename Number>
    void operator() (juce::StringRef name, const Number& value)
    {
        static_assert (std::is_integral_v<Number>, "a number, a flag, a text or an address");
        if (! ok)
            return;
        if constexpr (std::is_same_v<Number, bool>)
            ok = VXmlAttribute::VwriteTrueFalse (stream, name, value);
        else if constexpr (std::is_signed_v<Number>)
            ok = VXmlAttribute::VwriteInt (stream, name, value);
        else
            ok = VXmlAttribute::VwriteUInt (stream, name, value);
    }

    void operator() (juce::StringRef name, const juce::String& text)
    {
        ok = ok && VIdentityText::Vwrite (stream, name, text);
    }

    void operator() (juce::StringRef name, const uint8_t (&address)[4])
    {
        ok = ok && VXmlAttribute::Vwrite (stream, name, VUtility::VgetIPAddressString (address));
    }

    void operator() (juce::StringRef name, const uint8_t (&mac)[6])
    {
        ok = ok && VXmlAttribute::Vwrite (stream, name, VUtility::VgetMACAddressString (mac));
    }
};

/** Reads back what `VIdentityAttributeWriter` writes; a missing attribute gives its default. */
struct VIdentityAttributeReader
{
    const juce::XmlElement& element;

    template <typename Number>
    void operator() (juce::StringRef name, Number& value) const
    {
        static_assert (std::is_integral_v<Number>, "a number, a flag, a text or an address");
        if constexpr (std::is_same_v<Number, bool>)
            value = VXmlAttribute::VreadFlag (element, name);
        else if constexpr (sizeof (Number) == 8)
            value = (Number) VXmlAttribute::VreadUInt64 (element, name);
        else
            value = (Number) VXmlAttribute::VreadInt (element, name);
    }

    void operator() (juce::StringRef name, juce::String& text) const
    {
        text = element.getStringAttribute (name);
    }

    void operator() (juce::StringRef name, uint8_t (&address)[4]) const
    {
        VUtility::VparseIPAddress (element.getStringAttribute (name), address);
    }

    void operator() (juce::StringRef name, uint8_t (&mac)[6]) const
    {
        VUtility::VparseMACAddress (element.getStringAttribute (name), mac);
    }
};

/** Compares the fields an identity lists for two identities of its kind (arrays element
    by element); `same` turns false at the first difference. */
struct VIdentityFieldComparer
{
    bool same = true;

    template <typename Field>
    void operator() (juce::StringRef, const Field& mine, const Field& theirs)
    {
        if constexpr (std::is_array_v<Field>)
            same = same && std::equal (std::begin (mine), std::end (mine), std::begin (theirs));
        else
            same = same && mine == theirs;
    }
};

/** Copies the fields an identity lists from another identity of its kind. */
struct VIdentityFieldCopier
{
    template <typename Field>
    void operator() (juce::StringRef, Field& mine, const Field& theirs) const
    {
        if constexpr (std::is_array_v<Field>)
            std::copy (std::begin (theirs), std::end (theirs), std::begin (mine));
        else
            mine = theirs;
    }
};
