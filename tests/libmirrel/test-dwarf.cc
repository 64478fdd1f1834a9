// The DWARF reader on sections built here byte by byte: units and their
// address ranges, attribute forms, line programs, functions with inlined
// calls, and the bounds that hostile input must not get past.

#include "backtrace.h"
#include "internal.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> bytes;

// DWARF numbers used here.
enum
{
  TAG_compile_unit = 0x11, TAG_subprogram = 0x2e, TAG_inlined = 0x1d,
  TAG_variable = 0x34,
  AT_name = 0x03, AT_stmt_list = 0x10, AT_low_pc = 0x11, AT_high_pc = 0x12,
  AT_comp_dir = 0x1b, AT_abstract_origin = 0x31, AT_specification = 0x47,
  AT_ranges = 0x55, AT_call_file = 0x58, AT_call_line = 0x59,
  AT_linkage_name = 0x6e,
  FORM_addr = 0x01, FORM_data2 = 0x05, FORM_data4 = 0x06, FORM_data8 = 0x07,
  FORM_string = 0x08, FORM_data1 = 0x0b, FORM_strp = 0x0e, FORM_udata = 0x0f,
  FORM_ref4 = 0x13, FORM_indirect = 0x16, FORM_sec_offset = 0x17,
};

// Bytes in either byte order.
struct out
{
  bytes b;
  bool big = false;

  out &u (uint64_t v, int n)
  {
    for (int i = 0; i < n; ++i)
      b.push_back ((unsigned char) (v >> (8 * (big ? n - 1 - i : i))));
    return *this;
  }
  out &u8 (uint64_t v) { return u (v, 1); }
  out &u16 (uint64_t v) { return u (v, 2); }
  out &u32 (uint64_t v) { return u (v, 4); }
  out &u64 (uint64_t v) { return u (v, 8); }
  out &uleb (uint64_t v)
  {
    do
      {
        unsigned char c = v & 0x7f;
        v >>= 7;
        b.push_back (c | (v ? 0x80 : 0));
      }
    while (v);
    return *this;
  }
  out &sleb (int64_t v)
  {
    bool more = true;
    while (more)
      {
        unsigned char c = v & 0x7f;
        v >>= 7;
        more = !((v == 0 && !(c & 0x40)) || (v == -1 && (c & 0x40)));
        b.push_back (c | (more ? 0x80 : 0));
      }
    return *this;
  }
  out &str (const std::string &s)
  {
    b.insert (b.end (), s.begin (), s.end ());
    b.push_back (0);
    return *this;
  }
  out &raw (const bytes &r)
  {
    b.insert (b.end (), r.begin (), r.end ());
    return *this;
  }
  size_t size () const { return b.size (); }
  void patch (size_t at, uint64_t v, int n)
  {
    for (int i = 0; i < n; ++i)
      b[at + i] = (unsigned char) (v >> (8 * (big ? n - 1 - i : i)));
  }
};

struct abbrev
{
  unsigned code, tag;
  bool children;
  std::vector<std::pair<unsigned, unsigned>> attrs;
};

bytes
abbrevs (const std::vector<abbrev> &list)
{
  out o;
  for (const auto &a : list)
    {
      o.uleb (a.code).uleb (a.tag).u8 (a.children);
      for (auto &p : a.attrs)
        o.uleb (p.first).uleb (p.second);
      o.uleb (0).uleb (0);
    }
  o.uleb (0);
  return o.b;
}

// A unit around BODY (the entries), version VERSION, 8-byte addresses.
bytes
unit (const bytes &body, bool big = false, int version = 4, bool dwarf64 = false,
      int addrsize = 8)
{
  out o;
  o.big = big;
  if (dwarf64)
    o.u32 (0xffffffff).u64 (2 + 8 + 1 + body.size ());
  else
    o.u32 (2 + 4 + 1 + body.size ());
  o.u16 (version);
  if (dwarf64)
    o.u64 (0);
  else
    o.u32 (0);
  o.u8 (addrsize).raw (body);
  return o.b;
}

// A line program: header of VERSION with FILES in DIRS, then PROGRAM.
bytes
line_program (const bytes &program, const std::vector<std::string> &files,
              bool big = false, int version = 4,
              const std::vector<std::string> &dirs = {},
              const std::vector<int> &file_dirs = {})
{
  out h;
  h.big = big;
  h.u8 (1);                 // minimum instruction length
  if (version >= 4)
    h.u8 (1);               // maximum operations per instruction
  h.u8 (1).u8 ((unsigned char) -5).u8 (14).u8 (13);
  for (int l : { 0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1 })
    h.u8 (l);
  for (auto &d : dirs)
    h.str (d);
  h.u8 (0);
  for (size_t i = 0; i < files.size (); ++i)
    h.str (files[i]).uleb (i < file_dirs.size () ? file_dirs[i] : 0).uleb (0).uleb (0);
  h.u8 (0);

  out o;
  o.big = big;
  o.u32 (2 + 4 + h.size () + program.size ()).u16 (version).u32 (h.size ());
  o.raw (h.b).raw (program);
  return o.b;
}

// Line-program operations.
struct ops : out
{
  ops &set_address (uint64_t a) { u8 (0).uleb (9).u8 (2).u64 (a); return *this; }
  ops &line (int64_t d) { u8 (3).sleb (d); return *this; }
  ops &advance (uint64_t n) { u8 (2).uleb (n); return *this; }
  ops &file (uint64_t f) { u8 (4).uleb (f); return *this; }
  ops &copy () { u8 (1); return *this; }
  ops &end () { u8 (0).uleb (1).u8 (1); return *this; }
};

