// kest-dump run as a user runs it: counter data files and notes files in
// both byte orders, the options, and malformed files, with exact standard
// output, standard error and exit status.

#include "kest-fixtures.h"
#include "version.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#ifndef KEST_DUMP_PATH
#error "KEST_DUMP_PATH must name the kest-dump program"
#endif

namespace {

using kest_fixture::run_result;
using kest_fixture::temp_dir;
using kest_fixture::writer;
namespace kf = kest_fixture;

// Each test puts its input files into dir with save or save_bytes, runs the real program with
// dump, and checks the output and exit status that come back. googletest builds a new fixture
// object for every test, so each one works with its own dir member.
class KestDump : public ::testing::Test
{
protected:
  // Run kest-dump in the temporary directory, so that file names in the
  // output are the relative names given.
  run_result dump (const std::vector<std::string> &args)
  {
    return kf::run_program (KEST_DUMP_PATH, args, dir.path (), 20, 1 << 20);
  }
  void save (const writer &w, const std::string &name)
  {
    // ASSERT_TRUE can stand only in a function that returns void. A failure leaves just this
    // helper: the test is marked as failed but carries on with its next statement.
    ASSERT_TRUE (w.save (dir.file (name)));
  }
  // Serves for content that is not a finished writer image: an empty file, plain text, or an image
  // cut off in the middle of a word.
  void save_bytes (const std::string &bytes, const std::string &name)
  {
    ASSERT_TRUE (kf::write_file (dir.file (name), bytes));
  }
  temp_dir dir;
};

// A small counter data file: summary, two functions (one a placeholder),
// counters of two kinds.
writer
sample_data (bool other_order)
{
  writer w (other_order);
  // The chain changes w itself, so its result can be dropped and w returned. The third count, 2^32
  // + 2, has bits in both 32-bit halves of its value. The empty TIME_PROFILER list gives a record
  // of length 0, as does the placeholder.
  w.data_header (12345).summary (2, 500).function (7, 0xabc, 0xdef)
    .counters (kf::ARCS, {1, -2, ((int64_t) 1 << 32) + 2})
    .counters (kf::TIME_PROFILER, {})
    .function_placeholder ().end ();
  return w;
}

// The lines after the stamp, the same for both byte orders. The columns are file name, tag in hex,
// length in 32-bit words, and description; counters are indented below their function. A count
// takes two words, so three arcs counts give length 6. The name d.ksda is part of the text, so a
// test using this must save under that name.
const char sample_data_out[]
  = "d.ksda:  a1000000:   2:OBJECT_SUMMARY runs=2, sum_max=500\n"
    "d.ksda:  01000000:   3:FUNCTION ident=7, lineno_checksum=0x00000abc, "
    "cfg_checksum=0x00000def\n"
    "d.ksda:    01a10000:   6:COUNTERS arcs 3 counts\n"
    "d.ksda:    01af0000:   0:COUNTERS time_profiler 0 counts\n"
    "d.ksda:  01000000:   0:FUNCTION placeholder\n";

TEST_F (KestDump, DataFileInEitherByteOrder)
{
  save (sample_data (false), "d.ksda");
  run_result r = dump ({"d.ksda"});
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.err, "");
  EXPECT_EQ (r.out, std::string ("d.ksda:data:magic `ksda':version `A95*'\n"
                                 "d.ksda:stamp 12345\n")
                    + sample_data_out);

  // The other byte order: the magic shows reversed, values are the same.
  save (sample_data (true), "d.ksda");
  r = dump ({"d.ksda"});
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.err, "");
  EXPECT_EQ (r.out, std::string ("d.ksda:data:magic `adsk':version `A95*'"
                                 " (swapped endianness)\n"
                                 "d.ksda:stamp 12345\n")
                    + sample_data_out);
}

