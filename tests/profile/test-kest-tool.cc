// kest-tool end to end: profile trees made with the fixture writer in a
// temporary directory, the program run as a user runs it, its output read
// back with the fixture reader and its texts compared byte for byte.

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kest-fixtures.h"
#include "unprivileged.h"
#include "version.h"

namespace kf = kest_fixture;

namespace {

// Checks the built program from outside through its exit status, its two output streams and the
// files it leaves. A test describes functions as fn values, image turns them into a counter file,
// and object saves that under the test's temporary directory. run then starts the program with
// that directory as its third argument, so relative operands and default output directories are
// looked up there. read_back and counters take the result apart again for comparison. Environment
// variables are set in the test process and inherited by the program, so they have to be unset
// before the next run that must not see them.
const std::string tool = KEST_TOOL_PATH;

// In the gtest macros a literal with commas is wrapped in parentheses, as in (vals{12, 24}),
// because the preprocessor would otherwise split it into two macro arguments.
typedef std::vector<int64_t> vals;

// One function of a counter file: its identity and its counter records.
struct fn
{
  // The tests fill this struct by position: {1, 2, 3, {{kf::ARCS, {8}}}} is ident 1, lineno 2, cfg
  // 3 and one arcs record holding 8. Reordering the fields would silently change every fixture.
  uint32_t ident;
  uint32_t lineno;
  uint32_t cfg;
  // Pairs of counter kind and values, written to the file in this order. A function may have no
  // records at all, as the extra function in WriterReportsExistingFilesItCannotMerge does.
  std::vector<std::pair<unsigned, vals>> ctrs;
  // When set, image writes a placeholder record and ignores the other fields. It comes last with a
  // default so that the usual four-part initializers can leave it out.
  bool placeholder = false;
};

// Lets a test put a placeholder between ordinary functions in a braces list, where the flag could
// not be set afterwards.
fn
placeholder ()
{
  fn f{0, 0, 0, {}};
  f.placeholder = true;
  return f;
}

// Sets an environment variable for the runs of one test.
class scoped_env
{
public:
  // Keeps the name pointer, not a copy, so the name must outlive the object; the callers pass
  // string literals. The value may be a temporary, since setenv makes its own copy.
  scoped_env (const char *name, const std::string &value) : name_ (name)
  {
    setenv (name, value.c_str (), 1);
  }
  // Unsets the variable and does not bring back an earlier value, so two nested objects for one
  // name would not work: the inner one would end the outer one's setting too. The destructor also
  // runs when a failed ASSERT returns from the test early.
  ~scoped_env () { unsetenv (name_); }

private:
  const char *name_;
};

// Makes texts comparable when the order of their lines follows the order of a directory walk,
// which the file system decides. Repeated and blank lines are kept, so a notice printed twice
// still shows as a difference. A last line without a newline gains one.
std::string
lines_sorted (const std::string &text)
{
  std::vector<std::string> lines;
  std::istringstream in (text);
  std::string line;
  while (std::getline (in, line))
    lines.push_back (line);
  std::sort (lines.begin (), lines.end ());
  std::string out;
  for (const std::string &l : lines)
    out += l + "\n";
  return out;
}

// Uses lstat, so a symbolic link counts as existing by itself, even if its target is gone. Every
// failure of the call reads as "does not exist", a missing search permission included.
bool
exists (const std::string &path)
{
  struct stat st;
  return lstat (path.c_str (), &st) == 0;
}

// gtest builds a new fixture object for each test, so each test starts with its own temporary
// directory and sees no files of another.
class KestTool : public ::testing::Test
{
protected:
  kf::temp_dir dir;

  std::string path (const std::string &rel) const { return dir.file (rel); }

  // Creates the directory in front of each slash, from the outside in; the search starts at 1 to
  // pass over the root's slash. What follows the last slash is not created, so "empty/sub/" makes
  // both directories while "empty/sub" would make just the first. The result of mkdir is ignored
  // because most of the prefixes exist already.
  void make_parents (const std::string &full)
  {
    for (size_t i = 1; i < full.size (); i++)
      if (full[i] == '/')
        mkdir (full.substr (0, i).c_str (), 0755);
  }

  // Writes the image of W at REL (directories created).
  void save (const kf::writer &w, const std::string &rel)
  {
    make_parents (path (rel));
    // A failing ASSERT returns from save alone. The test that called it is marked as failed but
    // carries on.
    ASSERT_TRUE (w.save (path (rel))) << rel;
  }

  // Writes the header, the summary, then each function followed by its counter records, since a
  // counter record belongs to the function before it. The summary defaults to one run and a
  // maximum of 0, whatever the counters hold; tests that look at how summaries combine pass their
  // own values.
  kf::writer image (uint32_t stamp, const std::vector<fn> &fns,
                    uint32_t runs = 1, uint32_t sum_max = 0)
  {
    kf::writer w;
    w.data_header (stamp).summary (runs, sum_max);
    for (const fn &f : fns)
      {
        if (f.placeholder)
          {
            // A placeholder gets no counter records, even if the fn has some.
            w.function_placeholder ();
            continue;
          }
        w.function (f.ident, f.lineno, f.cfg);
        for (const auto &c : f.ctrs)
          w.counters (c.first, c.second);
      }
    w.end ();
    return w;
  }

  void object (const std::string &rel, uint32_t stamp,
               const std::vector<fn> &fns)
  {
    save (image (stamp, fns), rel);
  }

  // A read error is recorded without stopping the test, and the data_file is returned as far as it
  // was filled. The checks that follow may then fail as well, so the first message is the one to
  // look at.
  kf::data_file read_back (const std::string &rel)
  {
    kf::data_file df;
    std::string err = kf::read_data_file (path (rel), &df);
    EXPECT_EQ (err, "") << rel;
    return df;
  }

  // The values of kind KIND of function FN of the output file REL.
  vals counters (const kf::data_file &df, unsigned fn, unsigned kind)
  {
    // {-1} stands for a function or record that is not there. It differs from an empty vector,
    // which means that the record is present with no values; ReaderNoticesAndWarnings and
    // KindsInMixedOrderKeepTheirCounters depend on the difference.
    if (fn >= df.functions.size ())
      return {-1};
    for (const auto &c : df.functions[fn].counters)
      if (c.first == kind)
        return c.second;
    // Reached when the function has no record of this kind; with several records of one kind the
    // first one is returned above.
    return {-1};
  }

  // Relative names such as "p1", and the default output directories "merged_profile" and
  // "rewrite_profile", therefore end up below the directory that path() prefixes.
  kf::run_result run (const std::vector<std::string> &args)
  {
    return kf::run_program (tool, args, dir.path ());
  }
};

// ---- Texts ----

const std::string merge_block =
  "  merge [options] <dir1> <dir2>         Merge coverage file contents\n"
  "    -o, --output <dir>                  Output directory\n"
  "    -v, --verbose                       Verbose mode\n"
  "    -w, --weight <w1,w2>                Set weights (float point values)\n";
const std::string rewrite_block =
  "  rewrite [options] <dir>               Rewrite coverage file contents\n"
  "    -n, --normalize <int64_t>           Normalize the profile\n"
  "    -o, --output <dir>                  Output directory\n"
  "    -s, --scale <float or simple-frac>  Scale the profile counters\n"
  "    -v, --verbose                       Verbose mode\n";
const std::string overlap_block =
  "  overlap [options] <dir1> <dir2>       Compute the overlap of two profiles\n"
  "    -f, --function                      Print function level info\n"
  "    -F, --fullname                      Print full filename\n"
  "    -h, --hotonly                       Only print info for hot objects/functions\n"
  "    -o, --object                        Print object level info\n"
  "    -t <float>, --hot_threshold <float> Set the threshold for hotness\n"
  "    -v, --verbose                       Verbose mode\n";

// The three blocks are the same strings that SubCommandUsage expects, so a changed option text has
// to be edited in one place only. The bug report address comes from the version header and is not
// spelled out here.
std::string
usage_text ()
{
  return "Usage: kest-tool [OPTION]... SUB_COMMAND [OPTION]...\n\n"
         "Offline tool to handle ksda counts\n\n"
         "  -h, --help                            Print this help, then exit\n"
         "  -v, --version                         Print version number, then exit\n"
         + merge_block + rewrite_block + overlap_block
         + "\nFor bug reporting instructions, please see:\n"
         + bug_report_url + ".\n";
}

// A message that ends in its own newline leaves an empty line before "compilation terminated.",
// because another newline is added here. The negative weight and scale errors are expected in that
// form; the messages without a newline give two adjacent lines.
std::string
fatal_text (const std::string &message)
{
  return "kest-tool: fatal error: " + message + "\ncompilation terminated.\n";
}

// ---- Front end ----

TEST_F (KestTool, UsageAndVersionTexts)
{
  // Usage that was asked for goes to standard output with status 0; usage printed because of a
  // mistake goes to standard error with status 1. Running without arguments counts as a mistake.
  kf::run_result r = run ({});
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (r.out, "");
  EXPECT_EQ (r.err, usage_text ());

  r = run ({"-h"});
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.out, usage_text ());
  EXPECT_EQ (r.err, "");

  // An option before the sub-command belongs to the program itself, so help is printed and "merge"
  // is not checked for its missing operands.
  r = run ({"--help", "merge"});
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.out, usage_text ());

  r = run ({"-v"});
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.out, std::string ("kest-tool ") + pkgversion_string
             + version_string + "\n" + version_copyright_notice
             + version_license_notice);
  EXPECT_EQ (r.err, "");

  r = run ({"frobnicate", "a"});
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (r.err, usage_text ());

  r = run ({"-x", "merge"});
  EXPECT_EQ (r.status, 1);
  // The message starts with the path the program was started by. After a sub-command the same kind
  // of message starts with the sub-command's name instead, as in "merge: invalid option".
  EXPECT_EQ (r.err, tool + ": invalid option -- 'x'\n" + usage_text ());
}

TEST_F (KestTool, SubCommandUsage)
{
  struct usage_case
  {
    std::vector<std::string> args;
    std::string err;
  };
  // None of the directories named here exist. Getting the usage text and not a complaint about a
  // missing directory shows that options and the number of operands are checked first: two
  // operands for merge and overlap, one for rewrite.
  const usage_case cases[] = {
    {{"merge", "a"}, "Merge subcomand usage:" + merge_block},
    {{"merge", "a", "b", "c"}, "Merge subcomand usage:" + merge_block},
    {{"merge", "-q", "a", "b"},
     "merge: invalid option -- 'q'\nMerge subcomand usage:" + merge_block},
    {{"rewrite"}, "Rewrite subcommand usage:" + rewrite_block},
    {{"rewrite", "a", "b"}, "Rewrite subcommand usage:" + rewrite_block},
    {{"overlap", "a"}, "Overlap subcomand usage:" + overlap_block},
    {{"overlap", "--bogus", "a", "b"},
     "overlap: unrecognized option '--bogus'\nOverlap subcomand usage:"
     + overlap_block},
  };
  for (const usage_case &c : cases)
    {
      kf::run_result r = run (c.args);
      EXPECT_EQ (r.status, 1) << c.args[0];
      EXPECT_EQ (r.out, "") << c.args[0];
      EXPECT_EQ (r.err, c.err) << c.args[0];
    }
}