struct sections
{
  bytes info, line, abbrev, ranges, str;
  bool big = false;
};

std::vector<std::string> errors;
std::vector<std::string> frames;

void
record_error (void *, const char *msg, int errnum)
{
  errors.push_back (std::to_string (errnum) + " " + msg);
}

int
record_frame (void *, uintptr_t, const char *file, int line, const char *fn)
{
  frames.push_back (std::string (fn ? fn : "-") + " " + (file ? file : "-")
                    + " " + std::to_string (line));
  return 0;
}

// The sections handed to the reader, kept alive with the state.
struct reader
{
  sections s;
  backtrace_state *state = nullptr;
  fileline fn = nullptr;
  int ok = 0;

  explicit reader (const sections &secs, uintptr_t base = 0) : s (secs)
  {
    errors.clear ();
    state = backtrace_create_state (nullptr, 0, record_error, nullptr);
    auto p = [] (const bytes &b) { return b.empty () ? nullptr : b.data (); };
    ok = backtrace_dwarf_add (state, base, p (s.info), s.info.size (),
                              p (s.line), s.line.size (), p (s.abbrev),
                              s.abbrev.size (), p (s.ranges), s.ranges.size (),
                              p (s.str), s.str.size (), s.big, nullptr,
                              record_error, nullptr, &fn, nullptr);
  }

  std::vector<std::string> lookup (uintptr_t pc)
  {
    frames.clear ();
    fn (state, pc, record_frame, record_error, nullptr);
    return frames;
  }
};

typedef std::vector<std::string> strings;

// A unit "a.c" in "/src" over [0x1000, 0x1100) with functions f at
// [0x1000, 0x1080) and g at [0x1080, 0x1100), lines 10 and 12 in f and 30
// in g (rows from 0x1010 on).
sections
basic (bool big = false, int version = 4, bool dwarf64 = false)
{
  sections s;
  s.big = big;
  int offsize = dwarf64 ? 8 : 4;
  s.abbrev = abbrevs ({
    { 1, TAG_compile_unit, true, { { AT_name, FORM_string }, { AT_comp_dir, FORM_string },
                                   { AT_stmt_list, dwarf64 ? FORM_data8 : FORM_data4 },
                                   { AT_low_pc, FORM_addr }, { AT_high_pc, FORM_data2 } } },
    { 2, TAG_subprogram, false, { { AT_name, FORM_string }, { AT_low_pc, FORM_addr },
                                  { AT_high_pc, FORM_addr } } },
  });
  out b;
  b.big = big;
  b.uleb (1).str ("a.c").str ("/src").u (0, offsize).u64 (0x1000).u16 (0x100);
  b.uleb (2).str ("f").u64 (0x1000).u64 (0x1080);
  b.uleb (2).str ("g").u64 (0x1080).u64 (0x1100);
  b.uleb (0);
  s.info = unit (b.b, big, version, dwarf64);
  ops p;
  p.big = big;
  p.set_address (0x1010).line (9).copy ().advance (0x10).line (2).copy ()
    .advance (0x70).line (18).copy ().advance (0x10).end ();
  s.line = line_program (p.b, { "a.c" }, big, version < 4 ? version : 4);
  return s;
}

TEST (Dwarf, UnitsLinesAndFunctions)
{
  struct
  {
    const char *name;
    sections s;
  } variants[] = {
    { "DWARF 4", basic () },
    { "DWARF 2", basic (false, 2) },
    { "DWARF 3", basic (false, 3) },
    { "big-endian", basic (true) },
    { "64-bit format", basic (false, 4, true) },
  };
  for (auto &v : variants)
    {
      SCOPED_TRACE (v.name);
      for (uintptr_t base : { (uintptr_t) 0, (uintptr_t) 0x40000 })
        {
          reader r (v.s, base);
          ASSERT_EQ (r.ok, 1) << (errors.empty () ? "" : errors[0]);
          // Before the first row: the unit's absolute name, line 0.
          EXPECT_EQ (r.lookup (base + 0x1008), strings { "- /src/a.c 0" });
          EXPECT_EQ (r.lookup (base + 0x1015), strings { "f /src/a.c 10" });
          EXPECT_EQ (r.lookup (base + 0x1020), strings { "f /src/a.c 12" });
          EXPECT_EQ (r.lookup (base + 0x10ff), strings { "g /src/a.c 30" });
          // Covered by no unit: once, with nothing known.
          EXPECT_EQ (r.lookup (base + 0x1100), strings { "- - 0" });
          EXPECT_EQ (r.lookup (base + 0x0fff), strings { "- - 0" });
          EXPECT_TRUE (errors.empty ()) << errors[0];
        }
    }
}

TEST (Dwarf, UnsupportedUnitVersionFailsTheFile)
{
  sections s = basic ();
  s.info[4] = 5;
  reader r (s);
  EXPECT_EQ (r.ok, 0);
  EXPECT_EQ (errors, strings { "0 unrecognized DWARF version in .debug_info at 6" });
}

TEST (Dwarf, LineVersion5IsReportedOnceAndFramesAreBare)
{
  sections s = basic ();
  s.line[4] = 5;
  reader r (s);
  ASSERT_EQ (r.ok, 1);
  EXPECT_EQ (r.lookup (0x1015), strings { "- - 0" });
  EXPECT_EQ (errors, strings { "0 unsupported line number version in .debug_line at 6" });
  EXPECT_EQ (r.lookup (0x1090), strings { "- - 0" });
  EXPECT_EQ (errors.size (), 1u);
}

