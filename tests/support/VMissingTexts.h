#pragma once

#include "texts/VMissingTextHandler.h"
#include "texts/VTextTables.h"

#include <gtest/gtest.h>

#include <atomic>

/**
    A look-up of a caption, message or tooltip number that has no text fails the
    running test: the runner installs the handler once for the whole run. A test
    of the look-up's own fallback holds a `VMissingTexts::Allowance` while it asks
    for such numbers on purpose.
*/
namespace VMissingTexts
{
    inline std::atomic<int> allowances { 0 };

    inline void VfailOnMissingText (const char* table, int number)
    {
        if (allowances.load() == 0)
            ADD_FAILURE() << table << " " << number << " was looked up but has no text in any language "
                          << "(texts/data/" << table << "s.tsv)";
    }

    inline void VinstallFailingHandler() { VUtility::VsetMissingTextHandler (&VfailOnMissingText); }

    /** While one lives, looking up numbers without text is expected. */
    class Allowance
    {
    public:
        Allowance() { ++allowances; }
        ~Allowance() { --allowances; }
        Allowance (const Allowance&) = delete;
        Allowance& operator= (const Allowance&) = delete;
    };
} // namespace VMissingTexts
