/*
    The core of a web control page.

    The page's object list (javascript/VObjectList_<n>.js) fills G_objectList with
    one entry per control and calls VobjectListInit() when the page has loaded. The
    core finds each entry's elements by its objName ("V_<id>", the elements being
    "V_<id>_Obj", "V_<id>_Value", ...), places them, hands each control to the
    script of its kind (VCore.register) and keeps the values.

    Served over http or https, the page reads its values from the unit through the
    scripts in cgi/ and sends the user's changes there; a page the server refuses
    goes once through the login script and comes back. Opened from a file, the page
    draws its controls with their lowest values and sends no request.

    Every text of an entry reaches the page through textContent, value or a style
    property, never as markup. The box of each control bound to parameters carries
    its value and whether the unit answers for it as the attributes data-value and
    data-available, which style sheets may use.
*/
"use strict";

var VCore = (function ()
{
    var NOT_SET = 2147483647;
    var POLL_MS = 1000;
    var REQUEST_MS = 5000;

    var kinds = Object.create (null);
    var controls = [];
    var bindings = Object.create (null); // parameter key -> [{ control, index }]
    var pageKeys = [];
    var stamp = -1;

    function number (value, fallback)
    {
        return (typeof value === "number" && isFinite (value)) ? value : fallback;
    }

    function text (value)
    {
        return typeof value === "string" ? value : "";
    }

    function flag (value)
    {
        return value === true;
    }

    function list (value)
    {
        return Array.isArray (value) ? value : [];
    }

    /* A colour name as the panel editor stores it ("Red", "LightGrey", "DEFAULT",
       "transparentBlack") or an ARGB hexadecimal text, as CSS; the fallback for an
       empty, default or unknown text. */
    function colour (name, fallback)
    {
        var t = text (name).trim();
        if (t === "" || /^default$/i.test (t))
            return fallback;
        if (/^transparent(black|white)?$/i.test (t))
            return "transparent";
        if (/^[0-9a-f]{8}$/i.test (t))
        {
            var a = parseInt (t.substr (0, 2), 16) / 255;
            return "rgba(" + parseInt (t.substr (2, 2), 16) + "," + parseInt (t.substr (4, 2), 16) + ","
                   + parseInt (t.substr (6, 2), 16) + "," + a.toFixed (3) + ")";
        }
        if (/^[a-z]{3,30}$/i.test (t))
            return t.toLowerCase().replace ("grey", "gray");
        return fallback;
    }

    function hexDevice (value)
    {
        var digits = Math.max (0, Math.floor (number (value, 0))).toString (16).toUpperCase();
        while (digits.length < 12)
            digits = "0" + digits;
        return "0x" + digits;
    }

    function integer (value)
    {
        return String (Math.floor (number (value, 0)));
    }

    function serverMode()
    {
        return location.protocol === "http:" || location.protocol === "https:";
    }

    function pageFileName()
    {
        var parts = location.pathname.split ("/");
        try
        {
            return decodeURIComponent (parts[parts.length - 1]);
        }
        catch (e)
        {
            return parts[parts.length - 1];
        }
    }

    //==============================================================================
    function VControl (entry, element, type)
    {
        this.entry = entry;
        this.element = element;
        this.type = type;
        this.name = element.id.slice (0, -4);
        this.x = number (entry.x, 0);
        this.y = number (entry.y, 0);
        this.width = Math.max (0, number (entry.width, 0));
        this.height = Math.max (0, number (entry.height, 0));
        this.fontSize = Math.max (1, number (entry.fontSize, 15));
        this.nonControl = flag (entry.nonControl);
        this.precision = Math.min (9, Math.max (0, Math.floor (number (entry.precision, 0))));
        this.unit = text (entry.unit);
        this.showUnit = entry.showunit !== false;

        var min = number (entry.uimin, -NOT_SET), max = number (entry.uimax, NOT_SET), step = number (entry.uistep, NOT_SET);
        if (min <= -NOT_SET)
            min = number (entry.min, 0);
        if (max >= NOT_SET)
            max = number (entry.max, min + 100);
        if (max < min)
        {
            var t = min;
            min = max;
            max = t;
        }
        if (! (step > 0 && step < NOT_SET))
            step = number (entry.step, 0) > 0 ? entry.step : 1;
        this.min = min;
        this.max = max;
        this.step = step;
        this.labels = flag (entry.mapStr) ? list (entry.str) : [];

        this.keys = [];
        var count = Math.max (0, Math.floor (number (entry.numParam, 0)));
        var devices = list (entry.device), types = list (entry.modType), modules = list (entry.modNum),
            channels = list (entry.channel), auxes = list (entry.aux), params = list (entry.param);
        for (var i = 0; i < count && i < devices.length; ++i)
            this.keys.push ([ hexDevice (devices[i]), integer (types[i]), integer (modules[i]), integer (channels[i]),
                              integer (auxes[i]), integer (params[i]) ]);
        this.value = min;
        this.available = true;
        this.pending = null;
        this.sending = false;
    }

    VControl.prototype.part = function (partName)
    {
        return document.getElementById (this.name + "_" + partName);
    };

    VControl.prototype.fraction = function()
    {
        return this.max > this.min ? (this.value - this.min) / (this.max - this.min) : 0;
    };

    /* The nearest value of the range on the step grid. */
    VControl.prototype.snap = function (raw)
    {
        var value = Math.min (this.max, Math.max (this.min, raw));
        value = this.min + Math.round ((value - this.min) / this.step) * this.step;
        return Math.min (this.max, Math.max (this.min, Math.round (value)));
    };

    VControl.prototype.format = function (raw)
    {
        var label = this.labels[Math.round (raw - this.min)];
        if (typeof label === "string")
            return label;
        var shown = (raw / Math.pow (10, this.precision)).toFixed (this.precision);
        return (this.showUnit && this.unit !== "") ? shown + " " + this.unit : shown;
    };

    /* The value a typed text stands for, or null. */
    VControl.prototype.parse = function (typed)
    {
        var t = text (typed).trim();
        var index = this.labels.indexOf (t);
        if (index >= 0)
            return this.min + index;
        if (this.unit !== "" && t.slice (-this.unit.length) === this.unit)
            t = t.slice (0, -this.unit.length).trim();
        if (! /^[-+]?(\d+\.?\d*|\.\d+)$/.test (t))
            return null;
        return this.snap (parseFloat (t) * Math.pow (10, this.precision));
    };

    /* Takes a value (snapped to the range), redraws, and with send writes it to
       every parameter of the control. */
    VControl.prototype.setValue = function (raw, send)
    {
        if (typeof raw !== "number" || ! isFinite (raw))
            return;
        this.value = send ? this.snap (raw) : raw;
        this.redraw();
        if (send)
            this.send (this.value);
    };

    /* Writes a value to every parameter, as it is (action buttons send fixed values). */
    VControl.prototype.send = function (raw)
    {
        if (! serverMode() || this.keys.length === 0 || this.nonControl)
            return;
        this.pending = raw;
        if (! this.sending)
            writePending (this);
    };

    VControl.prototype.redraw = function()
    {
        if (this.keys.length > 0)
            this.element.setAttribute ("data-value", String (this.value));
        var kind = kinds[this.type];
        if (kind && kind.show)
            kind.show (this);
        var field = this.part ("Value");
        if (field && document.activeElement !== field)
            field.value = this.format (this.value);
    };

    VControl.prototype.setAvailable = function (usable)
    {
        this.available = usable;
        if (this.keys.length > 0)
            this.element.setAttribute ("data-available", usable ? "true" : "false");
        var cover = this.part ("Off");
        if (cover)
            cover.style.display = usable ? "none" : "block";
    };

    /* Lets the value field take typed values, unless the control is display only. */
    VControl.prototype.connectValueField = function()
    {
        var field = this.part ("Value");
        if (! field)
            return;
        var control = this;
        field.readOnly = this.nonControl || field.readOnly;
        field.addEventListener ("change", function()
        {
            if (field.readOnly)
                return;
            var typed = control.parse (field.value);
            if (typed !== null)
                control.setValue (typed, true);
            field.value = control.format (control.value);
        });
        field.addEventListener ("keydown", function (event)
        {
            if (event.key === "Enter")
                field.blur();
        });
    };

    /* Calls move (dx, dy, event) while the pointer that pressed the element drags. */
    VControl.prototype.onDrag = function (element, start, move)
    {
        var control = this;
        if (! element)
            return;
        element.addEventListener ("pointerdown", function (event)
        {
            if (control.nonControl || event.button !== 0)
                return;
            event.preventDefault();
            var x0 = event.clientX, y0 = event.clientY;
            var state = start ? start (event) : null;
            function follow (e)
            {
                move (e.clientX - x0, e.clientY - y0, e, state);
            }
            function finish()
            {
                window.removeEventListener ("pointermove", follow);
                window.removeEventListener ("pointerup", finish);
                window.removeEventListener ("pointercancel", finish);
            }
            window.addEventListener ("pointermove", follow);
            window.addEventListener ("pointerup", finish);
            window.addEventListener ("pointercancel", finish);
        });
    };

    //==============================================================================
    // Server

    function request (method, url, body, done)
    {
        var xhr = new XMLHttpRequest();
        xhr.open (method, url, true);
        xhr.timeout = REQUEST_MS;
        if (body !== null)
            xhr.setRequestHeader ("Content-Type", "application/x-www-form-urlencoded");
        xhr.onloadend = function()
        {
            var answer = null;
            try
            {
                answer = JSON.parse (xhr.responseText);
            }
            catch (e)
            {
                answer = null;
            }
            done (xhr.status, answer);
        };
        xhr.send (body);
    }

    function parameterQuery (key)
    {
        var names = [ "DEV", "MT", "MOD", "CH", "AUX", "PARAM" ];
        return names.map (function (n, i) { return n + "=" + encodeURIComponent (key[i]); }).join ("&");
    }

    function writePending (control)
    {
        if (control.pending === null)
        {
            control.sending = false;
            return;
        }
        var value = control.pending;
        control.pending = null;
        control.sending = true;
        var left = control.keys.length;
        control.keys.forEach (function (key)
        {
            request ("POST", "cgi/VDSPWrite.php", parameterQuery (key) + "&VALUE=" + encodeURIComponent (String (value)),
                     function (status)
                     {
                         if (status === 403)
                             toLogin();
                         if (--left === 0)
                             writePending (control);
                     });
        });
    }

    function loginMark()
    {
        return "VCoreLogin:" + pageFileName();
    }

    /* The server refused the page: through the login script once, then give up. */
    function toLogin()
    {
        var tried = false;
        try
        {
            tried = sessionStorage.getItem (loginMark()) === "1";
            sessionStorage.setItem (loginMark(), "1");
        }
        catch (e)
        {
            tried = true;
        }
        controls.forEach (function (c) { c.setAvailable (false); });
        if (! tried)
            location.replace ("cgi/VLogin.php?PAGE=" + encodeURIComponent (pageFileName()));
    }

    function apply (answer)
    {
        if (typeof answer.stamp === "number" && isFinite (answer.stamp))
            stamp = answer.stamp;
        var values = (answer.values && typeof answer.values === "object") ? answer.values : {};
        Object.keys (values).forEach (function (key)
        {
            var bound = bindings[key];
            if (! bound)
                return;
            var value = values[key];
            bound.forEach (function (b)
            {
                var usable = typeof value === "number" && isFinite (value);
                if (b.index === 0)
                {
                    b.control.setAvailable (usable);
                    if (usable && ! b.control.sending)
                        b.control.setValue (value, false);
                }
            });
        });
    }

    function poll (first)
    {
        var url = first ? "cgi/VDSPReadPage.php?PAGE=" + G_pageIndex
                        : "cgi/VDSPUpdate.php?PAGE=" + G_pageIndex + "&STAMP=" + stamp;
        request ("GET", url, null, function (status, answer)
        {
            if (status === 403)
                return toLogin();
            if (status === 200 && answer && answer.ok === true)
            {
                try
                {
                    sessionStorage.removeItem (loginMark());
                }
                catch (e)
                {
                }
                apply (answer);
                setTimeout (function() { poll (false); }, POLL_MS);
            }
            else
            {
                controls.forEach (function (c) { c.setAvailable (false); });
                setTimeout (function() { poll (first); }, POLL_MS);
            }
        });
    }

    //==============================================================================
    /* Pairs each entry with its elements; entries that carry no objName (text
       boxes) take, in page order, the LED-like elements no named entry claims. */
    function init()
    {
        var entries = (typeof G_objectList !== "undefined" && Array.isArray (G_objectList)) ? G_objectList : [];
        var claimed = Object.create (null);
        var found = [];
        entries.forEach (function (entry)
        {
            if (! entry || typeof entry !== "object")
                return;
            var name = text (entry.objName);
            var element = name !== "" ? document.getElementById (name + "_Obj") : null;
            if (element)
                claimed[element.id] = true;
            found.push ({ entry: entry, element: element, named: name !== "" });
        });
        var unnamed = Array.prototype.filter.call (document.querySelectorAll (".VLedObject"), function (e)
        {
            return ! claimed[e.id] && /^V_\d+_Obj$/.test (e.id);
        });
        found.forEach (function (f)
        {
            if (! f.named)
                f.element = unnamed.shift() || null;
            if (! f.element || ! /_Obj$/.test (f.element.id))
                return;
            var type = f.named ? text (f.entry.objType) : "TextBox";
            var control = new VControl (f.entry, f.element, type);
            place (control);
            var kind = kinds[type];
            if (! kind)
                return;
            controls.push (control);
            kind.build (control);
            control.connectValueField();
            control.setAvailable (true);
            control.redraw();
            control.keys.forEach (function (key, index)
            {
                var joined = key.join (":");
                if (! bindings[joined])
                {
                    bindings[joined] = [];
                    pageKeys.push (joined);
                }
                bindings[joined].push ({ control: control, index: index });
            });
        });
        if (serverMode() && pageKeys.length > 0 && typeof G_pageIndex === "number")
            poll (true);
    }

    function place (control)
    {
        var s = control.element.style;
        s.position = "absolute";
        s.left = control.x + "px";
        s.top = control.y + "px";
        s.width = control.width + "px";
        s.height = control.height + "px";
        s.fontSize = control.fontSize + "px";
        s.color = colour (control.entry.textColor, "");
    }

    return {
        register: function (types, kind)
        {
            types.forEach (function (t) { kinds[t] = kind; });
        },
        init: init,
        colour: colour,
        number: number,
        text: text,
        flag: flag,
        serverMode: serverMode,
        /* A picture the unit keeps in its "images" folder, as a relative address. */
        imageAddress: function (name)
        {
            return "images/" + encodeURIComponent (text (name));
        },
        /* Shows a picture of the unit in an element, or the stand-in for none. */
        showImage: function (element, name)
        {
            if (! element)
                return;
            while (element.firstChild)
                element.removeChild (element.firstChild);
            element.classList.remove ("VImageMissing");
            if (text (name) === "")
            {
                element.classList.add ("VImageMissing");
                return;
            }
            var image = document.createElement ("img");
            image.className = "VImagePicture";
            image.alt = "";
            image.addEventListener ("error", function()
            {
                if (image.parentNode === element)
                    element.removeChild (image);
                element.classList.add ("VImageMissing");
            });
            image.src = this.imageAddress (name);
            element.appendChild (image);
        },
        controls: function() { return controls.slice(); }
    };
}) ();

function VobjectListInit()
{
    VCore.init();
}
