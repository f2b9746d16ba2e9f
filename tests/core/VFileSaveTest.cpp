#include "support/VLogCapture.h"
#include "support/VTestFiles.h"
#include "support/VTempFileCheck.h"
#include "support/VTestEnvironment.h"

#include "core/VXmlEnvelope.h"
#include "core/VZipUtil.h"

#include <gtest/gtest.h>

#include "core/VFileUtil.h"
#include "support/VChildProcess.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <sys/stat.h>

namespace
{
mode_t permissionsOf (const juce::File& file)
{
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return 07777;
    return info.st_mode & 0777;
}

bool writeText (const juce::File& target, const juce::String& text,
                VUtility::VFileAccess access = VUtility::VFileAccess::shared)
{
    return VUtility::VwriteFileThroughTemp (target, [&text] (juce::OutputStream& out)
                                            { return VUtility::VwriteToStream (out, text); },
                                            access);
}
} // namespace

class VFileSaveTest : public VTempDataFolder
{
protected:
    juce::File folder() const
    {
        auto f = configRoot().getChildFile ("saves");
        f.createDirectory();
        return f;
    }
};

TEST_F (VFileSaveTest, SaveNeverTouchesAnotherInstancesTempFile)
{
    // A second instance of the program is half-way through its own save of the file.
    const auto target = folder().getChildFile ("Settings.xml");
    const auto othersTemp = folder().getChildFile ("temp_Settings.xml");
    ASSERT_TRUE (VTestFiles::VwriteText (target, "old"));
    ASSERT_TRUE (VTestFiles::VwriteText (othersTemp, "the other instance's bytes"));

    juce::File ourTemp;
    ASSERT_TRUE (VUtility::VwriteFileThroughTemp (target, [&] (juce::OutputStream& out)
    {
        for (auto& file : VfindLeftoverTempFiles (target))
            if (file != othersTemp)
                ourTemp = file;
        // The target is untouched while the new bytes are written.
        return target.loadFileAsString() == "old" && VUtility::VwriteToStream (out, "new");
    }));

    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (othersTemp.loadFileAsString(), "the other instance's bytes");
    EXPECT_TRUE (ourTemp.getFileName().startsWith ("temp_Settings.xml")) << ourTemp.getFullPathName();
    EXPECT_FALSE (ourTemp.exists());
    EXPECT_EQ (VfindLeftoverTempFiles (target), juce::Array<juce::File> { othersTemp });
}

TEST_F (VFileSaveTest, WritesOfEverySizeReachTheFileWholeAndInOrder)
{
    // The writer gathers writes in a buffer: writes that fill it exactly, overflow it
    // by a byte, outgrow it and come empty all land in order, as tags written in
    // pieces do.
    const auto target = folder().getChildFile ("Pieces.xml");
    const size_t sizes[] = { 0, 1, 7, 65535, 1, 65536, 65537, 0, 3, 200000, 2, 65534, 5 };
    std::string expected;
    ASSERT_TRUE (VUtility::VwriteFileThroughTemp (target, [&] (juce::OutputStream& out)
    {
        for (size_t i = 0; i < sizeof (sizes) / sizeof (sizes[0]); ++i)
        {
            std::string piece (sizes[i], '\0');
            for (size_t b = 0; b < piece.size(); ++b)
                piece[b] = (char) ('a' + (i * 7 + b) % 26);
            expected += piece;
            if (! out.write (piece.data(), piece.size()))
                return false;
        }
        return VUtility::VwriteTagText (out, "\n<", "DSP_V", "") && VUtility::VwriteTagText (out, "</", "DSP_V", ">")
            && (expected += "\n<DSP_V</DSP_V>", true);
    }));

    juce::MemoryBlock written;
    ASSERT_TRUE (target.loadFileAsData (written));
    ASSERT_EQ (written.getSize(), expected.size());
    EXPECT_EQ (std::memcmp (written.getData(), expected.data(), expected.size()), 0);
}

namespace
{
/** Bytes that differ from position to position, so a piece written twice, dropped or
    out of order shows. */
std::string patternBytes (size_t size, size_t seed)
{
    std::string bytes (size, '\0');
    for (size_t b = 0; b < size; ++b)
        bytes[b] = (char) ('A' + (seed * 31 + b * 7 + b / 4093) % 58);
    return bytes;
}

juce::String contentOf (const juce::File& file)
{
    return file.existsAsFile() ? file.loadFileAsString() : juce::String ("(missing)");
}
} // namespace

