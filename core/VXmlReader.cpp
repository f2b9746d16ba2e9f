#include "core/VXmlReader.h"

#include "core/VFileUtil.h"
#include "core/VLog.h"
#include "core/VUTF8.h"
#include "core/VXmlEnvelope.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
bool isAsciiSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/** Where `pattern` first occurs in [from, size), or size. Candidates are found with
    memchr by the pattern's byte at `anchor`: a project file of tens of megabytes is
    scanned a few times on every load, and a pattern opening with '<' is best found
    by a byte that is rare in markup ('?', '!'), not by its '<' of every tag. */
size_t findText (const char* text, size_t size, size_t from, const char* pattern, size_t anchor = 0)
{
    const auto patternLength = std::strlen (pattern);
    if (anchor >= patternLength || from > size || size - from < patternLength)
        return size;
    const auto last = size - patternLength; // the last position a match can start at
    for (auto i = from + anchor; i <= last + anchor;)
    {
        const auto* hit = static_cast<const char*> (std::memchr (text + i, pattern[anchor], last + anchor + 1 - i));
        if (hit == nullptr)
            return size;
        i = (size_t) (hit - text);
        if (std::memcmp (hit - anchor, pattern, patternLength) == 0)
            return i - anchor;
        ++i;
    }
    return size;
}

/** The bytes the structure walk must look at in each of its states; every other
    byte is stepped over without a decision. */
struct StructureStops
{
    bool content[256] {}, tag[256] {}, quoted[256] {};
    /** Content up to its first byte that is not white space: such a byte makes a text. */
    bool blankContent[256] {};

    StructureStops()
    {
        for (auto c : { '<', '&' })
            content[(unsigned char) c] = true;
        for (int c = 0; c < 256; ++c)
            blankContent[c] = ! isAsciiSpace ((char) c);
        for (auto c : { '<', '&', '"', '\'', '/', '>' })
            tag[(unsigned char) c] = true;
        for (auto c : { '<', '&', '"', '\'' })
            quoted[(unsigned char) c] = true;
    }
};

const StructureStops& structureStops()
{
    static const StructureStops stops;
    return stops;
}

bool startsWith (const char* text, size_t size, size_t position, const char* pattern)
{
    const auto patternLength = std::strlen (pattern);
    return position + patternLength <= size && std::memcmp (text + position, pattern, patternLength) == 0;
}

/** The length of the entity reference at `position` (on its '&') when it is one the
    parser expands without a document type: amp, lt, gt, quot, apos (in any case) or
    a decimal or hexadecimal character reference to a Unicode code point other than
    a surrogate (the parser stores any number it reads as a character, so a text
    would hold ill-formed UTF-8 and be written out so), in no more digits than the
    parser reads (8 hexadecimal, 12 decimal); 0 for anything else. */
