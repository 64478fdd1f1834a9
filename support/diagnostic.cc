/* The diagnostic context and the reporting of diagnostics.

   Every report goes through diagnostic_report_diagnostic on the one
   context that global_dc designates: it filters and classifies the
   diagnostic, counts it, formats it into the context's printer with its
   prefix, flushes it to standard error and then takes the action that
   its kind asks for (nothing, or ending the process).  */

#include <errno.h>
#include <limits.h>
#include <new>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "backtrace.h"
#include "demangle.h"
#include "diagnostic.h"
#include "edit-context.h"
#include "filenames.h"
#include "libquarn.h"
#include "safe-ctype.h"

// Read through program_name, which puts an empty string in place of null, so messages printed
// before this is set still format correctly.
const char *progname;

static diagnostic_context global_diagnostic_context;
// The entry points below, seen_error and auto_diagnostic_group work on whatever this designates.
// The functions that take a context argument use that argument instead.
diagnostic_context *global_dc = &global_diagnostic_context;

// Indexed directly by diagnostic_t, so the rows must stay in the order of the enumeration. Each
// used text ends in a space because the message follows it immediately. DK_WERROR is a slot for
// counting: the diagnostics counted there keep the kind DK_ERROR.
const char *const diagnostic_kind_text[DK_LAST_DIAGNOSTIC_KIND + 1] = {
  "",				/* DK_UNSPECIFIED */
  "",				/* DK_IGNORED */
  "fatal error: ",		/* DK_FATAL */
  "internal compiler error: ",	/* DK_ICE */
  "error: ",			/* DK_ERROR */
  "sorry, unimplemented: ",	/* DK_SORRY */
  "warning: ",			/* DK_WARNING */
  "anachronism: ",		/* DK_ANACHRONISM */
  "note: ",			/* DK_NOTE */
  "debug: ",			/* DK_DEBUG */
  "pedwarn: ",			/* DK_PEDWARN */
  "permerror: ",		/* DK_PERMERROR */
  "error: ",			/* DK_WERROR */
  "internal compiler error: ",	/* DK_ICE_NOBT */
  "must-not-happen"		/* DK_LAST_DIAGNOSTIC_KIND */
};

// Parallel to diagnostic_kind_text, with the same index. Null means that no colour is applied, and
// users of the table must test for it before calling colorize_start. DK_PEDWARN and DK_PERMERROR
// can do without one because diagnostic_report_diagnostic and diagnostic_impl turn them into
// errors or warnings before a prefix is built.
const char *const diagnostic_kind_color[DK_LAST_DIAGNOSTIC_KIND + 1] = {
  nullptr,	/* DK_UNSPECIFIED */
  nullptr,	/* DK_IGNORED */
  "error",	/* DK_FATAL */
  "error",	/* DK_ICE */
  "error",	/* DK_ERROR */
  "error",	/* DK_SORRY */
  "warning",	/* DK_WARNING */
  "warning",	/* DK_ANACHRONISM */
  "note",	/* DK_NOTE */
  "note",	/* DK_DEBUG */
  nullptr,	/* DK_PEDWARN */
  nullptr,	/* DK_PERMERROR */
  nullptr,	/* DK_WERROR */
  "error",	/* DK_ICE_NOBT */
  nullptr	/* DK_LAST_DIAGNOSTIC_KIND */
};

const char *
diagnostic_get_color_for_kind (diagnostic_t kind)
{
  return diagnostic_kind_color[kind];
}

/* The program's name for messages; empty when main has not set it.  */
static const char *
program_name (void)
{
  return progname ? progname : "";
}

/* ---- Terminal width ---- */

int
get_terminal_width (void)
{
  // The environment takes precedence over the terminal, so a user can force a width even when
  // output is redirected.
  const char *s = getenv ("COLUMNS");
  if (s != nullptr)
    {
      /* A decimal number of columns; anything out of range is
	 ignored.  */
      char *end;
      // A successful strtol leaves errno alone, so a stale value from an earlier call would
      // otherwise make a valid number look out of range.
      errno = 0;
      long n = strtol (s, &end, 10);
      // The end pointer rejects text without leading digits, errno rejects what overflows a long,
      // and the upper bound keeps the narrowing to int exact where long is wider.
      if (end != s && errno == 0 && n > 0 && n <= INT_MAX)
	return (int) n;
    }

#ifdef TIOCGWINSZ
  // Zeroed first because a terminal may report a width of 0, meaning unknown; that case falls
  // through to the unlimited result below.
  struct winsize w;
  w.ws_col = 0;
  if (ioctl (0, TIOCGWINSZ, &w) == 0 && w.ws_col > 0)
    return w.ws_col;
#endif

  // No width could be found, so callers get a value that acts as no limit.
  return INT_MAX;
}

// A value of 0 asks for the width to be worked out, which reads the printer's stream, so
// context->printer must exist already. For example, 80 is stored as 79, while output to a file
// with value 0 gives INT_MAX.
void
diagnostic_set_caret_max_width (diagnostic_context *context, int value)
{
  /* One column less leaves room for the leading blank of the caret
     display.  */
  if (value != 0)
    value = value - 1;
  else if (isatty (fileno (context->printer->buffer->stream)))
    value = get_terminal_width () - 1;
  else
    value = INT_MAX;

  // An explicit width of 1 drops to 0 above, and a negative one stays negative; neither can hold a
  // source line, so both mean unlimited.
  if (value <= 0)
    value = INT_MAX;
  context->caret_max_width = value;
}

/* ---- Set-up and tear-down ---- */