TEST_F (KestDump, LongAndPositionsShowContentsAndWordPositions)
{
  // The swapped order matters for 64-bit counts: a dumper that swapped the bytes but mixed up the
  // two words of a count would print other values below.
  writer w (true);
  std::vector<int64_t> values;
  // Seventeen counts at eight to a row fill two rows and leave one count for a third. The last
  // three are then replaced by a value needing more than 32 bits and by both 64-bit extremes, to
  // check width and sign.
  for (int i = 0; i < 17; i++)
    values.push_back (i * 1000 - 3);
  values[16] = INT64_MIN;
  values[15] = INT64_MAX;
  values[14] = ((int64_t) 1 << 32) + 2;
  // The largest 32-bit sum_max has to print as 4294967295, not as -1.
  w.data_header (1).summary (1, 0xffffffff).function (1, 2, 3)
    .counters (kf::V_INDIR, values).end ();
  save (w, "l.ksda");

  // Positions count 32-bit words from the start of the file. Magic, version and stamp take words 0
  // to 2, so the summary is at 3. Its tag, length and two values lead to 7, and the function's
  // five words to 12. The counts start at 14, after the tag and length of their record, and each
  // row of eight takes 16 words, hence 30 and 46.
  run_result r = dump ({"-l", "-p", "l.ksda"});
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.err, "");
  EXPECT_EQ (r.out,
             "l.ksda:data:magic `adsk':version `A95*' (swapped endianness)\n"
             "l.ksda:stamp 1\n"
             "l.ksda:    3:  a1000000:   2:OBJECT_SUMMARY runs=1, sum_max=4294967295\n"
             "l.ksda:    7:  01000000:   3:FUNCTION ident=1, "
             "lineno_checksum=0x00000002, cfg_checksum=0x00000003\n"
             "l.ksda:   12:    01a90000:  34:COUNTERS indirect_call 17 counts\n"
             "l.ksda:   14:                   0: -3 997 1997 2997 3997 4997 5997 6997 \n"
             "l.ksda:   30:                   8: 7997 8997 9997 10997 11997 12997 "
             "4294967298 9223372036854775807 \n"
             "l.ksda:   46:                  16: -9223372036854775808 \n");

  // "-l" alone: the same lines without positions.
  r = dump ({"-l", "l.ksda"});
  EXPECT_EQ (r.status, 0);
  EXPECT_NE (r.out.find ("l.ksda:                  16: -9223372036854775808 \n"),
             std::string::npos)
    << r.out;
}