size_t entityLength (const char* text, size_t size, size_t position)
{
    for (const char* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
    {
        const auto length = std::strlen (name);
        if (position + 1 + length > size)
            continue;
        size_t i = 0;
        while (i < length && std::tolower ((unsigned char) text[position + 1 + i]) == name[i])
            ++i;
        if (i == length)
            return length + 1;
    }
    if (! startsWith (text, size, position, "&#"))
        return 0;
    auto p = position + 2;
    const bool hex = p < size && (text[p] == 'x' || text[p] == 'X');
    if (hex)
        ++p;
    const auto digitsStart = p;
    uint64_t value = 0;
    while (p < size && (hex ? std::isxdigit ((unsigned char) text[p]) != 0 : std::isdigit ((unsigned char) text[p]) != 0))
    {
        if (p - digitsStart == (hex ? 8u : 12u))
            return 0;
        const auto c = (unsigned char) text[p];
        const auto digit = (uint64_t) (std::isdigit (c) != 0 ? c - '0' : std::tolower (c) - 'a' + 10);
        value = value * (hex ? 16u : 10u) + digit;
        ++p;
    }
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return p > digitsStart && p < size && text[p] == ';' ? p + 1 - position : 0;
}

/** Walks the markup as the parser will, counting how deep elements nest: the parser
    recurses once per level and a few hundred kilobytes of start tags overflow the
    stack. The count never falls below the parser's depth: an element is counted as
    soon as its start tag begins, and only end tags and "/>" outside attribute values
    close one. What could hide markup from this count is refused: a '<' inside a tag
    or an attribute value, and an entity the parser would look up by name (it reads a
    name up to the next ';', across any markup). Entities are checked inside tags too:
    the parser reads the rest of a tag it cannot parse as text, and a character
    reference cut short there ("&#x" and no ';') makes it step over the end of its
    text. */
juce::String checkStructure (const char* text, size_t size, size_t position, bool& holdsTexts)
{
    enum class State { content, tag, quoted };
    auto state = State::content;
    char quote = 0;
    size_t depth = 0;
    const auto& stops = structureStops();
    holdsTexts = false;

    while (position < size)
    {
        // Text, names and attribute values run on without a decision up to the next
        // byte that can change the state or needs a check. Until a text is found,
        // content stops at its first byte that is not white space too.
        const bool* stop = state == State::content ? (holdsTexts ? stops.content : stops.blankContent)
                         : state == State::tag     ? stops.tag
                                                   : stops.quoted;
        while (position < size && ! stop[(unsigned char) text[position]])
            ++position;
        if (position >= size)
            break;

        const char c = text[position];
        if (state == State::content && c != '<')
            holdsTexts = true;
        if (c == '&')
        {
            const auto length = entityLength (text, size, position);
            if (length == 0)
                return "unknown entity at byte " + juce::String ((juce::uint64) position);
            position += length;
            continue;
        }

        switch (state)
        {
            case State::content:
                if (c != '<')
                    break;
                if (startsWith (text, size, position, "<!--"))
                {
                    const auto end = findText (text, size, position + 4, "-->");
                    position = end == size ? size : end + 3;
                    continue;
                }
                if (startsWith (text, size, position, "<![CDATA["))
                {
                    holdsTexts = true;
                    const auto end = findText (text, size, position + 9, "]]>");
                    position = end == size ? size : end + 3;
                    continue;
                }
                if (startsWith (text, size, position, "</"))
                {
                    depth = depth > 0 ? depth - 1 : 0;
                    const auto end = findText (text, size, position + 2, ">");
                    position = end == size ? size : end + 1;
                    continue;
                }
                if (++depth > VUtility::maxXmlDepth)
                    return "elements nested deeper than " + juce::String ((int) VUtility::maxXmlDepth) + " at byte " + juce::String ((juce::uint64) position);
                state = State::tag;
                break;

            case State::tag:
                if (c == '"' || c == '\'')
                {
                    quote = c;
                    state = State::quoted;
                }
                else if (c == '/' && startsWith (text, size, position, "/>"))
                {
                    depth = depth > 0 ? depth - 1 : 0;
                    state = State::content;
                    ++position;
                }
                else if (c == '>')
                    state = State::content;
                else if (c == '<')
                    return "'<' inside a tag at byte " + juce::String ((juce::uint64) position);
                break;

            case State::quoted:
                if (c == quote)
                    state = State::tag;
                else if (c == '<')
                    return "'<' in an attribute value at byte " + juce::String ((juce::uint64) position);
                break;
        }
        ++position;
    }
    return {};
}

/** Why the bytes may not reach the parser; empty when they may. `length` ends at the
    first zero byte. */
juce::String checkXmlBytes (const char* text, size_t length, size_t& start, bool& holdsTexts)
{
    start = 0;
    holdsTexts = true;
    if (length > VUtility::maxXmlBytes)
        return "larger than " + juce::String ((juce::uint64) VUtility::maxXmlBytes) + " bytes";

    if (length >= 3 && std::memcmp (text, "\xEF\xBB\xBF", 3) == 0)
        start = 3;

    const auto invalid = VUtility::VfindInvalidUTF8 (text, length);
    if (invalid >= 0)
        return "not valid UTF-8 at byte " + juce::String (invalid);

    // The XML declaration may open the text; any other processing instruction is refused.
    auto position = start;
    while (position < length && isAsciiSpace (text[position]))
        ++position;
    if (length - position >= 6 && std::memcmp (text + position, "<?xml", 5) == 0
        && (isAsciiSpace (text[position + 5]) || text[position + 5] == '?'))
    {
        const auto end = findText (text, length, position + 5, "?>");
        if (end == length)
            return "unterminated XML declaration";
        position = end + 2;
    }

    const auto instruction = findText (text, length, position, "<?", 1);
    if (instruction < length)
        return "processing instruction at byte " + juce::String ((juce::uint64) instruction);

    const auto doctype = findText (text, length, position, "<!DOCTYPE", 1);
    if (doctype < length)
        return "document type declaration at byte " + juce::String ((juce::uint64) doctype);

    return checkStructure (text, length, position, holdsTexts);
}

/** A text child as writing it and reading it back gives it: the writer puts a carriage
    return out as it is, and the parser reads a line end of any kind as one line feed. */
juce::String textAsReadBack (const juce::String& text)
{
    return text.containsChar ('\r') ? text.replace ("\r\n", "\n").replace ("\r", "\n") : text;
}

/** Gives the text children of every element the form they take after the document is
    written and read again, so that a loaded document and its saved copy agree. The
    writer puts neighbouring text children (a CDATA section and the text after it)
    one after the other, which reads back as one text; the parser drops a text of
    white space only, which it reads only from a CDATA section; and line ends read
    back as line feeds. */
void settleTexts (juce::XmlElement& element)
{
    // One walk settles the children that are elements and finds whether the texts
    // need settling: the parsed tree of a large file is walked once, not twice.
    bool settled = true, previousWasText = false;
    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        const bool isText = child->isTextElement();
        if (! isText)
            settleTexts (*child);
        else if (previousWasText || child->getText().containsChar ('\r') || ! child->getText().containsNonWhitespaceChars())
            settled = false;
        previousWasText = isText;
    }

    if (! settled)
    {
        std::vector<juce::XmlElement*> children;
        while (auto* child = element.getFirstChildElement())
        {
            element.removeChildElement (child, false);
            children.push_back (child);
        }

        std::vector<juce::XmlElement*> kept;
        kept.reserve (children.size());
        for (size_t i = 0; i < children.size();)
        {
            if (! children[i]->isTextElement())
            {
                kept.push_back (children[i++]);
                continue;
            }
            // A run of neighbouring texts becomes its first element, holding all of them.
            juce::MemoryOutputStream joined;
            auto* first = children[i];
            for (; i < children.size() && children[i]->isTextElement(); ++i)
            {
                VUtility::VwriteToStream (joined, children[i]->getText());
                if (children[i] != first)
                    delete children[i];
            }
            const auto text = textAsReadBack (joined.toUTF8());
            if (text.containsNonWhitespaceChars())
            {
                first->setText (text);
                kept.push_back (first);
            }
            else
            {
                delete first;
            }
        }
        // Prepending from the back keeps the order without walking the list each time.
        for (auto it = kept.rbegin(); it != kept.rend(); ++it)
            element.prependChildElement (*it);
    }
}

