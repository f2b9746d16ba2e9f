<?php
/*
    Opens a page of the web control panel: VLogin.php?PAGE=<page file name>.

    The page file name is a plain file name of the web root ending ".html"; any
    other PAGE is refused with an error page. The passwords come from
    "../../conf/password.conf", read as XML: the PAGE element whose PAGE_NAME equals
    the name gives the PASSWORD. A page without an entry, or with an empty password,
    opens at once; otherwise the script asks for the password (a form that posts
    back here), remembers a correct one for the page in the browser's session and
    answers a wrong one with an error page. Opening redirects to "../" + the name.

    Wrong passwords are limited per client: an IPv4 address, or the /64 network of
    an IPv6 address (one host commonly holds a whole /64). The first
    VLOGIN_FREE_FAILURES wrong passwords cost nothing; each further one makes the
    client wait before its next try, 1 s after the first of them and twice as long
    after each next, at most VLOGIN_MAX_DELAY_SECONDS. The unit counts the wrong
    passwords of all its clients as well: past VLOGIN_UNIT_FREE_FAILURES, each
    further one makes every client wait, from 1 s doubling up to
    VLOGIN_UNIT_MAX_DELAY_SECONDS, so that many addresses buy no more guesses than
    one. A password posted while the client or the unit waits is not checked: the
    answer is 429 with Retry-After. A correct password clears the client's count; a
    client's count is forgotten a day after its last failure, the unit's an hour
    after. The counts live in the unit's data folder
    ("../../data/VLoginAttempts.json", owner-only, replaced whole under a lock file
    beside it), at most VLOGIN_MAX_CLIENTS clients: past that, the longest quiet of
    the clients that are not waiting are dropped; a waiting client is never dropped.

    The session also remembers the page's number (the N of the "VObjectList_N.js"
    the page loads), which the DSP scripts require before they read or write a
    parameter of the page. PAGE=".html" (the logout buttons' link) ends the session
    and returns to the home page.
*/
declare(strict_types=1);

const VLOGIN_MAX_PAGE_BYTES = 4194304;
const VLOGIN_MAX_CONF_BYTES = 1048576;
const VLOGIN_FREE_FAILURES = 3;
const VLOGIN_MAX_DELAY_SECONDS = 300;
const VLOGIN_FORGET_SECONDS = 86400;
const VLOGIN_MAX_CLIENTS = 1000;
const VLOGIN_UNIT_FREE_FAILURES = 30;
const VLOGIN_UNIT_MAX_DELAY_SECONDS = 60;
const VLOGIN_UNIT_FORGET_SECONDS = 3600;
/** The key of the unit's own count in the table (no client key has a '*'). */
const VLOGIN_UNIT_KEY = '*';

function VpanelFolder(): string
{
    return dirname(__DIR__);
}

function Vhtml(string $text): string
{
    return htmlspecialchars($text, ENT_QUOTES | ENT_SUBSTITUTE | ENT_HTML5, 'UTF-8');
}

/** Answers an HTML page with a status and ends the request. */
function VanswerPage(int $status, string $title, string $body): void
{
    http_response_code($status);
    header('Content-Type: text/html; charset=utf-8');
    header('Cache-Control: no-store');
    header('X-Content-Type-Options: nosniff');
    header("Content-Security-Policy: default-src 'none'; style-src 'self'; form-action 'self'; frame-ancestors 'none'");
    echo "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n",
         '<title>', Vhtml($title), "</title>\n",
         "<link rel=\"stylesheet\" href=\"../styles/VHome.css\" type=\"text/css\" />\n",
         "</head>\n<body>\n<div class=\"VHeader\"><p>", Vhtml($title), "</p></div>\n",
         $body, "</body>\n</html>\n";
    exit;
}

function VredirectTo(string $target): void
{
    http_response_code(303);
    header('Cache-Control: no-store');
    header('Location: ' . $target);
    exit;
}

/** Whether the text is a file name of the web root ending ".html": no folder
    separator, no control character, not too long. */
function VisPlainPageName($name): bool
{
    return is_string($name) && strlen($name) <= 255
        && preg_match('/^[^\/\\\\\x00-\x1F\x7F]*\.html$/Du', $name) === 1;
}

/** The password of the page ('' when it has none). Null when the password list
    cannot be read, which opens no page that might need one. */
