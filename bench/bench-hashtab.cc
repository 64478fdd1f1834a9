// Hash tables against std::unordered_set: insertion and lookup of 10^6
// string keys, with the time ratios printed at the end as goal lines
// (goal: at most 1, the hash table no slower).

#include "hashtab.h"
#include "bench-goal.h"

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

const size_t n_keys = 1000000;

// The keys, NUL-terminated in one pool, and a second copy of them in a
// shuffled order for lookups (so that equality compares the bytes, not
// just the addresses).
struct key_set
{
  std::vector<char> pool;
  std::vector<char> probe_pool;
  std::vector<const char *> keys;
  std::vector<const char *> probes;
  std::vector<std::string_view> key_views;
  std::vector<std::string_view> probe_views;

  key_set ()
  {
    std::mt19937 gen (42);
    std::vector<std::string> text;
    text.reserve (n_keys);
    static const char alphabet[]
      = "abcdefghijklmnopqrstuvwxyz_ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (size_t i = 0; i < n_keys; i++)
      {
        // Identifier-like keys of 6 to 30 characters, made distinct by
        // their index.
        std::string s;
        size_t len = 6 + gen () % 25;
        for (size_t j = 0; j < len; j++)
          s += alphabet[gen () % (sizeof alphabet - 1)];
        s += '.';
        s += std::to_string (i);
        text.push_back (s);
      }
    std::vector<size_t> order (n_keys);
    for (size_t i = 0; i < n_keys; i++)
      order[i] = i;
    std::shuffle (order.begin (), order.end (), gen);

    size_t total = 0;
    for (auto &s : text)
      total += s.size () + 1;
    pool.resize (total);
    probe_pool.resize (total);

    // Copies S, terminated, to AT in INTO (sized above, so it never
    // moves) and records where it went.
    auto place = [] (std::vector<char> &into, size_t &at,
                     const std::string &s, std::vector<const char *> &ptrs,
                     std::vector<std::string_view> &views) {
      memcpy (&into[at], s.c_str (), s.size () + 1);
      ptrs.push_back (&into[at]);
      views.emplace_back (&into[at], s.size ());
      at += s.size () + 1;
    };
    size_t at = 0, probe_at = 0;
    for (size_t i = 0; i < n_keys; i++)
      {
        place (pool, at, text[i], keys, key_views);
        place (probe_pool, probe_at, text[order[i]], probes, probe_views);
      }
  }
};

const key_set &
the_keys ()
{
  static key_set k;
  return k;
}

int
eq_string (const void *entry, const void *key)
{
  return strcmp ((const char *) entry, (const char *) key) == 0;
}

htab_t
build_table (const key_set &k)
{
  htab_t h = htab_create (0, htab_hash_string, eq_string, nullptr);
  for (const char *key : k.keys)
    {
      void **slot = htab_find_slot (h, key, INSERT);
      if (*slot == nullptr)
        *slot = (void *) key;
    }
  return h;
}

void
htab_insert (benchmark::State &state)
{
  const key_set &k = the_keys ();
  for (auto _ : state)
    {
      htab_t h = build_table (k);
      benchmark::DoNotOptimize (h->entries);
      state.PauseTiming ();
      htab_delete (h);
      state.ResumeTiming ();
    }
  state.SetItemsProcessed (state.iterations () * n_keys);
}

// The system's string hash for std::unordered_set, so that the two
// tables are compared with the same hash function.
struct string_hash
{
  size_t
  operator() (std::string_view v) const
  {
    return htab_hash_string (v.data ());  // the keys are NUL-terminated
  }
};

template <typename Hash>
void
unordered_set_insert (benchmark::State &state)
{
  const key_set &k = the_keys ();
  for (auto _ : state)
    {
      auto *s = new std::unordered_set<std::string_view, Hash>;
      for (std::string_view v : k.key_views)
        s->insert (v);
      benchmark::DoNotOptimize (s);
      state.PauseTiming ();
      delete s;
      state.ResumeTiming ();
    }
  state.SetItemsProcessed (state.iterations () * n_keys);
}

