/*
 * VrunPhpCgi turns a VCgiRequest into CGI environment variables and standard input, starts one
 * php-cgi process for it and splits the output into a VCgiAnswer. VWebPanelServer passes requests
 * for ".php" files below "/cgi/" to that function and answers other paths with the bytes of a
 * file, or 404. Its log and the collected PHP messages share one mutex, so a test can read them
 * while requests are still being answered. VexportWebPanelFiles has to fill the web root before
 * the scripts can be run.
 */
#pragma once

// Runs the web panel's server scripts as a web server does, through php-cgi, and
// serves a web root over loopback HTTP for the browser test.
#include "core/VEmbeddedResources.h"
#include "support/VTestFiles.h"
#include "core/VWebPanelFiles.h"

#include "peers/VFakeHttpServer.h"
#include "support/VChildProcess.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

// The defaults make a GET of a client that has no session yet. The query stands without its "?"
// and already percent-encoded, because it goes into QUERY_STRING unchanged.
struct VCgiRequest
{
    std::string method = "GET";
    std::string query;
    std::string body;
    std::string cookie;
    std::string remoteAddress = "127.0.0.1";   // the client as the web server names it
};

struct VCgiAnswer
{
    int status = 0;                              // 0 when php-cgi did not answer
    std::map<std::string, std::string> headers;  // lower-case names, the last of each
    std::string body;
    std::string errors;                          // what PHP reported (warnings, notices)

    // The lookup is exact, so the name must be given in lower case: "location", not "Location". An
    // absent header and one with an empty value both give an empty string.
    std::string header (const std::string& name) const
    {
        const auto found = headers.find (name);
        return found != headers.end() ? found->second : std::string();
    }
    /** "NAME=value" of the session cookie the answer sets, or empty. */
    std::string cookie() const
    {
        // "SID=abc; path=/" gives "SID=abc", ready to be sent back as a request's cookie. Without
        // a ";" the whole line is returned.
        const auto line = header ("set-cookie");
        return line.substr (0, line.find (';'));
    }
};

/** Runs a server script of a web root through php-cgi; the sessions live in their
    own folder and every PHP warning or notice ends up in `errors`. */
inline VCgiAnswer VrunPhpCgi (const juce::File& script, const VCgiRequest& request, const juce::File& sessions)
{
    // PHP's file sessions do not create their save path, so the folder has to exist before the
    // script starts one.
    sessions.createDirectory();
    VChildProcessOptions options;
    options.cleanEnvironment = true;
    options.bound = std::chrono::milliseconds (20000);
    options.input = request.body;
    // Built from the last folder and the file name: "www/cgi/VLogin.php" becomes
    // "/cgi/VLogin.php". This fits scripts that lie one folder below the web root.
    const auto name = "/" + script.getParentDirectory().getFileName().toStdString() + "/" + script.getFileName().toStdString();
    options.environment = {
        "REDIRECT_STATUS=200", "GATEWAY_INTERFACE=CGI/1.1", "SERVER_PROTOCOL=HTTP/1.1", "SERVER_NAME=127.0.0.1",
        "SERVER_PORT=80", "REMOTE_ADDR=" + request.remoteAddress, "REQUEST_METHOD=" + request.method, "QUERY_STRING=" + request.query,
        "SCRIPT_FILENAME=" + script.getFullPathName().toStdString(), "SCRIPT_NAME=" + name,
        "REQUEST_URI=" + name + (request.query.empty() ? "" : "?" + request.query),
        "CONTENT_TYPE=application/x-www-form-urlencoded", "CONTENT_LENGTH=" + std::to_string (request.body.size()),
        "HTTP_COOKIE=" + request.cookie,
    };
    // No script is named here; php-cgi takes it from SCRIPT_FILENAME. Sending messages to stderr
    // keeps them out of the body, and switching the log off keeps them from being reported twice.
    const auto run = VrunChildProcess ({ "php-cgi", "-d", "session.save_path=" + sessions.getFullPathName().toStdString(),
                                         "-d", "error_reporting=E_ALL", "-d", "display_errors=stderr", "-d", "log_errors=0" },
                                       options);
    VCgiAnswer answer;
    answer.errors = run.errors;
    // The status stays 0 and the errors are never empty here, so a caller checking either one
    // notices the failure.
    if (! run.started || run.timedOut || run.exitCode != 0)
    {
        answer.errors += "php-cgi did not finish";
        return answer;
    }
    auto end = run.output.find ("\r\n\r\n");
    // The length is fixed while `end` still holds the result of the CRLF search: 4 for "\r\n\r\n",
    // otherwise 2 for the "\n\n" tried next.
    const auto separator = end != std::string::npos ? 4 : 2;
    if (end == std::string::npos)
        end = run.output.find ("\n\n");
    if (end == std::string::npos)
        return answer;
    // A CGI script that sends no Status header means 200; a Status line among the headers replaces
    // this below.
    answer.status = 200;
    answer.body = run.output.substr (end + (size_t) separator);
    for (const auto& line : juce::StringArray::fromLines (juce::String (run.output.substr (0, end))))
    {
        const auto headerName = line.upToFirstOccurrenceOf (":", false, false).trim().toLowerCase().toStdString();
        const auto value = line.fromFirstOccurrenceOf (":", false, false).trim().toStdString();
        if (headerName == "status")
            answer.status = std::atoi (value.c_str());
        else if (! headerName.empty())
            answer.headers[headerName] = value;
    }
    // A Location without a status of its own is a redirect, 302 in CGI. An explicit 303 stays as
    // it is.
    if (answer.status == 200 && answer.headers.count ("location") != 0)
        answer.status = 302;
    return answer;
}

