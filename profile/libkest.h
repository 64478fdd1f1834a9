/* The profile engine of kest-tool: in-memory profiles read from trees of
   counter data files, the per-kind merge routines, merging, scaling,
   normalisation and overlap of whole profiles, and the counter-file
   writer.  The word-level file layer and the counter kinds come from
   kest-io.h.  */

#ifndef QEL_LIBKEST_H
#define QEL_LIBKEST_H

#include <stdint.h>
#include <sys/stat.h>

#include "kest-io.h"

/* ---- In-memory profile (libkest-util) ---- */

/* Folds source values (from the value source below) into COUNTERS[0..N-1].  */
typedef void (*kest_merge_fn) (kest_type *counters, kest_unsigned_t n);

struct kest_info;

/* One counter array.  */
struct kest_ctr_info
{
  kest_unsigned_t num;
  kest_type *values;
};

/* One function of an object.  CTRS holds one entry per active counter
   kind of the object, in kind order; entries not filled read as count 0.  */
struct kest_fn_info
{
  /* The object that owns the function.  */
  const kest_info *key;
  kest_unsigned_t ident;
  kest_unsigned_t lineno_checksum;
  kest_unsigned_t cfg_checksum;
  kest_ctr_info ctrs[KEST_COUNTERS];
};

/* One object file's profile, linked into a list through NEXT.  */
struct kest_info
{
  kest_unsigned_t version;
  kest_info *next;
  kest_unsigned_t stamp;
  /* Path of the counter file as the tree walk reported it
     ("./sub/a.ksda").  */
  char *filename;
  /* Merge routine per counter kind; null when the kind is not active.  */
  kest_merge_fn merge[KEST_COUNTERS];
  unsigned n_functions;
  kest_fn_info **functions;
};

/* Whether FN is a function of OBJ that OBJ itself provides (not a
   missing one, nor one that the object's file holds for another).  */
static inline bool
owned_function (const kest_info *obj, const kest_fn_info *fn)
{
  return fn != NULL && fn->key == obj;
}

/* Reads every counter data file of the tree DIR into a new list; null when
   DIR cannot be read or none of its counter files could be read.  A DIR
   that cannot be read, and a tree without any ".ksda" file, are reported
   on standard error.  UNUSED is ignored.  */
extern kest_info *kest_read_profile_dir (const char *dir, int unused);

/* Releases every profile read so far: all lists that kest_read_profile_dir
   returned become invalid.  kest-tool itself never calls it (its profiles
   live until it exits); a caller that reads profile after profile in one
   process does, so that its memory stays bounded.  */
extern void kest_release_profiles (void);

/* Switches on the engine's verbose output.  */
extern void kest_set_verbose (void);

/* The tree walk's call-back: reads PATH when it is a regular ".ksda" file.  */
extern int ftw_read_file (const char *path, const struct stat *status,
			  int type);

/* Reads the counter file PATH into a new object at the head of the list
   being built.  */
extern void read_ksda_file (const char *path);

/* Float to counter conversion used wherever a floating value becomes a
   counter: truncation toward zero, saturating at the limits of the type,
   and 0 for a NaN.  */
extern kest_type kest_float_to_counter (double value);

/* ---- Merge routines (libkest-merge) ---- */

extern void __kest_merge_add (kest_type *counters, kest_unsigned_t n);
extern void __kest_merge_ior (kest_type *counters, kest_unsigned_t n);
extern void __kest_merge_time_profile (kest_type *counters, kest_unsigned_t n);
extern void __kest_merge_single (kest_type *counters, kest_unsigned_t n);
extern void __kest_merge_icall_topn (kest_type *counters, kest_unsigned_t n);

/* ---- Value source and profile merge (libkest-util) ---- */

/* Merge routine of every counter kind.  */
extern const kest_merge_fn ctr_merge_functions[KEST_COUNTERS];

/* The next source value; 0 once the source is exhausted.  */
extern kest_type kest_read_counter_mem (void);

/* The weight applied by the merge routines.  */
extern kest_unsigned_t kest_get_merge_weight (void);

/* Points the value source at SRC (N values), sets the weight and runs
   FN over TARGET[0..N-1].  */
extern void merge_wrapper (kest_merge_fn fn, kest_type *target,
			   kest_unsigned_t n, kest_type *src,
			   kest_unsigned_t weight);

/* Merges the functions of SRC into TGT with weight W; 1 when a function
   was skipped for a checksum mismatch, else 0.  */