// A notes file: the compilation directory, the function's name, source
// and range, blocks, arcs with their flags and lines with file names.
TEST_F (KestDump, NotesFileRecords)
{
  // The values after the name "main" are the artificial flag, the source file, then start line,
  // start column, end line and end column. In lines, a number is a line and a string switches to
  // another file. Block 1 begins with lines before any file is named, and block 2 ends with a file
  // that has no lines. The second function has null strings, which must print as NULL.
  writer w;
  w.notes_header (77, "/src/dir", 1)
    .notes_function (3, 0x11, 0x22, "main", 1, "a.c", 1, 2, 10, 1)
    .blocks (4)
    .arcs (0, {{1, kf::ARC_ON_TREE | kf::ARC_FALLTHROUGH}, {2, 0}, {3, 0x8},
               {1, kf::ARC_FAKE}, {2, 0x7}})
    .lines (1, {10, 11, "b.h", 3, 4})
    .lines (2, {"a.c", 7, "b.c"})
    .notes_function (4, 0, 0, nullptr, 0, nullptr, 0, 0, 0, 0)
    .end ();
  save (w, "n.ksno");

  // An ARCS record holds a block number and then two words per arc, so length 11 means (11 - 1) /
  // 2 = 5 arcs.
  run_result r = dump ({"n.ksno"});
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.err, "");
  EXPECT_EQ (r.out,
             "n.ksno:note:magic `ksno':version `A95*'\n"
             "n.ksno:stamp 77\n"
             "n.ksno:cwd: /src/dir\n"
             "n.ksno:  01000000:  13:FUNCTION ident=3, lineno_checksum=0x00000011, "
             "cfg_checksum=0x00000022, `main' a.c:1:2-10:1, artificial\n"
             "n.ksno:    01410000:   1:BLOCKS 4 blocks\n"
             "n.ksno:    01430000:  11:ARCS 5 arcs\n"
             "n.ksno:    01450000:  10:LINES\n"
             "n.ksno:    01450000:  10:LINES\n"
             "n.ksno:  01000000:  10:FUNCTION ident=4, lineno_checksum=0x00000000, "
             "cfg_checksum=0x00000000, `NULL' NULL:0:0-0:0\n");

  // The directory string takes a size word and three words of text, padding included, and one more
  // word follows for the flag, so the first record is at 8 instead of 3. Arc rows hold four arcs,
  // so the fifth starts a new row at 29 + 4 * 2 = 37. Flag bits 1, 2 and 4 have names; 0x8 shows
  // only in the hex value. A file name starts a new row in LINES, placed at the zero word that
  // introduces the name.
  r = dump ({"-l", "-p", "n.ksno"});
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.err, "");
  EXPECT_EQ (r.out,
             "n.ksno:note:magic `ksno':version `A95*'\n"
             "n.ksno:stamp 77\n"
             "n.ksno:cwd: /src/dir\n"
             "n.ksno:    8:  01000000:  13:FUNCTION ident=3, lineno_checksum=0x00000011, "
             "cfg_checksum=0x00000022, `main' a.c:1:2-10:1, artificial\n"
             "n.ksno:   23:    01410000:   1:BLOCKS 4 blocks\n"
             "n.ksno:   26:    01430000:  11:ARCS 5 arcs\n"
             "n.ksno:   29:                  block 0: 1:0005(tree,fall) 2:0000 "
             "3:0008 1:0002(fake)\n"
             "n.ksno:   37:                  block 0: 2:0007(tree,fake,fall)\n"
             "n.ksno:   39:    01450000:  10:LINES\n"
             "n.ksno:   42:                  block 1:10, 11\n"
             "n.ksno:   44:                  block 1:`b.h':3, 4\n"
             "n.ksno:   51:    01450000:  10:LINES\n"
             "n.ksno:   54:                  block 2:`a.c':7\n"
             "n.ksno:   58:                  block 2:`b.c'\n"
             "n.ksno:   63:  01000000:  10:FUNCTION ident=4, lineno_checksum=0x00000000, "
             "cfg_checksum=0x00000000, `NULL' NULL:0:0-0:0\n");
}

TEST_F (KestDump, NotesHeaderWithoutDirectoryOrUnexecutedBlocks)
{
  writer w (true);
  // The blocks have no function before them. As the first record of the file they draw no nesting
  // complaint, unlike counters that follow a summary in the malformed cases below.
  w.notes_header (5, nullptr, 0).blocks (2).end ();
  save (w, "n.ksno");
  run_result r = dump ({"n.ksno"});
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.out,
             "n.ksno:note:magic `onsk':version `A95*' (swapped endianness)\n"
             "n.ksno:stamp 5\n"
             "n.ksno:cwd: NULL\n"
             "n.ksno: has_unexecuted_block is not supported\n"
             "n.ksno:    01410000:   1:BLOCKS 2 blocks\n");
}

// Help and version texts are printed where their options stand, and the
// files named are still dumped.
TEST_F (KestDump, HelpAndVersionGoOnToTheFiles)
{
  save (writer ().data_header (1).end (), "a.ksda");
  // The variable parts come from version.h, so the expected texts follow the values this test is
  // built with.
  const std::string usage
    = std::string ("Usage: kest-dump [OPTION] ... kestfiles\n"
                   "Print coverage file contents\n"
                   "  -h, --help           Print this help\n"
                   "  -l, --long           Dump record contents too\n"
                   "  -p, --positions      Dump record positions\n"
                   "  -v, --version        Print version number\n"
                   "\nFor bug reporting instructions, please see:\n")
      + bug_report_url + ".\n";
  const std::string version = std::string ("kest-dump ") + pkgversion_string
                              + version_string + "\n" + version_copyright_notice
                              + version_license_notice;
  const std::string file = "a.ksda:data:magic `ksda':version `A95*'\n"
                           "a.ksda:stamp 1\n";

  // Options are handled before files wherever they stand, so "a.ksda -v -h" prints both texts
  // first. Among themselves they keep their order, also when joined as in "-hv".
  struct
  {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
    {{"-h", "a.ksda"}, usage + file},
    {{"--help", "a.ksda"}, usage + file},
    {{"-v", "a.ksda"}, version + file},
    {{"--version", "a.ksda"}, version + file},
    {{"a.ksda", "-v", "-h"}, version + usage + file},
    {{"-hv"}, usage + version},
  };
  for (auto &c : cases)
    {
      run_result r = dump (c.args);
      EXPECT_EQ (r.status, 0) << c.args[0];
      EXPECT_EQ (r.err, "") << c.args[0];
      EXPECT_EQ (r.out, c.out) << c.args[0];
    }
  // The expected version text is built from this same constant, so an empty one would go unnoticed
  // in the comparisons above.
  EXPECT_NE (std::string (pkgversion_string), "");
}