// Line-program headers that would divide by zero or index below zero.
TEST (Dwarf, LineHeaderDivisorsOfZero)
{
  struct
  {
    size_t at;
    const char *message;
  } cases[] = {
    { 4 + 2 + 4 + 4, "0 zero line range in line number program header in .debug_line at 16" },
    { 4 + 2 + 4 + 1, "0 zero maximum operations per instruction in line number program header in .debug_line at 16" },
    { 4 + 2 + 4 + 5, "0 zero opcode base in line number program header in .debug_line at 16" },
  };
  for (auto &c : cases)
    {
      sections s = basic ();
      s.line[c.at] = 0;
      reader r (s);
      ASSERT_EQ (r.ok, 1);
      EXPECT_EQ (r.lookup (0x1015), strings { "- - 0" });
      EXPECT_EQ (errors, strings { c.message });
    }
}

TEST (Dwarf, FileZeroIsTheEmptyName)
{
  sections s = basic ();
  ops p;
  p.set_address (0x1010).file (0).line (4).copy ().advance (0x10).end ();
  s.line = line_program (p.b, { "a.c" });
  reader r (s);
  EXPECT_EQ (r.lookup (0x1012), strings { "f  5" });

  // A file number beyond the table fails the unit's lines.
  ops q;
  q.set_address (0x1010).file (7).copy ().end ();
  s.line = line_program (q.b, { "a.c" });
  reader r2 (s);
  EXPECT_EQ (r2.lookup (0x1012), strings { "- - 0" });
  ASSERT_EQ (errors.size (), 1u);
  EXPECT_EQ (errors[0].rfind ("0 invalid file number in line number program in .debug_line at ", 0), 0u);
}

// Sequences in any address order, and rows of one address: the table is
// ordered by address and, for one address, by reading order, so a lookup
// gets the row read last among those at or below it.  Enough rows that
// the lookups go through the row index and the sort through its merges.
TEST (Dwarf, SequencesOutOfOrderAndRowsOfOneAddress)
{
  sections s;
  s.abbrev = abbrevs ({
    { 1, TAG_compile_unit, false, { { AT_name, FORM_string }, { AT_comp_dir, FORM_string },
                                    { AT_stmt_list, FORM_data4 },
                                    { AT_low_pc, FORM_addr }, { AT_high_pc, FORM_data2 } } },
  });
  out b;
  b.uleb (1).str ("a.c").str ("/src").u32 (0).u64 (0x800).u16 (0x1000);
  s.info = unit (b.b);

  // 40 rows from 0x1000 by 2, lines 100 to 139.
  ops high;
  high.set_address (0x1000).line (99);
  for (int i = 0; i < 40; ++i)
    high.copy ().line (1).advance (2);
  high.end ();
  // 40 rows from 0x800 by 2, lines 500 to 539, then lines 600 and 601
  // both at 0x850.
  ops low;
  low.set_address (0x800).line (499);
  for (int i = 0; i < 40; ++i)
    low.copy ().line (1).advance (2);
  low.line (60).copy ().line (1).copy ().advance (2).end ();
  // One more row at 0x1000.
  ops again;
  again.set_address (0x1000).line (899).copy ().advance (1).end ();

  struct
  {
    const char *name;
    bytes program;
    const char *at_1000;
  } programs[] = {
    // The last row at 0x1000 is read last.
    { "out of order", out ().raw (high.b).raw (low.b).raw (again.b).b, "- /src/a.c 900" },
    { "in order", out ().raw (low.b).raw (high.b).b, "- /src/a.c 100" },
  };
  for (auto &prog : programs)
    {
      SCOPED_TRACE (prog.name);
      s.line = line_program (prog.program, { "a.c" });
      reader r (s);
      ASSERT_EQ (r.ok, 1);
      struct
      {
        uintptr_t pc;
        const char *frame;
      } cases[] = {
        { 0x800, "- /src/a.c 500" }, { 0x803, "- /src/a.c 501" },
        { 0x84f, "- /src/a.c 539" }, { 0x850, "- /src/a.c 601" },
        { 0x900, "- /src/a.c 601" }, { 0x1000, prog.at_1000 },
        { 0x1001, prog.at_1000 }, { 0x1002, "- /src/a.c 101" },
        { 0x1021, "- /src/a.c 116" }, { 0x104f, "- /src/a.c 139" },
      };
      for (auto &c : cases)
        EXPECT_EQ (r.lookup (c.pc), strings { c.frame }) << std::hex << c.pc;
      EXPECT_TRUE (errors.empty ()) << errors[0];
    }
}

// A unit with many functions (and gaps between some of them): each
// address gets the function that covers it, or none in a gap.
TEST (Dwarf, ManyFunctionsInOneUnit)
{
  sections s;
  s.abbrev = abbrevs ({
    { 1, TAG_compile_unit, true, { { AT_name, FORM_string }, { AT_comp_dir, FORM_string },
                                   { AT_stmt_list, FORM_data4 },
                                   { AT_low_pc, FORM_addr }, { AT_high_pc, FORM_data2 } } },
    { 2, TAG_subprogram, false, { { AT_name, FORM_string }, { AT_low_pc, FORM_addr },
                                  { AT_high_pc, FORM_data1 } } },
  });
  const int n = 100;
  out b;
  b.uleb (1).str ("a.c").str ("/src").u32 (0).u64 (0x1000).u16 (0x10 * n);
  for (int i = 0; i < n; ++i)
    if (i % 7 != 3)
      b.uleb (2).str ("f" + std::to_string (i)).u64 (0x1000 + 0x10 * i).u8 (0x10);
  b.uleb (0);
  s.info = unit (b.b);
  ops p;
  p.set_address (0x1000).line (9).copy ().advance (0x10 * n).end ();
  s.line = line_program (p.b, { "a.c" });

  reader r (s);
  ASSERT_EQ (r.ok, 1);
  for (int i = 0; i < n; ++i)
    for (int at : { 0, 5, 15 })
      {
        std::string fn = i % 7 != 3 ? "f" + std::to_string (i) : "-";
        EXPECT_EQ (r.lookup (0x1000 + 0x10 * i + at), strings { fn + " /src/a.c 10" })
          << i << " + " << at;
      }
  EXPECT_TRUE (errors.empty ()) << errors[0];
}

