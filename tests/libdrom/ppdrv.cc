// ppdrv: drives the preprocessor library the way a compiler would and
// writes the preprocessed text (or one line per token) to standard output.
//
//   ppdrv [OPTION]... FILE
//
// It owns the line table and makes it the global one, reports the
// library's diagnostics through the diagnostic context, and exits with 0
// without errors, 1 after an error or fatal error (or when standard
// output could not be written) and 4 after an internal error.  --help
// lists the options.

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dromlib.h"
// Traditional mode hands out text, not tokens: its output buffer is read
// directly, as a compiler's preprocessed-output writer does.
#include "internal.h"
#include "diagnostic.h"
#include "diagnostic-core.h"
#include "input.h"
#include "libquarn.h"
#include "qgc.h"

namespace {

// The dialect names accepted by -std=, in c_lang order.
const char *const lang_names[] = {
  "yotc89", "yotc99", "yotc11", "yotc17", "yotc2x", "stdc89", "stdc94",
  "stdc99", "stdc11", "stdc17", "stdc2x", "yotcxx", "cxx98", "yotcxx11",
  "cxx11", "yotcxx14", "cxx14", "yotcxx17", "cxx17", "yotcxx2a", "cxx2a",
  "asm"
};

struct settings
{
  c_lang lang = CLK_YOTC17;
  std::vector<const char *> bracket_dirs;
  std::vector<const char *> quote_dirs;
  bool keep_comments = false;
  bool no_line_markers = false;
  bool traditional = false;
  bool pedantic = false;
  bool trigraphs = false;
  bool preprocessed = false;
  bool tokens = false;
  const char *input_charset = nullptr;
  const char *exec_charset = nullptr;
  const char *wide_exec_charset = nullptr;
  bool have_epoch = false;
  time_t epoch = 0;
  const char *file = nullptr;
  // -D, -U and -A in command-line order: the option letter and value.
  std::vector<std::pair<char, const char *>> defines;
  // Dependency output: the rule goes to deps_file ("-" for standard
  // output).
  const char *deps_file = nullptr;
  bool deps_system = false;
  bool deps_phony = false;
  bool deps_missing = false;
  std::vector<const char *> deps_targets;
};

settings opts;

// Output state.
struct printer
{
  FILE *outf = stdout;
  // Line number of the current output line.
  linenum_type src_line = 1;
  // Something was printed on the current output line.
  bool printed = false;
  // The last token printed, and the padding source.
  const cpp_token *prev = nullptr;
  const cpp_token *source = nullptr;
  // The file of the current output.
  const char *src_file = nullptr;
};

printer print;
cpp_reader *reader;
line_maps *the_line_table;

[[noreturn]] void
usage_error (const char *fmt, ...) __attribute__ ((format (printf, 1, 2)));

void
usage_error (const char *fmt, ...)
{
  va_list ap;
  va_start (ap, fmt);
  fprintf (stderr, "%s: ", progname);
  vfprintf (stderr, fmt, ap);
  fputc ('\n', stderr);
  va_end (ap);
  fprintf (stderr, "usage: %s [OPTION]... FILE\n", progname);
  exit (1);
}

// Writes the dialect names that -std= takes to F, separated by blanks;
// with INDENT, lines are kept within 79 columns and continue after
// INDENT.
void
print_lang_names (FILE *f, const char *indent = nullptr)
{
  size_t column = indent ? strlen (indent) : 0;
  for (size_t k = 0; k < sizeof lang_names / sizeof lang_names[0]; k++)
    {
      size_t len = strlen (lang_names[k]);
      if (indent && k && column + 1 + len > 79)
	{
	  fprintf (f, "\n%s", indent);
	  column = strlen (indent);
	}
      else if (k)
	{
	  putc (' ', f);
	  column++;
	}
      fputs (lang_names[k], f);
      column += len;
    }
}

[[noreturn]] void
print_help ()
{
  printf ("usage: %s [OPTION]... FILE\n"
	  "Preprocesses FILE and writes the result to standard output.\n"
	  "\n"
	  "  -std=NAME               the language (default yotc17), one of:\n"
	  "                          ", progname);
  print_lang_names (stdout, "                          ");
  fputs ("\n"
	 "  -I DIR                  search DIR for <...> and \"...\" headers\n"
	 "  -iquote DIR             search DIR for \"...\" headers only\n"
	 "  -D NAME[=VALUE]         define NAME as VALUE (as 1 without one)\n"
	 "  -U NAME                 undefine NAME\n"
	 "  -A PRED=ANSWER          assert ANSWER of PRED; -A -PRED=ANSWER "
	 "unasserts it\n"
	 "  -C                      keep comments\n"
	 "  -P                      write no line markers\n"
	 "  -traditional            preprocess as traditional C\n"
	 "  -pedantic               give the pedantic warnings\n"
	 "  -trigraphs              replace trigraphs\n"
	 "  --preprocessed          FILE is preprocessed already\n"
	 "  --tokens                write one line per token: line:column, "
	 "kind, spelling\n"
	 "  --input-charset=SET     FILE is in character set SET\n"
	 "  --exec-charset=SET      character set of narrow literals\n"
	 "  --wide-exec-charset=SET character set of wide literals\n"
	 "  --epoch=SECONDS         seconds since 1970 for __DATE__ and "
	 "__TIME__\n"
	 "  --deps=FILE             write a make rule of the dependencies to "
	 "FILE\n"
	 "                          (- for standard output)\n"
	 "  --deps-system           the rule lists system headers too\n"
	 "  --deps-phony            add an empty rule for each header\n"
	 "  --deps-missing          missing headers are dependencies too;\n"
	 "                          no preprocessed output is written\n"
	 "  --deps-target=TARGET    TARGET is a target of the rule "
	 "(repeatable)\n"
	 "  --help                  write this help and exit\n", stdout);
  exit (0);
}

// Run at the end of main and at exit: standard output is buffered, so a
// failed write of the preprocessed text or of a rule sent there often
// shows only at the final flush.  The output is then lost: report it and
// end with 1.
void
check_standard_output ()
{
  errno = 0;
  if (fflush (stdout) == 0 && !ferror (stdout))
    return;
  if (errno)
    fprintf (stderr, "%s: error writing to standard output: %s\n", progname,
	     xstrerror (errno));
  else
    fprintf (stderr, "%s: error writing to standard output\n", progname);
  fflush (stderr);
  _exit (1);
}

// The value of option NAME at argv[*i]: attached after the name, or the
// next argument.
const char *
option_value (int argc, char **argv, int *i, const char *name)
{
  const char *arg = argv[*i];
  size_t n = strlen (name);
  if (arg[n] != '\0')
    return arg + n;
  if (*i + 1 >= argc)
    usage_error ("missing argument to '%s'", name);
  return argv[++*i];
}

void
parse_options (int argc, char **argv)
{
  for (int i = 1; i < argc; i++)
    {
      const char *arg = argv[i];
      if (!strcmp (arg, "--help"))
	print_help ();
      if (arg[0] != '-' || arg[1] == '\0')
	{
	  if (opts.file)
	    usage_error ("too many input files");
	  opts.file = arg;
	  continue;
	}
      if (!strncmp (arg, "-std=", 5))
	{
	  size_t k;
	  for (k = 0; k < sizeof lang_names / sizeof lang_names[0]; k++)
	    if (!strcmp (arg + 5, lang_names[k]))
	      break;
	  if (k == sizeof lang_names / sizeof lang_names[0])
	    {
	      fprintf (stderr, "%s: unknown language '%s'\n", progname,
		       arg + 5);
	      fprintf (stderr, "%s: valid names for -std= are: ", progname);
	      print_lang_names (stderr);
	      fputc ('\n', stderr);
	      exit (1);
	    }
	  opts.lang = (c_lang) k;
	}
      else if (!strncmp (arg, "-iquote", 7))
	opts.quote_dirs.push_back (option_value (argc, argv, &i, "-iquote"));
      else if (!strncmp (arg, "-I", 2))
	opts.bracket_dirs.push_back (option_value (argc, argv, &i, "-I"));
      else if (!strncmp (arg, "-D", 2) || !strncmp (arg, "-U", 2)
	       || !strncmp (arg, "-A", 2))
	{
	  char name[3] = { '-', arg[1], '\0' };
	  opts.defines.push_back ({ arg[1],
				    option_value (argc, argv, &i, name) });
	}
      else if (!strcmp (arg, "-C"))
	opts.keep_comments = true;
      else if (!strcmp (arg, "-P"))
	opts.no_line_markers = true;
      else if (!strcmp (arg, "-traditional"))
	opts.traditional = true;
      else if (!strcmp (arg, "-pedantic"))
	opts.pedantic = true;
      else if (!strcmp (arg, "-trigraphs"))
	opts.trigraphs = true;
      else if (!strcmp (arg, "--preprocessed"))
	opts.preprocessed = true;
      else if (!strcmp (arg, "--tokens"))
	opts.tokens = true;
      else if (!strncmp (arg, "--input-charset=", 16))
	opts.input_charset = arg + 16;
      else if (!strncmp (arg, "--exec-charset=", 15))
	opts.exec_charset = arg + 15;
      else if (!strncmp (arg, "--wide-exec-charset=", 20))
	opts.wide_exec_charset = arg + 20;
      else if (!strncmp (arg, "--epoch=", 8))
	{
	  char *end;
	  errno = 0;
	  long long v = strtoll (arg + 8, &end, 10);
	  if (arg[8] == '\0' || *end != '\0' || errno != 0 || v < 0)
	    usage_error ("invalid epoch '%s'", arg + 8);
	  opts.have_epoch = true;
	  opts.epoch = (time_t) v;
	}
      else if (!strncmp (arg, "--deps=", 7) && arg[7] != '\0')
	opts.deps_file = arg + 7;
      else if (!strcmp (arg, "--deps-system"))
	opts.deps_system = true;
      else if (!strcmp (arg, "--deps-phony"))
	opts.deps_phony = true;
      else if (!strcmp (arg, "--deps-missing"))
	opts.deps_missing = true;
      else if (!strncmp (arg, "--deps-target=", 14) && arg[14] != '\0')
	opts.deps_targets.push_back (arg + 14);
      else
	usage_error ("unknown option '%s'", arg);
    }
  if (!opts.file)
    usage_error ("no input file");
  if (!opts.deps_file
      && (opts.deps_system || opts.deps_phony || opts.deps_missing
	  || !opts.deps_targets.empty ()))
    usage_error ("the dependency options need '--deps=FILE'");
}

// ---- Diagnostics ----

// Reports the formatted FMT at RICHLOC as KIND.
bool
report_text (rich_location *richloc, diagnostic_t kind, const char *fmt, ...)
{
  diagnostic_info diagnostic;
  va_list ap;
  va_start (ap, fmt);
  diagnostic_set_info_translated (&diagnostic, fmt, &ap, richloc, kind);
  bool ret = diagnostic_report_diagnostic (global_dc, &diagnostic);
  va_end (ap);
  return ret;
}

bool
on_diagnostic (cpp_reader *, enum cpp_diagnostic_level level,
	       enum cpp_warning_reason, rich_location *richloc,
	       const char *msgid, va_list *ap)
{
  diagnostic_t kind;
  switch (level)
    {
    case CPP_DL_WARNING:
    case CPP_DL_WARNING_SYSHDR:
    case CPP_DL_PEDWARN:
      kind = DK_WARNING;
      break;
    case CPP_DL_ERROR:
      kind = DK_ERROR;
      break;
    case CPP_DL_ICE:
      kind = DK_ICE;
      break;
    case CPP_DL_NOTE:
      kind = DK_NOTE;
      break;
    case CPP_DL_FATAL:
      kind = DK_FATAL;
      break;
    default:
      abort ();
    }

  // The library's messages are printf formats: format them here and hand
  // the text on as it stands.
  char *text = xvasprintf (msgid, *ap);
  // A system-header warning (the text of #warning) is shown inside system
  // headers too, where ordinary warnings are dropped.
  bool saved_warn_system_headers = global_dc->dc_warn_system_headers;
  if (level == CPP_DL_WARNING_SYSHDR)
    global_dc->dc_warn_system_headers = true;
  bool ret = report_text (richloc, kind, "%s", text);
  global_dc->dc_warn_system_headers = saved_warn_system_headers;
  free (text);
  return ret;
}

time_t
source_date_epoch (cpp_reader *)
{
  return opts.have_epoch ? opts.epoch : (time_t) -1;
}

// ---- Output ----

// Writes FILE escaped for a line marker.
void
print_quoted_file (const char *file)
{
  putc_unlocked ('"', print.outf);
  for (const unsigned char *p = (const unsigned char *) file; *p; p++)
    {
      if (*p == '\\' || *p == '"')
	{
	  putc_unlocked ('\\', print.outf);
	  putc_unlocked (*p, print.outf);
	}
      else if (*p < 0x20 || *p == 0x7f)
	fprintf (print.outf, "\\%03o", *p);
      else
	putc_unlocked (*p, print.outf);
    }
  putc_unlocked ('"', print.outf);
}

// Writes a blank when BLANK is set.  Whether a token follows white space
// varies from token to token, too often for a branch on it to be guessed
// well; where the C library keeps the stream's buffer pointers in the
// FILE (as its putc does), the blank is stored either way and the write
// pointer moves on only when it is wanted.
inline void
put_blank_if (bool blank)
{
  FILE *f = print.outf;
#ifdef __GLIBC__
  if (f->_IO_write_ptr < f->_IO_write_end)
    {
      *f->_IO_write_ptr = ' ';
      f->_IO_write_ptr += blank;
      return;
    }
#endif
  if (blank)
    putc_unlocked (' ', f);
}

// Ends the current output line when something is on it.
void
end_line ()
{
  if (print.printed)
    {
      putc_unlocked ('\n', print.outf);
      print.src_line++;
      print.printed = false;
    }
}

// Prints a line marker for LINE of FILE with FLAGS.
void
print_line_marker (linenum_type line, const char *file, const char *flags)
{
  end_line ();
  print.src_line = line;
  print.src_file = file;
  if (opts.no_line_markers)
    return;
  fprintf (print.outf, "# %u ", line);
  print_quoted_file (file);
  fputs (flags, print.outf);
  putc_unlocked ('\n', print.outf);
}

// The line of the ordinary location LOC.
linenum_type
line_of (location_t loc)
{
  // Nearly always LOC lies in the current ordinary map, where the line is
  // a shift away; anything else is expanded in full.
  const line_map_ordinary *map = LINEMAPS_LAST_ORDINARY_MAP (the_line_table);
  if (map && loc >= RESERVED_LOCATION_COUNT && loc >= map->start_location
      && loc < LINEMAPS_MACRO_LOWEST_LOCATION (the_line_table))
    return SOURCE_LINE (map, loc);
  return expand_location (loc).line;
}

// Brings the output to the line of SRC_LOC: blank lines for a short gap,
// a line marker otherwise.
void
maybe_print_line (location_t src_loc)
{
  end_line ();
  linenum_type src_line = line_of (src_loc);
  if (src_line >= print.src_line && src_line < print.src_line + 8)
    {
      while (src_line > print.src_line)
	{
	  putc_unlocked ('\n', print.outf);
	  print.src_line++;
	}
    }
  else if (print.src_file)
    print_line_marker (src_line, print.src_file, "");
}

void
on_line_change (cpp_reader *, const cpp_token *token, int parsing_args)
{
  if (token->type == CPP_EOF || parsing_args)
    return;
  maybe_print_line (token->src_loc);
  print.prev = nullptr;
  print.source = nullptr;
  // A line that starts with white space keeps one blank.
  if (token->flags & TKF_WHITE_BEFORE)
    {
      putc_unlocked (' ', print.outf);
      print.printed = true;
    }
}

// A pragma that no handler claims: printed as a line of its own.
void
on_def_pragma (cpp_reader *pfile, location_t loc)
{
  maybe_print_line (loc);
  fputs_unlocked ("#pragma ", print.outf);
  cpp_output_line (pfile, print.outf);
  print.printed = false;
  print.src_line++;
}

void
on_file_change (cpp_reader *, const line_map_ordinary *map)
{
  if (opts.tokens || map == nullptr)
    return;
  const char *flags = "";
  if (map->reason == LC_ENTER)
    flags = MAIN_FILE_P (map) ? "" : " 1";
  else if (map->reason == LC_LEAVE)
    flags = " 2";
  std::string f = flags;
  if (map->sysp == 1)
    f += " 3";
  else if (map->sysp == 2)
    f += " 3 4";
  print_line_marker (map->to_line, map->to_file, f.c_str ());
}

// Counts the newlines of a printed comment so that lines stay in step.
void
account_for_newlines (const unsigned char *str, size_t len)
{
  while (len--)
    if (*str++ == '\n')
      print.src_line++;
}

void
scan_translation_unit ()
{
  bool avoid_paste = false;

  print.source = nullptr;
  for (;;)
    {
      location_t loc;
      const cpp_token *token = cpp_get_token_with_location (reader, &loc);

      if (token->type == CPP_PADDING)
	{
	  avoid_paste = true;
	  if (print.source == nullptr
	      || (!(print.source->flags & TKF_WHITE_BEFORE)
		  && token->val.source == nullptr))
	    print.source = token->val.source;
	  continue;
	}

      if (token->type == CPP_EOF)
	break;

      // A space only where the source had one, or where printing two
      // tokens across a padding token would paste them.
      if (avoid_paste)
	{
	  // At the start of a line the line change has already printed the
	  // one blank that leading white space gets.  A '#' that a macro
	  // expansion puts first on a line is indented, so that the output
	  // read back as preprocessed input does not take it for a directive.
	  const cpp_token *source = print.source ? print.source : token;
	  if (print.prev
	      ? ((source->flags & TKF_WHITE_BEFORE)
		 || cpp_avoid_paste (reader, print.prev, token))
	      : (token->type == CPP_HASH && !print.printed))
	    putc_unlocked (' ', print.outf);
	}
      else
	put_blank_if (((token->flags & TKF_WHITE_BEFORE) != 0)
		      & (print.prev != nullptr));

      avoid_paste = false;
      print.source = nullptr;
      print.prev = token;
      cpp_output_token (token, print.outf);
      print.printed = true;

      if (token->type == CPP_COMMENT)
	account_for_newlines (token->val.str.text, token->val.str.len);
    }
  end_line ();
}

// Traditional mode: each logical line as the library leaves it in its
// output buffer.
void
scan_translation_unit_trad ()
{
  while (_cpp_read_logical_line_trad (reader))
    {
      size_t len = reader->out.cur - reader->out.base;
      maybe_print_line (reader->out.first_line);
      fwrite (reader->out.base, 1, len, print.outf);
      print.printed = true;
      if (!CPP_OPTION (reader, discard_comments))
	account_for_newlines (reader->out.base, len);
    }
  end_line ();
}

// Writes the spelling of TOKEN with newlines and control bytes escaped.
void
print_escaped_spelling (const cpp_token *token)
{
  unsigned char *text = cpp_token_as_text (reader, token);
  size_t len = cpp_token_len (token);
  // Literals may hold zero bytes: use the stored length.
  if (cpp_token_val_index (token) == CPP_TOKEN_FLD_STR)
    {
      text = (unsigned char *) token->val.str.text;
      len = token->val.str.len;
    }
  else
    len = strlen ((const char *) text);
  for (size_t i = 0; i < len; i++)
    {
      unsigned char c = text[i];
      if (c == '\n')
	fputs ("\\n", print.outf);
      else if (c == '\t')
	fputs ("\\t", print.outf);
      else if (c == '\r')
	fputs ("\\r", print.outf);
      else if (c < 0x20 || c == 0x7f)
	fprintf (print.outf, "\\%03o", c);
      else
	putc_unlocked (c, print.outf);
    }
}

void
scan_tokens ()
{
  for (;;)
    {
      location_t loc;
      const cpp_token *token = cpp_get_token_with_location (reader, &loc);
      if (token->type == CPP_PADDING)
	continue;
      if (token->type == CPP_EOF)
	break;
      expanded_location x = expand_location (loc);
      fprintf (print.outf, "%d:%d\t%s\t", x.line, x.column,
	       cpp_type2name (token->type, token->flags));
      if (cpp_token_val_index (token) != CPP_TOKEN_FLD_NONE
	  || token->type < CPP_NAME)
	{
	  if (token->type != CPP_PRAGMA && token->type != CPP_MACRO_ARG)
	    print_escaped_spelling (token);
	}
      putc_unlocked ('\n', print.outf);
    }
}

} // namespace

