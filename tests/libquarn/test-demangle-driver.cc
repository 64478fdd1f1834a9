// End-to-end tests of the demangler's test client demangle-driver: names
// from the arguments and from standard input, the option number in
// decimal and hexadecimal, the Java entry point, the constructor and
// destructor queries, the chunk lengths of the call-back, the help text,
// wrong options, and output that cannot be written.

#include "kest-fixtures.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#ifndef DEMANGLE_DRIVER_PATH
#error "DEMANGLE_DRIVER_PATH must name the demangle-driver program"
#endif

namespace {

using kest_fixture::run_program;
using kest_fixture::run_result;

// The arguments go to run_program as separate strings and no shell text is built here, so an empty
// argument or one with a leading space, as in the option tables below, needs no quoting.
run_result
driver (const std::vector<std::string> &args)
{
  return run_program (DEMANGLE_DRIVER_PATH, args);
}

// Run the driver with INPUT on its standard input.
run_result
driver_with_input (const std::vector<std::string> &args,
                   const std::string &input)
{
  // dir stays in scope until run_program has returned, so the names file is there when the shell
  // opens it.
  kest_fixture::temp_dir dir;
  std::string file = dir.path () + "/names";
  // An ASSERT macro cannot be used in a function that returns a value, so a failed write is
  // recorded here and the run still goes ahead.
  EXPECT_TRUE (kest_fixture::write_file (file, input));
  // With exec the shell becomes the driver, so the status and output in the result are the
  // driver's own.
  std::string command = std::string ("exec '") + DEMANGLE_DRIVER_PATH + "'";
  // Single quotes keep the shell from expanding an argument, but one that itself holds a single
  // quote would end the quoting, so callers must not pass such a string. For { "--ctor" } the
  // command ends in '--ctor' < '.../names'.
  for (const std::string &a : args)
    command += " '" + a + "'";
  command += " < '" + file + "'";
  return run_program ("/bin/sh", { "-c", command });
}

// Without -o the default 0x400B applies. Its bit 0x1 prints the parameters and its bit 0x8 spells
// out the type behind Ss. A name that cannot be demangled gives (null) and leaves the status at 0.
TEST (DemangleDriver, NamesFromArguments)
{
  run_result r = driver ({ "_Z1fi", "main", "_ZN1AC1Ev", "_Z1fSs",
                           "_ZNK1A1fEv" });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.out,
             "f(int)\n"
             "(null)\n"
             "A::A()\n"
             "f(std::basic_string<char, std::char_traits<char>, std::allocator<char> >)\n"
             "A::f() const\n");
  EXPECT_EQ (r.err, "");
}

TEST (DemangleDriver, NamesFromStandardInput)
{
  // The input holds three newlines but four names: the empty line counts as a name and gives
  // (null), and the last line is read although no newline ends it.
  run_result r = driver_with_input ({}, "_Z1fv\n\nmain\n_ZTV1A");
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.out, "f()\n(null)\n(null)\nvtable for A\n");
}

TEST (DemangleDriver, OptionNumbers)
{
  struct row
  {
    std::string options;
    std::string name;
    std::string expected;
  };
  // The numbers are sums of option bits: 9 is 0x8 + 0x1, so Ss is spelled out, while 0x1 alone
  // gives std::string. "017" shows that a leading zero does not mean octal: octal 017 would be 15,
  // which lacks the bare-types bit 0x10, and Pi would then fail.
  const row rows[] = {
    { "0", "_Z1fv", "f\n" },
    { "1", "_Z1fv", "f()\n" },
    { "0x1", "_Z1fSs", "f(std::string)\n" },
    { "9", "_Z1fSs",
      "f(std::basic_string<char, std::char_traits<char>, std::allocator<char> >)\n" },
    { "16", "Pi", "int*\n" },
    { "0x10", "PKc", "char const*\n" },
    { "017", "Pi", "int*\n" },        // 17 decimal: bare types
    { "0X11", "Pi", "int*\n" },
    { "0x21", "_Z1fIiEvT_", "f<int>(int)void\n" },
    { "0x41", "_Z1fIiEvT_", "f<int>(int)\n" },
    { "0x5", "_ZN4java4lang6String6charAtEJwi",
      "char java.lang.String.charAt(int)\n" },
  };
  for (const row &r : rows)
    {
      // The options must come before the name, because the driver takes everything after the first
      // name as a name.
      run_result got = driver ({ "-o", r.options, r.name });
      EXPECT_EQ (got.status, 0);
      EXPECT_EQ (got.out, r.expected) << r.options << " " << r.name;
    }

  // The long-name refusal and its option.
  std::string name = "_Z1018" + std::string (1018, 'a') + "v";
  // The name has 6 + 1018 + 1 = 1025 characters, one more than the demangler accepts by default.
  EXPECT_EQ (driver ({ name }).out, "(null)\n");
  // 0x4400b is the default 0x400b plus 0x40000, the bit that lifts the length limit.
  EXPECT_EQ (driver ({ "-o", "0x4400b", name }).out,
             std::string (1018, 'a') + "()\n");
}

