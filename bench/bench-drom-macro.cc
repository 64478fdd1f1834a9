// Macro expansion speed and memory of the preprocessor library.
//
//   bench-drom-macro KIND LEVEL [EXPANSIONS]
//
// KIND is "object" (a chain of three object-like macros), "function" (a
// function-like macro that stringizes and pastes its arguments) or
// "variadic" (a variadic macro that forwards its arguments); LEVEL is
// the location tracking level (0, 1 or 2).  A generated text with about
// EXPANSIONS (default 1,000,000) expansions of that kind is read to the
// end; the program prints expansions per second, tokens per second and
// the growth of the peak resident size per expanded token.  Peak memory
// is a process-wide figure, so every configuration runs in a process of
// its own (bench/drom-macro-bench.sh runs them all).

#include "internal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

#include <string>

namespace {

bool
quiet_diagnostic (cpp_reader *, enum cpp_diagnostic_level level,
                  enum cpp_warning_reason, rich_location *, const char *msg,
                  va_list *ap)
{
  if (level >= CPP_DL_ERROR)
    {
      fprintf (stderr, "bench-drom-macro: ");
      vfprintf (stderr, msg, *ap);
      fputc ('\n', stderr);
    }
  return true;
}

long
peak_rss_kb ()
{
  struct rusage ru;
  getrusage (RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

double
now ()
{
  struct timespec ts;
  clock_gettime (CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Defines a macro from the text of a #define line after "#define ".
void
define (cpp_reader *pfile, location_t loc, const char *text)
{
  std::string *line = new std::string (text);
  size_t len = line->size ();
  *line += '\n';
  cpp_push_buffer (pfile, (const unsigned char *) line->data (), len, 0);
  _cpp_clean_line (pfile);
  pfile->state.in_directive = 1;
  pfile->directive_line = loc;
  const cpp_token *name = _cpp_lex_token (pfile);
  if (name->type != CPP_NAME
      || !_cpp_create_definition (pfile, name->val.node.node))
    {
      fprintf (stderr, "bench-drom-macro: bad definition %s\n", text);
      exit (1);
    }
  pfile->state.in_directive = 0;
  _cpp_pop_buffer (pfile);
}

} // namespace

int
main (int argc, char **argv)
{
  if (argc < 3)
    {
      fprintf (stderr, "usage: bench-drom-macro object|function|variadic "
                       "LEVEL [EXPANSIONS]\n");
      return 2;
    }
  std::string kind = argv[1];
  int level = atoi (argv[2]);
  long expansions = argc > 3 ? atol (argv[3]) : 1000000;

  static line_maps table;
  linemap_init (&table, BUILTINS_LOCATION);
  // Five range bits, as the preprocessor driver sets: token ranges are
  // packed into their locations instead of filling the ad-hoc table.
  table.default_range_bits = 5;
  linemap_add (&table, LC_ENTER, 0, "<bench>", 1);
  linemap_line_start (&table, 1, 80);
  location_t loc = linemap_position_for_column (&table, 1);

  cpp_reader *pfile = cpp_create_reader (CLK_YOTC17, NULL, &table);
  cpp_get_callbacks (pfile)->diagnostic = quiet_diagnostic;
  cpp_get_options (pfile)->track_macro_expansion = level;
  cpp_post_options (pfile);
  cpp_init_special_builtins (pfile);

  // Each use of the text's unit makes PER_USE expansions.
  const char *unit;
  long per_use;
  if (kind == "object")
    {
      define (pfile, loc, "O3 x + 1");
      define (pfile, loc, "O2 O3");
      define (pfile, loc, "O1 O2");
      unit = "O1";
      per_use = 3;
    }
  else if (kind == "function")
    {
      define (pfile, loc, "F(a, b) a ## b = #a");
      unit = "F(x, y)";
      per_use = 1;
    }
  else if (kind == "variadic")
    {
      define (pfile, loc, "V(fmt, ...) f(fmt, __VA_ARGS__)");
      unit = "V(\"%d %d\", 1, 2)";
      per_use = 1;
    }
  else
    {
      fprintf (stderr, "bench-drom-macro: unknown kind %s\n", kind.c_str ());
      return 2;
    }

  long uses = (expansions + per_use - 1) / per_use;
  std::string text;
  for (long i = 0; i < uses; i++)
    {
      text += unit;
      text += (i % 10 == 9) ? "\n" : " ";
    }
  size_t len = text.size ();
  text += '\n';

  long rss_before = peak_rss_kb ();
  unsigned expanded_before = num_expanded_macros_counter;
  unsigned tokens_before = num_macro_tokens_counter;
  cpp_push_buffer (pfile, (const unsigned char *) text.data (), len, 0);

  double start = now ();
  unsigned long out_tokens = 0;
  for (;;)
    {
      const cpp_token *tok = cpp_get_token (pfile);
      if (tok->type == CPP_EOF)
        break;
      if (tok->type != CPP_PADDING)
        out_tokens++;
    }
  double elapsed = now () - start;
  long rss_after = peak_rss_kb ();

  unsigned done = num_expanded_macros_counter - expanded_before;
  unsigned pushed = num_macro_tokens_counter - tokens_before;
  double bytes_per_token
    = pushed ? (double) (rss_after - rss_before) * 1024.0 / pushed : 0.0;
  printf ("%-8s level %d: %u expansions in %.3f s: %.2f million/s, "
          "%lu tokens out, %.1f bytes of peak memory per expanded token\n",
          kind.c_str (), level, done, elapsed, done / elapsed / 1e6,
          out_tokens, bytes_per_token);

  cpp_destroy (pfile);
  return 0;
}
