#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

/**
    Small pieces of arithmetic that every view must do the same way.
*/
namespace VViewMath
{
    /** The nearest whole number, an exact half going to the even neighbour
        (2.5 gives 2, 3.5 gives 4). */
    inline double VroundHalfEven (double value)
    {
        const double below = std::floor (value);
        const double fraction = value - below;
        if (fraction > 0.5)
            return below + 1.0;
        if (fraction < 0.5)
            return below;
        return std::fmod (below, 2.0) == 0.0 ? below : below + 1.0;
    }

    /** The distance of a drag from its press point, each axis rounded half to even. */
    inline juce::Point<double> VdragDistance (const juce::MouseEvent& event)
    {
        const auto offset = (event.position - event.mouseDownPosition).toDouble();
        return { VroundHalfEven (offset.x), VroundHalfEven (offset.y) };
    }

    /** A colour with its alpha byte taken from a fraction: 255 x a in single
        precision, rounded half to even (0.3 gives 0x4c, 0.7 gives 0xb2). */
    inline juce::Colour VwithAlpha (juce::Colour colour, float alpha)
    {
        const float scaled = 255.0f * alpha;
        const auto byte = (juce::uint8) juce::jlimit (0.0, 255.0, VroundHalfEven ((double) scaled));
        return colour.withAlpha (byte);
    }

    /** The lasso rule of the views: a rectangle counts when it lies fully inside the
        lasso (left, top, right, bottom) or, unless fully-inside-only, when an edge of
        the lasso crosses it. */
    inline bool VlassoCounts (int left, int top, int right, int bottom, bool fullyInsideOnly, juce::Rectangle<int> area)
    {
        const int x = area.getX(), y = area.getY(), areaRight = area.getRight(), areaBottom = area.getBottom();
        if (left <= x && areaRight <= right && top <= y && areaBottom <= bottom)
            return true;
        if (fullyInsideOnly)
            return false;
        auto within = [] (int value, int low, int high) { return value >= low && value <= high; };
        const bool verticalOverlap = top <= areaBottom && bottom >= y;
        const bool horizontalOverlap = left <= areaRight && right >= x;
        return ((within (left, x, areaRight) || within (right, x, areaRight)) && verticalOverlap)
            || ((within (top, y, areaBottom) || within (bottom, y, areaBottom)) && horizontalOverlap);
    }
}
