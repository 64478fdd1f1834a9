// Prints the MD5 digest of each named file in the format of md5sum, read
// through md5_stream; the throughput script times it against md5sum.

#include "md5.h"

#include <stdio.h>
#include <string.h>
#include <errno.h>

int
main (int argc, char **argv)
{
  int status = 0;
  for (int i = 1; i < argc; i++)
    {
      FILE *f = fopen (argv[i], "rb");
      if (f == NULL)
        {
          fprintf (stderr, "%s: %s\n", argv[i], strerror (errno));
          status = 1;
          continue;
        }
      unsigned char d[16];
      if (md5_stream (f, d) != 0)
        {
          fprintf (stderr, "%s: read error\n", argv[i]);
          status = 1;
        }
      else
        {
          for (int j = 0; j < 16; j++)
            printf ("%02x", d[j]);
          printf ("  %s\n", argv[i]);
        }
      fclose (f);
    }
  return status;
}
