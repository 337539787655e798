/*
 * Casts a NativeFile to a HANDLE and back; nothing is duplicated, so ownership stays put.
 */
#pragma once

#include <windows.h>

#include "platform/native_file.h"

namespace lomars::platform {

inline HANDLE handleOf(NativeFile file) { return reinterpret_cast<HANDLE>(file); }
inline NativeFile nativeFileOf(HANDLE handle) { return reinterpret_cast<NativeFile>(handle); }

}  // namespace lomars::platform
