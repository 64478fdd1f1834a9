/* Growable vectors.

   Every vector's storage is one heap block: a header (vec_prefix) that
   counts the slots allocated and in use, followed by the elements.

   - vec<T, vl_embed> is that block itself (the embedded layout).  It is
     handled through a pointer, and the vec_safe_* routines below grow it
     with xrealloc, replacing the pointer; a null pointer is an empty
     vector.
   - vec<T> (vec<T, vl_ptr>, the pointer layout) is one pointer to such a
     block wrapped in a plain record with member operations; a null
     pointer is an empty vector that owns no storage.  It has no
     constructor, so it can live in plain records that are zero-filled;
     initialise it with vNULL, {} or create ().
   - auto_vec<T, N> is a pointer vector that starts with N slots inside
     the object and releases its heap storage when destroyed.

   Elements are plain records: they are moved with memcpy and never have
   their constructors or destructors run.

   Growth is geometric: an empty vector gets 4 slots, a small one doubles,
   and from 16 slots on the allocation grows by half.  A growth that would
   need more slots than the 31-bit count can hold ends in the out-of-memory
   report instead of wrapping around.  */

#ifndef QEL_SUPPORT_VEC_H
#define QEL_SUPPORT_VEC_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <type_traits>

#include "libquarn.h"
#include "sort.h"

/* Whether vectors and hash tables record their allocations in the memory
   statistics.  Off in these programs; the accounting routines exist and
   are complete, but the containers never call them.  */
#ifndef QEL_GATHER_STATISTICS
#define QEL_GATHER_STATISTICS 0
#endif

/* The header of every vector's storage.  */
struct vec_prefix
{
  /* The largest number of slots the header can hold.  */
  static constexpr unsigned max_alloc = 0x7fffffffu;

  /* The allocation after ALLOC slots when DESIRED are needed: 0 becomes
     4, below 16 it doubles, from 16 on it grows by half (never beyond
     MAX_ALLOC); a result below DESIRED is raised to it.  */
  static unsigned calculate_allocation_1 (unsigned alloc, unsigned desired);

  /* The allocation for room for RESERVE more elements in the storage
     with header PFX (null for none yet): EXACT gives just enough,
     otherwise the storage grows geometrically.  When the count would not
     fit the header, the out-of-memory report for the bytes that
     ELT_SIZE-byte elements would need ends the process.  */
  static unsigned calculate_allocation (const vec_prefix *pfx,
                                        unsigned reserve, bool exact,
                                        size_t elt_size);

  /* The out-of-memory report for COUNT elements of ELT_SIZE bytes behind
     a header of HEADER bytes.  */
  [[noreturn]] static void allocation_failed (uint64_t count, size_t elt_size,
                                              size_t header);

  /* Account for the storage PTR of ELEMENTS slots of ELT_SIZE bytes in
     the vector statistics.  */
  void register_overhead (void *ptr, size_t elements, size_t elt_size);

  /* Take SIZE bytes and ELEMENTS slots of the storage PTR out of the
     statistics; IN_DTOR when the storage goes away for good.  */
  void release_overhead (void *ptr, size_t size, size_t elements,
                         bool in_dtor);

  unsigned m_alloc : 31;             /* slots allocated */
  unsigned m_using_auto_storage : 1; /* storage inside the owning object */
  unsigned m_num;                    /* slots in use */
};

/* Layout tags.  */
struct vl_embed {};
struct vl_ptr {};

template <typename T, typename L = vl_ptr> struct vec;

/* Aborts the process: a vector was used beyond its length or room.  */
[[noreturn]] extern void vec_bounds_failed ();

/* The embedded layout: the header, then the elements.  */
template <typename T>
struct vec<T, vl_embed>
{
  static_assert (std::is_trivially_copyable<T>::value,
                 "vector elements are moved with memcpy");

  /* Alignment of the block: the elements start right behind the header,
     at offset sizeof (vec<T, vl_embed>).  */
  static constexpr size_t align
    = alignof (T) > alignof (vec_prefix) ? alignof (T) : alignof (vec_prefix);

  unsigned allocated () const { return m_vecpfx.m_alloc; }
  unsigned length () const { return m_vecpfx.m_num; }
  bool is_empty () const { return m_vecpfx.m_num == 0; }
  bool using_auto_storage () const { return m_vecpfx.m_using_auto_storage; }

