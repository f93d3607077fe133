// A shared library that loads but lacks the plug-in export, for the tests of
// the plug-in loader.
extern "C" int NoExportMarker() { return 42; }