// Rows that repeat the file and line of the row before them, in one
// sequence and with a row of another sequence read later in between.
TEST (Dwarf, RowsRepeatingTheirLine)
{
  ops one;
  one.set_address (0x1010).line (9).copy ().advance (0x10).copy ().advance (0x10)
    .line (1).copy ().advance (0x10).end ();
  ops two = one;
  two.set_address (0x1018).line (19).copy ().advance (4).end ();
  // A later sequence that starts at the address of a row kept before
  // the dropped repeat: it must not take the place of that row, which
  // still answers for the addresses of the repeat.
  ops three;
  three.set_address (0x1010).line (9).copy ().advance (0x10).copy ().advance (0x10)
    .end ();
  three.set_address (0x1010).line (19).copy ().advance (4).end ();
  // The same with a later sequence between the kept row and the repeat.
  ops four;
  four.set_address (0x1010).line (9).copy ().advance (0x10).copy ().advance (0x10)
    .end ();
  four.set_address (0x1018).line (19).copy ().advance (4).end ();
  struct
  {
    const char *name;
    bytes program;
    strings expected;
  } cases[] = {
    { "one sequence", one.b,
      { "f /src/a.c 10", "f /src/a.c 10", "f /src/a.c 10", "f /src/a.c 11" } },
    { "a sequence in between", two.b,
      { "f /src/a.c 10", "f /src/a.c 20", "f /src/a.c 10", "f /src/a.c 11" } },
    { "a sequence at a kept row's address", three.b,
      { "f /src/a.c 20", "f /src/a.c 20", "f /src/a.c 10", "f /src/a.c 10" } },
    { "a sequence between a kept row and its repeat", four.b,
      { "f /src/a.c 10", "f /src/a.c 20", "f /src/a.c 10", "f /src/a.c 10" } },
  };
  for (auto &c : cases)
    {
      SCOPED_TRACE (c.name);
      sections s = basic ();
      s.line = line_program (c.program, { "a.c" });
      reader r (s);
      ASSERT_EQ (r.ok, 1);
      strings got;
      for (uintptr_t pc : { 0x1010, 0x101c, 0x1025, 0x1030 })
        got.push_back (r.lookup (pc).at (0));
      EXPECT_EQ (got, c.expected);
      EXPECT_TRUE (errors.empty ()) << errors[0];
    }
}

// A number too long for 64 bits in a line program is reported once, also
// when the rows come out of order and the program is read a second time.
TEST (Dwarf, OverlongNumberInRowsOutOfOrderReportedOnce)
{
  ops program;
  program.set_address (0x1020).line (9).copy ().advance (4).end ();
  program.set_address (0x1010);
  program.u8 (2);  // advance the address by 0, in 11 bytes
  for (int i = 0; i < 10; ++i)
    program.u8 (0x80);
  program.u8 (0);
  program.line (19).copy ().advance (4).end ();
  sections s = basic ();
  s.line = line_program (program.b, { "a.c" });
  reader r (s);
  ASSERT_EQ (r.ok, 1);
  EXPECT_EQ (r.lookup (0x1010), strings { "f /src/a.c 20" });
  EXPECT_EQ (r.lookup (0x1020), strings { "f /src/a.c 10" });
  ASSERT_EQ (errors.size (), 1u);
  EXPECT_NE (errors[0].find ("LEB128 overflows uint64_t in .debug_line"),
             std::string::npos) << errors[0];
}

// Rows whose line, file number or address is out of the ordinary (a line
// beyond 2^24 or below 0, a file number beyond 255, an address below the
// unit's): the rows before and after them are reported as always.
TEST (Dwarf, RowsOutOfTheOrdinary)
{
  std::vector<std::string> many;
  for (int i = 0; i < 300; ++i)
    many.push_back ("f" + std::to_string (i) + ".c");
  auto three = [] (int64_t d, uint64_t file) {
    // Lines 10 at 0x1010, 10 + D at 0x1020 (in FILE), 10 at 0x1030.
    ops p;
    p.set_address (0x1010).line (9).copy ().advance (0x10).file (file).line (d)
      .copy ().advance (0x10).file (1).line (-d).copy ().advance (0x10).end ();
    return p.b;
  };
  ops below;
  below.set_address (0x1010).line (9).copy ().advance (0x20).line (20).copy ()
    .advance (0x10).end ();
  below.set_address (0x800).line (99).copy ().advance (0x10).end ();
  struct
  {
    const char *name;
    bytes program;
    std::vector<std::string> files;
    const char *at_1015, *at_1025, *at_1085;
  } cases[] = {
    { "line beyond 2^24", three (20000000, 1), { "a.c" }, "f /src/a.c 10",
      "f /src/a.c 20000010", "g /src/a.c 10" },
    { "line below 0", three (-30, 1), { "a.c" }, "f /src/a.c 10",
      "f /src/a.c -20", "g /src/a.c 10" },
    { "file 290", three (5, 290), many, "f /src/f0.c 10", "f /src/f289.c 15",
      "g /src/f0.c 10" },
    { "address below the unit's", below.b, { "a.c" }, "f /src/a.c 10",
      "f /src/a.c 10", "g /src/a.c 30" },
  };
  for (auto &c : cases)
    {
      SCOPED_TRACE (c.name);
      sections s = basic ();
      s.line = line_program (c.program, c.files);
      reader r (s);
      ASSERT_EQ (r.ok, 1);
      EXPECT_EQ (r.lookup (0x1015), strings { c.at_1015 });
      EXPECT_EQ (r.lookup (0x1025), strings { c.at_1025 });
      EXPECT_EQ (r.lookup (0x1085), strings { c.at_1085 });
      EXPECT_TRUE (errors.empty ()) << errors[0];
    }
}

