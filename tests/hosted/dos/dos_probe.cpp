// A small program on the hosted DOS for tests that need a fresh process:
//   dos_probe comspec      prints COMSPEC as the first DOS call finds it
//   dos_probe exit TEXT    writes TEXT and ends through dos_exit(5)
//   dos_probe return TEXT  writes TEXT and returns from main
#include <cstring>

#include "dos/dos.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "comspec") == 0) {
        const char* c = dos_getenv("COMSPEC");
        dos_puts(c ? c : "(unset)");
        dos_exit(0);
    }
    if (argc == 3) {
        dos_puts(argv[2]);
        if (std::strcmp(argv[1], "exit") == 0) dos_exit(5);
        return 0;
    }
    return 2;
}
