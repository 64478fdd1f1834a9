// bt-probe, built and post-processed in several ways, walks its own stack;
// every frame it reports must sit at the line that the probe marked
// itself with __LINE__.  Bad copies of the probe (truncated, corrupted
// headers, sections and line programs, a debug link with a wrong CRC)
// must be survived and reported.

#include "bt-test-support.h"

#include <gtest/gtest.h>

#include <errno.h>

#include <algorithm>

using namespace bt_test;

namespace {

const std::string probe_dir = BT_PROBE_DIR;

std::string
probe (const std::string &variant)
{
  return probe_dir + "/bt-probe" + (variant.empty () ? "" : "-" + variant);
}

std::string
base_name (const std::string &path)
{
  size_t s = path.rfind ('/');
  return s == std::string::npos ? path : path.substr (s + 1);
}

// The frames of the walk from probe_leaf outwards, innermost first, each
// naming the line marked for it, in the probe's own source file.
void
expect_probe_frames (const probe_run &r, const std::string &what)
{
  SCOPED_TRACE (what + "\n" + r.out);
  ASSERT_EQ (r.status, 0);
  std::vector<probe_line> f = r.of_kind ("F");
  const char *names[] = { "probe_leaf", "probe_inlined", "probe_middle",
                          "probe_outer", "main" };
  ASSERT_GE (f.size (), 5u);
  for (size_t i = 0; i < 5; ++i)
    {
      ASSERT_EQ (f[i].fields.size (), 3u);
      EXPECT_EQ (f[i].fields[0], names[i]);
      EXPECT_EQ (base_name (f[i].fields[1]), "bt-probe.cc");
      if (i < 4)
        EXPECT_EQ (atoi (f[i].fields[2].c_str ()), r.mark (names[i]))
          << names[i];
      else
        EXPECT_GT (atoi (f[i].fields[2].c_str ()), r.mark ("probe_leaf"));
    }
  // The frames beyond main (the C library's start-up code) have no
  // debug information that this walk can use.
  for (size_t i = 5; i < f.size (); ++i)
    EXPECT_EQ (f[i].text, "- - 0");
  EXPECT_EQ (r.result (), "0");
}

// A walk with separate debug files looked for in an empty directory, so
// that nothing from the system's debug directory takes part.
probe_run
walk (const std::string &program, const std::string &empty_root,
      std::vector<std::string> extra = {})
{
  std::vector<std::string> argv = { program, "--debug-root", empty_root };
  argv.insert (argv.end (), extra.begin (), extra.end ());
  return run_probe (argv);
}

class ProbeTest : public ::testing::Test
{
protected:
  scratch_dir dir;
  std::string root () const { return dir / "no-debug-root"; }
  void SetUp () override { mkdir (root ().c_str (), 0755); }