TEST (VFewBytesCopy, CopiesExactlyTheCountAtEveryLengthAndTouchesNothingAround)
{
    // The copy of a tag or attribute is made of fixed-size moves that overlap: each
    // length around their edges gets its bytes, once, and no byte before or after.
    const auto source = patternBytes (80, 3);
    for (size_t count = 0; count <= 70; ++count)
    {
        std::string target (96, '#');
        VUtility::VcopyFewBytes (target.data() + 8, source.data(), count);
        EXPECT_EQ (target.substr (0, 8), std::string (8, '#')) << count;
        EXPECT_EQ (target.substr (8, count), source.substr (0, count)) << count;
        EXPECT_EQ (target.substr (8 + count), std::string (96 - 8 - count, '#')) << count;
    }
}

TEST_F (VFileSaveTest, LargeFilesWrittenInPiecesReachTheFileWholeAndInOrder)
{
    // A file of many megabytes is written by a thread of the stream's own while the
    // writer goes on: every shape of write lands once and in order, also where one
    // write spans several of its pieces or ends on a piece's edge.
    constexpr size_t k = 1024;
    const std::vector<std::vector<size_t>> cases {
        { 512 * k, 512 * k, 512 * k },                       // whole pieces, nothing left for the flush
        { 512 * k - 1, 2, 512 * k - 1, 1 },                  // across each edge by a byte
        { 7 * 1024 * k + 13 },                               // one write of many pieces
        { 3, 5 * 1024 * k, 0, 17, 2 * 1024 * k + 1, 9 },     // large and small mixed
    };
    for (size_t c = 0; c < cases.size(); ++c)
    {
        const auto target = folder().getChildFile ("Large" + juce::String ((int) c) + ".xml");
        std::string expected;
        ASSERT_TRUE (VUtility::VwriteFileThroughTemp (target, [&] (juce::OutputStream& out)
        {
            for (size_t i = 0; i < cases[c].size(); ++i)
            {
                const auto piece = patternBytes (cases[c][i], c * 100 + i);
                expected += piece;
                if (! out.write (piece.data(), piece.size()) || out.getPosition() != (juce::int64) expected.size())
                    return false;
            }
            return true;
        })) << c;

        juce::MemoryBlock written;
        ASSERT_TRUE (target.loadFileAsData (written)) << c;
        ASSERT_EQ (written.getSize(), expected.size()) << c;
        EXPECT_EQ (std::memcmp (written.getData(), expected.data(), expected.size()), 0) << c;
        EXPECT_TRUE (VfindLeftoverTempFiles (target).isEmpty()) << c;
    }

    // Many small writes, as a project's attributes come: more pieces than the stream
    // keeps, so pieces are written and used again while the writer goes on.
    const auto target = folder().getChildFile ("Attributes.xml");
    std::string expected;
    ASSERT_TRUE (VUtility::VwriteFileThroughTemp (target, [&] (juce::OutputStream& out)
    {
        for (int64_t i = 0; expected.size() < 6 * 1024 * k; ++i)
        {
            const auto text = " A" + std::to_string (i) + "=\"" + std::to_string (i * 7919) + "\"";
            expected += text;
            if (! out.write (text.data(), text.size()))
                return false;
        }
        return true;
    }));
    EXPECT_EQ (target.loadFileAsString().toStdString(), expected);
}