void
diagnostic_initialize (diagnostic_context *context, int n_opts)
{
  // The object is built by placement new in xmalloc storage, so diagnostic_finish has to call the
  // destructor and free the storage separately; a plain delete would not match. It comes first
  // because the caret width below reads the printer.
  context->printer = new (xmalloc (sizeof (pretty_printer))) pretty_printer ();
  memset (context->diagnostic_count, 0, sizeof context->diagnostic_count);
  context->warning_as_error_requested = false;
  context->n_opts = n_opts;
  // One entry per option index, holding the command-line setting. DK_UNSPECIFIED means that
  // nothing was set, which leaves the kind of a diagnostic alone. The history and the push stack
  // are not touched here; for the static context they start out null and empty.
  context->classify_diagnostic
    = (diagnostic_t *) xmalloc (n_opts * sizeof (diagnostic_t));
  for (int i = 0; i < n_opts; i++)
    context->classify_diagnostic[i] = DK_UNSPECIFIED;
  context->show_caret = false;
  diagnostic_set_caret_max_width (context,
				  context->printer->wrapping.line_cutoff);
  for (int i = 0; i < 3; i++)
    context->caret_chars[i] = '^';
  context->show_option_requested = false;
  context->abort_on_error = false;
  context->show_column = false;
  context->pedantic_errors = false;
  context->permissive = false;
  context->opt_permissive = 0;
  context->fatal_errors = false;
  context->dc_inhibit_warnings = false;
  context->dc_warn_system_headers = false;
  context->max_errors = 0;
  context->internal_error = nullptr;
  context->begin_diagnostic = default_diagnostic_starter;
  context->start_span = default_diagnostic_start_span_fn;
  context->end_diagnostic = default_diagnostic_finalizer;
  // The three option hooks start out null. A client has to install option_enabled before reporting
  // a diagnostic with a nonzero option index other than opt_permissive, and option_name before
  // setting show_option_requested, since neither is tested before it is called.
  context->option_enabled = nullptr;
  context->option_state = nullptr;
  context->option_name = nullptr;
  context->last_location = UNKNOWN_LOCATION;
  context->last_module = nullptr;
  context->x_data = nullptr;
  context->lock = 0;
  context->inhibit_notes_p = false;
  context->colorize_source_p = false;
  context->show_labels_p = false;
  context->show_line_numbers_p = false;
  context->min_margin_width = 0;
  context->show_ruler_p = false;
  context->parseable_fixits_p = false;
  context->edit_context_ptr = nullptr;
  context->diagnostic_group_nesting_depth = 0;
  context->diagnostic_group_emission_count = 0;
  context->begin_group_cb = nullptr;
  context->end_group_cb = nullptr;
  context->final_cb = default_diagnostic_final_cb;
}

void
diagnostic_color_init (diagnostic_context *context, int value)
{
  // A negative value stands for no explicit choice.
  if (value < 0)
    value = DIAGNOSTICS_COLOR_AUTO;
  context->printer->show_color
    = colorize_init ((diagnostic_color_rule_t) value);
}

// Call this once reporting is over: it destroys the printer and the option table, so the context
// must be initialized again before it can report anything else. The paths that end the process on
// an error call it just before or after their last notice.
void
diagnostic_finish (diagnostic_context *context)
{
  // The hook comes first because it may still print; the default one writes its summary through
  // the printer destroyed below.
  if (context->final_cb)
    context->final_cb (context);

  diagnostic_file_cache_fini ();

  free (context->classify_diagnostic);
  context->classify_diagnostic = nullptr;

  context->printer->~pretty_printer ();
  free (context->printer);
  context->printer = nullptr;

  if (context->edit_context_ptr)
    {
      delete context->edit_context_ptr;
      context->edit_context_ptr = nullptr;
    }
}

void
default_diagnostic_final_cb (diagnostic_context *context)
{
  /* Some warnings were reported as errors.  */
  if (context->diagnostic_count[DK_WERROR])
    {
      // The wording depends on how the warnings became errors. With the general request it says
      // all; when single options were classified as errors, it says some.
      pp_verbatim (context->printer,
		   context->warning_as_error_requested
		   ? "%s: all warnings being treated as errors"
		   : "%s: some warnings being treated as errors",
		   program_name ());
      pp_newline_and_flush (context->printer);
    }
}

/* ---- Option classification ---- */

diagnostic_t
diagnostic_classify_diagnostic (diagnostic_context *context, int option_index,
				diagnostic_t new_kind, location_t where)
{
  if (option_index < 0 || option_index >= context->n_opts
      || (unsigned int) new_kind >= DK_LAST_DIAGNOSTIC_KIND)
    return DK_UNSPECIFIED;

  diagnostic_t old_kind = context->classify_diagnostic[option_index];

  /* A command-line setting.  */
  if (where == UNKNOWN_LOCATION)
    {
      context->classify_diagnostic[option_index] = new_kind;
      return old_kind;
    }

  /* A setting at a location goes into the history, which records the
     command-line state first so that a pop can return to it.  */
  if (old_kind == DK_UNSPECIFIED)
    {
      // The table says nothing about this option yet, so its effective state is worked out from
      // the hook and the general request. For an enabled option without that request the result is
      // DK_WARNING.
      if (!context->option_enabled (option_index, context->option_state))
	old_kind = DK_IGNORED;
      else if (context->warning_as_error_requested)
	old_kind = DK_ERROR;
      else
	old_kind = DK_WARNING;
      // Stored in the table, not in the history. When a later lookup finds no applicable history
      // entry, diagnostic_report_diagnostic falls back to this value.
      context->classify_diagnostic[option_index] = old_kind;
    }

  for (int i = context->n_classification_history - 1; i >= 0; i--)
    if (context->classification_history[i].option == option_index)
      {
	old_kind = context->classification_history[i].kind;
	break;
      }

  // Entries are only ever appended, in the order of the calls. The lookup walks back from the
  // newest, so its result depends on calls being made in source order.
  int i = context->n_classification_history;
  context->classification_history
    = (diagnostic_classification_change_t *)
	xrealloc (context->classification_history,
		  (i + 1) * sizeof (diagnostic_classification_change_t));
  context->n_classification_history++;
  context->classification_history[i].location = where;
  context->classification_history[i].option = option_index;
  context->classification_history[i].kind = new_kind;
  return old_kind;
}

// Saves the current length of the history, not a copy of it. Everything appended from that index
// on is what the matching pop undoes.
void
diagnostic_push_diagnostics (diagnostic_context *context, location_t)
{
  context->push_list
    = (int *) xrealloc (context->push_list,
			(context->n_push + 1) * sizeof (int));
  context->push_list[context->n_push++] = context->n_classification_history;
}

void
diagnostic_pop_diagnostics (diagnostic_context *context, location_t where)
{
  // Without a matching push, the pop goes back to index 0, which undoes the whole history and
  // leaves the command-line settings in force.
  int jump_to = 0;
  if (context->n_push)
    jump_to = context->push_list[--context->n_push];

  int i = context->n_classification_history;
  context->classification_history
    = (diagnostic_classification_change_t *)
	xrealloc (context->classification_history,
		  (i + 1) * sizeof (diagnostic_classification_change_t));
  context->n_classification_history++;
  context->classification_history[i].location = where;
  // A pop is itself a history entry, whose option field holds an index into the history instead of
  // an option. Nothing is removed, because a diagnostic located before the pop may still be
  // reported later and needs the entries that were in force there.
  context->classification_history[i].kind = DK_POP;
  context->classification_history[i].option = jump_to;
}

