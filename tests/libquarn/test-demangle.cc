// Tests of the C++ demangler through its library entry points: tables of
// mangled names and the texts they must print, the other entry points
// (call-back chunks, Java forms, constructor and destructor queries, the
// tree printer, the fill functions, a parser driven directly), and
// hostile names and trees that must fail cleanly and quickly.

#include "cp-demangle.h"
#include "demangle.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// The options of the internal-error report.
const int kReport = DEMANGLE_OPT_SIGNATURES | DEMANGLE_OPT_RESERVED
                    | DEMANGLE_OPT_FULL_STD_NAMES | DEMANGLE_OPT_STYLE_V3;

// The demangled text, or "(null)".
std::string
demangle (const std::string &name, int options = kReport)
{
  char *text = cplus_demangle_v3 (name.c_str (), options);
  if (text == NULL)
    return "(null)";
  std::string result (text);
  free (text);
  return result;
}

std::string
java (const std::string &name)
{
  char *text = java_demangle_v3 (name.c_str ());
  if (text == NULL)
    return "(null)";
  std::string result (text);
  free (text);
  return result;
}

struct collected
{
  std::string text;
  std::vector<size_t> chunks;
  bool terminated = true;   // every chunk had its NUL
};

void
collect (const char *s, size_t len, void *opaque)
{
  collected *c = static_cast<collected *> (opaque);
  c->text.append (s, len);
  c->chunks.push_back (len);
  if (s[len] != '\0')
    c->terminated = false;
}

// The arrays that a client supplies to drive the parser itself.
struct parse_arrays
{
  std::vector<demangle_component> comps;
  std::vector<demangle_component *> subs;
  std::vector<d_given_up> given_up;
  d_info di;

  parse_arrays (const char *mangled, int options)
  {
    cplus_demangle_init_info (mangled, options, strlen (mangled), &di);
    comps.resize (di.num_comps > 0 ? di.num_comps : 1);
    subs.resize (di.num_subs > 0 ? di.num_subs : 1);
    given_up.resize (di.num_given_up > 0 ? di.num_given_up : 1);
    di.comps = comps.data ();
    di.subs = subs.data ();
    di.given_up = given_up.data ();
  }
};

struct demangle_case
{
  const char *mangled;
  const char *expected;
};

void
check_table (const std::vector<demangle_case> &cases, int options)
{
  for (const demangle_case &c : cases)
    {
      EXPECT_EQ (demangle (c.mangled, options), c.expected)
        << "mangled: " << c.mangled;
      // The call-back form delivers the same text, or fails alike.
      collected got;
      int ok = cplus_demangle_v3_callback (c.mangled, options, collect, &got);
      if (strcmp (c.expected, "(null)") == 0)
        EXPECT_EQ (ok, 0) << "mangled: " << c.mangled;
      else
        {
          EXPECT_EQ (ok, 1) << "mangled: " << c.mangled;
          EXPECT_EQ (got.text, c.expected);
          EXPECT_TRUE (got.terminated);
        }
    }
}

// ---------------------------------------------------------------------
// Names, special names, substitutions.

TEST (DemangleNames, EntryPointsAndSpecialNames)
{
  check_table ({
      { "main", "(null)" },
      { "", "(null)" },
      { "_Z1fv", "f()" },
      { "_Z1fi", "f(int)" },
      { "_Z1fvE", "(null)" },
      { "_GLOBAL__I_main", "global constructors keyed to main" },
      { "_GLOBAL__D__Z1fv", "global destructors keyed to f()" },
      { "_GLOBAL_.I__Z1fv", "global constructors keyed to f()" },
      { "_GLOBAL_$D_foo", "global destructors keyed to foo" },
      { "_GLOBAL_.I.foo", "(null)" },
      { "_GLOBAL__I_", "(null)" },
      { "_GLOBAL__X_main", "(null)" },
      { "_ZTV1A", "vtable for A" },
      { "_ZTT1A", "VTT for A" },
      { "_ZTI1A", "typeinfo for A" },
      { "_ZTS1A", "typeinfo name for A" },
      { "_ZTF1A", "typeinfo fn for A" },
      { "_ZTJ1A", "java Class for A" },
      { "_ZTC1A0_1B", "construction vtable for B-in-A" },
      { "_ZTCn1A0_1B", "(null)" },
      { "_ZThn8_N1A1fEv", "non-virtual thunk to A::f()" },
      { "_ZTv0_n24_N1A1fEv", "virtual thunk to A::f()" },
      { "_ZTch0_h16_N1A1fEv", "covariant return thunk to A::f()" },
      { "_ZTx1A", "(null)" },
      { "_ZTH1x", "TLS init function for x" },
      { "_ZTW1x", "TLS wrapper function for x" },
      { "_ZTAXLi1EE", "template parameter object for 1" },
      { "_ZGV1x", "guard variable for x" },
      { "_ZGVZ1fvE1x", "guard variable for f()::x" },
      { "_ZGR1x", "reference temporary #0 for x" },
      { "_ZGR1x2", "reference temporary #2 for x" },
      { "_ZGR1x_", "(null)" },
      { "_ZGA1fv", "hidden alias for f()" },
      { "_ZGTt1fv", "transaction clone for f()" },
      { "_ZGTn1fv", "non-transaction clone for f()" },
      { "_ZGr9_foo$_bar", "java resource foo.bar" },
      { "_ZGr8_a$Sb$$c", "java resource a/b$c" },
      { "_ZGr3_a$x", "(null)" },
      { "_ZGr1_", "(null)" },
      { "_ZGX1x", "(null)" },
    }, kReport);
}

TEST (DemangleNames, NestedLocalAndUnqualified)
{
  check_table ({
      { "_ZN1AC1Ev", "A::A()" },
      { "_ZN1AC2ERKS_", "A::A(A const&)" },
      { "_ZN1AD0Ev", "A::~A()" },
      { "_ZN1AD2Ev", "A::~A()" },
      { "_ZN1AD3Ev", "(null)" },
      { "_ZN1AC6Ev", "(null)" },
      { "_ZN1A1BI1CEC1Ev", "A::B<C>::B()" },
      { "_ZN1AC1IiEET_", "A::A<int>(int)" },
      { "_ZN12_GLOBAL__N_11fEv", "(anonymous namespace)::f()" },
      { "_ZSt4cout", "std::cout" },
      { "_ZNK1A1fEv", "A::f() const" },
      { "_ZNVK1A1fEv", "A::f() const volatile" },
      { "_ZNR1A1fEv", "A::f() &" },
      { "_ZNO1A1fEv", "A::f() &&" },
      { "_ZNKR1A1fEv", "A::f() const &" },
      { "_ZN1A1BE", "A::B" },
      { "_ZN1AE", "A" },
      { "_ZNE", "(null)" },
      { "_ZN1A", "(null)" },
      { "_ZZ1fvE1x", "f()::x" },
      { "_ZZ1fvE1x_0", "f()::x" },
      { "_ZZ1fvE1x__12_", "f()::x" },
      { "_ZZ1fvE1x__12", "(null)" },
      { "_ZZ1fvEs", "f()::string literal" },
      { "_ZZ1fvEs_1", "f()::string literal" },
      { "_ZZ4mainENKUlvE_clEv", "main::{lambda()#1}::operator()() const" },
      { "_ZZ4mainENKUlvE0_clEv", "main::{lambda()#2}::operator()() const" },
      { "_ZZ4mainENKUliPKcE_clEiS0_",
        "main::{lambda(int, char const*)#1}::operator()(int, char const*) const" },
      { "_ZZ4mainENKUliPKcE_clEiS1_",
        "main::{lambda(int, char const*)#1}::operator()(int, {lambda(int, char const*)#1}) const" },
      { "_ZZ1fvENKUlT_E_clIiEEDaS_",
        "auto f()::{lambda(auto:1)#1}::operator()<int>(int) const" },
      { "_ZN1AUt_E", "A::{unnamed type#1}" },
      { "_ZN1AUt0_1fEv", "A::{unnamed type#2}::f()" },
      { "_ZN1AUx_E", "(null)" },
      { "_ZL1fv", "f()" },
      { "_ZL1fv_3", "(null)" },
      { "_ZN1AL1xE", "A::x" },
      { "_Z3fooB5cxx11v", "foo[abi:cxx11]()" },
      { "_Z3fooB5cxx11B3abcv", "foo[abi:cxx11][abi:abc]()" },
      { "_ZN1AB3tagC1Ev", "A[abi:tag]::A()" },
      { "_Z5abc", "(null)" },
      { "_Z0v", "(null)" },
      { "_Zn1av", "(null)" },
      { "_ZZ1fvEd_NKUlvE_clEv",
        "f()::{default arg#1}::{lambda()#1}::operator()() const" },
    }, kReport);
}

