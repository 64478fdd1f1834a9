/* The edit context: collects the fix-it hints of many diagnostics,
   applies them to in-memory copies of the affected source lines, and
   produces the edited content of a file or a unified diff of every
   edited file.

   Columns given by later hints refer to the unedited line; each edited
   line records how the edits made so far moved its columns.  */

#ifndef QEL_EDIT_CONTEXT_H
#define QEL_EDIT_CONTEXT_H

#include "line-map.h"
#include "vec.h"

class pretty_printer;

/* A splay tree of KEY to VALUE with caller-supplied comparison and
   deletion functions.  Every access splays the key towards the root, so
   recently used keys are found at once.  Nothing here recurses: the
   BACK links of the nodes serve as the work list of destruction.  */
template <typename KEY, typename VALUE>
class typed_splay_tree
{
public:
  typedef int (*compare_fn) (KEY, KEY);
  typedef void (*delete_key_fn) (KEY);
  typedef void (*delete_value_fn) (VALUE);
  typedef int (*foreach_fn) (KEY, VALUE, void *);

  struct splay_tree_node_s
  {
    KEY key;
    VALUE value;
    splay_tree_node_s *left;
    splay_tree_node_s *right;
    splay_tree_node_s *back;
  };
  typedef splay_tree_node_s *node_t;

  typed_splay_tree (compare_fn comp, delete_key_fn delete_key,
		    delete_value_fn delete_value)
    : root (nullptr), comp (comp), delete_key (delete_key),
      delete_value (delete_value)
  {
  }
  ~typed_splay_tree ();
  typed_splay_tree (const typed_splay_tree &) = delete;
  typed_splay_tree &operator= (const typed_splay_tree &) = delete;

  /* The value stored under KEY, or a null value.  */
  VALUE lookup (KEY key);
  /* The value of the smallest key greater than KEY, or a null value.  */
  VALUE successor (KEY key);
  /* The value of the smallest key, or a null value.  */
  VALUE min ();
  /* Stores VALUE under KEY, deleting a value stored there before.  */
  void insert (KEY key, VALUE value);
  /* Calls FN on every entry in increasing key order until it returns
     non-zero; returns that value, or 0.  */
  int foreach (foreach_fn fn, void *user_data);

private:
  void splay (KEY key);

  node_t root;
  compare_fn comp;
  delete_key_fn delete_key;
  delete_value_fn delete_value;
};

/* One edit of a line, in the line's state when the edit was made: the
   M_REPLACED_LEN columns from M_START (none for an insertion) gave way to
   a text whose length differs from theirs by M_DELTA.  */
struct line_event
{
  int m_start;
  int m_delta;
  int m_replaced_len;

  /* Maps ORIG_COLUMN of the line before this edit to *COLUMN after it;
     false when the column lay inside the replaced text, which is gone.
     Columns from M_START on move by M_DELTA, except that the start of a
     replacement stays where it is: an insertion there goes before the
     new text (after an earlier insertion at the same column, as that
     one moved it).  The column of an insertion moves past the inserted
     text too, unless BEFORE_INSERTION_P asks to stay before it (the end
     of a replaced range, which does not take in text inserted there).  */
  bool
  map_column (int orig_column, int *column, bool before_insertion_p) const
  {
    if (orig_column < m_start
	|| (orig_column == m_start
	    && (m_replaced_len > 0 || before_insertion_p)))
      {
	*column = orig_column;
	return true;
      }
    if (orig_column < m_start + m_replaced_len)
      return false;
    *column = orig_column + m_delta;
    return true;
  }
};

/* A whole line to insert before an edited line, without its newline.  */
struct added_line
{
  added_line (const char *content, int len);
  ~added_line ();
  added_line (const added_line &) = delete;
  added_line &operator= (const added_line &) = delete;

  char *m_content;
  int m_len;
};

/* One line of a file with the edits applied to it so far.  */
class edited_line
{
public:
  /* A copy of line LINE_NUM of FILENAME; get_content is null when that
     line cannot be read.  */
  edited_line (const char *filename, int line_num);
  ~edited_line ();
  edited_line (const edited_line &) = delete;
  edited_line &operator= (const edited_line &) = delete;

  static void delete_cb (edited_line *el) { delete el; }

  int get_line_num () const { return m_line_num; }
  const char *get_content () const { return m_content; }
  int get_len () const { return m_len; }
  unsigned int get_num_added_lines () const { return m_predecessors.length (); }
  const added_line *get_added_line (unsigned int idx) const
  {
    return m_predecessors[idx];
  }

