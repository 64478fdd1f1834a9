// Dependency rules: shortening, quoting, wrapping, default targets, phony
// targets, and the saved dependency list.

#include "mkdeps.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// What a writer of the rule produces, as a string.
template <typename F>
std::string
capture (F write)
{
  char *text = nullptr;
  size_t size = 0;
  FILE *fp = open_memstream (&text, &size);
  write (fp);
  fclose (fp);
  std::string result (text, size);
  free (text);
  return result;
}

struct deps_ptr
{
  deps *d = deps_init ();
  ~deps_ptr () { deps_free (d); }
};

std::vector<std::string>
deps_of (const deps *d)
{
  return std::vector<std::string> (d->depv, d->depv + d->ndeps);
}

TEST (Mkdeps, QuotesForMake)
{
  struct
  {
    const char *name, *quoted;
  } cases[] = {
    {"a b", "a\\ b"},
    {"a\\ b", "a\\\\\\ b"},        // a, three backslashes, space, b
    {"a\\\\ b", "a\\\\\\\\\\ b"},  // two backslashes become five
    {"a\tb", "a\\\tb"},
    {"a$b", "a$$b"},
    {"a#b", "a\\#b"},
    {"a\\b", "a\\b"},              // not before a blank: stays single
    {"dir\\", "dir\\"},
    {"$$", "$$$$"},
    {"", ""},
  };
  for (const auto &c : cases)
    {
      deps_ptr p;
      deps_add_dep (p.d, c.name);
      deps_add_target (p.d, c.name, 1);
      deps_add_target (p.d, c.name, 0);
      ASSERT_EQ (p.d->ndeps, 1u);
      EXPECT_STREQ (p.d->depv[0], c.quoted) << c.name;
      EXPECT_STREQ (p.d->targetv[0], c.quoted) << c.name;
      EXPECT_STREQ (p.d->targetv[1], c.name) << c.name;  // unquoted copy
    }
}

TEST (Mkdeps, ShortensBySearchDirectories)
{
  deps_ptr p;
  deps_add_vpath (p.d, "src:inc/sub");
  ASSERT_EQ (p.d->nvpaths, 2u);
  EXPECT_EQ (p.d->vpathlv[1], 7u);

  struct
  {
    const char *name, *shortened;
  } cases[] = {
    {"src/x.h", "x.h"},
    {"src/../x.h", "src/../x.h"},
    {"srcx/x.h", "srcx/x.h"},
    {"src", "src"},
    {"inc/sub/y.h", "y.h"},
    {"inc/x.h", "inc/x.h"},
    {"././x.h", "x.h"},
    {".//x.h", "x.h"},
    {"src/./x.h", "x.h"},  // the search directory first, then "./"
    {"./src/x.h", "src/x.h"},  // but not the other way round
    {"../x.h", "../x.h"},
    {".x.h", ".x.h"},
  };
  for (const auto &c : cases)
    deps_add_dep (p.d, c.name);
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
    EXPECT_STREQ (p.d->depv[i], cases[i].shortened) << cases[i].name;

  // Targets are shortened too, quoted or not.
  deps_add_target (p.d, "src/a b.o", 1);
  deps_add_target (p.d, "src/a b.o", 0);
  EXPECT_STREQ (p.d->targetv[0], "a\\ b.o");
  EXPECT_STREQ (p.d->targetv[1], "a b.o");
}

TEST (Mkdeps, SearchListKeepsEmptyElements)
{
  deps_ptr p;
  deps_add_vpath (p.d, "a::b:");
  ASSERT_EQ (p.d->nvpaths, 4u);
  EXPECT_STREQ (p.d->vpathv[0], "a");
  EXPECT_STREQ (p.d->vpathv[1], "");
  EXPECT_STREQ (p.d->vpathv[2], "b");
  EXPECT_STREQ (p.d->vpathv[3], "");
  // The empty directory matches a name that starts with '/'.
  deps_add_dep (p.d, "/usr/x.h");
  EXPECT_STREQ (p.d->depv[0], "usr/x.h");

  deps_ptr q;
  deps_add_vpath (q.d, "");
  EXPECT_EQ (q.d->nvpaths, 0u);
  // Many directories grow the arrays (8, 24, ...).
  for (int i = 0; i < 30; i++)
    deps_add_vpath (q.d, ("d" + std::to_string (i)).c_str ());
  EXPECT_EQ (q.d->nvpaths, 30u);
  EXPECT_EQ (q.d->vpaths_size, 56u);
  deps_add_dep (q.d, "d29/z.h");
  EXPECT_STREQ (q.d->depv[0], "z.h");
}

