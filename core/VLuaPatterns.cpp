/*
 * Matches Lua patterns by backtracking and builds on that the library functions that search,
 * extract, iterate and replace. Apart from the plain search in `find`, a call fills one
 * PatternState and then runs patternMatch at one start position after another, with patternRestart
 * before each attempt. The helpers for captures and repetitions call back into patternMatch for
 * the rest of the pattern, so a choice stands only if everything after it matches too. Inside the
 * matcher a failure is recorded in the state and null is returned; the library functions must
 * check `failure` after each attempt and raise it through patternRaise. The captures stay in the
 * state until they are pushed as results.
 */
#include "core/VLuaPatterns.h"

#include "core/VLuaSandbox.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>

// Lua strings always end with a 0 byte past their length, so reading the byte at a
// pattern's end is safe; the matcher never takes it for part of the pattern.
namespace
{
constexpr char patternEscape = '%';
// Both markers are negative, so they cannot be mistaken for a real length: a closed capture holds
// zero or more, and an empty one holds exactly 0.
constexpr ptrdiff_t patternCaptureOpen = -1;
constexpr ptrdiff_t patternCapturePosition = -2;

// The matcher returns null both for "no match here" and for a failure. Only this value tells them
// apart: after `none` the caller may try another way, after the others it must give up at once.
enum class PatternFailure
{
    none,
    budget,     ///< the script's time ran out
    error       ///< a malformed pattern or capture; `message` says which
};

/** One match attempt's state. Plain data: a Lua error may leave it behind. */
struct PatternState
{
    lua_State* state;
    const char* subject;
    const char* subjectEnd;
    const char* patternEnd;
    int level;                  ///< captures open or closed so far
    int depth;                  ///< nesting of the matcher
    int steps;                  ///< steps since the clock was last looked at
    PatternFailure failure;
    char message[96];
    struct
    {
        const char* start;
        ptrdiff_t length;       ///< or patternCaptureOpen, patternCapturePosition
    } captures[VLuaPatterns::maxCaptures];
};

void patternPrepare (PatternState& ms, lua_State* state, const char* subject, size_t subjectLength,
                     const char* pattern, size_t patternLength)
{
    ms.state = state;
    ms.subject = subject;
    ms.subjectEnd = subject + subjectLength;
    // Only the pattern's end is kept. A caller that steps over a leading '^' must therefore
    // shorten the length by one as well, or the end would lie one byte past the pattern.
    ms.patternEnd = pattern + patternLength;
    // The captures array is left unset. Only entries below `level` may be read;
    // patternStartCapture fills an entry before it raises `level` above it.
    ms.level = 0;
    ms.depth = 0;
    ms.steps = 0;
    ms.failure = PatternFailure::none;
    ms.message[0] = 0;
}

// Readies the state for an attempt at another start position. `steps` is kept on purpose: many
// short attempts have to add up to a look at the clock, which would not happen if each began again
// at zero.
void patternRestart (PatternState& ms)
{
    ms.level = 0;
    ms.depth = 0;
}

// Records an error and returns null, so that callers can write `return patternFail (...)`. The
// first failure wins, as a later one would hide the cause. `text` is a printf format, so a literal
// percent sign in it is written twice.
const char* patternFail (PatternState& ms, const char* text, int number = 0)
{
    if (ms.failure == PatternFailure::none)
    {
        ms.failure = PatternFailure::error;
        std::snprintf (ms.message, sizeof (ms.message), text, number);
    }
    return nullptr;
}

/** Counts one step; false (the budget's failure set) once the script's time is spent. */
bool patternStep (PatternState& ms)
{
    // The clock is read only once per `instructionsPerCheck` steps, which keeps the usual step
    // down to an increment and a comparison. Outside a budgeted entry the sandbox reports that
    // time is left, so matching then goes on to its end.
    if (++ms.steps < VLuaSandbox::instructionsPerCheck)
        return true;
    ms.steps = 0;
    if (! VLuaSandbox::VhasRunOutOfTime (ms.state))
        return true;
    ms.failure = PatternFailure::budget;
    return false;
}

/** Raises the failure as a Lua error. */
int patternRaise (PatternState& ms)
{
    if (ms.failure == PatternFailure::budget)
        return VLuaSandbox::VraiseBudgetError (ms.state);
    // The message goes through "%s" because it may itself hold a percent sign, as in "ends with
    // '%'", which must not be read as a format.
    return luaL_error (ms.state, "%s", ms.message);
}

//==============================================================================
// Single characters

bool patternClassMatches (int c, int classLetter)
{
    // `c` must be a byte value from 0 to 255, as the ctype functions require. A capital class
    // letter inverts the result: for "%D" and '5', isdigit is true and the answer is false.
    // Letters that name no class leave through the default before the inversion, so "%B" matches
    // just 'B'.
    bool result = false;
    switch (std::tolower (classLetter))
    {
        case 'a': result = std::isalpha (c) != 0; break;
        case 'c': result = std::iscntrl (c) != 0; break;
        case 'd': result = std::isdigit (c) != 0; break;
        case 'g': result = std::isgraph (c) != 0; break;
        case 'l': result = std::islower (c) != 0; break;
        case 'p': result = std::ispunct (c) != 0; break;
        case 's': result = std::isspace (c) != 0; break;
        case 'u': result = std::isupper (c) != 0; break;
        case 'w': result = std::isalnum (c) != 0; break;
        case 'x': result = std::isxdigit (c) != 0; break;
        case 'z': result = c == 0; break;
        default:  return classLetter == c;   // an escaped character stands for itself
    }
    return std::isupper (classLetter) != 0 ? ! result : result;
}

/** Whether `c` is in the set from `p` (its '[') to `last` (its ']'). */
bool patternSetMatches (int c, const char* p, const char* last)
{
    // `inside` is the answer to give on a hit, and its opposite is the answer when the set runs
    // out. With "[^0-9]" it is false: '5' hits the range and gives false, while 'x' hits nothing
    // and gives true.
    bool inside = true;
    if (p[1] == '^')
    {
        inside = false;
        ++p;
    }
    while (++p < last)
    {
        if (*p == patternEscape)
        {
            ++p;
            if (patternClassMatches (c, (unsigned char) *p))
                return inside;
        }
        else if (p[1] == '-' && p + 2 < last)
        {
            // `p` jumps to the upper bound, so the lower one is now at p[-2]. For "[a-f]" that
            // compares with 'a' and 'f'. In "[a-]" the dash stands right before the closing
            // bracket, the test above fails, and both characters are taken literally. Reversed
            // bounds such as "z-a" match nothing.
            p += 2;
            if ((unsigned char) p[-2] <= c && c <= (unsigned char) *p)
                return inside;
        }
        else if ((unsigned char) *p == c)
        {
            return inside;
        }
    }
    return ! inside;
}

/** The end of the single-character class at `p`; null (failure set) when malformed. */
const char* patternClassEnd (PatternState& ms, const char* p)
{
    const char first = *p++;
    if (first == patternEscape)
    {
        if (p >= ms.patternEnd)
            return patternFail (ms, "malformed pattern (ends with '%%')");
        return p + 1;
    }
    if (first == '[')
    {
        if (p < ms.patternEnd && *p == '^')
            ++p;
        // The first character of a set is taken as it is, even a ']'.
        do
        {
            // The loop condition lets a pattern that has run out come back here, so the missing
            // bracket is reported instead of reading on. For "[]" the ']' is taken as the first
            // member, the end is reached, and this check fails the pattern.
            if (p >= ms.patternEnd)
                return patternFail (ms, "malformed pattern (missing ']')");
            const char c = *p++;
            // An escaped character is skipped together with its '%', so the ']' in "[%]]" does not
            // close the set.
            if (c == patternEscape && p < ms.patternEnd)
                ++p;
        }
        while (p >= ms.patternEnd || *p != ']');
        return p + 1;
    }
    return p;
}

/** Whether the subject character at `s` is in the class from `p` to `end`. */
bool patternSingleMatches (const PatternState& ms, const char* s, const char* p, const char* end)
{
    if (s >= ms.subjectEnd)
        return false;
    // The cast keeps bytes above 127 positive. As a plain char they could be negative, which the
    // ctype functions do not accept and which would break the range comparisons in sets.
    const int c = (unsigned char) *s;
    switch (*p)
    {
        case '.':           return true;
        case patternEscape: return patternClassMatches (c, (unsigned char) p[1]);
        case '[':           return patternSetMatches (c, p, end - 1);
        default:            return (unsigned char) *p == c;
    }
}

//==============================================================================
// The matcher

const char* patternMatch (PatternState& ms, const char* s, const char* p);

// `p` points at the two delimiters after "%b". For "%b()" on "(a(b)c)d" the nesting goes 1, 2, 1,
// 0 and the result is the position after the seventh character. A subject that ends before the
// nesting reaches 0 is a mismatch, not an error.
const char* patternMatchBalance (PatternState& ms, const char* s, const char* p)
{
    if (p + 1 >= ms.patternEnd)
        return patternFail (ms, "malformed pattern (missing arguments to '%%b')");
    if (s >= ms.subjectEnd || *s != *p)
        return nullptr;
    const char open = *p, close = p[1];
    int nesting = 1;
    while (++s < ms.subjectEnd)
    {
        if (! patternStep (ms))
            return nullptr;
        // The closing delimiter is tested first, so that with two equal delimiters the second
        // occurrence closes the run instead of opening another level.
        if (*s == close)
        {
            if (--nesting == 0)
                return s + 1;
        }
        else if (*s == open)
        {
            ++nesting;
        }
    }
    return nullptr;
}

/** Longest run first, then shorter ones, of the class at `p` (ending at `end`). */
const char* patternMaxExpand (PatternState& ms, const char* s, const char* p, const char* end)
{
    // Counts the whole run first, then gives characters back one at a time. For "a*a" on "aaa" the
    // count is 3 and the remaining "a" finds nothing; with count 2 it takes the third character
    // and the match succeeds.
    ptrdiff_t count = 0;
    while (patternSingleMatches (ms, s + count, p, end))
    {
        if (! patternStep (ms))
            return nullptr;
        ++count;
    }
    for (; count >= 0; --count)
    {
        // `end` is the repetition sign itself, so the rest of the pattern starts one past it.
        const char* matched = patternMatch (ms, s + count, end + 1);
        if (matched != nullptr || ms.failure != PatternFailure::none)
            return matched;
    }
    return nullptr;
}

/** Shortest run first, growing one character at a time. */
const char* patternMinExpand (PatternState& ms, const char* s, const char* p, const char* end)
{
    for (;;)
    {
        const char* matched = patternMatch (ms, s, end + 1);
        if (matched != nullptr || ms.failure != PatternFailure::none)
            return matched;
        // The class is tried only after the rest of the pattern has failed at `s`, so the run
        // grows no further than needed: "a-b" on "aab" fails at offsets 0 and 1 and matches at 2,
        // after taking two characters.
        if (! patternSingleMatches (ms, s, p, end) || ! patternStep (ms))
            return nullptr;
        ++s;
    }
}

// Opens a capture, or records a position when `what` is patternCapturePosition, and matches the
// rest of the pattern from within. The nested call is what makes the undo possible: when the rest
// fails, the level drops again, so another alternative does not see this capture.
const char* patternStartCapture (PatternState& ms, const char* s, const char* p, ptrdiff_t what)
{
    if (ms.level >= VLuaPatterns::maxCaptures)
        return patternFail (ms, "too many captures");
    ms.captures[ms.level].start = s;
    ms.captures[ms.level].length = what;
    ++ms.level;
    const char* matched = patternMatch (ms, s, p);
    if (matched == nullptr)
        --ms.level;
    return matched;
}

// Closes the innermost capture still open. In "((a)b)" the first ')' closes entry 1; the second
// skips that one, as it already has a length, and closes entry 0. When the rest fails the entry is
// marked open again, because a longer or shorter run may reach this ')' at another place.
const char* patternEndCapture (PatternState& ms, const char* s, const char* p)
{
    int open = ms.level - 1;
    while (open >= 0 && ms.captures[open].length != patternCaptureOpen)
        --open;
    if (open < 0)
        return patternFail (ms, "invalid pattern capture");
    ms.captures[open].length = s - ms.captures[open].start;
    const char* matched = patternMatch (ms, s, p);
    if (matched == nullptr)
        ms.captures[open].length = patternCaptureOpen;
    return matched;
}

/** A back reference ("%1" to "%9") to a closed capture. */
const char* patternMatchCapture (PatternState& ms, const char* s, int digit)
{
    // "%1" is entry 0. "%0" gives -1 and is refused, as is a capture not yet begun or one still
    // open, such as the "%1" in "(a%1)".
    const int index = digit - '1';
    if (index < 0 || index >= ms.level || ms.captures[index].length == patternCaptureOpen)
        return patternFail (ms, "invalid capture index %%%d", index + 1);
    const ptrdiff_t length = ms.captures[index].length;
    if (! patternStep (ms))
        return nullptr;
    // A position capture has a negative length and holds no text, so a reference to it does not
    // match. The remaining length is checked before memcmp, which would otherwise read past the
    // subject.
    if (length < 0 || ms.subjectEnd - s < length || std::memcmp (ms.captures[index].start, s, (size_t) length) != 0)
        return nullptr;
    return s + length;
}

/** Matches the pattern from `p` against the subject from `s`: the end of the match, or
    null (with the failure set when it was an error or the budget). */
const char* patternMatch (PatternState& ms, const char* s, const char* p)
{
    // Each nested call uses C stack, so the depth is bounded. Plain characters and classes are
    // handled by the loop below without nesting; captures, repetitions and matched optional items
    // add a level. This return comes before the increment, so the count stays balanced.
    if (ms.depth >= VLuaPatterns::maxDepth)
        return patternFail (ms, "pattern too complex");
    ++ms.depth;
    const char* result = nullptr;
    for (;;)
    {
        if (ms.failure != PatternFailure::none)
        {
            result = nullptr;
            break;
        }
        if (p >= ms.patternEnd)
        {
            result = s;
            break;
        }

        // A `break` inside the switch leaves only the switch. Cases that have settled the result
        // clear `single` so the loop ends too, `continue` goes on with the next pattern item, and
        // whatever is left is treated as a single-character class.
        bool single = true;
        switch (*p)
        {
            case '(':
                result = p + 1 < ms.patternEnd && p[1] == ')'
                             ? patternStartCapture (ms, s, p + 2, patternCapturePosition)
                             : patternStartCapture (ms, s, p + 1, patternCaptureOpen);
                single = false;
                break;
            case ')':
                result = patternEndCapture (ms, s, p + 1);
                single = false;
                break;
            case '$':
                // '$' is an anchor only as the pattern's last character. Elsewhere, as in "a$b",
                // `single` stays true and it is matched literally.
                if (p + 1 == ms.patternEnd)
                {
                    result = s == ms.subjectEnd ? s : nullptr;
                    single = false;
                }
                break;
            case patternEscape:
                // A '%' at the very end falls through to patternClassEnd, which reports it as
                // malformed.
                if (p + 1 >= ms.patternEnd)
                    break;
                if (p[1] == 'b')
                {
                    s = patternMatchBalance (ms, s, p + 2);
                    if (s == nullptr)
                    {
                        result = nullptr;
                        single = false;
                        break;
                    }
                    // Skips "%b" and its two delimiters. The loop goes on from the new `s`, so no
                    // nested call is needed here.
                    p += 4;
                    continue;
                }
                if (p[1] == 'f')
                {
                    p += 2;
                    if (p >= ms.patternEnd || *p != '[')
                    {
                        result = patternFail (ms, "missing '[' after '%%f' in pattern");
                        single = false;
                        break;
                    }
                    const char* end = patternClassEnd (ms, p);
                    if (end == nullptr)
                    {
                        result = nullptr;
                        single = false;
                        break;
                    }
                    // The subject's start and end count as a 0 byte.
                    const int before = s == ms.subject ? 0 : (unsigned char) s[-1];
                    const int at = s < ms.subjectEnd ? (unsigned char) *s : 0;
                    // The frontier consumes nothing: only `p` moves. With "%f[%w]" on " ab" it
                    // holds at offset 1, where the character before is a space and the one at hand
                    // is 'a', but not at offset 2, where both are in the set.
                    if (! patternSetMatches (before, p, end - 1) && patternSetMatches (at, p, end - 1))
                    {
                        p = end;
                        continue;
                    }
                    result = nullptr;
                    single = false;
                    break;
                }
                if (std::isdigit ((unsigned char) p[1]) != 0)
                {
                    s = patternMatchCapture (ms, s, (unsigned char) p[1]);
                    if (s == nullptr)
                    {
                        result = nullptr;
                        single = false;
                        break;
                    }
                    p += 2;
                    continue;
                }
                break;
            default:
                break;
        }
        if (! single)
            break;

        // A single-character class, perhaps repeated.
        const char* end = patternClassEnd (ms, p);
        if (end == nullptr || ! patternStep (ms))
        {
            result = nullptr;
            break;
        }
        const char repeat = end < ms.patternEnd ? *end : 0;
        if (! patternSingleMatches (ms, s, p, end))
        {
            if (repeat == '*' || repeat == '?' || repeat == '-')
            {
                p = end + 1;   // none of it is a match too
                continue;
            }
            result = nullptr;
            break;
        }
        if (repeat == '?')
        {
            // Tries with the character first, then without it. For "a?ab" on "ab" the optional
            // item takes 'a' and the rest fails at 'b'; the loop then goes on at the same `s` with
            // "ab", which matches.
            const char* matched = patternMatch (ms, s + 1, end + 1);
            if (matched != nullptr || ms.failure != PatternFailure::none)
            {
                result = matched;
                break;
            }
            p = end + 1;
            continue;
        }
        if (repeat == '+' || repeat == '*')
        {
            // The first character is already known to match, so '+' starts one further on and a
            // remaining count of 0 still means one character.
            result = patternMaxExpand (ms, repeat == '+' ? s + 1 : s, p, end);
            break;
        }
        if (repeat == '-')
        {
            result = patternMinExpand (ms, s, p, end);
            break;
        }
        ++s;
        p = end;
    }
    --ms.depth;
    return result;
}

//==============================================================================
// Results

/** Pushes capture `index` (the whole match from `s` to `e` when the pattern has none). */
void patternPushCapture (PatternState& ms, int index, const char* s, const char* e)
{
    // With no captures, index 0 stands for the whole match, which is why "%1" in a replacement
    // works for a pattern without any. Higher indexes are errors. luaL_error does not return, so
    // the code after these calls runs only for valid captures.
    if (index >= ms.level)
    {
        if (index != 0)
            luaL_error (ms.state, "invalid capture index %%%d", index + 1);
        lua_pushlstring (ms.state, s, (size_t) (e - s));
        return;
    }
    const ptrdiff_t length = ms.captures[index].length;
    if (length == patternCaptureOpen)
        luaL_error (ms.state, "unfinished capture");
    // The stored start is a pointer; scripts get a position counted from 1. For "()b" on "ab" the
    // pointer is at offset 1 and the result is 2.
    if (length == patternCapturePosition)
        lua_pushinteger (ms.state, (lua_Integer) (ms.captures[index].start - ms.subject) + 1);
    else
        lua_pushlstring (ms.state, ms.captures[index].start, (size_t) length);
}

/** Pushes every capture (or the whole match); how many. With `s` null and no capture,
    nothing. */
int patternPushCaptures (PatternState& ms, const char* s, const char* e)
{
    // `find` passes null because it has already pushed the positions and wants explicit captures
    // only; the other callers want the whole match when there are none.
    const int count = ms.level == 0 && s != nullptr ? 1 : ms.level;
    luaL_checkstack (ms.state, count, "too many captures");
    for (int i = 0; i < count; ++i)
        patternPushCapture (ms, i, s, e);
    return count;
}

bool patternHasSpecials (const char* pattern, size_t length)
{
    // The size less one leaves out the array's closing 0, so a zero byte in a pattern does not
    // count as special. ')' is not listed either: `find` looks for a lone ")" as plain text.
    static const char specials[] = "^$*+?.([%-";
    for (size_t i = 0; i < length; ++i)
        if (std::memchr (specials, pattern[i], sizeof (specials) - 1) != nullptr)
            return true;
    return false;
}

/** A start position as Lua gives it (negative counts from the end), at least 1. */
lua_Integer patternStart (lua_Integer position, size_t length)
{
    if (position > 0)
        return position;
    if (position == 0)
        return 1;
    // Negating as unsigned avoids the overflow that the smallest integer would cause. With length
    // 5, -2 becomes 5 - 2 + 1 = 4, and -7 lies before the start and becomes 1.
    if ((size_t) 0 - (size_t) position > length)
        return 1;
    return (lua_Integer) length + position + 1;
}

//==============================================================================
// The library functions

int patternFindOrMatch (lua_State* state, bool find)
{
    size_t subjectLength = 0, patternLength = 0;
    const char* subject = luaL_checklstring (state, 1, &subjectLength);
    const char* pattern = luaL_checklstring (state, 2, &patternLength);
    const lua_Integer start = patternStart (luaL_optinteger (state, 3, 1), subjectLength);
    // One past the end is still allowed, since an empty match can be found there: on "abc", start
    // 4 is tried and start 5 gives nil. The check also keeps the pointers and lengths computed
    // from `start` within the subject.
    if (start > (lua_Integer) subjectLength + 1)
    {
        lua_pushnil (state);
        return 1;
    }

    if (find && (lua_toboolean (state, 4) != 0 || ! patternHasSpecials (pattern, patternLength)))
    {
        // memmem takes time in proportion to both lengths, whatever the bytes.
        const size_t from = (size_t) start - 1;
        // An empty pattern is found right at the start position: for "abc" from 2 the results are
        // 2 and 1, an end just before the start.
        const void* found = patternLength == 0 ? subject + from
                                               : memmem (subject + from, subjectLength - from, pattern, patternLength);
        if (found != nullptr)
        {
            const auto at = (lua_Integer) (static_cast<const char*> (found) - subject);
            lua_pushinteger (state, at + 1);
            lua_pushinteger (state, at + (lua_Integer) patternLength);
            return 2;
        }
        lua_pushnil (state);
        return 1;
    }

    PatternState ms;
    // The '^' is removed here, as patternMatch does not know it as an anchor. The loop below then
    // runs just once.
    const bool anchored = patternLength > 0 && *pattern == '^';
    if (anchored)
    {
        ++pattern;
        --patternLength;
    }
    patternPrepare (ms, state, subject, subjectLength, pattern, patternLength);
    const char* from = subject + start - 1;
    do
    {
        patternRestart (ms);
        const char* end = patternMatch (ms, from, pattern);
        if (ms.failure != PatternFailure::none)
            return patternRaise (ms);
        if (end != nullptr)
        {
            if (! find)
                return patternPushCaptures (ms, from, end);
            lua_pushinteger (state, (lua_Integer) (from - subject) + 1);
            // The offset after the last matched character equals that character's position counted
            // from 1, so nothing is added: "bc" in "abc" has offsets 1 to 3 and gives 2 and 3.
            lua_pushinteger (state, (lua_Integer) (end - subject));
            return patternPushCaptures (ms, nullptr, nullptr) + 2;
        }
        // An attempt that fails at once may count few steps or none, so each start position counts
        // as one itself.
        if (! patternStep (ms))
            return patternRaise (ms);
    }
    while (from++ < ms.subjectEnd && ! anchored);

    lua_pushnil (state);
    return 1;
}

int patternFind (lua_State* state)  { return patternFindOrMatch (state, true); }
int patternMatchFunction (lua_State* state) { return patternFindOrMatch (state, false); }

/** Where an iteration of `gmatch` goes on: subject offsets. */
struct PatternIteration
{
    size_t next;
    ptrdiff_t lastMatchEnd;   ///< -1 before the first match
};

// The closure `gmatch` returns, run once per iteration. It matches against the whole subject from
// the stored offset, so "%f" still sees the character before. A '^' is not stripped here and is
// matched as a plain character.
int patternGmatchNext (lua_State* state)
{
    size_t subjectLength = 0, patternLength = 0;
    const char* subject = lua_tolstring (state, lua_upvalueindex (1), &subjectLength);
    const char* pattern = lua_tolstring (state, lua_upvalueindex (2), &patternLength);
    auto* iteration = static_cast<PatternIteration*> (lua_touserdata (state, lua_upvalueindex (3)));

    PatternState ms;
    patternPrepare (ms, state, subject, subjectLength, pattern, patternLength);
    for (const char* from = subject + iteration->next; from <= ms.subjectEnd; ++from)
    {
        patternRestart (ms);
        const char* end = patternMatch (ms, from, pattern);
        if (ms.failure != PatternFailure::none)
            return patternRaise (ms);
        // An empty match right where the last one ended is passed over.
        if (end != nullptr && end - subject != iteration->lastMatchEnd)
        {
            // Both offsets must be stored before the results go out, as the next call resumes from
            // them. For "a*" on "ab" the first call gives "a" and stores 1; the next finds an
            // empty match ending at 1, passes over it, and gives the empty one at offset 2.
            iteration->next = (size_t) (end - subject);
            iteration->lastMatchEnd = end - subject;
            return patternPushCaptures (ms, from, end);
        }
        if (! patternStep (ms))
            return patternRaise (ms);
    }
    return 0;
}

int patternGmatch (lua_State* state)
{
    // Besides checking, this turns a number argument into a string in place, so the iterator finds
    // real strings in its upvalues.
    luaL_checklstring (state, 1, nullptr);
    luaL_checklstring (state, 2, nullptr);
    lua_settop (state, 2);   // the strings stay alive as the iterator's upvalues
    auto* iteration = static_cast<PatternIteration*> (lua_newuserdata (state, sizeof (PatternIteration)));
    iteration->next = 0;
    iteration->lastMatchEnd = -1;
    // The closure takes the top three values in stack order: subject, pattern, iteration state.
    // patternGmatchNext reads them by these numbers.
    lua_pushcclosure (state, &patternGmatchNext, 3);
    return 1;
}

/** Adds the replacement text (argument 3), its "%0" to "%9" filled in. */
void patternAddReplacementText (PatternState& ms, luaL_Buffer& buffer, const char* s, const char* e)
{
    size_t length = 0;
    const char* text = lua_tolstring (ms.state, 3, &length);
    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] != patternEscape)
        {
            luaL_addchar (&buffer, text[i]);
            continue;
        }
        ++i;   // the byte past the end is the string's 0
        const unsigned char code = (unsigned char) text[i];
        if (std::isdigit (code) == 0)
        {
            // A '%' that ends the text also arrives here, with the closing 0 as its code, and
            // raises the same error.
            if (code != patternEscape)
                luaL_error (ms.state, "invalid use of '%c' in replacement string", patternEscape);
            luaL_addchar (&buffer, (char) code);
        }
        else if (code == '0')
        {
            luaL_addlstring (&buffer, s, (size_t) (e - s));
        }
        else
        {
            patternPushCapture (ms, code - '1', s, e);
            // A position capture is an integer, so it is converted to text first. The original is
            // then removed from below the copy, because luaL_addvalue needs the buffer's own stack
            // slot, if it uses one, directly under the value it takes.
            luaL_tolstring (ms.state, -1, nullptr);
            lua_remove (ms.state, -2);
            luaL_addvalue (&buffer);
        }
    }
}

