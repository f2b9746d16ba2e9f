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

    The session also remembers the page's number (the N of the "VObjectList_N.js"
    the page loads), which the DSP scripts require before they read or write a
    parameter of the page. PAGE=".html" (the logout buttons' link) ends the session
    and returns to the home page.
*/
declare(strict_types=1);

const VLOGIN_MAX_PAGE_BYTES = 4194304;
const VLOGIN_MAX_CONF_BYTES = 1048576;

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
    if (is_string($_POST['PASSWORD']) && hash_equals($password, $_POST['PASSWORD'])) {
        session_regenerate_id(true);
        $_SESSION['VpassedPages'][$name] = true;
        VopenPage($name);
    }
    session_write_close();
    VanswerPage(403, 'Wrong password', "<div class=\"VMessage\"><p>The password is not correct.</p></div>\n" . $form);
}

session_write_close();
VanswerPage(200, 'Password required', $form);
