// Program entry.
#include "boot/Console.h"

// Passes the arguments on and returns program_main's result as exit status.
int main(int argc, char** argv) { return tovan::program_main(argc, argv); }