/* The kind that the newest applicable history entry gives DIAGNOSTIC
   (and sets on it), or DK_UNSPECIFIED when the history decides
   nothing.  */
static diagnostic_t
update_effective_level_from_pragmas (diagnostic_context *context,
				     diagnostic_info *diagnostic)
{
  location_t location = diagnostic->richloc->get_loc ();

  for (int i = context->n_classification_history - 1; i >= 0; i--)
    {
      const diagnostic_classification_change_t &change
	= context->classification_history[i];

      /* Settings made after the diagnostic's location do not apply.  */
      if (!linemap_location_before_p (line_table, change.location, location))
	continue;

      if (change.kind == DK_POP)
	{
	  /* Continue below the entries that the pop undid.  */
	  i = change.option;
	  continue;
	}

      // Option 0 in an entry matches every diagnostic that gets this far, whatever its own option
      // is.
      if (change.option == 0 || change.option == diagnostic->option_index)
	{
	  if (change.kind != DK_UNSPECIFIED)
	    diagnostic->kind = change.kind;
	  return change.kind;
	}
    }

  return DK_UNSPECIFIED;
}

/* ---- Prefix and location text ---- */

/* ":LINE:COL", ":LINE" or "" in a static buffer.  */
static const char *
maybe_line_and_column (int line, int col)
{
  // Each call overwrites the buffer, so the result must be used before the next call. Two ints of
  // up to 11 characters, two colons and the terminator take 25 bytes, which fits.
  static char result[32];

  if (line)
    snprintf (result, sizeof result, col ? ":%d:%d" : ":%d", line, col);
  else
    result[0] = '\0';
  return result;
}

// Returns allocated text that the caller frees, such as "a.c:3:5:" with columns shown and "a.c:3:"
// without. The closing colon lies inside the colour.
char *
diagnostic_get_location_text (diagnostic_context *context,
			      expanded_location s)
{
  bool show_color = context->printer->show_color;
  const char *locus_cs = colorize_start (show_color, "locus");
  const char *locus_ce = colorize_stop (show_color);
  const char *file = s.file ? s.file : program_name ();
  // Built-in declarations have no source line, so the line is dropped and, with it, the column.
  int line = strcmp (file, "<built-in>") != 0 ? s.line : 0;
  int col = context->show_column ? s.column : 0;

  return build_message_string ("%s%s%s:%s", locus_cs, file,
			       maybe_line_and_column (line, col), locus_ce);
}

// Joins location and kind, giving for example "a.c:3:5: error: ". The result is allocated; the
// callers here hand it to pp_set_prefix, and pp_destroy_prefix disposes of it after the message.
// The kind must be final by now, since it picks both the text and the colour.
char *
diagnostic_build_prefix (diagnostic_context *context,
			 const diagnostic_info *diagnostic)
{
  const char *text = diagnostic_kind_text[diagnostic->kind];
  const char *color = diagnostic_kind_color[diagnostic->kind];
  const char *text_cs = "";
  const char *text_ce = "";
  bool show_color = context->printer->show_color;

  if (color)
    {
      text_cs = colorize_start (show_color, color);
      text_ce = colorize_stop (show_color);
    }

  expanded_location s = diagnostic->richloc->get_expanded_location (0);
  char *location_text = diagnostic_get_location_text (context, s);
  char *result = build_message_string ("%s %s%s%s", location_text, text_cs,
				       text, text_ce);
  free (location_text);
  return result;
}

char *
file_name_as_prefix (diagnostic_context *context, const char *f)
{
  bool show_color = context->printer->show_color;
  const char *locus_cs = colorize_start (show_color, "locus");
  const char *locus_ce = colorize_stop (show_color);
  return build_message_string ("%s%s:%s ", locus_cs, f, locus_ce);
}

void
diagnostic_report_current_module (diagnostic_context *context,
				  location_t where)
{
  pretty_printer *pp = context->printer;

  if (pp->need_newline)
    {
      pp_newline (pp);
      pp->need_newline = false;
    }

  // Unknown and built-in locations belong to no included file, so there is no chain to print.
  if (where <= BUILTINS_LOCATION)
    return;

  const line_map_ordinary *map = nullptr;
  linemap_resolve_location (line_table, where, LRK_MACRO_DEFINITION_LOCATION,
			    &map);
  if (map == nullptr || map == context->last_module)
    return;
  // Recorded even for the main file, before the return below. Going from a header to the main file
  // and back to the header thus prints the chain again.
  context->last_module = map;

  if (MAIN_FILE_P (map))
    return;

  bool first = true;
  do
    {
      where = linemap_included_from (map);
      map = linemap_included_from_linemap (line_table, map);
      if (map == nullptr)
	break;
      // Only the innermost include shows a column, and only if columns are enabled.
      int col = first && context->show_column ? SOURCE_COLUMN (map, where) : 0;
      const char *line_col
	= maybe_line_and_column (SOURCE_LINE (map, where), col);
      pp_verbatim (pp, "%s%s %r%s%s%R", first ? "" : ",\n",
		   first ? "In file included from" : "                 from",
		   "locus", LINEMAP_FILE (map), line_col);
      first = false;
    }
  while (!MAIN_FILE_P (map));

  pp_verbatim (pp, ":");
  pp_newline (pp);
}

/* ---- Default hooks ---- */

void
default_diagnostic_starter (diagnostic_context *context,
			    diagnostic_info *diagnostic)
{
  // The include chain goes out before the prefix is set, so its lines do not carry the prefix of
  // the diagnostic.
  diagnostic_report_current_module (context, diagnostic->richloc->get_loc ());
  pp_set_prefix (context->printer,
		 diagnostic_build_prefix (context, diagnostic));
}

void
default_diagnostic_start_span_fn (diagnostic_context *context,
				  expanded_location exploc)
{
  char *text = diagnostic_get_location_text (context, exploc);
  pp_string (context->printer, text);
  free (text);
  pp_newline (context->printer);
}

// Counterpart of default_diagnostic_starter: it disposes of the prefix installed there. The flush
// matters because diagnostic_action_after_output writes straight to stderr and may end the
// process, so buffered text would come out late or not at all.
void
default_diagnostic_finalizer (diagnostic_context *context,
			      diagnostic_info *diagnostic, diagnostic_t)
{
  diagnostic_show_locus (context, diagnostic->richloc, diagnostic->kind);
  pp_destroy_prefix (context->printer);
  pp_flush (context->printer);
}

/* ---- Internal-error backtrace ---- */

/* Functions at which the backtrace stops: the program's entry and the
   top-level routines of a compiler driver built on this layer.  */