// An unrecognised option is reported and the files are still dumped, but
// the run ends with status 1.
TEST_F (KestDump, UnknownOptionsAreReportedAndTheFilesStillDumped)
{
  save (writer ().data_header (1).end (), "a.ksda");
  const std::string file = "a.ksda:data:magic `ksda':version `A95*'\n"
                           "a.ksda:stamp 1\n";
  // getopt_long starts its own messages with the program name as it was invoked, which here is the
  // full path.
  const std::string prog = KEST_DUMP_PATH;
  // "-w" gets past getopt_long without a message and is rejected only by the program, under its
  // own letter. For "-x" and "--nope" getopt_long complains first and returns `?', so two messages
  // appear and the second names `?'. "-wlx" shows that parsing continues after a bad letter.
  struct
  {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
    {{"-w", "a.ksda"}, "unknown flag `w'\n"},
    {{"-x", "a.ksda"}, prog + ": invalid option -- 'x'\nunknown flag `?'\n"},
    {{"--nope", "a.ksda"},
     prog + ": unrecognized option '--nope'\nunknown flag `?'\n"},
    {{"-wlx", "a.ksda"},
     "unknown flag `w'\n" + prog + ": invalid option -- 'x'\nunknown flag `?'\n"},
  };
  for (auto &c : cases)
    {
      run_result r = dump (c.args);
      EXPECT_EQ (r.status, 1) << c.args[0];
      EXPECT_EQ (r.err, c.err) << c.args[0];
      EXPECT_EQ (r.out, file) << c.args[0];
    }
}

TEST_F (KestDump, UnreadableAndForeignFilesAreSkipped)
{
  save (writer ().data_header (1).end (), "a.ksda");
  // Files too short to hold a magic word: no bytes, and three of the four needed.
  save_bytes ("", "empty");
  save_bytes ("abc", "three");
  save_bytes ("not a counter file at all\n", "text");
  // A complete header whose magic is off by one, so nothing but the magic can be the reason for
  // turning it down.
  save (writer ().header (kf::DATA_MAGIC + 1, 0).end (), "near");
  // The good file stands between bad ones, to show that a failure neither stops the run nor
  // affects the file after it.
  run_result r = dump ({"missing.ksda", "empty", "a.ksda", "three", "text",
                        "near", "."});
  EXPECT_EQ (r.status, 1);
  // A directory opens, but reading it fails: no magic.
  EXPECT_EQ (r.err, "missing.ksda:cannot open\n");
  // Only a file that cannot be opened is reported on standard error; the "not a kest file" lines
  // belong to standard output, in command line order.
  EXPECT_EQ (r.out,
             "empty:not a kest file\n"
             "a.ksda:data:magic `ksda':version `A95*'\n"
             "a.ksda:stamp 1\n"
             "three:not a kest file\n"
             "text:not a kest file\n"
             "near:not a kest file\n"
             ".:not a kest file\n");
}

