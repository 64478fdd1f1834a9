// Search lists: building them from ':'-separated text and looking files
// up along them, with the optional trace.

#include "file-find.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using strings = std::vector<std::string>;

// Copies the strings in list order, so the result does not depend on the list's later release.
strings
prefixes (const path_prefix &list)
{
  strings r;
  for (const prefix_list *pl = list.plist; pl != nullptr; pl = pl->next)
    r.push_back (pl->prefix);
  return r;
}

void
release (path_prefix &list)
{
  // Moves the head on before freeing the node, as next can't be read afterwards. The list ends
  // with a null plist and can be filled again, but max_len keeps its value.
  while (prefix_list *pl = list.plist)
    {
      list.plist = pl->next;
      free (pl->prefix);
      free (pl);
    }
}

std::string
found (path_prefix &list, const std::string &name, int mode)
{
  char *f = find_a_file (&list, name.c_str (), mode);
  std::string r = f != nullptr ? f : "<none>";
  free (f);
  return r;
}

TEST (SearchList, BuiltFromTextInOrder)
{
  path_prefix list = {};
  prefix_from_string ("/usr/bin::rel/dir/:/x", &list);
  // The empty element between the two colons becomes "./", and a slash is added only where one is
  // lacking.
  EXPECT_EQ (prefixes (list), (strings{"/usr/bin/", "./", "rel/dir/", "/x/"}));
  // The longest entry with its slash counted: "/usr/bin/" has 9 characters, "rel/dir/" has 8.
  EXPECT_EQ (list.max_len, 9);

  add_prefix_begin (&list, "/first/very/long/");
  add_prefix (&list, "last/");
  EXPECT_EQ (prefixes (list),
             (strings{"/first/very/long/", "/usr/bin/", "./", "rel/dir/", "/x/", "last/"}));
  // The entry put in front, "/first/very/long/", is 17 characters long and replaces 9 as the
  // maximum.
  EXPECT_EQ (list.max_len, 17);
  release (list);

  prefix_from_string ("", &list);
  EXPECT_EQ (prefixes (list), (strings{"./"}));
  release (list);

  // An unset variable adds nothing.
  unsetenv ("QEL_FILE_FIND_TEST");
  prefix_from_env ("QEL_FILE_FIND_TEST", &list);
  EXPECT_EQ (list.plist, nullptr);
  setenv ("QEL_FILE_FIND_TEST", "a:b/", 1);
  prefix_from_env ("QEL_FILE_FIND_TEST", &list);
  EXPECT_EQ (prefixes (list), (strings{"a/", "b/"}));
  unsetenv ("QEL_FILE_FIND_TEST");
  release (list);
}

TEST (SearchList, FirstUsableFileWins)
{
  scratch::dir d;
  scratch::make_dirs (d / "one/tool");   // a directory by that name
  scratch::make_dirs (d / "two");
  scratch::write_file (d / "two/tool", "", 0644); // readable, not executable
  scratch::make_dirs (d / "three");
  scratch::write_file (d / "three/tool", "", 0755);

  path_prefix list = {};
  // The colon after "missing" is part of the name handed to the / operator, which binds tighter
  // than +.
  std::string text = d / "missing:" + d / "one" + ":" + d / "two" + ":" + d / "three";
  prefix_from_string (text.c_str (), &list);
  // The search passes the absent directory and the directory called "tool" in "one", then stops at
  // the readable file in "two". With X_OK that file fails too, for want of an execute bit, and
  // "three" supplies the match.
  EXPECT_EQ (found (list, "tool", R_OK), d / "two/tool");
  EXPECT_EQ (found (list, "tool", X_OK), d / "three/tool");
  EXPECT_EQ (found (list, "other", R_OK), "<none>");

  // An absolute name is tested alone.
  EXPECT_EQ (found (list, d / "three/tool", X_OK), d / "three/tool");
  EXPECT_EQ (found (list, d / "four/tool", R_OK), "<none>");
  release (list);

  // With a null plist there is no entry to try, so the lookup must give null rather than fail.
  path_prefix none = {};
  EXPECT_EQ (found (none, "tool", R_OK), "<none>");
}

TEST (SearchList, TraceWhenAsked)
{
  scratch::dir d;
  scratch::write_file (d / "f", "");
  path_prefix list = {};
  std::string trace = scratch::captured_stderr ([&] {
    // Tracing is on from here until the call with false, so the lookup of "quiet" must leave no
    // line in the captured text.
    find_file_set_debug (true);
    prefix_from_string ("a::b/", &list);
    found (list, "x", R_OK);
    found (list, d / "f", R_OK);
    found (list, d / "g", R_OK);
    path_prefix empty = {};
    found (empty, "y", R_OK);
    find_file_set_debug (false);
    found (list, "quiet", R_OK);
  });
  // The lookup of "x" fails along a list that has entries, and shows only its heading; the reasons
  // for failure appear just for absolute names and the empty list.
  EXPECT_EQ (trace, "Convert string 'a::b/' into prefixes, separator = ':'\n"
                    "  - add prefix: a/\n"
                    "  - add prefix: ./\n"
                    "  - add prefix: b/\n"
                    "Looking for 'x'\n"
                    "Looking for '" + d / "f" + "'\n"
                    "  - found: absolute path\n"
                    "Looking for '" + d / "g" + "'\n"
                    "  - failed to locate using absolute path\n"
                    "Looking for 'y'\n"
                    "  - failed: no entries in prefix list\n");
  // The lambda filled this list by reference, so its entries outlive the capture and are freed
  // here.
  release (list);
}

} // namespace