void
htab_lookup (benchmark::State &state)
{
  const key_set &k = the_keys ();
  htab_t h = build_table (k);
  h->searches = h->collisions = 0;
  for (auto _ : state)
    {
      size_t found = 0;
      for (const char *p : k.probes)
        found += htab_find (h, p) != nullptr;
      if (found != n_keys)
        state.SkipWithError ("a key was not found");
      benchmark::DoNotOptimize (found);
    }
  state.SetItemsProcessed (state.iterations () * n_keys);
  state.counters["collisions/search"] = htab_collisions (h);
  htab_delete (h);
}

template <typename Hash>
void
unordered_set_lookup (benchmark::State &state)
{
  const key_set &k = the_keys ();
  std::unordered_set<std::string_view, Hash> s (k.key_views.begin (),
                                                k.key_views.end ());
  for (auto _ : state)
    {
      size_t found = 0;
      for (std::string_view v : k.probe_views)
        found += s.find (v) != s.end ();
      if (found != n_keys)
        state.SkipWithError ("a key was not found");
      benchmark::DoNotOptimize (found);
    }
  state.SetItemsProcessed (state.iterations () * n_keys);
}

typedef std::hash<std::string_view> std_hash;

BENCHMARK (htab_insert)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (unordered_set_insert, string_hash)
  ->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (unordered_set_insert, std_hash)
  ->Unit (benchmark::kMillisecond);
BENCHMARK (htab_lookup)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (unordered_set_lookup, string_hash)
  ->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (unordered_set_lookup, std_hash)
  ->Unit (benchmark::kMillisecond);

// Prints as usual and keeps each benchmark's real time per iteration:
// the median when repetitions were asked for, else the single run.
class ratio_reporter : public benchmark::ConsoleReporter
{
public:
  std::map<std::string, double> times;

  // Colours only on a terminal: written to a file or a pipe, their
  // escape sequences would run into the goal lines that follow.
  ratio_reporter ()
    : ConsoleReporter (isatty (1) ? OO_ColorTabular : OO_Tabular)
  {
  }

  void
  ReportRuns (const std::vector<Run> &runs) override
  {
    ConsoleReporter::ReportRuns (runs);
    for (const Run &r : runs)
      {
        if (r.error_occurred)
          continue;
        std::string name = r.benchmark_name ();
        if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
          times[name.substr (0, name.size () - strlen ("_median"))]
            = r.GetAdjustedRealTime ();
        else if (r.run_type == Run::RT_Iteration && r.repetitions <= 1)
          times[name] = r.GetAdjustedRealTime ();
      }
  }
};

} // namespace

int
main (int argc, char **argv)
{
  benchmark::Initialize (&argc, argv);
  if (benchmark::ReportUnrecognizedArguments (argc, argv))
    return 1;
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks (&reporter);
  benchmark::Shutdown ();

  // Same hash function in both tables first, then against the standard
  // library's own string hash.
  const char *pairs[][4] = {
    {"insert", "htab_insert", "unordered_set_insert<string_hash>",
     "same hash"},
    {"find", "htab_lookup", "unordered_set_lookup<string_hash>", "same hash"},
    {"insert", "htab_insert", "unordered_set_insert<std_hash>", "std::hash"},
    {"find", "htab_lookup", "unordered_set_lookup<std_hash>", "std::hash"},
  };
  for (auto &p : pairs)
    {
      auto a = reporter.times.find (p[1]);
      auto b = reporter.times.find (p[2]);
      if (a != reporter.times.end () && b != reporter.times.end ()
          && b->second > 0)
        {
          std::string what = std::string ("time ") + p[0]
                             + " htab/unordered_set (" + p[3] + ")";
          bench_goal (what.c_str (), "<=", 1.00, a->second / b->second);
        }
    }
  return 0;
}
