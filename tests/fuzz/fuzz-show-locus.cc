// Fuzz target: the caret display and the edit context on fuzzed source
// text with fuzzed ranges, labels and fix-it hints.
//
// The input's first 64 bytes drive the diagnostic, the rest is the text
// of the source file (written to a scratch file and entered into a line
// table, one ordinary map).  Control bytes (0 past the end of a short
// input):
//   0      flags: 1 line numbers, 2 colour, 4 labels, 8 ruler,
//          16 coloured source, 32 nearby-location test, 64 fix-its given
//          straight to the edit context (bypassing the rich location),
//          128 many diagnostics on the file afterwards: for each line K
//          (at most 2000), range 0 and, with further ranges, range 1
//          moved K lines down (wrapping past the end), as a compiler
//          reports one diagnostic after another while it reads on
//   1      display width (0: unlimited)
//   2      low 3 bits: further ranges (0-7); high bits: fix-it hints (0-7)
//   3-42   eight ranges of 5 bytes: start line, start column, finish
//          line, finish column, kind (low 2 bits) and label (bit 2)
//   43-63  seven hints of 3 bytes: kind and text (low 3 bits kind: insert
//          before, insert after, replace or remove the next range, a raw
//          hint; high bits pick the text), line, column (a raw hint ends
//          at the column that the byte after its own three gives)
// Lines and columns are reduced into a little beyond the text's size, so
// that both valid positions and positions past the ends are common.
//
// The display must not crash or read out of bounds, and an edit context
// that stayed valid must give content and a diff.

#include "fuzz-support.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "../support/locus-fixture.h"
#include "diagnostic.h"
#include "edit-context.h"
#include "kest-fixtures.h"
#include "qel-rich-location.h"

namespace {

const size_t control_size = 64;

const char *const texts[] = {
  "", "x", "abc", "\n", "new line\n", "\t", "a\nb", "a longer replacement",
};

class fuzz_label : public range_label
{
public:
  label_text
  get_text (unsigned range_idx) const override
  {
    label_text result;
    if (range_idx % 3 == 2)
      {
	result.m_buffer = nullptr;
	result.m_caller_owned = false;
      }
    else
      {
	result.m_buffer = xstrdup (range_idx % 2 ? "odd label" : "l");
	result.m_caller_owned = true;
      }
    return result;
  }
};

size_t
round_alloc_size (size_t size)
{
  return size;
}

} // namespace

