// Fuzz target: the C++ demangler, through every entry point.
//
// The first byte of the input selects the option bits (bit 0 signatures,
// 1 reserved, 2 Java, 3 full standard names, 4 bare types, 5 return type
// after, 6 no return type, 7 unlimited; the style bit is always set); the
// rest, up to its first NUL byte, is the name.  Besides surviving, the
// entry points must agree with each other: the block-returning form
// gives exactly what the call-back form delivers, in chunks of at most
// 255 characters each followed by a NUL, never much more than the output
// bound; the constructor and destructor queries return kinds in range; a
// tree parsed by a client of the parser prints the same way again.

#include "fuzz-support.h"
#include "cp-demangle.h"
#include "demangle.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

struct collected
{
  std::string text;
  size_t chunks = 0;
};

void
collect (const char *s, size_t len, void *opaque)
{
  collected *c = static_cast<collected *> (opaque);
  FUZZ_CHECK (len < 256);
  FUZZ_CHECK (s[len] == '\0');
  c->text.append (s, len);
  c->chunks++;
  FUZZ_CHECK (c->text.size () <= (size_t) DEMANGLE_MAX_OUTPUT_LENGTH + 256);
}

int
options_of (uint8_t b)
{
  static const int bits[8] = {
    DEMANGLE_OPT_SIGNATURES, DEMANGLE_OPT_RESERVED, DEMANGLE_OPT_JAVA,
    DEMANGLE_OPT_FULL_STD_NAMES, DEMANGLE_OPT_BARE_TYPES,
    DEMANGLE_OPT_RETURN_AFTER, DEMANGLE_OPT_NO_RETURN, DEMANGLE_OPT_UNLIMITED
  };
  int options = DEMANGLE_OPT_STYLE_V3;
  for (int i = 0; i < 8; i++)
    if (b & (1 << i))
      options |= bits[i];
  return options;
}

// The block form and the call-back form of one demangling agree.
void
check_pair (char *block, int status, const collected &c)
{
  if (status)
    {
      FUZZ_CHECK (block != NULL);
      FUZZ_CHECK (c.text == block);
      FUZZ_CHECK (strlen (block) == c.text.size ());
    }
  else
    FUZZ_CHECK (block == NULL);
  free (block);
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
  if (size == 0)
    return 0;
  int options = options_of (data[0]);
  std::string name (reinterpret_cast<const char *> (data + 1), size - 1);
  name.resize (strlen (name.c_str ()));
  const char *mangled = name.c_str ();

  collected c;
  int status = cplus_demangle_v3_callback (mangled, options, collect, &c);
  check_pair (cplus_demangle_v3 (mangled, options), status, c);

  collected j;
  status = java_demangle_v3_callback (mangled, collect, &j);
  check_pair (java_demangle_v3 (mangled), status, j);

  int ctor = is_yot_v3_mangled_ctor (mangled);
  int dtor = is_yot_v3_mangled_dtor (mangled);
  FUZZ_CHECK (ctor >= 0 && ctor <= 5 && dtor >= 0 && dtor <= 5);
  FUZZ_CHECK (ctor == 0 || dtor == 0);

  // A client that drives the parser itself (as a name, or as a type),
  // then prints the tree twice through both printer forms.
  if (name.size () <= 4096)
    {
      d_info di;
      cplus_demangle_init_info (mangled, options, name.size (), &di);
      std::vector<demangle_component> comps (di.num_comps + 1);
      std::vector<demangle_component *> subs (di.num_subs + 1);
      std::vector<d_given_up> given_up (di.num_given_up + 1);
      di.comps = comps.data ();
      di.subs = subs.data ();
      di.given_up = given_up.data ();
      demangle_component *dc = (data[0] & 1) != 0
                                 ? cplus_demangle_mangled_name (&di, 1)
                                 : cplus_demangle_type (&di);
      if (dc != NULL)
        {
          collected p;
          int ok = cplus_demangle_print_callback (options, dc, collect, &p);
          size_t alc = 0;
          char *text = cplus_demangle_print (options, dc, (int) name.size (),
                                             &alc);
          check_pair (text, ok, p);
          FUZZ_CHECK (ok ? alc > 0 : alc == 0);
          for (const demangle_component &n : comps)
            FUZZ_CHECK (&n - comps.data () >= di.next_comp || n.d_printing == 0);
        }
    }
  return 0;
}
