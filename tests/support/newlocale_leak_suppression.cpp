// For test programs that run the embedded server under LOCPATH (the GBK test locale is loaded from
// the build tree): the server's collation makes its case-folding locale once with newlocale, and
// glibc's newlocale does not free the copy of the search path it takes from LOCPATH. LeakSanitizer
// reads this list in sanitised runs and leaves out that copy only; outside the tests LOCPATH is
// normally unset.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }
