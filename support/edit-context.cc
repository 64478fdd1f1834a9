/* The edit context.

   Placeholder module: applying fix-it hints is not provided yet.  No
   program built so far creates an edit context; one that is created
   becomes invalid on its first hints and then produces nothing, so it
   never offers a partial edit.  The full implementation replaces this
   module.  */

#include "edit-context.h"

edit_context::edit_context () : m_valid (true)
{
}

edit_context::~edit_context ()
{
}

void
edit_context::add_fixits (rich_location *richloc)
{
  if (richloc->get_num_fixit_hints () > 0
      || richloc->seen_impossible_fixit_p ())
    m_valid = false;
}

char *
edit_context::get_content (const char *)
{
  return nullptr;
}

char *
edit_context::generate_diff (bool)
{
  return nullptr;
}

void
edit_context::print_diff (pretty_printer *, bool)
{
}
