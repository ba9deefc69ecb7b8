// Preloaded into a program to give it the file system of a test:
//   QUARLO_TEST_FS=fat          no hard links (link fails with EPERM), as on FAT
//   QUARLO_TEST_FS=no-noreplace no rename that refuses to replace (EINVAL)
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool fs_is(const char* kind) {
    const char* fs = std::getenv("QUARLO_TEST_FS");
    return fs && std::strcmp(fs, kind) == 0;
}

}  // namespace

extern "C" int link(const char* from, const char* to) {
    if (fs_is("fat")) {
        errno = EPERM;
        return -1;
    }
    using Link = int (*)(const char*, const char*);
    return reinterpret_cast<Link>(dlsym(RTLD_NEXT, "link"))(from, to);
}

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to,
                         unsigned flags) {
    if (fs_is("no-noreplace") && flags != 0) {
        errno = EINVAL;
        return -1;
    }
    using Rename = int (*)(int, const char*, int, const char*, unsigned);
    return reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "renameat2"))(from_dir, from, to_dir, to,
                                                                   flags);
}
