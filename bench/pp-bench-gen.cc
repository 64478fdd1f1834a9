// Writes a file of ordinary C code without macros or directives, for
// ppdrv-bench.sh: functions with declarations, expressions, calls,
// string and character literals, numbers and comments.
//
//   pp-bench-gen FILE MEGABYTES [SEED]
//
// Prints the number of tokens written on standard output.

#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace {

// Builds one function at a time in a string, from a random header and a random run of statements,
// and appends it to the file until the size asked for is reached. All choices come from next,
// which advances the single state, so one more or one fewer call changes everything after it. The
// token tally grows by a fixed amount for each header, kind of statement and closing brace.
unsigned long long state;

unsigned
next (unsigned n)
{
  // A linear congruential step modulo 2^64, whose low bits repeat quickly; the result is therefore
  // taken from the top 31 bits. It lies in 0 to n - 1, and n must not be 0.
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  return (unsigned) ((state >> 33) % n);
}

// The callers draw with next (7) for this array and next (16) for ops; those numbers must change
// with the array lengths.
const char *const types[] = { "int", "unsigned long", "double", "char *",
			      "struct node *", "size_t", "const char *" };
const char *const ops[] = { "+", "-", "*", "/", "%", "<<", ">>", "&", "|",
			    "^", "&&", "||", "==", "!=", "<=", ">=" };

std::string
ident ()
{
  static const char *const parts[] = { "count", "node", "buf", "len", "ptr",
				       "index", "value", "next", "table",
				       "result", "flags", "tmp" };
  // 12 stems and 500 suffixes allow 6,000 different names.
  return std::string (parts[next (12)]) + "_" + std::to_string (next (500));
}

} // namespace

int
main (int argc, char **argv)
{
  if (argc < 3)
    {
      fprintf (stderr, "usage: pp-bench-gen FILE MEGABYTES [SEED]\n");
      return 2;
    }
  FILE *f = fopen (argv[1], "w");
  if (!f)
    {
      perror (argv[1]);
      return 1;
    }
  long long limit = atoll (argv[2]) * 1024 * 1024;
  state = argc > 3 ? strtoull (argv[3], nullptr, 10) : 1;
  long long written = 0;
  unsigned long long tokens = 0;
  std::string out;
  int fn = 0;

  // The size is checked only between functions, so the last one is always complete and the file
  // may run past the limit by part of a function. A limit of 0 writes nothing.
  while (written < limit)
    {
      out.clear ();
      out += "/* Function " + std::to_string (fn) + ": computes a value from "
	     "its arguments.  */\n";
      out += "static " + std::string (types[next (7)]) + "\nfunc_"
	     + std::to_string (fn++) + " (" + types[next (7)] + " "
	     + ident () + ", " + types[next (7)] + " " + ident () + ")\n{\n";
      tokens += 8;
      // Gives 5 to 14 statements.
      int stmts = 5 + next (10);
      for (int i = 0; i < stmts; i++)
	{
	  switch (next (5))
	    {
	    case 0:
	      out += "  " + std::string (types[next (7)]) + " " + ident ()
		     + " = " + std::to_string (next (100000)) + ";\n";
	      tokens += 5;
	      break;
	    case 1:
	      // The decimal digits are read as hexadecimal after the 0x: 9998 becomes 0x9998UL.
	      out += "  " + ident () + " = " + ident () + " " + ops[next (16)]
		     + " (" + ident () + " " + ops[next (16)] + " 0x"
		     + std::to_string (next (9999)) + "UL);\n";
	      tokens += 10;
	      break;
	    case 2:
	      // Without the cast to char the sum would be an unsigned number, which cannot be appended
	      // to a string.
	      out += "  if (" + ident () + "->" + ident () + " != '"
		     + (char) ('a' + next (26)) + "')\n    printf (\"value %d: "
		     "%s\\n\", " + ident () + ", " + ident () + ");\n";
	      tokens += 18;
	      break;
	    case 3:
	      // The line break must follow the // comment, or the loop body would become part of it.
	      // The suffix turns 250 into the floating literal 250.5e-3.
	      out += "  for (" + ident () + " = 0; " + ident () + " < "
		     + std::to_string (next (1000)) + "; " + ident ()
		     + "++)  // loop\n    " + ident () + "[" + ident ()
		     + "] = " + std::to_string (next (1000)) + ".5e-3;\n";
	      tokens += 20;
	      break;
	    default:
	      out += "  return " + ident () + " " + ops[next (16)] + " "
		     + ident () + ";\n";
	      tokens += 5;
	      break;
	    }
	}
      out += "}\n\n";
      tokens += 1;
      fwrite (out.data (), 1, out.size (), f);
      written += out.size ();
    }
  fclose (f);
  printf ("%llu\n", tokens);
  return 0;
}
