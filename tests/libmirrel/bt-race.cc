// The compilation unit that the threaded tests look up from several
// threads at once.  The assembly stub comes first in the unit's text and
// carries no line rows (only the compiler's own functions get rows), so
// it lies inside the unit's address range but before its line table's
// first row.

#include "bt-race.h"

asm (".text\n"
     "\t.globl bt_race_no_lines\n"
     "\t.type bt_race_no_lines, @function\n"
     "bt_race_no_lines:\n"
     "\tret\n"
     "\t.size bt_race_no_lines, .-bt_race_no_lines\n");

extern "C" {

void bt_race_no_lines (void);

// A few functions around the looked-up one, so that the unit's line and
// function tables have some rows to read.
__attribute__ ((noinline, noclone)) int bt_race_one (int x) { return x * 3 + 1; }
__attribute__ ((noinline, noclone)) int bt_race_two (int x) { return x * 5 + bt_race_one (x); }

static const int race_target_line = __LINE__ + 1;
__attribute__ ((noinline, noclone)) int bt_race_target (int x) { return x * 7 + bt_race_two (x + 1); }

__attribute__ ((noinline, noclone)) int bt_race_three (int x) { return x * 11 + bt_race_target (x + 2); }

void
bt_race_get_addresses (struct bt_race_addresses *out)
{
  out->function = (uintptr_t) &bt_race_target;
  out->function_name = "bt_race_target";
  out->function_line = race_target_line;
  out->before_lines = (uintptr_t) &bt_race_no_lines;
}

} // extern "C"
