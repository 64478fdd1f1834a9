/* Hexadecimal digit values, independent of the locale.  */

#include "safe-ctype.h"

// Maps each byte value to its hexadecimal digit value through a constant table, with one marker
// for bytes that are not digits.
#define B _hex_bad

// Index with an unsigned byte, since a negative char would read before the table. Rows hold 16
// codes: 'a' is 0x61, row 6, column 1, giving 10, as does 'A' at 0x41.
const unsigned char _hex_value[256] = {
  B, B, B, B, B, B, B, B, B, B, B, B, B, B, B, B,
  B, B, B, B, B, B, B, B, B, B, B, B, B, B, B, B,
  B, B, B, B, B, B, B, B, B, B, B, B, B, B, B, B,
   0,  1,  2,  3,  4,  5,  6,  7,  8,  9, B, B, B, B, B, B,
  B, 10, 11, 12, 13, 14, 15, B, B, B, B, B, B, B, B, B,
  B, B, B, B, B, B, B, B, B, B, B, B, B, B, B, B,
  B, 10, 11, 12, 13, 14, 15, B, B, B, B, B, B, B, B, B,
  B, B, B, B, B, B, B, B, B, B, B, B, B, B, B, B,
  B, B, B, B, B, B, B, B, B, B, B, B, B, B, B, B,
  B, B, B, B, B, B, B, B, B, B, B, B, B, B, B, B,
  B, B, B, B, B, B, B, B, B, B, B, B, B, B, B, B,
  B, B, B, B, B, B, B, B, B, B, B, B, B, B, B, B,
  B, B, B, B, B, B, B, B, B, B, B, B, B, B, B, B,
  B, B, B, B, B, B, B, B, B, B, B, B, B, B, B, B,
  B, B, B, B, B, B, B, B, B, B, B, B, B, B, B, B,
  B, B, B, B, B, B, B, B, B, B, B, B, B, B, B, B,
};

#undef B

// Lookups work the same whether or not this is called.
void
hex_init (void)
{
  /* The table is constant; nothing to set up.  */
}