// The profile "p" is readable, so the option value is the one reason left for the program to fail.
TEST_F (KestTool, FatalOptionErrors)
{
  object ("p/a.ksda", 1, {{1, 2, 3, {{kf::ARCS, {1}}}}});

  kf::run_result r = run ({"merge", "-w", "1,-1", "p", "p"});
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (r.err, fatal_text ("weights need to be non-negative\n"));

  // The "-2" is taken as the argument of "-s" although it begins with a dash.
  r = run ({"rewrite", "-s", "-2", "p"});
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (r.err, fatal_text ("scale needs to be non-negative\n"));

  // The values are refused before an output directory is made.
  EXPECT_FALSE (exists (path ("merged_profile")));
  EXPECT_FALSE (exists (path ("rewrite_profile")));
}

TEST_F (KestTool, WeightsAreOneOrTwoIntegers)
{
  // The second profile's counts are ten times the first's, so each weight can be read off the sum:
  // weights w1 and w2 give w1 * 1 + w2 * 10 for the first arc.
  object ("p1/a.ksda", 1, {{1, 2, 3, {{kf::ARCS, {1, 2}}}}});
  object ("p2/a.ksda", 1, {{1, 2, 3, {{kf::ARCS, {10, 20}}}}});

  // Anything but an int or two ints joined by a comma is refused before
  // a profile is read; so is an int beyond the range of int.
  const char *const bad[] = {
    "1.5,2", "a", "1,", "1,2x", ",2", "", "-", "1,,2", "1,2,3", " 1", "1, 2",
    "0x10", "2147483648", "1,2147483648", "-2147483649", "99999999999999999999",
  };
  for (const char *arg : bad)
    {
      SCOPED_TRACE (arg);
      kf::run_result r = run ({"merge", "-w", arg, "p1", "p2"});
      EXPECT_EQ (r.status, 1);
      EXPECT_EQ (r.out, "");
      EXPECT_EQ (r.err, fatal_text ("weights need to be one or two integers "
                                    "separated by a comma: '"
                                    + std::string (arg) + "'"));
      EXPECT_FALSE (exists (path ("merged_profile")));
    }

  // Well-formed but negative, down to the smallest int.
  for (const char *arg : {"-1", "1,-2147483648", "-2147483648,1"})
    {
      SCOPED_TRACE (arg);
      kf::run_result r = run ({"merge", "--weight", arg, "p1", "p2"});
      EXPECT_EQ (r.status, 1);
      EXPECT_EQ (r.err, fatal_text ("weights need to be non-negative\n"));
      EXPECT_FALSE (exists (path ("merged_profile")));
    }

  // Signs are part of an int.
  struct weight_case
  {
    const char *arg;
    vals arcs;
  };
  // "+2,-0" gives 2 * 1 + 0 * 10 = 2 and 2 * 2 + 0 * 20 = 4. "+3" sets the first weight and leaves
  // the second at 1, so 3 + 10 = 13 and 6 + 20 = 26. "007,00" shows that leading zeros are
  // accepted: 7 and 14.
  const weight_case good[] = {
    {"+2,-0", {2, 4}},
    {"+3", {13, 26}},
    {"007,00", {7, 14}},
  };
  for (const weight_case &c : good)
    {
      SCOPED_TRACE (c.arg);
      kf::run_result r = run ({"merge", "-w", c.arg, "p1", "p2"});
      // Stops here on failure, because merged_profile may still hold the result of the case
      // before, which would make the comparison below misleading.
      ASSERT_EQ (r.status, 0) << r.err;
      EXPECT_EQ (r.err, "");
      EXPECT_EQ (counters (read_back ("merged_profile/a.ksda"), 0, kf::ARCS),
                 c.arcs);
    }
}

// A profile directory that cannot be read, or whose tree holds no ".ksda"
// file at all, ends every sub-command with status 1 and one line naming
// it; nothing is written.  Counter files that are found but cannot be
// read keep their own notices and get no further line.
TEST_F (KestTool, UnreadableOrEmptyProfileDirectories)
{
  // A good profile to pair with the bad ones, so that merge and overlap are seen to fail with the
  // bad directory on either side.
  object ("p/a.ksda", 1, {{1, 2, 3, {{kf::ARCS, {1}}}}});
  mkdir (path ("nothing").c_str (), 0755);
  make_parents (path ("empty/sub/"));
  ASSERT_TRUE (kf::write_file (path ("empty/readme"), "x"));
  // The suffix has to end the name; ".ksda" in the middle does not make a counter file.
  ASSERT_TRUE (kf::write_file (path ("empty/sub/a.ksda.bak"), "x"));
  // Names the walk does not take as counter files: another case, a
  // directory, a FIFO.
  make_parents (path ("others/dir.ksda/"));
  object ("others/x.KSDA", 1, {{1, 2, 3, {{kf::ARCS, {1}}}}});
  ASSERT_EQ (mkfifo (path ("others/fifo.ksda").c_str (), 0644), 0);
  make_parents (path ("foreign/"));
  ASSERT_TRUE (kf::write_file (path ("foreign/bad.ksda"), "not counters"));
  kf::writer old;
  // Another version word in an otherwise complete header. 0x4139342a is 1094267946 in decimal, the
  // first number in the notice expected below.
  old.data_header (1, 0x4139342a).end ();
  save (old, "older/old.ksda");
  ASSERT_TRUE (kf::write_file (path ("plain"), "x"));
  // The message repeats the directory as it was typed, so it is tried as a relative name, as an
  // absolute one and with a trailing slash.
  const std::string abs_empty = path ("empty");

  // Notices about a single file name it relative to the profile directory, "./bad.ksda" and not
  // "foreign/bad.ksda", while the messages about a directory use the operand itself. For a tree
  // with such a file the file's notice is the whole of the expected output.
  struct
  {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
    {{"merge", "missing", "p"}, "cannot access directory missing\n"},
    {{"merge", "p", "plain"}, "plain is not a directory\n"},
    {{"rewrite", "empty"}, "no counter file in directory empty\n"},
    {{"rewrite", "-v", "nothing"}, "no counter file in directory nothing\n"},
    {{"rewrite", "others"}, "no counter file in directory others\n"},
    {{"rewrite", abs_empty}, "no counter file in directory " + abs_empty + "\n"},
    {{"rewrite", "empty/"}, "no counter file in directory empty/\n"},
    {{"merge", "empty", "p"}, "no counter file in directory empty\n"},
    {{"merge", "-o", "out", "p", "nothing"},
     "no counter file in directory nothing\n"},
    {{"overlap", "empty", "empty"}, "no counter file in directory empty\n"},
    {{"overlap", "p", "nothing"}, "no counter file in directory nothing\n"},
    {{"rewrite", "foreign"}, "./bad.ksda:not a kest data file\n"},
    {{"overlap", "older", "p"},
     "./old.ksda:incorrect kest version 1094267946 vs 1094268202 \n"},
  };
  for (const auto &c : cases)
    {
      // The command line goes into the trace, since the table's entries have no names of their
      // own.
      std::string what;
      for (const std::string &arg : c.args)
        what += " " + arg;
      SCOPED_TRACE ("kest-tool" + what);
      kf::run_result r = run (c.args);
      EXPECT_EQ (r.status, 1);
      EXPECT_EQ (r.out, "");
      EXPECT_EQ (r.err, c.err);
    }
  // One check after the loop covers all the cases, as nothing in between would remove an output
  // directory made by one of them.
  EXPECT_FALSE (exists (path ("rewrite_profile")));
  EXPECT_FALSE (exists (path ("merged_profile")));
  EXPECT_FALSE (exists (path ("out")));
}

// A tree whose counter files all had to be skipped because they could not
// be opened is no empty tree: only the files' own notices are printed.
TEST_F (KestTool, TreeOfCounterFilesThatCannotBeOpened)
{
  // The superuser can open files whatever their mode bits say, so a test of refused access has to
  // run the program as an ordinary user, and is skipped where that cannot be arranged.
  unprivileged::user as_user;
  if (!as_user.usable ())
    GTEST_SKIP () << as_user.why ();
  object ("p/a.ksda", 1, {{1, 2, 3, {{kf::ARCS, {1}}}}});
  object ("ro/a.ksda", 1, {{1, 2, 3, {{kf::ARCS, {1}}}}});
  object ("ro/sub/b.ksda", 1, {{1, 2, 3, {{kf::ARCS, {1}}}}});
  const std::string program = as_user.program_path (tool, dir.path ());
  as_user.hand_over (dir.path ());
  // Read permission remains. The files still count as "cannot open" because the tool wants write
  // access to its input files too.
  chmod (path ("ro/a.ksda").c_str (), 0444);
  chmod (path ("ro/sub/b.ksda").c_str (), 0444);
  as_user.run ([&] {
    kf::run_result r = kf::run_program (program, {"rewrite", "ro"}, dir.path ());
    EXPECT_EQ (r.status, 1);
    EXPECT_EQ (r.out, "");
    // The walk's order is the directory's: compare the lines as a set.
    std::multiset<std::string> lines;
    std::istringstream in (r.err);
    for (std::string line; std::getline (in, line);)
      lines.insert (line);
    // As a multiset, the comparison also fails if a file's notice is printed twice.
    EXPECT_EQ (lines, (std::multiset<std::string>{"./a.ksda:cannot open",
                                                  "./sub/b.ksda:cannot open"}))
      << r.err;
    r = kf::run_program (program, {"overlap", "p", "ro"}, dir.path ());
    EXPECT_EQ (r.status, 1);
    EXPECT_EQ (r.out, "");
    // The status says little here, since overlap ends with 1 for good profiles too. The missing
    // "no counter file" line is what shows that the tree was not taken for an empty one.
    EXPECT_EQ (r.err.find ("no counter file"), std::string::npos) << r.err;
  });
  EXPECT_FALSE (exists (path ("rewrite_profile")));
}

TEST_F (KestTool, OptionsAfterOperandsAndResponseFiles)
{
  object ("p1/a.ksda", 1, {{1, 2, 3, {{kf::ARCS, {1, 2}}}}});
  object ("p2/a.ksda", 1, {{1, 2, 3, {{kf::ARCS, {10, 20}}}}});

  // Options after the operands are still the sub-command's; "-w 2"
  // changes only the first weight.
  kf::run_result r = run ({"merge", "p1", "p2", "-w", "2", "--output", "o1"});
  ASSERT_EQ (r.status, 0) << r.err;
  // The second weight stays at 1: 2 * 1 + 10 = 12 and 2 * 2 + 20 = 24.
  EXPECT_EQ (counters (read_back ("o1/a.ksda"), 0, kf::ARCS), (vals{12, 24}));

  // A response file's words are split at blanks and newlines, quotes keep 'o 2' together as one
  // argument, and a response file may name another one. The sub-command itself comes from the file
  // as well.
  ASSERT_TRUE (kf::write_file (path ("args"), "merge -w 3,2\n-o 'o 2' p1 @more\n"));
  ASSERT_TRUE (kf::write_file (path ("more"), "p2\n"));
  r = run ({"@args"});
  ASSERT_EQ (r.status, 0) << r.err;
  // Weights 3 and 2 give 3 + 20 = 23 and 6 + 40 = 46. The second operand came from the nested
  // file; without it merge would have printed its usage.
  EXPECT_EQ (counters (read_back ("o 2/a.ksda"), 0, kf::ARCS), (vals{23, 46}));
}

// ---- Output directory ----