TEST (DemangleNames, ClosureAndUnnamedTypesEnterTheTableOnce)
{
  // A closure type or an unnamed type is a substitution candidate only as
  // part of the name or type that holds it, so the entries after it keep
  // their numbers.
  check_table ({
      { "_ZN1HIFvbEZN1n1C1fEvEUlbE_E1mER1ARKS5_1B",
        "H<void (bool), n::C::f()::{lambda(bool)#1}>::m(A&, A const&, B)" },
      { "_Z1gIZ1hvEUlvE_EvT_P1AS2_",
        "void g<h()::{lambda()#1}>(h()::{lambda()#1}, A*, A)" },
      // S0_ is the local name as a type, not the closure type in it.
      { "_Z1fIZ1gvEUliE_EvT_S0_",
        "void f<g()::{lambda(int)#1}>(g()::{lambda(int)#1}, g()::{lambda(int)#1})" },
      { "_Z1fIZ1gvEUt_EvT_S0_",
        "void f<g()::{unnamed type#1}>(g()::{unnamed type#1}, g()::{unnamed type#1})" },
      // S0_ is the prefix A::{lambda()#1} of the nested name.
      { "_ZNK1AUlvE_clEPS0_",
        "A::{lambda()#1}::operator()(A::{lambda()#1}*) const" },
      // S_ f, S0_ A, S1_ A::{unnamed type#1}, S2_ T_, S3_ B, S4_ B*.
      { "_Z1fIN1AUt_EEvT_P1BS3_",
        "void f<A::{unnamed type#1}>(A::{unnamed type#1}, B*, B)" },
    }, kReport);
}

TEST (DemangleNames, Operators)
{
  check_table ({
      { "_ZN1AplERKS_", "A::operator+(A const&)" },
      { "_ZN1AixEi", "A::operator[](int)" },
      { "_ZN1AclEv", "A::operator()()" },
      { "_ZN1AaSERKS_", "A::operator=(A const&)" },
      { "_ZN1AnwEm", "A::operator new(unsigned long)" },
      { "_ZN1AnaEm", "A::operator new[](unsigned long)" },
      { "_ZN1AdlEPv", "A::operator delete(void*)" },
      { "_ZN1AdaEPv", "A::operator delete[](void*)" },
      { "_ZN1AcviEv", "A::operator int()" },
      { "_ZN1AcvPKcEv", "A::operator char const*()" },
      { "_ZN1AssEv", "(null)" },
      { "_ZN1Av23fooEv", "A::operator foo()" },
      { "_Zli2_xPKc", "operator\"\" _x(char const*)" },
      { "_ZN1AonplEv", "A::operator+()" },
      { "_ZN1AntEv", "A::operator!()" },
      { "_ZN1AgtERKS_", "A::operator>(A const&)" },
      { "_ZN1AlsEi", "A::operator<<(int)" },
      { "_ZN1ApmEi", "A::operator->*(int)" },
    }, kReport);
}

TEST (DemangleNames, SubstitutionsAndStandardNames)
{
  check_table ({
      { "_Z1fP1AS0_", "f(A*, A*)" },
      { "_Z1fP1AS_", "f(A*, A)" },
      { "_Z1fP1AS1_", "(null)" },
      { "_Z1fS_", "(null)" },
      { "_Z1fSs", "f(std::basic_string<char, std::char_traits<char>, std::allocator<char> >)" },
      { "_Z1fSi", "f(std::basic_istream<char, std::char_traits<char> >)" },
      { "_Z1fSo", "f(std::basic_ostream<char, std::char_traits<char> >)" },
      { "_Z1fSd", "f(std::basic_iostream<char, std::char_traits<char> >)" },
      { "_Z1fSaIcE", "f(std::allocator<char>)" },
      { "_Z1fSx", "(null)" },
      { "_ZNSt6vectorIiSaIiEE9push_backERKi",
        "std::vector<int, std::allocator<int> >::push_back(int const&)" },
      { "_ZNKSt6vectorIiSaIiEE4sizeEv",
        "std::vector<int, std::allocator<int> >::size() const" },
      { "_ZNSsC1Ev",
        "std::basic_string<char, std::char_traits<char>, std::allocator<char> >::basic_string()" },
      { "_ZNSaIcED1Ev", "std::allocator<char>::~allocator()" },
      { "_ZSt4endlIcSt11char_traitsIcEERSt13basic_ostreamIT_T0_ES6_",
        "std::basic_ostream<char, std::char_traits<char> >& "
        "std::endl<char, std::char_traits<char> >"
        "(std::basic_ostream<char, std::char_traits<char> >&)" },
      { "_Z1fSaB3tagS_", "f(std::allocator[abi:tag], std::allocator[abi:tag])" },
    }, kReport);

  // The short forms without DEMANGLE_OPT_FULL_STD_NAMES, except for the
  // class of a constructor or destructor.
  const int plain = DEMANGLE_OPT_SIGNATURES;
  check_table ({
      { "_Z1fSs", "f(std::string)" },
      { "_Z1fSi", "f(std::istream)" },
      { "_Z1fSo", "f(std::ostream)" },
      { "_Z1fSd", "f(std::iostream)" },
      { "_ZNSsC1Ev",
        "std::basic_string<char, std::char_traits<char>, std::allocator<char> >::basic_string()" },
      { "_ZNSs4sizeEv", "std::string::size()" },
    }, plain);
}

// ---------------------------------------------------------------------
// Types and the declarator printer.

TEST (DemangleTypes, BuiltinsQualifiersAndDeclarators)
{
  check_table ({
      { "_Z1fabcdefghijlmnostvwxyz",
        "f(signed char, bool, char, double, long double, float, __float128, "
        "unsigned char, int, unsigned int, long, unsigned long, __int128, "
        "unsigned __int128, short, unsigned short, void, wchar_t, long long, "
        "unsigned long long, ...)" },
      { "_Z1fDfDdDeDhDuDsDiDn",
        "f(decimal32, decimal64, decimal128, half, char8_t, char16_t, "
        "char32_t, decltype(nullptr))" },
      { "_Z1fk", "(null)" },
      { "_Z1fiz", "f(int, ...)" },
      { "_Z1fPKc", "f(char const*)" },
      { "_Z1fRKi", "f(int const&)" },
      { "_Z1fOi", "f(int&&)" },
      { "_Z1fPVKi", "f(int const volatile*)" },
      { "_Z1fPrPi", "f(int* restrict*)" },
      { "_Z1fCd", "f(double complex)" },
      { "_Z1fGd", "f(double imaginary)" },
      { "_Z1fu3foo", "f(foo)" },
      { "_Z1fU3fooi", "f(int foo)" },
      { "_Z1fU3barIiEi", "f(int bar<int>)" },
      { "_Z1fM1Ai", "f(int A::*)" },
      { "_Z1fA10_i", "f(int [10])" },
      { "_Z1fA_i", "f(int [])" },
      { "_Z1fPA2_A3_i", "f(int (*) [2][3])" },
      { "_Z1fRA10_i", "f(int (&) [10])" },
      { "_Z1fPFviE", "f(void (*)(int))" },
      { "_Z1fPFPFivEvE", "f(int (*(*)())())" },
      { "_Z1fRFviE", "f(void (&)(int))" },
      { "_Z1fM1AKFivE", "f(int (A::*)() const)" },
      { "_Z1fM1AFivRE", "f(int (A::*)() &)" },
      { "_Z1fPKFivE", "f(int (*)() const)" },
      { "_Z1fFivE", "f(int ())" },
      { "_Z1fPFYviE", "f(void (*)(int))" },
      { "_Z1fPDoFvvE", "f(void (*)() noexcept)" },
      { "_Z1fPDOLb1EEFvvE", "f(void (*)() noexcept(true))" },
      { "_Z1fPDwiEFvvE", "f(void (*)() throw(int))" },
      { "_Z1fPDwEFvvE", "(null)" },
      { "_Z1fPDxFvvE", "f(void (*)() transaction_safe)" },
      { "_Z1fDv4_i", "f(int __vector(4))" },
      { "_Z1fDv_Li4E_i", "f(int __vector(4))" },
      { "_Z1fDa", "f(auto)" },
      { "_Z1fDc", "f(decltype(auto))" },
      { "_Z1fDFi_", "f(_Fract)" },
      { "_Z1fDF16i0s", "f(_Sat _Accum)" },
      { "_Z1fDFs_", "f(short _Fract)" },
      { "_Z1fDq", "(null)" },
      { "_Z1fP", "(null)" },
      { "_Z1fA10i", "(null)" },
    }, kReport);
}

TEST (DemangleTypes, ReturnTypeOptions)
{
  check_table ({
      { "_Z1fIiEvT_", "f<int>(int)void" },
      { "_Z1fIiEvPFviE", "f<int>(void (*)(int))void" },
      { "_Z1fv", "f()" },
    }, DEMANGLE_OPT_SIGNATURES | DEMANGLE_OPT_RETURN_AFTER);
  check_table ({
      { "_Z1fIiEvT_", "f<int>(int)" },
      { "_Z1fIiEPFivEv", "f<int>()" },
      { "_Z1fIiEvPFviE", "f<int>(void (*)(int))" },
    }, DEMANGLE_OPT_SIGNATURES | DEMANGLE_OPT_NO_RETURN);
}

