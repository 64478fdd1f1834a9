/* Write a large counter data file for the kest-dump benchmark.

   Usage: kest-bench-gen FILE MEGABYTES

   The file holds a summary and then functions of 1000 arc counters each
   until it reaches the size asked for.  Counter values spread over every
   magnitude from single digits to 19 digits, as real profiles do.  */

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

static uint64_t state = 0x9e3779b97f4a7c15ull;

static uint64_t
next_random (void)
{
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

int
main (int argc, char **argv)
{
  if (argc != 3)
    {
      fprintf (stderr, "usage: %s FILE MEGABYTES\n", argv[0]);
      return 1;
    }
  FILE *f = fopen (argv[1], "wb");
  if (!f)
    {
      perror (argv[1]);
      return 1;
    }
  uint64_t target_words = (uint64_t) atol (argv[2]) * 1024 * 1024 / 4;
  const uint32_t n_counters = 1000;

  std::vector<uint32_t> w;
  w.reserve (2 * n_counters + 8);
  uint32_t header[] = {0x6b736461, 0x4139352a, 1, 0xa1000000, 2, 1, 1000};
  fwrite (header, sizeof header, 1, f);
  uint64_t written = sizeof header / 4;
  for (uint32_t ident = 1; written < target_words; ident++)
    {
      w.clear ();
      w.insert (w.end (), {0x01000000, 3, ident, ident * 7, ident * 13});
      w.insert (w.end (), {0x01a10000, 2 * n_counters});
      for (uint32_t i = 0; i < n_counters; i++)
        {
          uint64_t r = next_random ();
          int64_t v = (int64_t) ((r >> 1) >> (r % 63));
          w.push_back ((uint32_t) v);
          w.push_back ((uint32_t) ((uint64_t) v >> 32));
        }
      fwrite (w.data (), 4, w.size (), f);
      written += w.size ();
    }
  uint32_t end = 0;
  fwrite (&end, 4, 1, f);
  if (fclose (f) != 0)
    {
      perror (argv[1]);
      return 1;
    }
  return 0;
}
