// Argument vectors: splitting, copying, writing, and response-file
// expansion through real files in a temporary directory.

#include "libquarn.h"

#include <gtest/gtest.h>

#include "../fixtures/unprivileged.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using strings = std::vector<std::string>;

// Reads up to the terminating null pointer and copies each string, so the result stays valid after
// the vector is freed. A null vector gives an empty list.
strings
to_strings (char *const *argv)
{
  strings r;
  for (; argv && *argv; argv++)
    r.push_back (*argv);
  return r;
}

strings
split (const char *input)
{
  // The arguments are copied out before the vector is released, so nothing returned points into
  // freed memory.
  char **argv = buildargv (input);
  strings r = to_strings (argv);
  freeargv (argv);
  return r;
}

struct split_case
{
  const char *input;
  strings args;
};

TEST (Buildargv, Splits)
{
  // Blank input still gives one empty argument, not an empty vector. Backslash also escapes inside
  // single quotes: the text 'it\'s' becomes it's. Quotes left open end with the input, and a lone
  // trailing backslash is dropped.
  const split_case cases[] = {
    {"", {""}},
    {" \t\n ", {""}},
    {"a", {"a"}},
    {"  a  b\tc\nd\r\ve\f", {"a", "b", "c", "d", "e"}},
    {"a\\ b 'c d' \"e'f\" g\\\"h", {"a b", "c d", "e'f", "g\"h"}},
    {"'it\\'s'", {"it's"}},
    {"\"a\\\"b\" \"c\\\\d\"", {"a\"b", "c\\d"}},
    {"'' \"\" x", {"", "", "x"}},
    {"pre'quoted part'post", {"prequoted partpost"}},
    {"'unterminated quote", {"unterminated quote"}},
    {"\"open  double", {"open  double"}},
    {"trailing\\", {"trailing"}},
    {"a\\\nb", {"a\nb"}},
    {"\xe9t\xe9 \x01x", {"\xe9t\xe9", "\x01x"}},
  };
  for (const split_case &c : cases)
    EXPECT_EQ (split (c.input), c.args) << "input: " << c.input;
  // Null input gives a null vector, unlike the empty string above, which gives one empty argument.
  EXPECT_EQ (buildargv (nullptr), nullptr);
}

TEST (Buildargv, VectorGrowsPastItsFirstEightEntries)
{
  // A vector of n arguments needs n + 1 slots because of the closing null: 7 arguments fill eight
  // slots exactly, while 8 already need a ninth.
  for (int n : {7, 8, 9, 16, 17, 1000})
    {
      std::string input;
      strings want;
      for (int i = 0; i < n; i++)
        {
          want.push_back ("arg" + std::to_string (i));
          // The blank left after the last argument must not produce an extra empty one; the count
          // below would then be n + 1.
          input += want.back () + " ";
        }
      char **argv = buildargv (input.c_str ());
      EXPECT_EQ (to_strings (argv), want);
      EXPECT_EQ (countargv (argv), n);
      EXPECT_EQ (argv[n], nullptr);
      freeargv (argv);
    }
}

TEST (Argv, DupCountFree)
{
  EXPECT_EQ (dupargv (nullptr), nullptr);
  EXPECT_EQ (countargv (nullptr), 0);
  freeargv (nullptr);

  char a[] = "one", b[] = "", c[] = "three";
  char *orig[] = {a, b, c, nullptr};
  char **copy = dupargv (orig);
  ASSERT_EQ (countargv (copy), 3);
  // The empty middle string must survive: only a null pointer ends a vector, not an empty
  // argument.
  EXPECT_EQ (to_strings (copy), (strings {"one", "", "three"}));
  // Different pointers show that the strings themselves were duplicated. Freeing the copy
  // therefore leaves the local arrays alone.
  for (int i = 0; i < 3; i++)
    EXPECT_NE (copy[i], orig[i]);
  freeargv (copy);

  char *empty[] = {nullptr};
  copy = dupargv (empty);
  EXPECT_EQ (countargv (copy), 0);
  freeargv (copy);
}

