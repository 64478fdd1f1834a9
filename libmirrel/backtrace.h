/* Symbolic backtraces of the running program.  */

#ifndef QEL_BACKTRACE_H
#define QEL_BACKTRACE_H

#include <stddef.h>
#include <stdint.h>

struct backtrace_state;

/* A problem: ERRNUM is -1 when there is no usable debug information, 0
   for a message of the library's own, else a system error number.  */
typedef void (*backtrace_error_callback) (void *data, const char *msg,
					  int errnum);

/* One frame (or one inlining level of a frame); FILENAME and FUNCTION may
   be null and LINENO 0.  A non-zero result stops the walk.  */
typedef int (*backtrace_full_callback) (void *data, uintptr_t pc,
					const char *filename, int lineno,
					const char *function);

/* The symbol containing PC: its name, value and size, or a null name.  */
typedef void (*backtrace_syminfo_callback) (void *data, uintptr_t pc,
					    const char *symname,
					    uintptr_t symval,
					    uintptr_t symsize);

/* A new state for the executable FILENAME (null: the running program),
   or null after a call of ERROR_CALLBACK.  */
extern struct backtrace_state *
backtrace_create_state (const char *filename, int threaded,
			backtrace_error_callback error_callback, void *data);

/* Walks the stack, skipping SKIP frames, calling CALLBACK per frame.
   Returns the first non-zero callback result, or 0.  */
extern int backtrace_full (struct backtrace_state *state, int skip,
			   backtrace_full_callback callback,
			   backtrace_error_callback error_callback,
			   void *data);

/* File, line and function of PC.  */
extern int backtrace_pcinfo (struct backtrace_state *state, uintptr_t pc,
			     backtrace_full_callback callback,
			     backtrace_error_callback error_callback,
			     void *data);

/* The symbol containing ADDR.  */
extern int backtrace_syminfo (struct backtrace_state *state, uintptr_t addr,
			      backtrace_syminfo_callback callback,
			      backtrace_error_callback error_callback,
			      void *data);

#endif /* QEL_BACKTRACE_H */
