<?php
/*
    Reads the DSP parameters of one web control page that changed since the page's
    last answer, and answers JSON:
        GET VDSPUpdate.php?PAGE=<page number>&STAMP=<stamp of the last answer>
        -> {"ok":true,"stamp":n,"values":{"<key>":<value>, ...}}
    Without a stamp every parameter of the page is answered. The page scripts ask
    once a second. Access and refusals are those of VDSPReadPage.php.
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
$since = -1;
if (isset($_GET['STAMP']) && $_GET['STAMP'] !== '-1') {
    $since = VsmallNumber($_GET['STAMP'], PHP_INT_MAX >> 1);
    if ($since === null) {
        Vrefuse(400, 'malformed stamp');
    }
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
VanswerValues($keys, $since);
