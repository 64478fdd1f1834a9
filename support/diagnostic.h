/* The diagnostic context: the state of diagnostic output and the central
   routine that every report of the programs goes through.  */

#ifndef QEL_DIAGNOSTIC_H
#define QEL_DIAGNOSTIC_H

#include "diagnostic-color.h"
#include "diagnostic-core.h"
#include "input.h"
#include "pretty-print.h"
#include "version.h"

class edit_context;

/* One diagnostic being reported.  */
struct diagnostic_info
{
  text_info message;
  rich_location *richloc;
  /* Client data; cleared while the diagnostic is printed.  */
  void *x_data;
  diagnostic_t kind;
  /* The controlling option, 0 when none.  */
  int option_index;
};

/* One entry of the classification history.  An entry of kind DK_POP
   marks a pop; its option is then the history length saved by the
   matching push.  */
struct diagnostic_classification_change_t
{
  location_t location;
  int option;
  diagnostic_t kind;
};

struct diagnostic_context;

typedef void (*diagnostic_starter_fn) (diagnostic_context *,
				       diagnostic_info *);
typedef void (*diagnostic_start_span_fn) (diagnostic_context *,
					  expanded_location);
typedef void (*diagnostic_finalizer_fn) (diagnostic_context *,
					 diagnostic_info *, diagnostic_t);

/* The state of diagnostic output.  */
struct diagnostic_context
{
  /* The formatted-output buffer; owned.  */
  pretty_printer *printer;

  /* Diagnostics reported per kind.  */
  int diagnostic_count[DK_LAST_DIAGNOSTIC_KIND];

  /* All warnings are reported as errors.  */
  bool warning_as_error_requested;

  /* Option slots.  */
  int n_opts;

  /* Per-option kind set on the command line; owned.  */
  diagnostic_t *classify_diagnostic;

  /* Per-location reclassifications in the order made; owned.  */
  diagnostic_classification_change_t *classification_history;
  int n_classification_history;

  /* Saved history lengths of nested pushes; owned.  */
  int *push_list;
  int n_push;

  /* Source lines with carets are shown.  */
  bool show_caret;
  int caret_max_width;
  char caret_chars[3];

  /* The controlling option is appended to each message.  */
  bool show_option_requested;

  /* Errors, fatal errors and internal errors abort the process.  */
  bool abort_on_error;

  /* Locations show the column.  */
  bool show_column;

  /* Pedantic warnings are errors.  */
  bool pedantic_errors;

  /* Permissive errors are warnings.  */
  bool permissive;

  /* Option index reported with permissive errors.  */
  int opt_permissive;

  /* The first error ends the process.  */
  bool fatal_errors;

  /* All warnings are suppressed.  */
  bool dc_inhibit_warnings;

  /* Warnings are reported in system headers too.  */
  bool dc_warn_system_headers;

  /* Error limit; 0 means none.  */
  int max_errors;

  diagnostic_starter_fn begin_diagnostic;
  diagnostic_start_span_fn start_span;
  diagnostic_finalizer_fn end_diagnostic;

  /* Called before an internal error is printed; may be null.  */
  void (*internal_error) (diagnostic_context *, const char *, va_list *);

  /* Whether a warning option is on.  */
  int (*option_enabled) (int, void *);
  void *option_state;

  /* Text of an option for show_option_requested: a heap string or null,
     freed by the caller.  */
  char *(*option_name) (diagnostic_context *, int, diagnostic_t,
			diagnostic_t);

  /* Client data.  */
  void *x_data;

  /* Last location shown by the caret display.  */
  location_t last_location;

  /* Ordinary map of the last include chain reported.  */
  const line_map_ordinary *last_module;

  /* Nesting depth of reports in progress.  */
  int lock;

  bool inhibit_notes_p;
  bool colorize_source_p;
  bool show_labels_p;
  bool show_line_numbers_p;
  int min_margin_width;
  bool show_ruler_p;
  bool parseable_fixits_p;

  /* Collects fix-it hints for a diff; owned, null when not used.  */
  edit_context *edit_context_ptr;

