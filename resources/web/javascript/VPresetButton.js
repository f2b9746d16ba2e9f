/*
    Preset buttons of a web control page: the preset's number and name, and a
    press that recalls the preset by writing its number to the button's parameters.
    A button without a preset (number 1000) shows "--" and recalls nothing.
*/
"use strict";

(function ()
{
    var NO_PRESET = 1000;

    VCore.register ([ "PresetButton" ],
    {
        build: function (c)
        {
            var preset = VCore.number (c.entry.presetID, NO_PRESET);
            c.element.style.backgroundColor = VCore.colour (c.entry.objColor, "");
            c.element.style.borderColor = VCore.colour (c.entry.borderColor, "");
            var number = c.part ("Number"), name = c.part ("Name"), action = c.part ("Action");
            if (number)
                number.textContent = preset >= 0 && preset < NO_PRESET ? String (preset + 1) : "--";
            if (name)
                name.textContent = VCore.text (c.entry.presetNameString);
            if (! action)
                return;
            action.addEventListener ("pointerdown", function() { c.element.classList.add ("VPresetPressed"); });
            [ "pointerup", "pointerleave", "pointercancel" ].forEach (function (n)
            {
                action.addEventListener (n, function() { c.element.classList.remove ("VPresetPressed"); });
            });
            action.addEventListener ("click", function()
            {
                if (preset >= 0 && preset < NO_PRESET)
                    c.send (preset);
            });
        },
        show: function()
        {
        }
    });
}) ();
