#pragma once

namespace outputs {

// Whether standard descriptor `fd` (0, 1 or 2) was closed when the tool started and so holds
// the /dev/null that runCompanionTool put in its place (told by its close-on-exec mark).
bool standardStreamWasClosed(int fd);

} // namespace outputs
