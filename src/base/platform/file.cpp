#include "base/platform/file.h"

// The parts of the file layer that every system shares: built on the calls each one implements.
namespace platform {

int Read(NativeFile file, void* to, size_t size, size_t& got) {
    got = 0;
    while (got < size) {
        size_t n = 0;
        if (const int error = ReadOnce(file, static_cast<char*>(to) + got, size - got, n)) {
            return error;
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    return 0;
}

}  // namespace platform
