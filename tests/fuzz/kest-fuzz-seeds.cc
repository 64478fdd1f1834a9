// kest-fuzz-seeds: make the seed corpus of the fuzz targets.
//
//   kest-fuzz-seeds DIR          write DIR/<target>/<seed> for every seed
//   kest-fuzz-seeds --check DIR  compare DIR with what would be written:
//                                status 1 and a list of the differences
//                                when a seed is missing, differs or is
//                                not made by this program
//
// The seeds are small valid inputs in each target's input format (see the
// target sources): counter data files and notes files in both byte orders
// written by the test-side fixture writer, command lines and response
// files.  Run it on tests/fuzz/corpus after changing a seed or an input
// format; the test suite checks that the corpus in the tree is current.

#include "kest-fixtures.h"

#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace {

using kest_fixture::writer;
namespace kf = kest_fixture;

// target -> seed name -> contents
typedef std::map<std::string, std::map<std::string, std::string>> corpus;

std::string
word_bytes (std::initializer_list<uint8_t> bytes)
{
  return std::string (bytes.begin (), bytes.end ());
}

// PARTS with SEPARATOR between each two.
std::string
join (std::initializer_list<std::string> parts, const std::string &separator)
{
  std::string joined;
  bool first = true;
  for (const std::string &part : parts)
    {
      if (!first)
        joined += separator;
      joined += part;
      first = false;
    }
  return joined;
}

// ---- Counter data files and notes files ----

// A counter data file with a summary, two functions with counters of
// every kind and a placeholder between them.
std::string
full_data_file (bool other_order, uint32_t stamp = 12345)
{
  writer w (other_order);
  w.data_header (stamp).summary (3, 900);
  w.function (7, 0xabc, 0xdef);
  w.counters (kf::ARCS, {1, -2, ((int64_t) 1 << 32) + 2, 40})
    .counters (kf::V_INTERVAL, {0, 5})
    .counters (kf::V_POW2, {3, 1})
    .counters (kf::V_SINGLE, {11, 4, 9})
    .counters (kf::V_INDIR, {0x4000, 2, 2})
    .counters (kf::AVERAGE, {100, 10})
    .counters (kf::IOR, {0x5a})
    .counters (kf::TIME_PROFILER, {3})
    .counters (kf::ICALL_TOPNV, {1, 10, 50, 20, 5, 0, 0, 0, 0});
  w.function_placeholder ();
  w.function (8, 0x123, 0x456);
  w.counters (kf::ARCS, {0, 0, 7, 1000})
    .counters (kf::V_INTERVAL, {1, 1})
    .counters (kf::V_POW2, {0, 0})
    .counters (kf::V_SINGLE, {12, 3, 3})
    .counters (kf::V_INDIR, {0x4100, 1, 1})
    .counters (kf::AVERAGE, {7, 1})
    .counters (kf::IOR, {0x3})
    .counters (kf::TIME_PROFILER, {0})
    .counters (kf::ICALL_TOPNV, {0, 20, 60, 30, 7, 0, 0, 0, 0});
  w.end ();
  return w.image ();
}

// A counter data file with arc counters only: NARCS per function.
std::string
arcs_data_file (bool other_order, unsigned functions, unsigned narcs,
                int64_t scale, uint32_t cfg_base = 0x200)
{
  writer w (other_order);
  w.data_header (77).summary (1, (uint32_t) (scale * narcs));
  for (unsigned f = 0; f < functions; f++)
    {
      w.function (f + 1, 0x100 + f, cfg_base + f);
      std::vector<int64_t> values;
      for (unsigned i = 0; i < narcs; i++)
        values.push_back (scale * (int64_t) ((i * 7 + f) % 5));
      w.counters (kf::ARCS, values);
    }
  w.end ();
  return w.image ();
}

std::string
notes_file (bool other_order)
{
  writer w (other_order);
  w.notes_header (12345, "/home/user/build");
  w.notes_function (7, 0xabc, 0xdef, "main", 0, "src/main.c", 3, 1, 20, 2);
  w.blocks (6);
  w.arcs (0, {{1, kf::ARC_ON_TREE}, {2, 0}});
  w.arcs (1, {{2, kf::ARC_ON_TREE | kf::ARC_FALLTHROUGH}, {3, kf::ARC_FAKE},
              {4, 0x8}, {5, 0}, {5, kf::ARC_FAKE | kf::ARC_FALLTHROUGH}});
  w.lines (1, {3, 4, "src/main.c", 5, 6, "include/util.h", 10});
  w.lines (2, {});
  w.notes_function (8, 0x1, 0x2, "helper", 1, "src/util.c", 1, 1, 4, 1);
  w.blocks (2);
  w.arcs (0, {{1, kf::ARC_FALLTHROUGH}});
  w.lines (0, {"src/util.c", 1, 2});
  w.end ();
  return w.image ();
}