// The exit status says whether every file named was dumped: 1 when one
// could not be opened or was no counter data or notes file, or when an
// option was not recognised; the other files are dumped all the same.
// Complaints about records inside a file, another version and notes files
// do not count as failures.
TEST_F (KestDump, ExitStatusSaysWhetherEveryFileWasDumped)
{
  save (writer ().data_header (1).end (), "a.ksda");
  save (writer ().notes_header (2, "/d", 1).blocks (3).end (), "n.ksno");
  // The version word holds one character per byte, highest first, so 0x4139342a reads `A94*'.
  save (writer ().data_header (3, 0x4139342a).end (), "old.ksda");
  // The record claims two words, but a BLOCKS record is read as one count. The number in the
  // mismatch message is in words: 2 claimed less 1 read leaves 1.
  save (writer ().data_header (4).tag_length (kf::TAG_BLOCKS, 2).word (5)
          .end (),
        "short.ksda");
  save_bytes ("text\n", "text");
  const std::string a = "a.ksda:data:magic `ksda':version `A95*'\n"
                        "a.ksda:stamp 1\n";
  const std::string n = "n.ksno:note:magic `ksno':version `A95*'\n"
                        "n.ksno:stamp 2\n"
                        "n.ksno:cwd: /d\n"
                        "n.ksno:    01410000:   1:BLOCKS 3 blocks\n";
  const std::string old = "old.ksda:data:magic `ksda':version `A94*'\n"
                          "old.ksda:warning:current version is `A95*'\n"
                          "old.ksda:stamp 3\n";
  const std::string shrt = "short.ksda:data:magic `ksda':version `A95*'\n"
                           "short.ksda:stamp 4\n"
                           "short.ksda:    01410000:   2:BLOCKS 5 blocks\n"
                           "short.ksda:record size mismatch 1 bytes unread\n";
  const std::string prog = KEST_DUMP_PATH;
  // The rows without files expect silence and status 0. A failing name is tried both before and
  // after a good one, so a later success must not reset the status.
  struct
  {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
    {{}, 0, "", ""},
    {{"-l"}, 0, "", ""},
    {{"a.ksda"}, 0, a, ""},
    {{"n.ksno", "a.ksda"}, 0, n + a, ""},
    {{"old.ksda"}, 0, old, ""},
    {{"-l", "short.ksda"}, 0, shrt, ""},
    {{"missing"}, 1, "", "missing:cannot open\n"},
    {{"missing", "a.ksda"}, 1, a, "missing:cannot open\n"},
    {{"a.ksda", "missing"}, 1, a, "missing:cannot open\n"},
    {{"text"}, 1, "text:not a kest file\n", ""},
    {{"text", "a.ksda", "n.ksno"}, 1, "text:not a kest file\n" + a + n, ""},
    {{"a.ksda", "."}, 1, a + ".:not a kest file\n", ""},
    {{"-w"}, 1, "", "unknown flag `w'\n"},
    {{"-x"}, 1, "", prog + ": invalid option -- 'x'\nunknown flag `?'\n"},
    {{"a.ksda", "--long=1"}, 1, a,
     prog + ": option '--long' doesn't allow an argument\nunknown flag `?'\n"},
  };
  for (auto &c : cases)
    {
      // The whole command line serves as the trace, because args may be empty and args[0] would
      // then not exist.
      std::string what;
      for (const std::string &arg : c.args)
        what += " " + arg;
      SCOPED_TRACE ("kest-dump" + what);
      run_result r = dump (c.args);
      EXPECT_EQ (r.status, c.status);
      EXPECT_EQ (r.out, c.out);
      EXPECT_EQ (r.err, c.err);
    }
}

// Output that cannot be written is lost: reported once, status 1.  Small
// dumps fail only at the final flush, large ones already on the way.
TEST_F (KestDump, LostStandardOutputIsAnError)
{
  // Writes to /dev/full fail with ENOSPC. Systems without this device cannot run the test.
  if (access ("/dev/full", W_OK) != 0)
    GTEST_SKIP () << "no /dev/full";
  save (sample_data (false), "d.ksda");
  writer big;
  big.data_header (1).summary (1, 1);
  // With "-l" each round adds three lines of output, a function, its counters header and one row
  // of counts, so about 1200 in all.
  for (int i = 0; i < 400; i++)
    big.function (i, i, i).counters (kf::ARCS, {1, 2, 3, 4});
  save (big.end (), "big.ksda");
  // This message starts with the bare program name, unlike those of getopt_long, which carry the
  // path.
  const std::string lost = "kest-dump: error writing to standard output: "
                           + std::string (strerror (ENOSPC)) + "\n";
  // The second row has another file after the large one: output is still attempted after the first
  // failure, yet the error must appear once.
  for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{"-l", "d.ksda"},
                                               {"-l", "-p", "big.ksda", "d.ksda"},
                                               {"-h"}})
    {
      SCOPED_TRACE (args.back ());
      // The shell takes the argument after the script as $0 and the rest as $@, so names need no
      // quoting here. Only standard output is redirected, which leaves standard error to be
      // captured, and exec makes the exit status that of kest-dump itself.
      std::vector<std::string> sh_args = {"-c", "exec \"$0\" \"$@\" >/dev/full",
                                          KEST_DUMP_PATH};
      sh_args.insert (sh_args.end (), args.begin (), args.end ());
      run_result r = kf::run_program ("/bin/sh", sh_args, dir.path (), 20);
      EXPECT_EQ (r.status, 1);
      EXPECT_EQ (r.err, lost);
    }
  // The same dump to a working output ends with 0.
  EXPECT_EQ (dump ({"-l", "d.ksda"}).status, 0);
}

