// Fuzz target: the line-map API driven by a fuzzed sequence of calls, in
// the order a preprocessor makes them.
//
// Input: byte 0 is the table's default range bits (taken modulo 8); then
// operations of 4 bytes each, an opcode and three argument bytes:
//   0  linemap_add: reason (arg0 % 4), system header (arg0 & 4), one of a
//      few file names (arg1 % 5, the last being null), line arg2 * 7
//   1  linemap_line_start: line = current + (arg0 - 16), or arg0 << 16
//      when arg2 & 1; column hint arg1 * 20
//   2  linemap_position_for_column and its inline form, which must agree:
//      column arg0 * 64 + arg1
//   3  linemap_enter_macro: arg0 % 24 tokens expanded at an unused
//      location taken so far (arg1), spelt at and standing for locations
//      taken before it (arg2 and onward)
//   4  get_combined_adhoc_loc of taken locations (arg0, arg1, arg2), with
//      client data when arg2 & 1
//   5  queries of one taken location (arg0) against another (arg1):
//      lookup, the three resolutions, expansion, ordering, moving by
//      arg2 columns, system-header and definition tests, dumps
//   6  linemap_position_for_line_and_column in the last ordinary map
//   7  a jump of highest_location toward the limits of location space
//      (arg0 % 4 picks 0x50000000, 0x60000000, 0x6FFFFF00 or 0x7000000)
// The first operation is always an LC_ENTER of the main file.
//
// Besides surviving, every column location taken below 0x50000000 on a
// line with columns must expand back to its line and column, and every
// macro token location must be found in its map at its index.  Every
// line and column location taken below 0x70000000 must keep the file,
// line and column it first expanded to: when it is queried, once location
// space has run out (a map starts at 0), and at the end; no number may
// be handed out again for another place.  Once the last map starts at 0,
// lines and columns get the unknown location, and the highest location
// handed out never comes down.  A line whose start got the unknown
// location gives its columns the unknown location too.  Files entered
// and left again follow a stack: leaving a file without naming the one
// to resume resumes the file that entered it, and a map is the main
// file's exactly when no entered file is still open; this holds also
// for maps added after location space ran out.

#include "diagnostic.h"
#include "fuzz-support.h"
#include "input.h"

#include <stdlib.h>
#include <string.h>

#include <map>
#include <set>
#include <vector>

namespace {

size_t
keep_size (size_t size)
{
  return size;
}

// Where a location pointed when it was handed out.
struct place
{
  const char *file;
  int line;
  int column;
  bool operator== (const place &o) const
  {
    return file == o.file && line == o.line && column == o.column;
  }
};

// The place of the ordinary location LOC; false when no ordinary map
// holds it.
bool
place_of (line_maps *set, location_t loc, place *out)
{
  const line_map *map = linemap_lookup (set, loc);
  if (map == nullptr || linemap_macro_expansion_map_p (map))
    return false;
  expanded_location xloc = linemap_expand_location (set, map, loc);
  *out = { xloc.file, xloc.line, xloc.column };
  return true;
}

// Whether the last ordinary map was added after location space ran out.
bool
exhausted (const line_maps *set)
{
  const line_map_ordinary *last = LINEMAPS_LAST_ORDINARY_MAP (set);
  return last != nullptr && last->start_location == 0;
}

void
release (line_maps *set)
{
  for (unsigned i = 0; i < set->info_macro.used; i++)
    free (set->info_macro.maps[i].macro_locations);
  free (set->info_macro.maps);
  free (set->info_ordinary.maps);
  free (set->location_adhoc_data_map.data);
}

} // namespace

