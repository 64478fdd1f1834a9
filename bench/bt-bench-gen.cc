// Writes the sources of a large program for the backtrace benchmark:
//   bt-bench-gen DIR FILES FUNCTIONS_PER_FILE
// DIR/gen-N.cc holds the functions (each with always inlined helpers, so
// that the debug information has lines, functions and inlined calls);
// DIR/gen-table.cc lists their addresses for bench-backtrace-main.cc.

#include <stdio.h>
#include <stdlib.h>

#include <string>

// Writes one source per file number, then a table source that declares and lists every function.
// Function numbers run on across the files, so the table needs only their total and not which file
// holds which function. DIR must already exist, as nothing here creates it. A wrong argument count
// ends with status 2, and a file that cannot be opened with status 1.
int
main (int argc, char **argv)
{
  if (argc != 4)
    {
      fprintf (stderr, "usage: bt-bench-gen DIR FILES FUNCTIONS_PER_FILE\n");
      return 2;
    }
  std::string dir = argv[1];
  int files = atoi (argv[2]), per_file = atoi (argv[3]);

  for (int f = 0; f < files; ++f)
    {
      std::string name = dir + "/gen-" + std::to_string (f) + ".cc";
      FILE *out = fopen (name.c_str (), "w");
      if (!out)
        return 1;
      fprintf (out, "struct gen_box_%d { int a, b; long c; };\n", f);
      for (int h = 0; h < 4; ++h)
        fprintf (out,
                 "static inline __attribute__ ((always_inline)) int\n"
                 "helper_%d_%d (int x, gen_box_%d *b)\n{\n"
                 "  b->a += x * %d;\n  b->b ^= b->a >> 3;\n"
                 "  b->c += b->a - b->b;\n  return (int) (b->c & 0x7fff);\n}\n",
                 f, h, f, h + 3);
      for (int i = 0; i < per_file; ++i)
        {
          // With 50 functions per file, function 3 of file 2 gets id 2 * 50 + 3 = 103.
          int id = f * per_file + i;
          // Three consecutive helpers modulo 4 are used, so they always differ: id 103 calls
          // helpers 3, 0 and 1. The C linkage keeps the plain name that the table file declares.
          fprintf (out,
                   "extern \"C\" __attribute__ ((noinline)) int\n"
                   "gen_fn_%d (int x)\n{\n"
                   "  gen_box_%d b = { x, %d, %ldL };\n"
                   "  int r = helper_%d_%d (x, &b);\n"
                   "  for (int i = 0; i < (x & 7); ++i)\n"
                   "    r += helper_%d_%d (r + i, &b);\n"
                   "  if (r & 1)\n    r = helper_%d_%d (r, &b);\n"
                   "  return r + b.a;\n}\n",
                   id, f, id, id * 3L, f, id % 4, f, (id + 1) % 4, f,
                   (id + 2) % 4);
        }
      fclose (out);
    }

  FILE *out = fopen ((dir + "/gen-table.cc").c_str (), "w");
  if (!out)
    return 1;
  int total = files * per_file;
  for (int i = 0; i < total; ++i)
    fprintf (out, "extern \"C\" int gen_fn_%d (int);\n", i);
  // A const array at namespace scope would otherwise be local to its file; the extern "C" form
  // gives it external linkage, so that another source can refer to it.
  fprintf (out, "extern \"C\" int (*const gen_functions[]) (int) = {\n");
  for (int i = 0; i < total; ++i)
    fprintf (out, "  gen_fn_%d,\n", i);
  fprintf (out, "};\nextern \"C\" const int gen_function_count = %d;\n", total);
  fclose (out);
  return 0;
}
