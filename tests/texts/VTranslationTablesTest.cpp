// The Simplified and Traditional Chinese columns of the three text tables, checked
// against their English: every text has both entries, each a translation (not the
// English left in place), keeping the English text's line breaks, numbers and
// protected names, using the glossary's terms, and each column in its own script.
#include "texts/VTextTables.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace
{
// Language numbers as the table getters take them; 0 asks for the English text.
constexpr int simplified = 1, traditional = 2;

// One text table as the checks see it: a name for the fault messages, the number of entries, and
// the getter that reads an entry in a given language.
struct Table
{
    const char* name;
    int count;
    juce::String (*entry) (int number, int language);
};

// Each check runs over this list, so a table added here is covered by all of them.
const Table tables[] = {
    { "caption", VUtility::numCaptions, &VUtility::VgetCaptionTextDirect },
    { "message", VUtility::numMessages, &VUtility::VgetMessageTextDirect },
    { "tooltip", VUtility::numTooltips, &VUtility::VgetTooltipTextDirect },
};

/** Texts whose translation rightly is the English text itself. */
const std::set<juce::String>& staysTheSame()
{
    // Looked up with the English text trimmed but its case kept, which is why both "kHz" and "KHz"
    // are listed.
    static const std::set<juce::String> texts { "OK", "ID", "IP", "MAC", "RS232", "RS485", "USB", "DSP", "CPU",
                                                "LED", "PC", "Lua", "Dante", "DHCP", "DNS-SD", "TCP", "UDP",
                                                "N/A", "AUX", "LAN", "WAN", "GPIO", "BIOS", "dB", "ms", "Hz",
                                                "kHz", "KHz", "V", "A", "B", "L", "R", "X", "Y", "Hex", "POT" };
    return texts;
}

/** Names that stay as they are in every language: product lines and editions, the
    maker's families, protocols and technologies, units. Checked as whole words. */
const juce::StringArray& protectedWords()
{
    // Compared with case, so each accepted spelling needs its own entry, as "MIPs" and "MIPS"
    // have.
    static const juce::StringArray words { "Pelora", "Divizuve", "Razoz", "Marwen", "Boreline", "Tarn", "Veltra",
                                           "Quenby", "Pendrel", "Grenmoor", "Dorin", "Tovil", "Dante", "Lua",
                                           "DNS-SD", "TCP", "UDP", "IP", "MAC", "DHCP", "USB", "RS232", "RS485",
                                           "DNS", "MIPs", "MIPS", "dB", "ms", "Hz", "kHz", "KHz", "JPEG", "DXF", "XML", "CSV" };
    return words;
}

/** Model names (MDSP-816, QDP-IO-XLR, BDP-1208M), file names and patterns (Devices.xml,
    *.pjxml) of a text. */
juce::StringArray protectedPatterns (const juce::String& english)
{
    // Three alternatives: a wildcard such as *.pjxml, a file name with a listed extension, and a
    // capitalised model name with at least one hyphenated part. "RS232" has no hyphen and so is
    // not caught here; it is among the protected words instead.
    static const std::regex pattern (R"((\*\.[A-Za-z0-9]+)|([A-Za-z0-9_\-]+\.(xml|pjxml|dspxml|zip|pdf|csv|xlsx|dxf|jpg|png|lua|txt|ttc|ttf|log|bin|dat))|(\b[A-Z]{2,}[A-Z0-9]*(-[A-Z0-9]+)+\b))");
    juce::StringArray found;
    // The regex works on UTF-8 bytes, so each match is turned back into a juce::String with
    // fromUTF8.
    const auto text = english.toStdString();
    for (std::sregex_iterator it (text.begin(), text.end(), pattern), end; it != end; ++it)
        found.addIfNotAlreadyThere (juce::String::fromUTF8 (it->str().c_str()));
    return found;
}

/** Whether the word stands on its own in the text (a unit may follow its number: "48KHz"). */
bool holdsWord (const juce::String& text, const juce::String& word)
{
    // A rejected occurrence does not end the search. In "ZIP or IP" the word "IP" is first found
    // at 1, refused because of the Z before it, then found at 7 and accepted.
    for (int at = text.indexOf (word); at >= 0; at = text.indexOf (at + 1, word))
    {
        // The start and the end of the text count as a space, so a word there stands on its own.
        const juce::juce_wchar before = at > 0 ? text[at - 1] : (juce::juce_wchar) ' ';
        const juce::juce_wchar after = at + word.length() < text.length() ? text[at + word.length()] : (juce::juce_wchar) ' ';
        // The two sides differ on purpose: a digit may come before the word but not after it.
        // "KHz" is held by "48KHz", while "IP" is not held by "IP4".
        if (! juce::CharacterFunctions::isLetter (before) && ! juce::CharacterFunctions::isLetterOrDigit (after))
            return true;
    }
    return false;
}

/** The English text without what a translation keeps: when no letter is left, the
    text rightly stays the same. */
bool holdsTranslatableLetters (const juce::String& english)
{
    // Names go first, then single words. "48KHz" loses "KHz" and leaves "48 ", which has no
    // letter; "Load MDSP-816" loses the model name but keeps "Load".
    auto rest = english;
    for (const auto& name : protectedPatterns (english))
        rest = rest.replace (name, " ");
    for (const auto& word : protectedWords())
        while (holdsWord (rest, word))
            rest = rest.replace (word, " ");
    return rest.containsAnyOf ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
}

/** The digit runs of a text, ordinals ("3rd", "21st") left out. */
std::multiset<juce::String> numbersIn (const juce::String& text, bool skipOrdinals)
{
    // A multiset, because a number that occurs twice in the English must be found twice in the
    // translation.
    std::multiset<juce::String> numbers;
    const auto utf8 = text.toStdString();
    static const std::regex digits (R"([0-9]+)");
    for (std::sregex_iterator it (utf8.begin(), utf8.end(), digits), end; it != end; ++it)
    {
        // When the digits end the text, the start equals the length and substr gives an empty
        // string instead of throwing.
        const auto after = utf8.substr ((size_t) (it->position() + it->length()), 2);
        if (skipOrdinals && (after == "st" || after == "nd" || after == "rd" || after == "th"))
            continue;
        numbers.insert (juce::String (it->str()));
    }
    return numbers;
}

// A glossary line that has been marked as checked: the English term, its Simplified and
// Traditional forms, and the pattern that finds the term in an English text.
struct Term
{
    juce::String english, hans, hant;
    std::regex pattern;
};

// Reads the glossary from the source tree when the test runs. A file that cannot be read gives no
// lines and so no terms, which the calling test has to treat as a failure.
std::vector<Term> checkedGlossaryTerms()
{
    std::vector<Term> terms;
    juce::StringArray lines;
    juce::File (PELORA_SOURCE_DIR).getChildFile ("texts/data/glossary.tsv").readLines (lines);
    for (const auto& line : lines)
    {
        if (line.startsWith ("#") || line.trim().isEmpty())
            continue;
        juce::StringArray cells;
        cells.addTokens (line, "\t", {});
        // The fourth column decides: only lines with "yes" there are enforced, and shorter lines
        // are passed over.
        if (cells.size() < 4 || cells[3].trim() != "yes")
            continue;
        std::string escaped;
        for (auto c : cells[0].toStdString())
        {
            // Characters with a meaning in a regex are escaped so that the term is matched
            // literally: "A+B" becomes "A\+B".
            if (std::string ("\\^$.|?*+()[]{}").find (c) != std::string::npos)
                escaped += '\\';
            escaped += c;
        }
        // The term must not touch another ASCII letter or digit, apart from a plural ending.
        // "preset" is found in "Presets" but not in "presetting", and case is ignored.
        terms.push_back ({ cells[0], cells[1], cells[2],
                           std::regex ("(^|[^A-Za-z0-9])" + escaped + "(s|es)?([^A-Za-z0-9]|$)", std::regex::icase) });
    }
    return terms;
}

/** Characters written one way in Simplified and another in Traditional Chinese. */
const std::vector<std::pair<const char*, const char*>>& scriptPairs()
{
    // The Simplified form comes first and the Traditional one second; the script check picks a
    // side by that order. A character that is not listed here is not checked.
    static const std::vector<std::pair<const char*, const char*>> pairs {
        { "设", "設" }, { "备", "備" }, { "网", "網" }, { "络", "絡" }, { "输", "輸" }, { "频", "頻" },
        { "数", "數" }, { "项", "項" }, { "预", "預" }, { "线", "線" }, { "连", "連" }, { "开", "開" },
        { "关", "關" }, { "时", "時" }, { "导", "導" }, { "录", "錄" }, { "点", "點" }, { "个", "個" },
        { "为", "為" }, { "无", "無" }, { "认", "認" }, { "这", "這" }, { "发", "發" }, { "请", "請" },
        { "误", "誤" }, { "错", "錯" }, { "载", "載" }, { "择", "擇" }, { "选", "選" }, { "删", "刪" },
        { "储", "儲" }, { "据", "據" }, { "态", "態" }, { "读", "讀" }, { "写", "寫" }, { "检", "檢" },
        { "测", "測" }, { "显", "顯" }, { "击", "擊" }, { "动", "動" }, { "实", "實" }, { "组", "組" },
        { "统", "統" }, { "从", "從" }, { "码", "碼" }, { "间", "間" }, { "闭", "閉" }, { "启", "啟" },
        { "级", "級" }, { "档", "檔" }, { "图", "圖" }, { "单", "單" }, { "号", "號" }, { "务", "務" },
        { "协", "協" }, { "议", "議" }, { "证", "證" }, { "调", "調" }, { "试", "試" }, { "装", "裝" },
        { "资", "資" }, { "机", "機" }, { "传", "傳" }, { "转", "轉" }, { "换", "換" }, { "声", "聲" },
        { "电", "電" }, { "键", "鍵" }, { "区", "區" }, { "语", "語" }, { "简", "簡" }, { "体", "體" },
    };
    return pairs;
}

// Reports all the faults in a single failure, so one run shows every text that needs work.
void expectAll (const juce::StringArray& faults, const char* what)
{
    EXPECT_TRUE (faults.isEmpty()) << faults.size() << " " << what << ":\n" << faults.joinIntoString ("\n");
}

// Calls the check for both Chinese entries of each text and collects what it returns. An empty
// string means no fault; anything else is listed with the table, the number, the language and the
// English text.
template <typename Check>
juce::StringArray overAllTexts (Check&& check)
{
    juce::StringArray faults;
    for (const auto& table : tables)
        for (int number = 0; number < table.count; ++number)
        {
            const auto english = table.entry (number, 0);
            // A number without English text is skipped, whatever its Chinese entries hold.
            if (english.isEmpty())
                continue;
            for (int language : { simplified, traditional })
            {
                const auto fault = check (english, table.entry (number, language), language);
                // Line breaks in the English are shown as \n to keep each fault on one line, as in
                // "caption 12 zh-Hans: no entry  [Open]".
                if (fault.isNotEmpty())
                    faults.add (juce::String (table.name) + " " + juce::String (number) + (language == simplified ? " zh-Hans: " : " zh-Hant: ")
                                + fault + "  [" + english.replace ("\n", "\\n") + "]");
            }
        }
    return faults;
}
} // namespace