  T *address () { return reinterpret_cast<T *> (this + 1); }
  const T *address () const { return reinterpret_cast<const T *> (this + 1); }
  T *begin () { return address (); }
  T *end () { return address () + length (); }
  const T *begin () const { return address (); }
  const T *end () const { return address () + length (); }

  T &operator[] (unsigned ix)
  {
    if (ix >= m_vecpfx.m_num)
      vec_bounds_failed ();
    return address ()[ix];
  }
  const T &operator[] (unsigned ix) const
  {
    if (ix >= m_vecpfx.m_num)
      vec_bounds_failed ();
    return address ()[ix];
  }
  T &last () { return (*this)[m_vecpfx.m_num - 1]; }

  /* Whether NELEMS more elements fit without growing.  */
  bool space (unsigned nelems) const
  {
    return m_vecpfx.m_alloc - m_vecpfx.m_num >= nelems;
  }

  /* Element IX into *PTR (or its address into *PTR); false past the
     end.  */
  bool iterate (unsigned ix, T *ptr) const
  {
    if (ix < m_vecpfx.m_num)
      {
        *ptr = address ()[ix];
        return true;
      }
    return false;
  }
  bool iterate (unsigned ix, T **ptr)
  {
    if (ix < m_vecpfx.m_num)
      {
        *ptr = &address ()[ix];
        return true;
      }
    *ptr = nullptr;
    return false;
  }

  /* Appends OBJ; the room must be there.  */
  T *quick_push (const T &obj)
  {
    if (!space (1))
      vec_bounds_failed ();
    T *slot = &address ()[m_vecpfx.m_num++];
    memcpy (static_cast<void *> (slot), &obj, sizeof (T));
    return slot;
  }

  /* Removes the last element and returns it (valid until the next
     push).  */
  T &pop ()
  {
    if (m_vecpfx.m_num == 0)
      vec_bounds_failed ();
    return address ()[--m_vecpfx.m_num];
  }

  /* Shortens the vector to SIZE elements.  */
  void truncate (unsigned size)
  {
    if (size > m_vecpfx.m_num)
      vec_bounds_failed ();
    m_vecpfx.m_num = size;
  }

  /* Inserts OBJ at IX, moving the later elements up; the room must be
     there.  */
  void quick_insert (unsigned ix, const T &obj)
  {
    if (ix > m_vecpfx.m_num || !space (1))
      vec_bounds_failed ();
    T *slot = &address ()[ix];
    memmove (static_cast<void *> (slot + 1), slot,
             (m_vecpfx.m_num - ix) * sizeof (T));
    memcpy (static_cast<void *> (slot), &obj, sizeof (T));
    m_vecpfx.m_num++;
  }

  /* Removes element IX, keeping the order of the others.  */
  void ordered_remove (unsigned ix)
  {
    if (ix >= m_vecpfx.m_num)
      vec_bounds_failed ();
    T *slot = &address ()[ix];
    memmove (static_cast<void *> (slot), slot + 1,
             (--m_vecpfx.m_num - ix) * sizeof (T));
  }

  /* Removes element IX by moving the last element into its place.  */
  void unordered_remove (unsigned ix)
  {
    if (ix >= m_vecpfx.m_num)
      vec_bounds_failed ();
    T *p = address ();
    p[ix] = p[--m_vecpfx.m_num];
  }

  /* Removes LEN elements from IX on, keeping the order of the others.  */
  void block_remove (unsigned ix, unsigned len)
  {
    if (ix > m_vecpfx.m_num || len > m_vecpfx.m_num - ix)
      vec_bounds_failed ();
    T *slot = &address ()[ix];
    m_vecpfx.m_num -= len;
    memmove (static_cast<void *> (slot), slot + len,
             (m_vecpfx.m_num - ix) * sizeof (T));
  }