TEST_F (KestTool, OutputDirectoryIsEmptiedOfCounterFiles)
{
  // The stale files lie at two depths and have names that the new profile does not write, so they
  // can disappear only by being removed.
  object ("p/a.ksda", 1, {{1, 2, 3, {{kf::ARCS, {1}}}}});
  object ("out/old.ksda", 1, {{1, 2, 3, {{kf::ARCS, {1}}}}});
  object ("out/sub/older.ksda", 1, {{1, 2, 3, {{kf::ARCS, {1}}}}});
  ASSERT_TRUE (kf::write_file (path ("out/notes.txt"), "keep"));
  ASSERT_TRUE (kf::write_file (path ("out/sub/x.ksda.bak"), "keep"));

  kf::run_result r = run ({"rewrite", "-o", "out", "p"});
  ASSERT_EQ (r.status, 0) << r.err;
  EXPECT_FALSE (exists (path ("out/old.ksda")));
  EXPECT_FALSE (exists (path ("out/sub/older.ksda")));
  EXPECT_EQ (kf::read_file (path ("out/notes.txt")), "keep");
  EXPECT_EQ (kf::read_file (path ("out/sub/x.ksda.bak")), "keep");
  EXPECT_EQ (counters (read_back ("out/a.ksda"), 0, kf::ARCS), (vals{1}));

  // A plain file in place of the output directory.
  ASSERT_TRUE (kf::write_file (path ("file"), "x"));
  // The name exists, so the failure comes at the step of entering the directory and not at
  // creating it; "file/sub" below fails at the creating step.
  r = run ({"rewrite", "-o", "file", "p"});
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (r.err, fatal_text ("Cannot change directory to file"));

  // ... and one whose name ends in ".ksda": the same error, and the file
  // is not removed on the way.
  ASSERT_TRUE (kf::write_file (path ("data.ksda"), "precious"));
  r = run ({"rewrite", "-o", "data.ksda", "p"});
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (r.err, fatal_text ("Cannot change directory to data.ksda"));
  EXPECT_EQ (kf::read_file (path ("data.ksda")), "precious");

  // A directory that cannot be created.
  r = run ({"rewrite", "-o", "file/sub", "p"});
  // "file" is still the plain file from above, so no directory can be made beneath it.
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (r.err, fatal_text ("Cannot make directory file/sub"));
}

TEST_F (KestTool, InputFileWithoutWriteAccessIsSkipped)
{
  unprivileged::user as_user;
  if (!as_user.usable ())
    GTEST_SKIP () << as_user.why ();
  object ("p/a.ksda", 1, {{1, 2, 3, {{kf::ARCS, {1}}}}});
  object ("p/ro.ksda", 1, {{1, 2, 3, {{kf::ARCS, {1}}}}});
  const std::string program = as_user.program_path (tool, dir.path ());
  as_user.hand_over (dir.path ());
  chmod (path ("p/ro.ksda").c_str (), 0444);
  as_user.run ([&] {
    kf::run_result r = kf::run_program (program, {"rewrite", "p"}, dir.path ());
    // A skipped input file is no failure as long as another one could be read. When every file is
    // refused, as in TreeOfCounterFilesThatCannotBeOpened, the status is 1.
    EXPECT_EQ (r.status, 0);
    EXPECT_EQ (r.err, "./ro.ksda:cannot open\n");
  });
  EXPECT_TRUE (exists (path ("rewrite_profile/a.ksda")));
  EXPECT_FALSE (exists (path ("rewrite_profile/ro.ksda")));
}

TEST_F (KestTool, OutputFileThatSurvivesEmptying)
{
  unprivileged::user as_user;
  if (!as_user.usable ())
    GTEST_SKIP () << as_user.why ();
  // Both trees hold the same relative name, so the writer meets the old file exactly where its own
  // output should go.
  object ("p/sub/a.ksda", 1, {{1, 2, 3, {{kf::ARCS, {1}}}}});
  object ("out/sub/a.ksda", 1, {{1, 2, 3, {{kf::ARCS, {1}}}}});
  const std::string program = as_user.program_path (tool, dir.path ());
  as_user.hand_over (dir.path ());
  // The directory can be entered and written but not listed, so the old
  // file in it is not removed.
  chmod (path ("out/sub").c_str (), 0300);
  as_user.run ([&] {
    kf::run_result r = kf::run_program (program, {"rewrite", "-o", "out", "p"},
                                        dir.path ());
    // With no KEST_PREFIX set, an output file that is already there is fatal and is not merged
    // into; the tests that set a prefix expect merging instead.
    EXPECT_EQ (r.status, 1);
    EXPECT_EQ (r.err, fatal_text ("output file ./sub/a.ksda already exists "
                                  "in folder out"));
  });
  // Gives the directory its normal mode back so that the file can be read here and the temporary
  // tree can be listed again.
  chmod (path ("out/sub").c_str (), 0755);
  // Both files held 1, so a merge into the old file would show as 2.
  EXPECT_EQ (counters (read_back ("out/sub/a.ksda"), 0, kf::ARCS), (vals{1}));
}

// ---- Merge ----

TEST_F (KestTool, MergeWithWeightsAndUnmatchedObjects)
{
  // The counts grow in step, so that the largest merged value, which the summary must report, is
  // the last one.
  object ("p1/a.ksda", 5, {{1, 2, 3, {{kf::ARCS, {1, 2, 3}}}}});
  object ("p1/only1.ksda", 5, {{1, 2, 3, {{kf::ARCS, {5}}}}});
  object ("p2/a.ksda", 5, {{1, 2, 3, {{kf::ARCS, {10, 20, 30}}}}});
  object ("p2/sub/only2.ksda", 6, {{1, 2, 3, {{kf::ARCS, {7}}}}});

  kf::run_result r = run ({"merge", "-w", "3,2", "p1", "p2"});
  ASSERT_EQ (r.status, 0) << r.err;
  EXPECT_EQ (r.out, "");
  EXPECT_EQ (r.err, "");

  kf::data_file a = read_back ("merged_profile/a.ksda");
  EXPECT_EQ (a.stamp, 5u);
  EXPECT_EQ (a.runs, 1u);
  // The summary's maximum is the largest merged counter, 3 * 3 + 2 * 30 = 69. The input files had
  // 0 there, so the value was computed from the counters and not copied.
  EXPECT_EQ (a.sum_max, 69u);
  ASSERT_EQ (a.functions.size (), 1u);
  EXPECT_EQ (a.functions[0].ident, 1u);
  EXPECT_EQ (a.functions[0].lineno_checksum, 2u);
  EXPECT_EQ (a.functions[0].cfg_checksum, 3u);
  // The first weight goes with the first directory: 3 * 1 + 2 * 10 = 23 and 3 * 2 + 2 * 20 = 46.
  // An object found on one side only is still scaled by its side's weight, which gives 5 * 3 = 15
  // and 7 * 2 = 14 below.
  EXPECT_EQ (counters (a, 0, kf::ARCS), (vals{23, 46, 69}));
  EXPECT_EQ (counters (read_back ("merged_profile/only1.ksda"), 0, kf::ARCS),
             (vals{15}));
  kf::data_file o2 = read_back ("merged_profile/sub/only2.ksda");
  EXPECT_EQ (o2.stamp, 6u);
  EXPECT_EQ (counters (o2, 0, kf::ARCS), (vals{14}));

  // A second weight of 0: matched objects receive nothing and the others
  // are appended with their counts cleared.
  r = run ({"merge", "-w", "1,0", "p1", "p2"});
  // The same output directory is used again. It is emptied first, so the counts below do not build
  // on those of the previous run.
  ASSERT_EQ (r.status, 0) << r.err;
  EXPECT_EQ (counters (read_back ("merged_profile/a.ksda"), 0, kf::ARCS),
             (vals{1, 2, 3}));
  EXPECT_EQ (counters (read_back ("merged_profile/sub/only2.ksda"), 0, kf::ARCS),
             (vals{0}));
}

TEST_F (KestTool, MergeRoutineOfEveryKind)
{
  // Target and source of one function with counters of all nine kinds:
  // arcs, interval, pow2 and average add; single-value and indirect-call
  // triples cancel or add; ior ors; the time profiler keeps the smallest
  // non-zero value; top-N groups pool their pairs (a trailing partial
  // group is left as it is).
  object ("p1/k.ksda", 1,
          {{7, 8, 9,
            {{kf::ARCS, {1, 2}},
             {kf::V_INTERVAL, {1}},
             {kf::V_POW2, {4}},
             {kf::V_SINGLE, {5, 3, 10, 8, 2, 1, 1, 1, 1}},
             {kf::V_INDIR, {100, 10, 10}},
             {kf::AVERAGE, {10, 2}},
             {kf::IOR, {5}},
             {kf::TIME_PROFILER, {0, 4, 4}},
             {kf::ICALL_TOPNV, {1, 10, 50, 20, 5, 0, 0, 0, 0, 1, 2, 3, 4}}}}});
  object ("p2/k.ksda", 1,
          {{7, 8, 9,
            {{kf::ARCS, {10, 20}},
             {kf::V_INTERVAL, {2}},
             {kf::V_POW2, {5}},
             {kf::V_SINGLE, {7, 3, 4, 8, 5, 5, 2, 4, 4}},
             {kf::V_INDIR, {200, 3, 3}},
             {kf::AVERAGE, {20, 3}},
             {kf::IOR, {3}},
             {kf::TIME_PROFILER, {9, 9, 0}},
             {kf::ICALL_TOPNV, {99, 20, 60, 30, 7, 0, 0, 0, 0, 5, 6, 7, 8}}}}});

  kf::run_result r = run ({"merge", "p1", "p2", "-o", "out"});
  ASSERT_EQ (r.status, 0) << r.err;
  kf::data_file k = read_back ("out/k.ksda");
  ASSERT_EQ (k.functions.size (), 1u);
  ASSERT_EQ (k.functions[0].counters.size (), 9u);
  EXPECT_EQ (counters (k, 0, kf::ARCS), (vals{11, 22}));
  EXPECT_EQ (counters (k, 0, kf::V_INTERVAL), (vals{3}));
  EXPECT_EQ (counters (k, 0, kf::V_POW2), (vals{9}));
  // A triple is value, count and total, and the totals add up in every case. Values 5 and 7 with
  // equal counts: 3 - 3 = 0 and the target's value stays. The same value 8 twice: 2 + 5 = 7. Value
  // 1 with count 1 against value 2 with count 4: the larger count wins, with 4 - 1 = 3 left.
  EXPECT_EQ (counters (k, 0, kf::V_SINGLE), (vals{5, 0, 14, 8, 7, 6, 2, 3, 5}));
  // The same rule as for single values: 100 outweighs 200, leaving 10 - 3 = 7, and the total is 10
  // + 3 = 13.
  EXPECT_EQ (counters (k, 0, kf::V_INDIR), (vals{100, 7, 13}));
  EXPECT_EQ (counters (k, 0, kf::AVERAGE), (vals{30, 5}));
  EXPECT_EQ (counters (k, 0, kf::IOR), (vals{7}));
  // Zero means that no time was recorded, so 0 and 9 give 9 and 4 and 0 give 4; a plain minimum
  // would give 0 for both.
  EXPECT_EQ (counters (k, 0, kf::TIME_PROFILER), (vals{9, 4, 4}));
  // A group is one leading number and four pairs of value and count. The pairs are pooled by
  // value, 20 getting 5 + 60 = 65, and sorted by falling count: 65, 50, 7. The leading number 1 is
  // the target's, and the last four numbers are too few for a group.
  EXPECT_EQ (counters (k, 0, kf::ICALL_TOPNV),
             (vals{1, 20, 65, 10, 50, 30, 7, 0, 0, 1, 2, 3, 4}));

  // With weights 2 and 3.
  r = run ({"merge", "-w", "2,3", "p1", "p2", "-o", "out"});
  ASSERT_EQ (r.status, 0) << r.err;
  k = read_back ("out/k.ksda");
  EXPECT_EQ (counters (k, 0, kf::ARCS), (vals{32, 64}));
  // The weights apply to counts and totals before the triples are compared, which can change the
  // winner. Value 5 now has 3 * 2 = 6 and value 7 has 3 * 3 = 9, so 7 wins with 3 left and a total
  // of 10 * 2 + 4 * 3 = 32. Unweighted, the two had cancelled out.
  EXPECT_EQ (counters (k, 0, kf::V_SINGLE),
             (vals{7, 3, 32, 8, 19, 17, 2, 10, 14}));
  // Bits and times are not amounts, so the weights leave them as they were in the first run.
  EXPECT_EQ (counters (k, 0, kf::IOR), (vals{7}));
  EXPECT_EQ (counters (k, 0, kf::TIME_PROFILER), (vals{9, 4, 4}));
  // Value 20 gets 5 * 2 + 60 * 3 = 190, value 10 gets 50 * 2 = 100 and value 30 gets 7 * 3 = 21.
  EXPECT_EQ (counters (k, 0, kf::ICALL_TOPNV),
             (vals{1, 20, 190, 10, 100, 30, 21, 0, 0, 1, 2, 3, 4}));
}