TEST_F (VFileSaveTest, AWriteThatFailsAtAnyPointKeepsTheFileAndItsBackups)
{
    // The file system refuses the bytes past a size (a full disk, a quota): early, in
    // the first piece the caller writes itself, or late, while a thread writes the
    // pieces. And the writer itself gives up or throws after many pieces. Each time the
    // save is reported failed, and the file, its backups and the folder stay as they
    // were.
    const auto target = folder().getChildFile ("Project.pjxml");
    auto backup = [&] (int n) { return juce::File (target.getFullPathName() + "_Backup_" + juce::String (n)); };
    ASSERT_TRUE (VTestFiles::VwriteText (target, "current"));
    for (int n = 1; n <= 3; ++n)
        ASSERT_TRUE (VTestFiles::VwriteText (backup (n), "backup " + juce::String (n)));

    auto expectKept = [&] (const juce::String& label)
    {
        EXPECT_EQ (contentOf (target), "current") << label;
        for (int n = 1; n <= 3; ++n)
            EXPECT_EQ (contentOf (backup (n)), "backup " + juce::String (n)) << label;
        EXPECT_EQ (backup (4).exists(), false) << label;
        EXPECT_TRUE (VfindLeftoverTempFiles (target).isEmpty()) << label;
    };
    auto save = [&] (const std::function<bool (juce::OutputStream&)>& writer)
    {
        return VUtility::VwriteFileThroughTemp (target, writer, VUtility::VFileAccess::ownerOnly,
                                                [&] { return VUtility::VrotateBackups (target); });
    };
    const auto bytes = patternBytes (9 * 1024 * 1024, 1);
    auto writeFirst = [&bytes] (juce::OutputStream& out, size_t size)
    {
        for (size_t at = 0; at < size; at += 4099)
            if (! out.write (bytes.data() + at, std::min<size_t> (4099, size - at)))
                return false;
        return true;
    };
    auto writeBytes = [&] (juce::OutputStream& out) { return writeFirst (out, bytes.size()); };

    // The size limit lasts for the rest of a process: each case runs in a child, which
    // answers 0 for a save refused with everything kept.
    const struct
    {
        rlim_t limit;
        size_t size;
    } refusals[] = {
        { 1000, 2000 },                           // a small file, written at the flush
        { 1000, bytes.size() },                   // the first of many pieces
        { 300 * 1024, bytes.size() },
        { 2 * 1024 * 1024 + 5, bytes.size() },    // while pieces are written and used again
        { 8 * 1024 * 1024, bytes.size() },        // the last pieces
    };
    for (const auto& refusal : refusals)
    {
        auto saveUnderLimit = [&]
        {
            ::signal (SIGXFSZ, SIG_IGN);
            const rlimit cap { refusal.limit, refusal.limit };
            if (::setrlimit (RLIMIT_FSIZE, &cap) != 0)
                std::_Exit (2);
            const bool saved = save ([&] (juce::OutputStream& out) { return writeFirst (out, refusal.size); });
            const bool kept = contentOf (target) == "current" && contentOf (backup (3)) == "backup 3"
                           && VfindLeftoverTempFiles (target).isEmpty();
            std::_Exit (saved ? 3 : (kept ? 0 : 4));
        };
        EXPECT_EXIT (saveUnderLimit(), ::testing::ExitedWithCode (0), "") << refusal.limit << " " << refusal.size;
    }
    expectKept ("after the refused sizes");

    EXPECT_FALSE (save ([&] (juce::OutputStream& out)
    {
        writeBytes (out);
        return false;
    }));
    expectKept ("writer gave up");
    EXPECT_FALSE (save ([&] (juce::OutputStream& out) -> bool
    {
        writeBytes (out);
        throw std::runtime_error ("stopped");
    }));
    expectKept ("writer threw");

    // The same save with nothing in its way replaces the file and shifts the backups.
    ASSERT_TRUE (save (writeBytes));
    EXPECT_EQ (target.getSize(), (juce::int64) bytes.size());
    EXPECT_EQ (contentOf (backup (1)), "current");
    EXPECT_EQ (contentOf (backup (3)), "backup 2");
}

TEST_F (VFileSaveTest, FailedRenameOrTempFileKeepsTheOldTargetAndLeavesNoTempFile)
{
    VLogCapture log;

    // The rename cannot replace what stands at the target: an empty or a full folder.
    // Deleting the target first and then renaming would destroy the empty one.
    for (bool withContent : { false, true })
    {
        const auto blocked = folder().getChildFile (withContent ? "full.xml" : "empty.xml");
        ASSERT_TRUE (blocked.createDirectory());
        if (withContent)
        {
            ASSERT_TRUE (VTestFiles::VwriteText (blocked.getChildFile ("inside.txt"), "kept"));
        }

        EXPECT_FALSE (writeText (blocked, "new")) << withContent;
        EXPECT_TRUE (blocked.isDirectory()) << withContent;
        EXPECT_EQ (blocked.getChildFile ("inside.txt").existsAsFile(), withContent);
        EXPECT_TRUE (VfindLeftoverTempFiles (blocked).isEmpty()) << withContent;
    }
    EXPECT_TRUE (log.contains ("VUtility::VwriteFileThroughTemp: Cannot replace file " + folder().getChildFile ("empty.xml").getFullPathName()));

    // The temporary file cannot be created (its name would be too long for the folder).
    const auto longName = folder().getChildFile (juce::String::repeatedString ("n", 248) + ".xml");
    ASSERT_TRUE (longName.appendText ("old")); // no temporary file of JUCE's fits beside it either
    EXPECT_FALSE (writeText (longName, "new"));
    EXPECT_EQ (longName.loadFileAsString(), "old");
    EXPECT_TRUE (log.contains ("VUtility::VwriteFileThroughTemp: Cannot create temp file"));
}