TEST (DemangleTypes, WithoutSignatures)
{
  check_table ({
      { "_Z1fv", "f" },
      { "_Z1fvE", "f" },
      { "_ZNK1A1fEv", "A::f" },
      { "_ZNKR1A1fEv", "A::f" },
      { "_ZZNK1A1fEvE1x", "A::f() const::x" },
      { "_Z1fv.constprop.0", "f" },
      { "_ZTV1A", "vtable for A" },
      { "_ZNSs4sizeEv", "std::string::size" },
    }, 0);
}

TEST (DemangleTypes, BareTypes)
{
  EXPECT_EQ (demangle ("Pi"), "(null)");
  check_table ({
      { "Pi", "int*" },
      { "i", "int" },
      { "PFvvE", "void (*)()" },
      { "N1A1BE", "A::B" },
      { "St6vectorIiSaIiEE", "std::vector<int, std::allocator<int> >" },
      { "A3_Pc", "char* [3]" },
      { "Q", "(null)" },
      { "", "(null)" },
    }, DEMANGLE_OPT_BARE_TYPES);
}

TEST (DemangleTypes, ClonesSuffixes)
{
  check_table ({
      { "_Z1fv.constprop.0", "f() [clone .constprop.0]" },
      { "_Z1fv.constprop.0.isra.1",
        "f() [clone .constprop.0] [clone .isra.1]" },
      { "_Z1fv.part.0", "f() [clone .part.0]" },
      { "_Z1fv.123", "f() [clone .123]" },
      { "_Z1fv._omp_fn.2", "f() [clone ._omp_fn.2]" },
      { "_Z1fv.Foo", "(null)" },
      { "_Z1fv.", "(null)" },
    }, kReport);
}

// ---------------------------------------------------------------------
// Templates, expressions and literals.

TEST (DemangleTemplates, ArgumentsPacksAndReferenceCollapsing)
{
  check_table ({
      { "_Z1fIiEvT_", "void f<int>(int)" },
      { "_Z1gIiEPA3_iv", "int (*g<int>()) [3]" },
      { "_Z1fI1AIS0_IiEEEvv", "void f<A<A<int> > >()" },
      { "_Z1fIJEEvv", "void f<>()" },
      { "_Z1fIJiiEEvDpT_", "void f<int, int>(int, int)" },
      { "_Z1fIJEEvDpT_", "void f<>()" },
      // An empty pack prints nothing, and no separator on either side.
      { "_Z1fIJEJ1AEEvDpRKT0_", "void f<A>(A const&)" },
      { "_Z1fIJEJ1A1BEEvDpRKT0_", "void f<A, B>(A const&, B const&)" },
      { "_Z1fIJEEviDpT_i", "void f<>(int, int)" },
      { "_Z1fIJEEvDpT_i", "void f<>(int)" },
      { "_Z1fIiJEcEvv", "void f<int, char>()" },
      { "_Z1fIJEJEiEvv", "void f<int>()" },
      { "_Z1fIiJEEvv", "void f<int>()" },
      { "_Z1fI1AIiJEEEvv", "void f<A<int> >()" },
      { "_Z1fI1AI1BIiEJEEEvv", "void f<A<B<int> > >()" },
      { "_Z1fIRiEvOT_", "void f<int&>(int&)" },
      { "_Z1fIOiEvOT_", "void f<int&&>(int&&)" },
      { "_Z1fIOiEvRT_", "void f<int&&>(int&)" },
      { "_Z1fIiEvOT_", "void f<int>(int&&)" },
      { "_Z1fT_", "(null)" },
      { "_Z1fIiEvT0_", "(null)" },
      { "_Z1fIiEvT2147483647_", "(null)" },
      { "_Z1fIiEvTn1_", "(null)" },
      { "_Z1fIiXLi1EEEvv", "void f<int, 1>()" },
      { "_Z1fIiXLi1EEvv", "(null)" },
      { "_Z1fIXLi1EEvv", "(null)" },
      { "_ZN1AcvT_IiEEv", "A::operator int<int>()" },
      { "_ZN1AcvT_IiEIS0_EEv", "(null)" },
    }, kReport);
}

TEST (DemangleTemplates, Literals)
{
  check_table ({
      { "_Z1fILi5EEvv", "void f<5>()" },
      { "_Z1fILin5EEvv", "void f<-5>()" },
      { "_Z1fILj5EEvv", "void f<5u>()" },
      { "_Z1fILl5EEvv", "void f<5l>()" },
      { "_Z1fILln5EEvv", "void f<-5l>()" },
      { "_Z1fILm5EEvv", "void f<5ul>()" },
      { "_Z1fILx5EEvv", "void f<5ll>()" },
      { "_Z1fILy5EEvv", "void f<5ull>()" },
      { "_Z1fILb1EEvv", "void f<true>()" },
      { "_Z1fILb0EEvv", "void f<false>()" },
      { "_Z1fILb2EEvv", "void f<(bool)2>()" },
      { "_Z1fILbn1EEvv", "void f<(bool)-1>()" },
      { "_Z1fILc65EEvv", "void f<(char)65>()" },
      { "_Z1fILcn65EEvv", "void f<(char)-65>()" },
      { "_Z1fILf3f800000EEvv", "void f<(float)[3f800000]>()" },
      { "_Z1fIL1A5EEvv", "void f<(A)5>()" },
      { "_Z1fILDnEEvv", "(null)" },
      { "_Z1fILi5EvV", "(null)" },
      { "_Z1fILi", "(null)" },
      { "_Z1fIXadL_ZN1A1gEvEEEvv", "void f<&A::g>()" },
      { "_Z1fIXadLZN1A1gEvEEEvv", "void f<&A::g>()" },
      { "_Z1fIL_Z1xEEvv", "void f<x>()" },
    }, kReport);
}

TEST (DemangleTemplates, Expressions)
{
  check_table ({
      { "_Z1fIiEDTcl1gfp_EET_", "decltype (g({parm#1})) f<int>(int)" },
      { "_Z1fIiEvRAstT__i", "void f<int>(int (&) [sizeof (int)])" },
      { "_Z1fIiEvPAszT__i", "void f<int>(int (*) [sizeof (int)])" },
      { "_Z1fILi1ELi2EEvPAplT_T0__i", "void f<1, 2>(int (*) [(1)+(2)])" },
      { "_Z1fILi1ELi2EEvPAgtT_T0__i", "void f<1, 2>(int (*) [((1)>(2))])" },
      { "_Z1fILi1EEvPAquT_Li2ELi3E_i", "void f<1>(int (*) [(1)?(2) : (3)])" },
      { "_Z1fILi1EEvPAngT__i", "void f<1>(int (*) [-(1)])" },
      { "_Z1fILi1EEvPAppT__i", "void f<1>(int (*) [(1)++])" },
      { "_Z1fILi1EEvPApp_T__i", "void f<1>(int (*) [++(1)])" },
      { "_Z1fILi1EEvPAixT_Li0E_i", "void f<1>(int (*) [(1)[0]])" },
      { "_Z1fIiEvPAcvT_Li1E_i", "void f<int>(int (*) [(int)(1)])" },
      { "_Z1fIiEDTcvT__Li1ELi2EEET_", "decltype ((int)(1, 2)) f<int>(int)" },
      { "_Z1fIiEDTnw_T_EEv", "decltype (new int) f<int>()" },
      { "_Z1fIiEDTnw_T_piLi1EEEv", "decltype (new int(1)) f<int>()" },
      { "_Z1fIiEDTnw_T_ilLi1EEEv", "decltype (new int{1}) f<int>()" },
      { "_Z1fIiEDTna_T_EEv", "decltype (new int) f<int>()" },
      { "_Z1fIiEDTnwLi1E_T_EEv", "decltype (new (1) int) f<int>()" },
      { "_Z1fIiEDTnx_T_EEv", "(null)" },
      { "_Z1fIiEDTgsnw_T_EET_", "decltype (::new int) f<int>(int)" },
      { "_Z1fI1AEDTdtfp_1xET_", "decltype ({parm#1}.x) f<A>(A)" },
      { "_Z1fI1AEDTptfp_1xET_", "decltype ({parm#1}->x) f<A>(A)" },
      { "_Z1fI1AEDTdtfpT1xEv", "decltype (this.x) f<A>()" },
      { "_Z1fI1AEDTsrT_1xET_", "decltype (A::x) f<A>(A)" },
      { "_Z1fI1AEDTsrT_1xIiEET_", "decltype (A::x<int>) f<A>(A)" },
      { "_Z1fIiEDTscT_Li1EET_", "decltype (static_cast<int>(1)) f<int>(int)" },
      { "_Z1fIiEDTdcT_Li1EET_", "decltype (dynamic_cast<int>(1)) f<int>(int)" },
      { "_Z1fIiEDTtlT_Li1EEET_", "decltype (int{1}) f<int>(int)" },
      { "_Z1fIiEDTcl1gilLi1ELi2EEEET_", "decltype (g({1, 2})) f<int>(int)" },
      { "_Z1fIiEDTcmtrLi1EET_", "decltype ((throw),(1)) f<int>(int)" },
      { "_Z1fIiEDTtwLi1EET_", "decltype (throw (1)) f<int>(int)" },
      { "_Z1fIiEDTcl1gEET_", "decltype (g()) f<int>(int)" },
      { "_Z1fIiEDTclon1gIT_EEET_", "decltype ((g<int>)()) f<int>(int)" },
      { "_Z1fIiEDTspfp_ET_", "decltype ({parm#1}...) f<int>(int)" },
      { "_Z1fIiEDTfp0_ET_", "decltype ({parm#2}) f<int>(int)" },
      { "_Z1fIiEDTfp2147483646_ET_", "(null)" },
      { "_Z1fIJiiEEvPAsZT__i", "void f<int, int>(int (*) [2])" },
      { "_Z1fIJiiEEvPAsPDpT_E_i", "void f<int, int>(int (*) [2])" },
      { "_Z1fIJiiEEvPAsPiiE_i", "void f<int, int>(int (*) [2])" },
      { "_Z1fIJLi1ELi2EEEvPAflplT__i",
        "void f<1, 2>(int (*) [(...+(1, 2))])" },
      { "_Z1fIJLi1ELi2EEEvPAfrplT__i",
        "void f<1, 2>(int (*) [((1, 2)+...)])" },
      { "_Z1fIJLi1ELi2EEEvPAfLplLi0ET__i",
        "void f<1, 2>(int (*) [((0)+...+(1, 2))])" },
      { "_Z1fIiEDTv11gLi1EET_", "decltype (operator g(1)) f<int>(int)" },
      { "_Z1fIiEDTv21gLi1ELi2EET_", "(null)" },
      { "_Z1fIiEDTquLi1ELi2EET_", "(null)" },
      { "_Z1fIiEDTxxT_ET_", "(null)" },
    }, kReport);
}