TEST (DemangleDriver, JavaEntryPoint)
{
  // The J in the first name marks an encoded return type, which the Java form prints after the
  // parameters. The second name has none, so nothing follows its parentheses. The suffix .X makes
  // the third name fail as a whole.
  run_result r = driver ({ "--java", "_ZN4java4lang6String6charAtEJwi",
                           "_ZN4java4lang6Object8getClassEv", "_Z1fv.X" });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.out,
             "java.lang.String.charAt(int)char\n"
             "java.lang.Object.getClass()\n"
             "(null)\n");
}

TEST (DemangleDriver, ConstructorAndDestructorQueries)
{
  // A name that is no constructor prints 0, even one that cannot be demangled at all, so (null)
  // does not appear in this mode.
  EXPECT_EQ (driver ({ "--ctor", "_ZN1AC2Ev", "_ZN1AD0Ev", "_ZN1A1fEv",
                       "main" }).out,
             "2\n0\n0\n0\n");
  // The destructor kinds are numbered from 1, so D0 prints 1 and D2 prints 3, whereas C2 above
  // prints its own digit.
  EXPECT_EQ (driver ({ "--dtor", "_ZN1AC2Ev", "_ZN1AD0Ev", "_ZN1AD2Ev",
                       "main" }).out,
             "0\n1\n3\n0\n");
  run_result r = driver_with_input ({ "--ctor" }, "_ZN1AC1Ev\n_ZN1AC5Ev\n");
  EXPECT_EQ (r.out, "1\n5\n");
}

TEST (DemangleDriver, ChunkLengths)
{
  // The text is 598 letters and "()", 600 characters in all, which arrive as 255 + 255 + 90.
  std::string name = "_Z598" + std::string (598, 'a') + "v";
  run_result r = driver ({ "--chunks", name, "_Z1fv", "main", "_Z1fT_" });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.out, "255 255 90\n3\n(null)\n(null)\n");
  // The length is that of the Java text java.lang.Object.getClass(), 27 characters, so --java and
  // --chunks work together.
  EXPECT_EQ (driver ({ "--java", "--chunks",
                       "_ZN4java4lang6Object8getClassEv" }).out,
             "27\n");
}

