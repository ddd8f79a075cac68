// The hosts-file rewrite: the text rules as one table, then the real hosts file of the prefix.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "common/Handles.h"
#include "installer/HostsFile.h"
#include "tests/pipeline/PipelineFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

// What the test deployment appends, written out by hand.
const std::wstring Block =
    L"# Vorlen client\r\n"
    L"203.0.113.10 api.vorlen.example\r\n"
    L"203.0.113.10 logging.vorlen.example\r\n"
    L"203.0.113.10 clientsettings.vorlen.example\r\n"
    L"203.0.113.10 versioncompatibility.vorlen.example\r\n"
    L"203.0.113.10 data.vorlen.example\r\n"
    L"203.0.113.10 clientsettingscdn.vorlen.example\r\n"
    L"203.0.113.10 ephemeralcounters.vorlen.example\r\n"
    L"203.0.113.10 metrics.vorlen.example\r\n"
    L"203.0.113.10 gamejoin.vorlen.example\r\n"
    L"203.0.113.10 auth.vorlen.example\r\n";

// A hosts file as found on a real machine: comments, other programs' entries, an earlier
// block (with an older server address), CR LF and LF mixed, no final line break.
const std::string RealWorldHosts =
    "# Copyright (c) 1993-2009 Microsoft Corp.\r\n"
    "#\r\n"
    "# This is a sample HOSTS file used by Microsoft TCP/IP for Windows.\r\n"
    "\r\n"
    "#\t127.0.0.1       localhost\r\n"
    "#\t::1             localhost\n"
    "127.0.0.1 license.example.com activate.example.com # added by SomeTool\n"
    "# Vorlen client\r\n"
    "198.51.100.7 api.vorlen.example\r\n"
    "198.51.100.7 auth.vorlen.example\r\n"
    "10.1.2.3\tbuildserver\r\n"
    "0.0.0.0 ads.example.net";
// The kept lines of RealWorldHosts: the earlier block's marker and its two entry lines are gone,
// LF endings became CR LF, and the last line gained a break.
const std::wstring RealWorldKept =
    L"# Copyright (c) 1993-2009 Microsoft Corp.\r\n"
    L"#\r\n"
    L"# This is a sample HOSTS file used by Microsoft TCP/IP for Windows.\r\n"
    L"\r\n"
    L"#\t127.0.0.1       localhost\r\n"
    L"#\t::1             localhost\r\n"
    L"127.0.0.1 license.example.com activate.example.com # added by SomeTool\r\n"
    L"10.1.2.3\tbuildserver\r\n"
    L"0.0.0.0 ads.example.net\r\n";

// Near misses of an earlier run's entry line: each must stay.
const std::wstring LookAlikeEntries =
    L"203.0.113.10 api.vorlen.example other.example\r\n"  // several hosts
    L"203.0.113.10  api.vorlen.example\r\n"
    L"203.0.113.10 api.vorlen.example # mine\r\n"
    L"203.0.113.10 api.vorlen.example \r\n"
    L"203.0.113.10\tapi.vorlen.example\r\n"
    L"203.0.113.10 API.vorlen.example\r\n"
    L"::1 api.vorlen.example\r\n"
    L"1.2.3 api.vorlen.example\r\n"
    L"256.1.1.1 api.vorlen.example\r\n"
    L"127.0.0.1 www.vorlen.example\r\n"
    L" 203.0.113.10 api.vorlen.example\r\n";

// Each case gives the old text and the lines that must stay. Every result must end with exactly
// one block, so an earlier block never survives next to the new one.
TEST(HostsRewrite, KeepsEveryOtherLineAndAppendsOneBlock)
{
    struct Case {
        const char* what;
        std::wstring oldText;
        std::wstring keptLines;  // the new text is these, then the block
    };
    // A line ends at LF, and only one CR before it is taken off, so "a\r\r\nb" keeps "a\r" as its
    // first line and a lone CR stays part of its line. The marker must match in case and spacing.
    // The stale fragment is matched as written anywhere in a line, so the capitalised "LegacyHost"
    // line stays.
    const Case cases[] = {
        {"empty file", L"", L""},
        {"CR LF lines", L"a\r\nb\r\n", L"a\r\nb\r\n"},
        {"LF lines get CR LF", L"a\nb\n", L"a\r\nb\r\n"},
        {"last line without a break", L"a\r\nb", L"a\r\nb\r\n"},
        {"a single LF is one empty line", L"\n", L"\r\n"},
        {"empty and blank lines stay", L"a\n\n  \r\nb\n", L"a\r\n\r\n  \r\nb\r\n"},
        {"only one CR is taken off", L"a\r\r\nb", L"a\r\r\nb\r\n"},
        {"a CR inside a line stays", L"a\rb\r\n", L"a\rb\r\n"},
        {"marker anywhere drops the line", L"x # Vorlen client y\r\nkeep\r\n# Vorlen client", L"keep\r\n"},
        {"marker in other case or spacing stays", L"# vorlen client\r\n#  Vorlen client\r\n",
         L"# vorlen client\r\n#  Vorlen client\r\n"},
        {"stale fragment anywhere drops the line",
         L"1.2.3.4 legacyhost\r\n1.2.3.4 a.legacyhost.net\r\n# via legacyhost mirror\r\n1.2.3.4 x.LegacyHost.net\r\n",
         L"1.2.3.4 x.LegacyHost.net\r\n"},
        {"earlier entry lines go, whatever their address",
         L"203.0.113.10 api.vorlen.example\r\n10.0.0.1 auth.vorlen.example\n255.255.255.255 data.vorlen.example\r\n",
         L""},
        {"lines that only look like earlier entries stay", LookAlikeEntries, LookAlikeEntries},
        {"byte-order mark stays with its kept line", L"\uFEFF# hosts\r\n", L"\uFEFF# hosts\r\n"},
        {"byte-order mark goes with its dropped line", L"\uFEFF# Vorlen client\r\nx\r\n", L"x\r\n"},
        {"a file of only the mark", L"\uFEFF", L"\uFEFF\r\n"},
        {"a real-world file", test::FromUtf8(RealWorldHosts), RealWorldKept},
    };
    // An entry line is dropped only when it is a valid dotted IPv4 address, one space and one of
    // the block's host names, exact in case, with nothing before or after. Each look-alike breaks
    // one of these rules and stays. A byte-order mark belongs to the first line and shares its
    // fate.
    for (const Case& c : cases) {
        EXPECT_EQ(RewriteHostsText(c.oldText), c.keptLines + Block) << c.what;
    }
}

