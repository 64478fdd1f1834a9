/* Holds two lines of two characters each, text rather than C. */
ab
cd
