// A host library stand-in that exports none of the functions the plug-in imports.
extern "C" __attribute__((visibility("default"))) int EmptyLibraryMarker() { return 0; }