  /* Sets the length to LEN (not below the current one); the new elements
     are uninitialised, or zeroed for the cleared form.  The room must be
     there.  */
  void quick_grow (unsigned len)
  {
    if (len < m_vecpfx.m_num || len > m_vecpfx.m_alloc)
      vec_bounds_failed ();
    m_vecpfx.m_num = len;
  }
  void quick_grow_cleared (unsigned len)
  {
    unsigned oldlen = m_vecpfx.m_num;
    quick_grow (len);
    memset (static_cast<void *> (address () + oldlen), 0,
            (len - oldlen) * sizeof (T));
  }

  /* Appends the elements of SRC; the room must be there.  */
  void splice (const vec &src)
  {
    unsigned len = src.length ();
    if (!space (len))
      vec_bounds_failed ();
    memcpy (static_cast<void *> (address () + m_vecpfx.m_num),
            src.address (), len * sizeof (T));
    m_vecpfx.m_num += len;
  }

  void qsort (sort_cmp_fn cmp) { qel_qsort (address (), length (), sizeof (T), cmp); }
  void stablesort (sort_cmp_fn cmp)
  {
    qel_stablesort (address (), length (), sizeof (T), cmp);
  }

  /* A sorted vector's element that compares equal to KEY, or null.  */
  T *bsearch (const void *key, sort_cmp_fn cmp)
  {
    T *base = address ();
    size_t lo = 0, hi = length ();
    while (lo < hi)
      {
        size_t mid = lo + (hi - lo) / 2;
        int r = cmp (key, &base[mid]);
        if (r == 0)
          return &base[mid];
        if (r < 0)
          hi = mid;
        else
          lo = mid + 1;
      }
    return nullptr;
  }

  /* Whether some element compares equal to SEARCH with ==.  */
  bool contains (const T &search) const
  {
    for (const T &e : *this)
      if (e == search)
        return true;
    return false;
  }

  /* The first index of a vector sorted by LESSTHAN where OBJ could be
     inserted keeping the order.  */
  unsigned lower_bound (const T &obj, bool (*lessthan) (const T &, const T &)) const
  {
    unsigned lo = 0, hi = length ();
    while (lo < hi)
      {
        unsigned mid = lo + (hi - lo) / 2;
        if (lessthan (address ()[mid], obj))
          lo = mid + 1;
        else
          hi = mid;
      }
    return lo;
  }

  /* Bytes of a block with ALLOC slots; the out-of-memory report when that
     does not fit a size_t.  */
  static size_t embedded_size (unsigned alloc)
  {
    if (alloc > (SIZE_MAX - sizeof (vec)) / sizeof (T))
      vec_prefix::allocation_failed (alloc, sizeof (T), sizeof (vec));
    return sizeof (vec) + (size_t) alloc * sizeof (T);
  }

  /* Initialises the header of fresh storage.  */
  void embedded_init (unsigned alloc, unsigned num = 0, unsigned aut = 0)
  {
    m_vecpfx.m_alloc = alloc;
    m_vecpfx.m_using_auto_storage = aut;
    m_vecpfx.m_num = num;
  }

  alignas (align) vec_prefix m_vecpfx;
};

/* ---- Heap operations on embedded vectors held by pointer ---- */

template <typename T>
inline unsigned
vec_safe_length (const vec<T, vl_embed> *v)
{
  return v ? v->length () : 0;
}

template <typename T>
inline bool
vec_safe_is_empty (const vec<T, vl_embed> *v)
{
  return v ? v->is_empty () : true;
}

template <typename T>
inline bool
vec_safe_space (const vec<T, vl_embed> *v, unsigned nelems)
{
  return v ? v->space (nelems) : nelems == 0;
}

template <typename T>
inline T *
vec_safe_address (vec<T, vl_embed> *v)
{
  return v ? v->address () : nullptr;
}

/* Makes room for RESERVE more elements in V, which may be null:
   exactly that many with EXACT, otherwise with geometric growth.  Storage
   that lies inside its owning object is left alone: V then moves to new
   heap storage for its elements and the RESERVE more.  Returns whether V
   was (re)allocated.  */