static const char *const bt_stop[] = {
  "main",
  "qel_driver_main",
  "compile_translation_unit",
  "run_compiler_pass",
};

/* The most frames printed.  */
#define MAX_BACKTRACE_FRAMES 20

// Called by libbacktrace for each frame, from the innermost outwards. A result of 0 continues and
// 1 stops the walk. DATA points to the frame counter, which diagnostic_action_after_output reads
// afterwards to decide whether to mention a backtrace.
int
bt_callback (void *data, uintptr_t pc, const char *filename, int lineno,
	     const char *function)
{
  int *pcount = (int *) data;

  /* Nothing to say about this frame.  */
  if (filename == nullptr && function == nullptr)
    return 0;

  /* The report starts outside this module.  */
  if (*pcount == 0 && filename != nullptr
      && strcmp (lbasename (filename), lbasename (__FILE__)) == 0)
    return 0;

  if (*pcount >= MAX_BACKTRACE_FRAMES)
    return 1;
  ++*pcount;

  char *alc = nullptr;
  if (function != nullptr)
    {
      // Returns allocated text, or null for a name that is not mangled, such as a C function; in
      // that case the raw name is printed. The text is kept in alc so that both ways out below can
      // free it.
      char *str = cplus_demangle_v3 (function,
				     (DEMANGLE_OPT_SIGNATURES
				      | DEMANGLE_OPT_RESERVED
				      | DEMANGLE_OPT_FULL_STD_NAMES
				      | DEMANGLE_OPT_STYLE_V3));
      if (str != nullptr)
	{
	  alc = str;
	  function = str;
	}

      for (const char *stop : bt_stop)
	{
	  size_t len = strlen (stop);
	  // The signature is part of a demangled name, hence the test for a parenthesis. "main" and
	  // "main(int, char**)" both stop the walk, but "main_loop" does not.
	  if (strncmp (function, stop, len) == 0
	      && (function[len] == '\0' || function[len] == '('))
	    {
	      free (alc);
	      return 1;
	    }
	}
    }

  fprintf (stderr, "0x%lx %s\n\t%s:%d\n", (unsigned long) pc,
	   function == nullptr ? "???" : function,
	   filename == nullptr ? "???" : filename, lineno);

  free (alc);
  return 0;
}

void
bt_err_callback (void *, const char *msg, int errnum)
{
  /* No debug information available.  */
  if (errnum < 0)
    return;

  // An errnum of 0 means that there is no system error to explain, so the message stands alone.
  fprintf (stderr, "%s%s%s\n", msg, errnum == 0 ? "" : ": ",
	   errnum == 0 ? "" : xstrerror (errnum));
}

/* ---- The central routine ---- */

/* Aborts without a report.  */
[[noreturn]] static void
real_abort (void)
{
  abort ();
}

/* Reports that a diagnostic was started while another was printed, and
   ends the process.  */
[[noreturn]] static void
error_recursion (diagnostic_context *context)
{
  // Finishes the half-printed line so that the notice starts on a line of its own.
  if (context->lock < 3)
    pp_newline_and_flush (context->printer);

  fnotice (stderr,
	   "Internal compiler error: Error reporting routines re-entered.\n");

  // This already ends the process for DK_ICE, by exit or by abort; the call after it upholds the
  // noreturn promise.
  diagnostic_action_after_output (context, DK_ICE);

  real_abort ();
}

// The limit is tested against what has already been reported. DK_WERROR is added separately
// because a warning turned into an error is counted only there. A limit of 0 or less means no
// limit.
void
diagnostic_check_max_errors (diagnostic_context *context, bool flush)
{
  if (context->max_errors <= 0)
    return;

  int count = (context->diagnostic_count[DK_ERROR]
	       + context->diagnostic_count[DK_SORRY]
	       + context->diagnostic_count[DK_WERROR]);

  if (count >= context->max_errors)
    {
      fnotice (stderr, "compilation terminated due to -fmax-errors=%u.\n",
	       (unsigned int) context->max_errors);
      if (flush)
	diagnostic_finish (context);
      exit (FATAL_EXIT_CODE);
    }
}

// Runs after the diagnostic has been printed and decides by its final kind whether the process
// goes on. Notes, warnings and, by default, errors return; the other kinds do not.
void
diagnostic_action_after_output (diagnostic_context *context,
				diagnostic_t diag_kind)
{
  int count = 0;

  switch (diag_kind)
    {
    case DK_DEBUG:
    case DK_NOTE:
    case DK_ANACHRONISM:
    case DK_WARNING:
      return;

    case DK_ERROR:
    case DK_SORRY:
      // Aborting comes before any other action, so the process stops with its state intact for a
      // debugger or a core dump.
      if (context->abort_on_error)
	real_abort ();
      if (context->fatal_errors)
	{
	  fnotice (stderr, "compilation terminated due to -Wfatal-errors.\n");
	  diagnostic_finish (context);
	  exit (FATAL_EXIT_CODE);
	}
      return;

    case DK_FATAL:
      if (context->abort_on_error)
	real_abort ();
      // Finishing first lets the summary about warnings treated as errors appear above the closing
      // notice.
      diagnostic_finish (context);
      fnotice (stderr, "compilation terminated.\n");
      exit (FATAL_EXIT_CODE);

    case DK_ICE:
      {
	// The skip count of 2 leaves out this function and its caller; bt_callback drops the remaining
	// frames of this file at the top. If no state can be created, count stays 0 and the request
	// for a backtrace below is left out.
	struct backtrace_state *state
	  = backtrace_create_state (nullptr, 0, bt_err_callback, nullptr);
	if (state != nullptr)
	  backtrace_full (state, 2, bt_callback, bt_err_callback,
			  (void *) &count);
      }
      /* Fall through.  */

    default:
      // DK_ICE_NOBT arrives here directly, so it gets the same notices and exit code without a
      // backtrace. The context is not finished on this path.
      if (context->abort_on_error)
	real_abort ();

      fnotice (stderr, "Please submit a full bug report,\n"
	       "with preprocessed source if appropriate.\n");
      if (count > 0)
	fnotice (stderr,
		 "Please include the complete backtrace with any bug report.\n");
      fnotice (stderr, "See %s for instructions.\n", bug_report_url);

      exit (ICE_EXIT_CODE);
    }
}

