/*
 * Tests UserFile's guarded reading and replacing against the kinds of entries that can sit where a
 * regular file is expected: regular files, relative links, links to a device or to themselves,
 * FIFOs, sockets, folders and missing paths. Each test builds its entries in a ScratchFolder,
 * which exists for the test's lifetime. names() lists what that folder holds, so any leftover
 * temporary file shows up in the comparisons. read and readText take a byte cap and return an
 * empty optional when they refuse, optionally filling a reason string. replace and Replacement
 * write through a temporary file that takes the destination's place only on commit, while modeOf
 * inspects entries with lstat so it sees a link or FIFO itself.
 */
#include "presets/UserFile.h"

#include "FilePermissions.h"
#include "ScratchHome.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// Gives each test a fresh folder that exists while the object lives and is deleted recursively on
// destruction, so a failed assertion leaves no entries for the next test.
struct ScratchFolder
{
    ScratchFolder() { dir.createDirectory(); }
    ~ScratchFolder() { dir.deleteRecursively(); }
    const juce::File dir = makeScratchFolder ("vorlin-userfile");

    // Lists files and folders alike without following links, so a looping or device link is listed
    // as itself. Sorting ignores case, giving orders such as fifo.xml, folder.xml, Fresh.xml,
    // Pad.xml, synced.
    juce::StringArray names() const
    {
        juce::StringArray list;
        for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            list.add (f.getFileName());
        list.sort (true);
        return list;
    }
};

mode_t modeOf (const juce::File& f)
{
    // Zero-initialized, so a failed lstat yields mode 0, which fails every mode comparison in
    // these tests.
    struct stat st {};
    ::lstat (f.getFullPathName().toRawUTF8(), &st);
    return st.st_mode;
}
}

// Every kind of thing a folder can hold where a file is expected.
TEST (UserFile, ReadsOnlyRegularFilesWithinTheCap)
{
    ScratchFolder s;
    const auto regular = s.dir.getChildFile ("a.xml");
    regular.replaceWithText ("<a/>");
    const auto big = s.dir.getChildFile ("big.xml");
    // 2000 bytes is over the 1000-byte cap the loop uses, but exactly the cap in the final check.
    big.replaceWithData (std::string (2000, 'x').data(), 2000);
    const auto fifo = s.dir.getChildFile ("fifo.xml");
    // A reader that opened this FIFO for data would wait for a writer; the case expects it to be
    // refused instead.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto socketFile = s.dir.getChildFile ("socket.xml");
    {
        // Binding leaves a socket node at the path, and closing the descriptor does not remove it,
        // so the entry stays for the read cases.
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        // addr is zeroed and at most sizeof(sun_path) - 1 bytes are copied, so the path stays
        // terminated even if it is cut short.
        std::strncpy (addr.sun_path, socketFile.getFullPathName().toRawUTF8(), sizeof (addr.sun_path) - 1);
        ASSERT_EQ (::bind (fd, (sockaddr*) &addr, sizeof (addr)), 0);
        ::close (fd);
    }
    juce::File::createSymbolicLink (s.dir.getChildFile ("link.xml"), regular.getFullPathName(), true);
    // The link resolves, but it reaches an endless device rather than a regular file, so the case
    // expects no text.
    juce::File::createSymbolicLink (s.dir.getChildFile ("zero.xml"), "/dev/zero", true);
    // A link that names itself, so resolving it never ends in a file.
    juce::File::createSymbolicLink (s.dir.getChildFile ("loop.xml"), "loop.xml", true);
    s.dir.getChildFile ("folder.xml").createDirectory();

    // Only the regular file and the link that reaches it are expected to yield "<a/>". Every other
    // entry, including the 2000-byte file over the 1000-byte cap, gives an empty optional.
    const struct { const char* name; bool readable; } cases[] = {
        { "a.xml", true },  { "link.xml", true },     { "big.xml", false },    { "fifo.xml", false },
        { "socket.xml", false }, { "zero.xml", false }, { "loop.xml", false }, { "folder.xml", false },
        { "missing.xml", false },
    };
    for (const auto& c : cases)
    {
        const auto text = UserFile::readText (s.dir.getChildFile (c.name), 1000);
        EXPECT_EQ (text.has_value(), c.readable) << c.name;
        if (c.readable)
            EXPECT_EQ (*text, "<a/>") << c.name;
    }
    // The cap is inclusive: 2000 bytes against a cap of 2000 is read, so only larger sizes are
    // refused.
    EXPECT_TRUE (UserFile::read (big, 2000).has_value()) << "a file of exactly the cap is read";
}