TEST_F (KestTool, MergeConflicts)
{
  // Function-count mismatch: the notice, the target keeps its counts, and
  // the source object, appended with the same name and stamp, cannot be
  // merged into the file just written: "merge" fails.
  object ("p1/a.ksda", 1, {{1, 2, 3, {{kf::ARCS, {1}}}}});
  object ("p2/a.ksda", 1, {{1, 2, 3, {{kf::ARCS, {5}}}},
                           {4, 5, 6, {{kf::ARCS, {5}}}}});
  // Checksum mismatch in one function of a matched object.
  object ("p1/c.ksda", 1, {{1, 2, 3, {{kf::ARCS, {1}}}},
                           {4, 5, 6, {{kf::ARCS, {1}}}}});
  object ("p2/c.ksda", 1, {{1, 2, 3, {{kf::ARCS, {5}}}},
                           {4, 5, 7, {{kf::ARCS, {5}}}}});

  kf::run_result r = run ({"merge", "p1", "p2"});
  EXPECT_EQ (r.status, 1);
  EXPECT_NE (r.err.find ("mismatched profiles in ./a.ksda (1 functions vs 2 functions)\n"),
             std::string::npos) << r.err;
  EXPECT_NE (r.err.find ("in ./c.ksda, cfg_checksum mismatch, skipping\n"),
             std::string::npos) << r.err;
  // The file just written from the first profile has one function, so the appended object's second
  // one, index 1, finds no partner.
  EXPECT_NE (r.err.find ("libkest profiling error:./a.ksda:Merge mismatch for function 1\n"),
             std::string::npos) << r.err;
  EXPECT_EQ (counters (read_back ("merged_profile/a.ksda"), 0, kf::ARCS),
             (vals{1}));
  // A checksum mismatch concerns one function only: function 0 is merged to 1 + 5 = 6, while
  // function 1 keeps the target's 1.
  kf::data_file c = read_back ("merged_profile/c.ksda");
  EXPECT_EQ (counters (c, 0, kf::ARCS), (vals{6}));
  EXPECT_EQ (counters (c, 1, kf::ARCS), (vals{1}));

  // With different stamps the appended object overwrites the file.
  object ("p2/a.ksda", 2, {{1, 2, 3, {{kf::ARCS, {5}}}},
                           {4, 5, 6, {{kf::ARCS, {5}}}}});
  r = run ({"merge", "p1", "p2"});
  // The mismatch in c.ksda is still there in this run, which shows that a skipped function alone
  // does not make merge fail.
  EXPECT_EQ (r.status, 0) << r.err;
  EXPECT_NE (r.err.find ("libkest profiling error:./a.ksda:overwriting an existing "
                         "profile data with a different timestamp\n"),
             std::string::npos) << r.err;
  // The result is the second profile's object alone, with its stamp and both of its functions.
  kf::data_file a = read_back ("merged_profile/a.ksda");
  EXPECT_EQ (a.stamp, 2u);
  EXPECT_EQ (counters (a, 1, kf::ARCS), (vals{5}));
}

// ---- Rewrite ----

class KestToolRewrite : public KestTool
{
protected:
  void SetUp () override
  {
    // The last arc is 2^24 + 1, the smallest positive integer that a float cannot hold. It reveals
    // whether a scale was applied in integer arithmetic or through a float, where it becomes
    // 16777216. The other kinds are there to show which of their numbers are scaled.
    object ("p/r.ksda", 1,
            {{1, 2, 3,
              {{kf::ARCS, {5, 4, 10, 16777217}},
               {kf::V_SINGLE, {42, 5, 4}},
               {kf::IOR, {6}},
               {kf::TIME_PROFILER, {9}},
               {kf::ICALL_TOPNV, {3, 11, 5, 12, 4, 0, 0, 0, 0}}}}});
  }

  // Places the options before the operand "p", requires success and exactly the given notice on
  // standard error, and returns the file written. An empty err means that no notice is allowed.
  kf::data_file rewrite (const std::vector<std::string> &opts,
                         const std::string &err = "")
  {
    std::vector<std::string> args = {"rewrite"};
    args.insert (args.end (), opts.begin (), opts.end ());
    args.push_back ("p");
    kf::run_result r = run (args);
    EXPECT_EQ (r.status, 0) << r.err;
    EXPECT_EQ (r.err, err);
    return read_back ("rewrite_profile/r.ksda");
  }
};

TEST_F (KestToolRewrite, ScaleByFractionsAndFloats)
{
  struct scale_case
  {
    std::string arg;
    std::string notice;
    vals arcs, single, topn;
  };
  // After this notice the counters are expected back exactly, 16777217 included, so the fallback
  // of 1/1 is applied as a fraction and not as the float 1.
  const std::string bad = "incorrect format in scaling, using 1/1\n";
  // The results for fractions fit dividing first, rounded to the nearest integer with halves going
  // up, and then multiplying. With 2/3 the count 5 becomes 2 * 2 = 4, because 5 / 3 rounds to 2,
  // and 4 becomes 1 * 2 = 2. Multiplying first would give 3 for both. With 1/2 the count 5 becomes
  // 3.
  const scale_case cases[] = {
    {"1/2", "", {3, 2, 5, 8388609}, {42, 3, 2}, {3, 11, 3, 12, 2, 0, 0, 0, 0}},
    {"2/3", "", {4, 2, 6, 11184812}, {42, 4, 2}, {3, 11, 4, 12, 2, 0, 0, 0, 0}},
    {"0.5", "", {2, 2, 5, 8388608}, {42, 2, 2}, {3, 11, 2, 12, 2, 0, 0, 0, 0}},
    {"3", "", {15, 12, 30, 50331648}, {42, 15, 12}, {3, 11, 15, 12, 12, 0, 0, 0, 0}},
    {"0", "", {0, 0, 0, 0}, {42, 0, 0}, {3, 11, 0, 12, 0, 0, 0, 0, 0}},
    {"1/0", bad, {5, 4, 10, 16777217}, {42, 5, 4}, {3, 11, 5, 12, 4, 0, 0, 0, 0}},
    {"-1/2", bad, {5, 4, 10, 16777217}, {42, 5, 4}, {3, 11, 5, 12, 4, 0, 0, 0, 0}},
    {"abc", bad, {5, 4, 10, 16777217}, {42, 5, 4}, {3, 11, 5, 12, 4, 0, 0, 0, 0}},
    // "1/x" is no fraction, but it reads as the float 1.
    {"1/x", "", {5, 4, 10, 16777216}, {42, 5, 4}, {3, 11, 5, 12, 4, 0, 0, 0, 0}},
  };
  for (const scale_case &c : cases)
    {
      SCOPED_TRACE (c.arg);
      kf::data_file d = rewrite ({"-s", c.arg}, c.notice);
      // A value without a slash is a float and its result is cut off: 0.5 turns 5 into 2, where
      // 1/2 gives 3. The large arc loses its last unit on the way, so "3" gives 3 * 16777216 =
      // 50331648.
      EXPECT_EQ (counters (d, 0, kf::ARCS), c.arcs);
      EXPECT_EQ (counters (d, 0, kf::V_SINGLE), c.single);
      EXPECT_EQ (counters (d, 0, kf::ICALL_TOPNV), c.topn);
      // Bit sets and time stamps are no counts and come back unchanged under every scale, even
      // under 0.
      EXPECT_EQ (counters (d, 0, kf::IOR), (vals{6}));
      EXPECT_EQ (counters (d, 0, kf::TIME_PROFILER), (vals{9}));
    }
}

TEST_F (KestToolRewrite, NormaliseAndConflictingOptions)
{
  object ("n/r.ksda", 1, {{1, 2, 3, {{kf::ARCS, {250, 100, 3}},
                                     {kf::V_SINGLE, {1, 50, 60}}}}});
  kf::run_result r = run ({"rewrite", "-n", "1000", "n"});
  ASSERT_EQ (r.status, 0) << r.err;
  kf::data_file d = read_back ("rewrite_profile/r.ksda");
  // The largest arc, 250, is brought to 1000, so the factor is 4 and the others become 400 and 12.
  // In the triple the count and the total are scaled, and the value 1 is kept.
  EXPECT_EQ (counters (d, 0, kf::ARCS), (vals{1000, 400, 12}));
  EXPECT_EQ (counters (d, 0, kf::V_SINGLE), (vals{1, 200, 240}));

  object ("z/r.ksda", 1, {{1, 2, 3, {{kf::ARCS, {0, 0}}, {kf::V_SINGLE, {7, 3, 3}}}}});
  r = run ({"rewrite", "-v", "--normalize", "1000", "z"});
  ASSERT_EQ (r.status, 0) << r.err;
  // The maximum is taken from the arcs: it is reported as 0 although the triple holds 3. With no
  // maximum to divide by, the counters stay as they are.
  EXPECT_EQ (r.out, "tag one function id=1\nmax_val is 0\n");
  // Verbose messages are spread over both streams, so each is compared on its own.
  EXPECT_EQ (r.err, "reading file: ./r.ksda\n");
  d = read_back ("rewrite_profile/r.ksda");
  EXPECT_EQ (counters (d, 0, kf::ARCS), (vals{0, 0}));
  EXPECT_EQ (counters (d, 0, kf::V_SINGLE), (vals{7, 3, 3}));

  d = rewrite ({"-s", "2", "-n", "5"},
               "scaling cannot co-exist with normalization, skipping\n");
  // The scale of 2 is used whichever option comes first; the order changes just the notice.
  // Normalizing to 5 would have brought the largest arc down to 5 instead.
  EXPECT_EQ (counters (d, 0, kf::ARCS), (vals{10, 8, 20, 33554432}));
  d = rewrite ({"-n", "5", "-s", "2"},
               "normalization cannot co-exist with scaling\n");
  EXPECT_EQ (counters (d, 0, kf::ARCS), (vals{10, 8, 20, 33554432}));
}