TEST_F (KestDump, OtherVersionIsWarnedAboutAndStillDumped)
{
  save (writer ().data_header (9, 0x4139342a).summary (1, 2).end (), "old.ksda");
  run_result r = dump ({"old.ksda"});
  EXPECT_EQ (r.status, 0);
  // The warning is part of standard output and comes before the stamp; the records are then read
  // as usual.
  EXPECT_EQ (r.out,
             "old.ksda:data:magic `ksda':version `A94*'\n"
             "old.ksda:warning:current version is `A95*'\n"
             "old.ksda:stamp 9\n"
             "old.ksda:  a1000000:   2:OBJECT_SUMMARY runs=1, sum_max=2\n");
}

// Malformed files: each gets its messages, output bounded by its data,
// and the next file on the command line is still dumped.
TEST_F (KestDump, MalformedFilesEndCleanlyAndTheNextFileIsDumped)
{
  save (writer ().data_header (1).end (), "good.ksda");
  const std::string good = "good.ksda:data:magic `ksda':version `A95*'\n"
                           "good.ksda:stamp 1\n";
  // The tag for records built by hand with tag_length, where the stated length is meant to differ
  // from the data. It prints as 01a10000.
  const uint32_t counters0 = kf::counter_tag (kf::ARCS);

  // Reading past the end yields zeros and null strings. After each record the dumper goes to the
  // record's start plus its length, whatever the printer read. In "printer reads less and more",
  // BLOCKS leaves two of three words, which are skipped. FUNCTION has length 1 but three words are
  // read, so its checksums are the next record's tag 0xa1000000 and length 2; the dumper then
  // steps back two words and still prints that summary.
  struct
  {
    const char *what;
    // Lengths may be far larger than the data: 0xfffffffe words make 2147483647 counts in the
    // header line, but no row is printed for counts that are absent. Half a pair is dropped too:
    // in "counters cut short" the lone word 7 is read, which leaves 8 - 4 = 4 words, but only 5
    // and 6 are shown.
    writer w;
    // The cut need not fall on a word: 10 bytes leave magic, version and half a stamp, which reads
    // as 0. With 24 bytes the summary keeps its runs but not its sum_max. The value must not
    // exceed the image size, since resize would then add zero bytes.
    size_t truncate;  // bytes kept; 0 keeps all
    // What is expected for the malformed file alone; the loop appends the lines of the good file.
    // Complaints about records are included, as they go to standard output.
    std::string out;
  } cases[] = {
    {"magic only",
     writer ().word (kf::DATA_MAGIC), 0,
     "b:data:magic `ksda':version `'\n"
     "b:warning:current version is `A95*'\n"
     "b:stamp 0\n"},

    {"end inside the stamp",
     writer ().data_header (0x01020304), 10,
     "b:data:magic `ksda':version `A95*'\n"
     "b:stamp 0\n"},

    {"no end tag",
     writer ().data_header (1).summary (3, 4), 0,
     "b:data:magic `ksda':version `A95*'\n"
     "b:stamp 1\n"
     "b:  a1000000:   2:OBJECT_SUMMARY runs=3, sum_max=4\n"},

    {"end inside a record",
     writer ().data_header (1).summary (3, 4), 24,
     "b:data:magic `ksda':version `A95*'\n"
     "b:stamp 1\n"
     "b:  a1000000:   2:OBJECT_SUMMARY runs=3, sum_max=0\n"
     "b:record size mismatch 1 bytes unread\n"},

    {"end after a tag",
     writer ().data_header (1).word (kf::TAG_FUNCTION), 0,
     "b:data:magic `ksda':version `A95*'\n"
     "b:stamp 1\n"
     "b:  01000000:   0:FUNCTION placeholder\n"},

    // Five words in all: the counters' length runs far past the end.
    {"20 bytes",
     writer ().data_header (1).tag_length (counters0, 0xfffffffe), 0,
     "b:data:magic `ksda':version `A95*'\n"
     "b:stamp 1\n"
     "b:    01a10000:4294967294:COUNTERS arcs 2147483647 counts\n"
     "b:record size mismatch 4294967294 bytes unread\n"},

    {"counters cut short",
     writer ().data_header (1).tag_length (counters0, 8).counter (5).counter (6)
       .word (7),
     0,
     "b:data:magic `ksda':version `A95*'\n"
     "b:stamp 1\n"
     "b:    01a10000:   8:COUNTERS arcs 4 counts\n"
     "b:                   0: 5 6 \n"
     "b:record size mismatch 4 bytes unread\n"},

    // Base 5 plus 2^32 - 2 is 3 again in 32 bits: the record's own tag.
    {"length wrapping onto the record",
     writer ().data_header (1).tag_length (kf::TAG_FUNCTION, 0xfffffffe)
       .words ({1, 2, 3}).end (),
     0,
     "b:data:magic `ksda':version `A95*'\n"
     "b:stamp 1\n"
     "b:  01000000:4294967294:FUNCTION ident=1, lineno_checksum=0x00000002, "
     "cfg_checksum=0x00000003, `NULL' NULL:0:0-0:0\n"
     "b:record size mismatch 4294967290 bytes unread\n"},

    {"length 2^32 - 1 then more records",
     writer ().data_header (1).tag_length (kf::TAG_BLOCKS, 0xffffffff).word (3)
       .summary (1, 1),
     0,
     "b:data:magic `ksda':version `A95*'\n"
     "b:stamp 1\n"
     "b:    01410000:4294967295:BLOCKS 3 blocks\n"
     "b:record size mismatch 4294967294 bytes unread\n"},

    {"invalid and badly nested tags",
     writer ().data_header (1).summary (1, 1).counters (kf::ARCS, {1})
       .tag_length (0x01a10010, 1).word (9).tag_length (0x05000000, 0)
       .function (1, 2, 3).tag_length (0x01a10100, 0).end (),
     0,
     "b:data:magic `ksda':version `A95*'\n"
     "b:stamp 1\n"
     "b:  a1000000:   2:OBJECT_SUMMARY runs=1, sum_max=1\n"
     "b:tag `01a10000' is incorrectly nested\n"
     "b:    01a10000:   2:COUNTERS arcs 1 counts\n"
     "b:                   0: 1 \n"
     "b:tag `01a10010' is invalid\n"
     "b:tag `01a10010' is incorrectly nested\n"
     "b:    01a10010:   1:UNKNOWN\n"
     "b:  05000000:   0:UNKNOWN\n"
     "b:  01000000:   3:FUNCTION ident=1, lineno_checksum=0x00000002, "
     "cfg_checksum=0x00000003\n"
     "b:tag `01a10100' is incorrectly nested\n"
     "b:    01a10100:   0:UNKNOWN\n"},

    {"printer reads less and more than the length",
     writer ().data_header (1).tag_length (kf::TAG_BLOCKS, 3).words ({4, 5, 6})
       .tag_length (kf::TAG_FUNCTION, 1).word (8).summary (2, 3).end (),
     0,
     "b:data:magic `ksda':version `A95*'\n"
     "b:stamp 1\n"
     "b:    01410000:   3:BLOCKS 4 blocks\n"
     "b:record size mismatch 2 bytes unread\n"
     "b:  01000000:   1:FUNCTION ident=8, lineno_checksum=0xa1000000, "
     "cfg_checksum=0x00000002\n"
     "b:record size mismatch 2 bytes overread\n"
     "b:  a1000000:   2:OBJECT_SUMMARY runs=2, sum_max=3\n"},

    {"arcs of length 0 and unnamed flags",
     writer ().data_header (1).tag_length (kf::TAG_ARCS, 0)
       .arcs (6, {{1, 0x10}, {2, 0x18}}).end (),
     0,
     "b:data:magic `ksda':version `A95*'\n"
     "b:stamp 1\n"
     "b:    01430000:   0:ARCS 0 arcs\n"
     "b:record size mismatch 1 bytes overread\n"
     "b:    01430000:   5:ARCS 2 arcs\n"
     "b:                  block 6: 1:0010 2:0018\n"},

    {"arcs and lines cut short",
     writer ().notes_header (1, "d").tag_length (kf::TAG_ARCS, 9)
       .words ({1, 2, 1}).word (3),
     0,
     "b:note:magic `ksno':version `A95*'\n"
     "b:stamp 1\n"
     "b:cwd: d\n"
     "b:    01430000:   9:ARCS 4 arcs\n"
     "b:                  block 1: 2:0001(tree)\n"
     "b:record size mismatch 5 bytes unread\n"},

    {"lines without their end entry",
     writer ().notes_header (1, "d").tag_length (kf::TAG_LINES, 20)
       .words ({1, 5, 0}).string ("f.c").word (6),
     0,
     "b:note:magic `ksno':version `A95*'\n"
     "b:stamp 1\n"
     "b:cwd: d\n"
     "b:    01450000:  20:LINES\n"
     "b:                  block 1:5\n"
     "b:                  block 1:`f.c':6\n"
     "b:record size mismatch 14 bytes unread\n"},

    {"strings without a terminator",
     writer ().notes_header (1, nullptr).begin (kf::TAG_FUNCTION)
       .words ({1, 2, 3}).string_raw (1, "main").word (1)
       .string_raw (2, "abcdefgh").words ({1, 2, 3, 4}).end_record ()
       .blocks (1).end (),
     0,
     "b:note:magic `ksno':version `A95*'\n"
     "b:stamp 1\n"
     "b:cwd: NULL\n"
     "b:  01000000:  13:FUNCTION ident=1, lineno_checksum=0x00000002, "
     "cfg_checksum=0x00000003, `main' abcdefgh:1:2-3:4, artificial\n"
     "b:    01410000:   1:BLOCKS 1 blocks\n"},

    {"huge string sizes",
     writer ().notes_header (1, "d").begin (kf::TAG_FUNCTION)
       .words ({1, 2, 3}).word (0xffffffff).words ({0, 0, 0}).end_record ()
       .end (),
     0,
     "b:note:magic `ksno':version `A95*'\n"
     "b:stamp 1\n"
     "b:cwd: d\n"
     "b:  01000000:   7:FUNCTION ident=1, lineno_checksum=0x00000002, "
     "cfg_checksum=0x00000003, `NULL' NULL:0:0-0:0\n"
     "b:record size mismatch 3 bytes unread\n"},

    {"huge directory string",
     writer ().header (kf::NOTE_MAGIC, 1).word (0x80000000).word (1).blocks (2),
     0,
     "b:note:magic `ksno':version `A95*'\n"
     "b:stamp 1\n"
     "b:cwd: NULL\n"
     "b: has_unexecuted_block is not supported\n"},
  };
  for (auto &c : cases)
    {
      // The bytes are taken from the writer instead of using save, so that they can be shortened
      // first.
      std::string bytes = c.w.image ();
      if (c.truncate)
        bytes.resize (c.truncate);
      save_bytes (bytes, "b");
      // "-l" makes the printers go through the record contents, where wrong lengths matter most.
      // An endless loop or a crash on "b" would keep the lines of good.ksda from appearing.
      run_result r = dump ({"-l", "b", "good.ksda"});
      // Damage inside a file with a valid magic does not count as a failure, so every case expects
      // 0.
      EXPECT_EQ (r.status, 0) << c.what;
      EXPECT_EQ (r.err, "") << c.what;
      EXPECT_EQ (r.out, c.out + good) << c.what;
    }
}

} // namespace
