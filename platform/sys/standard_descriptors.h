// The three standard descriptors as the program found them.
#pragma once

namespace platform::sys {

struct StandardDescriptors {
  // Whether standard output was open before the null device took its place.
  bool output_open = true;
};

// Opens each of the descriptors 0, 1 and 2 that is closed on the null device, and says which were.
StandardDescriptors OpenClosedDescriptors();

}  // namespace platform::sys