  // A copy of a probe build in the scratch directory.
  std::string copy_of (const std::string &variant, const std::string &name)
  {
    std::string to = dir / name;
    write_file (to, read_file (probe (variant)));
    return to;
  }
};

TEST_F (ProbeTest, EveryBuildReportsItsMarkedLines)
{
  for (const char *variant : { "", "O0", "O2", "dwarf2", "dwarf3", "nopie" })
    {
      probe_run r = walk (probe (variant), root ());
      expect_probe_frames (r, std::string ("bt-probe-") + variant);
      EXPECT_TRUE (r.of_kind ("E").empty ()) << variant << "\n" << r.out;
    }
}

TEST_F (ProbeTest, ThreadedStateReportsTheSame)
{
  expect_probe_frames (walk (probe ("O2"), root (), { "--threaded" }),
                       "threaded");
}

TEST_F (ProbeTest, SkipLeavesOutTheInnermostFrames)
{
  // Skipping one frame leaves out probe_leaf; the next is the inlined
  // level of the frame of probe_middle.
  probe_run r = walk (probe ("O0"), root (), { "--skip", "1" });
  std::vector<probe_line> f = r.of_kind ("F");
  ASSERT_GE (f.size (), 2u) << r.out;
  EXPECT_EQ (f[0].fields[0], "probe_inlined");
  EXPECT_EQ (atoi (f[0].fields[2].c_str ()), r.mark ("probe_inlined"));
  EXPECT_EQ (f[1].fields[0], "probe_middle");

  // Two frames: probe_leaf and the whole frame of probe_middle (both of
  // its inlining levels) are left out.
  r = walk (probe ("O0"), root (), { "--skip", "2" });
  f = r.of_kind ("F");
  ASSERT_GE (f.size (), 1u) << r.out;
  EXPECT_EQ (f[0].fields[0], "probe_outer");
}

TEST_F (ProbeTest, SystemDebugFilesOfANewerVersionAreReported)
{
  // The system's separate debug files carry a DWARF version that is not
  // read; each is reported and the walk goes on.
  struct stat st;
  if (stat ("/usr/lib/debug/.build-id", &st) != 0)
    GTEST_SKIP () << "no system debug files on this machine";
  probe_run r = run_probe ({ probe ("O2") });
  expect_probe_frames (r, "system debug root");
  for (const auto &e : r.of_kind ("E"))
    EXPECT_TRUE (e.text.rfind ("0 unrecognized DWARF version in .debug_info at ", 0) == 0)
      << e.text;
}

TEST_F (ProbeTest, PcAndSymbolOfAKnownFunction)
{
  for (const char *variant : { "O0", "O2", "nopie", "dwarf2" })
    {
      SCOPED_TRACE (variant);
      probe_run r = walk (probe (variant), root (), { "pc", "probe_middle" });
      std::vector<probe_line> f = r.of_kind ("F");
      ASSERT_EQ (f.size (), 1u) << r.out;
      EXPECT_EQ (f[0].fields[0], "probe_middle");
      EXPECT_EQ (atoi (f[0].fields[2].c_str ()), r.mark ("probe_middle@def"));
      EXPECT_EQ (r.result (), "0");

      r = walk (probe (variant), root (), { "sym", "probe_middle" });
      std::vector<probe_line> s = r.of_kind ("S");
      ASSERT_EQ (s.size (), 1u) << r.out;
      EXPECT_EQ (s[0].fields[0], "probe_middle");
      EXPECT_EQ (s[0].fields[1], "0");
      EXPECT_GT (atoi (s[0].fields[2].c_str ()), 0);
      EXPECT_EQ (r.result (), "1");
    }
}

TEST_F (ProbeTest, CompressedDebugSectionsOfBothKinds)
{
  for (const char *kind : { "zlib", "zlib-gnu" })
    {
      std::string out = dir / (std::string ("probe-") + kind);
      ASSERT_EQ (shell ("objcopy --compress-debug-sections=" + std::string (kind)
                        + " " + probe ("O2") + " " + out), 0);
      std::vector<unsigned char> b = read_file (out);
      if (std::string (kind) == "zlib")
        EXPECT_NE (find_section (b, ".debug_info").flags & 0x800, 0u);
      else
        EXPECT_NE (find_section (b, ".zdebug_info").size, 0u);
      probe_run r = walk (out, root ());
      expect_probe_frames (r, kind);
      EXPECT_TRUE (r.of_kind ("E").empty ()) << r.out;
    }
}

// The probe without its debug sections, beside a file that holds them.
std::string
split_debug (const std::string &from, const std::string &dir,
             const std::string &debug_name)
{
  std::string out = dir + "/probe";
  std::string cmd = "cd " + shell_quote (dir) + " && objcopy --only-keep-debug "
                    + shell_quote (from) + " " + debug_name
                    + " && objcopy --strip-debug " + shell_quote (from)
                    + " probe";
  if (shell (cmd) != 0)
    return "";
  return out;
}

TEST_F (ProbeTest, SeparateDebugFileByDebugLink)
{
  std::string out = split_debug (probe ("O2"), dir.path (), "probe.debug");
  ASSERT_FALSE (out.empty ());
  ASSERT_EQ (shell ("cd " + dir.path ()
                    + " && objcopy --add-gnu-debuglink=probe.debug probe"), 0);
  EXPECT_EQ (find_section (read_file (out), ".debug_info").size, 0u);
  expect_probe_frames (walk (out, root ()), "debug link, same directory");

  // In the .debug directory beside the program.
  mkdir ((dir / ".debug").c_str (), 0755);
  ASSERT_EQ (rename ((dir / "probe.debug").c_str (),
                     (dir / ".debug/probe.debug").c_str ()), 0);
  expect_probe_frames (walk (out, root ()), "debug link, .debug directory");

  // Through a symbolic link to the program: looked for beside the target.
  std::string other = dir / "elsewhere";
  mkdir (other.c_str (), 0755);
  ASSERT_EQ (symlink (out.c_str (), (other + "/link").c_str ()), 0);
  expect_probe_frames (walk (other + "/link", root ()), "through a symlink");
}

TEST_F (ProbeTest, DebugLinkWithWrongCrcIsNotUsed)
{
  std::string out = split_debug (probe ("O2"), dir.path (), "probe.debug");
  ASSERT_FALSE (out.empty ());
  ASSERT_EQ (shell ("cd " + dir.path ()
                    + " && objcopy --add-gnu-debuglink=probe.debug probe"), 0);
  // One byte more changes the checksum.
  std::vector<unsigned char> d = read_file (dir / "probe.debug");
  d.push_back (0);
  write_file (dir / "probe.debug", d, false);

  probe_run r = walk (out, root ());
  EXPECT_EQ (r.status, 0) << r.out;
  EXPECT_TRUE (r.of_kind ("F").empty ()) << r.out;
  std::vector<probe_line> e = r.of_kind ("E");
  ASSERT_FALSE (e.empty ());
  for (const auto &l : e)
    EXPECT_EQ (l.text, "-1 no debug info in ELF executable");
}

TEST_F (ProbeTest, DebugLinkWithoutCrcIsNotFollowed)
{
  std::string out = split_debug (probe ("O2"), dir.path (), "probe.debug");
  ASSERT_FALSE (out.empty ());
  ASSERT_EQ (shell ("cd " + dir.path ()
                    + " && objcopy --add-gnu-debuglink=probe.debug probe"), 0);
  // Zero the checksum behind the name.
  std::vector<unsigned char> b = read_file (out);
  elf_section link = find_section (b, ".gnu_debuglink");
  ASSERT_EQ (link.size, 16u);  // "probe.debug", padding, 4 bytes of CRC
  put_le (b, link.offset + 12, 4, 0);
  write_file (out, b);
  probe_run r = walk (out, root ());
  EXPECT_TRUE (r.of_kind ("F").empty ()) << r.out;
}

TEST_F (ProbeTest, SeparateDebugFileByBuildId)
{
  std::vector<unsigned char> b = read_file (probe ("O2"));
  elf_section note = find_section (b, ".note.gnu.build-id");
  if (note.size <= 16)
    GTEST_SKIP () << "the probe carries no build ID";
  std::string hex;
  for (uint64_t i = 16; i < note.size; ++i)
    {
      char h[3];
      snprintf (h, sizeof h, "%02x", b[note.offset + i]);
      hex += h;
    }
  std::string ddir = dir / ("debug/.build-id/" + hex.substr (0, 2));
  ASSERT_EQ (shell ("mkdir -p " + shell_quote (ddir)), 0);
  std::string out = split_debug (probe ("O2"), dir.path (),
                                 ddir + "/" + hex.substr (2) + ".debug");
  ASSERT_FALSE (out.empty ());

  expect_probe_frames (run_probe ({ out, "--debug-root", dir / "debug" }),
                       "build ID");
  // Without the debug root the stripped program has no line information.
  EXPECT_TRUE (walk (out, root ()).of_kind ("F").empty ());
}

TEST_F (ProbeTest, BuildIdNoteMustFitItsSection)
{
  // A note whose descriptor size reaches 4 bytes beyond the section: the
  // ID would take in 4 bytes of what follows.  Even with a debug file
  // named after those 24 bytes, no build-ID lookup is made.
  std::vector<unsigned char> b = read_file (probe ("O2"));
  elf_section note = find_section (b, ".note.gnu.build-id");
  if (note.size <= 16)
    GTEST_SKIP () << "the probe carries no build ID";
  size_t descsz = note.size - 16 + 4;
  put_le (b, note.offset + 4, 4, descsz);
  std::string hex;
  for (size_t i = 0; i < descsz; ++i)
    {
      char h[3];
      snprintf (h, sizeof h, "%02x", b[note.offset + 16 + i]);
      hex += h;
    }
  std::string ddir = dir / ("debug/.build-id/" + hex.substr (0, 2));
  ASSERT_EQ (shell ("mkdir -p " + shell_quote (ddir)), 0);
  std::string with_note = dir / "with-note";
  write_file (with_note, b);
  std::string out = split_debug (with_note, dir.path (),
                                 ddir + "/" + hex.substr (2) + ".debug");
  ASSERT_FALSE (out.empty ());
  probe_run r = run_probe ({ out, "--debug-root", dir / "debug" });
  EXPECT_EQ (r.status, 0);
  EXPECT_TRUE (r.of_kind ("F").empty ()) << r.out;
}

TEST_F (ProbeTest, AlternateFileOfItsOwnIsReadOnce)
{
  // A program whose alternate debug file is the program itself: the
  // alternate's own alternate link is not followed again.
  std::string out = dir / "self-alt";
  std::string link = dir / "altlink";
  write_file (link, { 's', 'e', 'l', 'f', '-', 'a', 'l', 't', 0 }, false);
  ASSERT_EQ (shell ("objcopy --add-section .gnu_debugaltlink=" + link + " "
                    + probe ("O2") + " " + out), 0);
  probe_run r = walk (out, root ());
  expect_probe_frames (r, "self as alternate");
}

TEST_F (ProbeTest, StrippedProgramReportsNoDebugInfo)
{
  std::string out = dir / "stripped";
  ASSERT_EQ (shell ("strip -o " + out + " " + probe ("O2")), 0);
  probe_run r = walk (out, root ());
  EXPECT_EQ (r.status, 0);
  EXPECT_TRUE (r.of_kind ("F").empty ()) << r.out;
  std::vector<probe_line> e = r.of_kind ("E");
  ASSERT_FALSE (e.empty ());
  for (const auto &l : e)
    EXPECT_EQ (l.text, "-1 no debug info in ELF executable");

  // The dynamic symbol table does not hold the probe's functions.
  r = walk (out, root (), { "sym", "probe_middle" });
  EXPECT_EQ (r.of_kind ("S").at (0).text, "- 0 0") << r.out;
}

// The probe's own command line: its texts on standard output and error
// and its exit statuses.  Every argument is checked before anything is
// printed; a wrong one gets one line that names it.
TEST_F (ProbeTest, CommandLine)
{
  const std::string usage =
    "Usage: bt-probe [OPTION]... [walk | pc NAME | sym NAME]\n"
    "Report what the backtrace library finds for this program's own frames.\n"
    "\n"
    "  walk        walk the stack from probe_leaf (the default)\n"
    "  pc NAME     look up the entry address of the function NAME\n"
    "  sym NAME    look up the symbol at the entry address of NAME\n"
    "NAME is one of the probe's frame functions: probe_leaf, probe_middle,\n"
    "probe_outer.\n"
    "\n"
    "  --exe PATH         read PATH instead of the running program\n"
    "  --debug-root DIR   look for separate debug files below DIR\n"
    "  --threaded         create the state in threaded mode\n"
    "  --skip N           leave out the N innermost frames of the walk\n"
    "  --help             print this text and exit\n";
  std::string missing = dir / "missing";
  std::string dangling = dir / "dangling";
  ASSERT_EQ (symlink (missing.c_str (), dangling.c_str ()), 0);
  const std::string no_such = ": No such file or directory\n";
  const std::string is_dir = ": " + std::string (strerror (EISDIR)) + "\n";
  const std::string help = "; try 'bt-probe --help'\n";

  struct
  {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
    { { "--help" }, 0, usage, "" },
    { { "--threaded", "--help", "--bogus" }, 0, usage, "" },
    { { "--bogus" }, 2, "", "bt-probe: unknown option '--bogus'" + help },
    { { "-x" }, 2, "", "bt-probe: unknown option '-x'" + help },
    { { "--skip", "1", "--exe=x" }, 2, "",
      "bt-probe: unknown option '--exe=x'" + help },
    { { "--skip" }, 2, "", "bt-probe: missing argument to '--skip'" + help },
    { { "--exe" }, 2, "", "bt-probe: missing argument to '--exe'" + help },
    { { "--skip", "abc" }, 2, "",
      "bt-probe: invalid number of frames for --skip 'abc'" + help },
    { { "--skip", "-5", "walk" }, 2, "",
      "bt-probe: invalid number of frames for --skip '-5'" + help },
    { { "--skip", "2x" }, 2, "",
      "bt-probe: invalid number of frames for --skip '2x'" + help },
    { { "--skip", "" }, 2, "",
      "bt-probe: invalid number of frames for --skip ''" + help },
    { { "--skip", "2147483648" }, 2, "",
      "bt-probe: invalid number of frames for --skip '2147483648'" + help },
    { { "bogus", "probe_leaf" }, 2, "", "bt-probe: unknown command 'bogus'" + help },
    { { "-" }, 2, "", "bt-probe: unknown command '-'" + help },
    { { "pc" }, 2, "", "bt-probe: missing function name after 'pc'" + help },
    { { "sym" }, 2, "", "bt-probe: missing function name after 'sym'" + help },
    { { "pc", "main" }, 2, "",
      "bt-probe: unknown function 'main'; the probe knows probe_leaf, "
      "probe_middle and probe_outer\n" },
    { { "sym", "" }, 2, "",
      "bt-probe: unknown function ''; the probe knows probe_leaf, "
      "probe_middle and probe_outer\n" },
    { { "walk", "probe_leaf" }, 2, "",
      "bt-probe: unexpected argument 'probe_leaf'" + help },
    { { "pc", "probe_leaf", "x" }, 2, "",
      "bt-probe: unexpected argument 'x'" + help },
    // A file that is not there, or a directory, is an error naming it,
    // whatever the command; the probe does not go on with its own
    // program.
    { { "--exe", missing }, 2, "", "bt-probe: " + missing + no_such },
    { { "--exe", missing, "pc", "probe_middle" }, 2, "",
      "bt-probe: " + missing + no_such },
    { { "--exe", dangling, "sym", "probe_middle" }, 2, "",
      "bt-probe: " + dangling + no_such },
    { { "--exe", dir.path () }, 2, "", "bt-probe: " + dir.path () + is_dir },
    { { "--exe", ".", "pc", "probe_leaf" }, 2, "", "bt-probe: ." + is_dir },
    // The arguments are checked before the executable.
    { { "--exe", missing, "pc", "main" }, 2, "",
      "bt-probe: unknown function 'main'; the probe knows probe_leaf, "
      "probe_middle and probe_outer\n" },
  };
  for (const auto &c : cases)
    {
      std::vector<std::string> argv = { probe ("O0") };
      argv.insert (argv.end (), c.args.begin (), c.args.end ());
      std::string what;
      for (const auto &a : c.args)
        what += " " + a;
      SCOPED_TRACE ("bt-probe" + what);
      probe_run r = run_probe (argv, true);
      EXPECT_EQ (r.status, c.status);
      EXPECT_EQ (r.out, c.out);
      EXPECT_EQ (r.err, c.err);
    }
}

// What the probe prints is its whole result: when standard output cannot
// take it, that is said on standard error and the status is 1.
TEST_F (ProbeTest, LostStandardOutputIsAnError)
{
  if (access ("/dev/full", W_OK) != 0)
    GTEST_SKIP () << "no /dev/full";
  const std::string lost = "bt-probe: error writing to standard output: "
                           + std::string (strerror (ENOSPC)) + "\n";
  const std::vector<std::string> commands[] = {
    {}, { "--help" }, { "pc", "probe_leaf" }, { "sym", "probe_middle" },
  };
  for (const auto &args : commands)
    {
      std::vector<std::string> argv
        = { "/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", probe ("O0") };
      argv.insert (argv.end (), args.begin (), args.end ());
      SCOPED_TRACE (args.empty () ? "walk" : args[0]);
      probe_run r = run_probe (argv, true);
      EXPECT_EQ (r.status, 1);
      EXPECT_EQ (r.err, lost);
    }
}

TEST_F (ProbeTest, UnopenableExecutableIsReportedOnceThenFailsQuietly)
{
  // A name that cannot be opened for another reason than absence ends
  // the search; every later lookup fails at once.
  std::string bad = dir / "file";
  write_file (bad, { 'x' });
  bad += "/below-a-file";
  probe_run r = walk (probe ("O0"), root (), { "--exe", bad });
  EXPECT_EQ (r.status, 0);
  std::vector<probe_line> e = r.of_kind ("E");
  ASSERT_GE (e.size (), 2u) << r.out;
  EXPECT_EQ (e[0].text, std::to_string (ENOTDIR) + " " + bad);
  for (size_t i = 1; i < e.size (); ++i)
    EXPECT_EQ (e[i].text, "-1 failed to read executable information");
  EXPECT_TRUE (r.of_kind ("F").empty ());
  EXPECT_EQ (r.result (), "0");
}

// Bad copies of the position-independent probe given with --exe: the
// copy's reading fails with the message of the case and the walk goes on
// without its debug information.
struct bad_copy
{
  const char *name;
  void (*corrupt) (std::vector<unsigned char> &b);
  const char *message;
};

void
corrupt_section_header (std::vector<unsigned char> &b, const char *section,
                        int field_offset, int size, uint64_t value)
{
  elf_section s = find_section (b, section);
  ASSERT_NE (s.header_offset, 0u) << section;
  put_le (b, s.header_offset + field_offset, size, value);
}

const bad_copy bad_copies[] = {
  { "truncated to 40 bytes", [] (std::vector<unsigned char> &b) { b.resize (40); },
    "0 executable file is not ELF" },
  { "truncated to half", [] (std::vector<unsigned char> &b) { b.resize (b.size () / 2); },
    "0 ELF section headers out of range" },
  { "bad magic", [] (std::vector<unsigned char> &b) { b[1] = 'X'; },
    "0 executable file is not ELF" },
  { "ELF version 2", [] (std::vector<unsigned char> &b) { b[6] = 2; },
    "0 executable file is unrecognized ELF version" },
  { "32-bit class", [] (std::vector<unsigned char> &b) { b[4] = 1; },
    "0 executable file is unexpected ELF class" },
  { "unknown byte order", [] (std::vector<unsigned char> &b) { b[5] = 3; },
    "0 executable file has unknown endianness" },
  { "section headers beyond the end",
    [] (std::vector<unsigned char> &b) { put_le (b, 40, 8, b.size () - 100); },
    "0 ELF section headers out of range" },
  { "section header entry size 32",
    [] (std::vector<unsigned char> &b) { put_le (b, 58, 2, 32); },
    "0 ELF section header entry size out of range" },
  { "name table index beyond the count",
    [] (std::vector<unsigned char> &b) { put_le (b, 62, 2, get_le (b, 60, 2)); },
    "0 ELF section name table index out of range" },
  { "section name beyond the name table",
    [] (std::vector<unsigned char> &b) { corrupt_section_header (b, ".debug_line", 0, 4, 0x7fffffff); },
    "0 ELF section name out of range" },
  { "debug section beyond the end",
    [] (std::vector<unsigned char> &b) { corrupt_section_header (b, ".debug_info", 24, 8, b.size () - 10); },
    "0 ELF section out of range" },
  { "debug section size beyond the end",
    [] (std::vector<unsigned char> &b) { corrupt_section_header (b, ".debug_str", 32, 8, ~(uint64_t) 0 - 5); },
    "0 ELF section out of range" },
  { "symbol table link beyond the count",
    [] (std::vector<unsigned char> &b) { corrupt_section_header (b, ".symtab", 40, 4, 0xffff); },
    "0 ELF symbol table strtab link out of range" },
  { "section name without its terminating zero",
    [] (std::vector<unsigned char> &b) {
      elf_section names = find_section (b, ".shstrtab");
      b.at (names.offset + names.size - 1) = 'x'; },
    "0 ELF section name out of range" },
  { "symbol name without its terminating zero",
    [] (std::vector<unsigned char> &b) {
      // From the last non-empty name of a kept symbol on, the string
      // table holds no zero: every kept name still starts inside it.
      elf_section symtab = find_section (b, ".symtab");
      elf_section strtab = find_section (b, ".strtab");
      uint64_t last = 0;
      for (uint64_t off = 0; off + 24 <= symtab.size; off += 24)
        {
          size_t sym = symtab.offset + off;
          int type = b.at (sym + 4) & 0xf;
          uint64_t name = get_le (b, sym, 4);
          if ((type == 1 || type == 2) && get_le (b, sym + 6, 2) != 0
              && b.at (strtab.offset + name) != 0)
            last = std::max<uint64_t> (last, name);
        }
      for (uint64_t i = last; i < strtab.size; ++i)
        b.at (strtab.offset + i) = 'x'; },
    "0 symbol string index out of range" },
  { "symbol names beyond their table",
    [] (std::vector<unsigned char> &b) { corrupt_section_header (b, ".strtab", 32, 8, 1); },
    "0 symbol string index out of range" },
};

TEST_F (ProbeTest, BadExecutablesAreReportedAndSurvived)
{
  for (const auto &c : bad_copies)
    {
      SCOPED_TRACE (c.name);
      std::vector<unsigned char> b = read_file (probe ("O0"));
      c.corrupt (b);
      std::string bad = dir / "bad";
      write_file (bad, b);
      probe_run r = walk (probe ("O0"), root (), { "--exe", bad });
      EXPECT_EQ (r.status, 0) << r.out;
      std::vector<probe_line> e = r.of_kind ("E");
      ASSERT_FALSE (e.empty ()) << r.out;
      EXPECT_EQ (e[0].text, c.message) << r.out;
      // Nothing of the bad copy is used for the program's own frames.
      for (const auto &f : r.of_kind ("F"))
        EXPECT_EQ (f.text, "- - 0") << r.out;
    }
}

// A compressed probe whose compressed .debug_info or .debug_line has a
// byte changed: the checksum rejects it and the section counts as absent.
TEST_F (ProbeTest, CorruptedCompressedSectionsAreAbsent)
{
  for (const char *kind : { "zlib", "zlib-gnu" })
    for (const char *section : { "debug_info", "debug_line" })
      {
        std::string name = (std::string (kind) == "zlib" ? "." : ".z")
                           + std::string (section);
        SCOPED_TRACE (name);
        std::string out = dir / "compressed";
        ASSERT_EQ (shell ("objcopy --compress-debug-sections="
                          + std::string (kind) + " " + probe ("O0") + " "
                          + out), 0);
        std::vector<unsigned char> b = read_file (out);
        elf_section s = find_section (b, name);
        ASSERT_GT (s.size, 64u);
        b[s.offset + s.size / 2] ^= 0x55;
        write_file (out, b);

        probe_run r = walk (probe ("O0"), root (), { "--exe", out });
        EXPECT_EQ (r.status, 0) << r.out;
        for (const auto &f : r.of_kind ("F"))
          EXPECT_EQ (f.text, "- - 0") << r.out;
        if (std::string (section) == "debug_line")
          {
            // The units are there; their line tables are not.
            std::vector<probe_line> e = r.of_kind ("E");
            ASSERT_FALSE (e.empty ()) << r.out;
            EXPECT_EQ (e[0].text, "0 unit line offset out of range");
          }
      }
}

// The first line program of .debug_line with one header field replaced.
struct bad_line_program
{
  const char *name;
  int field;     // offset in the program (32-bit format)
  int size;
  uint64_t value;
  const char *message;
};

TEST_F (ProbeTest, CorruptedLinePrograms)
{
  const bad_line_program cases[] = {
    { "version 5", 4, 2, 5,
      "0 unsupported line number version in .debug_line at 6" },
    { "line range 0", 4 + 2 + 4 + 4, 1, 0,
      "0 zero line range in line number program header in .debug_line at 16" },
    { "maximum operations 0", 4 + 2 + 4 + 1, 1, 0,
      "0 zero maximum operations per instruction in line number program header in .debug_line at 16" },
    { "opcode base 0", 4 + 2 + 4 + 5, 1, 0,
      "0 zero opcode base in line number program header in .debug_line at 16" },
    { "unit length beyond the section", 0, 4, 0xfffffff0, nullptr },
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.name);
      std::vector<unsigned char> b = read_file (probe ("O0"));
      elf_section line = find_section (b, ".debug_line");
      ASSERT_GT (line.size, 32u);
      ASSERT_EQ (get_le (b, line.offset + 4, 2), 4u);  // a version 4 program
      put_le (b, line.offset + c.field, c.size, c.value);
      std::string bad = dir / "bad-lines";
      write_file (bad, b);

      probe_run r = walk (probe ("O0"), root (), { "--exe", bad });
      EXPECT_EQ (r.status, 0) << r.out;
      std::vector<probe_line> e = r.of_kind ("E");
      if (c.message != nullptr)
        {
          // Reported once, when the unit is first needed.
          ASSERT_EQ (e.size (), 1u) << r.out;
          EXPECT_EQ (e[0].text, c.message);
        }
      // The other units read as usual: the walk goes on.
      EXPECT_EQ (r.result (), "0");
    }
}

} // namespace
