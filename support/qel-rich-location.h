/* A rich location that can take further locations when the caret
   display would show them together with the primary one.  */

#ifndef QEL_QEL_RICH_LOCATION_H
#define QEL_QEL_RICH_LOCATION_H

#include "line-map.h"

class qel_rich_location : public rich_location
{
public:
  qel_rich_location (location_t loc, const range_label *label = nullptr)
    : rich_location (line_table, loc, label)
  {
  }

  /* Appends LOC as a range without caret and without label, and returns
     true, when the caret display of this location on the global
     diagnostic context would show it within the lines that it shows
     already; otherwise changes nothing and returns false.  */
  bool add_location_if_nearby (location_t loc);
};

#endif /* QEL_QEL_RICH_LOCATION_H */