// The text as UTF-16 bytes behind their byte-order mark.
std::string Utf16Bytes(const std::wstring& text, bool littleEndian)
{
    // The little-endian mark is FF FE and the big-endian one FE FF. Each 16-bit unit then goes out
    // in that byte order, so a character beyond U+FFFF, held as a surrogate pair in Windows'
    // 16-bit wchar_t, becomes four bytes.
    std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (const wchar_t c : text) {
        const char low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8);
        bytes += littleEndian ? low : high;
        bytes += littleEndian ? high : low;
    }
    return bytes;
}

TEST(HostsRewrite, DecodesUtf16ElseUtf8ElseTheAnsiCodePage)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::wstring text;
    };
    // UTF-16 is chosen only for its mark with an even byte count. Otherwise UTF-8 is used if every
    // byte is valid, and otherwise code page 1252 for the whole text, so one stray byte also turns
    // the valid pair before it into two 1252 characters. A UTF-8 mark is kept as U+FEFF, while a
    // UTF-16 mark is dropped.
    const Case cases[] = {
        {"no bytes", "", L""},
        {"UTF-8", "caf\xC3\xA9\r\n", L"caf\u00E9\r\n"},
        {"UTF-8 with its mark", "\xEF\xBB\xBFx", L"\uFEFFx"},
        {"code page 1252", "# caf\xE9 \x80\r\n", L"# caf\u00E9 \u20AC\r\n"},
        {"mostly UTF-8 with one stray byte", "\xC3\xA9 \xE9", L"\u00C3\u00A9 \u00E9"},
        {"UTF-16 LE, the mark dropped", Utf16Bytes(L"# caf\u00E9 \u4E2D\U0001F600\r\n", true),
         L"# caf\u00E9 \u4E2D\U0001F600\r\n"},
        {"UTF-16 BE, the mark dropped", Utf16Bytes(L"# caf\u00E9 \u4E2D\r\n", false), L"# caf\u00E9 \u4E2D\r\n"},
        {"only the UTF-16 mark", "\xFF\xFE", L""},
        {"an odd byte count is no UTF-16", "\xFF\xFE" "A", L"\u00FF\u00FEA"},
    };
    // The code-page cases hold only where the ANSI code page is 1252, so the test stops anywhere
    // else.
    ASSERT_EQ(GetACP(), 1252u) << "the cases assume the prefix's ANSI code page";
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeHostsBytes(c.bytes), c.text) << c.what;
    }
}

