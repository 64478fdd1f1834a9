// A small shared library whose one compilation unit the threaded tests
// have several threads look up at once.  It is built without any
// sanitizer, so its debug information is the compiler's ordinary one.

#ifndef QEL_TESTS_BT_RACE_H
#define QEL_TESTS_BT_RACE_H

#include <stdint.h>

struct bt_race_addresses
{
  // A function at a known line, with its name and the line its
  // definition starts on.
  uintptr_t function;
  const char *function_name;
  int function_line;
  // Code at the start of the unit's address range, before the first row
  // of its line table: a lookup there reports the unit's file with line 0.
  uintptr_t before_lines;
};

extern "C" void bt_race_get_addresses (struct bt_race_addresses *out);

#endif // QEL_TESTS_BT_RACE_H
