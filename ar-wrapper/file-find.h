/* Search for a file along a list of directory prefixes.  */

#ifndef QEL_FILE_FIND_H
#define QEL_FILE_FIND_H

/* One search directory.  */
struct prefix_list
{
  char *prefix;             /* owned copy, ending in '/' as entered */
  struct prefix_list *next;
};

/* A search list.  */
struct path_prefix
{
  struct prefix_list *plist; /* first directory */
  int max_len;               /* length of the longest prefix entered */
  const char *name;          /* name of the list (informational) */
};

/* Turn the search trace on standard error on or off.  */
extern void find_file_set_debug (bool on);

/* The first PREFIX + NAME along LIST that exists, is not a directory and
   is accessible with MODE (as for access); an absolute NAME is tested
   alone.  A new string, or null.  */
extern char *find_a_file (struct path_prefix *list, const char *name, int mode);

/* Append each element of the ':'-separated list TEXT to LIST; an empty
   element means "./", a '/' is added to the others unless present.  */
extern void prefix_from_string (const char *text, struct path_prefix *list);

/* prefix_from_string on the value of the environment variable ENV, when
   it is set.  */
extern void prefix_from_env (const char *env, struct path_prefix *list);

/* Append (add_prefix) or insert at the head (add_prefix_begin) a copy of
   DIR.  */
extern void add_prefix (struct path_prefix *list, const char *dir);
extern void add_prefix_begin (struct path_prefix *list, const char *dir);
extern void do_add_prefix (struct path_prefix *list, const char *dir, bool first);

#endif /* QEL_FILE_FIND_H */