// ---------------------------------------------------------------------
// Conversion operators whose type is a template.

TEST (DemangleConversions, TemplateTemplateParameterEntersTheTableBeforeItsArguments)
{
  // The parameter of "cv T_I...E" followed by the operator's own list is
  // entry 1 (after A), its arguments come after it, the type after them.
  check_table ({
      // template<template<class> class TT> operator TT<std::pair<Foo, Foo>>()
      // with TT = W: S2_ is Foo (0 A, 1 T_, 2 std::pair, 3 Foo).
      { "_ZNK1AcvT_ISt4pairI3FooS2_EEI1WEEv",
        "A::operator W<std::pair<Foo, Foo> ><W>() const" },
      { "_ZNK1AcvT_IT0_EI1W3FooEEv", "A::operator W<Foo><W, Foo>() const" },
      // S0_ is the parameter itself, S1_ the argument after it.
      { "_ZNK1AcvT_IS0_EI1WEEv", "A::operator W<W><W>() const" },
      { "_ZNK1AcvT_I1BS1_EI1WEEv", "A::operator W<B, B><W>() const" },
      { "_ZNK1AcvT_I1BEI1WEEv", "A::operator W<B><W>() const" },
    }, kReport);
}

TEST (DemangleConversions, OwnArgumentsPrintInTheOperatorsContext)
{
  // The parameters in the target type's own arguments stand for the
  // operator's arguments, as its name does.
  check_table ({
      // template<class T> operator W<T>() of H<int>, with T = Foo.
      { "_ZNK1HIiEcv1WIT_EI3FooEEv", "H<int>::operator W<Foo><Foo>() const" },
      { "_ZN1Acv1WIT_T0_EIicEEv", "A::operator W<int, char><int, char>()" },
      { "_ZN1Acv1WI1VIT_EEIiEEv", "A::operator W<V<int> ><int>()" },
      // Inside f<int>: T_ is the operator's char, not f's int.
      { "_Z1fIiEvN1Acv1WIT_EIcEE", "void f<int>(A::operator W<char><char>)" },
    }, kReport);
}

// A conversion type with LEVELS template parameters nested in each
// other's arguments, each list starting with EACH "i"s:
// "T_I" "i"*EACH ... "T_I" "i"*EACH "i" "E" ... "E".  None of the lists
// is followed by a second one, so every list is read, given up and read
// again by the level around it; no list holds a back-reference.
std::string
conversion_levels (int each, int levels)
{
  std::string type = "i";
  for (int i = 0; i < levels; i++)
    type = "T_I" + std::string (each, 'i') + type + "E";
  return type;
}

std::string
closed (const std::string &text)
{
  return text + (text.back () == '>' ? " >" : ">");
}

std::string
repeated (const std::string &text, int times)
{
  std::string all;
  for (int i = 0; i < times; i++)
    all += text;
  return all;
}

// conversion_levels (EACH, LEVELS) read as an ordinary type where T_ is
// int: int<int, ..., int<...> >.
std::string
conversion_levels_text (int each, int levels)
{
  if (levels == 0)
    return "int";
  return closed ("int<" + repeated ("int, ", each)
                 + conversion_levels_text (each, levels - 1));
}

// The name of a parameter of f<int> whose type is A's conversion operator
// to that type, and its text: the outermost list becomes the operator's
// arguments, T_ in the operator's name its first argument, and the
// levels inside them templates whose T_ is f's int.
std::string
conversion_levels_name (int each, int levels)
{
  return "_Z1fIiEvN1Acv" + conversion_levels (each, levels) + "E";
}

std::string
conversion_levels_demangled (int each, int levels)
{
  std::string first = each > 0 ? "int"
                                : conversion_levels_text (each, levels - 1);
  return "void f<int>(A::operator " + first
         + closed ("<" + repeated ("int, ", each)
                   + conversion_levels_text (each, levels - 1))
         + ")";
}

// The text through the call-back and through a client's own parse and
// the tree printer, which must agree with cplus_demangle_v3's.
std::string
demangle_other_ways (const std::string &name, int options)
{
  collected got;
  if (cplus_demangle_v3_callback (name.c_str (), options, collect, &got) == 0)
    return "(null) from the call-back";
  std::string text = got.text;
  parse_arrays p (name.c_str (), options);
  demangle_component *dc = cplus_demangle_mangled_name (&p.di, 1);
  if (dc == NULL || *p.di.n != '\0')
    return "(null) from a client's parse";
  size_t alc;
  char *printed = cplus_demangle_print (options, dc, 0, &alc);
  if (printed == NULL)
    return "(null) from the tree printer";
  if (text != printed)
    text = "the call-back's and the tree printer's texts differ";
  free (printed);
  return text;
}

TEST (DemangleConversions, GivenUpReadingsAreRememberedAtEveryPosition)
{
  // Lists that begin 64, 32 or 4 characters apart (so, at these depths,
  // some of them 256 characters apart) are each read only a few times:
  // the names print in full, through every way of demangling them.
  struct shape { int each; int levels; size_t length; };
  const shape shapes[] = {
    { 61, 13, 860 }, { 29, 17, 576 }, { 1, 72, 375 },
    { 61, 15, 990 }, { 29, 30, 1005 }, { 1, 100, 515 }, { 1, 202, 1025 },
  };
  for (const shape &s : shapes)
    {
      std::string name = conversion_levels_name (s.each, s.levels);
      EXPECT_EQ (name.size (), s.length);
      int options = name.size () > DEMANGLE_MAX_INPUT_LENGTH
                      ? kReport | DEMANGLE_OPT_UNLIMITED : kReport;
      std::string expected = conversion_levels_demangled (s.each, s.levels);
      EXPECT_EQ (demangle (name, options), expected)
        << s.each << " i per level, " << s.levels << " levels";
      EXPECT_EQ (demangle_other_ways (name, options), expected)
        << s.each << " i per level, " << s.levels << " levels";
    }
  // The start of the shortest one, as a check of the generators.
  EXPECT_EQ (conversion_levels_demangled (1, 2),
             "void f<int>(A::operator int<int, int<int, int> >)");
  EXPECT_EQ (conversion_levels_name (1, 2), "_Z1fIiEvN1AcvT_IiT_IiiEEE");
}

// "T_IS0_" LEVELS times, "i", "E" LEVELS times: each list refers back to
// A, so no reading of it can be skipped, and the innermost is read about
// 2^LEVELS times.
std::string
back_reference_levels_name (int levels)
{
  return "_Z1fIiEvN1Acv" + repeated ("T_IS0_", levels) + "i"
         + std::string (levels, 'E') + "E";
}

// The operator's arguments are A and the levels inside, read as types
// whose T_ is f's int; T_ in the operator's name is its first argument,
// A.
std::string
back_reference_levels_text (int levels)
{
  if (levels == 0)
    return "int";
  return closed ("int<A, " + back_reference_levels_text (levels - 1));
}

