// A state made in threaded mode, shared by threads that start together:
// their first lookups find and read the program, or one unit's line and
// function tables, at the same time, and every thread must still get the
// right line, function and symbol.  The ordinary suite runs these tests
// like any other; the thread-sanitizer build runs them to catch data
// races.

#include "backtrace.h"
#include "internal.h"
#include "bt-test-support.h"
#include "bt-marks.h"
#include "bt-race.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace bt_test;

namespace {

// Holds every thread until all of them have arrived.
class start_gate
{
public:
  explicit start_gate (int n) : waiting_ (n) {}
  void arrive_and_wait ()
  {
    waiting_.fetch_sub (1);
    while (waiting_.load () > 0)
      std::this_thread::yield ();
  }

private:
  std::atomic<int> waiting_;
};

TEST (Threads, FirstLookupsAtOnceGiveEveryThreadTheRightAnswers)
{
  // Separate debug files are looked for where there are none.
  empty_debug_root root;

  size_t count;
  const bt_mark *marks = bt_marks (&count);
  ASSERT_GE (count, 2u);

  const int threads = 8;
  for (int round = 0; round < 4; ++round)
    {
      SCOPED_TRACE ("round " + std::to_string (round));
      lookup_record create_errors;
      backtrace_state *state
        = backtrace_create_state (nullptr, 1, lookup_error, &create_errors);
      ASSERT_NE (state, nullptr);

      start_gate gate (threads);
      std::vector<lookup_record> records (threads);
      std::vector<std::vector<int>> pc_results (threads), sym_results (threads);
      std::vector<std::thread> pool;
      for (int t = 0; t < threads; ++t)
        pool.emplace_back ([&, t] {
          gate.arrive_and_wait ();
          // Half of the threads start with a symbol lookup, so that
          // both entry points initialise the state at once.
          for (size_t k = 0; k < count; ++k)
            {
              const bt_mark &m = marks[(t + k) % count];
              for (int step = 0; step < 2; ++step)
                if ((step == 0) == (t % 2 == 0))
                  pc_results[t].push_back (
                    backtrace_pcinfo (state, m.address, lookup_frame,
                                      lookup_error, &records[t]));
                else
                  sym_results[t].push_back (
                    backtrace_syminfo (state, m.address, lookup_symbol,
                                       lookup_error, &records[t]));
            }
        });
      for (auto &th : pool)
        th.join ();

      EXPECT_TRUE (create_errors.errors.empty ());
      for (int t = 0; t < threads; ++t)
        {
          SCOPED_TRACE ("thread " + std::to_string (t));
          std::vector<std::string> frames;
          for (size_t k = 0; k < count; ++k)
            frames.push_back (marked_frame (marks[(t + k) % count]));
          EXPECT_EQ (records[t].frames, frames);
          EXPECT_EQ (pc_results[t], std::vector<int> (count, 0));
          EXPECT_EQ (sym_results[t], std::vector<int> (count, 1));
          ASSERT_EQ (records[t].symbols.size (), count);
          for (size_t k = 0; k < count; ++k)
            {
              const bt_mark &m = marks[(t + k) % count];
              const std::string &s = records[t].symbols[k];
              std::string prefix = std::string (m.name) + " 0 ";
              EXPECT_EQ (s.rfind (prefix, 0), 0u) << s;
              EXPECT_GT (atol (s.c_str () + prefix.size ()), 0) << s;
            }
          for (const auto &e : records[t].errors)
            EXPECT_TRUE (sanitizer_dwarf_report (e)) << e;
        }
    }
}

// Eight threads' first lookups of one address at once, on a state that
// the main thread has already initialised: they all find the unit's line
// table unread, may all read it, and publish into the same unit while
// the others look at it.  Each round starts on a fresh state.  One case
// lands on a function row, one before the unit's first row, where the
// unit's absolute file name is made on demand.
TEST (Threads, FirstLookupsOfOneAddressAtOnceShareTheUnitsTables)
{
  empty_debug_root root;

  bt_race_addresses a;
  bt_race_get_addresses (&a);
  const std::string file = std::string (BT_SOURCE_DIR) + "/bt-race.cc";
  const struct
  {
    const char *what;
    uintptr_t pc;
    std::string frame;
  } cases[] = {
    { "a function's row", a.function,
      std::string (a.function_name) + " " + file + " "
        + std::to_string (a.function_line) },
    { "before the first row", a.before_lines, "- " + file + " 0" },
  };

  const int threads = 8;
  const int rounds = 30;
  for (const auto &c : cases)
    for (int round = 0; round < rounds; ++round)
      {
        SCOPED_TRACE (std::string (c.what) + ", round "
                      + std::to_string (round));
        lookup_record init;
        backtrace_state *state
          = backtrace_create_state (nullptr, 1, lookup_error, &init);
        ASSERT_NE (state, nullptr);
        // The symbol lookup initialises the state here, before the
        // threads start; it reads no line table.
        ASSERT_EQ (backtrace_syminfo (state, c.pc, lookup_symbol,
                                      lookup_error, &init),
                   1);
        for (const auto &e : init.errors)
          EXPECT_TRUE (sanitizer_dwarf_report (e)) << e;

        start_gate gate (threads);
        std::vector<lookup_record> records (threads);
        std::vector<int> results (threads, -1);
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
          pool.emplace_back ([&, t] {
            gate.arrive_and_wait ();
            results[t] = backtrace_pcinfo (state, c.pc, lookup_frame,
                                           lookup_error, &records[t]);
          });
        for (auto &th : pool)
          th.join ();

        for (int t = 0; t < threads; ++t)
          {
            SCOPED_TRACE ("thread " + std::to_string (t));
            EXPECT_EQ (results[t], 0);
            EXPECT_EQ (records[t].frames, std::vector<std::string>{ c.frame });
            EXPECT_EQ (records[t].errors, std::vector<std::string>{});
          }
        // Every later lookup gets the same from the published tables.
        lookup_record again;
        EXPECT_EQ (backtrace_pcinfo (state, c.pc, lookup_frame, lookup_error,
                                     &again),
                   0);
        EXPECT_EQ (again.frames, std::vector<std::string>{ c.frame });
        if (HasFailure ())
          return;
      }
}

} // namespace
