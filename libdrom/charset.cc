/* Character-set conversion, universal character names and the
   interpretation of string and character literals.  */

#include <errno.h>
#include <string.h>

#include "internal.h"

const char *
_cpp_default_encoding (void)
{
  return "UTF-8";
}

void
_cpp_init_default_converters (cpp_reader *)
{
}

void
cpp_init_iconv (cpp_reader *)
{
}

void
_cpp_destroy_iconv (cpp_reader *)
{
}

unsigned char *
_cpp_convert_input (cpp_reader *, const char *, unsigned char *input,
		    size_t size, size_t len, const unsigned char **buffer_start,
		    off_t *st_size)
{
  unsigned char *buffer = input;
  if (size < len + 16)
    buffer = (unsigned char *) xrealloc (buffer, len + 16);
  memset (buffer + len, 0, 16);
  buffer[len] = (len > 0 && buffer[len - 1] == '\r') ? '\r' : '\n';
  *st_size = len;
  *buffer_start = buffer;
  return buffer;
}

cppchar_t
cpp_host_to_exec_charset (cpp_reader *, cppchar_t c)
{
  return c;
}

bool
cpp_interpret_string (cpp_reader *, const cpp_string *, size_t,
		      cpp_string *, enum cpp_ttype)
{
  return false;
}

bool
cpp_interpret_string_notranslate (cpp_reader *, const cpp_string *, size_t,
				  cpp_string *, enum cpp_ttype)
{
  return false;
}

const char *
cpp_interpret_string_ranges (cpp_reader *, const cpp_string *,
			     cpp_string_location_reader *, size_t,
			     cpp_substring_ranges *, enum cpp_ttype)
{
  return "cpp_interpret_string_1 failed";
}

cppchar_t
cpp_interpret_charconst (cpp_reader *, const cpp_token *,
			 unsigned int *pchars_seen, int *unsignedp)
{
  *pchars_seen = 0;
  *unsignedp = 0;
  return 0;
}

cpp_hashnode *
_cpp_interpret_identifier (cpp_reader *pfile, const unsigned char *id,
			   size_t len)
{
  return CPP_HASHNODE (ht_lookup (pfile->hash_table, id, len, HT_ALLOC));
}

/* ---- String locations ---- */

cpp_string_location_reader::cpp_string_location_reader (location_t src_loc,
							line_maps *line_table)
  : m_loc (src_loc), m_offset_per_column (1), m_line_table (line_table)
{
}

source_range
cpp_string_location_reader::get_next ()
{
  source_range result;
  result.m_start = m_loc;
  result.m_finish = m_loc;
  if (m_loc <= LINE_MAP_MAX_LOCATION_WITH_COLS)
    m_loc += m_offset_per_column;
  return result;
}

cpp_substring_ranges::cpp_substring_ranges ()
  : m_ranges (NULL), m_num_ranges (0), m_alloc_ranges (8)
{
  m_ranges = (source_range *) xmalloc (sizeof (source_range)
				       * m_alloc_ranges);
}

cpp_substring_ranges::~cpp_substring_ranges ()
{
  free (m_ranges);
}

void
cpp_substring_ranges::add_range (source_range range)
{
  if (m_num_ranges >= m_alloc_ranges)
    {
      m_alloc_ranges *= 2;
      m_ranges = (source_range *) xrealloc (m_ranges,
					    sizeof (source_range)
					    * m_alloc_ranges);
    }
  m_ranges[m_num_ranges++] = range;
}

void
cpp_substring_ranges::add_n_ranges (int num,
				    cpp_string_location_reader &loc_reader)
{
  for (int i = 0; i < num; i++)
    add_range (loc_reader.get_next ());
}
