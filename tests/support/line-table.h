/* A line table for tests: initialised, made the current `line_table',
   and released with every array it allocated when the test ends.  */

#ifndef QEL_TESTS_SUPPORT_LINE_TABLE_H
#define QEL_TESTS_SUPPORT_LINE_TABLE_H

#include <stdlib.h>

#include "line-map.h"

class test_line_table
{
public:
  /* RANGE_BITS becomes the table's default_range_bits; the size-rounding
     call-back keeps sizes as they are.  */
  explicit test_line_table (unsigned int range_bits = 0)
  {
    linemap_init (&m_set, BUILTINS_LOCATION);
    m_set.round_alloc_size = keep_size;
    m_set.default_range_bits = range_bits;
    m_saved = line_table;
    line_table = &m_set;
  }

  ~test_line_table ()
  {
    line_table = m_saved;
    for (unsigned int i = 0; i < m_set.info_macro.used; i++)
      free (m_set.info_macro.maps[i].macro_locations);
    free (m_set.info_macro.maps);
    free (m_set.info_ordinary.maps);
    free (m_set.location_adhoc_data_map.data);
  }

  test_line_table (const test_line_table &) = delete;
  test_line_table &operator= (const test_line_table &) = delete;

  line_maps *get () { return &m_set; }
  line_maps *operator-> () { return &m_set; }

  static size_t keep_size (size_t size) { return size; }

private:
  line_maps m_set;
  line_maps *m_saved;
};

#endif /* QEL_TESTS_SUPPORT_LINE_TABLE_H */