/** Writes the 40 embedded web files into their folders below a web root; each
    must be there. */
inline void VexportWebPanelFiles (const juce::File& webRoot)
{
    for (const auto& file : VUtility::VgetWebPanelFiles())
    {
        const auto bytes = VUtility::VgetEmbeddedResourceData (VUtility::VconvertToResourceName (file.fileName));
        EXPECT_GT (bytes.getSize(), 0u) << file.fileName;
        const auto target = webRoot.getChildFile (file.folder).getChildFile (file.fileName);
        target.getParentDirectory().createDirectory();
        EXPECT_TRUE (VTestFiles::Vwrite (target, bytes.getData(), bytes.getSize())) << file.fileName;
    }
}

/**
    Serves a web root over loopback HTTP as a unit does: plain files by path, the
    scripts of "cgi" through php-cgi. Every request is recorded with the status it
    got.
*/
class VWebPanelServer
{
public:
    // The path is recorded as requested, still escaped and with its query.
    struct Served
    {
        std::string method, path;
        int status;
    };

    VWebPanelServer (juce::File root, juce::File sessionFolder)
        : webRoot (std::move (root)), sessions (std::move (sessionFolder)),
          server (VFakeHttpServer::Options { "127.0.0.1", std::chrono::milliseconds (10000), std::chrono::milliseconds (180000), {} })
    {
        server.VserveOtherwise ([this] (const VFakeHttpServer::Request& request) { return answer (request); });
    }

    std::string baseUrl() const { return server.VbaseUrl(); }

    std::vector<Served> served() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return log;
    }

    void stop() { server.Vstop(); }

private:
    // The lock is taken only after respond() has returned: respond() locks the same non-recursive
    // mutex for PHP messages and would deadlock. Entries therefore stand in the order the answers
    // were finished.
    VFakeHttpServer::Response answer (const VFakeHttpServer::Request& request)
    {
        auto response = respond (request);
        const std::lock_guard<std::mutex> guard (lock);
        log.push_back ({ request.method, request.path, response.status });
        return response;
    }

    VFakeHttpServer::Response respond (const VFakeHttpServer::Request& request) const
    {
        const auto question = request.path.find ('?');
        const auto rawPath = request.path.substr (0, question);
        const auto query = question == std::string::npos ? std::string() : request.path.substr (question + 1);
        // Decoding comes before the check for "..", so "%2e%2e" is refused too. The query stays
        // encoded for PHP to decode.
        const auto path = juce::URL::removeEscapeChars (juce::String (rawPath));
        if (! path.startsWith ("/") || path.contains ("..") || path.contains ("\\"))
            return VFakeHttpServer::Response::withStatus (404);

        const juce::File file (webRoot.getFullPathName() + path);
        if (! file.existsAsFile())
            return VFakeHttpServer::Response::withStatus (404);

        if (path.startsWith ("/cgi/") && path.endsWith (".php"))
        {
            VCgiRequest cgi;
            cgi.method = request.method;
            cgi.query = query;
            cgi.body = request.body;
            for (const auto& [name, value] : request.headers)
                if (juce::String (name).equalsIgnoreCase ("cookie"))
                    cgi.cookie = value;
            const auto ran = VrunPhpCgi (file, cgi, sessions);
            VFakeHttpServer::Response response;
            // Status 0, php-cgi giving no usable answer, reaches the browser as 500.
            response.status = ran.status != 0 ? ran.status : 500;
            response.body = ran.body;
            for (const auto& [name, value] : ran.headers)
                response.headers.emplace_back (name, value);
            if (! ran.errors.empty())
            {
                const std::lock_guard<std::mutex> guard (lock);
                scriptErrors += ran.errors;
            }
            return response;
        }

        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        VFakeHttpServer::Response response;
        response.body.assign (static_cast<const char*> (bytes.getData()), bytes.getSize());
        static const std::map<juce::String, std::string> types {
            { ".html", "text/html; charset=utf-8" }, { ".css", "text/css" }, { ".js", "text/javascript" }, { ".png", "image/png" }
        };
        const auto type = types.find (file.getFileExtension());
        // Pictures such as "images/PanelImage_1" have no extension, so an unknown one is sent as
        // PNG.
        response.headers.emplace_back ("Content-Type", type != types.end() ? type->second : "image/png");
        return response;
    }

public:
    /** What PHP reported while serving (warnings, notices); empty when nothing. */
    std::string errors() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return scriptErrors;
    }

private:
    juce::File webRoot, sessions;
    mutable std::mutex lock;
    std::vector<Served> log;
    mutable std::string scriptErrors;
    // Declared last and so destroyed first, while the log and the mutex its handler uses still
    // exist.
    VFakeHttpServer server;
};
