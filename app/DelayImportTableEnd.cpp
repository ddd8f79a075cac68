// The end of the program's delay-import table. Each delay-import library brings one
// descriptor in a ".text$2" section; the linker places them side by side, and a table
// ends with an all-zero descriptor, which none of the libraries brings. The name sorts
// right after theirs. cmake/set_delay_import_directory.py points the image's delay-import
// directory at the table once the program is linked.
extern "C" __attribute__((section(".text$2z"), aligned(16), used))
const unsigned char VorlenDelayImportTableEnd[32] = {};
