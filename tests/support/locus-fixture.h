/* Test-side helpers for source locations: source files written into a
   private directory and a line table that knows their lines, so that a
   test can name a location by file, line and column.

   Example:
     locus_fixture fx;
     const char *f = fx.add_file ("a.c", "int x;\nint y;\n");
     rich_location richloc (line_table, fx.range (f, 2, 5, 5, 5));
     richloc.add_fixit_replace (fx.range (f, 1, 1, 3), "long");

   The fixture installs its table as the global line table for its
   lifetime and empties the source-file cache when it ends, so each test
   starts afresh.  */

#ifndef QEL_TESTS_LOCUS_FIXTURE_H
#define QEL_TESTS_LOCUS_FIXTURE_H

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "input.h"
#include "line-map.h"

/* Enters the lines of CONTENT, the text of FILENAME, into TABLE as one
   ordinary map, with columns up to COLUMN_HINT (at least the longest
   line), and returns the index of that map.  FILENAME is kept by the
   table.  */
inline unsigned int
locus_enter_file (line_maps *table, const char *filename,
		  const std::string &content, unsigned int column_hint = 0)
{
  unsigned int lines = 0, longest = 0, len = 0;
  for (char c : content)
    if (c == '\n')
      {
	lines++;
	longest = len > longest ? len : longest;
	len = 0;
      }
    else
      len++;
  if (len)
    {
      lines++;
      longest = len > longest ? len : longest;
    }
  if (column_hint < longest + 2)
    column_hint = longest + 2;
  if (column_hint < 100)
    column_hint = 100;

  linemap_add (table, table->depth == 0 ? LC_ENTER : LC_RENAME, 0, filename,
	       1);
  unsigned int map_index = table->info_ordinary.used - 1;
  /* One more line than the file has, so that every column of its last
     line lies below the next file's locations.  */
  for (unsigned int line = 1; line <= lines + 1; line++)
    linemap_line_start (table, line, column_hint);
  return map_index;
}

/* The location of LINE and COLUMN in ordinary map MAP_INDEX of TABLE.  */
inline location_t
locus_position (line_maps *table, unsigned int map_index, int line,
		int column)
{
  return linemap_position_for_line_and_column
    (table, &table->info_ordinary.maps[map_index], line, column);
}

class locus_fixture
{
public:
  locus_fixture ()
  {
    const char *tmp = getenv ("TMPDIR");
    std::string templ = std::string (tmp && *tmp ? tmp : "/tmp")
			+ "/qel-locus-XXXXXX";
    std::vector<char> buf (templ.begin (), templ.end ());
    buf.push_back ('\0');
    if (mkdtemp (buf.data ()))
      m_dir = buf.data ();
    m_saved_table = line_table;
    m_table = new line_maps ();
    linemap_init (m_table, BUILTINS_LOCATION);
    m_table->round_alloc_size = round_alloc_size;
    line_table = m_table;
  }

  ~locus_fixture ()
  {
    diagnostic_file_cache_fini ();
    line_table = m_saved_table;
    free (m_table->info_ordinary.maps);
    for (unsigned int i = 0; i < m_table->info_macro.used; i++)
      free (m_table->info_macro.maps[i].macro_locations);
    free (m_table->info_macro.maps);
    free (m_table->location_adhoc_data_map.data);
    delete m_table;
    for (const std::string &path : m_names)
      unlink (path.c_str ());
    if (!m_dir.empty ())
      rmdir (m_dir.c_str ());
  }

  locus_fixture (const locus_fixture &) = delete;
  locus_fixture &operator= (const locus_fixture &) = delete;

  /* Writes CONTENT to a file named NAME in the fixture's directory and
     enters its lines into the line table (columns up to COLUMN_HINT, at
     least the longest line).  Returns the file name as the table holds
     it: the pointer that locations of the file expand to.  */
  const char *
  add_file (const std::string &name, const std::string &content,
	    unsigned int column_hint = 0)
  {
    std::string path = m_dir + "/" + name;
    {
      std::ofstream out (path, std::ios::binary);
      out << content;
    }
    m_names.push_back (path);
    const char *filename = m_names.back ().c_str ();

    m_maps.push_back (locus_enter_file (m_table, filename, content,
					column_hint));
    m_files.push_back (filename);
    return filename;
  }

  /* The location of LINE and COLUMN of FILE (a name from add_file).  */
  location_t
  loc (const char *file, int line, int column) const
  {
    for (size_t i = 0; i < m_files.size (); i++)
      if (m_files[i] == file)
	return locus_position (m_table, m_maps[i], line, column);
    return UNKNOWN_LOCATION;
  }

  /* A range of one line from START_COLUMN to FINISH_COLUMN, with its
     caret at CARET_COLUMN (the start when 0).  */
  location_t
  range (const char *file, int line, int start_column, int finish_column,
	 int caret_column = 0)
  {
    return range (file, line, start_column, line, finish_column,
		  line, caret_column ? caret_column : start_column);
  }

  /* A range over several lines with its caret anywhere.  */
  location_t
  range (const char *file, int start_line, int start_column, int finish_line,
	 int finish_column, int caret_line, int caret_column)
  {
    return make_location (loc (file, caret_line, caret_column),
			  loc (file, start_line, start_column),
			  loc (file, finish_line, finish_column));
  }

  const std::string &dir () const { return m_dir; }

private:
  static size_t round_alloc_size (size_t size) { return size; }

  std::string m_dir;
  line_maps *m_saved_table;
  line_maps *m_table;
  std::deque<std::string> m_names;
  std::vector<const char *> m_files;
  std::vector<unsigned int> m_maps;
};

#endif /* QEL_TESTS_LOCUS_FIXTURE_H */