  /* The column that ORIG_COLUMN of the unedited line has now; 0 when an
     edit replaced or removed the text there.  */
  int get_effective_column (int orig_column) const;

  /* Replaces the columns [START_COLUMN, NEXT_COLUMN) of the unedited line
     by the LEN bytes of TEXT; a text ending in a newline inserted at
     column 1 becomes a whole line before this one.  False (nothing
     changed) when the edit cannot be applied.  */
  bool apply_fixit (int start_column, int next_column, const char *text,
		    int len);

  /* Whether an edit changed the line itself (not only added lines).  */
  bool actually_edited_p () const { return m_line_events.length () > 0; }

  /* Lines of the edited text: the added lines and the line itself.  */
  int get_effective_line_count () const
  {
    return (int) m_predecessors.length () + 1;
  }

  /* Prints the added lines, each followed by a newline, then the line's
     current text (without a newline).  */
  void print_content (pretty_printer *pp) const;

private:
  void ensure_capacity (int len);
  bool map_hint_columns (int *start_column, int *next_column) const;

  int m_line_num;
  char *m_content;
  int m_len;
  int m_alloc_sz;
  auto_vec<line_event> m_line_events;
  auto_vec<added_line *> m_predecessors;
};

/* One file with its edited lines.  */
class edited_file
{
public:
  explicit edited_file (const char *filename);
  ~edited_file ();
  edited_file (const edited_file &) = delete;
  edited_file &operator= (const edited_file &) = delete;

  static void delete_cb (edited_file *file) { delete file; }

  const char *get_filename () const { return m_filename; }
  bool has_edits_p () { return m_edited_lines.min () != nullptr; }

  bool apply_fixit (int line, int start_column, int next_column,
		    const char *text, int len);
  int get_effective_column (int line, int column);

  /* The edited content as a new heap string, or null when a line cannot
     be read.  */
  char *get_content ();
  bool print_content (pretty_printer *pp);
  void print_diff (pretty_printer *pp, bool show_filenames);

  /* The number of lines of the file (counted once), and whether its last
     line lacks a newline.  */
  int get_num_lines (bool *missing_trailing_newline);

  /* Whether the file still has every line that an edit was made to; a
     file that changed on disk since may have fewer.  */
  bool lines_exist_p ();

  edited_line *get_line (int line);

private:
  edited_line *get_or_insert_line (int line);
  int print_diff_hunk (pretty_printer *pp, int old_start, int old_end,
		       int new_start);
  void print_run_of_changed_lines (pretty_printer *pp, int start, int end);
  int get_effective_line_count (int old_start, int old_end);
  bool lacks_newline_p (int line_num) const;
  bool vanishes_p (int line_num);

  const char *m_filename;
  typed_splay_tree<int, edited_line *> m_edited_lines;
  int m_num_lines;
  bool m_missing_trailing_newline;
};

class edit_context
{
public:
  edit_context ();
  ~edit_context ();
  edit_context (const edit_context &) = delete;
  edit_context &operator= (const edit_context &) = delete;

  /* Whether every hint so far could be applied.  Once false, the context
     ignores later hints and produces nothing.  */
  bool valid_p () const { return m_valid; }

  /* Applies every fix-it hint of RICHLOC.  */
  void add_fixits (rich_location *richloc);

  /* Applies one hint; true when it could be applied.  */
  bool apply_fixit (const fixit_hint *hint);

  /* The edited content of FILENAME as a new heap string, or null.  A file
     that no longer has every line that an edit was made to makes the
     context invalid.  */
  char *get_content (const char *filename);

  /* The column that COLUMN of the unedited LINE of FILENAME has after the
     edits applied so far; 0 when an edit replaced or removed the text
     there.  */
  int get_effective_column (const char *filename, int line, int column);

  /* The diff of every edited file as a new heap string, or null (also
     when a file no longer has every line that an edit was made to, which
     makes the context invalid).  */
  char *generate_diff (bool show_filenames);

  /* Prints the diff of every edited file to PP, files in increasing
     order of their names.  */
  void print_diff (pretty_printer *pp, bool show_filenames);

private:
  edited_file *get_file (const char *filename);
  edited_file &get_or_insert_file (const char *filename);

  bool m_valid;
  typed_splay_tree<const char *, edited_file *> m_files;
};

/* ---- typed_splay_tree ---- */