template <typename T>
bool
vec_safe_reserve (vec<T, vl_embed> *&v, unsigned reserve, bool exact = false)
{
  typedef vec<T, vl_embed> embedded;
  if (reserve == 0 || (v && v->space (reserve)))
    return false;

  if (v && v->using_auto_storage ())
    {
      embedded *old = v;
      unsigned len = old->length ();
      uint64_t want = (uint64_t) len + reserve;
      if (want > vec_prefix::max_alloc)
        vec_prefix::allocation_failed (want, sizeof (T), sizeof (embedded));
      v = nullptr;
      vec_safe_reserve (v, (unsigned) want, exact);
      memcpy (static_cast<void *> (v->address ()), old->address (),
              (size_t) len * sizeof (T));
      v->m_vecpfx.m_num = len;
      return true;
    }

  unsigned alloc = vec_prefix::calculate_allocation (v ? &v->m_vecpfx : nullptr,
                                                     reserve, exact, sizeof (T));
  size_t size = embedded::embedded_size (alloc);
  unsigned num = v ? v->length () : 0;
  if (QEL_GATHER_STATISTICS && v)
    v->m_vecpfx.release_overhead (v, (size_t) v->allocated () * sizeof (T),
                                  v->allocated (), false);
  v = static_cast<embedded *> (xrealloc (v, size));
  v->embedded_init (alloc, num);
  if (QEL_GATHER_STATISTICS)
    v->m_vecpfx.register_overhead (v, alloc, sizeof (T));
  return true;
}

template <typename T>
inline bool
vec_safe_reserve_exact (vec<T, vl_embed> *&v, unsigned reserve)
{
  return vec_safe_reserve (v, reserve, true);
}

/* Fresh storage with exactly NELEMS slots (none for 0: V becomes null).  */
template <typename T>
inline void
vec_alloc (vec<T, vl_embed> *&v, unsigned nelems)
{
  v = nullptr;
  vec_safe_reserve (v, nelems, true);
}

/* Frees V's storage; V becomes null.  */
template <typename T>
inline void
vec_free (vec<T, vl_embed> *&v)
{
  if (v == nullptr)
    return;
  if (v->using_auto_storage ())
    {
      v->m_vecpfx.m_num = 0;
      return;
    }
  if (QEL_GATHER_STATISTICS)
    v->m_vecpfx.release_overhead (v, (size_t) v->allocated () * sizeof (T),
                                  v->length (), true);
  free (v);
  v = nullptr;
}

template <typename T>
inline T *
vec_safe_push (vec<T, vl_embed> *&v, const T &obj)
{
  vec_safe_reserve (v, 1, false);
  return v->quick_push (obj);
}

template <typename T>
inline void
vec_safe_insert (vec<T, vl_embed> *&v, unsigned ix, const T &obj)
{
  vec_safe_reserve (v, 1, false);
  v->quick_insert (ix, obj);
}

template <typename T>
inline void
vec_safe_truncate (vec<T, vl_embed> *v, unsigned size)
{
  if (v)
    v->truncate (size);
  else if (size != 0)
    vec_bounds_failed ();
}

/* Grows V to LEN elements (not below its length); the new ones are
   uninitialised, or zeroed for the cleared form.  */
template <typename T>
inline void
vec_safe_grow (vec<T, vl_embed> *&v, unsigned len, bool exact = false)
{
  unsigned oldlen = vec_safe_length (v);
  if (len < oldlen)
    vec_bounds_failed ();
  vec_safe_reserve (v, len - oldlen, exact);
  if (v)
    v->quick_grow (len);
}

template <typename T>
inline void
vec_safe_grow_cleared (vec<T, vl_embed> *&v, unsigned len, bool exact = false)
{
  unsigned oldlen = vec_safe_length (v);
  vec_safe_grow (v, len, exact);
  if (v)
    memset (static_cast<void *> (v->address () + oldlen), 0,
            (size_t) (len - oldlen) * sizeof (T));
}

template <typename T>
inline bool
vec_safe_iterate (const vec<T, vl_embed> *v, unsigned ix, T *ptr)
{
  if (v)
    return v->iterate (ix, ptr);
  return false;
}

template <typename T>
inline bool
vec_safe_iterate (vec<T, vl_embed> *v, unsigned ix, T **ptr)
{
  if (v)
    return v->iterate (ix, ptr);
  *ptr = nullptr;
  return false;
}

template <typename T>
inline bool
vec_safe_contains (const vec<T, vl_embed> *v, const T &search)
{
  return v ? v->contains (search) : false;
}

/* A heap copy of SRC with exactly its length in slots; null for an empty
   one.  */
