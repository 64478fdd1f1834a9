/* Traditional mode.  Not yet built: the reader never turns it on until
   the client can ask for it.  */

#include "internal.h"

bool
_cpp_read_logical_line_trad (cpp_reader *)
{
  return false;
}

bool
_cpp_scan_out_logical_line (cpp_reader *, cpp_macro *, bool)
{
  return true;
}

cpp_macro *
_cpp_create_trad_definition (cpp_reader *)
{
  return NULL;
}

bool
_cpp_expansions_different_trad (const cpp_macro *, const cpp_macro *)
{
  return false;
}

size_t
_cpp_replacement_text_len (const cpp_macro *)
{
  return 0;
}

unsigned char *
_cpp_copy_replacement_text (const cpp_macro *, unsigned char *dest)
{
  return dest;
}

void
_cpp_overlay_buffer (cpp_reader *pfile, const unsigned char *start,
		     size_t len)
{
  cpp_buffer *buffer = pfile->buffer;

  pfile->overlaid_buffer = buffer;
  pfile->saved_cur = buffer->cur;
  pfile->saved_rlimit = buffer->rlimit;
  pfile->saved_line_base = buffer->next_line;
  buffer->need_line = false;

  buffer->cur = start;
  buffer->line_base = start;
  buffer->rlimit = start + len;
}

void
_cpp_remove_overlay (cpp_reader *pfile)
{
  cpp_buffer *buffer = pfile->overlaid_buffer;

  buffer->cur = pfile->saved_cur;
  buffer->rlimit = pfile->saved_rlimit;
  buffer->line_base = pfile->saved_line_base;
  buffer->need_line = true;

  pfile->overlaid_buffer = NULL;
}