template <typename KEY, typename VALUE>
typed_splay_tree<KEY, VALUE>::~typed_splay_tree ()
{
  /* The BACK links chain the nodes still to be deleted.  */
  node_t pending = root;
  if (pending)
    pending->back = nullptr;
  while (pending)
    {
      node_t node = pending;
      pending = node->back;
      if (node->left)
	{
	  node->left->back = pending;
	  pending = node->left;
	}
      if (node->right)
	{
	  node->right->back = pending;
	  pending = node->right;
	}
      if (delete_key)
	delete_key (node->key);
      if (delete_value)
	delete_value (node->value);
      delete node;
    }
  root = nullptr;
}

template <typename KEY, typename VALUE>
void
typed_splay_tree<KEY, VALUE>::splay (KEY key)
{
  if (root == nullptr)
    return;

  for (;;)
    {
      int cmp1 = comp (key, root->key);
      if (cmp1 == 0)
	return;
      node_t child = cmp1 < 0 ? root->left : root->right;
      if (child == nullptr)
	return;

      int cmp2 = comp (key, child->key);
      if (cmp2 == 0 || (cmp2 < 0 && child->left == nullptr)
	  || (cmp2 > 0 && child->right == nullptr))
	{
	  /* One rotation brings the child to the root.  */
	  if (cmp1 < 0)
	    {
	      root->left = child->right;
	      child->right = root;
	    }
	  else
	    {
	      root->right = child->left;
	      child->left = root;
	    }
	  root = child;
	  return;
	}

      if (cmp1 < 0 && cmp2 < 0)
	{
	  /* Left-left: the child rotates with its grandchild, then the
	     root with the node that replaced the child.  */
	  node_t grand = child->left;
	  child->left = grand->right;
	  grand->right = child;
	  root->left = grand->right;
	  grand->right = root;
	  root = grand;
	}
      else if (cmp1 > 0 && cmp2 > 0)
	{
	  node_t grand = child->right;
	  child->right = grand->left;
	  grand->left = child;
	  root->right = grand->left;
	  grand->left = root;
	  root = grand;
	}
      else if (cmp1 < 0 && cmp2 > 0)
	{
	  /* Left-right: the grandchild rises twice.  */
	  node_t grand = child->right;
	  child->right = grand->left;
	  grand->left = child;
	  root->left = grand->right;
	  grand->right = root;
	  root = grand;
	}
      else
	{
	  node_t grand = child->left;
	  child->left = grand->right;
	  grand->right = child;
	  root->right = grand->left;
	  grand->left = root;
	  root = grand;
	}
    }
}

template <typename KEY, typename VALUE>
VALUE
typed_splay_tree<KEY, VALUE>::lookup (KEY key)
{
  splay (key);
  if (root && comp (root->key, key) == 0)
    return root->value;
  return VALUE ();
}

template <typename KEY, typename VALUE>
VALUE
typed_splay_tree<KEY, VALUE>::successor (KEY key)
{
  if (root == nullptr)
    return VALUE ();
  splay (key);
  if (comp (root->key, key) > 0)
    return root->value;
  node_t node = root->right;
  if (node == nullptr)
    return VALUE ();
  while (node->left)
    node = node->left;
  return node->value;
}

template <typename KEY, typename VALUE>
VALUE
typed_splay_tree<KEY, VALUE>::min ()
{
  node_t node = root;
  if (node == nullptr)
    return VALUE ();
  while (node->left)
    node = node->left;
  return node->value;
}

template <typename KEY, typename VALUE>
void
typed_splay_tree<KEY, VALUE>::insert (KEY key, VALUE value)
{
  splay (key);
  int cmp = root ? comp (root->key, key) : 0;
  if (root && cmp == 0)
    {
      if (delete_value)
	delete_value (root->value);
      root->value = value;
      return;
    }

  node_t node = new splay_tree_node_s ();
  node->key = key;
  node->value = value;
  node->left = node->right = node->back = nullptr;
  if (root)
    {
      if (cmp > 0)
	{
	  node->right = root;
	  node->left = root->left;
	  root->left = nullptr;
	}
      else
	{
	  node->left = root;
	  node->right = root->right;
	  root->right = nullptr;
	}
    }
  root = node;
}

template <typename KEY, typename VALUE>
int
typed_splay_tree<KEY, VALUE>::foreach (foreach_fn fn, void *user_data)
{
  /* In-order walk with the BACK links as the stack of nodes whose left
     subtree is being visited.  */
  node_t stack = nullptr;
  node_t node = root;
  while (node || stack)
    {
      while (node)
	{
	  node->back = stack;
	  stack = node;
	  node = node->left;
	}
      node = stack;
      stack = node->back;
      int result = fn (node->key, node->value, user_data);
      if (result)
	return result;
      node = node->right;
    }
  return 0;
}

#endif /* QEL_EDIT_CONTEXT_H */