TEST(HostsRead, MissingFileIsEmptyButAnUnreadableOrHugeOneFails)
{
    test::ScratchFolder scratch(test::CurrentTestName());
    // text starts non-empty, so the test sees that a missing file clears it.
    std::wstring text = L"left over";
    EXPECT_TRUE(ReadHostsText(scratch.path + L"\\missing", text));
    EXPECT_EQ(text, L"");
    // A missing folder on the path also counts as a missing file.
    EXPECT_TRUE(ReadHostsText(scratch.path + L"\\missing-folder\\hosts", text));

    const std::wstring held = scratch.path + L"\\held";
    ASSERT_TRUE(test::WriteFileBytes(held, "# mine\r\n"));
    {
        // Another program holds it and shares no read access.
        UniqueFile holder(CreateFileW(held.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(holder);
        EXPECT_FALSE(ReadHostsText(held, text));
    }
    EXPECT_FALSE(ReadHostsText(scratch.path, text)) << "a folder of that name cannot be read";

    // 2 GiB exceed what the decoding takes; a sparse file costs no disk.
    const std::wstring huge = scratch.path + L"\\huge";
    {
        UniqueFile file(CreateFileW(huge.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr));
        ASSERT_TRUE(file);
        LARGE_INTEGER size = {};
        // 0x80000000 bytes is 2 GiB, one past the largest signed 32-bit value. Moving the pointer
        // there and setting the end gives the file that size.
        size.QuadPart = 0x80000000LL;
        ASSERT_TRUE(SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN) && SetEndOfFile(file.get()));
    }
    // A file that large is refused.
    EXPECT_FALSE(ReadHostsText(huge, text));
}

class HostsFile : public testing::Test {
protected:
    // guard is declared first, so it is constructed before path is read and destroyed last.
    test::HostsFileGuard guard;
    const std::wstring path = HostsFilePath();
};

TEST_F(HostsFile, LiesBelowTheSystemDirectory)
{
    EXPECT_EQ(path, L"C:\\windows\\system32\\drivers\\etc\\hosts");
}

TEST_F(HostsFile, MissingFileGetsTheBlockAlone)
{
    // With no hosts file, the result is the block alone, written as UTF-8.
    test::DeleteTree(path);
    ASSERT_TRUE(RewriteHostsFile());
    EXPECT_EQ(test::ReadFileBytes(path), test::ToUtf8(Block));
}

TEST_F(HostsFile, RepeatedRunsLeaveTheFileAsTheFirstRunWroteIt)
{
    ASSERT_TRUE(test::WriteFileBytes(path, RealWorldHosts));
    // The first run drops the earlier block and appends the current one. Later runs find only
    // their own block, drop it and append it again, so the bytes never change.
    ASSERT_TRUE(RewriteHostsFile());
    const std::string first = test::ReadFileBytes(path);
    EXPECT_EQ(first, test::ToUtf8(RealWorldKept + Block));
    for (int run = 2; run <= 3; ++run) {
        ASSERT_TRUE(RewriteHostsFile());
        EXPECT_EQ(test::ReadFileBytes(path), first) << "run " << run;
    }
}

TEST_F(HostsFile, AnsiCommentsSurviveAsUtf8)
{
    // These bytes are not valid UTF-8, so they are read through code page 1252 and written back as
    // UTF-8.
    ASSERT_TRUE(test::WriteFileBytes(path, "# Caf\xE9 r\xE9seau\r\n127.0.0.1 printer\r\n"));
    ASSERT_TRUE(RewriteHostsFile());
    EXPECT_EQ(test::ReadFileBytes(path),
              "# Caf\xC3\xA9 r\xC3\xA9seau\r\n127.0.0.1 printer\r\n" + test::ToUtf8(Block));
}

TEST_F(HostsFile, AUtf16FileIsRewrittenAsUtf8)
{
    // As Notepad saves it as "Unicode": a comment, an entry with a non-ASCII comment and an
    // earlier run's block.
    const std::wstring mine = L"# hosts of the caf\u00E9 \u4E2D\r\n127.0.0.1 printer # B\u00FCro\r\n";
    // The UTF-16 file is read, its earlier block removed, and the rest written as UTF-8 without a
    // byte-order mark.
    ASSERT_TRUE(test::WriteFileBytes(
        path, Utf16Bytes(mine + L"# Vorlen client\r\n198.51.100.7 api.vorlen.example\r\n", true)));
    ASSERT_TRUE(RewriteHostsFile());
    EXPECT_EQ(test::ReadFileBytes(path), test::ToUtf8(mine + Block));
}

TEST_F(HostsFile, AHostsFileLeftUnderItsBackupNameIsPutBackAndKept)
{
    // A run killed inside the replace: the old file under its backup name, no hosts file.
    const std::string mine = "# mine\r\n127.0.0.1 printer\r\n";
    test::DeleteTree(path);
    // Only the backup-named copy exists. The run must take it as the current hosts file and remove
    // the backup name.
    ASSERT_TRUE(test::WriteFileBytes(path + L".vorlen-old", mine));
    ASSERT_TRUE(RewriteHostsFile());
    EXPECT_EQ(test::ReadFileBytes(path), mine + test::ToUtf8(Block));
    EXPECT_FALSE(test::FileExists(path + L".vorlen-old"));
}

TEST_F(HostsFile, UnreadableOrReadOnlyFileFailsAndStays)
{
    const std::string mine = "# mine\r\n127.0.0.1 printer\r\n";
    ASSERT_TRUE(test::WriteFileBytes(path, mine));
    {
        // Held with write access but no read sharing, the file cannot be read, so the rewrite
        // fails before changing it.
        UniqueFile holder(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(holder);
        EXPECT_FALSE(RewriteHostsFile()) << "held without read sharing";
    }
    EXPECT_EQ(test::ReadFileBytes(path), mine);

    // A read-only file fails too, and both its content and its read-only attribute are left as
    // they were.
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(RewriteHostsFile()) << "read-only";
    EXPECT_EQ(test::ReadFileBytes(path), mine);
    EXPECT_EQ(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY, DWORD{FILE_ATTRIBUTE_READONLY});
}

}  // namespace
