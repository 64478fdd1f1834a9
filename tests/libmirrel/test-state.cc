// First-use initialisation of a state in this process: which file it
// reads for the running program.

#include "backtrace.h"
#include "internal.h"
#include "bt-test-support.h"
#include "bt-marks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace bt_test;

extern "C" __attribute__ ((noinline, noclone)) int
state_test_function (int x)
{
  __asm__ volatile ("" ::: "memory");
  return x * 13 + 5;
}

namespace {

TEST (State, MissingExecutableFallsBackToTheRunningProgram)
{
  // An absent file is skipped for the next candidate, the running
  // program itself: its own symbols and the libraries it has loaded are
  // read, and nothing is reported about the absent name.
  empty_debug_root root;
  std::string missing = root.dir () / "missing";
  lookup_record r;
  backtrace_state *state
    = backtrace_create_state (missing.c_str (), 0, lookup_error, &r);
  ASSERT_NE (state, nullptr);

  size_t count;
  const bt_mark *marks = bt_marks (&count);
  ASSERT_GE (count, 1u);
  EXPECT_EQ (backtrace_pcinfo (state, marks[0].address, lookup_frame,
                               lookup_error, &r), 0);
  EXPECT_EQ (r.frames, std::vector<std::string> { marked_frame (marks[0]) });

  EXPECT_EQ (backtrace_syminfo (state, (uintptr_t) &state_test_function,
                                lookup_symbol, lookup_error, &r), 1);
  ASSERT_EQ (r.symbols.size (), 1u);
  EXPECT_EQ (r.symbols[0].rfind ("state_test_function 0 ", 0), 0u)
    << r.symbols[0];

  for (const auto &e : r.errors)
    EXPECT_TRUE (sanitizer_dwarf_report (e)) << e;
}

} // namespace