/** `holdsTexts` false: the text has no character data (no CDATA section and nothing
    but white space between tags), so the parsed tree has no text children to settle. */
std::unique_ptr<juce::XmlElement> parseChecked (const juce::String& text, juce::String* reason, bool holdsTexts)
{
    juce::XmlDocument document (text);
    auto root = document.getDocumentElement();
    if (root == nullptr && reason != nullptr)
    {
        *reason = document.getLastParseError();
        if (reason->isEmpty())
            *reason = "no XML element";
    }
    if (root != nullptr && holdsTexts)
        settleTexts (*root);
    return root;
}

std::unique_ptr<juce::XmlElement> parseBytes (const char* data, size_t size, const juce::String& source, juce::String* reason)
{
    if (reason != nullptr)
        reason->clear();

    const auto* zero = data != nullptr ? static_cast<const char*> (std::memchr (data, 0, size)) : nullptr;
    const size_t length = data == nullptr ? 0 : (zero != nullptr ? (size_t) (zero - data) : size);

    size_t start = 0;
    bool holdsTexts = true;
    const auto refusal = checkXmlBytes (data, length, start, holdsTexts);
    if (refusal.isNotEmpty())
    {
        VUtility::VlogMessageString (1, "VUtility::VparseXml: Refused " + source + ": " + refusal);
        if (reason != nullptr)
            *reason = refusal;
        return {};
    }
    return parseChecked (juce::String::fromUTF8 (data + start, (int) (length - start)), reason, holdsTexts);
}
} // namespace

namespace VUtility
{
std::unique_ptr<juce::XmlElement> VparseXml (const juce::MemoryBlock& data, juce::String* reason)
{
    return parseBytes (static_cast<const char*> (data.getData()), data.getSize(), "XML text", reason);
}

std::unique_ptr<juce::XmlElement> VparseXml (const juce::String& text, juce::String* reason)
{
    // A text built from ill-formed bytes keeps them as they were; check what it holds.
    const auto* raw = text.toRawUTF8();
    return parseBytes (raw, std::strlen (raw), "XML text", reason);
}

std::unique_ptr<juce::XmlElement> VparseXmlFile (const juce::File& file, juce::String* reason)
{
    if (reason != nullptr)
        reason->clear();
    const auto source = file.getFullPathName();

    auto fail = [&] (const juce::String& why, bool log) -> std::unique_ptr<juce::XmlElement>
    {
        if (log)
            VlogMessageString (1, "VUtility::VparseXml: Refused " + source + ": " + why);
        if (reason != nullptr)
            *reason = why;
        return {};
    };

    if (! file.existsAsFile())
        return fail ("file not found", false);
    // A named pipe (or a device) would block the open until a writer comes.
    if (! VisRegularFile (file))
        return fail ("not a regular file", true);
    if (file.getSize() > (juce::int64) maxXmlBytes)
        return fail ("larger than " + juce::String ((juce::uint64) maxXmlBytes) + " bytes", true);

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return fail ("cannot open the file", false);
    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data, (ssize_t) maxXmlBytes + 1);
    return parseBytes (static_cast<const char*> (data.getData()), data.getSize(), source, reason);
}
} // namespace VUtility
