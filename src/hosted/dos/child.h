// Starting a child program: the one set-up every child of the hosted DOS
// gets, the command interpreter's and the printer command's alike.
#pragma once

#include <sys/types.h>

namespace dos {

// What a child gets besides a clean process.
struct ChildStart {
    const char* dir = nullptr;  // its working directory; null: ours
    int stdin_fd = -1;          // its standard input; -1: ours
};

// Why a child did not start: the step that failed and its errno.
enum class ChildStep { Fork, Setup, Folder, Exec };
struct ChildFailure {
    ChildStep step = ChildStep::Fork;
    int err = 0;
};

// Starts argv[0] (a path) with argv. The child has every signal at its
// default disposition and none blocked, descriptors 0 to 2 and no other,
// whatever this process holds or ignores. Returns the child's pid once it
// runs the program, or -1 with `failure` set; a child that failed has been
// waited for.
pid_t start_child(char* const argv[], const ChildStart& how, ChildFailure& failure);

// Waits for the child to end: its exit status, 128 + the signal that ended
// it, or -1 when it cannot be waited for.
int wait_child(pid_t pid);

}  // namespace dos
