<?php
/*
    Reads one DSP parameter of the unit for a web control page and answers JSON:
        GET VDSPRead.php?DEV=0x..&MT=..&MOD=..&CH=..&AUX=..&PARAM=..
        -> {"ok":true,"stamp":n,"values":{"<key>":<value or null>}}

    This file also holds what the four DSP scripts share; the other three include it
    with VDSP_SHARED_ONLY defined. A request names a parameter by the six fields of
    its line in "../../conf/webserver.conf" and reaches the unit only when that file
    lists the parameter, on a page the browser's session opened through VLogin.php.
    Refusals answer {"ok":false,"error":"..."} with an HTTP status: 400 for a
    malformed request, 403 without the page's access, 404 for a parameter the file
    does not list, 405 for a wrong method, 500 when the configuration is unreadable.

    Values are the parameters' raw integers. The unit's DSP is reached only through
    VunitDSPRead and VunitDSPWrite at the end of this file.
*/
declare(strict_types=1);

const VDSP_MAX_CONF_BYTES = 4194304;
const VDSP_MAX_PARAMETERS = 65536;
const VDSP_MAX_PAGES = 4096;
const VDSP_MAX_STORE_BYTES = 8388608;

/** The folder of the unit's configuration files, beside the web root. */
function VconfFolder(): string
{
    return dirname(__DIR__, 2) . '/conf';
}

/** Ends the request with a JSON answer. */
function Vanswer(int $status, array $answer): void
{
    http_response_code($status);
    header('Content-Type: application/json; charset=utf-8');
    header('Cache-Control: no-store');
    header('X-Content-Type-Options: nosniff');
    echo json_encode($answer, JSON_UNESCAPED_SLASHES | JSON_HEX_TAG | JSON_HEX_AMP);
    exit;
}

function Vrefuse(int $status, string $error): void
{
    Vanswer($status, ['ok' => false, 'error' => $error]);
}

/** The file's bytes, or null when it is missing, not a plain file or too large. */
function VreadSmallFile(string $path, int $limit): ?string
{
    if (!is_file($path)) {
        return null;
    }
    $size = filesize($path);
    if ($size === false || $size > $limit) {
        return null;
    }
    $text = file_get_contents($path, false, null, 0, $limit + 1);
    if ($text === false || strlen($text) > $limit) {
        return null;
    }
    return $text;
}

/** A configuration file as XML; null for a missing file, a document type (which
    could make the parser expand or fetch entities) or text that is not XML. */
function VloadConfXml(string $path): ?SimpleXMLElement
{
    $text = VreadSmallFile($path, VDSP_MAX_CONF_BYTES);
    if ($text === null || stripos($text, '<!DOCTYPE') !== false || stripos($text, '<!ENTITY') !== false) {
        return null;
    }
    $previous = libxml_use_internal_errors(true);
    $xml = simplexml_load_string($text, SimpleXMLElement::class, LIBXML_NONET);
    libxml_clear_errors();
    libxml_use_internal_errors($previous);
    return $xml === false ? null : $xml;
}

/** A decimal number of the text within [0, $most], or null. */
function VsmallNumber($text, int $most): ?int
{
    if (!is_string($text) || !preg_match('/^[0-9]{1,10}$/D', $text)) {
        return null;
    }
    $value = (int) $text;
    return $value <= $most ? $value : null;
}

/** The key of a parameter from its six fields (device as "0x" and 12 hex digits),
    or null when one of them is malformed. */
function VparameterKey($device, $type, $module, $channel, $aux, $param): ?string
{
    if (!is_string($device) || !preg_match('/^0x[0-9A-Fa-f]{12}$/D', $device)) {
        return null;
    }
    $numbers = [VsmallNumber($type, 255), VsmallNumber($module, 65535), VsmallNumber($channel, 255),
                VsmallNumber($aux, 255), VsmallNumber($param, 255)];
    if (in_array(null, $numbers, true)) {
        return null;
    }
    return '0x' . strtoupper(substr($device, 2)) . ':' . implode(':', $numbers);
}

/** The parameters "webserver.conf" lists: key => ['pages' => [page numbers]].
    Lines that are malformed are skipped. Null when the file is unreadable. */
function VloadParameterList(): ?array
{
    $xml = VloadConfXml(VconfFolder() . '/webserver.conf');
    if ($xml === null) {
        return null;
    }
    $list = [];
    foreach ($xml->xpath('/PELORA/DSP_DATA/DSP') ?: [] as $line) {
        if (count($list) >= VDSP_MAX_PARAMETERS) {
            break;
        }
        $key = VparameterKey((string) $line['DEV'], (string) $line['MT'], (string) $line['MOD'], (string) $line['CH'],
                             (string) $line['AUX'], (string) $line['PARAM']);
        if ($key === null) {
            continue;
        }
        $pages = [];
        foreach (explode(',', (string) $line['PAGE']) as $page) {
            $number = VsmallNumber(trim($page), 1000000);
            if ($number !== null && count($pages) < VDSP_MAX_PAGES) {
                $pages[] = $number;
            }
        }
        $known = $list[$key]['pages'] ?? [];
        $list[$key] = ['pages' => array_values(array_unique(array_merge($known, $pages)))];
    }
    return $list;
}

/** Joins the panel's session, which VLogin.php starts (a cookie sent back only
    to this site). Read-only sessions do not hold the session lock. */
function VstartPanelSession(bool $readOnly): void
{
    ini_set('session.use_strict_mode', '1');
    ini_set('session.use_only_cookies', '1');
    ini_set('session.use_trans_sid', '0');
    session_name('VPANELSESSION');
    session_set_cookie_params([
        'lifetime' => 0,
        'path' => '/',
        'httponly' => true,
        'samesite' => 'Strict',
        'secure' => !empty($_SERVER['HTTPS']) && $_SERVER['HTTPS'] !== 'off',
    ]);
    // Without the cookie there is nothing to read: no session is made for it.
    if (!isset($_COOKIE[session_name()])) {
        $_SESSION = [];
        return;
    }
    session_start($readOnly ? ['read_and_close' => true] : []);
}