template <typename T>
inline vec<T, vl_embed> *
vec_safe_copy (const vec<T, vl_embed> *src)
{
  vec<T, vl_embed> *v = nullptr;
  unsigned len = vec_safe_length (src);
  if (len)
    {
      vec_alloc (v, len);
      v->splice (*src);
    }
  return v;
}

/* Appends the elements of SRC (which may be null) to V.  */
template <typename T>
inline void
vec_safe_splice (vec<T, vl_embed> *&v, const vec<T, vl_embed> *src)
{
  unsigned len = vec_safe_length (src);
  if (len)
    {
      vec_safe_reserve_exact (v, len);
      v->splice (*src);
    }
}

/* ---- The pointer layout ---- */

template <typename T>
struct vec<T, vl_ptr>
{
  typedef vec<T, vl_embed> embedded;

  /* Fresh storage with exactly NELEMS slots.  */
  void create (unsigned nelems) { vec_alloc (m_vec, nelems); }

  /* Frees the heap storage; the vector becomes null.  Storage inside the
     owning object is kept and emptied.  */
  void release () { vec_free (m_vec); }

  bool exists () const { return m_vec != nullptr; }
  bool is_empty () const { return m_vec ? m_vec->is_empty () : true; }
  unsigned length () const { return m_vec ? m_vec->length () : 0; }
  unsigned allocated () const { return m_vec ? m_vec->allocated () : 0; }
  bool using_auto_storage () const
  {
    return m_vec && m_vec->using_auto_storage ();
  }

  T *address () { return m_vec ? m_vec->address () : nullptr; }
  const T *address () const { return m_vec ? m_vec->address () : nullptr; }
  T *begin () { return address (); }
  T *end () { return address () + length (); }
  const T *begin () const { return address (); }
  const T *end () const { return address () + length (); }

  T &operator[] (unsigned ix)
  {
    if (!m_vec)
      vec_bounds_failed ();
    return (*m_vec)[ix];
  }
  const T &operator[] (unsigned ix) const
  {
    if (!m_vec)
      vec_bounds_failed ();
    return (*m_vec)[ix];
  }
  T &last ()
  {
    if (!m_vec)
      vec_bounds_failed ();
    return m_vec->last ();
  }

  bool space (unsigned nelems) const { return vec_safe_space (m_vec, nelems); }

  bool iterate (unsigned ix, T *ptr) const { return vec_safe_iterate (m_vec, ix, ptr); }
  bool iterate (unsigned ix, T **ptr) { return vec_safe_iterate (m_vec, ix, ptr); }

  /* A heap copy with exactly the length in slots.  */
  vec copy () const
  {
    vec v;
    v.m_vec = vec_safe_copy (m_vec);
    return v;
  }

  /* Makes room for NELEMS more elements (see vec_safe_reserve); returns
     whether the storage moved.  */
  bool reserve (unsigned nelems, bool exact = false)
  {
    return vec_safe_reserve (m_vec, nelems, exact);
  }
  bool reserve_exact (unsigned nelems) { return reserve (nelems, true); }

  void splice (const vec &src)
  {
    if (src.length ())
      {
        if (!m_vec)
          vec_bounds_failed ();
        m_vec->splice (*src.m_vec);
      }
  }
  void safe_splice (const vec &src)
  {
    if (src.length ())
      {
        reserve_exact (src.length ());
        splice (src);
      }
  }

  /* Appends OBJ; the room must be there.  */
  T *quick_push (const T &obj)
  {
    if (!m_vec)
      vec_bounds_failed ();
    return m_vec->quick_push (obj);
  }
  /* Reserves one slot, then appends OBJ.  */
  T *safe_push (const T &obj) { return vec_safe_push (m_vec, obj); }

  T &pop ()
  {
    if (!m_vec)
      vec_bounds_failed ();
    return m_vec->pop ();
  }

  void truncate (unsigned size) { vec_safe_truncate (m_vec, size); }

