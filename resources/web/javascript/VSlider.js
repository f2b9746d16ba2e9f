/*
    Sliders of a web control page: vertical and horizontal, with the picture thumb
    or the custom one drawn in the control's knob and rail colours. The thumb runs
    along the slit above the value field; pressing anywhere on the slider moves the
    thumb there and dragging follows the pointer.
*/
"use strict";

(function ()
{
    var FIELD = 20;
    var MARGIN = 8;

    function track (c)
    {
        var vertical = c.vertical;
        var thumbLength = vertical ? 14 : 14;
        var room = vertical ? c.height - FIELD - 2 * MARGIN : c.width - 2 * MARGIN;
        return { start: MARGIN + thumbLength / 2, length: Math.max (1, room - thumbLength), thumb: thumbLength };
    }

    function valueAt (c, event)
    {
        var box = c.element.getBoundingClientRect();
        var t = track (c);
        var along = c.vertical ? event.clientY - box.top : event.clientX - box.left;
        var f = (along - t.start) / t.length;
        if (c.vertical)
            f = 1 - f;
        f = Math.min (1, Math.max (0, f));
        return c.min + f * (c.max - c.min);
    }

    VCore.register ([ "VerticalSlider", "HorizontalSlider", "VerticalSimpleSlider", "HorizontalSimpleSlider" ],
    {
        build: function (c)
        {
            c.vertical = c.type.indexOf ("Vertical") === 0;
            var simple = c.type.indexOf ("Simple") >= 0;
            var box = c.element, slit = c.part ("Slit"), thumb = c.part ("Thumb"), holder = c.part ("ValueHolder");
            box.style.backgroundColor = VCore.colour (c.entry.objColor, "");
            box.style.borderColor = VCore.colour (c.entry.borderColor, "");
            var t = track (c);
            if (slit)
            {
                if (c.vertical)
                {
                    slit.style.left = Math.round (c.width / 2 - 3) + "px";
                    slit.style.top = MARGIN + "px";
                    slit.style.height = Math.max (0, c.height - FIELD - 2 * MARGIN) + "px";
                }
                else
                {
                    slit.style.top = Math.round ((c.height - FIELD) / 2 - 3) + "px";
                    slit.style.left = MARGIN + "px";
                    slit.style.width = Math.max (0, c.width - 2 * MARGIN) + "px";
                }
                if (simple)
                    slit.style.backgroundColor = VCore.colour (c.entry.objRailColor, "#606060");
            }
            if (thumb)
            {
                var across = Math.max (8, Math.min (28, (c.vertical ? c.width : c.height - FIELD) - 6));
                thumb.style.width = (c.vertical ? across : t.thumb) + "px";
                thumb.style.height = (c.vertical ? t.thumb : across) + "px";
                if (c.vertical)
                    thumb.style.left = Math.round ((c.width - across) / 2) + "px";
                else
                    thumb.style.top = Math.round ((c.height - FIELD - across) / 2) + "px";
                if (simple)
                    thumb.style.backgroundColor = VCore.colour (c.entry.objKnobColor, "#d0d0d0");
            }
            if (holder)
                holder.style.height = FIELD + "px";
            var grab = function (event) { c.setValue (valueAt (c, event), true); };
            c.onDrag (box, grab, function (dx, dy, event) { grab (event); });
            var field = c.part ("Value");
            if (field)
                field.addEventListener ("pointerdown", function (event) { event.stopPropagation(); });
        },
        show: function (c)
        {
            var thumb = c.part ("Thumb");
            if (! thumb)
                return;
            var t = track (c);
            var f = c.fraction();
            var offset = Math.round (t.start - t.thumb / 2 + (c.vertical ? 1 - f : f) * t.length);
            if (c.vertical)
                thumb.style.top = offset + "px";
            else
                thumb.style.left = offset + "px";
        }
    });
}) ();