/** Adds what replaces the match from `s` to `e`, by the kind of argument 3. */
void patternAddReplacement (PatternState& ms, luaL_Buffer& buffer, const char* s, const char* e, int kind)
{
    lua_State* state = ms.state;
    if (kind == LUA_TFUNCTION)
    {
        // The function may run script code, even another `gsub`. That is fine for this match, as
        // its state is local to the call and the subject stays on the stack as argument 1.
        lua_pushvalue (state, 3);
        const int count = patternPushCaptures (ms, s, e);
        lua_call (state, count, 1);
    }
    else if (kind == LUA_TTABLE)
    {
        patternPushCapture (ms, 0, s, e);
        lua_gettable (state, 3);
    }
    else
    {
        patternAddReplacementText (ms, buffer, s, e);
        return;
    }
    if (lua_toboolean (state, -1) == 0)
    {
        lua_pop (state, 1);
        lua_pushlstring (state, s, (size_t) (e - s));   // false or nil keeps the match
    }
    else if (lua_isstring (state, -1) == 0)
    {
        // Numbers pass the test above, since lua_isstring accepts them; `true` or a table ends up
        // here.
        luaL_error (state, "invalid replacement value (a %s)", luaL_typename (state, -1));
    }
    luaL_addvalue (&buffer);
}

