#pragma once
// Memory the process freed, handed back to the system. The C library keeps freed blocks
// for the next allocation; after a long list is let go (a million numbers cleared) the
// process would otherwise keep its largest size for the rest of the run.
void ReturnFreeMemory();

// From the first call on, blocks of a megabyte or more are mapped from the system one by
// one and unmapped when freed (the C library would otherwise raise that bound after the
// first large block is freed and keep later ones in its heap).
void MapLargeBlocks();