// Notes file whose strings are absent and whose records nest badly.
std::string
odd_notes_file ()
{
  writer w;
  w.notes_header (1, nullptr, 0);
  w.notes_function (1, 2, 3, nullptr, 0, nullptr, 0, 0, 0, 0);
  w.tag_length (kf::TAG_LINES, 3).words ({1, 0, 0});
  w.tag_length (0x01450100, 0);                 // depth 3
  w.tag_length (0x01450101, 0);                 // depth 4
  w.tag_length (0x00000010, 0);                 // invalid
  w.end ();
  return w.image ();
}

// Records that are too short, too long, badly nested or unknown.
std::string
odd_data_file ()
{
  writer w;
  w.data_header (5);
  w.counters (kf::ARCS, {1});                    // before any function
  w.summary (1, 2);
  w.tag_length (kf::counter_tag (kf::ARCS), 5).words ({1, 0, 2, 0, 9});
  w.function (1, 2, 3);
  w.tag_length (kf::TAG_COUNTER_BASE + 0x10000, 2).counter (4);
  w.tag_length (kf::TAG_FUNCTION, 1).word (9);   // short function
  w.tag_length (0x2b000000, 1).word (0);         // unknown
  w.tag_length (kf::TAG_OBJECT_SUMMARY, 1).word (3);
  w.counters (kf::ICALL_TOPNV, {0, 1, 2});
  w.tag_length (kf::counter_tag (kf::IOR), 1000); // runs past the end
  w.word (1);
  return w.image ();
}

void
kest_dump_seeds (corpus &c)
{
  auto &s = c["kest-dump"];
  s["data-native"] = full_data_file (false);
  s["data-swapped"] = full_data_file (true);
  s["notes-native"] = notes_file (false);
  s["notes-swapped"] = notes_file (true);
  s["notes-odd"] = odd_notes_file ();
  s["data-odd"] = odd_data_file ();
  {
    writer w (true);
    w.data_header (9, 0x4139342a).summary (1, 1).function (1, 2, 3).end ();
    s["data-old-version"] = w.image ();
  }
  s["data-truncated"] = full_data_file (false).substr (0, 70);
  s["not-kest"] = "hello, world\n";
}

// ---- kest-tool: header, then images separated by "%%ksda%%" ----

// Three functions whose kinds appear out of kind order: a single-value
// triple alone, then arc counters, then the indirect-call kind with arcs.
// With OWNS_ALL false the middle function is a placeholder.
std::string
mixed_kinds_file (bool other_order, bool owns_all)
{
  writer w (other_order);
  w.data_header (55).summary (1, 9);
  w.function (1, 2, 3).counters (kf::V_SINGLE, {5, 6, 7});
  if (owns_all)
    w.function (4, 5, 6).counters (kf::ARCS, {8, 9});
  else
    w.function_placeholder ();
  w.function (7, 8, 9).counters (kf::V_INDIR, {1, 2, 3})
    .counters (kf::ARCS, {10});
  w.end ();
  return w.image ();
}

std::string
tool_input (std::initializer_list<uint8_t> header,
            std::initializer_list<std::string> images)
{
  return word_bytes (header) + join (images, "%%ksda%%");
}