extern "C" int
LLVMFuzzerInitialize (int *, char ***)
{
  return 0;
}

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  fuzz::quiet_streams quiet;
  static std::string path;
  if (path.empty ())
    path = fuzz::scratch_dir () + "/src.c";

  std::string source;
  if (size > control_size)
    source.assign ((const char *) data + control_size, size - control_size);
  FUZZ_CHECK (kest_fixture::write_file (path, source));

  auto ctl = [&] (size_t i) { return fuzz::byte_at (data, size, i); };
  unsigned int flags = ctl (0);

  unsigned int lines = 1, longest = 1, len = 0;
  for (char c : source)
    if (c == '\n')
      {
	lines++;
	len = 0;
      }
    else if (++len > longest)
      longest = len;
  if (longest > 1000)
    longest = 1000;

  line_maps *saved_table = line_table;
  line_maps *table = new line_maps ();
  linemap_init (table, BUILTINS_LOCATION);
  table->round_alloc_size = round_alloc_size;
  line_table = table;
  unsigned int map = locus_enter_file (table, path.c_str (), source,
				       longest + 8);
  auto at = [&] (unsigned int line, unsigned int column) {
    return locus_position (table, map, line % (lines + 3),
			   column % (longest + 6));
  };

  diagnostic_context dc;
  memset (&dc, 0, sizeof dc);
  diagnostic_initialize (&dc, 0);
  dc.show_caret = true;
  dc.caret_max_width = ctl (1) ? ctl (1) : INT_MAX;
  dc.show_line_numbers_p = flags & 1;
  dc.printer->show_color = flags & 2;
  dc.show_labels_p = flags & 4;
  dc.show_ruler_p = flags & 8;
  dc.colorize_source_p = flags & 16;
  dc.min_margin_width = ctl (2) >> 6;

  fuzz_label label;
  unsigned int n_ranges = ctl (2) & 7;
  unsigned int n_hints = (ctl (2) >> 3) & 7;
  location_t locs[8];
  for (unsigned int i = 0; i < 8; i++)
    {
      size_t b = 3 + i * 5;
      location_t start = at (ctl (b), ctl (b + 1));
      location_t finish = at (ctl (b + 2), ctl (b + 3));
      locs[i] = make_location (start, start, finish);
    }

  {
    qel_rich_location richloc (locs[0], ctl (7) & 4 ? &label : nullptr);
    for (unsigned int i = 1; i <= n_ranges && i < 8; i++)
      {
	uint8_t kind = ctl (3 + i * 5 + 4);
	richloc.add_range (locs[i], (range_display_kind) ((kind & 3) % 3),
			   kind & 4 ? &label : nullptr);
      }

    edit_context ec;
    for (unsigned int j = 0; j < n_hints; j++)
      {
	size_t b = 43 + j * 3;
	uint8_t kind = ctl (b);
	const char *text = texts[(kind >> 3) % 8];
	location_t where = at (ctl (b + 1), ctl (b + 2));
	switch (kind & 7)
	  {
	  case 0:
	    richloc.add_fixit_insert_before (where, text);
	    break;
	  case 1:
	    richloc.add_fixit_insert_after (where, text);
	    break;
	  case 2:
	    richloc.add_fixit_replace (locs[(j + 1) % 8], text);
	    break;
	  case 3:
	    richloc.add_fixit_remove (locs[(j + 1) % 8]);
	    break;
	  default:
	    {
	      fixit_hint raw (where, at (ctl (b + 1), ctl (b + 4)), text);
	      ec.apply_fixit (&raw);
	    }
	    break;
	  }
      }

    if (flags & 32)
      {
	diagnostic_context *saved_dc = global_dc;
	global_dc = &dc;
	richloc.add_location_if_nearby (locs[7]);
	global_dc = saved_dc;
      }

    diagnostic_show_locus (&dc, &richloc, (diagnostic_t) (ctl (1) % 14));
    ec.add_fixits (&richloc);
    if (ec.valid_p ())
      {
	char *content = ec.get_content (path.c_str ());
	FUZZ_CHECK (content != nullptr);
	free (content);
	char *diff = ec.generate_diff (true);
	FUZZ_CHECK (diff != nullptr);
	free (diff);
      }
    else
      FUZZ_CHECK (ec.generate_diff (false) == nullptr);
    ec.get_effective_column (path.c_str (), ctl (4), ctl (5));
  }

  if (flags & 128)
    {
      unsigned int count = lines + 3 < 2000 ? lines + 3 : 2000;
      for (unsigned int k = 1; k <= count; k++)
	{
	  auto moved = [&] (unsigned int i) {
	    size_t b = 3 + i * 5;
	    location_t start = at (ctl (b) + k, ctl (b + 1));
	    location_t finish = at (ctl (b + 2) + k, ctl (b + 3));
	    return make_location (start, start, finish);
	  };
	  rich_location richloc (line_table, moved (0));
	  if (n_ranges > 0)
	    richloc.add_range (moved (1),
			       (range_display_kind) ((ctl (12) & 3) % 3));
	  diagnostic_show_locus (&dc, &richloc, DK_WARNING);
	  pp_clear_output_area (dc.printer);
	}
    }

  diagnostic_finish (&dc);
  diagnostic_file_cache_fini ();
  line_table = saved_table;
  free (table->info_ordinary.maps);
  free (table->location_adhoc_data_map.data);
  delete table;
  return 0;
}