// --help explains the options; every option is checked before anything
// is printed, and a wrong one gets one line that names it.
TEST (DemangleDriver, HelpAndWrongOptions)
{
  // The whole text is compared exactly, so a change to the driver's help, even in spacing, must be
  // made here too.
  const std::string help
    = "usage: demangle-driver [-o OPTIONS] [--java] [--ctor|--dtor]"
      " [--chunks] [--] [NAME]...\n"
      "Demangles each NAME, or each line of standard input when no NAME is\n"
      "given, and prints one line per name: the demangled text, or (null)\n"
      "when the name cannot be demangled.\n"
      "\n"
      "  -o OPTIONS  the demangler's option bits, in decimal or as 0x and hex\n"
      "              digits (default 0x400B, as for internal-error reports)\n"
      "  --java      use the Java entry points, which have options of their own\n"
      "              (-o is not used)\n"
      "  --ctor      print the kind of constructor that the name is (0: none)\n"
      "  --dtor      print the kind of destructor that the name is (0: none)\n"
      "  --chunks    print the lengths of the chunks that the call-back receives\n"
      "  --          every argument that follows is a name\n"
      "  --help      print this text and exit\n";
  const std::string try_help = "; try 'demangle-driver --help'\n";
  struct row
  {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  // Usage errors give status 2 and an empty standard output. The largest number allowed is
  // 2147483647; one more is refused in decimal and in hexadecimal. Signs, leading spaces and
  // trailing characters are refused too, although strtol would read a number from "-1", " 1" or
  // "1x".
  const row rows[] = {
    { { "--help" }, 0, help, "" },
    { { "-o", "1", "--help", "_Z1fv" }, 0, help, "" },
    { { "--bogus" }, 2, "", "demangle-driver: unknown option '--bogus'" + try_help },
    { { "-x", "_Z1fv" }, 2, "", "demangle-driver: unknown option '-x'" + try_help },
    { { "--java", "-h" }, 2, "", "demangle-driver: unknown option '-h'" + try_help },
    { { "--help=x" }, 2, "", "demangle-driver: unknown option '--help=x'" + try_help },
    { { "-o" }, 2, "", "demangle-driver: missing number after '-o'" + try_help },
    { { "--chunks", "-o" }, 2, "",
      "demangle-driver: missing number after '-o'" + try_help },
    { { "-o", "zz", "_Z1fv" }, 2, "",
      "demangle-driver: invalid number for -o 'zz'" + try_help },
    { { "-o", "" }, 2, "", "demangle-driver: invalid number for -o ''" + try_help },
    { { "-o", "1x" }, 2, "", "demangle-driver: invalid number for -o '1x'" + try_help },
    { { "-o", "0x" }, 2, "", "demangle-driver: invalid number for -o '0x'" + try_help },
    { { "-o", "0xg" }, 2, "", "demangle-driver: invalid number for -o '0xg'" + try_help },
    { { "-o", "-1" }, 2, "", "demangle-driver: invalid number for -o '-1'" + try_help },
    { { "-o", "+1" }, 2, "", "demangle-driver: invalid number for -o '+1'" + try_help },
    { { "-o", " 1" }, 2, "", "demangle-driver: invalid number for -o ' 1'" + try_help },
    { { "-o", "2147483648" }, 2, "",
      "demangle-driver: invalid number for -o '2147483648'" + try_help },
    { { "-o", "0x80000000" }, 2, "",
      "demangle-driver: invalid number for -o '0x80000000'" + try_help },
    // A wrong option after good ones: nothing is printed for the names.
    { { "-o", "1", "--ctor", "-y", "_Z1fv" }, 2, "",
      "demangle-driver: unknown option '-y'" + try_help },
    // Numbers in range, decimal and hexadecimal: 0 drops the parameters.
    { { "-o", "0", "_Z1fv" }, 0, "f\n", "" },
    { { "-o", "0X1", "_Z1fv" }, 0, "f()\n", "" },
    { { "-o", "2147483647", "_Z1fv" }, 0, "f()\n", "" },
    // After "--" or the first name every argument is a name.
    { { "--", "--help" }, 0, "(null)\n", "" },
    { { "_Z1fv", "--help" }, 0, "f()\n(null)\n", "" },
    { { "-" }, 0, "(null)\n", "" },
  };
  for (const row &r : rows)
    {
      std::string what;
      for (const std::string &a : r.args)
        what += " " + a;
      // The trace adds the command line to each failure in this pass of the loop, since the rows
      // share the same three checks.
      SCOPED_TRACE ("demangle-driver" + what);
      run_result got = driver (r.args);
      EXPECT_EQ (got.status, r.status);
      EXPECT_EQ (got.out, r.out);
      EXPECT_EQ (got.err, r.err);
    }
}

// Results that cannot be written are lost: said on standard error, with
// status 1, for names from the arguments and from standard input.
TEST (DemangleDriver, LostStandardOutputIsAnError)
{
  // On Linux each write to /dev/full fails with ENOSPC, which stands in for a full disk. Systems
  // without the device skip the test.
  if (access ("/dev/full", W_OK) != 0)
    GTEST_SKIP () << "no /dev/full";
  const std::string lost = "demangle-driver: error writing to standard output: "
                           + std::string (strerror (ENOSPC)) + "\n";
  const std::string prog = std::string ("'") + DEMANGLE_DRIVER_PATH + "'";
  // Each entry is appended directly to the quoted program path, hence the leading space. The last
  // one feeds two names through a here-document, whose closing EOF must stand alone on its line.
  const char *const commands[] = {
    " _Z1fv >/dev/full",
    " --help >/dev/full",
    " --chunks _Z1fv _Z1gv >/dev/full",
    " >/dev/full <<'EOF'\n_Z1fv\nmain\nEOF\n",
  };
  for (const char *command : commands)
    {
      SCOPED_TRACE (command);
      run_result r = run_program ("/bin/sh", { "-c", "exec " + prog + command });
      EXPECT_EQ (r.status, 1);
      EXPECT_EQ (r.out, "");
      // The exact match also requires that the message appears only once, even when several
      // results are lost.
      EXPECT_EQ (r.err, lost);
    }
}

} // namespace