TEST (DemangleConversions, ReadingAgainKeepsAFactorOfTheLength)
{
  // 253 to 256 and more levels of empty lists, past 1024 characters.
  for (int levels : { 253, 255, 256, 300, 360 })
    {
      std::string name = conversion_levels_name (0, levels);
      EXPECT_EQ (demangle (name, kReport | DEMANGLE_OPT_UNLIMITED),
                 conversion_levels_demangled (0, levels))
        << levels << " levels";
    }
  EXPECT_EQ (conversion_levels_name (0, 256).size (), 1039u);

  // Four levels with a back-reference to A inside 20,000 characters of
  // names.
  std::string x (20000, 'x');
  std::string name = "_Z1fIiiiiiiiiEvN1AcvT_IT0_IT1_IT2_IS0_1B1B1B20000" + x
                     + "EEEEE";
  EXPECT_EQ (name.size (), 20054u);
  std::string type = "int<int<int<A, B, B, B, " + x + "> > >";
  EXPECT_EQ (demangle (name, kReport | DEMANGLE_OPT_UNLIMITED),
             "void f<int, int, int, int, int, int, int, int>(A::operator "
             + type + "<" + type + " >)");

  // Up to fifteen levels of lists with a back-reference each in a short
  // name.
  for (int levels = 1; levels <= 15; levels++)
    {
      std::string name = back_reference_levels_name (levels);
      EXPECT_EQ (demangle (name),
                 "void f<int>(A::operator A"
                 + closed ("<A, " + back_reference_levels_text (levels - 1))
                 + ")")
        << levels << " levels";
    }
  EXPECT_EQ (back_reference_levels_name (11).size (), 92u);
  EXPECT_EQ (demangle (back_reference_levels_name (2)),
             "void f<int>(A::operator A<A, int<A, int> >)");
}

// ---------------------------------------------------------------------
// Java output.

TEST (DemangleJava, EntryPointsAndOptions)
{
  EXPECT_EQ (java ("_ZN4java4lang6String6charAtEJwi"),
             "java.lang.String.charAt(int)char");
  EXPECT_EQ (demangle ("_ZN4java4lang6String6charAtEJwi", 0x5),
             "char java.lang.String.charAt(int)");
  EXPECT_EQ (demangle ("_ZN4java4lang6String6charAtEJwi", 0x45),
             "java.lang.String.charAt(int)");
  EXPECT_EQ (java ("_ZN4java4lang6Object8getClassEv"),
             "java.lang.Object.getClass()");
  EXPECT_EQ (java ("_Z1fPi"), "f(int)");
  EXPECT_EQ (java ("_Z1fP6JArrayIiE"), "f(int[])");
  EXPECT_EQ (java ("_Z1fbcwxj"), "f(boolean, byte, char, long, unsigned)");
  EXPECT_EQ (java ("_ZN3Foo3barE"), "Foo.bar");
  // A "$" after an identifier is skipped.
  EXPECT_EQ (java ("_ZN3Foo3bar$E"), "Foo.bar");
  EXPECT_EQ (java ("main"), "(null)");

  collected got;
  EXPECT_EQ (java_demangle_v3_callback ("_ZN4java4lang6Object8getClassEv",
                                        collect, &got), 1);
  EXPECT_EQ (got.text, "java.lang.Object.getClass()");
}

TEST (DemangleJava, UnicodeEscapes)
{
  // "__U" + hexadecimal digits + "_" below 256 stands for one character.
  EXPECT_EQ (java ("_ZN3Foo8a__U41_bEv"), "Foo.aAb()");
  EXPECT_EQ (java ("_ZN3Foo8a__u41_bEv"), "Foo.a__u41_b()");
  EXPECT_EQ (java ("_ZN3Foo8a__U6a_bEv"), "Foo.ajb()");
  // Not escapes: too large, no closing "_", no digits, or 0.
  EXPECT_EQ (java ("_ZN3Foo9a__U100_bEv"), "Foo.a__U100_b()");
  EXPECT_EQ (java ("_ZN3Foo5a__U4Ev"), "Foo.a__U4()");
  EXPECT_EQ (java ("_ZN3Foo5a__U_Ev"), "Foo.a__U_()");
  EXPECT_EQ (java ("_ZN3Foo7a__U0_bEv"), "Foo.a__U0_b()");
  EXPECT_EQ (java ("_ZN3Foo8a__U00_bEv"), "Foo.a__U00_b()");
  // The digits of an escape end with the identifier: the next name's
  // length and text are not read as part of it.
  EXPECT_EQ (java ("_ZN5a__U42_bEv"), "a__U4._b()");
  // A long run of digits cannot overflow while it is read.
  EXPECT_EQ (java ("_ZN3Foo32a__U00000000000000000000000041_bEv"),
             "Foo.aAb()");
  EXPECT_EQ (java ("_ZN3Foo32a__Uffffffffffffffffffffffff41_bEv"),
             "Foo.a__Uffffffffffffffffffffffff41_b()");
}

// ---------------------------------------------------------------------
// The other entry points.

TEST (DemangleEntryPoints, ConstructorAndDestructorQueries)
{
  struct query { const char *name; int ctor; int dtor; };
  const query cases[] = {
    { "_ZN1AC1Ev", 1, 0 },
    { "_ZN1AC2Ev", 2, 0 },
    { "_ZN1AC3Ev", 3, 0 },
    { "_ZN1AC4Ev", 4, 0 },
    { "_ZN1AC5Ev", 5, 0 },
    { "_ZN1ACI21BEi", 2, 0 },
    { "_ZN1AD0Ev", 0, 1 },
    { "_ZN1AD1Ev", 0, 2 },
    { "_ZN1AD2Ev", 0, 3 },
    { "_ZN1AD4Ev", 0, 4 },
    { "_ZN1AD5Ev", 0, 5 },
    { "_ZN1AD3Ev", 0, 0 },
    { "_ZN1AIiEC1Ev", 1, 0 },
    { "_ZN1AC1IiEET_", 1, 0 },
    { "_ZZ1fvEN1AC1Ev", 1, 0 },
    { "_ZN1A1fEv", 0, 0 },
    { "_ZNK1AD1Ev", 0, 2 },  // member-function qualifiers are dropped first
    { "_ZN1AC1Ev_trailing", 1, 0 },  // what follows the name is not read
    { "main", 0, 0 },
    { "", 0, 0 },
  };
  for (const query &q : cases)
    {
      EXPECT_EQ ((int) is_yot_v3_mangled_ctor (q.name), q.ctor) << q.name;
      EXPECT_EQ ((int) is_yot_v3_mangled_dtor (q.name), q.dtor) << q.name;
    }
  EXPECT_EQ ((int) is_yot_v3_mangled_ctor (NULL), 0);
}

TEST (DemangleEntryPoints, LengthLimit)
{
  // "_Z" + length + name + "v": 1024 characters are accepted, 1025 only
  // with DEMANGLE_OPT_UNLIMITED.
  std::string ok = "_Z1017" + std::string (1017, 'a') + "v";
  std::string over = "_Z1018" + std::string (1018, 'a') + "v";
  ASSERT_EQ (ok.size (), 1024u);
  ASSERT_EQ (over.size (), 1025u);
  EXPECT_EQ (demangle (ok), std::string (1017, 'a') + "()");
  EXPECT_EQ (demangle (over), "(null)");
  EXPECT_EQ (demangle (over, kReport | DEMANGLE_OPT_UNLIMITED),
             std::string (1018, 'a') + "()");
  // The constructor query has no such refusal.
  std::string ctor = "_ZN1018" + std::string (1018, 'a') + "C1Ev";
  EXPECT_EQ ((int) is_yot_v3_mangled_ctor (ctor.c_str ()), 1);
}

TEST (DemangleEntryPoints, ChunksOfTheCallBack)
{
  // 598 letters and "()": 600 characters in chunks of 255, 255 and 90.
  std::string name = "_Z598" + std::string (598, 'a') + "v";
  collected got;
  ASSERT_EQ (cplus_demangle_v3_callback (name.c_str (), kReport, collect,
                                         &got), 1);
  EXPECT_EQ (got.chunks, (std::vector<size_t>{ 255, 255, 90 }));
  EXPECT_EQ (got.text, std::string (598, 'a') + "()");
  EXPECT_TRUE (got.terminated);

  // A short text arrives in one chunk, an output of exactly 255 in one
  // full chunk, one of 256 in a full one and one more.
  collected small;
  ASSERT_EQ (cplus_demangle_v3_callback ("_Z1fv", kReport, collect, &small), 1);
  EXPECT_EQ (small.chunks, (std::vector<size_t>{ 3 }));
  std::string exact = "_Z253" + std::string (253, 'b') + "v";
  collected full;
  ASSERT_EQ (cplus_demangle_v3_callback (exact.c_str (), kReport, collect,
                                         &full), 1);
  EXPECT_EQ (full.chunks, (std::vector<size_t>{ 255 }));
  std::string over = "_Z254" + std::string (254, 'b') + "v";
  collected more;
  ASSERT_EQ (cplus_demangle_v3_callback (over.c_str (), kReport, collect,
                                         &more), 1);
  EXPECT_EQ (more.chunks, (std::vector<size_t>{ 255, 1 }));
}

TEST (DemangleEntryPoints, SeparatorTakenBackAcrossAFlush)
{
  // A template argument list whose ", " would fall at the end of the
  // buffer, followed by an empty pack: the separator is taken back
  // whole, wherever the buffer boundary lies.
  for (int n = 240; n < 260; n++)
    {
      std::string name = "_Z1fI" + std::to_string (n) + std::string (n, 'c')
                         + "JEEvv";
      std::string expected = "void f<" + std::string (n, 'c') + ">()";
      EXPECT_EQ (demangle (name), expected) << n;
    }
}

