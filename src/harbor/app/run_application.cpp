// Apart from run.cpp and outside harbor_core: the one caller of make_backend, linked with
// the build's backend in the `harbor` target, so programs on the test double need none.
#include "harbor/app/run.h"
#include "harbor/platform/os.h"

namespace harbor {

Result<void> run_application(ApplicationBuilder builder, ApplicationContext context) {
  auto backend = platform::make_backend();
  if (!backend) return backend.take_error();
  std::optional<ApplicationHandle> handle;
  auto code = run_application_loop(std::move(builder), std::move(context), std::move(backend).value(), &handle);
  if (!code) return code.take_error();
  on_exit_event(*handle);
  platform::exit_process(*code);
}

}  // namespace harbor