TEST (Mkdeps, DefaultTarget)
{
  struct
  {
    const char *name, *target;
  } cases[] = {
    {"dir/file.c", "file.o"},
    {"noext", "noext.o"},
    {"", "-"},
    {"a.b.c", "a.b.o"},
    {"dir.d/file", "file.o"},
    {"x y.c", "x\\ y.o"},
    {".hidden", ".o"},
  };
  for (const auto &c : cases)
    {
      deps_ptr p;
      deps_add_default_target (p.d, c.name);
      ASSERT_EQ (p.d->ntargets, 1u) << c.name;
      EXPECT_STREQ (p.d->targetv[0], c.target) << c.name;
    }

  deps_ptr p;
  deps_add_target (p.d, "t", 0);
  deps_add_default_target (p.d, "file.c");
  ASSERT_EQ (p.d->ntargets, 1u);
  EXPECT_STREQ (p.d->targetv[0], "t");
}

TEST (Mkdeps, ArraysGrowInSteps)
{
  deps_ptr p;
  std::vector<unsigned> target_caps, dep_caps;
  for (int i = 0; i < 30; i++)
    {
      deps_add_target (p.d, "t", 0);
      deps_add_dep (p.d, ("h" + std::to_string (i)).c_str ());
      if (target_caps.empty () || target_caps.back () != p.d->targets_size)
        target_caps.push_back (p.d->targets_size);
      if (dep_caps.empty () || dep_caps.back () != p.d->deps_size)
        dep_caps.push_back (p.d->deps_size);
    }
  EXPECT_EQ (target_caps, (std::vector<unsigned>{4, 12, 28, 60}));
  EXPECT_EQ (dep_caps, (std::vector<unsigned>{8, 24, 56}));
  EXPECT_EQ (p.d->depv[29], std::string ("h29"));
}

TEST (Mkdeps, WritesWrappedRule)
{
  // Target and first dependency together beyond 72 columns: the first
  // dependency goes to a continuation line.
  {
    deps_ptr p;
    std::string target (40, 't'), dep (40, 'd');
    deps_add_target (p.d, target.c_str (), 1);
    deps_add_dep (p.d, dep.c_str ());
    EXPECT_EQ (capture ([&] (FILE *fp) { deps_write (p.d, fp, 72); }),
               target + ": \\\n " + dep + "\n");
  }
  // Exactly at the limit stays on the line; one more column wraps.
  // column = len(target) + 1 (':') + len(dep), space included after.
  {
    deps_ptr p;
    deps_add_target (p.d, "main.o", 1);
    deps_add_dep (p.d, std::string (65, 'a').c_str ());  // 6 + 1 + 65 = 72
    deps_add_dep (p.d, "b");                             // 72 + 1 + 1 = 74
    deps_add_dep (p.d, "c");                             // 1 + 1 + 1 + 1 = 4
    EXPECT_EQ (capture ([&] (FILE *fp) { deps_write (p.d, fp, 72); }),
               "main.o: " + std::string (65, 'a') + " \\\n b c\n");
  }
  // A small limit counts as 34; 0 never wraps.
  {
    deps_ptr p;
    deps_add_target (p.d, "x.o", 1);
    for (int i = 0; i < 4; i++)
      deps_add_dep (p.d, "abcdefghij");  // 3+1 +10 =14, +1+10 =25, =36
    EXPECT_EQ (capture ([&] (FILE *fp) { deps_write (p.d, fp, 10); }),
               "x.o: abcdefghij abcdefghij \\\n abcdefghij abcdefghij\n");
    EXPECT_EQ (capture ([&] (FILE *fp) { deps_write (p.d, fp, 34); }),
               capture ([&] (FILE *fp) { deps_write (p.d, fp, 1); }));
    EXPECT_EQ (capture ([&] (FILE *fp) { deps_write (p.d, fp, 0); }),
               "x.o: abcdefghij abcdefghij abcdefghij abcdefghij\n");
  }
  // Several targets wrap like dependencies, but never before the first.
  {
    deps_ptr p;
    std::string t (50, 't');
    deps_add_target (p.d, t.c_str (), 0);
    deps_add_target (p.d, t.c_str (), 0);
    deps_add_dep (p.d, "d.h");
    EXPECT_EQ (capture ([&] (FILE *fp) { deps_write (p.d, fp, 72); }),
               t + " \\\n " + t + ": d.h\n");
  }
  // No targets and no dependencies: a lone colon.
  {
    deps_ptr p;
    EXPECT_EQ (capture ([&] (FILE *fp) { deps_write (p.d, fp, 72); }), ":\n");
  }
}

TEST (Mkdeps, PhonyTargets)
{
  deps_ptr p;
  deps_add_dep (p.d, "main.c");
  EXPECT_EQ (capture ([&] (FILE *fp) { deps_phony_targets (p.d, fp); }), "");
  deps_add_dep (p.d, "a.h");
  deps_add_dep (p.d, "b c.h");
  EXPECT_EQ (capture ([&] (FILE *fp) { deps_phony_targets (p.d, fp); }),
             "\na.h:\n\nb\\ c.h:\n");
}

