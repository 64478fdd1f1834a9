/* Memory statistics: location hashing, report rows and ordering.  */

#include "mem-stats.h"

#include <stdio.h>
#include <string.h>

// Turns allocation locations and their usage records into the text report on standard error. A
// location's hash takes in the addresses of its name strings, not their characters, so it agrees
// with the equality test. For printing, the location is shortened to fit its column, and the usage
// figures follow it in fixed-width fields shared by the heading, row and total lines.
hashval_t
mem_location::hash () const
{
  hashval_t h = iterative_hash (&m_filename, sizeof m_filename, 0);
  h = iterative_hash (&m_function, sizeof m_function, h);
  hashval_t a = 0x9e3779b9;
  hashval_t b = (hashval_t) m_line;
  hashval_t c = h;
  iterative_hash_mix (a, b, c);
  return c;
}

/* Text printed for a missing file or function name.  */
static const char *
name_or_null (const char *s)
{
  return s ? s : "(null)";
}

const char *
mem_location::get_trimmed_filename () const
{
  const char *name = name_or_null (m_filename);
  const char *rest = name;
  // Each search resumes one character past the last match, so the final one wins:
  // "/a/qel/b/qel/c.cc" gives "c.cc". The result points into the original string and must not be
  // freed.
  for (const char *p = strstr (name, "qel/"); p != nullptr;
       p = strstr (p + 1, "qel/"))
    rest = p + 4;
  return rest;
}

void
mem_location::to_string (char (&buf)[MEM_STATS_LOCATION_WIDTH + 1]) const
{
  // An overlong text loses its end, so the function name is cut first.
  snprintf (buf, sizeof buf, "%s:%i (%s)", get_trimmed_filename (),
            (int) m_line, name_or_null (m_function));
}

// Returns 1 when the first record is smaller, which puts larger ones first: 100 bytes against 300
// gives 1. Comparing instead of subtracting avoids unsigned wraparound.
int
mem_usage::compare (const void *a, const void *b)
{
  const mem_usage *u1 = static_cast<const mem_list_entry *> (a)->second;
  const mem_usage *u2 = static_cast<const mem_list_entry *> (b)->second;
  if (u1->m_allocated == u2->m_allocated && u1->m_peak == u2->m_peak
      && u1->m_times == u2->m_times)
    return 0;
  if (u1->m_allocated != u2->m_allocated)
    return u1->m_allocated < u2->m_allocated ? 1 : -1;
  if (u1->m_peak != u2->m_peak)
    return u1->m_peak < u2->m_peak ? 1 : -1;
  return u1->m_times < u2->m_times ? 1 : -1;
}

void
print_dash_line ()
{
  char line[141];
  memset (line, '-', 140);
  line[140] = '\0';
  fprintf (stderr, "%s\n", line);
}

void
vec_usage::dump (const mem_location *loc, const vec_usage &total) const
{
  char s[MEM_STATS_LOCATION_WIDTH + 1];
  loc->to_string (s);
  // Byte and item figures are scaled, so 20480 prints as "20k", while the element size and times
  // print in full.
  fprintf (stderr,
           "%-48s %10lu%10lu%c:%4.1f%%%9lu%c%10lu:%4.1f%%%10lu%c%10lu%c\n", s,
           (unsigned long) m_element_size, mem_size_amount (m_allocated),
           mem_size_label (m_allocated),
           mem_percent (m_allocated, total.m_allocated),
           mem_size_amount (m_peak), mem_size_label (m_peak),
           (unsigned long) m_times, mem_percent (m_times, total.m_times),
           mem_size_amount (m_items), mem_size_label (m_items),
           mem_size_amount (m_items_peak), mem_size_label (m_items_peak));
}

void
vec_usage::dump_header (const char *name)
{
  // The widths add up to the row's column ends, so change both formats together.
  fprintf (stderr, "%-48s %10s%11s%16s%10s%17s%11s\n", name, "sizeof(T)",
           "Leak", "Peak", "Times", "Leak items", "Peak items");
}

void
vec_usage::dump_footer () const
{
  // 64 after the five letters of "Total" ends at column 69, under the rows' allocated bytes.
  fprintf (stderr, "%s%64lu%c%25lu%c%16lu%c\n", "Total",
           mem_size_amount (m_allocated), mem_size_label (m_allocated),
           mem_size_amount (m_times), mem_size_label (m_times),
           mem_size_amount (m_items), mem_size_label (m_items));
}
