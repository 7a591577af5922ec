/*
 * Tests a descriptor's close-on-exec flag; one that fcntl rejects gives false.
 */
#include "outputs/standard_streams.h"

#include <fcntl.h>

namespace outputs {

bool standardStreamWasClosed(int fd) {
    const int flags = fcntl(fd, F_GETFD);
    return flags != -1 && (flags & FD_CLOEXEC) != 0;
}

} // namespace outputs