function VpagePassword(string $name): ?string
{
    $path = dirname(__DIR__, 2) . '/conf/password.conf';
    if (!file_exists($path)) {
        return '';
    }
    $size = is_file($path) ? filesize($path) : false;
    if ($size === false || $size > VLOGIN_MAX_CONF_BYTES) {
        return null;
    }
    $text = file_get_contents($path, false, null, 0, VLOGIN_MAX_CONF_BYTES);
    if ($text === false || stripos($text, '<!DOCTYPE') !== false || stripos($text, '<!ENTITY') !== false) {
        return null;
    }
    $previous = libxml_use_internal_errors(true);
    $xml = simplexml_load_string($text, SimpleXMLElement::class, LIBXML_NONET);
    libxml_clear_errors();
    libxml_use_internal_errors($previous);
    if ($xml === false) {
        return null;
    }
    foreach ($xml->PAGE as $page) {
        if ((string) $page->PAGE_NAME === $name) {
            return (string) $page->PASSWORD;
        }
    }
    return '';
}

/** The number of the object list the page loads, or null. */
function VpageNumber(string $name): ?int
{
    $path = VpanelFolder() . '/' . $name;
    if (!is_file($path) || filesize($path) > VLOGIN_MAX_PAGE_BYTES) {
        return null;
    }
    $text = file_get_contents($path, false, null, 0, VLOGIN_MAX_PAGE_BYTES);
    if ($text === false || !preg_match('/src="javascript\/VObjectList_([0-9]{1,7})\.js"/', $text, $found)) {
        return null;
    }
    return (int) $found[1];
}

//==============================================================================
// The limit on wrong passwords, per client address.

function VattemptsPath(): string
{
    return dirname(__DIR__, 2) . '/data/VLoginAttempts.json';
}

/** The client a wrong password is counted for: the IPv4 address (also when given as
    an IPv4-mapped IPv6 address), or the /64 network of an IPv6 address. */
function VclientAddress(): string
{
    $address = $_SERVER['REMOTE_ADDR'] ?? '';
    if (!is_string($address) || $address === '') {
        return 'unknown';
    }
    $address = substr($address, 0, 64);
    $zone = strpos($address, '%');
    $packed = @inet_pton($zone === false ? $address : substr($address, 0, $zone));
    if ($packed === false) {
        return str_replace(VLOGIN_UNIT_KEY, '_', $address);
    }
    if (strlen($packed) === 16) {
        if (substr($packed, 0, 12) === str_repeat("\0", 10) . "\xff\xff") {
            return inet_ntop(substr($packed, 12));
        }
        return inet_ntop(substr($packed, 0, 8) . str_repeat("\0", 8)) . '/64';
    }
    return inet_ntop($packed);
}

/** A count's wait after `failures` wrong passwords of which `free` cost nothing. */
function VbackOffSeconds(int $failures, int $free, int $most): int
{
    $over = $failures - $free;
    return $over <= 0 ? 0 : min($most, 1 << min($over - 1, 20));
}

function VisCountEntry($entry): bool
{
    return is_array($entry) && isset($entry['failures'], $entry['until'], $entry['last']);
}

/**
    Runs $change on the table of counts (client => [failures, until, last], and the
    unit's count under VLOGIN_UNIT_KEY) under an exclusive lock and replaces the file
    with what it returns (a new file renamed over the old, so that a reader or a
    crash never meets half a table); answers what $change returned beside the table.
    A table that cannot be opened counts nothing and limits nothing but is logged by
    PHP.
*/
function VwithAttempts(callable $change)
{
    $path = VattemptsPath();
    $folder = dirname($path);
    if (!is_dir($folder) && !@mkdir($folder, 0700, true) && !is_dir($folder)) {
        return $change([])[1];
    }
    $previousMask = umask(0077);
    $lock = @fopen($path . '.lock', 'c');
    umask($previousMask);
    if ($lock === false) {
        return $change([])[1];
    }
    try {
        flock($lock, LOCK_EX);
        $text = is_file($path) ? @file_get_contents($path, false, null, 0, VLOGIN_MAX_CONF_BYTES) : '';
        $table = is_string($text) && $text !== '' ? json_decode($text, true) : [];
        if (!is_array($table)) {
            $table = [];
        }
        $now = time();
        foreach ($table as $client => $entry) {
            $forget = $client === VLOGIN_UNIT_KEY ? VLOGIN_UNIT_FORGET_SECONDS : VLOGIN_FORGET_SECONDS;
            if (!VisCountEntry($entry) || $now - (int) $entry['last'] > $forget) {
                unset($table[$client]);
            }
        }
        [$table, $result] = $change($table);

        // Too many clients: the longest quiet of those not waiting go; one that must
        // wait stays, or other addresses could buy it its free tries again.
        $clients = count($table) - (isset($table[VLOGIN_UNIT_KEY]) ? 1 : 0);
        if ($clients > VLOGIN_MAX_CLIENTS) {
            $free = [];
            foreach ($table as $client => $entry) {
                if ($client !== VLOGIN_UNIT_KEY && (int) $entry['until'] <= $now) {
                    $free[$client] = (int) $entry['last'];
                }
            }
            asort($free);
            foreach (array_slice(array_keys($free), 0, $clients - VLOGIN_MAX_CLIENTS) as $client) {
                unset($table[$client]);
            }
        }

        $temporary = $path . '.' . getmypid() . '.tmp';
        $previousMask = umask(0077);
        $written = @file_put_contents($temporary, json_encode($table === [] ? new stdClass() : $table));
        umask($previousMask);
        if ($written === false || !@rename($temporary, $path)) {
            @unlink($temporary);
        }
        flock($lock, LOCK_UN);
        return $result;
    } finally {
        fclose($lock);
    }
}

