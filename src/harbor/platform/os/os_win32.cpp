#include <windows.h>
#include <bcrypt.h>
#include <process.h>

#include <cstdio>
#include <cstdlib>

#include "harbor/platform/os.h"
#include "harbor/platform/win32/wide.h"

namespace harbor::platform {

Result<void> fill_random(std::span<std::uint8_t> out) {
  const NTSTATUS status =
      BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status != 0) return make_error("BCryptGenRandom failed with status " + std::to_string(status));
  return {};
}

namespace {

struct StartBlock {
  std::function<void()> body;
  std::wstring name;
};

using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);

template <class Fn>
Fn kernel_function(const char* name) {
  // Present from Windows 10 1607; looked up so older systems still start.
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  return kernel ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(kernel, name))) : nullptr;
}

unsigned __stdcall thread_entry(void* arg) {
  std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(arg));
  if (auto set = kernel_function<SetThreadDescriptionFn>("SetThreadDescription"))
    set(GetCurrentThread(), block->name.c_str());
  block->body();
  return 0;
}

class Win32Thread final : public NativeThread {
 public:
  explicit Win32Thread(HANDLE h) : m_handle(h) {}
  ~Win32Thread() override { CloseHandle(m_handle); }
  void join() override { WaitForSingleObject(m_handle, INFINITE); }

 private:
  HANDLE m_handle;
};

}  // namespace

Result<std::unique_ptr<NativeThread>> start_native_thread(const std::string& name, std::size_t stack_size,
                                                          std::function<void()> body) {
  // The reservation is passed as 32 bits; a larger one must not wrap to a small stack.
  if (stack_size > 0xFFFFFFFFu)
    return make_error(win32::system_error_text(ERROR_NOT_ENOUGH_MEMORY) + " (os error " +
                      std::to_string(ERROR_NOT_ENOUGH_MEMORY) + ")");
  auto block = std::make_unique<StartBlock>(StartBlock{std::move(body), win32::widen(name)});
  const auto handle = _beginthreadex(nullptr, static_cast<unsigned>(stack_size), thread_entry, block.get(),
                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == 0) {
    const DWORD code = GetLastError();
    return make_error(win32::system_error_text(code) + " (os error " + std::to_string(code) + ")");
  }
  block.release();
  return std::unique_ptr<NativeThread>(std::make_unique<Win32Thread>(reinterpret_cast<HANDLE>(handle)));
}

std::size_t current_thread_stack_size() {
  ULONG_PTR low = 0, high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  return static_cast<std::size_t>(high - low);
}

std::string current_thread_os_name() {
  auto get = kernel_function<GetThreadDescriptionFn>("GetThreadDescription");
  if (!get) return {};
  PWSTR text = nullptr;
  if (FAILED(get(GetCurrentThread(), &text)) || !text) return {};
  std::string out = win32::narrow(text);
  LocalFree(text);
  return out;
}

void exit_process(int code) {
  std::fflush(nullptr);
  std::exit(code);
}

void fail_fast() {
  // __fastfail(FAST_FAIL_FATAL_APP_EXIT); mingw-w64 declares no intrinsic for it.
  asm volatile("int $0x29" ::"c"(FAST_FAIL_FATAL_APP_EXIT));
  __builtin_unreachable();
}

}  // namespace harbor::platform
