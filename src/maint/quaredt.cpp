// QUAREDT: the maintenance screen on the file named by the first argument.
#include "dos/dos.h"
#include "maint/maint.h"

int main(int argc, char** argv) {
    maintenance(argc > 1 ? argv[1] : nullptr);
    dos_exit(0);
}
