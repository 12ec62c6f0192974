#pragma once
// Memory the process freed, handed back to the system. The C library keeps freed blocks
// for the next allocation; after a long list is let go (a million numbers cleared) the
// process would otherwise keep its largest size for the rest of the run.
void ReturnFreeMemory();
