// SPDX-License-Identifier: GPL-3.0-or-later
// The window claim as a named file mapping of the session ("Local\"): it
// exists while its first holder keeps a handle, so a crashed program leaves
// no claim behind.
#ifdef _WIN32

#include <windows.h>

#include <atomic>
#include <thread>

#include "platform/win32_text.h"
#include "platform/window_claim.h"

namespace ionlog {
namespace {

using Slot = std::atomic<std::uint64_t>;

std::wstring MappingName(const std::string& key) { return WideFromUtf8("Local\\ionlog-" + key); }

}  // namespace

std::unique_ptr<WindowClaim> WindowClaim::Take(const std::string& key) {
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      sizeof(Slot), MappingName(key).c_str());
  if (mapping == nullptr) return std::unique_ptr<WindowClaim>(new WindowClaim(nullptr, nullptr));
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mapping);
    return nullptr;
  }
  return std::unique_ptr<WindowClaim>(
      new WindowClaim(mapping, MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Slot))));
}

WindowClaim::~WindowClaim() {
  if (view_ != nullptr) UnmapViewOfFile(view_);
  if (mapping_ != nullptr) CloseHandle(mapping_);
}

void WindowClaim::SetWindow(std::uintptr_t window) {
  if (view_ != nullptr) static_cast<Slot*>(view_)->store(window);
}

bool BringClaimedWindowForward(const std::string& key, std::chrono::milliseconds timeout) {
  HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, MappingName(key).c_str());
  if (mapping == nullptr) return false;
  const auto* slot =
      static_cast<const Slot*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(Slot)));
  HWND window = nullptr;
  // The first start may not have shown its window yet.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (slot != nullptr) {
    window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(slot->load()));
    if (window != nullptr && IsWindow(window)) break;
    window = nullptr;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (slot != nullptr) UnmapViewOfFile(slot);
  CloseHandle(mapping);
  if (window == nullptr) return false;
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  // Above the other windows even where the foreground is refused.
  BringWindowToTop(window);
  SetForegroundWindow(window);
  return true;
}

}  // namespace ionlog

#endif  // _WIN32