TEST (DemangleEntryPoints, InitInfoAndDirectParse)
{
  const char *name = "_Z1fi";
  parse_arrays p (name, DEMANGLE_OPT_SIGNATURES);
  EXPECT_EQ (p.di.s, name);
  EXPECT_EQ (p.di.n, name);
  EXPECT_EQ (p.di.send, name + 5);
  EXPECT_EQ (p.di.num_comps, 10);
  EXPECT_EQ (p.di.num_subs, 5);
  EXPECT_EQ (p.di.num_given_up, 5);  // one remembered reading per position
  EXPECT_EQ (p.di.next_comp, 0);
  EXPECT_EQ (p.di.next_sub, 0);
  EXPECT_EQ (p.di.last_name, nullptr);
  EXPECT_EQ (p.di.recursion_level, 0u);

  demangle_component *dc = cplus_demangle_mangled_name (&p.di, 1);
  ASSERT_NE (dc, nullptr);
  EXPECT_EQ (dc->type, DEMANGLE_COMPONENT_TYPED_NAME);
  EXPECT_EQ (*p.di.n, '\0');

  // The tree prints through both printer entry points, more than once.
  size_t alc = 99;
  char *text = cplus_demangle_print (DEMANGLE_OPT_SIGNATURES, dc, 100, &alc);
  ASSERT_NE (text, nullptr);
  EXPECT_STREQ (text, "f(int)");
  EXPECT_EQ (alc, 128u);  // an estimate of 100 starts with 128 bytes
  free (text);
  text = cplus_demangle_print (DEMANGLE_OPT_SIGNATURES, dc, 0, &alc);
  ASSERT_NE (text, nullptr);
  EXPECT_STREQ (text, "f(int)");
  EXPECT_EQ (alc, 8u);    // grown from 2 by doubling to hold 7 bytes
  free (text);
  collected got;
  EXPECT_EQ (cplus_demangle_print_callback (DEMANGLE_OPT_SIGNATURES, dc,
                                            collect, &got), 1);
  EXPECT_EQ (got.text, "f(int)");

  // A type parsed on its own.
  parse_arrays t ("PKc", 0);
  demangle_component *type = cplus_demangle_type (&t.di);
  ASSERT_NE (type, nullptr);
  EXPECT_EQ (type->type, DEMANGLE_COMPONENT_POINTER);
  text = cplus_demangle_print (0, type, 0, &alc);
  ASSERT_NE (text, nullptr);
  EXPECT_STREQ (text, "char const*");
  free (text);

  // A parse whose arrays are too small fails instead of overrunning.
  parse_arrays s ("_ZN1A1B1C1fEv", DEMANGLE_OPT_SIGNATURES);
  s.di.num_comps = 3;
  EXPECT_EQ (cplus_demangle_mangled_name (&s.di, 1), nullptr);
}

TEST (DemangleEntryPoints, FillFunctions)
{
  demangle_component c;
  memset (&c, 0, sizeof c);
  demangle_component name;
  ASSERT_EQ (cplus_demangle_fill_name (&name, "A", 1), 1);
  EXPECT_EQ (name.type, DEMANGLE_COMPONENT_NAME);
  EXPECT_EQ (name.d_printing, 0);
  c.type = DEMANGLE_COMPONENT_VTABLE;

  EXPECT_EQ (cplus_demangle_fill_name (&c, "A", 0), 0);
  EXPECT_EQ (cplus_demangle_fill_name (&c, NULL, 1), 0);
  EXPECT_EQ (cplus_demangle_fill_name (NULL, "A", 1), 0);
  EXPECT_EQ (cplus_demangle_fill_ctor (&c, (yot_v3_ctor_kinds) 6, &name), 0);
  EXPECT_EQ (cplus_demangle_fill_ctor (&c, (yot_v3_ctor_kinds) 0, &name), 0);
  EXPECT_EQ (cplus_demangle_fill_ctor (&c, yot_v3_base_object_ctor, NULL), 0);
  EXPECT_EQ (cplus_demangle_fill_dtor (&c, (yot_v3_dtor_kinds) 6, &name), 0);
  EXPECT_EQ (cplus_demangle_fill_extended_operator (&c, -1, &name), 0);
  EXPECT_EQ (cplus_demangle_fill_extended_operator (&c, 1, NULL), 0);
  EXPECT_EQ (c.type, DEMANGLE_COMPONENT_VTABLE);  // unchanged by refusals

  ASSERT_EQ (cplus_demangle_fill_ctor (&c, yot_v3_object_ctor_group, &name), 1);
  EXPECT_EQ (c.type, DEMANGLE_COMPONENT_CTOR);
  char *text = cplus_demangle_print (0, &c, 0, NULL);
  EXPECT_STREQ (text, "A");
  free (text);
  ASSERT_EQ (cplus_demangle_fill_dtor (&c, yot_v3_deleting_dtor, &name), 1);
  text = cplus_demangle_print (0, &c, 0, NULL);
  EXPECT_STREQ (text, "~A");
  free (text);
  ASSERT_EQ (cplus_demangle_fill_extended_operator (&c, 2, &name), 1);
  text = cplus_demangle_print (0, &c, 0, NULL);
  EXPECT_STREQ (text, "operator A");
  free (text);
}

TEST (DemangleEntryPoints, PublicValuesAndTables)
{
  EXPECT_EQ (DEMANGLE_OPT_SIGNATURES, 0x1);
  EXPECT_EQ (DEMANGLE_OPT_RESERVED, 0x2);
  EXPECT_EQ (DEMANGLE_OPT_JAVA, 0x4);
  EXPECT_EQ (DEMANGLE_OPT_FULL_STD_NAMES, 0x8);
  EXPECT_EQ (DEMANGLE_OPT_BARE_TYPES, 0x10);
  EXPECT_EQ (DEMANGLE_OPT_RETURN_AFTER, 0x20);
  EXPECT_EQ (DEMANGLE_OPT_NO_RETURN, 0x40);
  EXPECT_EQ (DEMANGLE_OPT_STYLE_V3, 0x4000);
  EXPECT_EQ (DEMANGLE_OPT_UNLIMITED, 0x40000);
  EXPECT_EQ ((int) yot_v3_demangling, 0x4000);

  EXPECT_EQ (DEMANGLE_COMPONENT_NAME, 0);
  EXPECT_EQ (DEMANGLE_COMPONENT_SUB_STD, 24);
  EXPECT_EQ (DEMANGLE_COMPONENT_BUILTIN_TYPE, 39);
  EXPECT_EQ (DEMANGLE_COMPONENT_TEMPLATE_ARGLIST, 47);
  EXPECT_EQ (DEMANGLE_COMPONENT_OPERATOR, 50);
  EXPECT_EQ (DEMANGLE_COMPONENT_LITERAL_NEG, 62);
  EXPECT_EQ (DEMANGLE_COMPONENT_GLOBAL_CONSTRUCTORS, 68);
  EXPECT_EQ (DEMANGLE_COMPONENT_CLONE, 78);
  EXPECT_EQ (DEMANGLE_COMPONENT_THROW_SPEC, 80);

  // The operator table is sorted by code and ends with a null row.
  int rows = 0;
  for (; cplus_demangle_operators[rows].code != NULL; rows++)
    {
      const demangle_operator_info &op = cplus_demangle_operators[rows];
      EXPECT_EQ (op.len, (int) strlen (op.name)) << op.code;
      if (rows > 0)
        {
          EXPECT_LT (strcmp (cplus_demangle_operators[rows - 1].code, op.code), 0);
        }
    }
  EXPECT_EQ (rows, 67);
  for (int i = 0; i < D_BUILTIN_TYPE_COUNT; i++)
    {
      const demangle_builtin_type_info &t = cplus_demangle_builtin_types[i];
      if (t.name == NULL)
        {
          EXPECT_TRUE (strchr ("kpqru", 'a' + i) != NULL) << i;
          continue;
        }
      EXPECT_EQ (t.len, (int) strlen (t.name));
      EXPECT_EQ (t.java_len, (int) strlen (t.java_name));
    }
}

// ---------------------------------------------------------------------
// Hostile input: bounded stack, time, output and numbers.

