#pragma once

// Keeps the memory arenas CPython's small-object allocator gives back, up to a bound, for
// its next requests. Converting a large sheet makes millions of floats and lists; when a
// script drops one sheet's values and converts the next, the allocator would return its
// arenas to the system and map new ones, and the kernel would make every page of them
// present again, one fault a page (about half the time of the conversion). Reused
// arenas are already present; a new one is made present in one call when it is handed
// out (plain 4 KiB pages: huge pages were faster only while the machine had free memory
// the host still backed, and far slower after other programs' memory was given back).

#include <cstddef>

namespace qvorn::python {

// Installs the cache in front of the interpreter's arena allocator (once; later calls
// change only the bound). `arenas` is how many freed arenas are kept; 0 keeps none.
void keepFreedArenas(std::size_t arenas);
// How many freed arenas are held now.
std::size_t heldArenas();

}  // namespace qvorn::python
