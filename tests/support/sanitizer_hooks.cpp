// SPDX-License-Identifier: GPL-3.0-or-later
// What the sanitizers a test program may be built with are told to leave out.
// They ask for these texts by name when the program starts; in a build without
// sanitizers nobody calls them.

// LeakSanitizer: fontconfig, which Qt's fonts bring in, keeps its configuration
// until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// ThreadSanitizer: Qt's libraries are not built with it, so the order their
// own locks (futexes) give is invisible to it, and the work Qt shares between
// its threads (its posted-event lists, its image-conversion thread pool) would
// be reported as races. Reports with a frame inside Qt's core and GUI libraries
// are left out. Our own hand-over of requests to the GUI thread is annotated
// where it is made, and races in it are still reported.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libQt6Core.so.6\n"
         "race:libQt6Gui.so.6\n";
}
