// A state made in threaded mode, shared by threads that start together:
// their first lookups find and read the program at the same time, and
// every thread must still get the right line, function and symbol for
// each marked function.  The ordinary suite runs this test like any
// other; the thread-sanitizer build runs it to catch data races.

#include "backtrace.h"
#include "internal.h"
#include "bt-test-support.h"
#include "bt-marks.h"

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

} // namespace
