#pragma once

namespace startup {

// The processors this process may run on, within what taskset or a container allows it; at
// least 1.
unsigned processorsAvailable();

} // namespace startup