/** The page numbers this session opened through the login script. */
function VopenedPages(): array
{
    $pages = $_SESSION['VopenedPages'] ?? [];
    return is_array($pages) ? $pages : [];
}

/** Whether the session opened one of the pages that show the parameter. */
function VmayUseParameter(array $parameter): bool
{
    $opened = VopenedPages();
    foreach ($parameter['pages'] as $page) {
        if (isset($opened[$page])) {
            return true;
        }
    }
    return false;
}

/** The listed parameter a request's fields name; refuses the request otherwise. */
function VrequestedParameter(array $fields, array $list): string
{
    $key = VparameterKey($fields['DEV'] ?? null, $fields['MT'] ?? null, $fields['MOD'] ?? null,
                         $fields['CH'] ?? null, $fields['AUX'] ?? null, $fields['PARAM'] ?? null);
    if ($key === null) {
        Vrefuse(400, 'malformed parameter');
    }
    if (!isset($list[$key])) {
        Vrefuse(404, 'parameter not listed');
    }
    if (!VmayUseParameter($list[$key])) {
        Vrefuse(403, 'page not opened');
    }
    return $key;
}

/** The list, or a refusal when the configuration cannot be read. */
function VrequireParameterList(): array
{
    $list = VloadParameterList();
    if ($list === null) {
        Vrefuse(500, 'configuration unreadable');
    }
    return $list;
}

/** Answers the values of the parameters with the device's stamp. */
function VanswerValues(array $keys, int $since): void
{
    $read = VunitDSPRead($keys, $since);
    if ($read === null) {
        Vrefuse(500, 'unit not reachable');
    }
    Vanswer(200, ['ok' => true, 'stamp' => $read['stamp'], 'values' => (object) $read['values']]);
}

//==============================================================================
// The unit's part: the two functions through which the scripts reach the DSP.
//
// This build keeps the values in a small store file beside the configuration
// ("../../data/VDSPValues.json"), so that a panel served from it behaves as one
// served by the unit: written values read back, and every change advances a stamp
// that VDSPUpdate.php asks from. A unit replaces the bodies of these two functions
// with its own access to its DSP; the scripts above rely only on their contracts.

function VunitStoreFile(): string
{
    return dirname(__DIR__, 2) . '/data/VDSPValues.json';
}

/** Reads the store under the lock the handle holds; an empty store when missing. */
function VunitLoadStore($handle): array
{
    $text = stream_get_contents($handle, VDSP_MAX_STORE_BYTES + 1, 0);
    $store = (is_string($text) && strlen($text) <= VDSP_MAX_STORE_BYTES) ? json_decode($text, true) : null;
    if (!is_array($store) || !is_int($store['stamp'] ?? null) || !is_array($store['values'] ?? null)) {
        return ['stamp' => 0, 'values' => []];
    }
    return $store;
}

/**
    Reads parameters of the unit's DSP by key: ['stamp' => current change stamp,
    'values' => key => raw value], holding the parameters changed after the stamp
    $since (all of them when $since is below 0). A parameter the DSP cannot answer
    is null. Null when the DSP cannot be reached at all.
*/
function VunitDSPRead(array $keys, int $since): ?array
{
    $path = VunitStoreFile();
    $values = [];
    if (!is_file($path)) {
        foreach ($keys as $key) {
            $values[$key] = 0;
        }
        return ['stamp' => 0, 'values' => $since < 0 ? $values : []];
    }
    $handle = fopen($path, 'rb');
    if ($handle === false || !flock($handle, LOCK_SH)) {
        return null;
    }
    $store = VunitLoadStore($handle);
    flock($handle, LOCK_UN);
    fclose($handle);
    foreach ($keys as $key) {
        $entry = $store['values'][$key] ?? ['v' => 0, 's' => 0];
        if ($since < 0 || (int) ($entry['s'] ?? 0) > $since) {
            $values[$key] = (int) ($entry['v'] ?? 0);
        }
    }
    return ['stamp' => $store['stamp'], 'values' => $values];
}

/** Writes one raw value to a parameter of the unit's DSP; false when it failed. */
function VunitDSPWrite(string $key, int $value): bool
{
    $path = VunitStoreFile();
    if (!is_dir(dirname($path)) && !mkdir(dirname($path), 0700, true) && !is_dir(dirname($path))) {
        return false;
    }
    $handle = fopen($path, 'c+b');
    if ($handle === false || !flock($handle, LOCK_EX)) {
        return false;
    }
    $store = VunitLoadStore($handle);
    if (!isset($store['values'][$key]) && count($store['values']) >= VDSP_MAX_PARAMETERS) {
        flock($handle, LOCK_UN);
        fclose($handle);
        return false;
    }
    $store['stamp'] += 1;
    $store['values'][$key] = ['v' => $value, 's' => $store['stamp']];
    $text = json_encode($store);
    $written = ftruncate($handle, 0) && rewind($handle) && fwrite($handle, $text) === strlen($text) && fflush($handle);
    flock($handle, LOCK_UN);
    fclose($handle);
    return $written;
}

//==============================================================================
if (!defined('VDSP_SHARED_ONLY')) {
    if (($_SERVER['REQUEST_METHOD'] ?? 'GET') !== 'GET') {
        Vrefuse(405, 'GET only');
    }
    $list = VrequireParameterList();
    VstartPanelSession(true);
    VanswerValues([VrequestedParameter($_GET, $list)], -1);
}