TEST_F (VFileSaveTest, OwnerOnlyFileIsPrivateBeforeItsFirstByte)
{
    const auto target = folder().getChildFile ("Devices.xml");
    ASSERT_TRUE (VUtility::VwriteDataToFile (target, "readable by all", 15, VUtility::VFileAccess::shared));
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0644), 0);

    mode_t tempMode = 0;
    juce::int64 tempSize = -1;
    ASSERT_TRUE (VUtility::VwriteFileThroughTemp (target, [&] (juce::OutputStream& out)
    {
        const auto temps = VfindLeftoverTempFiles (target);
        if (temps.size() == 1)
        {
            tempMode = permissionsOf (temps[0]);
            tempSize = temps[0].getSize();
        }
        return VUtility::VwriteToStream (out, "PASSWORD0=\"secret\"");
    }, VUtility::VFileAccess::ownerOnly));

    EXPECT_EQ (tempMode, (mode_t) 0600);
    EXPECT_EQ (tempSize, 0);
    EXPECT_EQ (permissionsOf (target), (mode_t) 0600);
    EXPECT_EQ (target.loadFileAsString(), "PASSWORD0=\"secret\"");

    // The ordinary mode stays readable by others, as before.
    const auto plain = folder().getChildFile ("plain.xml");
    const auto oldMask = ::umask (022);
    EXPECT_TRUE (writeText (plain, "x"));
    ::umask (oldMask);
    EXPECT_EQ (permissionsOf (plain), (mode_t) 0644);

    const juce::uint8 bytes[] = { 1, 2, 3 };
    const auto key = folder().getChildFile ("key.bin");
    ASSERT_TRUE (VUtility::VwriteDataToFile (key, bytes, sizeof (bytes), VUtility::VFileAccess::ownerOnly));
    EXPECT_EQ (permissionsOf (key), (mode_t) 0600);
    EXPECT_EQ (key.getSize(), 3);
}

TEST_F (VFileSaveTest, ArchiveWriteReplacesByRenameAndLeavesNoTempFile)
{
    const auto source = folder().getChildFile ("design.pjxml");
    ASSERT_TRUE (VTestFiles::VwriteText (source, "<design/>"));
    const auto archive = folder().getChildFile ("design.zip");
    const auto othersTemp = folder().getChildFile ("temp_design.zip");
    ASSERT_TRUE (VTestFiles::VwriteText (archive, "old archive"));
    ASSERT_TRUE (VTestFiles::VwriteText (othersTemp, "the other instance's bytes"));

    ASSERT_TRUE (VUtility::VzipFileToArchive (archive, source));
    EXPECT_EQ (VUtility::VgetZipEntryNames (archive), juce::StringArray ("design.pjxml"));
    EXPECT_EQ (othersTemp.loadFileAsString(), "the other instance's bytes");
    EXPECT_EQ (VfindLeftoverTempFiles (archive), juce::Array<juce::File> { othersTemp });

    // An archive that cannot be put in place leaves what stood there.
    const auto blocked = folder().getChildFile ("blocked.zip");
    ASSERT_TRUE (blocked.createDirectory());
    EXPECT_FALSE (VUtility::VzipFile (blocked, source));
    EXPECT_TRUE (blocked.isDirectory());
    EXPECT_TRUE (VfindLeftoverTempFiles (blocked).isEmpty());
}

//==============================================================================
namespace
{
/** A save of a file through its temporary file in a child process, as the project
    saves (owner-only, the backups shifted before the rename), that stops at a point
    and waits there: while writing its bytes, or once the backups are shifted. */
class SaveInAChild
{
public:
    enum class StopAt { writing, afterTheBackups };

    SaveInAChild (const juce::File& target, StopAt stopAt, size_t bytes)
    {
        // Not handed on to programs started later: the child's end of `go` is the
        // parent's alone.
        if (::pipe2 (stopped, O_CLOEXEC) != 0 || ::pipe2 (go, O_CLOEXEC) != 0)
            return;
        pid = ::fork();
        if (pid != 0)
        {
            ::close (stopped[1]);
            ::close (go[0]);
            stopped[1] = go[0] = -1;
            return;
        }
        ::close (stopped[0]);
        ::close (go[1]);
        auto waitHere = [this]
        {
            char byte = 's';
            (void) ::write (stopped[1], &byte, 1);
            (void) ::read (go[0], &byte, 1);
        };
        const auto half = patternBytes (bytes / 2, 5);
        const bool saved = VUtility::VwriteFileThroughTemp (target, [&] (juce::OutputStream& out)
        {
            if (! out.write (half.data(), half.size()))
                return false;
            if (stopAt == StopAt::writing)
                waitHere();
            return out.write (half.data(), half.size());
        }, VUtility::VFileAccess::ownerOnly, [&]
        {
            const bool shifted = VUtility::VrotateBackups (target);
            if (stopAt == StopAt::afterTheBackups)
                waitHere();
            return shifted;
        });
        ::_exit (saved ? 0 : 1);
    }

