# Goal lines of the benchmark scripts (sourced).  A benchmark that states
# goals ends its output with one line per goal, whether it was met or not,
# with the figure measured:
#   goal: LABEL OP LIMIT: met (FIGURE)
#   goal: LABEL OP LIMIT: MISSED (FIGURE)
# A missed goal does not change the exit status: the figures move with
# the machine's load.

# goal LABEL OP LIMIT FIGURE, with OP one of <, <=, >, >=.
goal () {
  awk -v label="$1" -v op="$2" -v limit="$3" -v figure="$4" 'BEGIN {
    f = figure + 0; l = limit + 0
    if (figure == "inf") f = 1e308 * 10
    if (op == "<") ok = f < l
    else if (op == "<=") ok = f <= l
    else if (op == ">") ok = f > l
    else if (op == ">=") ok = f >= l
    else { printf "goal: unknown comparison %s\n", op; exit 1 }
    printf "goal: %s %s %s: %s (%s)\n", label, op, limit, ok ? "met" : "MISSED", figure
  }'
}