void
kest_tool_seeds (corpus &c)
{
  auto &s = c["kest-tool"];
  // Weights 1 and 1; scale by 1/2; object and function report.
  s["one-file"] = tool_input ({0x09, 0x14, 1, 2, 0, 0, 0, 0},
                              {full_data_file (false)});
  // Two files per profile, one swapped; weights 3 and 2; float scale 0.5.
  s["two-files"] = tool_input ({0x13, 0x3d, 0, 0, 0x00, 0x00, 0x00, 0x3f},
                               {full_data_file (true),
                                arcs_data_file (false, 3, 4, 10)});
  // Two different profiles: the same names, one with other function
  // counts, one with other checksums; normalise to 1000.
  s["two-profiles"] = tool_input (
    {0x0a, 0x16, 0, 0, 0xe8, 0x03, 0x00, 0x00},
    {arcs_data_file (false, 3, 4, 10), arcs_data_file (false, 2, 2, 100),
     arcs_data_file (true, 3, 4, 1000, 0x300),
     arcs_data_file (false, 4, 2, 1)});
  // Only the second profile holds a second file; weight 0 for it; hot
  // objects only.
  s["unmatched"] = tool_input ({0x01, 0x35, 3, 4, 0, 0, 0, 0},
                               {arcs_data_file (false, 1, 3, 5), "",
                                arcs_data_file (false, 1, 3, 6),
                                full_data_file (false)});
  s["not-data"] = tool_input ({0x09, 0x00, 1, 1, 0, 0, 0, 0},
                              {notes_file (false), odd_data_file ()});
  // Hand-made files whose functions do not all carry the same kinds: a
  // kind with a lower number first seen in a later function, and
  // placeholders, in both profiles (the second one owning the functions
  // that the first one has placeholders for).
  s["mixed-kinds"] = tool_input ({0x09, 0x14, 2, 1, 0, 0, 0, 0},
                                 {mixed_kinds_file (false, false),
                                  mixed_kinds_file (true, false),
                                  mixed_kinds_file (false, true),
                                  full_data_file (false)});
}

// ---- kest-writer: 16-byte object description, then the file image ----

struct object_shape
{
  unsigned flags;                 // byte 0 bits 3-6
  unsigned kinds;                 // bits 0-8
  std::vector<uint8_t> specs;     // one per function
  unsigned strip;
};

std::string
writer_header (const object_shape &o)
{
  std::string h (16, '\0');
  h[0] = (char) ((o.specs.size () & 7) | o.flags);
  h[1] = (char) (o.kinds & 0xff);
  h[2] = (char) ((o.kinds >> 8) & 1);
  for (size_t f = 0; f < o.specs.size () && f < 7; f++)
    h[3 + f] = (char) o.specs[f];
  h[10] = (char) o.strip;
  h[11] = 5;
  h[12] = 20;
  return h;
}

// An existing file that matches the shape: same stamp, functions and
// counter counts (functions marked as another object's are written in
// full, as that object's writer left them).
std::string
matching_file (const object_shape &o, bool other_order = false,
               uint32_t stamp = 7)
{
  writer w (other_order);
  w.data_header (stamp).summary (2, 50);
  for (size_t f = 0; f < o.specs.size (); f++)
    {
      uint8_t spec = o.specs[f];
      if ((spec & 3) == 1)
        {
          w.function_placeholder ();
          continue;
        }
      w.function ((uint32_t) f + 1, 0x100 + (uint32_t) f,
                  0x200 + (uint32_t) f);
      unsigned count = spec >> 2;
      for (unsigned kind = 0; kind < kf::N_KINDS; kind++)
        if (o.kinds & (1u << kind))
          {
            std::vector<int64_t> values;
            for (unsigned i = 0; i < count; i++)
              values.push_back ((int64_t) (i * 3 + kind + f));
            w.counters (kind, values);
          }
    }
  w.end ();
  return w.image ();
}

void
kest_writer_seeds (corpus &c)
{
  auto &s = c["kest-writer"];
  object_shape all {0, 0x1ff, {9 << 2, 0x1, 18 << 2}, 0};
  s["new-file"] = writer_header (all);
  s["merge-all-kinds"] = writer_header (all) + matching_file (all);

  object_shape shared {0x08, 0x009, {2 << 2 | 2, 3 << 2, 0x1, 6 << 2 | 2}, 0};
  s["foreign-functions"] = writer_header (shared) + matching_file (shared);

  object_shape sub {0x10 | 0x40, 0x181, {9 << 2, 9 << 2}, 0};
  s["subdir-new"] = writer_header (sub);
  s["subdir-merge"] = writer_header (sub) + matching_file (sub);

  for (unsigned strip = 0; strip < 3; strip++)
    {
      object_shape prefixed {0x20 | 0x10, 0x001, {4 << 2}, strip};
      s["prefix-strip" + std::to_string (strip)]
        = writer_header (prefixed) + matching_file (prefixed);
    }

  s["other-stamp"] = writer_header (all) + matching_file (all, false, 8);
  s["swapped"] = writer_header (all) + matching_file (all, true);
  {
    writer w;
    w.data_header (7, 0x4139342a).summary (1, 1).end ();
    s["other-version"] = writer_header (all) + w.image ();
  }
  s["not-data"] = writer_header (all) + notes_file (false);
  s["truncated"] = writer_header (all) + matching_file (all).substr (0, 60);
}

