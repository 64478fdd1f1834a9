/* kest-dump: the record walk and printers, shared by the program's
   command line and other callers that dump files (the fuzz target).  */

#ifndef QEL_KEST_DUMP_H
#define QEL_KEST_DUMP_H

/* "-l": print record contents and check record sizes.  */
extern int flag_dump_contents;
/* "-p": print word positions.  */
extern int flag_dump_positions;

/* Print the file FILENAME on standard output: its header, then every
   record.  A file that cannot be opened is reported on standard error;
   complaints about the contents go to standard output.  The counter-file
   layer is closed again on return, whatever the file held.  Returns 0
   when the file was dumped to its end, 1 when it could not be opened, is
   no counter data or notes file, or its reading ended in the layer's
   error state.  */
extern int dump_kest_file (const char *filename);

#endif /* QEL_KEST_DUMP_H */
