#pragma once

#include <chrono>
#include <string>
#include <vector>

/**
    Runs a program for a test and collects what it wrote, within a time bound: the
    program gets its own process group, the input bytes on its standard input and
    files for its two outputs (no pipe can fill up). When the bound passes, the
    whole group is killed and the result says so. The environment is this process's
    with the given "NAME=value" entries added (each replacing the inherited one of its
    name), or only those entries (and PATH) when
    `cleanEnvironment` is set, as a web server gives a CGI program.
*/
struct VChildProcessResult
{
    bool started = false;
    bool timedOut = false;
    int exitCode = -1;      // -1 when the program did not exit by itself
    std::string output;
    std::string errors;
};

struct VChildProcessOptions
{
    std::vector<std::string> environment;
    bool cleanEnvironment = false;
    std::string input;
    std::chrono::milliseconds bound { 30000 };
};

VChildProcessResult VrunChildProcess (const std::vector<std::string>& arguments, const VChildProcessOptions& options = {});

/** The full path of a program found on PATH, or empty. */
std::string VfindProgram (const std::string& name);

/** Runs the current test again, alone, in a child process of this test binary, with the
    given "NAME=value" entries added to its environment (by which the child knows it is
    the child), within `bound`. */
VChildProcessResult VrunCurrentTestAgain (const std::vector<std::string>& environment, std::chrono::milliseconds bound);