// Returns exactly what writeargv puts on a stream, collected in memory.
std::string
written (char *const *argv)
{
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream (&buf, &len);
  EXPECT_EQ (writeargv (argv, f), 0);
  // The buffer pointer and length are only dependable once the stream is flushed or closed, so
  // this must come before they are read. The buffer then belongs to the caller, hence the free.
  fclose (f);
  std::string r (buf, len);
  free (buf);
  return r;
}

TEST (Writeargv, EscapesAndReadsBack)
{
  // Each vector has to come back unchanged through split, so blanks, quotes and backslashes inside
  // an argument must be escaped. The last entry of the third vector consists of whitespace alone
  // and would vanish if written bare.
  const strings vectors[] = {
    {"plain", "two words", "tab\there", "new\nline"},
    {"back\\slash", "it's", "say \"hi\"", "\\\\'\"", "\xe9\xff"},
    {" lead", "trail ", "\r\v\f"},
  };
  for (const strings &v : vectors)
    {
      std::vector<char *> argv;
      // The pointers borrow the strings of v, which outlive argv; the cast only drops const to fit
      // the element type.
      for (const std::string &s : v)
        argv.push_back ((char *) s.c_str ());
      argv.push_back (nullptr);
      std::string text = written (argv.data ());
      EXPECT_EQ (split (text.c_str ()), v) << text;
    }

  char a[] = "a b", b[] = "c'd";
  char *argv[] = {a, b, nullptr};
  // Pins the exact format: a backslash before each blank or quote, and a newline after every
  // argument, including the last.
  EXPECT_EQ (written (argv), "a\\ b\nc\\'d\n");
}

TEST (Writeargv, ReportsFailures)
{
  char a[] = "a";
  char *argv[] = {a, nullptr};
  EXPECT_EQ (writeargv (argv, nullptr), 1);

  // A stream opened for reading refuses every write.
  FILE *f = fopen ("/dev/null", "r");
  ASSERT_NE (f, nullptr);
  EXPECT_EQ (writeargv (argv, f), 1);
  fclose (f);

  f = fopen ("/dev/full", "w");
  // Not every system has this device, so the check is left out when it cannot be opened.
  if (f != nullptr)
    {
      // With buffering, such a short write could appear to succeed and fail only at fclose, after
      // writeargv had returned.
      setvbuf (f, nullptr, _IONBF, 0);
      EXPECT_EQ (writeargv (argv, f), 1);
      fclose (f);
    }
}

// ---- Response files ----

class Expandargv : public ::testing::Test
{
protected:
  void
  SetUp () override
  {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string that ends in
    // them.
    std::string tmpl
      = (std::filesystem::temp_directory_path () / "qel-argv-XXXXXX").string ();
    ASSERT_NE (mkdtemp (&tmpl[0]), nullptr);
    dir = tmpl;
  }

