/* Two lines of plain text to be read, not C to compile. */
first
last without newline