TEST_F (KestToolRewrite, NormalizationValueIsANonNegativeInteger)
{
  struct norm_case
  {
    const char *arg;
    std::string message;
  };
  const std::string negative = "normalization value needs to be non-negative";
  auto format = [] (const char *arg) {
    return "incorrect format in normalization: '" + std::string (arg) + "'";
  };
  // The sign is judged only after the text has been accepted as a 64-bit integer. The smallest
  // such integer is therefore "negative", while the number one below it, like the one just above
  // the largest, has an incorrect format.
  const norm_case cases[] = {
    {"-5", negative},
    {"-9223372036854775808", negative},
    {"1.5", format ("1.5")},
    {"abc", format ("abc")},
    {"", format ("")},
    {"5x", format ("5x")},
    {" 5", format (" 5")},
    {"-", format ("-")},
    {"0x10", format ("0x10")},
    {"9223372036854775808", format ("9223372036854775808")},
    {"-9223372036854775809", format ("-9223372036854775809")},
    {"99999999999999999999999", format ("99999999999999999999999")},
  };
  for (const norm_case &c : cases)
    {
      SCOPED_TRACE (c.arg);
      kf::run_result r = run ({"rewrite", "-n", c.arg, "p"});
      EXPECT_EQ (r.status, 1);
      EXPECT_EQ (r.out, "");
      EXPECT_EQ (r.err, fatal_text (c.message));
      EXPECT_FALSE (exists (path ("rewrite_profile")));
    }

  // A value that is not taken is not looked at: after "-s" the notice
  // and the scale, whatever it is.
  for (const char *arg : {"-5", "abc"})
    {
      SCOPED_TRACE (arg);
      kf::data_file d = rewrite ({"-s", "2", "-n", arg},
                                 "scaling cannot co-exist with normalization, skipping\n");
      EXPECT_EQ (counters (d, 0, kf::ARCS), (vals{10, 8, 20, 33554432}));
    }

  // A sign on a value that is taken; 0 leaves the counters as they are.
  object ("n/r.ksda", 1, {{1, 2, 3, {{kf::ARCS, {250, 100, 3}}}}});
  kf::run_result r = run ({"rewrite", "-n", "+1000", "-o", "plus", "n"});
  ASSERT_EQ (r.status, 0) << r.err;
  // The largest arc 250 goes to 1000, a factor of 4, just as it does without the plus sign.
  EXPECT_EQ (counters (read_back ("plus/r.ksda"), 0, kf::ARCS), (vals{1000, 400, 12}));
  r = run ({"rewrite", "-n", "-0", "-o", "zero", "n"});
  ASSERT_EQ (r.status, 0) << r.err;
  EXPECT_EQ (counters (read_back ("zero/r.ksda"), 0, kf::ARCS), (vals{250, 100, 3}));
}

// ---- Reader behaviour seen through rewrite ----

TEST_F (KestTool, ReaderNoticesAndWarnings)
{
  object ("p/good.ksda", 1, {{1, 2, 3, {{kf::ARCS, {8}}}}});
  // A name that consists of the suffix alone is a counter file too.
  object ("p/.ksda", 1, {{1, 2, 3, {{kf::ARCS, {9}}}}});
  object ("p/ignored.KSDA", 1, {{1, 2, 3, {{kf::ARCS, {9}}}}});
  ASSERT_TRUE (kf::write_file (path ("p/text.ksda"), "hello, world"));
  save (kf::writer ().data_header (1, 0x4139342a).summary (1, 1).end (),
        "p/old.ksda");
  // Other byte order, a placeholder, and an odd counter length.
  {
    kf::writer w (true);
    // The record claims five words. Two counters of two words each use up four, so one word is
    // left over and gets the warning, while the counters 7 and 8 are kept.
    w.data_header (3).summary (1, 1).function_placeholder ()
      .function (4, 5, 6).tag_length (kf::counter_tag (kf::ARCS), 5)
      .counter (7).counter (8).word (9).end ();
    save (w, "p/sub/swapped.ksda");
  }
  // A counter record right after the summary (badly nested, attached to
  // no function but making its kind active), then an invalid tag, which
  // is also badly nested under the counter record before it.
  {
    kf::writer w;
    w.data_header (1).summary (1, 1).counters (kf::IOR, {5})
      .function (1, 2, 3).counters (kf::ARCS, {1})
      .tag_length (0x01000010, 0).end ();
    save (w, "p/tags.ksda");
  }

  kf::run_result r = run ({"rewrite", "p"});
  ASSERT_EQ (r.status, 0) << r.err;
  const std::string expected_err =
    "./text.ksda:not a kest data file\n"
    "./old.ksda:incorrect kest version 1094267946 vs 1094268202 \n"
    "kest-tool: warning: ./sub/swapped.ksda:record size mismatch 1 bytes unread\n"
    "\n"
    "kest-tool: warning: ./tags.ksda:tag `1ad0000' is incorrectly nested\n"
    "\n"
    "kest-tool: warning: ./tags.ksda:tag `1000010' is invalid\n"
    "\n"
    "kest-tool: warning: ./tags.ksda:tag `1000010' is incorrectly nested\n"
    "\n";
  // Sorting removes the dependence on the order in which the files are visited, but also any check
  // of the order of the notices within one file.
  EXPECT_EQ (lines_sorted (r.err), lines_sorted (expected_err)) << r.err;

  EXPECT_EQ (counters (read_back ("rewrite_profile/good.ksda"), 0, kf::ARCS),
             (vals{8}));
  EXPECT_EQ (counters (read_back ("rewrite_profile/.ksda"), 0, kf::ARCS),
             (vals{9}));
  // A file that was not taken as input leaves nothing in the output, not even an empty file.
  EXPECT_FALSE (exists (path ("rewrite_profile/ignored.KSDA")));
  EXPECT_FALSE (exists (path ("rewrite_profile/text.ksda")));
  EXPECT_FALSE (exists (path ("rewrite_profile/old.ksda")));
  kf::data_file s = read_back ("rewrite_profile/sub/swapped.ksda");
  // The byte order of an input is not carried over; the output is written in the program's own.
  EXPECT_FALSE (s.other_order);
  EXPECT_EQ (s.stamp, 3u);
  // The placeholder is read back as a placeholder, not as a function of
  // the object, and is written back as one.
  ASSERT_EQ (s.functions.size (), 2u);
  EXPECT_TRUE (s.functions[0].placeholder);
  EXPECT_EQ (s.functions[1].ident, 4u);
  EXPECT_EQ (counters (s, 1, kf::ARCS), (vals{7, 8}));

  // The early counter record made its kind active for the whole object.
  kf::data_file t = read_back ("rewrite_profile/tags.ksda");
  ASSERT_EQ (t.functions.size (), 1u);
  EXPECT_EQ (counters (t, 0, kf::ARCS), (vals{1}));
  // An empty record, not a missing one, for which counters would return {-1}. The early value 5
  // belonged to no function and is gone.
  EXPECT_EQ (counters (t, 0, kf::IOR), (vals{}));
}

// ---- Overlap ----

std::string
pad (const std::string &s, size_t width)
{
  // Aligns S to the right, like a printf width. A longer S is returned whole, and the comparison
  // keeps the unsigned subtraction from wrapping around to a huge count of blanks.
  return std::string (width > s.size () ? width - s.size () : 0, ' ') + s;
}

// The arguments go row by row: files, unique, hot, cold and zero, each for profile 1, profile 2
// and the overlap. The unique row has no third number, hence fourteen arguments and not fifteen.
std::string
statistics (unsigned f1, unsigned f2, unsigned fo, unsigned u1, unsigned u2,
            unsigned h1, unsigned h2, unsigned ho, unsigned c1, unsigned c2,
            unsigned co, unsigned z1, unsigned z2, unsigned zo)
{
  char buf[1024];
  snprintf (buf, sizeof buf,
            "  Statistics:\n"
            "                    profile1_#     profile2_#       overlap_#\n"
            "    ksda files:  %12u\t%12u\t%12u\n"
            "  unique files:  %12u\t%12u\n"
            "     hot files:  %12u\t%12u\t%12u\n"
            "    cold files:  %12u\t%12u\t%12u\n"
            "    zero files:  %12u\t%12u\t%12u\n",
            f1, f2, fo, u1, u2, h1, h2, ho, c1, c2, co, z1, z2, zo);
  return buf;
}

TEST_F (KestTool, OverlapOfIdenticalProfiles)
{
  object ("p1/d/a.ksda", 1, {{1, 2, 3, {{kf::ARCS, {10, 30, 0}}}}});
  object ("p2/d/a.ksda", 1, {{1, 2, 3, {{kf::ARCS, {10, 30, 0}}}}});

  kf::run_result r = run ({"overlap", "-f", "-o", "p1", "p2"});
  // The status is 1 even for identical profiles with no error, so for overlap it cannot tell
  // success from failure; the texts have to.
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (r.err, "");
  EXPECT_EQ (r.out,
             "\n   processing " + pad ("a.ksda", 36) + ":\n"
             "   \tfunc_id=         1 \toverlap =100.00000% (100.00000% 100.00000%)\n"
             "   obj=" + pad ("a.ksda", 36) + "  overlap = 100.00% (100.00% 100.00%)\n"
             "   SUM:" + pad ("", 36) + "  overlap = 100.00% (100.00% 100.00%)\n"
             + statistics (1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0));

  // "-F" shows the path from the profile directory in place of the bare file name. Without "-f"
  // the "processing" heading is left out together with the function lines.
  r = run ({"overlap", "-F", "--object", "p1", "p2"});
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (r.out,
             "   obj=" + pad ("./d/a.ksda", 36) + "  overlap = 100.00% (100.00% 100.00%)\n"
             "   SUM:" + pad ("", 36) + "  overlap = 100.00% (100.00% 100.00%)\n"
             + statistics (1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0));

  // Without an object or function option the summary line is missing too, and the statistics are
  // all that remains.
  r = run ({"overlap", "p1", "p2"});
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (r.out, statistics (1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0));
}

