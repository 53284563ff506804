// The image module: RGBA images kept for the pages in the calling window's resource table.
#include "harbor/modules/core_modules.h"
#include "harbor/runtime/resource_table.h"

namespace harbor::modules {

struct ImageResource final : Resource {
  bridge::Bytes rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

namespace {

Result<std::shared_ptr<ImageResource>> image_arg(const bridge::Invoke& invoke) {
  auto rid = invoke.u32_arg("rid");
  if (!rid) return rid.take_error();
  return resource_table(invoke.app, invoke.window_label)->get<ImageResource>(*rid);
}

Result<JsonValue> new_image(const bridge::Invoke& invoke) {
  auto rgba = invoke.bytes_arg("rgba");
  if (!rgba) return rgba.take_error();
  auto width = invoke.u32_arg("width");
  if (!width) return width.take_error();
  auto height = invoke.u32_arg("height");
  if (!height) return height.take_error();
  // Reading pixels past the buffer later would be unsafe: the size must fit the bytes.
  if (static_cast<std::uint64_t>(*width) * *height * 4 != rgba->size())
    return invoke.invalid_arg("rgba", "expected width * height * 4 bytes, got " + std::to_string(rgba->size()));
  auto image = std::make_shared<ImageResource>();
  image->rgba = std::move(rgba).value();
  image->width = *width;
  image->height = *height;
  return JsonValue(resource_table(invoke.app, invoke.window_label)->add(std::move(image)));
}

}  // namespace

Result<IconImage> image_pixels(const ApplicationHandle& app, const std::string& window_label, std::uint32_t rid) {
  auto image = resource_table(app, window_label)->get<ImageResource>(rid);
  if (!image) return image.take_error();
  return IconImage{(*image)->rgba, (*image)->width, (*image)->height};
}

bool handle_image_command(bridge::Invoke& invoke) {
  const std::string& c = invoke.command;
  if (c == "new") {
    invoke.answer(new_image(invoke));
  } else if (c == "from_bytes") {
    invoke.reject("creating an image from bytes is not supported in this build");
  } else if (c == "from_path") {
    invoke.reject("creating an image from a path is not supported in this build");
  } else if (c == "rgba") {
    auto image = image_arg(invoke);
    if (image) invoke.resolve(bridge::BridgeBody((*image)->rgba));
    else invoke.reject(image.error().message);
  } else if (c == "size") {
    auto image = image_arg(invoke);
    if (image) invoke.resolve(AnswerJson{{"width", (*image)->width}, {"height", (*image)->height}});
    else invoke.reject(image.error().message);
  } else {
    return false;
  }
  return true;
}

bool handle_resources_command(bridge::Invoke& invoke) {
  if (invoke.command != "close") return false;
  auto rid = invoke.u32_arg("rid");
  if (!rid) {
    invoke.reject(rid.error().message);
    return true;
  }
  auto closed = resource_table(invoke.app, invoke.window_label)->close(*rid);
  if (closed) invoke.resolve(JsonValue(nullptr));
  else invoke.reject(closed.error().message);
  return true;
}

}  // namespace harbor::modules
