#pragma once

/**
    Who is told of a look-up of a caption, message or tooltip number that has no text:
    beyond its table, or a row empty in every language. `table` is "caption",
    "message" or "tooltip". The handler runs on the looking-up thread, before the
    look-up returns its fallback. None by default; the test runner installs one that
    fails the running test.
*/
namespace VUtility
{
    using MissingTextHandler = void (*) (const char* table, int number);
    void VsetMissingTextHandler (MissingTextHandler handler);
}
