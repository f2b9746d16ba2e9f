/*
    Option boxes of a web control page (also the radio-button dials, which the page
    shows the same way): a drop-down list of the parameter's value labels, or of its
    values when it has none. Choosing an entry sends its value.
*/
"use strict";

(function ()
{
    var MOST_CHOICES = 512;

    function addChoice (select, value, label)
    {
        var option = document.createElement ("option");
        option.value = String (value);
        option.textContent = label;
        select.appendChild (option);
        return option;
    }

    VCore.register ([ "OptionDial" ],
    {
        build: function (c)
        {
            var select = c.part ("Select");
            c.element.style.backgroundColor = VCore.colour (c.entry.objColor, "");
            if (! select)
                return;
            select.disabled = c.nonControl || select.disabled;
            select.style.fontSize = c.fontSize + "px";
            var count = 0;
            for (var value = c.min; value <= c.max && count < MOST_CHOICES; value += c.step, ++count)
                addChoice (select, value, c.format (value));
            select.addEventListener ("change", function()
            {
                c.setValue (Number (select.value), true);
            });
        },
        show: function (c)
        {
            var select = c.part ("Select");
            if (! select)
                return;
            var wanted = String (c.value);
            var known = Array.prototype.some.call (select.options, function (o) { return o.value === wanted; });
            if (! known)
                addChoice (select, c.value, c.format (c.value));
            select.value = wanted;
        }
    });
}) ();