  void safe_grow (unsigned len, bool exact = false)
  {
    vec_safe_grow (m_vec, len, exact);
  }
  void safe_grow_cleared (unsigned len, bool exact = false)
  {
    vec_safe_grow_cleared (m_vec, len, exact);
  }
  void quick_grow (unsigned len)
  {
    if (!m_vec)
      {
        if (len)
          vec_bounds_failed ();
        return;
      }
    m_vec->quick_grow (len);
  }
  void quick_grow_cleared (unsigned len)
  {
    if (!m_vec)
      {
        if (len)
          vec_bounds_failed ();
        return;
      }
    m_vec->quick_grow_cleared (len);
  }

  void quick_insert (unsigned ix, const T &obj)
  {
    if (!m_vec)
      vec_bounds_failed ();
    m_vec->quick_insert (ix, obj);
  }
  void safe_insert (unsigned ix, const T &obj)
  {
    vec_safe_insert (m_vec, ix, obj);
  }

  void ordered_remove (unsigned ix)
  {
    if (!m_vec)
      vec_bounds_failed ();
    m_vec->ordered_remove (ix);
  }
  void unordered_remove (unsigned ix)
  {
    if (!m_vec)
      vec_bounds_failed ();
    m_vec->unordered_remove (ix);
  }
  void block_remove (unsigned ix, unsigned len)
  {
    if (!m_vec)
      {
        if (ix || len)
          vec_bounds_failed ();
        return;
      }
    m_vec->block_remove (ix, len);
  }

  void qsort (sort_cmp_fn cmp)
  {
    if (m_vec)
      m_vec->qsort (cmp);
  }
  void stablesort (sort_cmp_fn cmp)
  {
    if (m_vec)
      m_vec->stablesort (cmp);
  }
  T *bsearch (const void *key, sort_cmp_fn cmp)
  {
    return m_vec ? m_vec->bsearch (key, cmp) : nullptr;
  }
  unsigned lower_bound (const T &obj, bool (*lessthan) (const T &, const T &)) const
  {
    return m_vec ? m_vec->lower_bound (obj, lessthan) : 0;
  }
  bool contains (const T &search) const { return vec_safe_contains (m_vec, search); }

  embedded *m_vec;
};

/* The empty-vector initialiser: vec<T> v = vNULL;  */
struct vnull
{
  template <typename T>
  constexpr operator vec<T, vl_ptr> () const
  {
    return vec<T, vl_ptr> {};
  }
};
extern vnull vNULL;

/* A pointer vector that starts with N slots inside the object and
   releases its heap storage when destroyed.  */
template <typename T, size_t N = 0>
class auto_vec : public vec<T, vl_ptr>
{
public:
  auto_vec ()
  {
    m_auto.embedded_init (N, 0, 1);
    this->m_vec = &m_auto;
  }
  ~auto_vec () { this->release (); }

  auto_vec (const auto_vec &) = delete;
  auto_vec &operator= (const auto_vec &) = delete;

private:
  vec<T, vl_embed> m_auto;
  /* The N slots; they start right behind M_AUTO's header.  */
  alignas (T) unsigned char m_data[sizeof (T) * N];
};

/* Without slots of its own: starts empty.  */
template <typename T>
class auto_vec<T, 0> : public vec<T, vl_ptr>
{
public:
  auto_vec () { this->m_vec = nullptr; }
  /* Exactly N slots of heap storage.  */
  explicit auto_vec (size_t n)
  {
    this->m_vec = nullptr;
    if (n > vec_prefix::max_alloc)
      vec_prefix::allocation_failed (n, sizeof (T), sizeof (vec<T, vl_embed>));
    this->create ((unsigned) n);
  }
  ~auto_vec () { this->release (); }

  auto_vec (auto_vec &&other)
  {
    this->m_vec = other.m_vec;
    other.m_vec = nullptr;
  }
  auto_vec &operator= (auto_vec &&other)
  {
    if (this != &other)
      {
        this->release ();
        this->m_vec = other.m_vec;
        other.m_vec = nullptr;
      }
    return *this;
  }

  auto_vec (const auto_vec &) = delete;
  auto_vec &operator= (const auto_vec &) = delete;
};

/* Prints the vector statistics report to standard error.  */
extern void dump_vec_loc_statistics ();

/* Frees the heap storage of a pointer vector; it becomes null.  */
template <typename T>
inline void
vec_free (vec<T, vl_ptr> &v)
{
  v.release ();
}

#endif /* QEL_SUPPORT_VEC_H */