TEST_F (KestTool, OverlapOfDisjointProfiles)
{
  object ("p1/a.ksda", 1, {{1, 2, 3, {{kf::ARCS, {10}}}}});
  object ("p2/b.ksda", 1, {{1, 2, 3, {{kf::ARCS, {20}}}}});
  // Same name, other function count: a notice, and no pairing.
  object ("p1/m.ksda", 1, {{1, 2, 3, {{kf::ARCS, {0}}}}});
  object ("p2/m.ksda", 1, {{1, 2, 3, {{kf::ARCS, {0}}}}, {4, 5, 6, {{kf::ARCS, {0}}}}});

  kf::run_result r = run ({"overlap", "-o", "p1", "p2"});
  EXPECT_EQ (r.status, 1);
  // The second profile's function count comes first here, the other way round than in merge's
  // notice for the same situation.
  EXPECT_EQ (r.err, "mismatched profiles in ./m.ksda (2 functions vs 1 functions)\n");
  // The object lines come in no fixed order and are compared sorted; the part from the summary
  // line on is compared as it stands.
  std::string body = r.out.substr (0, r.out.find ("   SUM:"));
  EXPECT_EQ (lines_sorted (body),
             lines_sorted ("   obj=" + pad ("a.ksda", 36) + "  overlap =   0.00% (100.00%  0.00%)\n"
                           "   obj=" + pad ("b.ksda", 36) + "  overlap =   0.00% ( 0.00% 100.00%)\n"
                           "   obj=" + pad ("m.ksda", 36) + "  overlap =   0.00% ( 0.00%  0.00%)\n"
                           "   obj=" + pad ("m.ksda", 36) + "  overlap =   0.00% ( 0.00%  0.00%)\n"));
  // The unpaired m.ksda counts as unique and as a zero file on both sides, but not in the overlap
  // column. The third hot number counts the files that are hot in at least one profile, here
  // a.ksda and b.ksda.
  EXPECT_NE (r.out.find ("   SUM:" + pad ("", 36) + "  overlap =   0.00% (100.00% 100.00%)\n"
                         + statistics (2, 2, 0, 2, 2, 1, 1, 2, 0, 0, 0, 1, 1, 0)),
             std::string::npos) << r.out;
}

TEST_F (KestTool, OverlapOfPartlyHotProfiles)
{
  // Totals 1001 and 2000; cold thresholds 5 and 10 at the default 0.005.
  object ("p1/hot.ksda", 1, {{1, 2, 3, {{kf::ARCS, {1000}}}}});
  object ("p1/cold.ksda", 1, {{1, 2, 3, {{kf::ARCS, {1}}}}});
  object ("p1/zero.ksda", 1, {{1, 2, 3, {{kf::ARCS, {0}}}}});
  object ("p2/hot.ksda", 1, {{1, 2, 3, {{kf::ARCS, {500}}}}});
  object ("p2/cold.ksda", 1, {{1, 2, 3, {{kf::ARCS, {1500}}}}});
  object ("p2/zero.ksda", 1, {{1, 2, 3, {{kf::ARCS, {0}}}}});

  kf::run_result r = run ({"overlap", "-o", "-h", "p1", "p2"});
  EXPECT_EQ (r.status, 1);
  // An object's overlap is the smaller of its two shares: hot.ksda has 1000 / 1001 = 99.90% and
  // 500 / 2000 = 25.00%, so 25.00%. cold.ksda has 0.10% and 75.00%. It is printed despite "-h"
  // because it is hot in the second profile; zero.ksda is hot in neither.
  EXPECT_EQ (lines_sorted (r.out),
             lines_sorted ("   obj=" + pad ("hot.ksda", 36) + "  overlap =  25.00% (99.90% 25.00%)\n"
                           "   obj=" + pad ("cold.ksda", 36) + "  overlap =   0.10% ( 0.10% 75.00%)\n"
                           "   SUM:" + pad ("", 36) + "  overlap =  25.10% (100.00% 100.00%)\n"
                           + statistics (3, 3, 3, 0, 0, 1, 2, 2, 1, 0, 0, 1, 1, 1)));

  // A higher threshold makes cold.ksda of profile 2 cold as well, so
  // "-h" leaves its object line out.
  r = run ({"overlap", "-o", "-h", "-t", "0.9", "p1", "p2"});
  EXPECT_EQ (r.status, 1);
  // The thresholds are now about 901 and 1800, so 1000 stays hot while 500 and 1500 are cold. An
  // object left out by "-h" is missing from the summary line as well, which drops from 25.10% to
  // 25.00%. The cold overlap counts cold.ksda alone, the one file that is cold on both sides.
  EXPECT_EQ (lines_sorted (r.out),
             lines_sorted ("   obj=" + pad ("hot.ksda", 36) + "  overlap =  25.00% (99.90% 25.00%)\n"
                           "   SUM:" + pad ("", 36) + "  overlap =  25.00% (99.90% 25.00%)\n"
                           + statistics (3, 3, 3, 0, 0, 1, 0, 1, 1, 2, 1, 1, 1, 1)));
}

// ---- Writer ----

TEST_F (KestTool, WriterNamesWithPrefixAndStrip)
{
  object ("p/a/b.ksda", 1, {{1, 2, 3, {{kf::ARCS, {4}}}}});

  struct naming_case
  {
    std::string prefix;  // KEST_PREFIX, or unset when empty
    const char *strip;   // KEST_PREFIX_STRIP, or unset when null
    std::string out;     // the output directory ("-o")
    std::string file;    // where the file goes, relative to the test's dir
  };
  // The name to be placed is "./a/b.ksda". Stripping one component takes away the ".", two take
  // away "a" as well, and a number larger than the depth stops at the file name. The prefix is
  // tried with and without a slash at its end.
  const naming_case cases[] = {
    {path ("pfx") + "/", nullptr, "o1", "pfx/a/b.ksda"},
    {"", "1", "o2", "o2/a/b.ksda"},
    {"", "2", "o3", "o3/b.ksda"},
    {path ("pfx9"), "9", "o4", "pfx9/b.ksda"},
  };
  for (const naming_case &c : cases)
    {
      SCOPED_TRACE (c.file);
      if (!c.prefix.empty ())
        setenv ("KEST_PREFIX", c.prefix.c_str (), 1);
      if (c.strip)
        setenv ("KEST_PREFIX_STRIP", c.strip, 1);
      kf::run_result r = run ({"rewrite", "-o", c.out, "p"});
      // Both variables are removed before the status is checked, because a failing ASSERT leaves
      // the test at once and would pass them on to the tests after it.
      unsetenv ("KEST_PREFIX");
      unsetenv ("KEST_PREFIX_STRIP");
      ASSERT_EQ (r.status, 0) << r.err;
      EXPECT_EQ (counters (read_back (c.file), 0, kf::ARCS), (vals{4}));
      // With a prefix nothing goes into the output directory.
      if (!c.prefix.empty ())
        {
          EXPECT_FALSE (exists (path (c.out + "/a")));
        }
    }
}

TEST_F (KestTool, WriterExpandsVariablesOnlyInThePrefix)
{
  // The file name contains the same sequences as the prefix below, so an expansion applied to the
  // whole path would be noticed.
  object ("p/a%q{KEST_TEST_VAR}%p.ksda", 1, {{1, 2, 3, {{kf::ARCS, {4}}}}});

  scoped_env var ("KEST_TEST_VAR", "val");
  {
    // A set variable is replaced by its value and an unset one by nothing, which gives "q-val--"
    // before the two process ids.
    scoped_env prefix ("KEST_PREFIX", path ("q-%q{KEST_TEST_VAR}-%q{KEST_UNSET_VAR}-%p%p"));
    kf::run_result r = run ({"rewrite", "p"});
    ASSERT_EQ (r.status, 0) << r.err;

    // The directory holds the child's process id twice.
    std::string found;
    DIR *d = opendir (dir.path ().c_str ());
    ASSERT_NE (d, nullptr);
    while (struct dirent *e = readdir (d))
      if (strncmp (e->d_name, "q-val--", 7) == 0)
        found = e->d_name;
    closedir (d);
    std::string pids = found.substr (7);
    ASSERT_FALSE (pids.empty ());
    // The length of a process id is not known in advance. Two copies of one make an even number of
    // digits whose halves are equal.
    ASSERT_EQ (pids.size () % 2, 0u);
    EXPECT_EQ (pids.substr (0, pids.size () / 2), pids.substr (pids.size () / 2));
    EXPECT_EQ (pids.find_first_not_of ("0123456789"), std::string::npos);
    EXPECT_EQ (counters (read_back (found + "/a%q{KEST_TEST_VAR}%p.ksda"), 0,
                         kf::ARCS), (vals{4}));
  }
  {
    scoped_env prefix ("KEST_PREFIX", path ("x%x-%q{KEST_TEST_VAR}"));
    kf::run_result r = run ({"rewrite", "p"});
    ASSERT_EQ (r.status, 0) << r.err;
    // An unknown sequence such as "%x" turns off expansion for the whole prefix: the valid
    // variable after it stays as written too.
    EXPECT_TRUE (exists (path ("x%x-%q{KEST_TEST_VAR}/a%q{KEST_TEST_VAR}%p.ksda")));
  }
  {
    // No prefix: the name from the tree stays exactly as it is.
    kf::run_result r = run ({"rewrite", "p"});
    ASSERT_EQ (r.status, 0) << r.err;
    EXPECT_TRUE (exists (path ("rewrite_profile/a%q{KEST_TEST_VAR}%p.ksda")));
  }
}

TEST_F (KestTool, WriterMergesAnExistingFileOfTheSameStamp)
{
  // Object and file list their top-N pairs in different orders and with different values, and the
  // second function's group is empty in the object, so pooling is seen from both sides.
  object ("p/a.ksda", 7, {{1, 2, 3, {{kf::ARCS, {4, 5}}, {kf::ICALL_TOPNV, {0, 1, 5, 2, 9, 0, 0, 0, 0}}}},
                          {20, 21, 22, {{kf::ARCS, {1, 1, 1}}, {kf::ICALL_TOPNV, {0, 0, 0, 0, 0, 0, 0, 0, 0}}}}});
  save (image (7, {{1, 2, 3, {{kf::ARCS, {100, 200}}, {kf::ICALL_TOPNV, {3, 1, 1, 0, 0, 0, 0, 0, 0}}}},
                   {20, 21, 22, {{kf::ARCS, {6, 6, 6}}, {kf::ICALL_TOPNV, {9, 7, 2, 8, 3, 0, 0, 0, 0}}}}},
               3, 1000),
        "pfx/a.ksda");

  scoped_env prefix ("KEST_PREFIX", path ("pfx"));
  kf::run_result r = run ({"rewrite", "p"});
  ASSERT_EQ (r.status, 0) << r.err;
  EXPECT_EQ (r.err, "");

  // The file's counts are added once; its runs and sum_max carry on.
  kf::data_file d = read_back ("pfx/a.ksda");
  EXPECT_EQ (d.stamp, 7u);
  // The file's 3 runs and the object's one make 4.
  EXPECT_EQ (d.runs, 4u);
  // The maxima of the two summaries are added, 1000 + 5. This is not the largest merged counter,
  // which is 205.
  EXPECT_EQ (d.sum_max, 1005u);
  ASSERT_EQ (d.functions.size (), 2u);
  EXPECT_EQ (counters (d, 0, kf::ARCS), (vals{104, 205}));
  // The leading number comes from the object, 0 and not 3. Value 1 gets 5 + 1 = 6 and so ranks
  // behind value 2 with 9.
  EXPECT_EQ (counters (d, 0, kf::ICALL_TOPNV), (vals{0, 2, 9, 1, 6, 0, 0, 0, 0}));
  EXPECT_EQ (counters (d, 1, kf::ARCS), (vals{7, 7, 7}));
  EXPECT_EQ (counters (d, 1, kf::ICALL_TOPNV), (vals{0, 8, 3, 7, 2, 0, 0, 0, 0}));

  // Another stamp: the file is rewritten from the object alone.
  save (image (8, {{1, 2, 3, {{kf::ARCS, {100, 200}}}}}), "pfx/a.ksda");
  r = run ({"rewrite", "p"});
  ASSERT_EQ (r.status, 0) << r.err;
  EXPECT_EQ (r.err, "libkest profiling error:" + path ("pfx") + "/./a.ksda:overwriting "
             "an existing profile data with a different timestamp\n");
  d = read_back ("pfx/a.ksda");
  EXPECT_EQ (d.stamp, 7u);
  // The summary starts again along with the counters; the old file's runs are not added.
  EXPECT_EQ (d.runs, 1u);
  EXPECT_EQ (counters (d, 0, kf::ARCS), (vals{4, 5}));
}

