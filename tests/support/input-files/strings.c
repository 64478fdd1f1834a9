/* Defines a char pointer and a five-byte array joined from three adjacent literals. */
const char *s = "abc";
char t[] = "x" "yz"
  "w";
short
