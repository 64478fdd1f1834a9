// Goal lines of the benchmark programs.  A benchmark that states goals
// ends its output with one line per goal, whether it was met or not, with
// the figure measured:
//   goal: WHAT OP LIMIT: met (FIGURE)
//   goal: WHAT OP LIMIT: MISSED (FIGURE)
// A missed goal does not change the exit status: the figures move with the
// machine's load.  The shell scripts print the same lines (goal.sh).

#ifndef QEL_BENCH_GOAL_H
#define QEL_BENCH_GOAL_H

#include <stdio.h>
#include <string.h>

// OP is one of "<", "<=", ">", ">="; FIGURE is printed with DIGITS
// decimals.  Returns whether the goal was met.
inline bool
bench_goal (const char *what, const char *op, double limit, double figure,
            int digits = 2)
{
  bool met;
  if (strcmp (op, "<") == 0)
    met = figure < limit;
  else if (strcmp (op, "<=") == 0)
    met = figure <= limit;
  else if (strcmp (op, ">") == 0)
    met = figure > limit;
  else
    met = figure >= limit;
  printf ("goal: %s %s %g: %s (%.*f)\n", what, op, limit, met ? "met" : "MISSED",
          digits, figure);
  return met;
}

#endif // QEL_BENCH_GOAL_H
