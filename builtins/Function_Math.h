#pragma once
// The math, random and string family of built-in functions: value kinds, the
// random generator, rounding, logarithms and trigonometry, min/max/mean/
// median/choose, reals as text, character codes, string functions (character
// positions in UTF-16 code units from 1, "byte" functions in bytes of the
// UTF-8 text from 1) and plane and space geometry. Its 69 rows are added by
// Function_Math_Register, in the family's fixed order.

void Function_Math_Register();
