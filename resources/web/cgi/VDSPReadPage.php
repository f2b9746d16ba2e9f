<?php
/*
    Reads every DSP parameter of one web control page and answers JSON:
        GET VDSPReadPage.php?PAGE=<page number>
        -> {"ok":true,"stamp":n,"values":{"<key>":<value or null>, ...}}
    The parameters are those "../../conf/webserver.conf" lists for the page; the
    session must have opened the page through VLogin.php (403 otherwise). The
    answers and refusals are those of VDSPRead.php.
*/
declare(strict_types=1);

const VDSP_SHARED_ONLY = true;
require __DIR__ . '/VDSPRead.php';

if (($_SERVER['REQUEST_METHOD'] ?? 'GET') !== 'GET') {
    Vrefuse(405, 'GET only');
}
$page = VsmallNumber($_GET['PAGE'] ?? null, 1000000);
if ($page === null) {
    Vrefuse(400, 'malformed page');
}
$list = VrequireParameterList();
VstartPanelSession(true);
if (!isset(VopenedPages()[$page])) {
    Vrefuse(403, 'page not opened');
}
$keys = [];
foreach ($list as $key => $parameter) {
    if (in_array($page, $parameter['pages'], true)) {
        $keys[] = $key;
    }
}
VanswerValues($keys, -1);