TEST (Dwarf, FileNamesJoinTheirDirectories)
{
  sections s = basic ();
  ops p;
  p.set_address (0x1010).file (2).line (1).copy ().advance (0x10).file (3).copy ().end ();
  // inc.h sits in directory 1.
  s.line = line_program (p.b, { "a.c", "inc.h", "/abs/x.h" }, false, 4,
                         { "include" }, { 0, 1, 0 });
  reader r (s);
  strings got = r.lookup (0x1012);
  ASSERT_EQ (got.size (), 1u);
  EXPECT_EQ (got[0], "f include/inc.h 2");
  EXPECT_EQ (r.lookup (0x1022), strings { "f /abs/x.h 2" });

  // A directory index beyond the table fails the unit's lines.
  s.line = line_program (p.b, { "a.c", "inc.h" }, false, 4, { "include" },
                         { 0, 2 });
  reader bad (s);
  EXPECT_EQ (bad.lookup (0x1012), strings { "- - 0" });
  ASSERT_EQ (errors.size (), 1u);
  EXPECT_EQ (errors[0].rfind ("0 invalid directory index in line number program header in .debug_line at ", 0), 0u);
}

// f [0x1000, 0x1100) inlines mid [0x1010, 0x1050) (called at line 20),
// which inlines inner [0x1020, 0x1030) (called at line 30); the row at
// 0x1020 says line 40.
sections
inlined ()
{
  sections s;
  s.abbrev = abbrevs ({
    { 1, TAG_compile_unit, true, { { AT_name, FORM_string }, { AT_stmt_list, FORM_data4 },
                                   { AT_low_pc, FORM_addr }, { AT_high_pc, FORM_addr } } },
    { 2, TAG_subprogram, true, { { AT_name, FORM_string }, { AT_low_pc, FORM_addr },
                                 { AT_high_pc, FORM_data4 } } },
    { 3, TAG_inlined, true, { { AT_abstract_origin, FORM_ref4 }, { AT_call_file, FORM_data1 },
                              { AT_call_line, FORM_data1 }, { AT_low_pc, FORM_addr },
                              { AT_high_pc, FORM_data4 } } },
    { 4, TAG_subprogram, false, { { AT_name, FORM_string } } },
    { 5, TAG_subprogram, false, { { AT_name, FORM_string }, { AT_linkage_name, FORM_string } } },
  });
  out b;
  // Offsets inside the unit: the header takes 11 bytes.
  b.uleb (1).str ("/src/a.c").u32 (0).u64 (0x1000).u64 (0x1100);
  size_t mid_ref = 11 + b.size () + 1 + 2 + 8 + 4;  // patched below
  (void) mid_ref;
  b.uleb (2).str ("f").u64 (0x1000).u32 (0x100);
  size_t mid_at = b.size ();
  b.uleb (3).u32 (0).u8 (1).u8 (20).u64 (0x1010).u32 (0x40);
  size_t inner_at = b.size ();
  b.uleb (3).u32 (0).u8 (1).u8 (30).u64 (0x1020).u32 (0x10);
  b.uleb (0).uleb (0).uleb (0);
  size_t mid_decl = b.size ();
  b.uleb (4).str ("mid");
  size_t inner_decl = b.size ();
  b.uleb (5).str ("inner").str ("_Z5innerv");
  b.uleb (0);
  b.patch (mid_at + 1, 11 + mid_decl, 4);
  b.patch (inner_at + 1, 11 + inner_decl, 4);
  s.info = unit (b.b);
  ops p;
  p.set_address (0x1000).line (9).copy ().advance (0x20).line (30).copy ()
    .advance (0xe0).end ();
  s.line = line_program (p.b, { "a.c" });
  return s;
}

TEST (Dwarf, InlinedCallsInnermostFirst)
{
  reader r (inlined ());
  ASSERT_EQ (r.ok, 1);
  // Linkage names win; each level reports the line inside it.
  EXPECT_EQ (r.lookup (0x1025),
             (strings { "_Z5innerv a.c 40", "mid a.c 30", "f a.c 20" }));
  EXPECT_EQ (r.lookup (0x1015), (strings { "mid a.c 10", "f a.c 20" }));
  EXPECT_EQ (r.lookup (0x1060), strings { "f a.c 40" });
  EXPECT_TRUE (errors.empty ());
}

