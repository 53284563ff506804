// The image module: RGBA images kept for the pages in the calling window's resource table.
#include "harbor/bridge/texts.h"
#include "harbor/modules/core_modules.h"
#include "harbor/bridge/resource_table.h"

namespace harbor::modules {

namespace {

/// An image the host keeps for the pages: RGBA pixels, rows top to bottom.
struct ImageResource final : Resource {
  bridge::Bytes rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Looks in the calling window's table, so an image is reached by its rid from the window whose
// table holds it. The commands that read an image go through here and pass its error on.
Result<std::shared_ptr<ImageResource>> image_arg(const bridge::Invoke& invoke) {
  auto rid = invoke.u32_arg("rid");
  if (!rid) return rid.take_error();
  return resource_table(invoke.app, invoke.window_label)->get<ImageResource>(*rid);
}

// Checks the arguments one by one and creates the resource last, so a refused call adds nothing to
// the table. The answer is the new rid, which rgba, size and the menu module's icons take.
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

// Answers with the bytes as a bridge body of their own instead of putting them in a JSON value.
void rgba(bridge::Invoke& invoke) {
  auto image = image_arg(invoke);
  if (image) invoke.resolve(bridge::BridgeBody((*image)->rgba));
  else invoke.reject(image.error().message);
}

// Answers an object, for instance {"width": 16, "height": 16}.
void size(bridge::Invoke& invoke) {
  auto image = image_arg(invoke);
  if (image) invoke.resolve(AnswerJson{{"width", (*image)->width}, {"height", (*image)->height}});
  else invoke.reject(image.error().message);
}

// The rows from_bytes and from_path read no argument: they reject with a fixed text, so a page
// that calls them gets an explanation instead of an unknown command.
constexpr CommandEntry kCommands[] = {
    {"new", [](bridge::Invoke& invoke) { invoke.answer(new_image(invoke)); }},
    {"from_bytes", [](bridge::Invoke& invoke) { invoke.reject(std::string(bridge::texts::kImageFromBytesUnsupported)); }},
    {"from_path", [](bridge::Invoke& invoke) { invoke.reject(std::string(bridge::texts::kImageFromPathUnsupported)); }},
    {"rgba", rgba},
    {"size", size},
};

}  // namespace

std::span<const CommandEntry> image_commands() { return kCommands; }

// The way in for other modules, since ImageResource is private to this one; the menu module's
// icon_of uses it. The caller names the window, because the rid alone does not tell which table is
// meant.
Result<IconImage> image_pixels(const ApplicationHandle& app, const std::string& window_label, std::uint32_t rid) {
  auto image = resource_table(app, window_label)->get<ImageResource>(rid);
  if (!image) return image.take_error();
  return IconImage{(*image)->rgba, (*image)->width, (*image)->height};
}

}  // namespace harbor::modules