// The raw saved form of a list of names.
std::string
saved_form (const std::vector<std::string> &names)
{
  std::string s;
  unsigned count = names.size ();
  s.append ((const char *) &count, 4);
  for (const auto &n : names)
    {
      size_t len = n.size ();
      s.append ((const char *) &len, 8);
      s += n;
    }
  return s;
}

// A temporary file holding BYTES, positioned at its start.
FILE *
file_with (const std::string &bytes)
{
  FILE *fp = tmpfile ();
  fwrite (bytes.data (), 1, bytes.size (), fp);
  rewind (fp);
  return fp;
}

TEST (Mkdeps, SaveAndRestore)
{
  deps_ptr p;
  deps_add_dep (p.d, "main.c");
  deps_add_dep (p.d, "a b.h");
  deps_add_dep (p.d, "");
  deps_add_dep (p.d, std::string (1000, 'x').c_str ());  // beyond 512 bytes

  FILE *fp = tmpfile ();
  ASSERT_EQ (deps_save (p.d, fp), 0);
  rewind (fp);
  std::string bytes (4096, '\0');
  bytes.resize (fread (&bytes[0], 1, bytes.size (), fp));
  // Saved as quoted: the restore quotes the names again.
  EXPECT_EQ (bytes, saved_form ({"main.c", "a\\ b.h", "", std::string (1000, 'x')}));

  rewind (fp);
  deps_ptr q;
  deps_add_vpath (q.d, "sub");
  ASSERT_EQ (deps_restore (q.d, fp, "main.c"), 0);
  EXPECT_EQ (deps_of (q.d),
             (std::vector<std::string>{"a\\\\\\ b.h", "", std::string (1000, 'x')}));
  fclose (fp);

  // With no name of its own nothing is added.
  fp = file_with (saved_form ({"a.h", "b.h"}));
  deps_ptr r;
  EXPECT_EQ (deps_restore (r.d, fp, nullptr), 0);
  EXPECT_EQ (r.d->ndeps, 0u);
  fclose (fp);

  // Restored names are shortened again.
  fp = file_with (saved_form ({"sub/a.h", "./b.h"}));
  deps_ptr s;
  deps_add_vpath (s.d, "sub");
  EXPECT_EQ (deps_restore (s.d, fp, "x"), 0);
  EXPECT_EQ (deps_of (s.d), (std::vector<std::string>{"a.h", "b.h"}));
  fclose (fp);
}

TEST (Mkdeps, RestoreRefusesDamagedLists)
{
  std::string good = saved_form ({"a.h", "b.h"});
  std::string huge_len = saved_form ({"a.h"});
  size_t big = (size_t) 1 << 40;
  memcpy (&huge_len[4], &big, 8);
  std::string max_len = huge_len;
  size_t max = (size_t) -1;
  memcpy (&max_len[4], &max, 8);
  std::string one_over = saved_form ({"abc"});
  size_t four = 4;
  memcpy (&one_over[4], &four, 8);

  struct
  {
    const char *what;
    std::string bytes;
  } cases[] = {
    {"empty file", ""},
    {"short count", good.substr (0, 3)},
    {"count beyond the entries", saved_form ({"a.h"}).replace (0, 1, "\x05")},
    {"short length", good.substr (0, 4 + 8 + 3 + 4)},
    {"short name", good.substr (0, good.size () - 1)},
    {"length of a terabyte", huge_len},
    {"largest length", max_len},
    {"length one beyond the file", one_over},
  };
  for (const auto &c : cases)
    {
      FILE *fp = file_with (c.bytes);
      deps_ptr p;
      EXPECT_EQ (deps_restore (p.d, fp, "self"), -1) << c.what;
      fclose (fp);
    }

  // From a pipe, whose length cannot be told, a false length fails at the
  // end of the data instead of allocating what it claims.
  int fds[2];
  ASSERT_EQ (pipe (fds), 0);
  ASSERT_EQ (write (fds[1], huge_len.data (), huge_len.size ()),
             (ssize_t) huge_len.size ());
  close (fds[1]);
  FILE *fp = fdopen (fds[0], "rb");
  deps_ptr p;
  EXPECT_EQ (deps_restore (p.d, fp, "self"), -1);
  fclose (fp);

  // A good list from a pipe is read whole.
  ASSERT_EQ (pipe (fds), 0);
  std::string long_name = saved_form ({std::string (200000, 'n'), "z.h"});
  FILE *w = fdopen (fds[1], "wb");
  fp = fdopen (fds[0], "rb");
  pid_t child = fork ();
  if (child == 0)
    {
      fclose (fp);
      fwrite (long_name.data (), 1, long_name.size (), w);
      fclose (w);
      _exit (0);
    }
  fclose (w);
  deps_ptr q;
  EXPECT_EQ (deps_restore (q.d, fp, "self"), 0);
  fclose (fp);
  EXPECT_EQ (deps_of (q.d), (std::vector<std::string>{std::string (200000, 'n'), "z.h"}));
}

} // namespace