TEST (Dwarf, CallFileBeyondTheTableDropsOnlyTheFunctions)
{
  sections s = inlined ();
  // The first inlined call's file number 1 becomes 9.
  for (size_t i = 11; i + 1 < s.info.size (); ++i)
    if (s.info[i] == 3 && s.info[i + 5] == 1 && s.info[i + 6] == 20)
      {
        s.info[i + 5] = 9;
        break;
      }
  reader r (s);
  EXPECT_EQ (r.lookup (0x1025), strings { "- a.c 40" });
  ASSERT_EQ (errors.size (), 1u);
  EXPECT_EQ (errors[0].rfind ("0 invalid file number in DW_AT_call_file attribute in .debug_info at ", 0), 0u);
}

TEST (Dwarf, EqualRangesReportTheNameThatSortsLast)
{
  sections s = basic ();
  s.abbrev = abbrevs ({
    { 1, TAG_compile_unit, true, { { AT_name, FORM_string }, { AT_stmt_list, FORM_data4 },
                                   { AT_low_pc, FORM_addr }, { AT_high_pc, FORM_data2 } } },
    { 2, TAG_subprogram, false, { { AT_name, FORM_string }, { AT_low_pc, FORM_addr },
                                  { AT_high_pc, FORM_addr } } },
  });
  out b;
  b.uleb (1).str ("/a.c").u32 (0).u64 (0x1000).u16 (0x100);
  b.uleb (2).str ("beta").u64 (0x1000).u64 (0x1100);
  b.uleb (2).str ("alpha").u64 (0x1000).u64 (0x1100);
  b.uleb (2).str ("gamma").u64 (0x1000).u64 (0x1100);
  b.uleb (0);
  s.info = unit (b.b);
  reader r (s);
  // No compilation directory: the line table's name stays as it is.
  EXPECT_EQ (r.lookup (0x1015), strings { "gamma a.c 10" });
}

TEST (Dwarf, RangeListsWithABaseSelection)
{
  sections s;
  s.abbrev = abbrevs ({
    { 1, TAG_compile_unit, true, { { AT_name, FORM_string }, { AT_stmt_list, FORM_data4 },
                                   { AT_low_pc, FORM_addr }, { AT_ranges, FORM_sec_offset } } },
    { 2, TAG_subprogram, false, { { AT_name, FORM_string }, { AT_ranges, FORM_sec_offset } } },
  });
  out b;
  b.uleb (1).str ("/r.c").u32 (0).u64 (0x100).u32 (8);
  b.uleb (2).str ("split").u32 (8);
  b.uleb (0);
  s.info = unit (b.b);
  out rg;
  rg.u64 (0xdead).u64 (0xbeef);  // an unrelated list before offset 8...
  rg.b.resize (8);
  rg.u64 (0x10).u64 (0x20);      // [0x110, 0x120) from the low address
  rg.u64 (~(uint64_t) 0).u64 (0x5000);
  rg.u64 (0x0).u64 (0x10);       // [0x5000, 0x5010) after the new base
  rg.u64 (0).u64 (0);
  s.ranges = rg.b;
  ops p;
  p.set_address (0x110).line (1).copy ().set_address (0x5000).line (1).copy ()
    .advance (0x10).end ();
  s.line = line_program (p.b, { "r.c" });
  reader r (s);
  ASSERT_EQ (r.ok, 1) << errors[0];
  EXPECT_EQ (r.lookup (0x115), strings { "split r.c 2" });
  EXPECT_EQ (r.lookup (0x5008), strings { "split r.c 3" });
  EXPECT_EQ (r.lookup (0x4fff), strings { "- - 0" });
  EXPECT_EQ (r.lookup (0x120), strings { "- - 0" });

  // A list offset at the section's end is out of range.
  s.info[11 + 1 + 5 + 4 + 8] = (unsigned char) s.ranges.size ();
  reader bad (s);
  EXPECT_EQ (bad.ok, 0);
  EXPECT_EQ (errors, strings { "0 ranges offset out of range" });
}

TEST (Dwarf, StringFormsAndIndirectForms)
{
  sections s = basic ();
  s.abbrev = abbrevs ({
    { 1, TAG_compile_unit, true, { { AT_name, FORM_strp }, { AT_stmt_list, FORM_data4 },
                                   { AT_low_pc, FORM_addr }, { AT_high_pc, FORM_data2 } } },
    { 2, TAG_subprogram, false, { { AT_name, FORM_indirect }, { AT_low_pc, FORM_addr },
                                  { AT_high_pc, FORM_addr } } },
  });
  s.str = { 'x', 0, '/', 'b', '.', 'c', 0 };
  auto build = [&] (uint32_t name_offset, const bytes &indirect) {
    out b;
    b.uleb (1).u32 (name_offset).u32 (0).u64 (0x1000).u16 (0x100);
    b.uleb (2).raw (indirect).u64 (0x1000).u64 (0x1100);
    b.uleb (0);
    return unit (b.b);
  };
  // The name of f as DW_FORM_indirect DW_FORM_string.
  bytes f_as_string = { FORM_string, 'f', 0 };
  s.info = build (2, f_as_string);
  reader r (s);
  ASSERT_EQ (r.ok, 1);
  EXPECT_EQ (r.lookup (0x1015), strings { "f a.c 10" });

  // A string offset equal to the section's size is rejected, and so is
  // one whose string runs to the end without a terminating zero.
  s.info = build (s.str.size (), f_as_string);
  reader r2 (s);
  EXPECT_EQ (r2.ok, 0);
  EXPECT_EQ (errors, strings { "0 DW_FORM_strp out of range in .debug_info at 16" });
  s.str.back () = 'c';
  s.info = build (2, f_as_string);
  reader r3 (s);
  EXPECT_EQ (r3.ok, 0);

  // A chain of indirect forms is bounded.
  s.str.back () = 0;
  bytes chain (20, FORM_indirect);
  chain.push_back (FORM_string);
  chain.push_back ('f');
  chain.push_back (0);
  s.info = build (2, chain);
  reader r4 (s);
  ASSERT_EQ (r4.ok, 1);  // functions are read on first use
  EXPECT_EQ (r4.lookup (0x1015), strings { "- a.c 10" });
  ASSERT_EQ (errors.size (), 1u);
  EXPECT_EQ (errors[0].rfind ("0 DW_FORM_indirect chain too long in .debug_info at ", 0), 0u);
}