TEST (DemangleHostile, NestingDepthIsBounded)
{
  const int bare = DEMANGLE_OPT_BARE_TYPES | DEMANGLE_OPT_UNLIMITED;
  // 1000 pointers still print; 1100 are deeper than the printer goes.
  EXPECT_EQ (demangle (std::string (1000, 'P') + "i", bare),
             "int" + std::string (1000, '*'));
  EXPECT_EQ (demangle (std::string (1100, 'P') + "i", bare), "(null)");

  // Far deeper nesting fails in the parser instead of exhausting the
  // stack: under the unlimited option, in the constructor query and for
  // a client that runs the parser itself.
  const size_t deep = 1000000;
  std::string pointers = std::string (deep, 'P') + "i";
  EXPECT_EQ (demangle (pointers, bare), "(null)");
  std::string packs = "_Z1fI" + std::string (deep, 'I') + "iEv";
  EXPECT_EQ (demangle (packs, kReport | DEMANGLE_OPT_UNLIMITED), "(null)");
  std::string negations = "_Z1fILi1EEvPA" + std::string (2 * deep, 'n');
  for (size_t i = 0; i < deep; i++)
    negations[13 + 2 * i + 1] = 'g';
  negations += "T__i";
  EXPECT_EQ (demangle (negations, kReport | DEMANGLE_OPT_UNLIMITED), "(null)");
  std::string functions;
  for (size_t i = 0; i < deep; i++)
    functions += "PF";
  functions += "v" + std::string (deep, 'E');
  EXPECT_EQ (demangle (functions, bare), "(null)");
  std::string local;
  for (size_t i = 0; i < deep; i++)
    local += "Z";
  EXPECT_EQ (demangle ("_Z" + local + "1fv", kReport | DEMANGLE_OPT_UNLIMITED),
             "(null)");

  std::string ctor = "_ZN1AIIS" + std::string (deep, 'P') + "iEEC1Ev";
  EXPECT_EQ ((int) is_yot_v3_mangled_ctor (ctor.c_str ()), 0);
  EXPECT_EQ ((int) is_yot_v3_mangled_dtor (ctor.c_str ()), 0);

  parse_arrays direct (pointers.c_str (), 0);
  EXPECT_EQ (cplus_demangle_type (&direct.di), nullptr);
}

// A conversion operator's type made of LEVELS template parameters each
// followed by the next one's argument list: "T_I" LEVELS times, "i",
// "E" LEVELS times.  Every list inside the type is read, given up (no
// second list follows it) and read again by the level around it.
std::string
nested_conversion_type (int levels)
{
  std::string type;
  for (int i = 0; i < levels; i++)
    type += "T_I";
  return type + "i" + std::string (levels, 'E');
}

// How int<int<...> > with LEVELS template arguments prints.
std::string
nested_ints (int levels)
{
  if (levels == 0)
    return "int";
  std::string inner = nested_ints (levels - 1);
  return "int<" + inner + (inner.back () == '>' ? " >" : ">");
}

// The number of CHECKS that fail, run in a child process that an alarm
// stops after a minute (then -1), so that a parse that runs away fails
// the test instead of hanging the suite.
int
failures_in_child (int (*checks) ())
{
  fflush (NULL);
  pid_t pid = fork ();
  if (pid < 0)
    return -2;
  if (pid == 0)
    {
      alarm (60);
      int failed = checks ();
      _exit (failed > 100 ? 100 : failed);
    }
  int status = 0;
  if (waitpid (pid, &status, 0) != pid)
    return -2;
  if (WIFSIGNALED (status) && WTERMSIG (status) == SIGALRM)
    return -1;
  return WIFEXITED (status) ? WEXITSTATUS (status) : -2;
}

int
nested_conversions_fail ()
{
  int failed = 0;
  auto expect = [&failed] (const std::string &name, int options,
                           const std::string &expected) {
    char *text = cplus_demangle_v3 (name.c_str (), options);
    std::string got = text != NULL ? text : "(null)";
    free (text);
    if (got != expected)
      {
        fprintf (stderr, "%s gave %s\n", name.c_str (), got.c_str ());
        failed++;
      }
  };
  auto expect_null = [&expect] (const std::string &name, int options) {
    expect (name, options, "(null)");
  };

  // Outside any template the conversion type's parameter has nothing to
  // stand for from two levels on.
  expect ("_ZN1Acv" + nested_conversion_type (1) + "Ev", kReport,
          "A::operator int<int>()");
  for (int levels = 2; levels <= 6; levels++)
    expect_null ("_ZN1Acv" + nested_conversion_type (levels) + "Ev", kReport);

  // In a parameter of f<int> it stands for the operator's one argument,
  // whose parameters in turn stand for f's int: the lists read again
  // make the same tree as a single reading would, up to the most levels
  // that 1024 characters hold.
  for (int levels : { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 28, 100, 252 })
    {
      std::string arg = nested_ints (levels - 1);
      expect ("_Z1fIiEvN1Acv" + nested_conversion_type (levels) + "E",
              kReport,
              "void f<int>(A::operator " + arg + "<" + arg
              + (arg.back () == '>' ? " >" : ">") + ")");
    }

  // 28 levels (122 characters) and 250 (1010 characters, about the most
  // that 1024 allow) would each read their innermost list about 2^levels
  // times over.
  for (int levels : { 28, 250 })
    {
      std::string name = "_ZN1Acv" + nested_conversion_type (levels) + "Ev";
      for (int options : { kReport, 0, 0x7f, kReport | DEMANGLE_OPT_UNLIMITED })
        expect_null (name, options);
      collected got;
      failed += cplus_demangle_v3_callback (name.c_str (), kReport, collect,
                                            &got) != 0;
      char *text = java_demangle_v3 (name.c_str ());
      failed += text != NULL;
      free (text);
      failed += is_yot_v3_mangled_ctor (name.c_str ()) != 0;
      failed += is_yot_v3_mangled_dtor (name.c_str ()) != 0;

      // A client's own parse ends as well, and its tree (if any) does not
      // print.
      parse_arrays p (name.c_str (), DEMANGLE_OPT_SIGNATURES);
      demangle_component *dc = cplus_demangle_mangled_name (&p.di, 1);
      if (dc != NULL)
        {
          size_t alc;
          char *printed = cplus_demangle_print (DEMANGLE_OPT_SIGNATURES, dc,
                                                0, &alc);
          failed += printed != NULL;
          free (printed);
        }
    }

  // Longer names: under the unlimited option, and in the constructor and
  // destructor queries, which refuse no length.
  std::string name = "_ZN1Acv" + nested_conversion_type (2500) + "Ev";
  expect_null (name, kReport | DEMANGLE_OPT_UNLIMITED);
  failed += is_yot_v3_mangled_ctor (name.c_str ()) != 0;
  failed += is_yot_v3_mangled_dtor (name.c_str ()) != 0;

  // Lists that refer back to A cannot be skipped: 20 and 140 levels would
  // read the innermost about 2^levels times, and so would twelve levels
  // around 200,000 characters of types under the unlimited option.
  for (int levels : { 20, 140 })
    for (int options : { kReport, kReport | DEMANGLE_OPT_UNLIMITED })
      expect_null (back_reference_levels_name (levels), options);
  std::string types = "_Z1fIiEvN1Acv" + repeated ("T_IS0_", 12)
                      + std::string (200000, 'i') + std::string (12, 'E')
                      + "E";
  expect_null (types, kReport | DEMANGLE_OPT_UNLIMITED);
  failed += is_yot_v3_mangled_ctor (types.c_str ()) != 0;
  return failed;
}

// Nested conversion types answer at once, and what they answer is what
// reading every list in full gives.
TEST (DemangleHostile, NestedConversionReadingsAnswerAtOnce)
{
  EXPECT_EQ (failures_in_child (nested_conversions_fail), 0)
    << "-1: still parsing after a minute";
}

TEST (DemangleHostile, FailedAllocationIsAFailureResult)
{
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP () << "an address-space limit breaks the sanitizer's shadow memory";
#else
  // In a child with little address space, the work arrays of a very long
  // name cannot be had: every entry point reports failure and the
  // process goes on (the internal-error report must keep its status).
  std::string name = "_Z" + std::to_string (20000000)
                     + std::string (20000000, 'a') + "v";
  pid_t pid = fork ();
  ASSERT_GE (pid, 0);
  if (pid == 0)
    {
      struct rlimit lim = { 512UL << 20, 512UL << 20 };
      setrlimit (RLIMIT_AS, &lim);
      const int unlimited = DEMANGLE_OPT_SIGNATURES | DEMANGLE_OPT_UNLIMITED;
      int bad = 0;
      bad |= cplus_demangle_v3 (name.c_str (), unlimited) != NULL;
      bad |= cplus_demangle_v3_callback (name.c_str (), unlimited, collect,
                                         NULL) != 0;
      bad |= is_yot_v3_mangled_ctor (name.c_str ()) != 0;
      _exit (bad ? 2 : 0);
    }
  int status = 0;
  ASSERT_EQ (waitpid (pid, &status, 0), pid);
  ASSERT_TRUE (WIFEXITED (status)) << status;
  EXPECT_EQ (WEXITSTATUS (status), 0);
#endif
}

