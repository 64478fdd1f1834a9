// Functions at known source lines: each definition starts on the line
// after its mark and is written on that one line, so its entry address
// belongs to that line.

#include "bt-marks.h"

extern "C" {

static const int def_alpha = __LINE__ + 1;
__attribute__ ((noinline, noclone)) int bt_mark_alpha (int x) { return x * 3 + 1; }

static const int def_beta = __LINE__ + 1;
__attribute__ ((noinline, noclone)) int bt_mark_beta (int x) { return x * 5 + bt_mark_alpha (x); }

static const int def_gamma = __LINE__ + 1;
__attribute__ ((noinline, noclone)) int bt_mark_gamma (int x) { return x * 7 + bt_mark_beta (x + 1); }

static const int def_delta = __LINE__ + 1;
__attribute__ ((noinline, noclone)) int bt_mark_delta (int x) { return x * 11 + bt_mark_gamma (x + 2); }

const struct bt_mark *
bt_marks (size_t *count)
{
  static const struct bt_mark marks[] = {
    { "bt_mark_alpha", (uintptr_t) &bt_mark_alpha, def_alpha },
    { "bt_mark_beta", (uintptr_t) &bt_mark_beta, def_beta },
    { "bt_mark_gamma", (uintptr_t) &bt_mark_gamma, def_gamma },
    { "bt_mark_delta", (uintptr_t) &bt_mark_delta, def_delta },
  };
  *count = sizeof marks / sizeof marks[0];
  return marks;
}

} // extern "C"
