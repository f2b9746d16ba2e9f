/*
    Dials of a web control page: the round dial with its picture knob, the custom
    round dial drawn in the knob colour, the text dial (a value field with a bar
    that shows where the value stands), and the up/down dials, one of which offers
    steps of 1, 5 or 10. Dragging a knob or a text dial up raises the value; the up
    and down buttons move it by steps.
*/
"use strict";

(function ()
{
    var FIELD = 20;
    var BUTTON = 16;
    var DRAG_SPAN = 150;

    function put (element, left, top, width, height)
    {
        if (! element)
            return;
        element.style.left = Math.round (left) + "px";
        element.style.top = Math.round (top) + "px";
        element.style.width = Math.max (0, Math.round (width)) + "px";
        element.style.height = Math.max (0, Math.round (height)) + "px";
    }

    function stepper (c, direction)
    {
        return function (event)
        {
            event.preventDefault();
            if (! c.nonControl)
                c.setValue (c.value + direction * c.step * (c.multiplier || 1), true);
        };
    }

    function dragValue (c, element)
    {
        c.onDrag (element, function() { return c.value; },
                  function (dx, dy, event, start)
                  {
                      c.setValue (start - dy / DRAG_SPAN * (c.max - c.min), true);
                  });
    }

    VCore.register ([ "Dial", "SimpleDial", "TextDial", "CompactDial", "UpDownDial", "UpDownScaleDial" ],
    {
        build: function (c)
        {
            var w = c.width, h = c.height, room = Math.max (0, h - FIELD);
            c.element.style.backgroundColor = VCore.colour (c.entry.objColor, "");
            c.element.style.borderColor = VCore.colour (c.entry.borderColor, "");
            c.multiplier = 1;
            var up = c.part ("Up"), down = c.part ("Down");

            if (c.type === "Dial" || c.type === "SimpleDial")
            {
                var size = Math.max (0, Math.min (w - 4, room - BUTTON - 4));
                var knob = c.part ("RotateThumb");
                put (knob, (w - size) / 2, 2, size, size);
                put (down, 2, room - BUTTON, 24, BUTTON);
                put (up, w - 26, room - BUTTON, 24, BUTTON);
                if (c.type === "SimpleDial")
                {
                    if (knob)
                        knob.style.backgroundColor = VCore.colour (c.entry.objKnobColor, "#404040");
                    var mark = c.part ("RotateMark");
                    if (mark)
                        mark.style.backgroundColor = VCore.colour (c.entry.objRailColor, "#f0f0f0");
                }
                dragValue (c, knob);
            }
            else if (c.type === "TextDial" || c.type === "CompactDial")
            {
                var thumb = c.part ("Thumb");
                put (thumb, 0, 0, w, room);
                put (c.part ("Indicator"), 2, room - 6, 0, 4);
                dragValue (c, thumb);
            }
            else
            {
                var rows = c.type === "UpDownScaleDial" ? 2 : 1;
                var rowHeight = room / rows;
                put (down, 2, 2, w / 2 - 3, rowHeight - 4);
                put (up, w / 2 + 1, 2, w / 2 - 3, rowHeight - 4);
                if (rows === 2)
                {
                    [ "1X", "5X", "10X" ].forEach (function (partName, i)
                    {
                        var button = c.part (partName);
                        put (button, 2 + i * (w - 4) / 3, rowHeight + 2, (w - 4) / 3 - 2, rowHeight - 4);
                        if (! button)
                            return;
                        button.addEventListener ("click", function()
                        {
                            c.multiplier = [ 1, 5, 10 ][i];
                            c.redraw();
                        });
                    });
                }
            }
            if (up)
                up.addEventListener ("click", stepper (c, 1));
            if (down)
                down.addEventListener ("click", stepper (c, -1));
        },
        show: function (c)
        {
            var angle = -135 + 270 * c.fraction();
            var knob = c.part ("RotateThumb");
            if (knob)
                knob.style.transform = "rotate(" + angle.toFixed (1) + "deg)";
            var indicator = c.part ("Indicator");
            if (indicator)
                indicator.style.width = Math.round (c.fraction() * Math.max (0, c.width - 4)) + "px";
            [ "1X", "5X", "10X" ].forEach (function (partName, i)
            {
                var button = c.part (partName);
                if (button)
                    button.classList.toggle ("VDialStepChosen", c.multiplier === [ 1, 5, 10 ][i]);
            });
        }
    });
}) ();