TEST_F (KestTool, WriterReportsExistingFilesItCannotMerge)
{
  object ("p/a.ksda", 7, {{1, 2, 3, {{kf::ARCS, {4}}}}});
  const std::string pfx = path ("pfx");
  // The writer puts a slash and the name from the tree, "./a.ksda", behind the prefix, and its
  // messages show the path in that form.
  const std::string name = pfx + "/./a.ksda";
  scoped_env prefix ("KEST_PREFIX", pfx);

  struct existing_case
  {
    const char *what;
    kf::writer file;
    std::string err;
  };
  // The cases go from the start of the file towards its end: header, version, summary, then the
  // functions. The object has one function with one arc, so a different ident or two arcs are
  // reported for function 0, and a second function for index 1.
  const existing_case cases[] = {
    {"not a data file", kf::writer ().word (0x12345678).word (1),
     "libkest profiling error:" + name + ":Not a kest data file\n"},
    {"other version", kf::writer ().data_header (7, 0x4139342a).summary (1, 1).end (),
     "libkest profiling error:" + name + ":Version mismatch - expected 9.5 (release) "
     "(A95*) got 9.4 (release) (A94*)\n"},
    {"odd version", kf::writer ().data_header (7, 0x61626364).summary (1, 1).end (),
     "libkest profiling error:" + name + ":Version mismatch - expected 9.5 (release) "
     "(A95*) got (unknown) (abcd)\n"},
    {"no summary", kf::writer ().data_header (7).function (1, 2, 3).end (),
     "libkest profiling error:" + name + ":Merge mismatch for summary 0\n"},
    {"other function", image (7, {{9, 2, 3, {{kf::ARCS, {1}}}}}),
     "libkest profiling error:" + name + ":Merge mismatch for function 0\n"},
    {"other counter length", image (7, {{1, 2, 3, {{kf::ARCS, {1, 2}}}}}),
     "libkest profiling error:" + name + ":Merge mismatch for function 0\n"},
    {"extra function", image (7, {{1, 2, 3, {{kf::ARCS, {1}}}}, {1, 2, 3, {}}}),
     "libkest profiling error:" + name + ":Merge mismatch for function 1\n"},
  };

  for (const existing_case &c : cases)
    {
      SCOPED_TRACE (c.what);
      // Writes the file anew for each case, so no case depends on what the one before left behind.
      save (c.file, "pfx/a.ksda");
      kf::run_result r = run ({"rewrite", "p"});
      EXPECT_EQ (r.status, 1);
      // The status is 1, and the whole of standard error is the one message, so nothing is
      // reported twice.
      EXPECT_EQ (r.err, c.err);
      // The file is left as it was.
      EXPECT_EQ (kf::read_file (pfx + "/a.ksda"), c.file.image ());

      // An empty value is enough: it counts that the variable is set. The object lives inside the
      // loop body, so the next case's first run is without it again.
      scoped_env exit_at_error ("KEST_EXIT_AT_ERROR", "");
      r = run ({"rewrite", "p"});
      EXPECT_EQ (r.status, 1);
      // The usual message is still printed, and the line about ending follows it. This second run
      // relies on the file having been left intact by the first.
      EXPECT_EQ (r.err, c.err + "profiling:exiting after an error\n");
    }
}

TEST_F (KestTool, WriterCannotCreateOrWrite)
{
  object ("p/a.ksda", 7, {{1, 2, 3, {{kf::ARCS, {4}}}}});
  ASSERT_TRUE (kf::write_file (path ("plain"), "x"));
  {
    // "plain" is a regular file, so the directory "plain/sub" cannot be made.
    scoped_env prefix ("KEST_PREFIX", path ("plain/sub"));
    kf::run_result r = run ({"rewrite", "p"});
    EXPECT_EQ (r.status, 1);
    EXPECT_EQ (r.err, "profiling:" + path ("plain/sub") + ":Cannot create directory\n"
               "profiling:" + path ("plain/sub") + "/./a.ksda:Skip\n");

    scoped_env exit_at_error ("KEST_EXIT_AT_ERROR", "1");
    r = run ({"rewrite", "p"});
    EXPECT_EQ (r.status, 1);
    // With the variable set the run ends at the first error, so the line about the skipped file
    // does not appear.
    EXPECT_EQ (r.err, "profiling:" + path ("plain/sub") + ":Cannot create directory\n"
               "profiling:exiting after an error\n");
  }

  // A directory where the file should be: reported, but not through the
  // error routine, so KEST_EXIT_AT_ERROR does not end the run there.
  mkdir (path ("dirs").c_str (), 0755);
  mkdir (path ("dirs/a.ksda").c_str (), 0755);
  {
    scoped_env prefix ("KEST_PREFIX", path ("dirs"));
    scoped_env exit_at_error ("KEST_EXIT_AT_ERROR", "1");
    kf::run_result r = run ({"rewrite", "p"});
    EXPECT_EQ (r.status, 1);
    EXPECT_EQ (r.err, "profiling:" + path ("dirs") + "/./a.ksda:Cannot open\n");
  }

  // A write that fails: the file size limit (inherited by the program,
  // with the signal it would raise ignored) is smaller than the file.
  {
    mkdir (path ("small").c_str (), 0755);
    scoped_env prefix ("KEST_PREFIX", path ("small"));
    struct rlimit old_limit;
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit limit = old_limit;
    // Only the soft limit is lowered. A process may raise it again up to the hard limit without
    // privileges, which the restore below needs.
    limit.rlim_cur = 16;
    // Going over the limit would normally kill the program by SIGXFSZ. An ignored signal stays
    // ignored across exec, so the write fails with an error that the program can report.
    void (*old_handler) (int) = signal (SIGXFSZ, SIG_IGN);
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limit), 0);
    kf::run_result r = run ({"rewrite", "p"});
    // The limit also binds the test process, so it is lifted right after the run, before anything
    // else is written.
    setrlimit (RLIMIT_FSIZE, &old_limit);
    signal (SIGXFSZ, old_handler);
    EXPECT_EQ (r.status, 1);
    EXPECT_EQ (r.err, "libkest profiling error:" + path ("small")
               + "/./a.ksda:Error writing\n");
  }
}

// ---- Output that must not be lost, blocked on or counted twice ----

TEST_F (KestTool, WriterOpensOnlyRegularFiles)
{
  object ("p/a.ksda", 7, {{1, 2, 3, {{kf::ARCS, {4}}}}});
  object ("p/b.ksda", 7, {{1, 2, 3, {{kf::ARCS, {5}}}}});

  // A FIFO where an output file goes: never opened for reading (which
  // would wait for a writer forever), reported and skipped; the other
  // object is still written.
  mkdir (path ("fifo").c_str (), 0755);
  ASSERT_EQ (mkfifo (path ("fifo/a.ksda").c_str (), 0644), 0);
  {
    scoped_env prefix ("KEST_PREFIX", path ("fifo"));
    kf::run_result r = kf::run_program (tool, {"rewrite", "p"}, dir.path (), 20);
    EXPECT_EQ (r.status, 1);
    EXPECT_EQ (r.err, "profiling:" + path ("fifo") + "/./a.ksda:Cannot open\n");
    EXPECT_EQ (counters (read_back ("fifo/b.ksda"), 0, kf::ARCS), (vals{5}));
    struct stat st;
    ASSERT_EQ (lstat (path ("fifo/a.ksda").c_str (), &st), 0);
    // The FIFO is still one: it was neither removed nor replaced by a regular file.
    EXPECT_TRUE (S_ISFIFO (st.st_mode));
  }

  // A device (through a symbolic link) is no counter file either.
  if (access ("/dev/null", W_OK) == 0)
    {
      mkdir (path ("dev").c_str (), 0755);
      // The link is followed when the target's type is checked. This time b.ksda is the bad one,
      // where the FIFO stood in for a.ksda, so an error is seen not to stop the other object
      // whichever of the two it is.
      ASSERT_EQ (symlink ("/dev/null", path ("dev/b.ksda").c_str ()), 0);
      scoped_env prefix ("KEST_PREFIX", path ("dev"));
      kf::run_result r = kf::run_program (tool, {"rewrite", "p"}, dir.path (), 20);
      EXPECT_EQ (r.status, 1);
      EXPECT_EQ (r.err, "profiling:" + path ("dev") + "/./b.ksda:Cannot open\n");
      EXPECT_EQ (counters (read_back ("dev/a.ksda"), 0, kf::ARCS), (vals{4}));
    }
}

TEST_F (KestTool, OutputDirectoryGivenAsSymbolicLinkIsEmptied)
{
  object ("p/a.ksda", 7, {{1, 2, 3, {{kf::ARCS, {4}}}}});
  // The real directory holds stale counter files (one of them the very
  // file that the run writes) and a link to another directory, which is
  // not followed.
  object ("real/a.ksda", 7, {{1, 2, 3, {{kf::ARCS, {1000}}}}});
  object ("real/sub/old.ksda", 7, {{1, 2, 3, {{kf::ARCS, {1}}}}});
  object ("elsewhere/keep.ksda", 7, {{1, 2, 3, {{kf::ARCS, {1}}}}});
  ASSERT_TRUE (kf::write_file (path ("real/notes.txt"), "keep"));
  ASSERT_EQ (symlink (path ("elsewhere").c_str (), path ("real/link").c_str ()), 0);
  // The target is relative and is resolved from the directory that holds the link.
  ASSERT_EQ (symlink ("real", path ("out").c_str ()), 0);

  kf::run_result r = run ({"rewrite", "-o", "out", "p"});
  ASSERT_EQ (r.status, 0) << r.err;
  EXPECT_EQ (r.err, "");
  kf::data_file df = read_back ("real/a.ksda");
  // The stale file has the same stamp, so if it had survived, its 1000 could have shown up here as
  // 1004, with 2 runs.
  EXPECT_EQ (counters (df, 0, kf::ARCS), (vals{4}));
  EXPECT_EQ (df.runs, 1u);
  EXPECT_FALSE (exists (path ("real/sub/old.ksda")));
  EXPECT_EQ (kf::read_file (path ("real/notes.txt")), "keep");
  EXPECT_TRUE (exists (path ("elsewhere/keep.ksda")));
  // The link inside the directory is neither followed nor deleted.
  EXPECT_TRUE (exists (path ("real/link")));
}

TEST_F (KestTool, OutputDirectoryNamedLikeACounterFileSurvives)
{
  object ("p/a.ksda", 7, {{1, 2, 3, {{kf::ARCS, {4}}}}});
  object ("p/sub.ksda/b.ksda", 7, {{1, 2, 3, {{kf::ARCS, {6}}}}});
  // The second run finds the output directory and its "sub.ksda" already there. Directories
  // survive the emptying despite their names, while the files in them go, so the counts stay at 4
  // and 6 and do not double.
  for (int run_no = 0; run_no < 2; run_no++)
    {
      SCOPED_TRACE (run_no);
      kf::run_result r = run ({"rewrite", "-o", "q.ksda", "p"});
      ASSERT_EQ (r.status, 0) << r.err;
      EXPECT_EQ (r.err, "");
      kf::data_file df = read_back ("q.ksda/a.ksda");
      EXPECT_EQ (counters (df, 0, kf::ARCS), (vals{4}));
      EXPECT_EQ (df.runs, 1u);
      EXPECT_EQ (counters (read_back ("q.ksda/sub.ksda/b.ksda"), 0, kf::ARCS),
                 (vals{6}));
    }
}

