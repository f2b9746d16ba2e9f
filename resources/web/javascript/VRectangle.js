/*
    Shapes of a web control page: rectangles and ellipses, outlined in the border
    colour with their line thickness and, when solid, filled in the component
    colour; and lines, drawn in the border colour along the longer side of their
    box, or across it when the box is not thin.
*/
"use strict";

(function ()
{
    VCore.register ([ "Rectangle", "SolidRectangle", "Ellipse", "SolidEllipse", "Line" ],
    {
        build: function (c)
        {
            var thickness = Math.min (64, Math.max (0, Math.round (VCore.number (c.entry.lineThickness, 1))));
            var line = VCore.colour (c.entry.borderColor, "#ffffff");
            var s = c.element.style;
            if (c.type === "Line")
            {
                var stroke = document.createElement ("div");
                stroke.className = "VLineStroke";
                stroke.style.backgroundColor = line;
                stroke.style.height = Math.max (1, thickness) + "px";
                var w = c.width, h = c.height;
                var length = w, angle = 0, top = h / 2;
                if (w <= 2 * thickness && h > w)
                {
                    length = h;
                    angle = 90;
                }
                else if (h > 2 * thickness)
                {
                    length = Math.sqrt (w * w + h * h);
                    angle = Math.atan2 (h, w) * 180 / Math.PI;
                }
                stroke.style.width = Math.round (length) + "px";
                stroke.style.left = Math.round ((w - length) / 2) + "px";
                stroke.style.top = Math.round (top - Math.max (1, thickness) / 2) + "px";
                stroke.style.transform = "rotate(" + angle.toFixed (2) + "deg)";
                c.element.appendChild (stroke);
                return;
            }
            s.borderStyle = thickness > 0 ? "solid" : "none";
            s.borderWidth = thickness + "px";
            s.borderColor = line;
            if (c.type.indexOf ("Solid") === 0)
                s.backgroundColor = VCore.colour (c.entry.objColor, "");
            if (c.type.indexOf ("Ellipse") >= 0)
                s.borderRadius = "50%";
        },
        show: function()
        {
        }
    });
}) ();