extern int kest_merge (kest_info *tgt, kest_info *src, int w);

/* Merges the list SRC into the list TGT with weights W1 and W2; objects of
   SRC without a partner are appended to TGT.  Returns 0.  */
extern int kest_profile_merge (kest_info *tgt, kest_info *src, int w1,
			       int w2);

/* ---- Scaling and normalisation (libkest-util) ---- */

/* A value operation: the new value of VALUE.  */
typedef kest_type (*counter_op_fn) (kest_type value, void *data1,
				    void *data2);

/* Applies OP to the counters of COUNTERS[0..N-1] that carry counts.  */
typedef void (*kest_counter_fn) (kest_type *counters, kest_unsigned_t n,
				 counter_op_fn op, void *data1, void *data2);

extern const kest_counter_fn ctr_functions[KEST_COUNTERS];

extern void __kest_add_counter_op (kest_type *, kest_unsigned_t,
				   counter_op_fn, void *, void *);
extern void __kest_ior_counter_op (kest_type *, kest_unsigned_t,
				   counter_op_fn, void *, void *);
extern void __kest_time_profile_counter_op (kest_type *, kest_unsigned_t,
					    counter_op_fn, void *, void *);
extern void __kest_single_counter_op (kest_type *, kest_unsigned_t,
				      counter_op_fn, void *, void *);
extern void __kest_icall_topn_counter_op (kest_type *, kest_unsigned_t,
					  counter_op_fn, void *, void *);

/* VALUE times the float *DATA1, in single precision.  */
extern kest_type fp_scale (kest_type value, void *data1, void *data2);
/* VALUE times the fraction *(int *) DATA1 / *(int *) DATA2, dividing
   first with rounding.  */
extern kest_type int_scale (kest_type value, void *data1, void *data2);

/* Scales every scalable counter of LIST by NUMERATOR / DENOMINATOR when
   DENOMINATOR is not 0, else by FACTOR.  Returns 0.  */
extern int kest_profile_scale (kest_info *list, float factor, int numerator,
			       int denominator);

/* Scales LIST so that its largest first-array counter becomes TARGET.  */
extern void kest_profile_normalize (kest_info *list, kest_type target);

/* ---- Overlap analysis (libkest-util) ---- */

extern int overlap_func_level;
extern int overlap_obj_level;
extern int overlap_hot_only;
extern int overlap_use_fullname;
extern double overlap_hot_threshold;

/* Compares two profiles and prints the report on standard output;
   returns 1.  */
extern int kest_profile_overlap (kest_info *p1, kest_info *p2);

/* True when no value of any owned function's first counter array of OBJ
   exceeds THRESHOLD.  */
extern bool kest_info_count_all_cold (const kest_info *obj,
				      kest_type threshold);
extern bool kest_info_count_all_zero (const kest_info *obj);

/* A new copy of the part of PATH after its last "/"; the caller frees it.  */
extern char *extract_file_basename (const char *path);

/* min (C1 / SUM1, C2 / SUM2); 0 when either total is 0.  */
extern double calculate_2_entries (kest_type c1, kest_type c2, double sum1,
				   double sum2);

/* ---- Sort and counter-file writer (libkest-driver) ---- */

/* Sorts the N/2 pairs {value, count} of VALS by descending count, keeping
   the order of equal counts.  */
extern void kest_sort_n_vals (kest_type *vals, int n);

/* Writes one counter file per object of LIST (RUN 0 counts the write as one
   more run).  Returns the number of objects whose file was not written.  */
extern int kest_do_dump (kest_info *list, int run);

/* The file name of the first object of LIST.  */
extern const char *kest_get_filename (kest_info *list);

/* 1 when VERSION is the current version word, else 0 after a report that
   names FILENAME (or OBJ's file name when FILENAME is null).  */
extern int kest_version (kest_info *obj, kest_unsigned_t version,
			 const char *filename);

/* Writes the version word with characters C0..C3 (most significant first)
   as text into BUFFER (at least 32 bytes) and returns BUFFER.  */
extern char *kest_version_string (char *buffer, const char *version);

/* ---- Error reporter of the writer (libkest-driver-system) ---- */

/* Prints to standard error; ends the program with status 1 when
   KEST_EXIT_AT_ERROR is set.  */
extern int kest_error (const char *format, ...)
  __attribute__ ((format (printf, 1, 2)));

#endif /* QEL_LIBKEST_H */