extern "C" int
LLVMFuzzerInitialize (int *, char ***)
{
  progname = "fuzz-line-map";
  diagnostic_initialize (global_dc, 0);
  return 0;
}

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static const char *const names[] = { "main.c", "a.h", "", "b.h", nullptr };
  fuzz::quiet_streams quiet;

  line_maps set;
  line_maps *saved = line_table;
  linemap_init (&set, BUILTINS_LOCATION);
  set.round_alloc_size = keep_size;
  set.default_range_bits = fuzz::byte_at (data, size, 0) % 8;
  line_table = &set;

  std::vector<location_t> taken;
  std::set<location_t> used_expansions;
  linemap_add (&set, LC_ENTER, 0, names[0], 1);
  // The files entered and not left, the main file first, as their
  // names are stored.
  std::vector<const char *> files = { names[0] };
  unsigned cur_line = 1;
  bool line_known = true;
  bool line_started = false;
  // Once location space has been pushed to its limits (or a map starts at
  // 0), columns and lines are no longer checked.
  bool limits = false;

  auto pick = [&] (uint8_t b) -> location_t {
    return taken.empty () ? (location_t) b : taken[b % taken.size ()];
  };

  // Line and column locations with the place each first expanded to.
  std::map<location_t, place> places;
  auto remember = [&] (location_t loc) {
    place p;
    if (loc == 0 || loc >= LINE_MAP_MAX_LOCATION || !place_of (&set, loc, &p))
      return;
    auto it = places.find (loc);
    if (it == places.end ())
      places.emplace (loc, p);
    else
      FUZZ_CHECK (it->second == p);
  };
  auto still_in_place = [&] (location_t loc) {
    auto it = places.find (loc);
    if (it == places.end ())
      return;
    place p;
    FUZZ_CHECK (place_of (&set, loc, &p));
    FUZZ_CHECK (p == it->second);
  };
  auto all_in_place = [&] () {
    for (const auto &entry : places)
      still_in_place (entry.first);
  };
  bool checked_exhaustion = false;
  location_t highest = set.highest_location;

  for (size_t pos = 1; pos + 4 <= size; pos += 4)
    {
      uint8_t op = data[pos] % 8;
      uint8_t a0 = data[pos + 1], a1 = data[pos + 2], a2 = data[pos + 3];
      switch (op)
        {
        case 0:
          {
            lc_reason reason = (lc_reason) (a0 % 4);
            const char *name = names[a1 % 5];
            unsigned int depth = set.depth;
            const line_map_ordinary *map
              = linemap_add (&set, reason, a0 & 4, name, a2 * 7u);
            // The file stack: what the new map must name and whether it
            // is the main file's.
            if (reason == LC_LEAVE && files.size () > 1)
              {
                files.pop_back ();
                FUZZ_CHECK (map != nullptr);
                if (name == nullptr)
                  FUZZ_CHECK (map->to_file == files.back ());
                files.back () = map->to_file;
              }
            else if (reason == LC_LEAVE && name == nullptr)
              FUZZ_CHECK (map == nullptr);
            else if (reason == LC_ENTER && depth > 0)
              files.push_back (map->to_file);
            else if (reason == LC_ENTER)
              files = { map->to_file };
            else
              files.back () = map->to_file;
            if (map)
              {
                FUZZ_CHECK (MAIN_FILE_P (map) == (files.size () == 1));
                // The includer chain names the open files, innermost
                // first.
                const line_map_ordinary *from = map;
                for (size_t i = files.size () - 1; i > 0; i--)
                  {
                    from = linemap_included_from_linemap (&set, from);
                    FUZZ_CHECK (from != nullptr);
                    FUZZ_CHECK (from->to_file == files[i - 1]);
                  }
                FUZZ_CHECK (MAIN_FILE_P (from));
              }
            line_started = false;
            line_known = map != nullptr;
            if (map)
              {
                cur_line = map->to_line;
                limits |= map->start_location == 0;
              }
            // The first map at 0: every earlier location still resolves.
            if (exhausted (&set) && !checked_exhaustion)
              {
                checked_exhaustion = true;
                all_in_place ();
              }
            break;
          }
        case 1:
          {
            unsigned line = (a2 & 1) ? (unsigned) a0 << 16
                                     : cur_line + (a0 - 16u);
            bool was_exhausted = exhausted (&set);
            location_t loc = linemap_line_start (&set, line, a1 * 20u);
            if (was_exhausted)
              FUZZ_CHECK (loc == 0);
            cur_line = line;
            line_known = loc != 0;
            line_started = true;
            if (loc)
              taken.push_back (loc);
            remember (loc);
            break;
          }
        case 2:
          {
            if (!line_started)
              break;
            unsigned col = a0 * 64u + a1;
            location_t loc = linemap_position_for_column (&set, col);
            FUZZ_CHECK (linemap_position_for_column_inline (&set, col) == loc);
            if (exhausted (&set) || !line_known)
              FUZZ_CHECK (loc == 0);
            if (loc == 0)
              break;
            taken.push_back (loc);
            remember (loc);
            // A map that starts at 0 after location space ran out hands
            // out locations from 0 again, even reserved ones.
            if (limits)
              break;
            const line_map *map = linemap_lookup (&set, loc);
            FUZZ_CHECK (map != nullptr);
            FUZZ_CHECK (!linemap_macro_expansion_map_p (map));
            const line_map_ordinary *ord = linemap_check_ordinary (map);
            if (line_known
                && loc < LINE_MAP_MAX_LOCATION_WITH_PACKED_RANGES
                && col <= LINE_MAP_MAX_COLUMN_NUMBER
                && ORDINARY_MAP_NUMBER_OF_COLUMN_BITS (ord) > 0)
              {
                FUZZ_CHECK (SOURCE_LINE (ord, loc) == cur_line);
                FUZZ_CHECK (SOURCE_COLUMN (ord, loc) == col);
              }
            break;
          }
        case 3:
          {
            if (taken.empty ())
              break;
            unsigned n = a0 % 24;
            size_t known = taken.size ();
            location_t expansion = taken[a1 % known];
            // Each expansion point serves one expansion, as in a real
            // preprocessor; ad-hoc locations count as their locus.
            location_t point = IS_ADHOC_LOC (expansion)
                               ? get_location_from_adhoc_loc (&set, expansion)
                               : expansion;
            if (!used_expansions.insert (point).second)
              break;
            const line_map_macro *map
              = linemap_enter_macro (&set, nullptr, expansion, n);
            if (!map)
              break;
            for (unsigned i = 0; i < n; i++)
              {
                location_t spelt = taken[(a2 + i * 7) % known];
                location_t def = taken[(a2 + i * 3) % known];
                location_t tok = linemap_add_macro_token (map, i, spelt, def);
                FUZZ_CHECK (tok == map->start_location + i);
                FUZZ_CHECK (linemap_lookup (&set, tok) == map);
                taken.push_back (tok);
              }
            break;
          }
        case 4:
          {
            location_t locus = pick (a0), s = pick (a1), f = pick (a2);
            int datum;
            void *client = (a2 & 1) ? &datum : nullptr;
            location_t loc = get_combined_adhoc_loc
              (&set, locus, source_range::from_locations (s, f), client);
            if (IS_ADHOC_LOC (loc))
              {
                source_range r = get_range_from_loc (&set, loc);
                FUZZ_CHECK (r.m_start == s && r.m_finish == f);
                FUZZ_CHECK (get_data_from_adhoc_loc (&set, loc) == client);
                if (!client)
                  taken.push_back (loc);
              }
            else if (loc != 0)
              taken.push_back (loc);
            break;
          }
        case 5:
          {
            location_t loc = pick (a0), other = pick (a1);
            still_in_place (loc);
            const line_map *map = linemap_lookup (&set, loc);
            for (int kind = 0; kind < 3; kind++)
              {
                const line_map_ordinary *ord = nullptr;
                location_t r = linemap_resolve_location
                  (&set, loc, (location_resolution_kind) kind, &ord);
                if (ord)
                  linemap_expand_location (&set, ord, r);
              }
            expand_location (loc);
            expand_location_to_spelling_point (loc, LOCATION_ASPECT_START);
            expand_location_to_spelling_point (loc, LOCATION_ASPECT_FINISH);
            linemap_position_for_loc_and_offset (&set, loc, a2);
            linemap_location_in_system_header_p (&set, loc);
            linemap_location_from_macro_definition_p (&set, loc);
            linemap_get_expansion_line (&set, loc);
            linemap_get_expansion_filename (&set, loc);
            get_pure_location (&set, loc);
            pure_location_p (&set, loc);
            if (linemap_macro_expansion_map_p (map))
              {
                const line_map *step = map;
                linemap_unwind_toward_expansion (&set, loc, &step);
              }
            linemap_unwind_to_first_non_reserved_loc (&set, loc, nullptr);
            int c = linemap_compare_locations (&set, loc, other);
            int back = linemap_compare_locations (&set, other, loc);
            FUZZ_CHECK ((c == 0) == (back == 0));
            linemap_dump_location (&set, loc, stderr);
            break;
          }
        case 6:
          {
            const line_map_ordinary *last = LINEMAPS_LAST_ORDINARY_MAP (&set);
            location_t loc = linemap_position_for_line_and_column
              (&set, last, last->to_line + a0, a1);
            FUZZ_CHECK (loc < LINEMAPS_MACRO_LOWEST_LOCATION (&set));
            if (exhausted (&set))
              FUZZ_CHECK (loc == 0);
            break;
          }
        case 7:
          {
            static const location_t marks[]
              = { 0x50000000, 0x60000000, 0x6FFFFF00, 0x70000000 };
            location_t mark = marks[a0 % 4];
            if (set.highest_location < mark)
              {
                set.highest_location = mark;
                limits = true;
              }
            break;
          }
        }
      // A line start (also one that a column asks for) may add a map for
      // a new layout, which names the file as linemap_add does: an empty
      // name kept verbatim becomes "<stdin>" there.
      if (op == 1 || op == 2)
        files.back () = LINEMAPS_LAST_ORDINARY_MAP (&set)->to_file;
      FUZZ_CHECK (set.highest_location >= highest);
      highest = set.highest_location;
    }
  all_in_place ();

  line_table_dump (stderr, &set, LINEMAPS_ORDINARY_USED (&set),
                   LINEMAPS_MACRO_USED (&set));
  linemap_check_files_exited (&set);
  linemap_stats stats;
  linemap_get_statistics (&set, &stats);
  FUZZ_CHECK (stats.num_ordinary_maps_used
              == (long) LINEMAPS_ORDINARY_USED (&set));

  line_table = saved;
  release (&set);
  return 0;
}