/* Escapes TEXT for machine-readable fix-it output.  */
static void
print_escaped_string (pretty_printer *pp, const char *text)
{
  pp_character (pp, '"');
  for (const char *ch = text; *ch; ch++)
    {
      switch (*ch)
	{
	case '\t':
	  pp_string (pp, "\\t");
	  break;
	case '\n':
	  pp_string (pp, "\\n");
	  break;
	case '"':
	  pp_string (pp, "\\\"");
	  break;
	case '\\':
	  pp_string (pp, "\\\\");
	  break;
	default:
	  if (ISPRINT (*ch))
	    pp_character (pp, *ch);
	  else
	    {
	      // The conversion to unsigned keeps the top digit right where char is signed. Byte 0xE9
	      // yields 3, 5 and 1, printed as \351; as a signed value its shift by 6 would give -1 and
	      // a first digit of 7.
	      unsigned char c = *ch;
	      pp_character (pp, '\\');
	      pp_character (pp, '0' + ((c >> 6) & 7));
	      pp_character (pp, '0' + ((c >> 3) & 7));
	      pp_character (pp, '0' + (c & 7));
	    }
	  break;
	}
    }
  pp_character (pp, '"');
}

/* Prints the fix-it hints of RICHLOC in machine-readable form.  */
static void
print_parseable_fixits (pretty_printer *pp, rich_location *richloc)
{
  // Each hint takes one line, for example fix-it:"a.c":{3:5-3:8}:"foo". File name and replacement
  // are both escaped, so quotes or newlines in them cannot break the format.
  for (unsigned int i = 0; i < richloc->get_num_fixit_hints (); i++)
    {
      const fixit_hint *hint = richloc->get_fixit_hint (i);
      expanded_location start = expand_location (hint->get_start_loc ());
      expanded_location next = expand_location (hint->get_next_loc ());
      pp_string (pp, "fix-it:");
      print_escaped_string (pp, start.file ? start.file : "");
      pp_printf (pp, ":{%i:%i-%i:%i}:", start.line, start.column,
		 next.line, next.column);
      print_escaped_string (pp, hint->get_string ());
      pp_newline (pp);
    }
}

/* Appends " [OPTION]" for the option that controls DIAGNOSTIC.  */
static void
print_option_information (diagnostic_context *context,
			  const diagnostic_info *diagnostic,
			  diagnostic_t orig_diag_kind)
{
  // The hook gets both the original and the final kind, so it can tell a plain warning from one
  // that became an error. It returns allocated text, freed below, or null when there is nothing to
  // show.
  char *option_text = context->option_name (context, diagnostic->option_index,
					    orig_diag_kind, diagnostic->kind);
  if (option_text == nullptr)
    return;

  pretty_printer *pp = context->printer;
  const char *color = diagnostic_kind_color[diagnostic->kind];
  const char *cs = color ? colorize_start (pp->show_color, color) : "";
  const char *ce = color ? colorize_stop (pp->show_color) : "";
  pp_string (pp, " [");
  pp_string (pp, cs);
  pp_string (pp, option_text);
  pp_string (pp, ce);
  pp_character (pp, ']');
  free (option_text);
}

// Returns true if the diagnostic was printed and false if it was filtered out. The order of the
// steps matters: suppression, promotion to error, option control, the error limit, and only then
// counting and output. DIAGNOSTIC's kind is changed on the way.
bool
diagnostic_report_diagnostic (diagnostic_context *context,
			      diagnostic_info *diagnostic)
{
  location_t location = diagnostic->richloc->get_loc ();
  // Kept because the kind may change below. The comparison of the two later tells a genuine error
  // from a promoted warning.
  diagnostic_t orig_diag_kind = diagnostic->kind;

  /* Suppressed warnings go before they can be reclassified.  */
  if ((diagnostic->kind == DK_WARNING || diagnostic->kind == DK_PEDWARN)
      && (context->dc_inhibit_warnings
	  || (linemap_location_in_system_header_p (line_table, location)
	      && !context->dc_warn_system_headers)))
    return false;

  if (diagnostic->kind == DK_PEDWARN)
    {
      // With pedantic_errors both kinds become DK_ERROR, so the report counts as a plain error.
      // Otherwise it behaves like any warning from here on, and a general request for errors can
      // still promote it.
      diagnostic->kind = context->pedantic_errors ? DK_ERROR : DK_WARNING;
      /* Never counted as a warning turned into an error.  */
      orig_diag_kind = diagnostic->kind;
    }

  if (diagnostic->kind == DK_NOTE && context->inhibit_notes_p)
    return false;

  if (context->lock > 0)
    {
      /* An internal error while one ordinary diagnostic is printed is let
	 through once, after whatever is pending; anything else is a
	 recursion, which always ends the process.  */
      if ((diagnostic->kind == DK_ICE || diagnostic->kind == DK_ICE_NOBT)
	  && context->lock == 1)
	pp_newline_and_flush (context->printer);
      else
	error_recursion (context);
    }

  /* Done before the option control so that single warnings can be
     reclassified back to warnings.  */
  if (context->warning_as_error_requested && diagnostic->kind == DK_WARNING)
    diagnostic->kind = DK_ERROR;

  // Index 0 means that no option controls the diagnostic. Permissive errors carry opt_permissive
  // and are exempt too, since their kind was settled in diagnostic_impl.
  if (diagnostic->option_index
      && diagnostic->option_index != context->opt_permissive)
    {
      if (!context->option_enabled (diagnostic->option_index,
				    context->option_state))
	return false;

      diagnostic_t diag_class
	= update_effective_level_from_pragmas (context, diagnostic);

      // A setting from the history wins over the command-line table, which is consulted only when
      // the history is silent. With all warnings made errors and one option classified as
      // DK_WARNING, the kind goes from DK_WARNING to DK_ERROR and back to DK_WARNING here.
      if (diag_class == DK_UNSPECIFIED
	  && diagnostic->option_index > 0
	  && diagnostic->option_index < context->n_opts
	  && (context->classify_diagnostic[diagnostic->option_index]
	      != DK_UNSPECIFIED))
	diagnostic->kind
	  = context->classify_diagnostic[diagnostic->option_index];

      if (diagnostic->kind == DK_IGNORED)
	return false;
    }

  // Notes are exempt so that those explaining the last permitted error still come out. With a
  // limit of 1, the first error and its notes are printed, and the next diagnostic of another kind
  // ends the process before it is shown.
  if (diagnostic->kind != DK_NOTE)
    diagnostic_check_max_errors (context);

  // Taken only after the last early return, so a filtered diagnostic leaves the lock as it was.
  // From here to the matching decrement, a nested report counts as a recursion.
  context->lock++;

  if (diagnostic->kind == DK_ICE || diagnostic->kind == DK_ICE_NOBT)
    {
      /* After earlier errors an internal error is most likely their
	 consequence: say so briefly and stop.  */
      if ((context->diagnostic_count[DK_ERROR] > 0
	   || context->diagnostic_count[DK_SORRY] > 0)
	  && !context->abort_on_error)
	{
	  // Reached after real errors only; promoted warnings do not count. With abort_on_error set,
	  // the full report is made instead and ends in an abort.
	  expanded_location s = expand_location (location);
	  if (s.file)
	    fnotice (stderr, "%s:%d: confused by earlier errors, bailing out\n",
		     s.file, s.line);
	  else
	    fnotice (stderr, "%s: confused by earlier errors, bailing out\n",
		     program_name ());
	  exit (ICE_EXIT_CODE);
	}
      if (context->internal_error)
	context->internal_error (context, diagnostic->message.format_spec,
				 diagnostic->message.args_ptr);
    }

  // A promoted warning is counted under DK_WERROR alone. An option classified as DK_ERROR gives
  // orig_diag_kind DK_WARNING and kind DK_ERROR, so it lands there and triggers the default final
  // summary.
  if (diagnostic->kind == DK_ERROR && orig_diag_kind == DK_WARNING)
    ++context->diagnostic_count[DK_WERROR];
  else
    ++context->diagnostic_count[diagnostic->kind];

  // The group is opened by its first printed diagnostic, not by the constructor of
  // auto_diagnostic_group. A group whose diagnostics are all filtered out therefore triggers
  // neither callback.
  if (context->diagnostic_group_emission_count == 0
      && context->begin_group_cb)
    context->begin_group_cb (context);
  context->diagnostic_group_emission_count++;

  diagnostic->x_data = nullptr;
  diagnostic->message.x_data = &diagnostic->x_data;
  // The arguments are formatted first, then the starter prints the include chain and sets the
  // prefix, and only then is the text written, so that it picks up that prefix. The option name
  // follows while the line is still open, before the finalizer moves on to the source excerpt.
  pp_format (context->printer, &diagnostic->message);
  context->begin_diagnostic (context, diagnostic);
  pp_output_formatted_text (context->printer);
  if (context->show_option_requested)
    print_option_information (context, diagnostic, orig_diag_kind);
  context->end_diagnostic (context, diagnostic, orig_diag_kind);

  if (context->parseable_fixits_p)
    {
      print_parseable_fixits (context->printer, diagnostic->richloc);
      pp_flush (context->printer);
    }

  // For fatal and internal errors this does not return, so the steps below it are reached only by
  // diagnostics that let the process go on.
  diagnostic_action_after_output (context, diagnostic->kind);
  diagnostic->x_data = nullptr;

  // Hints are collected only if every one of them could be represented and the location permits
  // automatic application.
  if (context->edit_context_ptr
      && !diagnostic->richloc->seen_impossible_fixit_p ()
      && diagnostic->richloc->fixits_can_be_auto_applied_p ())
    context->edit_context_ptr->add_fixits (diagnostic->richloc);

  context->lock--;
  return true;
}