TEST (UserFile, ReplaceKeepsLinksAndModesAndRefusesWhatIsNotAFile)
{
    ScratchFolder s;
    const auto elsewhere = s.dir.getChildFile ("synced");
    elsewhere.createDirectory();
    // The target lives in a subfolder and is reached through a relative link, so the link must be
    // resolved from its own folder.
    const auto target = elsewhere.getChildFile ("Pad.xml");
    // Mode 0640 differs from what a new file would get, so the check below shows replace kept the
    // old file's mode.
    target.replaceWithText ("old");
    ::chmod (target.getFullPathName().toRawUTF8(), 0640);
    const auto link = s.dir.getChildFile ("Pad.xml");
    juce::File::createSymbolicLink (link, "synced/Pad.xml", true); // relative, as users make them

    ASSERT_TRUE (UserFile::replace (link, "new", 3));
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (modeOf (target) & 07777, 0640u);
    // Neither folder gains a temporary or backup file, and the link is not turned into a regular
    // file.
    EXPECT_EQ (s.names(), juce::StringArray ({ "Pad.xml", "synced" }));
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles), 1);

    const auto fresh = s.dir.getChildFile ("Fresh.xml");
    // umask applies to the whole process, so it is set just for this call and restored straight
    // after. With 022, a new file's 0666 becomes the expected 0644.
    const auto mask = ::umask (022);
    EXPECT_TRUE (UserFile::replace (fresh, "x", 1));
    ::umask (mask);
    EXPECT_EQ (modeOf (fresh) & 07777, 0644u);

    const auto fifo = s.dir.getChildFile ("fifo.xml");
    ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600);
    const auto folder = s.dir.getChildFile ("folder.xml");
    folder.createDirectory();
    EXPECT_FALSE (UserFile::replace (fifo, "x", 1));
    EXPECT_FALSE (UserFile::replace (folder, "x", 1));
    // lstat still reports a FIFO: the refusal did not move a regular file over it.
    EXPECT_TRUE (S_ISFIFO (modeOf (fifo)));
    // Missing parent folders are not created, as the final listing shows with no "no" folder.
    EXPECT_FALSE (UserFile::replace (s.dir.getChildFile ("no/such/folder.xml"), "x", 1));
    EXPECT_EQ (s.names(), juce::StringArray ({ "fifo.xml", "folder.xml", "Fresh.xml", "Pad.xml", "synced" }));
}

TEST (UserFile, ReplaceInAReadOnlyFolderChangesNothing)
{
    ScratchFolder s;
    const auto file = s.dir.getChildFile ("a.xml");
    file.replaceWithText ("old");
    ::chmod (s.dir.getFullPathName().toRawUTF8(), 0555);
    {
        FilePermissionsBindRoot bind;
        // The folder is 0555, so no entry can be created, renamed or removed in it. replace
        // returns false and, as checked below, leaves the old text and no extra entry.
        EXPECT_FALSE (UserFile::replace (file, "new", 3));
    }
    ::chmod (s.dir.getFullPathName().toRawUTF8(), 0755);
    // The folder is writable again by here, which the ScratchFolder destructor needs to delete its
    // contents.
    EXPECT_EQ (file.loadFileAsString(), "old");
    EXPECT_EQ (s.names(), juce::StringArray ({ "a.xml" }));
}

// The reason a read gives nothing, as the render tool shows it.
TEST (UserFile, ReadSaysWhyNot)
{
    ScratchFolder s;
    s.dir.getChildFile ("big.xml").replaceWithData (std::string (2048, 'x').data(), 2048);
    s.dir.getChildFile ("folder").createDirectory();
    ASSERT_EQ (::mkfifo (s.dir.getChildFile ("fifo").getFullPathName().toRawUTF8(), 0600), 0);
    juce::File::createSymbolicLink (s.dir.getChildFile ("loop"), "loop", true);
    s.dir.getChildFile ("file").replaceWithText ("x");

    // Reasons are compared as exact strings. "file/below" passes through a regular file as if it
    // were a folder and is reported as missing. 2048 bytes against a 1024 cap gives "larger than 1
    // KiB".
    const struct { const char* name; const char* reason; } cases[] = {
        { "missing", "no such file" },
        { "file/below", "no such file" },
        { "folder", "it is a folder" },
        { "fifo", "it is not a regular file (a device, FIFO or socket)" },
        { "big.xml", "it is larger than 1 KiB" },
        { "loop", "too many levels of symbolic links" },
    };
    for (const auto& c : cases)
    {
        // Starts empty; read fills it only when it refuses.
        juce::String whyNot;
        EXPECT_FALSE (UserFile::read (s.dir.getChildFile (c.name), 1024, &whyNot).has_value()) << c.name;
        EXPECT_EQ (whyNot, juce::String (c.reason)) << c.name;
    }
}