TEST (Dwarf, DeepNestingIsBounded)
{
  sections s = basic ();
  s.abbrev = abbrevs ({
    { 1, TAG_compile_unit, true, { { AT_name, FORM_string } } },
    { 2, TAG_variable, true, {} },
  });
  out b;
  b.uleb (1).str ("deep.c");
  for (int i = 0; i < 100000; ++i)
    b.uleb (2);
  s.info = unit (b.b);
  reader r (s);
  EXPECT_EQ (r.ok, 0);
  ASSERT_EQ (errors.size (), 1u);
  EXPECT_EQ (errors[0].rfind ("0 DWARF entries nested too deeply in .debug_info at ", 0), 0u);
}

TEST (Dwarf, SpecificationLoopsAreBounded)
{
  // f's specification is an entry whose specification is itself.
  sections s = basic ();
  s.abbrev = abbrevs ({
    { 1, TAG_compile_unit, true, { { AT_name, FORM_string }, { AT_comp_dir, FORM_string },
                                   { AT_stmt_list, FORM_data4 },
                                   { AT_low_pc, FORM_addr }, { AT_high_pc, FORM_data2 } } },
    { 2, TAG_subprogram, false, { { AT_specification, FORM_ref4 }, { AT_name, FORM_string },
                                  { AT_low_pc, FORM_addr }, { AT_high_pc, FORM_addr } } },
    { 3, TAG_subprogram, false, { { AT_specification, FORM_ref4 } } },
  });
  out b;
  b.uleb (1).str ("a.c").str ("/src").u32 (0).u64 (0x1000).u16 (0x100);
  size_t f_at = b.size ();
  b.uleb (2).u32 (0).str ("f").u64 (0x1000).u64 (0x1100);
  size_t loop_at = b.size ();
  b.uleb (3).u32 (11 + loop_at);
  b.uleb (0);
  b.patch (f_at + 1, 11 + loop_at, 4);
  s.info = unit (b.b);
  reader r (s);
  ASSERT_EQ (r.ok, 1);
  EXPECT_EQ (r.lookup (0x1015), strings { "f /src/a.c 10" });
  ASSERT_FALSE (errors.empty ());
  EXPECT_EQ (errors[0], "0 abstract origin or specification chain too long");

  // A reference beyond the unit finds no name.
  b.patch (f_at + 1, 0x7fff, 4);
  s.info = unit (b.b);
  reader r2 (s);
  EXPECT_EQ (r2.lookup (0x1015), strings { "f /src/a.c 10" });
  ASSERT_FALSE (errors.empty ());
  EXPECT_EQ (errors[0].rfind ("0 abstract origin or specification out of range in .debug_info at ", 0), 0u);
}

TEST (Dwarf, AbbreviationsOutOfOrderAndMissing)
{
  sections s = basic ();
  // Codes 7 and 3 instead of 1 and 2: found by the search.
  s.abbrev = abbrevs ({
    { 7, TAG_compile_unit, true, { { AT_name, FORM_string }, { AT_comp_dir, FORM_string },
                                   { AT_stmt_list, FORM_data4 },
                                   { AT_low_pc, FORM_addr }, { AT_high_pc, FORM_data2 } } },
    { 3, TAG_subprogram, false, { { AT_name, FORM_string }, { AT_low_pc, FORM_addr },
                                  { AT_high_pc, FORM_addr } } },
  });
  // The entries start at 11: the unit (24 bytes), f (19), g (19).
  s.info[11] = 7;
  s.info[11 + 24] = 3;
  s.info[11 + 24 + 19] = 3;
  reader r (s);
  ASSERT_EQ (r.ok, 1) << (errors.empty () ? "" : errors[0]);
  EXPECT_EQ (r.lookup (0x1090), strings { "g /src/a.c 30" });

  // A code the table does not have.
  s.info[11] = 2;
  reader bad (s);
  EXPECT_EQ (bad.ok, 0);
  EXPECT_EQ (errors, strings { "0 invalid abbreviation code" });

  // An abbreviation offset at the section's end.
  s = basic ();
  s.info[6] = (unsigned char) s.abbrev.size ();
  reader off (s);
  EXPECT_EQ (off.ok, 0);
  EXPECT_EQ (errors, strings { "0 abbrev offset out of range" });
}

TEST (Dwarf, TruncatedSectionsUnderflowOnce)
{
  sections full = basic ();
  for (size_t cut = 1; cut < full.info.size (); ++cut)
    {
      sections s = full;
      s.info.resize (cut);
      // The unit length still claims the whole unit.
      reader r (s);
      EXPECT_EQ (r.ok, 0) << cut;
      EXPECT_LE (errors.size (), 1u) << cut;
    }
  for (size_t cut = 1; cut < full.line.size (); ++cut)
    {
      sections s = full;
      s.line.resize (cut);
      reader r (s);
      ASSERT_EQ (r.ok, 1);
      r.lookup (0x1015);
      r.lookup (0x1090);
      EXPECT_LE (errors.size (), 1u) << cut;
    }
}

