/* The caret display.

   Placeholder module: it ends the message line and records the location
   shown, which is all a context without caret display needs.  Showing
   source lines with carets, ranges and fix-it hints is not provided yet;
   the full caret display replaces this module.  */

#include "diagnostic.h"

void
diagnostic_show_locus (diagnostic_context *context, rich_location *richloc,
		       diagnostic_t)
{
  pp_newline (context->printer);

  location_t loc = richloc->get_loc ();
  if (!context->show_caret || loc <= BUILTINS_LOCATION
      || (loc == context->last_location
	  && richloc->get_num_fixit_hints () == 0))
    return;
  context->last_location = loc;
}