TEST (VTranslationTablesTest, EveryTextHasAChineseEntryThatTranslatesIt)
{
    // The lambda names its return type because its branches return a literal and an empty
    // initialiser, from which no common type could be deduced.
    expectAll (overAllTexts ([] (const juce::String& english, const juce::String& entry, int) -> juce::String
    {
        if (entry.trim().isEmpty())
            return "no entry";
        // An entry equal to the English is a fault only if something in it could be translated:
        // "MDSP-816" passes because no letter is left, "OK" because it is in the list.
        if (entry == english && holdsTranslatableLetters (english) && staysTheSame().count (english.trim()) == 0)
            return "the English left in place";
        return {};
    }), "texts untranslated");
}

TEST (VTranslationTablesTest, LineBreaksNumbersAndProtectedNamesAreKept)
{
    expectAll (overAllTexts ([] (const juce::String& english, const juce::String& entry, int) -> juce::String
    {
        // An empty entry is already reported by the test above; here it would only add a second
        // fault for the same text.
        if (entry.isEmpty())
            return {};
        juce::StringArray lost;
        // Only the number of line breaks is compared, not where they stand.
        if (english.retainCharacters ("\n").length() != entry.retainCharacters ("\n").length())
            lost.add ("line breaks " + juce::String (english.retainCharacters ("\n").length()) + " -> "
                      + juce::String (entry.retainCharacters ("\n").length()));
        // Ordinals are dropped from the English side only, so a translation may write "3rd" with a
        // digit or in words.
        auto numbers = numbersIn (entry, false);
        for (const auto& number : numbersIn (english, true))
        {
            const auto found = numbers.find (number);
            if (found == numbers.end())
                lost.add ("number " + number);
            else
                numbers.erase (found);
        }
        for (const auto& name : protectedPatterns (english))
            if (! entry.contains (name))
                lost.add ("name " + name);
        // The English must hold the whole word, but the entry need only contain it, because a
        // Chinese character next to the name may itself count as a letter.
        for (const auto& word : protectedWords())
            if (holdsWord (english, word) && ! entry.contains (word))
                lost.add ("name " + word);
        return lost.joinIntoString (", ");
    }), "texts that lost a line break, a number or a name");
}