void
diagnostic_set_info_translated (diagnostic_info *diagnostic, const char *msg,
				va_list *ap, rich_location *richloc,
				diagnostic_t kind)
{
  // errno is captured here, before formatting and output can change it. The argument list is
  // passed by address and read later, so the caller must not end it until the report is done.
  diagnostic->message = text_info (msg, ap, errno, richloc);
  diagnostic->richloc = richloc;
  diagnostic->x_data = nullptr;
  diagnostic->kind = kind;
  diagnostic->option_index = 0;
}

// Passes the message through unchanged, so both setters currently give the same result.
void
diagnostic_set_info (diagnostic_info *diagnostic, const char *gmsgid,
		     va_list *ap, rich_location *richloc, diagnostic_t kind)
{
  diagnostic_set_info_translated (diagnostic, gmsgid, ap, richloc, kind);
}

// Warnings turned into errors do not count here, as they are tallied under DK_WERROR. Only
// global_dc is examined.
bool
seen_error (void)
{
  return (global_dc->diagnostic_count[DK_ERROR] > 0
	  || global_dc->diagnostic_count[DK_SORRY] > 0);
}

/* ---- Entry points ---- */

/* Reports one diagnostic of KIND on global_dc.  */
static bool
diagnostic_impl (rich_location *richloc, int opt, const char *gmsgid,
		 va_list *ap, diagnostic_t kind)
{
  diagnostic_info diagnostic;

  if (kind == DK_PERMERROR)
    {
      // The permissive setting decides the kind at once, so DK_PERMERROR itself never reaches the
      // central routine from here.
      diagnostic_set_info (&diagnostic, gmsgid, ap, richloc,
			   global_dc->permissive ? DK_WARNING : DK_ERROR);
      diagnostic.option_index = global_dc->opt_permissive;
    }
  else
    {
      diagnostic_set_info (&diagnostic, gmsgid, ap, richloc, kind);
      // For other kinds OPT is ignored and the index stays 0. This is why the entry points for
      // errors and notes can pass -1.
      if (kind == DK_WARNING || kind == DK_PEDWARN)
	diagnostic.option_index = opt;
    }

  return diagnostic_report_diagnostic (global_dc, &diagnostic);
}

/* The same with the text chosen by the count N.  */
static bool
diagnostic_n_impl (rich_location *richloc, int opt, unsigned long n,
		   const char *singular_gmsgid, const char *plural_gmsgid,
		   va_list *ap, diagnostic_t kind)
{
  diagnostic_info diagnostic;

  diagnostic_set_info_translated (&diagnostic,
				  fake_ngettext (singular_gmsgid,
						 plural_gmsgid, n),
				  ap, richloc, kind);
  if (kind == DK_WARNING)
    diagnostic.option_index = opt;

  return diagnostic_report_diagnostic (global_dc, &diagnostic);
}

// Groups nest by depth. The entry points open one of their own, so a caller that wants an error
// and its notes in one group declares an object of this type around the calls; the inner groups
// then change only the depth.
auto_diagnostic_group::auto_diagnostic_group ()
{
  global_dc->diagnostic_group_nesting_depth++;
}

auto_diagnostic_group::~auto_diagnostic_group ()
{
  // Only the outermost group ends the sequence. Its end callback runs only if something was
  // printed, which pairs it with the begin callback, and resetting the count lets the next group
  // begin afresh.
  if (--global_dc->diagnostic_group_nesting_depth == 0)
    {
      if (global_dc->diagnostic_group_emission_count > 0
	  && global_dc->end_group_cb)
	global_dc->end_group_cb (global_dc);
      global_dc->diagnostic_group_emission_count = 0;
    }
}