int patternGsub (lua_State* state)
{
    size_t subjectLength = 0, patternLength = 0;
    const char* subject = luaL_checklstring (state, 1, &subjectLength);
    const char* pattern = luaL_checklstring (state, 2, &patternLength);
    const int kind = lua_type (state, 3);
    // The default is enough for one match at each position, the end included: replacing "" in
    // "abc" makes 4 replacements.
    const lua_Integer most = luaL_optinteger (state, 4, (lua_Integer) subjectLength + 1);
    luaL_argcheck (state, kind == LUA_TNUMBER || kind == LUA_TSTRING || kind == LUA_TFUNCTION || kind == LUA_TTABLE, 3,
                   "string/function/table expected");

    const bool anchored = patternLength > 0 && *pattern == '^';
    if (anchored)
    {
        ++pattern;
        --patternLength;
    }
    luaL_Buffer buffer;
    luaL_buffinit (state, &buffer);
    PatternState ms;
    patternPrepare (ms, state, subject, subjectLength, pattern, patternLength);

    const char* from = subject;
    const char* lastMatchEnd = nullptr;
    lua_Integer count = 0;
    while (count < most)
    {
        patternRestart (ms);
        const char* end = patternMatch (ms, from, pattern);
        if (ms.failure != PatternFailure::none)
            return patternRaise (ms);
        // An empty match where the last one ended is refused, and one character is copied instead
        // so that the loop moves on. For "%w*" on "abc" the first match takes everything; the
        // empty one at the end is refused and the loop stops with a count of 1.
        if (end != nullptr && end != lastMatchEnd)
        {
            ++count;
            patternAddReplacement (ms, buffer, from, end, kind);
            from = lastMatchEnd = end;
        }
        else if (from < ms.subjectEnd)
        {
            luaL_addchar (&buffer, *from++);
        }
        else
        {
            break;
        }
        if (anchored)
            break;
        if (! patternStep (ms))
            return patternRaise (ms);
    }
    // Copies what was not examined, which is left over when the count limit or an anchor ended the
    // loop early.
    luaL_addlstring (&buffer, from, (size_t) (ms.subjectEnd - from));
    luaL_pushresult (&buffer);
    lua_pushinteger (state, count);
    return 2;
}
} // namespace

namespace VLuaPatterns
{
void Vinstall (lua_State* state)
{
    static const luaL_Reg functions[] = {
        { "find", &patternFind },
        { "match", &patternMatchFunction },
        { "gmatch", &patternGmatch },
        { "gsub", &patternGsub },
    };
    // The string library must be open already: storing a field in an absent table would raise an
    // error.
    lua_getglobal (state, LUA_STRLIBNAME);
    for (const auto& function : functions)
    {
        lua_pushcfunction (state, function.func);
        lua_setfield (state, -2, function.name);
    }
    lua_pop (state, 1);
}
} // namespace VLuaPatterns
