/*
    Pictures of a web control page: the unit keeps them in its "images" folder under
    the names the panel gave them; a picture without a name, or one that does not
    load, shows the stand-in picture.
*/
"use strict";

(function ()
{
    VCore.register ([ "Image" ],
    {
        build: function (c)
        {
            c.element.style.borderColor = VCore.colour (c.entry.borderColor, "");
            VCore.showImage (c.element, c.entry.image);
        },
        show: function()
        {
        }
    });
}) ();
