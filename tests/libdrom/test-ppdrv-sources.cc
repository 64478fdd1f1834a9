// ppdrv end to end on the kinds of source files a build meets: a header
// that declares itself a system header part way through (what changes for
// the rest of it, for what it includes and for its includer), and device
// files named in #include (a character device is read as a stream, a
// block device is refused) without the run ever hanging.

#include "ppdrv-tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using ppdrv_test::read_file;
using ppdrv_test::run_result;
using ppdrv_test::tree;

// ---- #pragma QEL system_header inside an included header: the rest of
// that header, and what it includes, is a system header (line-marker flag
// 3, ordinary warnings hidden); the lines before the pragma and the
// includer are not.

TEST (PpdrvSources, SystemHeaderPragmaPartWayThroughAHeader)
{
  tree t;
  t.write ("main.c", "#include \"hdr.h\"\n"
                     "#define D 1\n"
                     "#define D 2\n"
                     "#if 0\n"
                     "#else main\n"
                     "#endif\n"
                     "int after;\n");
  t.write ("hdr.h", "#define A 1\n"
                    "#define A 2\n"
                    "#if 0\n"
                    "#else before\n"
                    "#endif\n"
                    "int head;\n"
                    "#pragma QEL system_header\n"
                    "#define B 1\n"
                    "#define B 2\n"
                    "#if 0\n"
                    "#else after\n"
                    "#endif after\n"
                    "#include \"inner.h\"\n"
                    "int tail;\n");
  t.write ("inner.h", "#define C 1\n"
                      "#define C 2\n"
                      "int inner;\n");
  run_result r = t.run ({ "main.c" });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.out, "# 1 \"main.c\"\n"
                    "# 1 \"hdr.h\" 1\n"
                    "\n"
                    "\n"
                    "\n"
                    "\n"
                    "\n"
                    "int head;\n"
                    // The pragma's own line, then the file renamed with
                    // the system-header flag from the next line on.
                    " \n"
                    "# 8 \"hdr.h\" 3\n"
                    // A file entered from a system header is one too (the
                    // marker takes the place of the directives' lines).
                    "# 1 \"inner.h\" 1 3\n"
                    "\n"
                    "\n"
                    "int inner;\n"
                    "# 14 \"hdr.h\" 2 3\n"
                    "int tail;\n"
                    // Back in the includer: no flag 3.
                    "# 2 \"main.c\" 2\n"
                    "\n"
                    "\n"
                    "\n"
                    "\n"
                    "\n"
                    "int after;\n");
  // Only the warnings of the lines before the pragma and of main.c.
  EXPECT_EQ (r.err, "In file included from main.c:1:\n"
                    "hdr.h:2: warning: \"A\" redefined\n"
                    " #define A 2\n"
                    " \n"
                    "hdr.h:1: note: this is the location of the previous "
                    "definition\n"
                    " #define A 1\n"
                    " \n"
                    "hdr.h:4:7: warning: extra tokens at end of #else "
                    "directive\n"
                    " #else before\n"
                    "       ^~~~~~\n"
                    "main.c:3: warning: \"D\" redefined\n"
                    " #define D 2\n"
                    " \n"
                    "main.c:2: note: this is the location of the previous "
                    "definition\n"
                    " #define D 1\n"
                    " \n"
                    "main.c:5:7: warning: extra tokens at end of #else "
                    "directive\n"
                    " #else main\n"
                    "       ^~~~\n");
}

// ---- Device files named in #include.

TEST (PpdrvSources, CharacterDeviceIsReadAsAnEmptyStream)
{
  // /dev/null is a character device: read as a stream until it ends,
  // which is at once; each inclusion enters an empty file.
  struct stat st;
  if (stat ("/dev/null", &st) != 0 || !S_ISCHR (st.st_mode))
    GTEST_SKIP () << "no character device /dev/null";
  tree t;
  t.write ("dev.c", "int a;\n"
                    "#include \"/dev/null\"\n"
                    "int b;\n"
                    "#include </dev/null>\n"
                    "int c;\n");
  run_result r = t.run ({ "dev.c" });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.err, "");
  EXPECT_EQ (r.out, "# 1 \"dev.c\"\n"
                    "int a;\n"
                    "# 1 \"/dev/null\" 1\n"
                    "# 3 \"dev.c\" 2\n"
                    "int b;\n"
                    "# 1 \"/dev/null\" 1\n"
                    "# 5 \"dev.c\" 2\n"
                    "int c;\n");

  // As a dependency it is listed once, like any header.
  r = t.run ({ "--deps=dev.d", "dev.c" });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (read_file (t.path ("dev.d")), "dev.o: dev.c /dev/null\n");
}

// The first block device under /dev that this user may open, or "".
std::string
readable_block_device ()
{
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator ("/dev", ec))
    {
      struct stat st;
      std::string p = e.path ().string ();
      if (stat (p.c_str (), &st) != 0 || !S_ISBLK (st.st_mode))
        continue;
      int fd = open (p.c_str (), O_RDONLY | O_NONBLOCK | O_NOCTTY);
      if (fd < 0)
        continue;
      close (fd);
      return p;
    }
  return "";
}

TEST (PpdrvSources, BlockDeviceIsRefusedOnce)
{
  std::string dev = readable_block_device ();
  if (dev.empty ())
    GTEST_SKIP () << "no readable block device";
  tree t;
  t.write ("blk.c", "int a;\n"
                    "#include \"" + dev + "\"\n"
                    "int b;\n"
                    "#include \"" + dev + "\"\n"
                    "int c;\n");
  run_result r = t.run ({ "blk.c" });
  EXPECT_EQ (r.status, 1);
  // Nothing is entered; the refusal is remembered, so the second request
  // says nothing more.
  EXPECT_EQ (r.out, "# 1 \"blk.c\"\n"
                    "int a;\n"
                    "\n"
                    "int b;\n"
                    "\n"
                    "int c;\n");
  std::string marks (dev.size () + 2, '~');
  marks[0] = '^';
  EXPECT_EQ (r.err, "blk.c:2:10: error: " + dev + " is a block device\n"
                    " #include \"" + dev + "\"\n"
                    "          " + marks + "\n");
}

} // namespace
