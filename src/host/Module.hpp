// What the host calls when it initialises the library and when it is done with it.
#pragma once

extern "C" {

/// Registers the host package "zvcache". Only the first call does anything.
void VXInitialize_zv_cache();

/// Releases nothing: scripts may hold objects of the package's classes until the process ends.
void VXTerminate_zv_cache();
}