int
main (int argc, char **argv)
{
  progname = lbasename (argv[0]);
  xmalloc_set_program_name (progname);
  unlock_std_streams ();
  atexit (check_standard_output);
  diagnostic_initialize (global_dc, 0);
  global_dc->show_column = true;
  global_dc->show_caret = true;

  parse_options (argc, argv);

  // The library takes a directory for a file that is not there (the
  // include search relies on it); the input file named by the user is
  // told apart here.
  struct stat st;
  if (stat (opts.file, &st) == 0 && S_ISDIR (st.st_mode))
    fatal_error (UNKNOWN_LOCATION, "%s: %s", opts.file, xstrerror (EISDIR));

  // The line table: rounded allocations and 5 range bits.
  the_line_table = (line_maps *) xcalloc (1, sizeof (line_maps));
  linemap_init (the_line_table, BUILTINS_LOCATION);
  the_line_table->round_alloc_size = qgc_round_alloc_size;
  the_line_table->default_range_bits = 5;
  line_table = the_line_table;

  reader = cpp_create_reader (opts.lang, nullptr, the_line_table);
  cpp_options *o = cpp_get_options (reader);
  if (opts.keep_comments)
    o->discard_comments = 0;
  if (opts.pedantic)
    o->cpp_pedantic = 1;
  if (opts.trigraphs)
    o->trigraphs = 1;
  if (opts.preprocessed)
    o->preprocessed = 1;
  if (opts.traditional)
    o->traditional = 1;
  if (opts.deps_file)
    {
      o->deps.style = opts.deps_system ? DEPS_SYSTEM : DEPS_USER;
      o->deps.phony_targets = opts.deps_phony;
      // Missing headers become dependencies only when no preprocessed
      // output is wanted: --deps-missing writes none.
      o->deps.missing_files = opts.deps_missing;
      o->deps.need_preprocessor_output = !opts.deps_missing;
      for (const char *t : opts.deps_targets)
	deps_add_target (cpp_get_deps (reader), t, 0);
    }
  if (opts.input_charset)
    o->input_charset = opts.input_charset;
  if (opts.exec_charset)
    o->narrow_charset = opts.exec_charset;
  if (opts.wide_exec_charset)
    o->wide_charset = opts.wide_exec_charset;

  cpp_callbacks cb = *cpp_get_callbacks (reader);
  cb.diagnostic = on_diagnostic;
  cb.get_source_date_epoch = source_date_epoch;
  if (!opts.tokens)
    {
      cb.line_change = on_line_change;
      cb.file_change = on_file_change;
      cb.def_pragma = on_def_pragma;
    }
  cpp_set_callbacks (reader, &cb);

  // The include chains: quote directories, then bracket directories.
  std::vector<cpp_dir *> dirs;
  for (const char *d : opts.quote_dirs)
    {
      dirs.push_back ((cpp_dir *) xcalloc (1, sizeof (cpp_dir)));
      dirs.back ()->name = xstrdup (d);
    }
  cpp_dir *bracket_head = nullptr;
  for (const char *d : opts.bracket_dirs)
    {
      dirs.push_back ((cpp_dir *) xcalloc (1, sizeof (cpp_dir)));
      dirs.back ()->name = xstrdup (d);
      if (!bracket_head)
	bracket_head = dirs.back ();
    }
  for (size_t i = 0; i + 1 < dirs.size (); i++)
    dirs[i]->next = dirs[i + 1];
  cpp_set_include_chains (reader, dirs.empty () ? nullptr : dirs[0],
			  bracket_head, 0);

  cpp_post_options (reader);
  cpp_init_iconv (reader);
  cpp_init_builtins (reader, 1);

  // -D, -U and -A, in command-line order.
  for (const auto &d : opts.defines)
    {
      if (d.first == 'D')
	cpp_define (reader, d.second);
      else if (d.first == 'U')
	cpp_undef (reader, d.second);
      else
	{
	  // PRED=ANSWER is asserted as PRED(ANSWER); a leading '-'
	  // unasserts.
	  const char *text = d.second;
	  bool un = text[0] == '-';
	  if (un)
	    text++;
	  std::string a = text;
	  size_t eq = a.find ('=');
	  if (eq != std::string::npos)
	    a = a.substr (0, eq) + "(" + a.substr (eq + 1) + ")";
	  if (un)
	    cpp_unassert (reader, a.c_str ());
	  else
	    cpp_assert (reader, a.c_str ());
	}
    }

  // With missing headers as dependencies there is no preprocessed
  // output: the text is read and dropped.
  if (opts.deps_missing)
    print.outf = fopen ("/dev/null", "w");
  if (!print.outf)
    print.outf = stdout;
  // Output goes out in large blocks rather than a write per 4 KiB.
  static char outbuf[1 << 16];
  if (print.outf == stdout)
    setvbuf (stdout, outbuf, _IOFBF, sizeof outbuf);
  if (cpp_read_main_file (reader, opts.file) != nullptr)
    {
      if (opts.tokens && !CPP_OPTION (reader, traditional))
	scan_tokens ();
      else if (CPP_OPTION (reader, traditional))
	scan_translation_unit_trad ();
      else
	scan_translation_unit ();
    }
  if (print.outf != stdout)
    {
      fclose (print.outf);
      print.outf = stdout;
    }

  FILE *deps_stream = nullptr;
  if (opts.deps_file)
    {
      deps_stream = strcmp (opts.deps_file, "-") ? fopen (opts.deps_file, "w") : stdout;
      if (!deps_stream)
	error ("cannot write '%s': %s", opts.deps_file, xstrerror (errno));
    }
  cpp_finish (reader, deps_stream);
  if (deps_stream && deps_stream != stdout && fclose (deps_stream) != 0)
    error ("cannot write '%s': %s", opts.deps_file, xstrerror (errno));
  cpp_destroy (reader);
  check_standard_output ();

  for (cpp_dir *d : dirs)
    {
      free (d->name);
      free (d);
    }

  int status = 0;
  if (global_dc->diagnostic_count[DK_ERROR] != 0
      || global_dc->diagnostic_count[DK_FATAL] != 0)
    status = 1;
  if (global_dc->diagnostic_count[DK_ICE] != 0)
    status = 4;
  diagnostic_finish (global_dc);
  line_table = nullptr;
  free (the_line_table->info_ordinary.maps);
  for (unsigned int i = 0; i < the_line_table->info_macro.used; i++)
    free (the_line_table->info_macro.maps[i].macro_locations);
  free (the_line_table->info_macro.maps);
  free (the_line_table->location_adhoc_data_map.data);
  the_line_table->~line_maps ();
  free (the_line_table);
  return status;
}
