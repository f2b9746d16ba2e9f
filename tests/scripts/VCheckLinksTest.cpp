// scripts/check-links.py on small trees made in a temporary folder: which links and
// backticked paths of the documents it lets through, which it names (file and line),
// and what it does not read. The check runs in the test command before the build, so
// a fault here lets a document send a newcomer to a file that is not there.
#include "support/VScriptTrees.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
/** A tree of files (path -> text) in a fresh folder, with one source folder `src/`
    holding `VFoo.h` and `VFoo.cpp`, and one document `docs/A.md` with two headings. */
juce::File makeLinksTree (const juce::File& parent, const std::map<juce::String, juce::String>& files)
{
    return VScriptTrees::VmakeTree (parent,
                                    { { "src/VFoo.h", "#pragma once\n" },
                                      { "src/VFoo.cpp", "int foo;\n" },
                                      { "docs/A.md", "# A\n\n## The first part\n\n## What's left: (the rest)\n" } },
                                    files);
}

struct LinksCase
{
    const char* what;
    std::map<juce::String, juce::String> files;
    int exitCode;
    const char* reported;   // a line the output must hold (empty: the passing summary)
};
} // namespace

class VCheckLinksTest : public VTempDataFolder {};

TEST_F (VCheckLinksTest, NamesEachLinkAndPathThatNamesNothingWithFileAndLine)
{
    const LinksCase cases[] = {
        { "links to files, folders and headings, and paths of tracked files pass",
          { { "README.md", "# R\n\nSee [A](docs/A.md), [its part](docs/A.md#the-first-part),\n[the rest](docs/A.md#whats-left-the-rest),"
                           " [src](src/) and [the top](#r).\nThe class `src/VFoo.h/.cpp` and `src/*.cpp`, the folder `src/`.\n" } },
          0, "" },
        { "a link to a missing file",
          { { "README.md", "# R\n\nline two\n[B](docs/B.md)\n" } },
          1, "README.md:4: the link docs/B.md names no file" },
        { "a link to a heading the file does not have",
          { { "docs/C.md", "# C\n\nSee [A](A.md#the-second-part).\n" } },
          1, "docs/C.md:3: the link A.md#the-second-part names no heading of docs/A.md" },
        { "a link to a heading of its own file",
          { { "CONTRIBUTING.md", "# C\n\n[here](#nowhere)\n" } },
          1, "CONTRIBUTING.md:3: the link #nowhere names no heading of CONTRIBUTING.md" },
        { "a repeated heading is numbered",
          { { "docs/D.md", "# D\n\n## Same\n\n## Same\n\n[second](#same-1) [first](#same)\n" } },
          0, "" },
        { "a link out of the tree",
          { { "README.md", "[out](../outside.md)\n" } },
          1, "README.md:1: the link ../outside.md names no file" },
        { "a link wrapped over two lines is read",
          { { "README.md", "# R\n\nSee [the old\nnotes](docs/old.md).\n" } },
          1, "README.md:3: the link docs/old.md names no file" },
        { "a backticked path that names no tracked file",
          { { "README.md", "# R\n\nThe class `src/VBar.h`.\n" } },
          1, "README.md:3: `src/VBar.h` names no tracked file" },
        { "a.h/.cpp names both files",
          { { "README.md", "`src/VFoo.h/.cpp/.mm`\n" } },
          1, "README.md:1: `src/VFoo.mm` names no tracked file" },
        { "a pattern must match a tracked file",
          { { "README.md", "`src/*.txt`\n" } },
          1, "README.md:1: `src/*.txt` names no tracked file" },
        { "a command's path counts, its arguments do not",
          { { "README.md", "`src/run.sh --with src/nothing`\n" } },
          1, "README.md:1: `src/run.sh` names no tracked file" },
        { "placeholders, build folders, words and other sites are not paths",
          { { "README.md", "`src/<family>/V<Family>.h`, `build-x/pelora_tests --x`, `bash src/none.sh`, `VFoo.h`,\n"
                           "[a site](https://example.invalid/x.md).\n" },
            { "build-x/keep.txt", "" } },
          0, "" },
        { "code blocks are not read",
          { { "README.md", "# R\n\n    [x](missing.md) `src/none.h`\n\n```\n[y](missing.md)\n```\n" } },
          0, "" },
        { "a folder's README is a document",
          { { "src/README.md", "# Src\n\n[up](../docs/Z.md)\n" } },
          1, "src/README.md:3: the link ../docs/Z.md names no file" },
        { "other Markdown files outside docs/ are not documents",
          { { "src/notes.md", "[x](missing.md)\n" } },
          0, "" },
    };

    for (const auto& c : cases)
    {
        const auto run = VScriptTrees::VrunCheck ("check-links.py", makeLinksTree (configRoot(), c.files));
        EXPECT_EQ (run.exitCode, c.exitCode) << c.what << "\n" << run.output;
        if (juce::String (c.reported).isEmpty())
            EXPECT_TRUE (run.output.startsWith ("check-links: ") && run.output.contains ("name what the tree holds"))
                << c.what << "\n" << run.output;
        else
            EXPECT_TRUE (run.output.contains (juce::String (c.reported) + "\n")) << c.what << "\n" << run.output;
    }
}
