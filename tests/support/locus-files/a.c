/*
 * Input for locus-client.cc, which refuses any content that differs from its fixture_a.
 */
#include <stdio.h>

int
main (void)
{
  int count = 0;
  printf ("%d", cout);
  return 0
}