/* The common body of the variadic entry points: reports one diagnostic
   of KIND at RICHLOC (or at LOCATION) in a diagnostic group of its
   own.  */
static bool
report_in_group (rich_location *richloc, int opt, const char *gmsgid,
		 va_list *ap, diagnostic_t kind)
{
  // Destroyed after the report has returned, which closes the group unless an outer one is open.
  // When the report ends the process through exit, the destructor does not run and the end
  // callback is not called.
  auto_diagnostic_group d;
  return diagnostic_impl (richloc, opt, gmsgid, ap, kind);
}

static bool
report_in_group (location_t location, int opt, const char *gmsgid,
		 va_list *ap, diagnostic_t kind)
{
  // The rich location lives on this stack frame, which is long enough because the report is
  // complete before the function returns.
  rich_location richloc (line_table, location);
  return report_in_group (&richloc, opt, gmsgid, ap, kind);
}

/* The same with the text chosen by the count N.  */
static bool
report_n_in_group (rich_location *richloc, int opt, unsigned long n,
		   const char *singular_gmsgid, const char *plural_gmsgid,
		   va_list *ap, diagnostic_t kind)
{
  auto_diagnostic_group d;
  return diagnostic_n_impl (richloc, opt, n, singular_gmsgid, plural_gmsgid,
			    ap, kind);
}

static bool
report_n_in_group (location_t location, int opt, unsigned long n,
		   const char *singular_gmsgid, const char *plural_gmsgid,
		   va_list *ap, diagnostic_t kind)
{
  rich_location richloc (line_table, location);
  return report_n_in_group (&richloc, opt, n, singular_gmsgid, plural_gmsgid,
			    ap, kind);
}

bool
emit_diagnostic (diagnostic_t kind, location_t location, int opt,
		 const char *gmsgid, ...)
{
  va_list ap;
  va_start (ap, gmsgid);
  bool ret = report_in_group (location, opt, gmsgid, &ap, kind);
  va_end (ap);
  return ret;
}

bool
emit_diagnostic (diagnostic_t kind, rich_location *richloc, int opt,
		 const char *gmsgid, ...)
{
  va_list ap;
  va_start (ap, gmsgid);
  bool ret = report_in_group (richloc, opt, gmsgid, &ap, kind);
  va_end (ap);
  return ret;
}

// Unlike the variadic forms, this opens no group, so grouping is left to the caller. The caller
// also keeps ownership of AP and ends it.
bool
emit_diagnostic_valist (diagnostic_t kind, location_t location, int opt,
			const char *gmsgid, va_list *ap)
{
  rich_location richloc (line_table, location);
  return diagnostic_impl (&richloc, opt, gmsgid, ap, kind);
}

void
inform (location_t location, const char *gmsgid, ...)
{
  va_list ap;
  va_start (ap, gmsgid);
  report_in_group (location, -1, gmsgid, &ap, DK_NOTE);
  va_end (ap);
}

void
inform (rich_location *richloc, const char *gmsgid, ...)
{
  va_list ap;
  va_start (ap, gmsgid);
  report_in_group (richloc, -1, gmsgid, &ap, DK_NOTE);
  va_end (ap);
}

void
inform_n (location_t location, unsigned long n, const char *singular_gmsgid,
	  const char *plural_gmsgid, ...)
{
  va_list ap;
  va_start (ap, plural_gmsgid);
  report_n_in_group (location, -1, n, singular_gmsgid, plural_gmsgid, &ap,
		     DK_NOTE);
  va_end (ap);
}

// Located at the current input_location; callers that know a more exact place use warning_at. The
// result tells whether the warning was printed, so that a follow-up note can be given only in that
// case.
bool
warning (int opt, const char *gmsgid, ...)
{
  va_list ap;
  va_start (ap, gmsgid);
  bool ret = report_in_group (input_location, opt, gmsgid, &ap, DK_WARNING);
  va_end (ap);
  return ret;
}

bool
warning_at (location_t location, int opt, const char *gmsgid, ...)
{
  va_list ap;
  va_start (ap, gmsgid);
  bool ret = report_in_group (location, opt, gmsgid, &ap, DK_WARNING);
  va_end (ap);
  return ret;
}

bool
warning_at (rich_location *richloc, int opt, const char *gmsgid, ...)
{
  va_list ap;
  va_start (ap, gmsgid);
  bool ret = report_in_group (richloc, opt, gmsgid, &ap, DK_WARNING);
  va_end (ap);
  return ret;
}

bool
warning_n (location_t location, int opt, unsigned long n,
	   const char *singular_gmsgid, const char *plural_gmsgid, ...)
{
  va_list ap;
  va_start (ap, plural_gmsgid);
  bool ret = report_n_in_group (location, opt, n, singular_gmsgid,
				plural_gmsgid, &ap, DK_WARNING);
  va_end (ap);
  return ret;
}

bool
warning_n (rich_location *richloc, int opt, unsigned long n,
	   const char *singular_gmsgid, const char *plural_gmsgid, ...)
{
  va_list ap;
  va_start (ap, plural_gmsgid);
  bool ret = report_n_in_group (richloc, opt, n, singular_gmsgid,
				plural_gmsgid, &ap, DK_WARNING);
  va_end (ap);
  return ret;
}

// For code that the language rules forbid but that is accepted by default: a warning, or an error
// once pedantic_errors is set. As with warnings, OPT can switch it off.
bool
pedwarn (location_t location, int opt, const char *gmsgid, ...)
{
  va_list ap;
  va_start (ap, gmsgid);
  bool ret = report_in_group (location, opt, gmsgid, &ap, DK_PEDWARN);
  va_end (ap);
  return ret;
}

bool
pedwarn (rich_location *richloc, int opt, const char *gmsgid, ...)
{
  va_list ap;
  va_start (ap, gmsgid);
  bool ret = report_in_group (richloc, opt, gmsgid, &ap, DK_PEDWARN);
  va_end (ap);
  return ret;
}

// Takes no option, because permissive alone decides between warning and error. The result is true
// in both cases as long as the diagnostic was printed.
bool
permerror (location_t location, const char *gmsgid, ...)
{
  va_list ap;
  va_start (ap, gmsgid);
  bool ret = report_in_group (location, -1, gmsgid, &ap, DK_PERMERROR);
  va_end (ap);
  return ret;
}

bool
permerror (rich_location *richloc, const char *gmsgid, ...)
{
  va_list ap;
  va_start (ap, gmsgid);
  bool ret = report_in_group (richloc, -1, gmsgid, &ap, DK_PERMERROR);
  va_end (ap);
  return ret;
}

