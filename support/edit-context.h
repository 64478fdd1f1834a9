/* The edit context: collects the fix-it hints of many diagnostics and
   applies them to in-memory copies of the source.  */

#ifndef QEL_EDIT_CONTEXT_H
#define QEL_EDIT_CONTEXT_H

#include "line-map.h"

class pretty_printer;

class edit_context
{
public:
  edit_context ();
  ~edit_context ();
  edit_context (const edit_context &) = delete;
  edit_context &operator= (const edit_context &) = delete;

  /* Applies every fix-it hint of RICHLOC.  */
  void add_fixits (rich_location *richloc);

  /* The edited content of FILENAME as a new heap string, or null.  */
  char *get_content (const char *filename);

  /* The diff of every edited file as a new heap string, or null.  */
  char *generate_diff (bool show_filenames);

  /* Prints the diff of every edited file to PP.  */
  void print_diff (pretty_printer *pp, bool show_filenames);

private:
  bool m_valid;
};

#endif /* QEL_EDIT_CONTEXT_H */
