/*
    Text labels of a web control page: the label's text in its text colour on its
    component colour, inside its border.
*/
"use strict";

(function ()
{
    VCore.register ([ "Label" ],
    {
        build: function (c)
        {
            c.element.style.backgroundColor = VCore.colour (c.entry.objColor, "");
            c.element.style.borderColor = VCore.colour (c.entry.borderColor, "");
            var name = c.part ("Name");
            if (name)
                name.textContent = VCore.text (c.entry.labelText !== undefined ? c.entry.labelText : c.entry.objLabel);
        },
        show: function()
        {
        }
    });
}) ();