// Returns to the caller unless the context is set to stop at errors, so the caller must be able to
// carry on afterwards.
void
error (const char *gmsgid, ...)
{
  va_list ap;
  va_start (ap, gmsgid);
  report_in_group (input_location, -1, gmsgid, &ap, DK_ERROR);
  va_end (ap);
}

void
error_at (location_t location, const char *gmsgid, ...)
{
  va_list ap;
  va_start (ap, gmsgid);
  report_in_group (location, -1, gmsgid, &ap, DK_ERROR);
  va_end (ap);
}

void
error_at (rich_location *richloc, const char *gmsgid, ...)
{
  va_list ap;
  va_start (ap, gmsgid);
  report_in_group (richloc, -1, gmsgid, &ap, DK_ERROR);
  va_end (ap);
}

void
error_n (location_t location, unsigned long n, const char *singular_gmsgid,
	 const char *plural_gmsgid, ...)
{
  va_list ap;
  va_start (ap, plural_gmsgid);
  report_n_in_group (location, -1, n, singular_gmsgid, plural_gmsgid, &ap,
		     DK_ERROR);
  va_end (ap);
}

// Counted apart from errors but treated like one: it adds to the error limit, makes seen_error
// true and obeys the setting that stops at the first error.
void
sorry (const char *gmsgid, ...)
{
  va_list ap;
  va_start (ap, gmsgid);
  report_in_group (input_location, -1, gmsgid, &ap, DK_SORRY);
  va_end (ap);
}

void
sorry_at (location_t location, const char *gmsgid, ...)
{
  va_list ap;
  va_start (ap, gmsgid);
  report_in_group (location, -1, gmsgid, &ap, DK_SORRY);
  va_end (ap);
}

void
fatal_error (location_t location, const char *gmsgid, ...)
{
  va_list ap;
  va_start (ap, gmsgid);
  report_in_group (location, -1, gmsgid, &ap, DK_FATAL);
  va_end (ap);

  /* A fatal error always ends the process after its report.  */
  real_abort ();
}

void
internal_error (const char *gmsgid, ...)
{
  va_list ap;
  va_start (ap, gmsgid);
  report_in_group (input_location, -1, gmsgid, &ap, DK_ICE);
  va_end (ap);

  real_abort ();
}

// Uses the same route as internal_error, but its kind skips the stack walk in
// diagnostic_action_after_output.
void
internal_error_no_backtrace (const char *gmsgid, ...)
{
  va_list ap;
  va_start (ap, gmsgid);
  report_in_group (input_location, -1, gmsgid, &ap, DK_ICE_NOBT);
  va_end (ap);

  real_abort ();
}

/* ---- Other output ---- */

void
fnotice (FILE *file, const char *cmsgid, ...)
{
  va_list ap;
  va_start (ap, cmsgid);
  vfprintf (file, cmsgid, ap);
  va_end (ap);
}

// Prints a message on global_dc's printer as a line of its own. It skips the filters, the counters
// and the lock, so it has no effect on seen_error or the error limit.
void
verbatim (const char *gmsgid, ...)
{
  va_list ap;

  va_start (ap, gmsgid);
  text_info text (gmsgid, &ap, errno);
  pp_format_verbatim (global_dc->printer, &text);
  pp_newline_and_flush (global_dc->printer);
  va_end (ap);
}

// Adds a note without going through diagnostic_report_diagnostic. It is neither counted nor
// stopped by the lock, so a starter or finalizer hook can use it in the middle of a report. Only
// inhibit_notes_p suppresses it.
void
diagnostic_append_note (diagnostic_context *context, location_t location,
			const char *gmsgid, ...)
{
  diagnostic_info diagnostic;
  va_list ap;
  rich_location richloc (line_table, location);

  va_start (ap, gmsgid);
  diagnostic_set_info (&diagnostic, gmsgid, &ap, &richloc, DK_NOTE);
  if (context->inhibit_notes_p)
    {
      va_end (ap);
      return;
    }

  // The enclosing diagnostic's prefix is taken out of the printer, not just read, so that setting
  // and destroying the note's own prefix leaves it intact for the restoration below.
  char *saved_prefix = pp_take_prefix (context->printer);
  pp_set_prefix (context->printer,
		 diagnostic_build_prefix (context, &diagnostic));
  pp_format (context->printer, &diagnostic.message);
  pp_output_formatted_text (context->printer);
  pp_destroy_prefix (context->printer);
  pp_set_prefix (context->printer, saved_prefix);
  diagnostic_show_locus (context, &richloc, DK_NOTE);
  va_end (ap);
}

// Formats into storage obtained from xvasprintf; the caller owns the result and releases it with
// free.
char *
build_message_string (const char *msg, ...)
{
  va_list ap;
  va_start (ap, msg);
  char *str = xvasprintf (msg, ap);
  va_end (ap);
  return str;
}

// Meant for values that are not negative. For 1234 the divisions give 123, 12 and 1, so the result
// is 4; any value below 10, including 0, gives 1.
int
num_digits (int value)
{
  int digits = 1;
  while (value >= 10)
    {
      value /= 10;
      digits++;
    }
  return digits;
}

// Shortens a path by the directories it shares with this source file. If this file is
// /b/src/support/diagnostic.cc, then /b/src/front/parse.cc gives "front/parse.cc". The result
// points into NAME and must not be freed or outlive it.
const char *
trim_filename (const char *name)
{
  static const char this_file[] = __FILE__;
  const char *p = name;
  const char *q = this_file;

  /* Leading "../" components say nothing about the tree.  */
  while (p[0] == '.' && p[1] == '.' && IS_DIR_SEPARATOR (p[2]))
    p += 3;
  while (q[0] == '.' && q[1] == '.' && IS_DIR_SEPARATOR (q[2]))
    q += 3;

  /* Skip what the two paths have in common ...  */
  while (*p == *q && *p != '\0')
    p++, q++;

  /* ... back to the start of the component where they differ.  */
  while (p > name && !IS_DIR_SEPARATOR (p[-1]))
    p--;

  // For a file in the same directory, say dump.cc, the match runs one letter into the name; the
  // step back restores the whole of "dump.cc".
  return p;
}

// Turns a failed internal check into an internal error at input_location, naming the place in the
// program's own source. It does not return, because internal_error ends the process.
void
fancy_abort (const char *file, int line, const char *function)
{
  internal_error ("in %s, at %s:%d", function, trim_filename (file), line);
}
