// <windows.h> as this folder's Windows bodies include it: without the rarely used parts and
// without the min/max macros. Only .cpp files of this folder include it, never a header.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