/** Seconds the client must still wait before its next password is checked: its own
    wait or the unit's, whichever ends later. */
function VsecondsToWait(string $client): int
{
    return VwithAttempts(function (array $table) use ($client) {
        $until = isset($table[$client]) ? (int) $table[$client]['until'] : 0;
        $unitUntil = isset($table[VLOGIN_UNIT_KEY]) ? (int) $table[VLOGIN_UNIT_KEY]['until'] : 0;
        return [$table, max(0, max($until, $unitUntil) - time())];
    });
}

function VnoteFailure(string $client): void
{
    VwithAttempts(function (array $table) use ($client) {
        $now = time();
        foreach ([$client => [VLOGIN_FREE_FAILURES, VLOGIN_MAX_DELAY_SECONDS],
                  VLOGIN_UNIT_KEY => [VLOGIN_UNIT_FREE_FAILURES, VLOGIN_UNIT_MAX_DELAY_SECONDS]] as $key => [$free, $most]) {
            $failures = (isset($table[$key]) ? (int) $table[$key]['failures'] : 0) + 1;
            $table[$key] = ['failures' => $failures, 'until' => $now + VbackOffSeconds($failures, $free, $most), 'last' => $now];
        }
        return [$table, null];
    });
}

function VclearFailures(string $client): void
{
    VwithAttempts(function (array $table) use ($client) {
        unset($table[$client]);
        return [$table, null];
    });
}

//==============================================================================
/** Remembers the page as opened (and its number for the DSP scripts), then opens it. */
function VopenPage(string $name): void
{
    $number = VpageNumber($name);
    if ($number !== null) {
        $_SESSION['VopenedPages'][$number] = true;
    }
    session_write_close();
    VredirectTo('../' . rawurlencode($name));
}

//==============================================================================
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

$name = $_GET['PAGE'] ?? null;
if (!VisPlainPageName($name)) {
    VanswerPage(400, 'Page not found', "<div class=\"VMessage\"><p>This page name is not valid.</p></div>\n"
                . "<div class=\"VMessage\"><p><a href=\"../index.html\">Home</a></p></div>\n");
}

session_start();
if (!isset($_SESSION['VopenedPages']) || !is_array($_SESSION['VopenedPages'])) {
    $_SESSION['VopenedPages'] = [];
}
if (!isset($_SESSION['VpassedPages']) || !is_array($_SESSION['VpassedPages'])) {
    $_SESSION['VpassedPages'] = [];
}

if ($name === '.html') {
    $_SESSION = [];
    session_destroy();
    VredirectTo('../index.html');
}

$password = VpagePassword($name);
if ($password === null) {
    VanswerPage(500, 'Page not available', "<div class=\"VMessage\"><p>The page list cannot be read.</p></div>\n");
}
if ($password === '' || isset($_SESSION['VpassedPages'][$name])) {
    VopenPage($name);
}

$form = "<form class=\"VLoginForm\" method=\"post\" action=\"VLogin.php?PAGE=" . Vhtml(rawurlencode($name)) . "\">\n"
      . "<p>" . Vhtml($name) . "</p>\n"
      . "<input type=\"password\" name=\"PASSWORD\" autocomplete=\"current-password\" autofocus>\n"
      . "<input type=\"submit\" value=\"Login\">\n"
      . "</form>\n";

if (($_SERVER['REQUEST_METHOD'] ?? 'GET') === 'POST' && isset($_POST['PASSWORD'])) {
    $client = VclientAddress();
    $wait = VsecondsToWait($client);
    if ($wait > 0) {
        session_write_close();
        header('Retry-After: ' . $wait);
        VanswerPage(429, 'Too many attempts', "<div class=\"VMessage\"><p>Too many wrong passwords. Try again in "
                    . $wait . " seconds.</p></div>\n" . $form);
    }
    if (is_string($_POST['PASSWORD']) && hash_equals($password, $_POST['PASSWORD'])) {
        VclearFailures($client);
        session_regenerate_id(true);
        $_SESSION['VpassedPages'][$name] = true;
        VopenPage($name);
    }
    VnoteFailure($client);
    session_write_close();
    VanswerPage(403, 'Wrong password', "<div class=\"VMessage\"><p>The password is not correct.</p></div>\n" . $form);
}

session_write_close();
VanswerPage(200, 'Password required', $form);