// ---- Argument vectors ----

void
argv_seeds (corpus &c)
{
  auto &b = c["buildargv"];
  b["quoting"] = "a\\ b 'c d' \"e'f\" g\\\"h";
  b["escape-in-quote"] = "'it\\'s' \"x\\\"y\" \\\\";
  b["blank"] = " \t\n";
  b["unterminated"] = "one 'two three";
  b["many"] = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17";
  b["high-bytes"] = "\xe9t\xe9 \xa0x\t\x85y";

  // Pieces separated by NUL: the caller's arguments, then r1, r2, ...
  auto &e = c["expandargv"];
  auto pieces = [] (std::initializer_list<std::string> ps) {
    return join (ps, std::string (1, '\0'));
  };
  e["nested"] = pieces ({"-a @r1 b", "x 'y z' @r2 @missing", "q\\ r @r3",
                         "  \n"});
  e["no-files"] = pieces ({"@r1 @ @r9 plain"});
  e["self"] = pieces ({"@r1", "-v @r1"});
  e["cycle"] = pieces ({"a @r1", "@r2", "b @r3", "@r1"});
  e["directory"] = pieces ({"x @.", ""});
  e["fan-out"] = pieces ({"@r1",
                          "@r2 @r2 @r2 @r2 @r2 @r2 @r2 @r2 @r2 @r2",
                          "@r3 @r3 @r3 @r3 @r3 @r3 @r3 @r3 @r3 @r3",
                          "@r4 @r4 @r4 @r4 @r4 @r4 @r4 @r4 @r4 @r4", "z"});
  e["single-arg"] = pieces ({"", "x"});
}

// ---- Files ----

std::vector<std::string>
entries (const std::string &dir)
{
  std::vector<std::string> names;
  if (DIR *d = opendir (dir.c_str ()))
    {
      while (struct dirent *e = readdir (d))
        if (e->d_name[0] != '.')
          names.push_back (e->d_name);
      closedir (d);
    }
  return names;
}

int
write_corpus (const corpus &c, const std::string &dir)
{
  mkdir (dir.c_str (), 0755);
  for (const auto &target : c)
    {
      std::string tdir = dir + "/" + target.first;
      mkdir (tdir.c_str (), 0755);
      for (const auto &seed : target.second)
        if (!kf::write_file (tdir + "/" + seed.first, seed.second))
          {
            fprintf (stderr, "kest-fuzz-seeds: cannot write %s/%s\n",
                     tdir.c_str (), seed.first.c_str ());
            return 1;
          }
    }
  return 0;
}

int
check_corpus (const corpus &c, const std::string &dir)
{
  int status = 0;
  for (const auto &target : c)
    {
      std::string tdir = dir + "/" + target.first;
      for (const auto &seed : target.second)
        {
          std::string path = tdir + "/" + seed.first;
          if (access (path.c_str (), R_OK) != 0)
            {
              printf ("missing: %s/%s\n", target.first.c_str (),
                      seed.first.c_str ());
              status = 1;
            }
          else if (kf::read_file (path) != seed.second)
            {
              printf ("differs: %s/%s\n", target.first.c_str (),
                      seed.first.c_str ());
              status = 1;
            }
        }
      for (const std::string &name : entries (tdir))
        if (!target.second.count (name))
          {
            printf ("not a seed: %s/%s\n", target.first.c_str (),
                    name.c_str ());
            status = 1;
          }
    }
  if (status)
    printf ("remake the corpus with: kest-fuzz-seeds %s\n", dir.c_str ());
  return status;
}

} // namespace

int
main (int argc, char **argv)
{
  bool check = argc == 3 && strcmp (argv[1], "--check") == 0;
  if (argc != 2 && !check)
    {
      fprintf (stderr, "usage: kest-fuzz-seeds [--check] DIR\n");
      return 2;
    }

  corpus c;
  kest_dump_seeds (c);
  kest_tool_seeds (c);
  kest_writer_seeds (c);
  argv_seeds (c);

  return check ? check_corpus (c, argv[2]) : write_corpus (c, argv[1]);
}