  void
  TearDown () override
  {
    std::error_code ec;
    // Removing entries needs write and search permission on the directory, so the owner's rights
    // are restored first. The error_code overloads keep a failed clean-up from throwing.
    std::filesystem::permissions (dir, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all (dir, ec);
  }

  // Write a file in the temporary directory; returns its path.
  std::string
  file (const std::string &name, const std::string &text)
  {
    std::string path = dir + "/" + name;
    FILE *f = fopen (path.c_str (), "wb");
    EXPECT_NE (f, nullptr);
    // Binary mode and an explicit length keep NUL bytes and line ends as given, which the binary
    // tests depend on.
    fwrite (text.data (), 1, text.size (), f);
    fclose (f);
    return path;
  }

  std::string
  at (const std::string &name)
  {
    // Only builds the argument and creates nothing, so a name never passed to file () stands for a
    // missing file.
    return "@" + dir + "/" + name;
  }

  // Run expandargv on a copy of ARGS (with "prog" in front) and return
  // the result.  The caller's vector must come back untouched.
  strings
  expand (const strings &args, bool *replaced = nullptr)
  {
    strings full {"prog"};
    full.insert (full.end (), args.begin (), args.end ());
    std::vector<char *> argv;
    // These pointers refer to the strings in full, which must not be resized or reassigned until
    // expandargv is done.
    for (std::string &s : full)
      argv.push_back (&s[0]);
    argv.push_back (nullptr);
    strings before = full;

    int argc = (int) full.size ();
    char **vec = argv.data ();
    // Both the count and the vector pointer are updated through their addresses; a changed pointer
    // is the sign that something was expanded.
    expandargv (&argc, &vec);

    strings r = to_strings (vec);
    EXPECT_EQ ((size_t) argc, r.size ());
    EXPECT_EQ (full, before);
    if (replaced)
      *replaced = vec != argv.data ();
    // Only a replacement vector may go to freeargv. Otherwise vec is still the storage of argv,
    // which the std::vector releases itself.
    if (vec != argv.data ())
      freeargv (vec);
    return r;
  }

  std::string dir;
};

TEST_F (Expandargv, PlainArgumentsKeepTheCallersVector)
{
  // Starts as the opposite of the expected value, so the check below cannot pass unless expand
  // sets it.
  bool replaced = true;
  EXPECT_EQ (expand ({"-a", "b@c", "x"}, &replaced), (strings {"prog", "-a", "b@c", "x"}));
  EXPECT_FALSE (replaced);

  // The program name is never examined, and with fewer than two
  // arguments nothing is.
  file ("f", "-x");
  int argc = 1;
  std::string name = at ("f");
  char *argv[] = {&name[0], nullptr};
  char **vec = argv;
  expandargv (&argc, &vec);
  EXPECT_EQ (vec, argv);
  EXPECT_EQ (argc, 1);
}

TEST_F (Expandargv, ReplacesAResponseFile)
{
  // A newline separates arguments just as a blank does, so the two lines yield four arguments: -a,
  // "b c", "d" and "e f".
  file ("opts", "-a 'b c'\n\"d\" e\\ f\n");
  EXPECT_EQ (expand ({"first", at ("opts"), "last"}),
             (strings {"prog", "first", "-a", "b c", "d", "e f", "last"}));
  // No trailing newline, quotes and escapes inside.
  file ("bare", "-o out");
  EXPECT_EQ (expand ({at ("bare")}), (strings {"prog", "-o", "out"}));
}

TEST_F (Expandargv, EmptyFilesMakeTheirArgumentVanish)
{
  file ("empty", "");
  file ("blank", " \n\t\n");
  bool replaced = false;
  EXPECT_EQ (expand ({"a", at ("empty"), "b"}, &replaced), (strings {"prog", "a", "b"}));
  // Even when the file adds nothing, dropping its argument requires a new vector.
  EXPECT_TRUE (replaced);
  EXPECT_EQ (expand ({at ("blank")}), (strings {"prog"}));
  EXPECT_EQ (expand ({at ("empty"), at ("blank"), at ("empty")}), (strings {"prog"}));
}

TEST_F (Expandargv, UnreadableArgumentsStayAsTheyAre)
{
  bool replaced = true;
  // Four ways for opening to fail: no such file, no name after the '@', a name too long for the
  // file system, and a path that runs through something that is not a directory.
  strings args {at ("missing"), "@", "@" + std::string (5000, 'n'), "@/dev/null/x"};
  strings want {"prog"};
  want.insert (want.end (), args.begin (), args.end ());
  EXPECT_EQ (expand (args, &replaced), want);
  EXPECT_FALSE (replaced);

  // Mixed with a file that does expand, the others are still kept.
  file ("f", "-f");
  EXPECT_EQ (expand ({at ("missing"), at ("f")}), (strings {"prog", at ("missing"), "-f"}));
}

TEST_F (Expandargv, UnreadableFileStays)
{
  unprivileged::user as_user;
  if (!as_user.usable ())
    GTEST_SKIP () << as_user.why ();
  std::string path = file ("secret", "-s");
  as_user.hand_over (dir);
  // Mode 0 shuts out even the owner, but not a privileged user, so the expansion has to run under
  // the other identity.
  ASSERT_EQ (chmod (path.c_str (), 0), 0);
  as_user.run ([&] {
    EXPECT_EQ (expand ({at ("secret")}), (strings {"prog", at ("secret")}));
  });
}

TEST_F (Expandargv, FifoWithoutWriterStaysWithoutBlocking)
{
  std::string path = dir + "/fifo";
  ASSERT_EQ (mkfifo (path.c_str (), 0600), 0);
  // An ordinary blocking open for reading would wait here forever, since nothing ever opens the
  // other end.
  EXPECT_EQ (expand ({at ("fifo")}), (strings {"prog", at ("fifo")}));
}

TEST_F (Expandargv, NestedResponseFiles)
{
  file ("inner", "-b\n-c");
  file ("outer", "-a @" + dir + "/inner -d");
  // The inner file is read twice, once through outer and once directly; repeated use alone is not
  // an error.
  EXPECT_EQ (expand ({at ("outer"), at ("inner")}),
             (strings {"prog", "-a", "-b", "-c", "-d", "-b", "-c"}));

  // The first replacement argument is itself examined.
  file ("lead", "@" + dir + "/inner");
  EXPECT_EQ (expand ({at ("lead")}), (strings {"prog", "-b", "-c"}));
}

TEST_F (Expandargv, HugeFile)
{
  std::string text;
  strings want {"prog"};
  // Produces about 4.5 million bytes, with a newline after every seventh option and blanks
  // elsewhere. No option begins with '@', so the limit on @-files plays no part.
  for (int i = 0; i < 200000; i++)
    {
      want.push_back ("--option-number-" + std::to_string (i));
      text += want.back () + (i % 7 ? " " : "\n");
    }
  file ("huge", text);
  EXPECT_EQ (expand ({at ("huge")}), want);
}

TEST_F (Expandargv, BinaryBytes)
{
  // Bytes up to a NUL count; what follows the NUL is ignored.
  std::string text = "\x01\x02 \xff\xfe\x80";
  // The length of 11 is needed because a plain C string would stop at the leading NUL and append
  // nothing.
  text += std::string ("\0 after-nul", 11);
  file ("binary", text);
  EXPECT_EQ (expand ({at ("binary")}), (strings {"prog", "\x01\x02", "\xff\xfe\x80"}));

  file ("leading-nul", std::string ("\0-x", 3));
  EXPECT_EQ (expand ({at ("leading-nul")}), (strings {"prog"}));
}

using ExpandargvDeathTest = Expandargv;

TEST_F (ExpandargvDeathTest, DirectoryIsAnError)
{
  std::filesystem::create_directory (dir + "/d");
  // The statement runs in a child process, so the exit does not end the test run. The "prog" in
  // the message is the name that expand puts in front.
  EXPECT_EXIT (expand ({"x", at ("d")}), ::testing::ExitedWithCode (1),
               "^prog: error: @-file refers to a directory\n$");
}

TEST_F (ExpandargvDeathTest, FileThatNamesItself)
{
  // Each expansion brings up the same argument again, so only the limit on the number of @-files
  // stops it.
  file ("self", "@" + dir + "/self");
  EXPECT_EXIT (expand ({at ("self")}), ::testing::ExitedWithCode (1),
               "^prog: error: too many @-files encountered\n$");

  // Through another file, with other arguments around it.
  file ("ping", "-p @" + dir + "/pong -q");
  file ("pong", "\"-r\" @" + dir + "/ping");
  EXPECT_EXIT (expand ({at ("ping")}), ::testing::ExitedWithCode (1),
               "^prog: error: too many @-files encountered\n$");

  // A large file that names itself many times.
  std::string text;
  // One reading yields 100000 arguments. Splicing in every copy whole until the limit would pile
  // up nearly 200 million entries, so this case also strains time and memory.
  for (int i = 0; i < 50000; i++)
    text += "-x @" + dir + "/fan\n";
  file ("fan", text);
  EXPECT_EXIT (expand ({at ("fan")}), ::testing::ExitedWithCode (1),
               "^prog: error: too many @-files encountered\n$");
}

// Every argument that begins with '@' is counted, also those left
// alone; the 2000th ends the program.
TEST_F (ExpandargvDeathTest, Budget)
{
  strings args (1999, at ("missing"));
  strings want {"prog"};
  want.insert (want.end (), args.begin (), args.end ());
  EXPECT_EQ (expand (args), want);

  args.push_back ("@again");
  EXPECT_EXIT (expand (args), ::testing::ExitedWithCode (1),
               "^prog: error: too many @-files encountered\n$");

  // The same count reached through files.
  std::string many;
  for (int i = 0; i < 1000; i++)
    many += at ("missing") + " ";
  file ("many", many);
  file ("empty", "");
  // The sum is again 1999: 998 empty files, the file "many" itself and the 1000 missing names
  // inside it. One further argument reaches 2000.
  args = strings (998, at ("empty"));
  args.push_back (at ("many"));
  want = strings {"prog"};
  want.insert (want.end (), 1000, at ("missing"));
  EXPECT_EQ (expand (args), want);
  args.push_back (at ("empty"));
  EXPECT_EXIT (expand (args), ::testing::ExitedWithCode (1),
               "^prog: error: too many @-files encountered\n$");
}

// Which error ends the program depends on the order in which the
// arguments are met, even when too many are already known to follow.
TEST_F (ExpandargvDeathTest, FirstErrorMetWins)
{
  std::filesystem::create_directory (dir + "/d");
  std::string tail;
  for (int i = 0; i < 2500; i++)
    tail += " " + at ("missing");

  // The directory is the third '@' argument met, after dir-first itself and one missing name, so
  // its error comes long before the limit.
  file ("dir-first", at ("missing") + " " + at ("d") + tail);
  EXPECT_EXIT (expand ({at ("dir-first")}), ::testing::ExitedWithCode (1),
               "^prog: error: @-file refers to a directory\n$");

  // Here dir-last and the first 1999 missing names already make 2000, so the directory is never
  // reached.
  file ("dir-last", tail + " " + at ("d"));
  EXPECT_EXIT (expand ({at ("dir-last")}), ::testing::ExitedWithCode (1),
               "^prog: error: too many @-files encountered\n$");
}

TEST_F (Expandargv, ResultOwnsItsStrings)
{
  file ("f", "-in-file");
  strings args {"keep", at ("f")};
  strings full {"prog", "keep", at ("f")};
  std::vector<char *> argv;
  for (std::string &s : full)
    argv.push_back (&s[0]);
  argv.push_back (nullptr);
  int argc = 3;
  char **vec = argv.data ();
  expandargv (&argc, &vec);
  ASSERT_NE (vec, argv.data ());
  ASSERT_EQ (argc, 3);
  // The inner loop also covers the closing null of argv, so this checks as well that no result
  // entry before the end is null.
  for (int i = 0; i < argc; i++)
    for (char *orig : argv)
      EXPECT_NE (vec[i], orig);
  EXPECT_EQ (vec[3], nullptr);
  // A second expansion of an already expanded vector works on its own
  // copy again.
  char **first = vec;
  expandargv (&argc, &vec);
  // After the first expansion no argument begins with '@', so the vector is kept and one freeargv
  // releases everything.
  EXPECT_EQ (vec, first);
  freeargv (vec);
}

} // namespace
