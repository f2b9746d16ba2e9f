/*
    Meters of a web control page: a bar of LED segments, vertical or horizontal,
    lit in the LED colour up to the value and unlit in the off colour above it, with
    a scale beside the bar and the value below. Peak meters hold the highest value
    for a moment as a thin mark.
*/
"use strict";

(function ()
{
    var FIELD = 20;
    var SCALE = 8;
    var PEAK_HOLD_MS = 1500;

    function put (element, left, top, width, height)
    {
        if (! element)
            return;
        element.style.left = Math.round (left) + "px";
        element.style.top = Math.round (top) + "px";
        element.style.width = Math.max (0, Math.round (width)) + "px";
        element.style.height = Math.max (0, Math.round (height)) + "px";
    }

    function bar (c)
    {
        var room = Math.max (0, c.height - FIELD);
        return c.vertical ? { left: 4, top: 4, width: Math.max (0, c.width - SCALE - 12), height: Math.max (0, room - 8) }
                          : { left: 4, top: 4, width: Math.max (0, c.width - 8), height: Math.max (0, room - SCALE - 12) };
    }

    VCore.register ([ "VerticalMeter", "HorizontalMeter", "VerticalPeakMeter", "HorizontalPeakMeter" ],
    {
        build: function (c)
        {
            c.vertical = c.type.indexOf ("Vertical") === 0;
            c.peakShown = c.type.indexOf ("Peak") >= 0;
            c.peak = 0;
            c.peakTime = 0;
            c.element.style.backgroundColor = VCore.colour (c.entry.objColor, "");
            c.element.style.borderColor = VCore.colour (c.entry.borderColor, "");
            var b = bar (c);
            var lit = VCore.colour (c.entry.objLEDColor, "#20e040"), unlit = VCore.colour (c.entry.objLEDOffColor, "#103018");
            put (c.part ("OffMask"), b.left, b.top, b.width, b.height);
            put (c.part ("Mask"), b.left, b.top, b.width, b.height);
            if (c.vertical)
                put (c.part ("Scale"), b.left + b.width + 4, b.top, SCALE, b.height);
            else
                put (c.part ("Scale"), b.left, b.top + b.height + 4, b.width, SCALE);
            var off = c.part ("OffMask"), on = c.part ("Mask"), peak = c.part ("Peak");
            if (off)
                off.style.backgroundColor = unlit;
            if (on)
                on.style.backgroundColor = lit;
            if (peak)
            {
                peak.style.backgroundColor = lit;
                peak.style.display = c.peakShown ? "block" : "none";
            }
        },
        show: function (c)
        {
            var b = bar (c), f = c.fraction(), now = Date.now();
            if (f >= c.peak || now - c.peakTime > PEAK_HOLD_MS)
            {
                c.peak = f;
                c.peakTime = now;
            }
            var on = c.part ("Mask"), peak = c.part ("Peak");
            if (c.vertical)
            {
                put (on, b.left, b.top + (1 - f) * b.height, b.width, f * b.height);
                put (peak, b.left, b.top + (1 - c.peak) * b.height - 1, b.width, 2);
            }
            else
            {
                put (on, b.left, b.top, f * b.width, b.height);
                put (peak, b.left + c.peak * b.width - 1, b.top, 2, b.height);
            }
        }
    });
}) ();