// Substitutions that refer to each other: each level names the previous
// one twice, so the printed text doubles with every level.
std::string
seq_id (unsigned int n)
{
  // "S_" is entry 0, "S<id>_" entry id + 1 with id in base 36.
  if (n == 0)
    return "S_";
  n--;
  std::string digits;
  do
    {
      digits.insert (digits.begin (),
                     "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[n % 36]);
      n /= 36;
    }
  while (n != 0);
  return "S" + digits + "_";
}

std::string
doubling_name (int levels)
{
  // Entries: 0 A, 1 B, 2 B<A, A>, then one per level.
  std::string name = "_Z1f1A1BIS_S_E";
  for (int i = 1; i <= levels; i++)
    name += seq_id (1) + "I" + seq_id (i + 1) + seq_id (i + 1) + "E";
  return name;
}

TEST (DemangleHostile, ExponentialTextIsCutOff)
{
  // A few levels print in full.
  EXPECT_EQ (demangle ("_Z1f1A1BIS_S_ES0_IS1_S1_E"),
             "f(A, B<A, A>, B<B<A, A>, B<A, A> >)");

  // Sixty levels would print about 2^60 characters: the printing stops
  // at the output bound, under every option and through every entry
  // point, and the call-back never receives much more than the bound.
  std::string name = doubling_name (60);
  ASSERT_LT (name.size (), 1024u);
  EXPECT_EQ (demangle (name), "(null)");
  EXPECT_EQ (demangle (name, 0x7f | DEMANGLE_OPT_UNLIMITED), "(null)");
  collected got;
  EXPECT_EQ (cplus_demangle_v3_callback (name.c_str (), kReport, collect,
                                         &got), 0);
  EXPECT_LE (got.text.size (), (size_t) DEMANGLE_MAX_OUTPUT_LENGTH + 256);

  // The same through a parse driven directly and the tree printer.
  parse_arrays p (name.c_str (), DEMANGLE_OPT_SIGNATURES);
  demangle_component *dc = cplus_demangle_mangled_name (&p.di, 1);
  ASSERT_NE (dc, nullptr);
  size_t alc = 1;
  EXPECT_EQ (cplus_demangle_print (DEMANGLE_OPT_SIGNATURES, dc, 0, &alc),
             nullptr);
  EXPECT_EQ (alc, 0u);

}

TEST (DemangleHostile, HandMadeTreesCannotLoop)
{
  // A pack whose chain of arguments runs back into itself, reached
  // through sizeof... in a return type.
  demangle_component f, tmpl, pack, args, intname, param, sz, op, decl,
    ftype, params, typed;
  cplus_demangle_fill_name (&f, "f", 1);
  cplus_demangle_fill_name (&intname, "int", 3);
  pack.type = DEMANGLE_COMPONENT_TEMPLATE_ARGLIST;
  pack.d_printing = 0;
  pack.u.s_binary.left = &intname;
  pack.u.s_binary.right = &pack;
  args.type = DEMANGLE_COMPONENT_TEMPLATE_ARGLIST;
  args.d_printing = 0;
  args.u.s_binary.left = &pack;
  args.u.s_binary.right = NULL;
  tmpl.type = DEMANGLE_COMPONENT_TEMPLATE;
  tmpl.d_printing = 0;
  tmpl.u.s_binary.left = &f;
  tmpl.u.s_binary.right = &args;
  param.type = DEMANGLE_COMPONENT_TEMPLATE_PARAM;
  param.d_printing = 0;
  param.u.s_number.number = 0;
  const demangle_operator_info *sz_row = NULL;
  for (int i = 0; cplus_demangle_operators[i].code != NULL; i++)
    if (strcmp (cplus_demangle_operators[i].code, "sZ") == 0)
      sz_row = &cplus_demangle_operators[i];
  ASSERT_NE (sz_row, nullptr);
  op.type = DEMANGLE_COMPONENT_OPERATOR;
  op.d_printing = 0;
  op.u.s_operator.op = sz_row;
  sz.type = DEMANGLE_COMPONENT_UNARY;
  sz.d_printing = 0;
  sz.u.s_binary.left = &op;
  sz.u.s_binary.right = &param;
  decl.type = DEMANGLE_COMPONENT_DECLTYPE;
  decl.d_printing = 0;
  decl.u.s_binary.left = &sz;
  decl.u.s_binary.right = NULL;
  params.type = DEMANGLE_COMPONENT_ARGLIST;
  params.d_printing = 0;
  params.u.s_binary.left = NULL;
  params.u.s_binary.right = NULL;
  ftype.type = DEMANGLE_COMPONENT_FUNCTION_TYPE;
  ftype.d_printing = 0;
  ftype.u.s_binary.left = &decl;
  ftype.u.s_binary.right = &params;
  typed.type = DEMANGLE_COMPONENT_TYPED_NAME;
  typed.d_printing = 0;
  typed.u.s_binary.left = &tmpl;
  typed.u.s_binary.right = &ftype;

  collected got;
  EXPECT_EQ (cplus_demangle_print_callback (DEMANGLE_OPT_SIGNATURES, &typed,
                                            collect, &got), 0);
  EXPECT_LE (got.text.size (), (size_t) DEMANGLE_MAX_OUTPUT_LENGTH + 256);

  // A kind out of range, and a node printed only inside another.
  demangle_component bad;
  bad.type = (demangle_component_type) 81;
  bad.d_printing = 0;
  bad.u.s_binary.left = bad.u.s_binary.right = NULL;
  EXPECT_EQ (cplus_demangle_print (0, &bad, 0, NULL), nullptr);
  bad.type = DEMANGLE_COMPONENT_BINARY_ARGS;
  EXPECT_EQ (cplus_demangle_print (0, &bad, 0, NULL), nullptr);

  // Operands missing where the printer needs them, in either mode.
  demangle_component args0, tmpl0;
  args0.type = DEMANGLE_COMPONENT_TEMPLATE_ARGLIST;
  args0.d_printing = 0;
  args0.u.s_binary.left = &intname;
  args0.u.s_binary.right = NULL;
  tmpl0.type = DEMANGLE_COMPONENT_TEMPLATE;
  tmpl0.d_printing = 0;
  tmpl0.u.s_binary.left = NULL;
  tmpl0.u.s_binary.right = &args0;
  EXPECT_EQ (cplus_demangle_print (0, &tmpl0, 0, NULL), nullptr);
  EXPECT_EQ (cplus_demangle_print (DEMANGLE_OPT_JAVA, &tmpl0, 0, NULL), nullptr);
  demangle_component qual;
  qual.type = DEMANGLE_COMPONENT_QUAL_NAME;
  qual.d_printing = 0;
  qual.u.s_binary.left = &f;
  qual.u.s_binary.right = NULL;
  EXPECT_EQ (cplus_demangle_print (0, &qual, 0, NULL), nullptr);

  // A qualifier chain that runs back into itself.
  demangle_component self;
  self.type = DEMANGLE_COMPONENT_POINTER;
  self.d_printing = 0;
  self.u.s_binary.left = &self;
  self.u.s_binary.right = NULL;
  EXPECT_EQ (cplus_demangle_print (0, &self, 0, NULL), nullptr);
  EXPECT_EQ (self.d_printing, 0);
}

TEST (DemangleHostile, NumbersNeverWrap)
{
  check_table ({
      // Sequence ids: 2^32 - 1 is "1Z141Z3" in base 36; one more digit
      // "Z" keeps the wrapped value, the id's successor would be 0.
      { "_Z1fP1AS1Z141Z3_", "(null)" },
      { "_Z1fP1AS1Z141Z3Z_", "(null)" },
      { "_Z1fP1ASZZZZZZZZZZZZZZZZ_", "(null)" },
      // Lengths, template parameters and discriminators past int.
      { "_Z2147483648av", "(null)" },
      { "_Z1fIiEvT2147483647_", "(null)" },
      { "_Z1fIiEvT99999999999_", "(null)" },
      { "_ZZ1fvE1x_2147483648", "(null)" },
      // Counters printed one higher than mangled stay exact.
      { "_ZZ4mainENKUlvE2147483646_clEv",
        "main::{lambda()#2147483648}::operator()() const" },
      { "_ZN1AUt2147483646_1fEv", "A::{unnamed type#2147483648}::f()" },
      { "_ZZ4mainENKUlT2147483646_E_clEv",
        "main::{lambda(auto:2147483648)#1}::operator()() const" },
      { "_ZZ1fvEd2147483646_NKUlvE_clEv",
        "f()::{default arg#2147483648}::{lambda()#1}::operator()() const" },
      { "_ZZ4mainENKUlvE2147483647_clEv", "(null)" },
    }, kReport);
}

TEST (DemangleHostile, TruncatedNamesFail)
{
  // Every proper prefix of a valid name either fails or prints; none
  // reads past the end of its input.
  const char *names[] = {
    "_ZSt4endlIcSt11char_traitsIcEERSt13basic_ostreamIT_T0_ES6_",
    "_ZZ1fvENKUlT_E_clIiEEDaS_",
    "_Z1fIiEDTcl1gfp_EET_",
    "_ZN4java4lang6String6charAtEJwi",
    "_ZTC1A0_1B",
    "_ZGr9_foo$_bar",
  };
  for (const char *full : names)
    for (size_t len = 0; len < strlen (full); len++)
      {
        std::vector<char> copy (full, full + len);
        copy.push_back ('\0');
        char *text = cplus_demangle_v3 (copy.data (), kReport);
        free (text);
        text = cplus_demangle_v3 (copy.data (), 0);
        free (text);
      }
}

} // namespace
