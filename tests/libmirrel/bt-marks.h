// Functions at known source lines, built as a shared library of their own
// for the backtrace library's tests that look up addresses in their own
// process.  The library is never built with the sanitizers, so its debug
// information is always of a version that the backtrace library reads,
// whatever the test program is built with.

#ifndef QEL_TESTS_BT_MARKS_H
#define QEL_TESTS_BT_MARKS_H

#include <stddef.h>
#include <stdint.h>

struct bt_mark
{
  const char *name;  // the function's name
  uintptr_t address; // its entry address
  int def_line;      // the line its definition starts on
};

// The marked functions; their number in *COUNT.
extern "C" const struct bt_mark *bt_marks (size_t *count);

#endif // QEL_TESTS_BT_MARKS_H