TEST (VTranslationTablesTest, CheckedGlossaryTermsAreTranslatedAsTheGlossaryGives)
{
    const auto terms = checkedGlossaryTerms();
    // Without this, an empty or unreadable glossary would let the test pass without checking
    // anything.
    ASSERT_FALSE (terms.empty()) << "texts/data/glossary.tsv holds no checked term";
    expectAll (overAllTexts ([&] (const juce::String& english, const juce::String& entry, int language) -> juce::String
    {
        if (entry.isEmpty())
            return {};
        const auto text = english.toStdString();
        juce::StringArray missing;
        for (const auto& term : terms)
        {
            const auto& wanted = language == simplified ? term.hans : term.hant;
            // The plain search comes first because it is cheaper than the regex, which then rules
            // out terms found inside longer words.
            if (english.containsIgnoreCase (term.english) && std::regex_search (text, term.pattern) && ! entry.contains (wanted))
                missing.add (term.english + " -> " + wanted);
        }
        return missing.joinIntoString (", ");
    }), "texts without their glossary term");
}

TEST (VTranslationTablesTest, EachColumnIsWrittenInItsOwnScript)
{
    expectAll (overAllTexts ([] (const juce::String&, const juce::String& entry, int language) -> juce::String
    {
        juce::StringArray foreign;
        for (const auto& pair : scriptPairs())
        {
            // Takes the form the column must not hold: the Traditional one for Simplified, and the
            // other way round.
            const auto other = juce::String::fromUTF8 (language == simplified ? pair.second : pair.first);
            if (entry.contains (other))
                foreign.addIfNotAlreadyThere (other);
        }
        return foreign.isEmpty() ? juce::String() : "other script: " + foreign.joinIntoString (" ");
    }), "texts holding the other script's characters");
}

// The test's own rules, on texts of their own.
TEST (VTranslationTablesTest, TheRulesKnowWhatATranslationKeeps)
{
    EXPECT_FALSE (holdsTranslatableLetters ("MDSP-816"));
    EXPECT_FALSE (holdsTranslatableLetters ("Devices.xml"));
    EXPECT_FALSE (holdsTranslatableLetters ("48KHz"));
    EXPECT_TRUE (holdsTranslatableLetters ("Load MDSP-816"));
    EXPECT_EQ (protectedPatterns ("Open *.pjxml or Devices.xml on QDP-IO-XLR"),
               juce::StringArray ({ "*.pjxml", "Devices.xml", "QDP-IO-XLR" }));
    // "3rd" and "2nd" are left out as ordinals, which leaves 16 and 48.
    EXPECT_EQ (numbersIn ("The 3rd of 16 channels, 2nd time 48", true), (std::multiset<juce::String> { "16", "48" }));
    EXPECT_TRUE (holdsWord ("Set IP address", "IP"));
    EXPECT_FALSE (holdsWord ("Skip", "IP"));
}
