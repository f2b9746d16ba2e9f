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

    Wrong passwords are limited per client address: the first
    VLOGIN_FREE_FAILURES wrong passwords cost nothing; each further one makes the
    client wait before its next try, 1 s after the first of them and twice as long
    after each next, at most VLOGIN_MAX_DELAY_SECONDS. A password posted while the
    client waits is not checked: the answer is 429 with Retry-After. A correct
    password clears the count; a count is forgotten a day after its last failure.
    The counts live in the unit's data folder ("../../data/VLoginAttempts.json",
    owner-only, at most VLOGIN_MAX_CLIENTS clients, the longest quiet dropped
    first).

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

function VclientAddress(): string
{
    $address = $_SERVER['REMOTE_ADDR'] ?? '';
    return is_string($address) && $address !== '' ? substr($address, 0, 64) : 'unknown';
}

/**
    Runs $change on the table of counts (client => [failures, until, last]) under an
    exclusive lock and writes back what it returns; answers what $change returned
    beside the table. A table that cannot be opened counts nothing and limits
    nothing but is logged by PHP.
*/
function VwithAttempts(callable $change)
{
    $path = VattemptsPath();
    $folder = dirname($path);
    if (!is_dir($folder) && !@mkdir($folder, 0700, true) && !is_dir($folder)) {
        return $change([])[1];
    }
    $previousMask = umask(0077);
    $handle = @fopen($path, 'c+');
    umask($previousMask);
    if ($handle === false) {
        return $change([])[1];
    }
    try {
        flock($handle, LOCK_EX);
        $text = stream_get_contents($handle, VLOGIN_MAX_CONF_BYTES);
        $table = is_string($text) && $text !== '' ? json_decode($text, true) : [];
        if (!is_array($table)) {
            $table = [];
        }
        $now = time();
        foreach ($table as $client => $entry) {
            if (!is_array($entry) || !isset($entry['failures'], $entry['until'], $entry['last'])
                || $now - (int) $entry['last'] > VLOGIN_FORGET_SECONDS) {
                unset($table[$client]);
            }
        }
        [$table, $result] = $change($table);
        if (count($table) > VLOGIN_MAX_CLIENTS) {
            uasort($table, fn($a, $b) => (int) $a['last'] <=> (int) $b['last']);
            $table = array_slice($table, count($table) - VLOGIN_MAX_CLIENTS, null, true);
        }
        ftruncate($handle, 0);
        rewind($handle);
        fwrite($handle, json_encode($table === [] ? new stdClass() : $table));
        fflush($handle);
        flock($handle, LOCK_UN);
        return $result;
    } finally {
        fclose($handle);
    }
}

/** Seconds the client must still wait before its next password is checked. */
function VsecondsToWait(string $client): int
{
    return VwithAttempts(function (array $table) use ($client) {
        $until = isset($table[$client]) ? (int) $table[$client]['until'] : 0;
        return [$table, max(0, $until - time())];
    });
}

function VnoteFailure(string $client): void
{
    VwithAttempts(function (array $table) use ($client) {
        $now = time();
        $failures = (isset($table[$client]) ? (int) $table[$client]['failures'] : 0) + 1;
        $over = $failures - VLOGIN_FREE_FAILURES;
        $delay = $over <= 0 ? 0 : min(VLOGIN_MAX_DELAY_SECONDS, 1 << min($over - 1, 20));
        $table[$client] = ['failures' => $failures, 'until' => $now + $delay, 'last' => $now];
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
