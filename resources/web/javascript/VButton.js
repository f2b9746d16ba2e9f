/*
    Buttons of a web control page.

    A push/action button (its entry carries actionValue) sends that value at every
    press. A toggle button switches its parameter between the two ends of the range
    and shows its on label and colour (or picture) at the upper end, the off ones at
    the lower; reverse swaps the ends. Round buttons are drawn round, picture
    buttons show the unit's pictures, the plain toggle button the switch faces.

    Page buttons open another page of the panel: through the login script when the
    page was served, directly from the folder when it was opened from a file.
*/
"use strict";

(function ()
{
    var LOGIN_LINK = /^cgi\/VLogin\.php\?PAGE=([^"'<>\\\s]*)$/;

    function isAction (c)
    {
        return typeof c.entry.actionValue === "number" && isFinite (c.entry.actionValue);
    }

    function isOn (c)
    {
        var upper = c.value >= c.max && c.max > c.min;
        return c.entry.reverse === true ? ! upper : upper;
    }

    function label (element, caption)
    {
        if (element)
            element.textContent = VCore.text (caption);
    }

    /* The page file a page button's link names, or "" for a link of another form. */
    function linkedPage (link)
    {
        var found = LOGIN_LINK.exec (VCore.text (link));
        if (! found)
            return "";
        try
        {
            var name = decodeURIComponent (found[1]);
            return /^[^\/\\]+\.html$/.test (name) && name !== ".html" ? name : "";
        }
        catch (e)
        {
            return "";
        }
    }

    function followPage (c)
    {
        var link = VCore.text (c.entry.page);
        if (VCore.serverMode())
        {
            if (LOGIN_LINK.test (link))
                location.href = link;
            return;
        }
        var name = linkedPage (link);
        if (name !== "")
            location.href = encodeURIComponent (name);
    }

    VCore.register ([ "ActionButton", "ActionImageButton", "ActionSimpleButton", "ToggleButton", "ToggleColorButton",
                      "ToggleRoundButton", "ToggleImageButton", "ToggleSimpleButton", "PageButton", "PageImageButton" ],
    {
        build: function (c)
        {
            var box = c.element, face = c.part ("OffMask"), action = c.part ("Action");
            c.page = c.type.indexOf ("Page") === 0;
            c.picture = c.type.indexOf ("Image") >= 0;
            if (c.type.indexOf ("Round") >= 0)
                box.classList.add ("VButtonRound");
            if (c.type === "ToggleButton")
                box.classList.add ("VButtonSwitch");
            if (c.type === "ActionButton" || c.type === "PageButton")
                box.classList.add ("VButtonPlain");
            box.style.borderColor = VCore.colour (c.entry.borderColor, "");
            if (c.picture && ! c.page && face)
                VCore.showImage (face, c.entry.image);
            if (c.page && c.type === "PageImageButton")
            {
                var picture = document.createElement ("div");
                picture.className = "VButtonPicture";
                box.insertBefore (picture, box.firstChild);
                VCore.showImage (picture, c.entry.image);
            }
            if (! action)
                return;
            action.addEventListener ("pointerdown", function() { box.classList.add ("VButtonPressed"); });
            [ "pointerup", "pointerleave", "pointercancel" ].forEach (function (name)
            {
                action.addEventListener (name, function() { box.classList.remove ("VButtonPressed"); });
            });
            action.addEventListener ("click", function()
            {
                if (c.page)
                    followPage (c);
                else if (c.nonControl)
                    return;
                else if (isAction (c))
                    c.send (c.entry.actionValue);
                else
                {
                    var upper = c.entry.reverse === true ? isOn (c) : ! isOn (c);
                    c.setValue (upper ? c.max : c.min, true);
                }
            });
        },
        show: function (c)
        {
            var box = c.element, face = c.part ("OffMask"), name = c.part ("Name");
            if (c.page || isAction (c))
            {
                if (! c.picture || c.page)
                    box.style.backgroundColor = VCore.colour (c.entry.objColor, "");
                label (name, c.entry.objLabel);
                return;
            }
            var on = isOn (c);
            box.classList.toggle ("VButtonOn", on);
            label (name, on ? c.entry.objOnLabel : c.entry.objLabel);
            if (c.picture)
            {
                var wanted = on ? c.entry.onImage : c.entry.image;
                if (face && face.dataset.shown !== VCore.text (wanted))
                {
                    face.dataset.shown = VCore.text (wanted);
                    VCore.showImage (face, wanted);
                }
            }
            else if (c.type !== "ToggleButton")
            {
                box.style.backgroundColor = on ? VCore.colour (c.entry.objColor, "#30a040")
                                               : VCore.colour (c.entry.objOffColor, "#505050");
            }
        }
    });
}) ();
