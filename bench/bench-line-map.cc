// Line-table throughput: 1,000,000 column locations entered across 100
// files of 100 lines (100 columns each, 10,000 lines in all), then
// expanded back with expand_location in source order and in a random
// order.  Each benchmark reports locations per second (items_per_second).

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "input.h"
#include "line-map.h"

namespace {

// Two measurements share one fill routine: entering locations into a fresh table on each
// iteration, and expanding the locations of a table built once before timing starts. Expansion
// works on the global line_table, so that pointer is aimed at the local table for the loop and put
// back before the table's buffers are freed.
const int n_files = 100;
const int lines_per_file = 100;
const int columns_per_line = 100;
const size_t n_locations
  = (size_t) n_files * lines_per_file * columns_per_line;

// Installed as the table's round_alloc_size hook; returning the request unchanged means that no
// allocation is rounded up.
size_t
keep_size (size_t size)
{
  return size;
}

const std::vector<std::string> &
file_names ()
{
  static std::vector<std::string> names;
  // Only the first call builds the strings; later calls return the same vector, so the c_str
  // pointers handed to linemap_add stay valid for the whole run.
  if (names.empty ())
    for (int f = 0; f < n_files; f++)
      names.push_back ("dir/file" + std::to_string (f) + ".c");
  return names;
}

// Fills SET with the files, lines and columns; stores the locations in
// LOCS when it is not null.
void
enter_locations (line_maps *set, std::vector<location_t> *locs)
{
  linemap_init (set, BUILTINS_LOCATION);
  set->round_alloc_size = keep_size;
  set->default_range_bits = 5;
  const std::vector<std::string> &names = file_names ();
  for (int f = 0; f < n_files; f++)
    {
      // Only the first file is entered; the others replace it at the same include depth, so
      // nothing nests.
      linemap_add (set, f == 0 ? LC_ENTER : LC_RENAME, 0, names[f].c_str (),
		   1);
      for (int l = 1; l <= lines_per_file; l++)
	{
	  // The width hint is 120 for 100 columns, so every column entered lies within it.
	  linemap_line_start (set, l, columns_per_line + 20);
	  for (int c = 1; c <= columns_per_line; c++)
	    {
	      location_t loc = linemap_position_for_column (set, c);
	      if (locs)
		locs->push_back (loc);
	      else
		benchmark::DoNotOptimize (loc);
	    }
	}
    }
}

void
release (line_maps *set)
{
  free (set->info_ordinary.maps);
  free (set->location_adhoc_data_map.data);
}

void
BM_EnterLocations (benchmark::State &state)
{
  for (auto _ : state)
    {
      line_maps set;
      enter_locations (&set, nullptr);
      // Freeing is kept out of the measured time; setting up the table is part of it.
      state.PauseTiming ();
      release (&set);
      state.ResumeTiming ();
    }
  state.SetItemsProcessed (state.iterations () * n_locations);
}

void
expand_all (benchmark::State &state, bool shuffled)
{
  line_maps set;
  std::vector<location_t> locs;
  locs.reserve (n_locations);
  enter_locations (&set, &locs);
  // The fixed seed gives the same shuffled order on every run, and the shuffle is done before the
  // timed loop.
  if (shuffled)
    std::shuffle (locs.begin (), locs.end (), std::mt19937 (42));
  line_maps *saved = line_table;
  line_table = &set;
  for (auto _ : state)
    for (location_t loc : locs)
      {
	expanded_location x = expand_location (loc);
	benchmark::DoNotOptimize (x);
      }
  state.SetItemsProcessed (state.iterations () * n_locations);
  line_table = saved;
  release (&set);
}

void
BM_ExpandSourceOrder (benchmark::State &state)
{
  expand_all (state, false);
}

void
BM_ExpandRandomOrder (benchmark::State &state)
{
  expand_all (state, true);
}

} // namespace

BENCHMARK (BM_EnterLocations)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ExpandSourceOrder)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ExpandRandomOrder)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN ();