TEST_F (KestTool, PlaceholdersReadBackStayPlaceholders)
{
  // Function 1 has no identity in this profile. The steps below meet it on its own, against an
  // existing file, and against another profile.
  object ("p/a.ksda", 7, {{1, 2, 3, {{kf::ARCS, {4}}}}, placeholder ()});

  // Rewritten on its own, the placeholder is written as one.
  kf::run_result r = run ({"rewrite", "-s", "2", "p"});
  ASSERT_EQ (r.status, 0) << r.err;
  kf::data_file df = read_back ("rewrite_profile/a.ksda");
  ASSERT_EQ (df.functions.size (), 2u);
  EXPECT_EQ (counters (df, 0, kf::ARCS), (vals{8}));
  EXPECT_TRUE (df.functions[1].placeholder);

  // Written into a file (same stamp) whose function 1 belongs to another
  // program: that function is kept as it is, and function 0 is merged.
  save (image (7, {{1, 2, 3, {{kf::ARCS, {10}}}}, {20, 21, 22, {{kf::ARCS, {30}}}}}),
        "pfx/a.ksda");
  scoped_env prefix ("KEST_PREFIX", path ("pfx"));
  r = run ({"rewrite", "-o", "o2", "p"});
  ASSERT_EQ (r.status, 0) << r.err;
  EXPECT_EQ (r.err, "");
  df = read_back ("pfx/a.ksda");
  ASSERT_EQ (df.functions.size (), 2u);
  // The file's one run and the object's one.
  EXPECT_EQ (df.runs, 2u);
  // 4 + 10; the rewrite has no scale here, so the object's own count is added unchanged.
  EXPECT_EQ (counters (df, 0, kf::ARCS), (vals{14}));
  EXPECT_EQ (df.functions[1].ident, 20u);
  EXPECT_EQ (df.functions[1].cfg_checksum, 22u);
  EXPECT_EQ (counters (df, 1, kf::ARCS), (vals{30}));

  // Merged with a profile that has the function: nothing to compare with,
  // so no checksum complaint; the placeholder side contributes nothing.
  object ("q/a.ksda", 7, {{1, 2, 3, {{kf::ARCS, {1}}}}, {20, 21, 22, {{kf::ARCS, {5}}}}});
  // The merge has to go to its output directory and not to the prefix. The scoped_env above unsets
  // the name again at the end of the test, which does no harm.
  unsetenv ("KEST_PREFIX");
  r = run ({"merge", "-o", "m", "p", "q"});
  ASSERT_EQ (r.status, 0) << r.err;
  EXPECT_EQ (r.err, "");
  df = read_back ("m/a.ksda");
  // 4 + 1 from the function that both sides have. For function 1 the first profile's placeholder
  // stays, and the second profile's count of 5 is dropped.
  EXPECT_EQ (counters (df, 0, kf::ARCS), (vals{5}));
  EXPECT_TRUE (df.functions[1].placeholder);
}

TEST_F (KestTool, KindsInMixedOrderKeepTheirCounters)
{
  // Hand-made: the writer never mixes the kinds of an object's functions.
  kf::writer w;
  // The first function has single-value counters only and the second has arcs only, so neither
  // shows by itself which kinds the object uses.
  w.data_header (7).summary (1, 1)
    .function (1, 2, 3).counters (kf::V_SINGLE, {5, 6, 7})
    .function (4, 5, 6).counters (kf::ARCS, {8, 9})
    .end ();
  save (w, "p/a.ksda");
  kf::run_result r = run ({"rewrite", "-s", "2", "p"});
  ASSERT_EQ (r.status, 0) << r.err;
  kf::data_file df = read_back ("rewrite_profile/a.ksda");
  ASSERT_EQ (df.functions.size (), 2u);
  // Every function carries both kinds; the triple stays a triple (value
  // kept, count and total doubled).
  EXPECT_EQ (counters (df, 0, kf::ARCS), vals{});
  EXPECT_EQ (counters (df, 0, kf::V_SINGLE), (vals{5, 12, 14}));
  EXPECT_EQ (counters (df, 1, kf::ARCS), (vals{16, 18}));
  EXPECT_EQ (counters (df, 1, kf::V_SINGLE), vals{});
}

TEST_F (KestTool, LostStandardOutputIsAnError)
{
  // Every write to /dev/full fails with ENOSPC, which stands in for a full disk.
  if (access ("/dev/full", W_OK) != 0)
    GTEST_SKIP () << "no /dev/full";
  object ("p/a.ksda", 7, {{1, 2, 3, {{kf::ARCS, {4}}}}});
  // The error text comes from strerror, so it follows the C library in use and is not fixed here.
  const std::string lost = "kest-tool: error writing to standard output: "
                           + std::string (strerror (ENOSPC)) + "\n";
  auto to_full = [&] (const std::vector<std::string> &args) {
    // The shell is there just for the redirection. The tool's path becomes $0 and the arguments
    // "$@", so nothing needs quoting, and exec puts the tool in the shell's place so that status
    // and standard error are its own.
    std::vector<std::string> sh_args = {"-c", "exec \"$0\" \"$@\" >/dev/full", tool};
    sh_args.insert (sh_args.end (), args.begin (), args.end ());
    return kf::run_program ("/bin/sh", sh_args, dir.path ());
  };

  kf::run_result r = to_full ({"--help"});
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (r.err, lost);
  r = to_full ({"-v"});
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (r.err, lost);
  // overlap ends with 1 anyway: the report of the loss is what tells.
  r = to_full ({"overlap", "p", "p"});
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (r.err, lost);
  // Nothing on standard output: nothing lost.
  r = to_full ({"rewrite", "p"});
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.err, "");
}

// ---- Hostile input ----

TEST_F (KestTool, CorruptFilesNeverCrashTheTool)
{
  // A valid file of every kind, then many damaged copies of it: truncated,
  // with words flipped or set to extreme values, with records swapped.
  kf::writer base = image (5, {{1, 2, 3,
                                {{kf::ARCS, {1, 2, 3}},
                                 {kf::V_SINGLE, {4, 5, 6}},
                                 {kf::ICALL_TOPNV, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
                                 {kf::TIME_PROFILER, {3}}}},
                               placeholder (),
                               {4, 5, 6, {{kf::ARCS, {7}}, {kf::V_SINGLE, {1, 1, 1}},
                                          {kf::ICALL_TOPNV, {9, 9, 9, 9, 9, 9, 9, 9, 9}},
                                          {kf::TIME_PROFILER, {1}}}}});
  const std::string img = base.image ();
  const size_t nwords = img.size () / 4;
  // A fixed seed makes the damage repeatable, so a failure can be looked into by running the test
  // again.
  std::mt19937 rng (12345);
  const uint32_t extremes[] = {0, 1, 2, 3, 0x7fffffff, 0x80000000, 0xfffffffe,
                               0xffffffff, 0x01000000, 0x01a10000, 0xa1000000,
                               0x01000001, 0x00000100};

  mkdir (path ("p").c_str (), 0755);
  mkdir (path ("pfx").c_str (), 0755);
  int n = 0;
  // Steps of three bytes put the cuts inside words as well as between them. The first copy is an
  // empty file.
  for (size_t cut = 0; cut < img.size (); cut += 3)
    ASSERT_TRUE (kf::write_file (path ("p/trunc" + std::to_string (n++) + ".ksda"),
                                 img.substr (0, cut)));
  for (int i = 0; i < 150; i++)
    {
      std::string m = img;
      // One to three edits; two of them may hit the same word.
      int edits = 1 + rng () % 3;
      for (int e = 0; e < edits; e++)
        {
          // The first three words are left alone, which puts the damage into the records that come
          // after the start of the file. The result lies between 3 and nwords - 1.
          size_t w = 3 + rng () % (nwords - 3);
          uint32_t v = (rng () % 2) ? extremes[rng () % (sizeof extremes / 4)]
                                    : (uint32_t) rng ();
          // Copies the bytes because a string's buffer need not be aligned for a 32-bit access.
          memcpy (&m[4 * w], &v, 4);
        }
      if (i % 5 == 0)
        {
          // Swap two word ranges to move records out of order.
          size_t a = 3 + rng () % (nwords - 10), b = 3 + rng () % (nwords - 10);
          // Exchanges six bytes, so a word and a half, which also tears words apart. Both offsets
          // are at most nwords - 8, so the copy stays inside the image; equal offsets change
          // nothing.
          for (int k = 0; k < 6; k++)
            std::swap (m[4 * a + k], m[4 * b + k]);
        }
      ASSERT_TRUE (kf::write_file (path ("p/mut" + std::to_string (i) + ".ksda"), m));
      // The same damage under the names the writer merges with.
      ASSERT_TRUE (kf::write_file (path ("pfx/mut" + std::to_string (i) + ".ksda"), m));
    }
  for (int i = 0; i < 20; i++)
    {
      // Every second file is written in the other byte order.
      kf::writer w (i % 2);
      w.data_header (5).summary (1, 1);
      for (int k = 0; k < 4; k++)
        w.tag_length (extremes[rng () % (sizeof extremes / 4)],
                      extremes[rng () % (sizeof extremes / 4)]);
      save (w, "p/tags" + std::to_string (i) + ".ksda");
    }
  // Shares its name with the first damaged copy, so that merge and overlap have a good object to
  // pair with a bad one.
  object ("q/mut0.ksda", 5, {{1, 2, 3, {{kf::ARCS, {1}}}}});

  for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{"rewrite", "-s", "3/2", "p"},
                                               {"merge", "p", "p", "-o", "m"},
                                               {"merge", "q", "p", "-o", "m2"},
                                               {"overlap", "-f", "-o", "p", "q"}})
    {
      SCOPED_TRACE (args[0]);
      kf::run_result r = run (args);
      // Refusing the input with 1 is as good as success here; an end by a signal is what this is
      // meant to catch.
      EXPECT_TRUE (r.status == 0 || r.status == 1) << r.status << "\n" << r.err;
      // The status is not enough in an instrumented build: AddressSanitizer ends a program with 1
      // by default, and UndefinedBehaviorSanitizer can print "runtime error" and go on. Their
      // reports are therefore looked for in the text.
      EXPECT_EQ (r.err.find ("Sanitizer"), std::string::npos) << r.err;
      EXPECT_EQ (r.err.find ("runtime error"), std::string::npos) << r.err;
    }

  // Merging into the damaged files in place.
  scoped_env prefix ("KEST_PREFIX", path ("pfx"));
  // The directory holds the same "mut" files as "p", so the reader and the writer's merge both
  // work on damaged data.
  kf::run_result r = run ({"rewrite", "p"});
  EXPECT_TRUE (r.status == 0 || r.status == 1) << r.status << "\n" << r.err;
  EXPECT_EQ (r.err.find ("Sanitizer"), std::string::npos) << r.err;
  EXPECT_EQ (r.err.find ("runtime error"), std::string::npos) << r.err;
}

} // namespace
