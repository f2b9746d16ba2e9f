<?php
/*
    Writes one DSP parameter of the unit for a web control page and answers JSON:
        POST VDSPWrite.php   DEV=0x..&MT=..&MOD=..&CH=..&AUX=..&PARAM=..&VALUE=<integer>
        -> {"ok":true,"stamp":n,"values":{"<key>":<value>}}
    Only parameters "../../conf/webserver.conf" lists, on a page the session opened
    through VLogin.php, are written; the value is a decimal integer of 32 bits. The
    session cookie goes only with requests of this site, so another site cannot
    write through a visitor's browser. Refusals are those of VDSPRead.php.
*/
declare(strict_types=1);

const VDSP_SHARED_ONLY = true;
require __DIR__ . '/VDSPRead.php';

if (($_SERVER['REQUEST_METHOD'] ?? '') !== 'POST') {
    Vrefuse(405, 'POST only');
}
$text = $_POST['VALUE'] ?? null;
if (!is_string($text) || !preg_match('/^-?[0-9]{1,10}$/D', $text)
    || (int) $text < -2147483648 || (int) $text > 2147483647) {
    Vrefuse(400, 'malformed value');
}
$list = VrequireParameterList();
VstartPanelSession(true);
$key = VrequestedParameter($_POST, $list);
if (!VunitDSPWrite($key, (int) $text)) {
    Vrefuse(500, 'unit refused the value');
}
VanswerValues([$key], -1);