// Written piece by piece: nothing shows at the destination until commit(),
// and an abandoned or short replacement leaves the old file and no leftover.
TEST (UserFile, ReplacementShowsOnlyWhenCommitted)
{
    ScratchFolder s;
    const auto file = s.dir.getChildFile ("out.wav");
    file.replaceWithText ("old");
    ::chmod (file.getFullPathName().toRawUTF8(), 0604);
    const auto path = file.getFullPathName().toStdString();

    {
        // This scope ends without commit, so the destructor is expected to discard the temporary
        // file and leave out.wav untouched.
        UserFile::Replacement abandoned (path);
        ASSERT_GE (abandoned.descriptor(), 0) << abandoned.error();
        ASSERT_EQ (::write (abandoned.descriptor(), "new", 3), 3);
        // Two names while writing: out.wav and the temporary file.
        EXPECT_EQ (s.names().size(), 2) << "the temporary file sits beside it";
    }
    EXPECT_EQ (file.loadFileAsString(), "old");
    EXPECT_EQ (s.names(), juce::StringArray ({ "out.wav" }));

    {
        UserFile::Replacement shortWrite (path);
        ASSERT_EQ (::write (shortWrite.descriptor(), "ne", 2), 2);
        // commit is told 3 bytes were meant but only 2 were written, so it refuses, and the end of
        // the scope removes the temporary file.
        EXPECT_FALSE (shortWrite.commit (3));
        EXPECT_EQ (shortWrite.error(), juce::String ("the disk took only part of it"));
    }
    EXPECT_EQ (file.loadFileAsString(), "old");
    EXPECT_EQ (s.names(), juce::StringArray ({ "out.wav" }));

    UserFile::Replacement whole (path);
    ASSERT_EQ (::write (whole.descriptor(), "new", 3), 3);
    EXPECT_TRUE (whole.commit (3)) << whole.error();
    EXPECT_EQ (file.loadFileAsString(), "new");
    // The 0604 mode set earlier survives the commit, so the new contents take the old file's
    // permissions.
    EXPECT_EQ (modeOf (file) & 07777, 0604u);
    EXPECT_EQ (s.names(), juce::StringArray ({ "out.wav" }));
}

// What a replacement refuses to stand in for, and why.
TEST (UserFile, ReplacementRefusals)
{
    ScratchFolder s;
    s.dir.getChildFile ("folder").createDirectory();
    s.dir.getChildFile ("file").replaceWithText ("x");
    ::mkfifo (s.dir.getChildFile ("fifo").getFullPathName().toRawUTF8(), 0600);
    juce::File::createSymbolicLink (s.dir.getChildFile ("loop"), "loop", true);
    const auto before = s.names();

    // Each refusal already shows at construction: a negative descriptor and a reason. commit(0)
    // still fails, and replace refuses the same path. "file/out" uses a regular file as a folder
    // and gets the same reason as a missing folder.
    const struct { const char* name; const char* reason; } cases[] = {
        { "folder", "it is a folder" },
        { "fifo", "it is not a regular file" },
        { "loop", "it is a link that leads nowhere (a loop)" },
        { "missing/out", "the folder does not exist" },
        { "file/out", "the folder does not exist" },
    };
    for (const auto& c : cases)
    {
        UserFile::Replacement r (s.dir.getChildFile (c.name).getFullPathName().toStdString());
        EXPECT_LT (r.descriptor(), 0) << c.name;
        EXPECT_EQ (r.error(), juce::String (c.reason)) << c.name;
        EXPECT_FALSE (r.commit (0)) << c.name;
        EXPECT_FALSE (UserFile::replace (s.dir.getChildFile (c.name), "x", 1)) << c.name;
    }
    // Nothing was created or removed, and the looping link itself is still in place.
    EXPECT_EQ (s.names(), before);
    EXPECT_TRUE (s.dir.getChildFile ("loop").isSymbolicLink());
}
