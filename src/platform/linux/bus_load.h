// bus_load.h -- what bus.cpp needs of libsystemd beyond its functions, which bus_load.cpp loads
// when the session bus is first opened
#pragma once

// The library's mark of the object tables it reads (each table's start names it); nullptr when the
// library could not be loaded.
const unsigned* bus_vtable_format();
