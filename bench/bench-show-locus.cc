// The caret display: 10,000 diagnostics in source order on a 10,000-line
// file that the line table knows, each with three ranges, a label and a
// fix-it hint, reported through the diagnostic core with source lines
// shown and without; the cost of the display per diagnostic is printed
// at the end (goal: below 5 microseconds).

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "../tests/support/locus-fixture.h"
#include "diagnostic.h"
#include "bench-goal.h"

namespace {

const int n_lines = 10000;

class fixed_label : public range_label
{
public:
  label_text
  get_text (unsigned) const override
  {
    label_text result;
    result.m_buffer = (char *) "operand";
    result.m_caller_owned = false;
    return result;
  }
};

// The source file, its line table and the locations of every line's
// three ranges.
struct source_setup
{
  struct line_locs
  {
    location_t expr, left, right, fix_start, fix_finish;
  };

  locus_fixture fx;
  const char *file;
  std::vector<line_locs> locs;

  source_setup ()
  {
    std::string text;
    for (int i = 1; i <= n_lines; i++)
      {
	char line[128];
	snprintf (line, sizeof line,
		  "  int value_%05d = compute (alpha, beta) + other_value;\n",
		  i);
	text += line;
      }
    file = fx.add_file ("bench.c", text);
    // Columns: "compute (alpha, beta)" is 21-41, "alpha" 30-34, "other_value"
    // 45-55, "beta" 37-40.
    for (int i = 1; i <= n_lines; i++)
      {
	line_locs l;
	l.expr = fx.range (file, i, 21, 55, 43);
	l.left = fx.range (file, i, 21, 41);
	l.right = fx.range (file, i, 45, 55);
	l.fix_start = fx.loc (file, i, 37);
	l.fix_finish = fx.loc (file, i, 40);
	locs.push_back (l);
      }
  }
};

source_setup *setup;

void
report_all (benchmark::State &state, bool show_caret)
{
  FILE *null_stream = fopen ("/dev/null", "w");
  diagnostic_initialize (global_dc, 0);
  global_dc->printer->buffer->stream = null_stream;
  global_dc->show_caret = show_caret;
  global_dc->show_column = true;
  global_dc->show_labels_p = true;
  global_dc->caret_max_width = 79;
  fixed_label label;

  for (auto _ : state)
    for (int i = 0; i < n_lines; i++)
      {
	const source_setup::line_locs &l = setup->locs[i];
	rich_location richloc (line_table, l.expr);
	richloc.add_range (l.left, SHOW_RANGE_WITHOUT_CARET, &label);
	richloc.add_range (l.right, SHOW_RANGE_WITHOUT_CARET);
	richloc.add_fixit_replace (source_range::from_locations (l.fix_start,
								 l.fix_finish),
				   "gamma");
	error_at (&richloc, "invalid operands to binary +");
      }
  state.SetItemsProcessed (state.iterations () * n_lines);

  diagnostic_finish (global_dc);
  fclose (null_stream);
}

void
with_source_lines (benchmark::State &state)
{
  report_all (state, true);
}

void
message_only (benchmark::State &state)
{
  report_all (state, false);
}

BENCHMARK (with_source_lines)->Unit (benchmark::kMillisecond);
BENCHMARK (message_only)->Unit (benchmark::kMillisecond);

// Keeps each benchmark's real time per iteration (the median when
// repetitions were asked for).
class time_reporter : public benchmark::ConsoleReporter
{
public:
  std::map<std::string, double> times;

  // Colours only on a terminal: written to a file or a pipe, their
  // escape sequences would run into the goal lines that follow.
  time_reporter ()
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
  progname = "bench-show-locus";
  benchmark::Initialize (&argc, argv);
  if (benchmark::ReportUnrecognizedArguments (argc, argv))
    return 1;
  setup = new source_setup ();
  time_reporter reporter;
  benchmark::RunSpecifiedBenchmarks (&reporter);
  benchmark::Shutdown ();

  auto with = reporter.times.find ("with_source_lines");
  auto without = reporter.times.find ("message_only");
  if (with != reporter.times.end () && without != reporter.times.end ())
    {
      // Times are milliseconds per 10,000 diagnostics.
      double per_with = with->second * 1000.0 / n_lines;
      double per_without = without->second * 1000.0 / n_lines;
      printf ("diagnostics per second with source lines: %.0f\n",
	      1e6 / per_with);
      printf ("caret display cost per diagnostic: %.2f us "
	      "(%.2f us with it, %.2f us without)\n",
	      per_with - per_without, per_with, per_without);
      bench_goal ("caret display cost per diagnostic, us", "<", 5,
		  per_with - per_without);
    }
  delete setup;
  return 0;
}