  int diagnostic_group_nesting_depth;
  int diagnostic_group_emission_count;
  void (*begin_group_cb) (diagnostic_context *);
  void (*end_group_cb) (diagnostic_context *);
  void (*final_cb) (diagnostic_context *);
};

/* The one context, all zero until diagnostic_initialize.  */
extern diagnostic_context *global_dc;

/* Kind texts and colour names, indexed by diagnostic_t.  */
extern const char *const diagnostic_kind_text[DK_LAST_DIAGNOSTIC_KIND + 1];
extern const char *const diagnostic_kind_color[DK_LAST_DIAGNOSTIC_KIND + 1];

/* The colour name of KIND, or null.  */
extern const char *diagnostic_get_color_for_kind (diagnostic_t kind);

/* Set-up and tear-down.  */
extern void diagnostic_initialize (diagnostic_context *context, int n_opts);
extern void diagnostic_color_init (diagnostic_context *context,
				   int value = -1);
extern void diagnostic_set_caret_max_width (diagnostic_context *context,
					    int value);
extern int get_terminal_width (void);
extern void diagnostic_finish (diagnostic_context *context);

/* Option classification.  */
extern diagnostic_t diagnostic_classify_diagnostic (diagnostic_context *context,
						    int option_index,
						    diagnostic_t new_kind,
						    location_t where);
extern void diagnostic_push_diagnostics (diagnostic_context *context,
					 location_t where);
extern void diagnostic_pop_diagnostics (diagnostic_context *context,
					location_t where);

/* The central routine.  */
extern void diagnostic_set_info (diagnostic_info *diagnostic,
				 const char *gmsgid, va_list *ap,
				 rich_location *richloc, diagnostic_t kind);
extern void diagnostic_set_info_translated (diagnostic_info *diagnostic,
					    const char *msg, va_list *ap,
					    rich_location *richloc,
					    diagnostic_t kind);
extern bool diagnostic_report_diagnostic (diagnostic_context *context,
					  diagnostic_info *diagnostic);
extern void diagnostic_action_after_output (diagnostic_context *context,
					    diagnostic_t kind);
extern void diagnostic_check_max_errors (diagnostic_context *context,
					 bool flush = false);

/* Other output.  */
extern void diagnostic_append_note (diagnostic_context *context,
				    location_t location, const char *gmsgid,
				    ...);
extern char *build_message_string (const char *msg, ...)
  __attribute__ ((format (printf, 1, 2)));
extern char *file_name_as_prefix (diagnostic_context *context,
				  const char *f);
extern int num_digits (int value);
extern const char *trim_filename (const char *name);

/* Default hooks.  */
extern void default_diagnostic_starter (diagnostic_context *context,
					diagnostic_info *diagnostic);
extern void default_diagnostic_start_span_fn (diagnostic_context *context,
					      expanded_location exploc);
extern void default_diagnostic_finalizer (diagnostic_context *context,
					  diagnostic_info *diagnostic,
					  diagnostic_t orig_kind);
extern void default_diagnostic_final_cb (diagnostic_context *context);

/* Prefix, location text and include chain.  */
extern char *diagnostic_build_prefix (diagnostic_context *context,
				      const diagnostic_info *diagnostic);
extern char *diagnostic_get_location_text (diagnostic_context *context,
					   expanded_location s);
extern void diagnostic_report_current_module (diagnostic_context *context,
					      location_t where);

/* Call-backs of the internal-error backtrace: one frame (DATA points to
   the int frame counter), and a failure of the backtrace library.  */
extern int bt_callback (void *data, uintptr_t pc, const char *filename,
			int lineno, const char *function);
extern void bt_err_callback (void *data, const char *msg, int errnum);

/* The caret display: ends the message line and, when enabled, shows the
   source lines of RICHLOC.  */
extern void diagnostic_show_locus (diagnostic_context *context,
				   rich_location *richloc,
				   diagnostic_t diagnostic_kind);

#endif /* QEL_DIAGNOSTIC_H */