    ~SaveInAChild()
    {
        if (pid > 0 && ! reaped)
            kill();
        for (int fd : { stopped[0], stopped[1], go[0], go[1] })
            if (fd >= 0)
                ::close (fd);
    }

    /** True once the child stands at its point (false when it ended before). */
    bool waitUntilStopped()
    {
        char byte = 0;
        return pid > 0 && ::read (stopped[0], &byte, 1) == 1;
    }

    void kill()
    {
        ::kill (pid, SIGKILL);
        int status = 0;
        ::waitpid (pid, &status, 0);
        reaped = true;
    }

    /** Lets the child finish its save; its exit code (0: saved). */
    int finish()
    {
        ::close (go[1]);
        go[1] = -1;
        int status = 0;
        ::waitpid (pid, &status, 0);
        reaped = true;
        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    pid_t pid = -1;

private:
    int stopped[2] = { -1, -1 }, go[2] = { -1, -1 };
    bool reaped = false;
};
} // namespace

TEST_F (VFileSaveTest, ASaveKilledWhileWritingLeavesTheFileAndBackupsWholeAndTheNextSaveRemovesItsTempFile)
{
    // A save killed at any point (power lost, kill -9) leaves the file and every
    // backup whole, and its temporary file, which nothing else removes: the next
    // save of the file does.
    const auto target = folder().getChildFile ("Project.pjxml");
    auto backup = [&] (int n) { return juce::File (target.getFullPathName() + "_Backup_" + juce::String (n)); };
    for (const auto stopAt : { SaveInAChild::StopAt::writing, SaveInAChild::StopAt::afterTheBackups })
    {
        const bool shifted = stopAt == SaveInAChild::StopAt::afterTheBackups;
        ASSERT_TRUE (VTestFiles::VwriteText (target, "current"));
        for (int n = 1; n <= 3; ++n)
            ASSERT_TRUE (VTestFiles::VwriteText (backup (n), "backup " + juce::String (n)));

        SaveInAChild child (target, stopAt, 3 * 1024 * 1024);
        ASSERT_TRUE (child.waitUntilStopped()) << shifted;
        child.kill();

        EXPECT_EQ (contentOf (target), "current") << shifted;
        EXPECT_EQ (contentOf (backup (1)), shifted ? "current" : "backup 1") << shifted;
        EXPECT_EQ (contentOf (backup (2)), shifted ? "backup 1" : "backup 2") << shifted;
        EXPECT_EQ (contentOf (backup (3)), shifted ? "backup 2" : "backup 3") << shifted;
        const auto left = VfindLeftoverTempFiles (target);
        ASSERT_EQ (left.size(), 1) << shifted;
        EXPECT_TRUE (left[0].getFileName().startsWith ("temp_Project.pjxml." + juce::String ((int) child.pid) + "-")) << shifted;

        VLogCapture log (2);
        ASSERT_TRUE (writeText (target, "saved again")) << shifted;
        EXPECT_EQ (contentOf (target), "saved again") << shifted;
        EXPECT_TRUE (VfindLeftoverTempFiles (target).isEmpty()) << shifted;
        EXPECT_TRUE (log.contains ("VUtility::VremoveLeftTempFiles: Removed " + left[0].getFullPathName() + ", left by a save that did not end"));
    }
}

TEST_F (VFileSaveTest, OnlyTheTempFilesOfTheTargetsEndedSavesAreRemoved)
{
    const auto target = folder().getChildFile ("Project.pjxml");
    ASSERT_TRUE (VTestFiles::VwriteText (target, "current"));
    const auto ended = VendedProcessID();
    ASSERT_GT (ended, 0);

    // A live save of the target in another process of this program (started first:
    // its own save cleans before it writes).
    SaveInAChild live (target, SaveInAChild::StopAt::writing, 64 * 1024);
    ASSERT_TRUE (live.waitUntilStopped());
    const auto liveTemps = target.getParentDirectory().findChildFiles (
        juce::File::findFiles, false, "temp_Project.pjxml." + juce::String ((int) live.pid) + "-*");
    ASSERT_EQ (liveTemps.size(), 1);

    // A live process of another program of this user (cat, waiting for its input),
    // known to run it once the descriptor that the program start closes is closed.
    int input[2], started[2];
    ASSERT_EQ (::pipe2 (input, O_CLOEXEC), 0);
    ASSERT_EQ (::pipe2 (started, O_CLOEXEC), 0);
    const auto cat = VfindProgram ("cat");
    ASSERT_FALSE (cat.empty());
    const pid_t otherProgram = ::fork();
    ASSERT_GE (otherProgram, 0);
    if (otherProgram == 0)
    {
        ::dup2 (input[0], 0);
        ::close (input[1]);
        ::execl (cat.c_str(), "cat", (char*) nullptr);
        ::_exit (127);
    }
    ::close (input[0]);
    ::close (started[1]);
    char none = 0;
    ASSERT_EQ (::read (started[0], &none, 1), 0);
    ::close (started[0]);
    struct EndTheOtherProgram
    {
        int fd;
        pid_t pid;
        ~EndTheOtherProgram()
        {
            ::close (fd);
            int status = 0;
            ::waitpid (pid, &status, 0);
        }
    } const endTheOtherProgram { input[1], otherProgram };

    // A writer that has ended and waits to be reaped.
    const pid_t zombie = ::fork();
    ASSERT_GE (zombie, 0);
    if (zombie == 0)
        ::_exit (0);
    struct ReapTheZombie
    {
        pid_t pid;
        ~ReapTheZombie()
        {
            int status = 0;
            ::waitpid (pid, &status, 0);
        }
    } const reapTheZombie { zombie };
    siginfo_t exited {};
    ASSERT_EQ (::waitid (P_PID, (id_t) zombie, &exited, WEXITED | WNOWAIT), 0);

    // Left by saves that did not end: a writer that is gone, under a random part
    // or under the number an earlier version named its saves with, one not yet
    // reaped, and this process under a name it is not writing (an earlier process
    // had this ID).
    const auto prefix = "temp_Project.pjxml." + juce::String ((int) ended);
    const juce::Array<juce::File> leftovers {
        VtempFileOf (target, ended, 1), VtempFileOf (target, ended, 0xfedcba9876543210ull),
        VtempFileOf (target, zombie, 2), VtempFileOf (target, ::getpid(), 999999), folder().getChildFile (prefix + "-17"),
    };
    // The file of a live process stays whatever that process runs, be it another
    // program of this user (which may write a file of this name itself) or another
    // user's (the first process, which this user cannot signal). Other names, and
    // what is no plain file, stay too.
    const juce::Array<juce::File> stays {
        VtempFileOf (target, otherProgram, 3), VtempFileOf (target, 1, 3),
        folder().getChildFile ("temp_Project.pjxml"), folder().getChildFile (prefix), folder().getChildFile (prefix + "-"),
        folder().getChildFile (prefix + "-1.old"), folder().getChildFile ("temp_Project.pjxml.x-1"),
        folder().getChildFile ("temp_Project.pjxml.-1"), folder().getChildFile (prefix + "-0123456789abcde"),
        folder().getChildFile (prefix + "-0123456789abcdef0"), folder().getChildFile (prefix + "-0123456789ABCDEF"),
        folder().getChildFile (prefix + "-12345678901"), VtempFileOf (folder().getChildFile ("Other.pjxml"), ended, 1),
        VtempFileOf (folder().getChildFile ("Project.pjxml2"), ended, 1),
        folder().getChildFile ("Project.pjxml_Backup_1"),
    };
    for (const auto& file : leftovers)
        ASSERT_TRUE (VTestFiles::VwriteText (file, "left"));
    for (const auto& file : stays)
        ASSERT_TRUE (VTestFiles::VwriteText (file, "kept"));
    const auto folderOfTheName = VtempFileOf (target, ended, 5);
    ASSERT_TRUE (folderOfTheName.createDirectory());
    const auto linkOfTheName = VtempFileOf (target, ended, 6);
    ASSERT_EQ (::symlink (folder().getChildFile ("Project.pjxml_Backup_1").getFullPathName().toRawUTF8(),
                          linkOfTheName.getFullPathName().toRawUTF8()), 0);

    // A file that someone holds locked has a writer, whatever its name says.
    const auto locked = VtempFileOf (target, ended, 8);
    ASSERT_TRUE (VTestFiles::VwriteText (locked, "held"));
    const int holder = ::open (locked.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE (holder, 0);
    ASSERT_EQ (::flock (holder, LOCK_EX), 0);

    ASSERT_TRUE (writeText (target, "new"));
    for (const auto& file : leftovers)
        EXPECT_FALSE (file.exists()) << file.getFileName();
    for (const auto& file : stays)
        EXPECT_EQ (contentOf (file), "kept") << file.getFileName();
    EXPECT_TRUE (folderOfTheName.isDirectory());
    EXPECT_TRUE (linkOfTheName.isSymbolicLink());
    EXPECT_EQ (contentOf (locked), "held");
    EXPECT_TRUE (liveTemps[0].existsAsFile());
    EXPECT_EQ (VUtility::VremoveLeftTempFiles (target), 0);

    // Once the lock is given up the file goes; the live save ends as it would have.
    ::close (holder);
    EXPECT_EQ (VUtility::VremoveLeftTempFiles (target), 1);
    EXPECT_FALSE (locked.exists());
    EXPECT_EQ (live.finish(), 0);
    EXPECT_EQ (target.getSize(), 64 * 1024);
    EXPECT_FALSE (liveTemps[0].exists());
}

namespace
{
/** The temporary file a save of this process is writing, seen from inside its
    writer: the empty one of this process's ID. */
juce::File saveAndSeeItsTempFile (const juce::File& target, const juce::String& text, bool& saved)
{
    juce::File seen;
    const auto ours = "temp_" + target.getFileName() + "." + juce::String ((int) ::getpid()) + "-";
    saved = VUtility::VwriteFileThroughTemp (target, [&] (juce::OutputStream& out)
    {
        for (auto& file : VfindLeftoverTempFiles (target))
            if (file.getFileName().startsWith (ours) && file.existsAsFile() && file.getSize() == 0 && seen == juce::File())
                seen = file;
        return VUtility::VwriteToStream (out, text);
    });
    return seen;
}

/** Puts the kernel's random bytes back when a test that handed in its own ends. */
struct KernelNamesAgain
{
    ~KernelNamesAgain() { VUtility::VsetTempNameSource ({}); }
};
} // namespace

TEST_F (VFileSaveTest, NamesAnotherUserTookBeforehandOnlyMakeTheSaveTryAnother)
{
    // Another user who can write the folder puts things under the names a save would
    // try: with names a stranger can foresee, every save failed. Here the names come
    // from a source that gives 1, 2, 3, ...; the first three are taken (a file its
    // owner holds locked, a folder, a link), so the save writes under the fourth.
    const auto target = folder().getChildFile ("Shared.pjxml");
    ASSERT_TRUE (VTestFiles::VwriteText (target, "old"));
    const KernelNamesAgain kernelNamesAgain;
    uint64_t next = 0;
    VUtility::VsetTempNameSource ([&next] (void* bytes, size_t size)
    {
        ++next;
        auto* to = static_cast<uint8_t*> (bytes);
        for (size_t i = 0; i < size; ++i)
            to[i] = (uint8_t) (next >> (8 * (size - 1 - i)));
        return true;
    });

    const auto heldFile = VtempFileOf (target, ::getpid(), 1);
    ASSERT_TRUE (VTestFiles::VwriteText (heldFile, "a stranger's"));
    const int holder = ::open (heldFile.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE (holder, 0);
    ASSERT_EQ (::flock (holder, LOCK_EX), 0);
    const auto takenFolder = VtempFileOf (target, ::getpid(), 2);
    ASSERT_TRUE (takenFolder.createDirectory());
    const auto takenLink = VtempFileOf (target, ::getpid(), 3);
    ASSERT_EQ (::symlink (heldFile.getFullPathName().toRawUTF8(), takenLink.getFullPathName().toRawUTF8()), 0);

    bool saved = false;
    const auto used = saveAndSeeItsTempFile (target, "new", saved);
    ::close (holder);
    EXPECT_TRUE (saved);
    EXPECT_EQ (contentOf (target), "new");
    EXPECT_EQ (used, VtempFileOf (target, ::getpid(), 4));
    EXPECT_FALSE (used.exists());
    EXPECT_EQ (contentOf (heldFile), "a stranger's");
    EXPECT_TRUE (takenFolder.isDirectory());
    EXPECT_TRUE (takenLink.isSymbolicLink());

    // Names are tried a bounded number of times: a source that only gives taken
    // names ends the save, which keeps the old file and says why.
    VUtility::VsetTempNameSource ([] (void* bytes, size_t size)
    {
        std::memset (bytes, 0, size);
        static_cast<uint8_t*> (bytes)[size - 1] = 2;
        return true;
    });
    {
        VLogCapture log;
        EXPECT_FALSE (writeText (target, "never"));
        EXPECT_EQ (contentOf (target), "new");
        EXPECT_TRUE (log.contains ("VUtility::VwriteFileThroughTemp: Cannot create temp file " + takenFolder.getFullPathName()));
    }

    // Without random bytes there is no name a stranger cannot foresee: no save.
    VUtility::VsetTempNameSource ([] (void*, size_t) { return false; });
    {
        VLogCapture log;
        EXPECT_FALSE (writeText (target, "never"));
        EXPECT_EQ (contentOf (target), "new");
        EXPECT_TRUE (log.contains ("no random bytes for its temp file's name"));
    }
}

TEST_F (VFileSaveTest, TwoSavesOfOneProcessOrOfTwoNeverShareTheRandomPartOfTheirTempFile)
{
    // A counter of the process gave a child the numbers its parent went on to use.
    const auto target = folder().getChildFile ("Shared.pjxml");
    auto randomPart = [&target] (const juce::File& temp, pid_t writer)
    {
        const auto start = "temp_" + target.getFileName() + "." + juce::String ((int) writer) + "-";
        return temp.getFileName().startsWith (start) ? temp.getFileName().substring (start.length()) : juce::String();
    };

    int pipeToParent[2];
    ASSERT_EQ (::pipe2 (pipeToParent, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        ::close (pipeToParent[0]);
        juce::String parts;
        for (int save = 0; save < 2; ++save)
        {
            bool saved = false;
            const auto temp = saveAndSeeItsTempFile (target, "child", saved);
            parts << (saved ? randomPart (temp, ::getpid()) : juce::String ("failed")) << "\n";
        }
        const auto* raw = parts.toRawUTF8();
        const bool written = ::write (pipeToParent[1], raw, std::strlen (raw)) == (ssize_t) std::strlen (raw);
        ::_exit (written ? 0 : 1);
    }
    ::close (pipeToParent[1]);

    juce::StringArray parts;
    for (int save = 0; save < 2; ++save)
    {
        bool saved = false;
        const auto temp = saveAndSeeItsTempFile (target, "parent", saved);
        EXPECT_TRUE (saved);
        parts.add (randomPart (temp, ::getpid()));
    }
    std::string fromChild;
    char buffer[256];
    for (ssize_t n; (n = ::read (pipeToParent[0], buffer, sizeof (buffer))) > 0;)
        fromChild.append (buffer, (size_t) n);
    ::close (pipeToParent[0]);
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    parts.addLines (juce::String (fromChild).trimEnd());

    ASSERT_EQ (parts.size(), 4) << parts.joinIntoString (" ");
    for (const auto& part : parts)
        EXPECT_TRUE (part.length() == 16 && part.containsOnly ("0123456789abcdef")) << part;
    auto distinct = parts;
    distinct.removeDuplicates (false);
    EXPECT_EQ (distinct.size(), 4) << parts.joinIntoString (" ");
}

//==============================================================================
// Files are written only through the temporary file and rename of core/VXmlEnvelope.cpp:
// JUCE's copies and replacements create files readable by others and delete the
// target before the new one is in place, so a key or a password could leak and a
// crash could lose both versions.
TEST (VFileWriteRule, NoSourceButTheOneWriterCopiesMovesOrReplacesFilesThroughJUCE)
{
    // A call: the name as a whole word, then "(" after optional blanks; comments skipped.
    const char* const names[] = { "copyFileTo", "moveFileTo", "replaceWithData", "replaceWithText", "replaceFileIn" };
    const auto callsOneOf = [&names] (const juce::String& line)
    {
        const auto code = line.upToFirstOccurrenceOf ("//", false, false);
        for (const auto* name : names)
            for (int at = code.indexOf (name); at >= 0; at = code.indexOf (at + 1, name))
            {
                const bool wordStart = at == 0 || ! (juce::CharacterFunctions::isLetterOrDigit (code[at - 1]) || code[at - 1] == '_');
                if (wordStart && code.substring (at + (int) std::strlen (name)).trimStart().startsWithChar ('('))
                    return true;
            }
        return false;
    };

    const juce::File root (PELORA_SOURCE_DIR);
    juce::StringArray offenders;
    int scanned = 0;
    for (const auto& top : root.findChildFiles (juce::File::findDirectories, false))
    {
        const auto name = top.getFileName();
        // Tests lay out their files with the same writer, so none leaves a file
        // readable by all or half-written behind for the code under test.
        if (name.startsWith ("build") || name.startsWith ("."))
            continue;
        for (const auto& entry : juce::RangedDirectoryIterator (top, true, "*.cpp;*.h;*.c", juce::File::findFiles))
        {
            const auto file = entry.getFile();
            const auto relative = file.getRelativePathFrom (root).replaceCharacter ('\\', '/');
            if (relative == "core/VXmlEnvelope.cpp")
                continue;
            ++scanned;
            const auto text = file.loadFileAsString();
            if (! text.contains ("replace") && ! text.contains ("FileTo"))
                continue;
            juce::StringArray lines;
            lines.addLines (text);
            for (int i = 0; i < lines.size(); ++i)
                if (callsOneOf (lines[i]))
                    offenders.add (relative + ":" + juce::String (i + 1) + ": " + lines[i].trim());
        }
    }
    EXPECT_GT (scanned, 100) << "the sources were not found under " << root.getFullPathName();
    EXPECT_TRUE (offenders.isEmpty()) << offenders.joinIntoString ("\n");
}
