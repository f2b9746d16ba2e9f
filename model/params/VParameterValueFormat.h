#pragma once

#include <cstdint>
#include <juce_core/juce_core.h>

/**
    The number rules that parameter identifiers share when they turn raw device
    values into control positions, displayed numbers and texts, and back.

    D is the number of implied decimals of a raw value: 1 to 4 scale, any other
    value does not. All functions are pure and thread-safe.
*/
namespace VParameterValueFormat
{
/** low + (v - m) x (high - low) / (M - m), truncating toward zero; `low` when
    M equals m (a range without width has only its low end). */
int64_t VmapToControl (int64_t rawValue, int64_t dspMin, int64_t dspMax, int64_t low, int64_t high);

/** m + (c - low) x (M - m) / (high - low), truncating; `dspMin` when high equals low. */
int64_t VmapToRaw (int64_t controlValue, int64_t dspMin, int64_t dspMax, int64_t low, int64_t high);

/** x x 10^D for D 1 to 4, then floor (x + 0.5): halves go up (-2.5 gives -2). */
int64_t VscaleAndRound (double displayed, int decimals);

/** floor (x + 0.5) without scaling. */
int64_t VroundHalfUp (double value);

/** v / 10^D for D 1 to 4, otherwise v. */
double VunscaleValue (int64_t rawValue, int decimals);

/** v / 10^D with D decimals for D 1 to 3 ("12.34"); otherwise the plain integer. */
juce::String VgetDecimalText (int64_t rawValue, int decimals);

/** 10^D for D 1 to 4, otherwise 1. */
int64_t VgetScale (int decimals);

/** Clamps a 64-bit result into the 32-bit range. */
int32_t VtoInt32 (int64_t value);
} // namespace VParameterValueFormat

/** value - ((value - minimum) mod step) when minimum < value < maximum and
    1 <= step < 2147483647 (the largest value stands for "no step"); otherwise the value. */
int VsnapToStep (int value, int maximum, int minimum, int step);
