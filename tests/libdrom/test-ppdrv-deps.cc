// ppdrv's dependency options end to end: the rule written to a file or
// standard output, system headers, phony targets, named targets, and
// missing headers as dependencies (which turns off the preprocessed
// output), on a fixture tree of quote and bracket directories.

#include "kest-fixtures.h"
#include "reader-fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using drom_fixture::scratch;
using kest_fixture::read_file;
using kest_fixture::run_program;

// A tree: m.c includes a.h (beside it), <s.h> from the bracket
// directory sys/, and "gone.h", which is nowhere.  s.h declares itself a
// system header, so t.h, which it includes, is a system header.
struct tree
{
  scratch s;
  tree (bool with_missing)
  {
    s.write ("m.c", std::string ("#include \"a.h\"\n#include <s.h>\n")
                      + (with_missing ? "#include \"gone.h\"\n" : "") + "int m;\n");
    s.write ("a.h", "#include <s.h>\nint a;\n");
    s.write ("sys/s.h", "#ifndef S_H\n#define S_H\n#pragma QEL system_header\n"
                        "#include <t.h>\nint s;\n#endif\n");
    s.write ("sys/t.h", "int t;\n");
    s.write ("dir with space/x$.h", "int x;\n");
  }
  kest_fixture::run_result
  ppdrv (std::vector<std::string> args)
  {
    args.insert (args.begin (), {"-I", "sys"});
    args.push_back ("m.c");
    return run_program (QEL_PPDRV, args, s.dir ());
  }
};

TEST (PpdrvDeps, RuleOfUserHeaders)
{
  tree t (false);
  auto r = t.ppdrv ({"-P", "--deps=m.d"});
  EXPECT_EQ (r.status, 0) << r.err;
  EXPECT_EQ (r.err, "");
  EXPECT_NE (r.out.find ("int m;"), std::string::npos);
  // System headers are left out; the target is named after the source.
  EXPECT_EQ (read_file (t.s.dir () + "/m.d"), "m.o: m.c a.h sys/s.h\n");
}

TEST (PpdrvDeps, SystemHeadersPhonyTargetsAndNamedTargets)
{
  tree t (false);
  auto r = t.ppdrv ({"-P", "--deps=m.d", "--deps-system", "--deps-phony",
                     "--deps-target=out/m.o", "--deps-target=m.s"});
  EXPECT_EQ (r.status, 0) << r.err;
  EXPECT_EQ (read_file (t.s.dir () + "/m.d"),
             "out/m.o m.s: m.c a.h sys/s.h sys/t.h\n"
             "\na.h:\n\nsys/s.h:\n\nsys/t.h:\n");
  // "-" is standard output, after the text.
  r = t.ppdrv ({"-P", "--deps=-"});
  EXPECT_EQ (r.out.substr (r.out.size () - 28), "int m;\nm.o: m.c a.h sys/s.h\n");
}

TEST (PpdrvDeps, MissingHeaders)
{
  // Without --deps-missing a missing header stops the run.
  {
    tree t (true);
    auto r = t.ppdrv ({"-P", "--deps=m.d"});
    EXPECT_EQ (r.status, 1);
    EXPECT_NE (r.err.find ("fatal error: gone.h: No such file or directory"),
               std::string::npos)
      << r.err;
  }
  // With it, the header is a dependency and nothing else is written.
  {
    tree t (true);
    auto r = t.ppdrv ({"--deps=m.d", "--deps-missing"});
    EXPECT_EQ (r.status, 0) << r.err;
    EXPECT_EQ (r.out, "");
    EXPECT_EQ (r.err, "");
    EXPECT_EQ (read_file (t.s.dir () + "/m.d"), "m.o: m.c a.h sys/s.h gone.h\n");
  }
}

TEST (PpdrvDeps, NamesAreQuotedForMake)
{
  tree t (false);
  t.s.write ("q.c", "#include \"dir with space/x$.h\"\n");
  auto r = run_program (QEL_PPDRV, {"-P", "--deps=-", "q.c"}, t.s.dir ());
  EXPECT_EQ (r.status, 0) << r.err;
  EXPECT_EQ (r.out, "int x;\nq.o: q.c dir\\ with\\ space/x$$.h\n");
}

TEST (PpdrvDeps, OptionErrors)
{
  tree t (false);
  for (const char *opt : {"--deps-system", "--deps-phony", "--deps-missing",
                          "--deps-target=x.o"})
    {
      auto r = t.ppdrv ({opt});
      EXPECT_NE (r.status, 0) << opt;
      EXPECT_NE (r.err.find ("the dependency options need '--deps=FILE'"),
                 std::string::npos)
        << r.err;
    }
  auto r = t.ppdrv ({"--deps=no/such/dir/m.d"});
  EXPECT_EQ (r.status, 1);
  EXPECT_NE (r.err.find ("cannot write 'no/such/dir/m.d'"), std::string::npos) << r.err;
}

} // namespace