TEST (Dwarf, EmptyInfoGivesARecordWithoutUnits)
{
  sections s;
  reader r (s);
  EXPECT_EQ (r.ok, 1);
  EXPECT_EQ (r.lookup (0x1000), strings { "- - 0" });
}

} // namespace

// ---- Whole ELF files in either byte order ----

namespace {

struct elf_file_section
{
  std::string name;
  uint32_t type;
  bytes data;
  uint32_t link = 0;
  uint64_t entsize = 0;
};

// An ELF-64 file of the given byte order holding SECTIONS (after the null
// section and before the section-name table, which is added last).
bytes
elf_image (bool big, std::vector<elf_file_section> sections)
{
  out names;
  names.u8 (0);
  std::vector<uint32_t> name_offsets;
  for (auto &s : sections)
    {
      name_offsets.push_back (names.size ());
      names.str (s.name);
    }
  uint32_t shstrtab_name = names.size ();
  names.str (".shstrtab");
  sections.push_back ({ ".shstrtab", 3, names.b });
  name_offsets.push_back (shstrtab_name);

  out f;
  f.big = big;
  // Header, completed below.
  f.b.resize (64);
  std::vector<uint64_t> offsets;
  for (auto &s : sections)
    {
      while (f.size () % 8)
        f.u8 (0);
      offsets.push_back (f.size ());
      f.raw (s.data);
    }
  while (f.size () % 8)
    f.u8 (0);
  uint64_t shoff = f.size ();
  f.b.insert (f.b.end (), 64, 0);  // the null section
  for (size_t i = 0; i < sections.size (); ++i)
    {
      auto &s = sections[i];
      f.u32 (name_offsets[i]).u32 (s.type).u64 (0).u64 (0).u64 (offsets[i])
        .u64 (s.data.size ()).u32 (s.link).u32 (0).u64 (1).u64 (s.entsize);
    }
  out h;
  h.big = big;
  h.u8 (0x7f).u8 ('E').u8 ('L').u8 ('F').u8 (2).u8 (big ? 2 : 1).u8 (1).u8 (0);
  h.u64 (0);
  h.u16 (3).u16 (big ? 21 : 62).u32 (1).u64 (0).u64 (0).u64 (shoff).u32 (0)
    .u16 (64).u16 (56).u16 (0).u16 (64).u16 (sections.size () + 1)
    .u16 (sections.size ());
  std::copy (h.b.begin (), h.b.end (), f.b.begin ());
  return f.b;
}

std::vector<std::string> symbols;

void
record_symbol (void *, uintptr_t pc, const char *name, uintptr_t value,
               uintptr_t size)
{
  symbols.push_back (std::string (name ? name : "-") + " "
                     + std::to_string (name ? pc - value : 0) + " "
                     + std::to_string (size));
}

TEST (ElfFile, EitherByteOrder)
{
  for (bool big : { false, true })
    {
      SCOPED_TRACE (big ? "big-endian" : "little-endian");
      sections d = basic (big);
      // Symbols: f and g as functions, a variable, an undefined one.
      out strtab;
      strtab.u8 (0).str ("f").str ("g").str ("var").str ("undef");
      out symtab;
      symtab.big = big;
      symtab.b.resize (24);  // the null symbol
      auto sym = [&] (uint32_t name, int type, uint16_t shndx, uint64_t value,
                      uint64_t size) {
        symtab.u32 (name).u8 (0x10 | type).u8 (0).u16 (shndx).u64 (value).u64 (size);
      };
      sym (1, 2, 1, 0x1000, 0x80);
      sym (3, 2, 1, 0x1080, 0x80);
      sym (5, 1, 1, 0x3000, 8);
      sym (9, 2, 0, 0x4000, 8);
      bytes image = elf_image (big, {
        { ".debug_info", 1, d.info }, { ".debug_line", 1, d.line },
        { ".debug_abbrev", 1, d.abbrev }, { ".symtab", 2, symtab.b, 5, 24 },
        { ".strtab", 3, strtab.b },
      });

      char path[] = "/tmp/bt-elf-XXXXXX";
      int fd = mkstemp (path);
      ASSERT_GE (fd, 0);
      ASSERT_EQ (write (fd, image.data (), image.size ()), (ssize_t) image.size ());
      lseek (fd, 0, SEEK_SET);

      errors.clear ();
      backtrace_state *state = backtrace_create_state (path, 0, record_error, nullptr);
      ASSERT_EQ (backtrace_elf_read_file (state, path, fd, 0x100000, record_error,
                                          nullptr), 1)
        << (errors.empty () ? "" : errors[0]);
      unlink (path);

      frames.clear ();
      backtrace_pcinfo (state, 0x101015, record_frame, record_error, nullptr);
      backtrace_pcinfo (state, 0x101090, record_frame, record_error, nullptr);
      EXPECT_EQ (frames, (strings { "f /src/a.c 10", "g /src/a.c 30" }));

      symbols.clear ();
      for (uintptr_t pc : { 0x101004, 0x1010ff, 0x103004, 0x104000, 0x105000 })
        backtrace_syminfo (state, pc, record_symbol, record_error, nullptr);
      EXPECT_EQ (symbols, (strings { "f 4 128", "g 127 128", "var 4 8", "- 0 0", "- 0 0" }));
      EXPECT_TRUE (errors.empty ()) << errors[0];
    }
}

} // namespace
