/*
    LEDs and text boxes of a web control page. An LED lights in its colour when the
    value reaches its threshold (reverse: while it stays below); its value shows
    below it. A text box shares the LED's elements and shows only the value field,
    which takes typed values unless the control is display only.
*/
"use strict";

(function ()
{
    var FIELD = 20;

    function put (element, left, top, size)
    {
        if (! element)
            return;
        element.style.left = Math.round (left) + "px";
        element.style.top = Math.round (top) + "px";
        element.style.width = Math.max (0, Math.round (size)) + "px";
        element.style.height = Math.max (0, Math.round (size)) + "px";
    }

    VCore.register ([ "Led", "TextBox" ],
    {
        build: function (c)
        {
            var on = c.part ("OnMask"), off = c.part ("OffMask"), holder = c.part ("ValueHolder");
            c.element.style.borderColor = VCore.colour (c.entry.borderColor, "");
            if (c.type === "TextBox")
            {
                c.element.classList.add ("VLedTextBox");
                c.element.style.backgroundColor = VCore.colour (c.entry.objColor, "");
                [ on, off ].forEach (function (mask) { if (mask) mask.style.display = "none"; });
                if (holder)
                {
                    holder.style.top = "0px";
                    holder.style.height = "100%";
                }
                return;
            }
            var size = Math.max (0, Math.min (c.width - 4, c.height - FIELD - 4));
            put (on, (c.width - size) / 2, 2, size);
            put (off, (c.width - size) / 2, 2, size);
            if (on)
                on.style.backgroundColor = VCore.colour (c.entry.ledColor, "#20e040");
            c.threshold = VCore.number (c.entry.threshold, c.min + 1);
        },
        show: function (c)
        {
            if (c.type === "TextBox")
                return;
            var lit = c.value >= c.threshold;
            if (c.entry.reverse === true)
                lit = ! lit;
            var on = c.part ("OnMask");
            if (on)
                on.style.visibility = lit ? "visible" : "hidden";
        }
    });
}) ();
