// Makes the next `count` wake descriptors fail with `error`, as at the descriptor limit, without
// taking the process to that limit (0 ends what was asked). Process-wide, for tests only.
#pragma once

namespace libsystem::testing {

void failWakeDescriptors(int count, int error);

}  // namespace libsystem::testing
