// The menu module: menus, submenus and items kept in the calling window's resource table,
// shown natively as a window's menu bar or as a pop-up. The resources are the truth; a
// shown menu is rebuilt from them after every change, so the native side keeps no state
// of its own that could drift.
#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>

#include "harbor/bridge/channel.h"
#include "harbor/modules/command_table.h"
#include "harbor/modules/core_modules.h"
#include "harbor/bridge/resource_table.h"
#include "harbor/bridge/texts.h"

namespace harbor::modules {
namespace {

using platform::MenuAction;
using platform::MenuNode;

// The order matters: kKindNames is indexed by these values, and parse_kind casts an index back.
// Submenu is 3 and kKindNames[3] is "Submenu", so a new kind goes at the same position in both
// lists.
enum class Kind { Menu, MenuItem, Predefined, Submenu, Check, Icon };
constexpr std::array<std::string_view, 6> kKindNames = {"Menu", "MenuItem", "Predefined", "Submenu", "Check", "Icon"};

std::string_view kind_name(Kind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

// The predefined items: name, what it does here, its text when the page gives none.
// Items without an action or text on this platform (the macOS ones) are kept but not shown.
struct PredefinedItem {
  std::string_view name;
  // What run_menu_action is given. Quit and About have a text but NoAction, because activated
  // handles these two by name.
  MenuAction action;
  std::string_view text;  // empty: not shown
};
// MenuEntry::predefined keeps an index into this table. The size is spelled out: a new row needs a
// larger number, and too large a number would leave rows with empty names at the end.
constexpr std::array<PredefinedItem, 29> kPredefined = {{
    {"Separator", MenuAction::NoAction, "-"},
    {"SectionHeader", MenuAction::NoAction, "-"},
    {"Copy", MenuAction::Copy, "Copy"},
    {"Cut", MenuAction::Cut, "Cut"},
    {"Paste", MenuAction::Paste, "Paste"},
    {"PasteAndMatchStyle", MenuAction::NoAction, ""},
    {"Delete", MenuAction::Delete, "Delete"},
    {"SelectAll", MenuAction::SelectAll, "Select All"},
    {"Undo", MenuAction::Undo, "Undo"},
    {"Redo", MenuAction::Redo, "Redo"},
    {"Minimize", MenuAction::Minimize, "Minimize"},
    {"Maximize", MenuAction::Maximize, "Maximize"},
    {"Zoom", MenuAction::NoAction, ""},
    {"ActualSize", MenuAction::NoAction, ""},
    {"ZoomIn", MenuAction::NoAction, ""},
    {"ZoomOut", MenuAction::NoAction, ""},
    {"Fullscreen", MenuAction::Fullscreen, "Toggle Full Screen"},
    {"Hide", MenuAction::Hide, "Hide"},
    {"HideOthers", MenuAction::NoAction, ""},
    {"ShowAll", MenuAction::NoAction, ""},
    {"CloseWindow", MenuAction::CloseWindow, "Close Window"},
    {"Quit", MenuAction::NoAction, "Quit"},
    {"About", MenuAction::NoAction, "About"},
    {"Services", MenuAction::NoAction, ""},
    {"BringAllToFront", MenuAction::NoAction, ""},
    {"StartSpeaking", MenuAction::NoAction, ""},
    {"StopSpeaking", MenuAction::NoAction, ""},
    {"StartDictation", MenuAction::NoAction, ""},
    {"EmojiAndSymbols", MenuAction::NoAction, ""},
}};

// Gives 2 for "Copy". For an unknown name it gives kPredefined.size(), which is past the end, so
// the caller must test for it before indexing.
std::size_t predefined_index(std::string_view name) {
  for (std::size_t i = 0; i < kPredefined.size(); ++i)
    if (kPredefined[i].name == name) return i;
  return kPredefined.size();
}

// One struct serves all kinds, and the kind tells which fields count. Entries are shared: the
// resource table and the menus that list an entry hold the same object, with no link back to a
// parent. One item can therefore stand in several menus, and a change to it reaches them all when
// they are rebuilt.
struct MenuEntry final : Resource {
  Kind kind = Kind::MenuItem;
  // Stays 0 until Build::commit puts the entry in the table. describe uses it as the native token,
  // so entries must be committed before they are shown, or new items would share token 0.
  ResourceId rid = 0;
  // Sent to the handler on a click. Pages may choose it, and nothing here keeps two entries from
  // having the same one.
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<support::Accelerator> accelerator;
  std::optional<IconImage> icon;
  std::shared_ptr<bridge::PageChannel> handler;
  // An index into kPredefined that counts for Kind::Predefined alone. Other kinds leave it at 0,
  // which is the Separator row, so test the kind first.
  std::size_t predefined = 0;
  std::optional<platform::AboutFacts> about;
  std::vector<std::shared_ptr<MenuEntry>> items;  // Menu and Submenu
  // Set by Build::commit for Kind::Menu and left empty for the other kinds, hence the test in
  // on_close.
  std::function<void(MenuEntry&)> closed;          // a Menu taken off the windows that show it

  void on_close() override {
    if (closed) closed(*this);
  }
  // Searches the whole tree below this entry, by address and not by id. The recursion needs a tree
  // without circles, which is why items_arg uses this very function to refuse an insertion that
  // would make one.
  bool contains(const MenuEntry* other) const {
    return std::any_of(items.begin(), items.end(), [&](const auto& item) { return item.get() == other || item->contains(other); });
  }
};

// Which kinds have which property. Commands turn a wrong kind away with kUnexpectedKind: the text
// of a Predefined item can be read and set, but set_enabled on it is refused.
bool holds_items(Kind k) { return k == Kind::Menu || k == Kind::Submenu; }
bool has_text(Kind k) { return k != Kind::Menu; }
bool has_enabled(Kind k) { return k != Kind::Menu && k != Kind::Predefined; }
bool has_accelerator(Kind k) { return k == Kind::MenuItem || k == Kind::Check || k == Kind::Icon; }

const Error kUnexpectedKind{"Unexpected menu kind"};

// The counter is shared by the whole process and atomic, so generated ids stay distinct across
// windows and threads. It is raised before use: the first id is "harbor-menu-1".
std::string fresh_id() {
  static std::atomic<std::uint64_t> counter{0};
  return "harbor-menu-" + std::to_string(++counter);
}

// What a page gets to name a new or replaced menu by, for instance [7, "harbor-menu-3"].
JsonValue rid_and_id(const MenuEntry& e) { return JsonValue::array({e.rid, e.id}); }
JsonValue rid_id_kind(const MenuEntry& e) { return JsonValue::array({e.rid, e.id, kind_name(e.kind)}); }

// --- Shown menus -----------------------------------------------------------------------

}  // namespace

// The menus shown as window menu bars, and the application's menu.
struct MenuState {
  // Guards both fields below. It is not recursive, so code here lets go of it before calling a
  // function that takes it, and before showing a menu natively.
  std::mutex lock;
  // Window label to the menu in that window's bar. refresh_window_menus walks this map, so a bar
  // that is shown but not entered here would not follow later changes.
  std::map<std::string, std::shared_ptr<MenuEntry>> window_menus;
  // Kept so that set_as_app_menu can answer with the menu it replaces; the bars are drawn from
  // window_menus.
  std::shared_ptr<MenuEntry> app_menu;
};

namespace {

MenuState& menu_state(const ApplicationHandle& app) { return *app.app().state_or_create<MenuState>(); }

using TokenMap = std::map<std::uint32_t, std::weak_ptr<MenuEntry>>;

// Turns one entry and its children into native nodes at the end of the out list, and notes each
// under its rid so that a click finds its way back. The token map holds weak pointers, so a menu
// on the screen does not keep its entries alive.
void describe(const std::shared_ptr<MenuEntry>& e, std::vector<MenuNode>& out, TokenMap& tokens) {
  MenuNode node;
  node.token = e->rid;
  node.text = e->text;
  node.enabled = e->enabled;
  node.accelerator = e->accelerator;
  node.icon = e->icon;
  tokens[e->rid] = e;
  switch (e->kind) {
    case Kind::Menu:
    case Kind::Submenu:
      node.type = MenuNode::Type::Submenu;
      for (const auto& item : e->items) describe(item, node.children, tokens);
      break;
    case Kind::Check:
      node.type = MenuNode::Type::Check;
      node.checked = e->checked;
      break;
    case Kind::MenuItem:
    case Kind::Icon:
      break;
    case Kind::Predefined: {
      const auto& p = kPredefined[e->predefined];
      // Leaves before the push_back below, which keeps an item such as "Services" off the native
      // menu even if the page gave it a text. It still stands in the items list, so the positions
      // a page counts include it.
      if (p.text.empty()) return;
      if (p.name == "Separator") node.type = MenuNode::Type::Separator;
      if (p.name == "SectionHeader") node.type = MenuNode::Type::Header;
      // Replaces the entry's own flag: a header is disabled, the other predefined items are
      // enabled.
      node.enabled = node.type != MenuNode::Type::Header;
      break;
    }
  }
  out.push_back(std::move(node));
}

// Declared ahead because the calls form a circle: activated posts a refresh, and the refresh
// builds closures that call activated.
void refresh_window_menus(const ApplicationHandle& app);

// An item chosen in a menu shown on `window_label`.
void activated(const ApplicationHandle& app, const std::string& window_label, const TokenMap& tokens, std::uint32_t token) {
  // The token may be unknown, or its entry may have gone since the menu was built. Both give a
  // null entry, and the click is dropped.
  auto it = tokens.find(token);
  auto entry = it == tokens.end() ? nullptr : it->second.lock();
  if (!entry) return;
  auto window = app.get_window(window_label);
  if (entry->kind == Kind::Predefined) {
    const auto& p = kPredefined[entry->predefined];
    if (p.name == "Quit") (void)app.exit(0);  // a loop already ending needs no second request
    else if (p.name == "About" && window && window->native()) window->native()->show_about(entry->about.value_or(platform::AboutFacts{}));
    else if (p.action != MenuAction::NoAction && window && window->native()) window->native()->run_menu_action(p.action);
    // Predefined items end here, carried out by the host; read_fields gives them no handler, so
    // there is no page to tell.
    return;
  }
  if (entry->kind == Kind::Check) {
    // Flipped before the page hears of the click, so an is_checked call made from its handler gets
    // the new state.
    entry->checked = !entry->checked;
    // Rebuilt after the native menu has finished with the click.
    app.post(held_weakly(app, [] {}, [](const ApplicationHandle& a) { refresh_window_menus(a); }));
  }
  // A page that is gone has nobody to tell.
  if (entry->handler) (void)entry->handler->send(bridge::BridgeBody(JsonValue(entry->id)));
}

// Ties a click to the window the menu was shown on and to the tokens of that one build. The map
// sits behind a shared pointer, so copies of the closure use the same one.
platform::MenuActivated on_activate(const ApplicationHandle& app, const std::string& window_label, TokenMap tokens) {
  // The window keeps this closure, and the application keeps the window.
  return held_weakly(app, [] {}, [window_label, tokens = std::make_shared<TokenMap>(std::move(tokens))](
                                     const ApplicationHandle& a, std::uint32_t token) {
    activated(a, window_label, *tokens, token);
  });
}

// Builds the whole bar anew from the menu's items, not from the menu itself, so the top-level
// entries become the titles in the bar. A null menu takes the bar away. MenuState is not touched
// here: callers keep window_menus in step.
Result<void> show_as_window_menu(const ApplicationHandle& app, const std::string& label, const std::shared_ptr<MenuEntry>& menu) {
  auto window = app.get_window(label);
  if (!window || !window->native()) return make_error(std::string(bridge::texts::kWindowNotFound));
  if (!menu) return window->native()->set_menu(std::nullopt, nullptr);
  std::vector<MenuNode> bar;
  TokenMap tokens;
  for (const auto& item : menu->items) describe(item, bar, tokens);
  return window->native()->set_menu(bar, on_activate(app, label, std::move(tokens)));
}

// Redraws the bar of each window in the map, whichever entry has changed. Nothing searches for the
// menus that hold the entry, so a command can call this after changing an item that is in one
// menu, in several or in none.
void refresh_window_menus(const ApplicationHandle& app) {
  auto& state = menu_state(app);
  std::map<std::string, std::shared_ptr<MenuEntry>> shown;
  {
    // The loop below works on a copy: the lock is then free during the native calls, and the erase
    // can take it again without a deadlock and without disturbing the walk.
    std::lock_guard lock(state.lock);
    shown = state.window_menus;
  }
  for (const auto& [label, menu] : shown)
    if (!show_as_window_menu(app, label, menu)) {
      std::lock_guard lock(state.lock);
      state.window_menus.erase(label);  // the window is gone
    }
}

// A closed menu leaves every window that shows it.
void take_off_windows(const ApplicationHandle& app, const MenuEntry& menu) {
  auto& state = menu_state(app);
  // The map is cleaned first and the bars are taken down after the lock is released. A refresh
  // that copies the map in between no longer finds the closed menu there.
  std::vector<std::string> labels;
  {
    std::lock_guard lock(state.lock);
    for (auto it = state.window_menus.begin(); it != state.window_menus.end();) {
      if (it->second.get() == &menu) {
        // The label is copied before the erase, which destroys the map node that holds it.
        labels.push_back(it->first);
        it = state.window_menus.erase(it);
      } else {
        ++it;
      }
    }
    if (state.app_menu.get() == &menu) state.app_menu.reset();
  }
  for (const auto& label : labels) (void)show_as_window_menu(app, label, nullptr);
}

// --- Reading the arguments ---------------------------------------------------------------

// New entries made while one command reads its arguments; kept in the table only when the
// whole command can be done, so a refused call leaves nothing behind.
struct Build {
  explicit Build(const bridge::Invoke& call) : invoke(call) {}
  // Borrowed, so a Build must not outlive the call it was made for.
  const bridge::Invoke& invoke;
  // Children stand before their parent, since item_entry adds an entry after reading its fields,
  // children included. Entries that a page named by rid are not listed: they are in the table
  // already.
  std::vector<std::shared_ptr<MenuEntry>> fresh;

  std::shared_ptr<ResourceTable> table() const { return resource_table(invoke.app, invoke.window_label); }

  // To be called after the last check that can refuse the command, and before the entries are
  // described or answered, because this is where they get their rid. Until then this list and
  // their parents hold them, and they vanish with these.
  void commit() {
    auto t = table();
    for (auto& e : fresh) {
      e->rid = t->add(e);
      // The entry lives in the application's resource table.
      if (e->kind == Kind::Menu)
        e->closed = held_weakly(invoke.app, [] {}, [](const ApplicationHandle& a, MenuEntry& menu) { take_off_windows(a, menu); });
    }
    // Emptied so that a second commit would not add the same entries again.
    fresh.clear();
  }
};

// Matches the exact names in kKindNames and turns the index into the Kind, so "Check" gives 4 and
// "check" is refused. The refusal tells an unknown string from a value that is no string, and
// lists the accepted names in both cases.
Result<Kind> parse_kind(const bridge::Invoke& invoke, std::string_view key, const JsonValue& value) {
  if (value.is_string())
    for (std::size_t i = 0; i < kKindNames.size(); ++i)
      if (value.get<std::string>() == kKindNames[i]) return static_cast<Kind>(i);
  std::string expected;
  for (auto name : kKindNames) expected += (expected.empty() ? "`" : ", `") + std::string(name) + "`";
  const std::string given = value.is_string() ? "unknown variant `" + value.get<std::string>() + "`"
                                              : "invalid type: " + bridge::json_type_name(value);
  return invoke.invalid_arg(key, given + ", expected one of " + expected);
}

Result<Kind> kind_arg(const bridge::Invoke& invoke) {
  auto value = invoke.arg("kind");
  if (!value) return value.take_error();
  return parse_kind(invoke, "kind", *value);
}

// An existing object named by its resource id and kind.
Result<std::shared_ptr<MenuEntry>> lookup(const bridge::Invoke& invoke, ResourceId rid, Kind kind) {
  // The table is that of the calling window. An entry of another kind is answered like an unknown
  // id: if rid 5 is a Check and the page asks for a MenuItem, it gets the invalid-id error for 5.
  auto entry = resource_table(invoke.app, invoke.window_label)->get<MenuEntry>(rid);
  if (!entry) return entry.take_error();
  if ((*entry)->kind != kind) return invalid_resource_id(rid);
  return entry;
}

// The page has to state the kind as well as the rid, and lookup refuses a mismatch. The commands
// then test the kind for what they need, so an unsuitable but correctly named object gets the
// other error, kUnexpectedKind.
Result<std::shared_ptr<MenuEntry>> target_arg(const bridge::Invoke& invoke) {
  auto rid = invoke.u32_arg("rid");
  if (!rid) return rid.take_error();
  auto kind = kind_arg(invoke);
  if (!kind) return kind.take_error();
  return lookup(invoke, *rid, *kind);
}

// [rid, kind] of an existing object.
Result<std::shared_ptr<MenuEntry>> reference(const bridge::Invoke& invoke, std::string_view key, const JsonValue& value) {
  // Exactly two members are accepted, such as [7, "Submenu"]. The triple that rid_id_kind makes
  // does not fit and has to be cut to its rid and kind by the page.
  if (!value.is_array() || value.size() != 2)
    return invoke.invalid_arg(key, bridge::texts::invalid_type(bridge::json_type_name(value), "[rid, kind]"));
  auto rid = bridge::as_u32(value[0]);
  if (!rid) return invoke.invalid_arg(key, bridge::texts::invalid_type(bridge::json_type_name(value[0]), "u32"));
  auto kind = parse_kind(invoke, key, value[1]);
  if (!kind) return kind.take_error();
  return lookup(invoke, *rid, *kind);
}

// The members of one object, read with the texts of the key the object came in.
class Members {
 public:
  // Copies nothing: the call, the key's characters and the object must outlive the reader. The
  // object may be null and then reads as one without members, which is how a call without options
  // gets the defaults.
  Members(const bridge::Invoke& invoke, std::string_view key, const JsonValue* object) : m_invoke(invoke), m_key(key), m_object(object) {}

  // A null member counts as missing, so {"text": null} takes the default just as {} does. The
  // readers below depend on this and never see a null.
  const JsonValue* find(std::string_view name) const {
    if (!m_object || !m_object->is_object()) return nullptr;
    auto it = m_object->find(name);
    return it == m_object->end() || it->is_null() ? nullptr : &*it;
  }
  // The error is filed under the argument the object came in, and the member's name is added at
  // the end of the text, so a page can find the fault inside a nested item.
  Error wrong(std::string_view name, const JsonValue& value, std::string_view expected) const {
    return m_invoke.invalid_arg(m_key, bridge::texts::invalid_type(bridge::json_type_name(value), expected) + " for `" +
                                           std::string(name) + "`");
  }
  // There are three outcomes: an error for a wrong type, an empty optional for a missing member,
  // or the string. Callers test the Result first and then choose their own default for the empty
  // optional.
  Result<std::optional<std::string>> text(std::string_view name) const {
    const JsonValue* v = find(name);
    if (!v) return std::optional<std::string>();
    if (!v->is_string()) return wrong(name, *v, "a string");
    return std::optional<std::string>(v->get<std::string>());
  }
  Result<std::optional<bool>> flag(std::string_view name) const {
    const JsonValue* v = find(name);
    if (!v) return std::optional<bool>();
    if (!v->is_boolean()) return wrong(name, *v, "a boolean");
    return std::optional<bool>(v->get<bool>());
  }
  const bridge::Invoke& invoke() const { return m_invoke; }
  std::string_view key() const { return m_key; }

 private:
  const bridge::Invoke& m_invoke;
  std::string_view m_key;
  const JsonValue* m_object;
};

// No text is a valid input and means no accelerator, which set_accelerator uses to clear one. A
// text that cannot be parsed is an error instead of being dropped.
Result<std::optional<support::Accelerator>> accelerator_of(const std::optional<std::string>& text) {
  if (!text) return std::optional<support::Accelerator>();
  auto parsed = support::parse_accelerator(*text);
  if (!parsed) return make_error(bridge::texts::menu_error(parsed.error().message));
  return std::optional<support::Accelerator>(*parsed);
}

// The value is the rid of an image in the calling window's table, not the pixels. A null pointer
// means no icon. A value that is no id and an id that yields no image are refused with different
// texts.
Result<std::optional<IconImage>> icon_of(const bridge::Invoke& invoke, const JsonValue* value) {
  if (!value) return std::optional<IconImage>();
  auto rid = bridge::as_u32(*value);
  if (!rid) return make_error(bridge::texts::icon_not_an_image(bridge::json_type_name(*value)));
  auto pixels = image_pixels(invoke.app, invoke.window_label, *rid);
  if (!pixels) return make_error(bridge::texts::invalid_icon(pixels.error().message));
  return std::optional<IconImage>(std::move(pixels).value());
}

// The configured product name and version win; the package's own are used when the settings leave
// them out.
platform::AboutFacts default_about(const ApplicationHandle& app) {
  platform::AboutFacts facts;
  facts.name = app.config().product_name.value_or(app.context().package.name);
  facts.version = app.config().version.value_or(app.context().package.version.to_string());
  return facts;
}

// The "item" member is either a name, such as "Quit", or an object with the single member "About",
// whose value carries facts for the about box. The row index goes to e.predefined, the label to
// e.text and the facts to e.about.
Result<void> read_predefined(const Members& m, MenuEntry& e) {
  const JsonValue* item = m.find("item");
  if (!item) return m.invoke().invalid_arg(m.key(), "missing field `item`");
  std::string name;
  const JsonValue* facts = nullptr;
  if (item->is_string()) {
    name = item->get<std::string>();
  } else if (item->is_object() && item->size() == 1 && item->contains("About")) {
    name = "About";
    facts = &(*item)["About"];
  } else {
    return m.wrong("item", *item, "a predefined item");
  }
  e.predefined = predefined_index(name);
  // Must come before the table is indexed for the default text, since the index of an unknown name
  // is past the end.
  if (e.predefined == kPredefined.size()) return m.invoke().invalid_arg(m.key(), "unknown variant `" + name + "` for `item`");
  auto text = m.text("text");
  if (!text) return text.take_error();
  e.text = text->value_or(std::string(kPredefined[e.predefined].text));
  if (name == "About") {
    auto about = default_about(m.invoke().app);
    // Done before the page's facts are read, so the label has the application's name even when the
    // facts give another one. With the product name Notes it becomes "About Notes", also when the
    // page itself sent the bare text "About".
    if (e.text == "About") e.text = "About " + about.name;
    // {"About": null} counts as no facts and keeps the defaults, like the plain name.
    if (facts && !facts->is_null()) {
      if (!facts->is_object()) return m.wrong("About", *facts, "a map of application facts");
      Members f(m.invoke(), m.key(), facts);
      // Member names as pages write them, each with the field it fills. A member left out keeps
      // what default_about put there, so facts may be partial.
      const std::pair<std::string_view, std::string*> texts[] = {
          {"name", &about.name},         {"version", &about.version},     {"shortVersion", &about.short_version},
          {"comments", &about.comments}, {"copyright", &about.copyright}, {"license", &about.license},
          {"website", &about.website},   {"websiteLabel", &about.website_label}, {"credits", &about.credits}};
      for (const auto& [member, field] : texts) {
        auto value = f.text(member);
        if (!value) return value.take_error();
        if (*value) *field = **value;
      }
      if (const JsonValue* authors = f.find("authors")) {
        if (!authors->is_array()) return f.wrong("authors", *authors, "a sequence of strings");
        about.authors.clear();
        for (const auto& a : *authors) {
          if (!a.is_string()) return f.wrong("authors", a, "a string");
          // ["A", "B"] becomes "A, B": the separator goes in once there is text before it.
          about.authors += (about.authors.empty() ? "" : ", ") + a.get<std::string>();
        }
      }
      auto icon = icon_of(m.invoke(), f.find("icon"));
      if (!icon) return icon.take_error();
      about.icon = std::move(icon).value();
    }
    e.about = std::move(about);
  }
  return {};
}

Result<std::shared_ptr<MenuEntry>> item_entry(Build& build, std::string_view key, const JsonValue& value);

// The fields of an entry of `kind` from `m`; `handler` is the entry's own channel value.
Result<void> read_fields(Build& build, const Members& m, Kind kind, MenuEntry& e, const JsonValue* handler) {
  // Fills the entry in place and may stop half way with an error, after which the callers drop the
  // entry. The kind decides which members are read here; a "text" in the options of a Menu is
  // ignored, for instance.
  e.kind = kind;
  auto id = m.text("id");
  if (!id) return id.take_error();
  // The argument of value_or is computed in either case, so the counter moves on even when the
  // page gave an id, and generated numbers can have gaps.
  e.id = id->value_or(fresh_id());
  // Predefined items leave here, so "enabled", "accelerator" and "handler" are not read for them.
  if (kind == Kind::Predefined) return read_predefined(m, e);
  if (kind != Kind::Menu) {
    auto text = m.text("text");
    if (!text) return text.take_error();
    e.text = text->value_or("");
    auto enabled = m.flag("enabled");
    if (!enabled) return enabled.take_error();
    e.enabled = enabled->value_or(true);
  }
  if (has_accelerator(kind)) {
    auto text = m.text("accelerator");
    if (!text) return text.take_error();
    auto accelerator = accelerator_of(*text);
    if (!accelerator) return accelerator.take_error();
    e.accelerator = *accelerator;
    // Without a handler the entry is still valid: a click on it then tells no page.
    if (handler) {
      auto channel = bridge::parse_channel_value(*handler);
      // The pointers are equal when the handler is a member of the object itself, as item_entry
      // passes it, and the error then names the object's key. new_entry passes the separate
      // "handler" argument, so its error names that one.
      if (!channel) return m.invoke().invalid_arg(handler == m.find("handler") ? m.key() : "handler", channel.error().message);
      // Bound to the webview that made the entry, whichever window the menu is later shown on.
      e.handler = std::make_shared<bridge::PageChannel>(m.invoke().app, m.invoke().webview_label, *channel);
    }
  }
  if (kind == Kind::Check) {
    auto checked = m.flag("checked");
    if (!checked) return checked.take_error();
    e.checked = checked->value_or(false);
  }
  if (kind == Kind::Icon || kind == Kind::Submenu) {
    auto icon = icon_of(m.invoke(), m.find("icon"));
    if (!icon) return icon.take_error();
    e.icon = std::move(icon).value();
  }
  // Children are read through item_entry with the same Build, so a whole tree is read before any
  // of it is committed, and one bad leaf refuses the lot.
  if (holds_items(kind))
    if (const JsonValue* items = m.find("items")) {
      if (!items->is_array()) return m.wrong("items", *items, "a sequence");
      for (const auto& item : *items) {
        auto child = item_entry(build, m.key(), item);
        if (!child) return child.take_error();
        e.items.push_back(std::move(child).value());
      }
    }
  return {};
}

// Which shape a new item's description has, told by its members: "item" makes a
// predefined item, "items" a submenu, "checked" a check item, "icon" an icon item, and
// "text" alone a plain item. Members of the wrong type rule a shape out.
std::optional<Kind> shape_of(const JsonValue& v) {
  // This helper wants the member present, not null and of the right type; absent_or below also
  // accepts a missing or null one. Both need an object, which item_entry makes sure of.
  auto is = [&](const char* name, auto check) { return v.contains(name) && !v[name].is_null() && check(v[name]); };
  auto absent_or = [&](const char* name, auto check) { return !v.contains(name) || v[name].is_null() || check(v[name]); };
  auto string = [](const JsonValue& x) { return x.is_string(); };
  auto boolean = [](const JsonValue& x) { return x.is_boolean(); };
  auto any = [](const JsonValue&) { return true; };
  // Tested first because a predefined item may come without a text, which the shapes below
  // require.
  if (is("item", any) && absent_or("text", string)) return Kind::Predefined;
  const bool common = is("text", string) && absent_or("id", string) && absent_or("enabled", boolean);
  if (!common) return std::nullopt;
  // Goes before "icon", since a submenu may have an icon too: {"text": "Tools", "items": [],
  // "icon": 4} is a submenu with an icon.
  if (is("items", [](const JsonValue& x) { return x.is_array(); })) return Kind::Submenu;
  const bool item_members = absent_or("handler", string) && absent_or("accelerator", string);
  if (!item_members) return std::nullopt;
  // Goes before "icon": {"text": "Bold", "checked": true, "icon": 3} makes a check item, and
  // read_fields does not read its icon. A "checked" that is no boolean does not count, so {"text":
  // "Bold", "checked": "yes"} makes a plain item.
  if (is("checked", boolean)) return Kind::Check;
  if (is("icon", any)) return Kind::Icon;
  return Kind::MenuItem;
}

Result<std::shared_ptr<MenuEntry>> item_entry(Build& build, std::string_view key, const JsonValue& value) {
  // An array names an entry that exists already and is shared as it is; an object describes a new
  // one. New entries are noted in the Build, existing ones are not.
  if (value.is_array()) return reference(build.invoke, key, value);
  std::optional<Kind> kind = value.is_object() ? shape_of(value) : std::nullopt;
  if (!kind) return build.invoke.invalid_arg(key, "data did not match any variant of the menu item entry type");
  auto e = std::make_shared<MenuEntry>();
  Members m(build.invoke, key, &value);
  if (auto r = read_fields(build, m, *kind, *e, m.find("handler")); !r) return r.take_error();
  build.fresh.push_back(e);
  return e;
}

// Reads the whole list before the caller changes the target, so one bad item leaves the target as
// it was. There are two ways to close a circle: adding submenu S to itself, or adding to S a
// submenu that already holds S somewhere below.
Result<std::vector<std::shared_ptr<MenuEntry>>> items_arg(Build& build, const MenuEntry& target) {
  auto value = build.invoke.arg("items");
  if (!value) return value.take_error();
  if (!value->is_array()) return build.invoke.invalid_arg("items", bridge::texts::invalid_type(bridge::json_type_name(*value), "a sequence"));
  std::vector<std::shared_ptr<MenuEntry>> out;
  for (const auto& item : *value) {
    auto entry = item_entry(build, "items", item);
    if (!entry) return entry.take_error();
    // A menu inside itself would never end.
    if (entry->get() == &target || (*entry)->contains(&target)) return make_error(bridge::texts::menu_error(bridge::texts::kMenuHoldsItself));
    // A Menu is the root of a bar or pop-up; items that open a further list have to be submenus.
    if ((*entry)->kind == Kind::Menu) return kUnexpectedKind;
    out.push_back(std::move(entry).value());
  }
  return out;
}

// --- Commands ----------------------------------------------------------------------------

Result<JsonValue> new_entry(const bridge::Invoke& invoke) {
  auto kind = kind_arg(invoke);
  if (!kind) return kind.take_error();
  auto options = invoke.optional_arg("options");
  if (options && !options->is_object())
    return invoke.invalid_arg("options", bridge::texts::invalid_type(bridge::json_type_name(*options), "a map"));
  auto handler = invoke.optional_arg("handler");
  Build build{invoke};
  auto e = std::make_shared<MenuEntry>();
  Members m(invoke, "options", options ? &*options : nullptr);
  // The call states the kind, so shape_of plays no part for the entry itself, though it does for
  // the items inside its options.
  if (auto r = read_fields(build, m, *kind, *e, handler ? &*handler : nullptr); !r) return r.take_error();
  build.fresh.push_back(e);
  // The answer needs the rid that is given out here.
  build.commit();
  return rid_and_id(*e);
}

// Shared by append, prepend and insert. The place is the fixed position if there is one (0 for
// prepend) and otherwise the end of the list; with read_position the page's number replaces it, so
// in a list of two items 9 becomes 2.
Result<JsonValue> insert_items(const bridge::Invoke& invoke, std::optional<std::size_t> fixed_position, bool read_position) {
  auto target = target_arg(invoke);
  if (!target) return target.take_error();
  if (!holds_items((*target)->kind)) return kUnexpectedKind;
  Build build{invoke};
  auto items = items_arg(build, **target);
  if (!items) return items.take_error();
  auto& list = (*target)->items;
  std::size_t position = fixed_position.value_or(list.size());
  if (read_position) {
    auto p = invoke.u32_arg("position");
    if (!p) return p.take_error();
    position = std::min<std::size_t>(*p, list.size());  // past the end appends, as native menus do
  }
  // The position has been read by now, so a bad one refuses the call before any new item enters
  // the table. The refresh below needs the rids that this gives out.
  build.commit();
  // The items go in as one block and keep their order: [C, D] at position 1 of [A, B] gives [A, C,
  // D, B].
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), items->begin(), items->end());
  refresh_window_menus(invoke.app);
  return JsonValue(nullptr);
}

Result<JsonValue> remove(const bridge::Invoke& invoke) {
  auto target = target_arg(invoke);
  if (!target) return target.take_error();
  if (!holds_items((*target)->kind)) return kUnexpectedKind;
  auto value = invoke.arg("item");
  if (!value) return value.take_error();
  auto item = reference(invoke, "item", *value);
  if (!item) return item.take_error();
  auto& list = (*target)->items;
  // Compares pointers, so the same object is meant and not one with an equal id. If it is listed
  // twice, the first place is cleared; lists inside submenus are not searched.
  auto it = std::find(list.begin(), list.end(), *item);
  if (it == list.end()) return make_error(bridge::texts::menu_error(bridge::texts::kItemNotInMenu));
  // The item leaves this list but not the resource table, so the page can insert it again by its
  // rid.
  list.erase(it);
  refresh_window_menus(invoke.app);
  return JsonValue(nullptr);
}

Result<JsonValue> remove_at(const bridge::Invoke& invoke) {
  auto target = target_arg(invoke);
  if (!target) return target.take_error();
  if (!holds_items((*target)->kind)) return kUnexpectedKind;
  auto position = invoke.u32_arg("position");
  if (!position) return position.take_error();
  auto& list = (*target)->items;
  // The first position past the end is already out: with two items, position 2 answers null and
  // changes nothing. This is no error, unlike remove with an item that is not in the list.
  if (*position >= list.size()) return JsonValue(nullptr);
  // A shared pointer of its own keeps the entry alive past the erase, since the answer is made
  // from it.
  auto removed = list[*position];
  list.erase(list.begin() + *position);
  refresh_window_menus(invoke.app);
  return rid_id_kind(*removed);
}

// Lists one level as [rid, id, kind] triples, including predefined items that are not shown. The
// children of a submenu take a call of their own.
Result<JsonValue> items(const bridge::Invoke& invoke) {
  auto target = target_arg(invoke);
  if (!target) return target.take_error();
  if (!holds_items((*target)->kind)) return kUnexpectedKind;
  JsonValue out = JsonValue::array();
  for (const auto& item : (*target)->items) out.push_back(rid_id_kind(*item));
  return out;
}

// Goes depth first in list order and compares an item before its children. When ids repeat, the
// first in that order wins. The menu's own id is not compared.
const MenuEntry* find_by_id(const MenuEntry& menu, const std::string& id) {
  for (const auto& item : menu.items) {
    if (item->id == id) return item.get();
    if (const MenuEntry* found = find_by_id(*item, id)) return found;
  }
  return nullptr;
}

Result<JsonValue> get(const bridge::Invoke& invoke) {
  auto target = target_arg(invoke);
  if (!target) return target.take_error();
  if (!holds_items((*target)->kind)) return kUnexpectedKind;
  auto id = invoke.string_arg("id");
  if (!id) return id.take_error();
  // A plain pointer will do, because the target holds the tree while the answer is made. No match
  // answers null, not an error.
  const MenuEntry* found = find_by_id(**target, *id);
  return found ? rid_id_kind(*found) : JsonValue(nullptr);
}

// Without "window" the calling window is meant. A window with no native side counts as not found,
// so callers use native() on the result without testing it again.
Result<std::shared_ptr<Window>> window_arg(const bridge::Invoke& invoke) {
  auto label = invoke.optional_arg("window");
  if (label && !label->is_string())
    return invoke.invalid_arg("window", bridge::texts::invalid_type(bridge::json_type_name(*label), "a string"));
  auto window = invoke.app.get_window(label ? label->get<std::string>() : invoke.window_label);
  if (!window || !window->native()) return make_error(std::string(bridge::texts::kWindowNotFound));
  return window;
}

// "at": {"x", "y"} in logical pixels, or that object under "Logical" or "Physical".
Result<std::optional<platform::MenuPosition>> position_arg(const bridge::Invoke& invoke) {
  auto at = invoke.optional_arg("at");
  // An empty optional means that the page named no place; popup hands it on to the native side as
  // it is.
  if (!at) return std::optional<platform::MenuPosition>();
  const JsonValue* point = &*at;
  if (at->is_object() && at->size() == 1 && (at->contains("Logical") || at->contains("Physical")))
    point = &at->begin().value();
  if (!point->is_object() || !point->contains("x") || !point->contains("y") || !(*point)["x"].is_number() ||
      !(*point)["y"].is_number())
    return invoke.invalid_arg("at", "expected a position with numbers `x` and `y`");
  return std::optional<platform::MenuPosition>(platform::MenuPosition{(*point)["x"].get<double>(), (*point)["y"].get<double>()});
}

// A pop-up is not entered in MenuState, so it shows the items as they were when it opened and
// refresh_window_menus leaves it alone. Clicks carry the label of the window it opened on, and
// predefined actions are run there.
Result<JsonValue> popup(const bridge::Invoke& invoke) {
  auto target = target_arg(invoke);
  if (!target) return target.take_error();
  if (!holds_items((*target)->kind)) return kUnexpectedKind;
  auto window = window_arg(invoke);
  if (!window) return window.take_error();
  auto at = position_arg(invoke);
  if (!at) return at.take_error();
  std::vector<MenuNode> nodes;
  TokenMap tokens;
  for (const auto& item : (*target)->items) describe(item, nodes, tokens);
  if (auto r = (*window)->native()->popup_menu(nodes, *at, on_activate(invoke.app, (*window)->label(), std::move(tokens))); !r)
    return make_error(bridge::texts::menu_error(r.error().message));
  return JsonValue(nullptr);
}

// Writes the menu as the JSON a page could have sent and reads it with read_fields, so ids, texts
// and defaults follow the same rules as in a page's own menus. The menu is made but not shown: the
// page has to set it with another command.
Result<JsonValue> create_default(const bridge::Invoke& invoke) {
  const JsonValue about = {{"item", "About"}};
  auto predefined = [](const char* name) { return JsonValue{{"item", name}}; };
  const JsonValue menu_items = JsonValue::array({
      {{"text", "File"}, {"items", {predefined("CloseWindow"), predefined("Quit")}}},
      {{"text", "Edit"},
       {"items", {predefined("Undo"), predefined("Redo"), predefined("Separator"), predefined("Cut"), predefined("Copy"),
                  predefined("Paste"), predefined("Separator"), predefined("SelectAll")}}},
      {{"text", "View"}, {"items", {predefined("Fullscreen")}}},
      {{"text", "Window"}, {"items", {predefined("Minimize"), predefined("Maximize"), predefined("Separator"), predefined("CloseWindow")}}},
      {{"text", "Help"}, {"items", {about}}},
  });
  const JsonValue options = {{"items", menu_items}};
  Build build{invoke};
  auto e = std::make_shared<MenuEntry>();
  Members m(invoke, "options", &options);
  if (auto r = read_fields(build, m, Kind::Menu, *e, nullptr); !r) return r.take_error();
  build.fresh.push_back(e);
  build.commit();
  return rid_and_id(*e);
}

// For the commands that take no "kind" argument because they work on a Menu alone; the rid of a
// submenu gets the invalid-id error.
Result<std::shared_ptr<MenuEntry>> menu_arg(const bridge::Invoke& invoke) {
  auto rid = invoke.u32_arg("rid");
  if (!rid) return rid.take_error();
  return lookup(invoke, *rid, Kind::Menu);
}

JsonValue previous_answer(const std::shared_ptr<MenuEntry>& previous) {
  return previous ? rid_and_id(*previous) : JsonValue(nullptr);
}

Result<JsonValue> set_as_window_menu(const bridge::Invoke& invoke) {
  auto menu = menu_arg(invoke);
  if (!menu) return menu.take_error();
  auto window = window_arg(invoke);
  if (!window) return window.take_error();
  // Shown first and entered in the map once that has worked, so a failure leaves the record at the
  // old menu. The lock is taken after the native call.
  if (auto r = show_as_window_menu(invoke.app, (*window)->label(), *menu); !r) return make_error(bridge::texts::menu_error(r.error().message));
  auto& state = menu_state(invoke.app);
  std::lock_guard lock(state.lock);
  // For a window without a menu this makes a null slot, and the exchange then yields null, which
  // is answered as JSON null.
  auto& slot = state.window_menus[(*window)->label()];
  return previous_answer(std::exchange(slot, *menu));
}

// There is no application-wide menu on this platform: the application's menu becomes the
// menu bar of each of its windows.
Result<JsonValue> set_as_app_menu(const bridge::Invoke& invoke) {
  auto menu = menu_arg(invoke);
  if (!menu) return menu.take_error();
  // The calling window comes first and is skipped in the loop below, so the loop does not add its
  // label again. Configured windows that are not open are left out.
  std::vector<std::string> labels{invoke.window_label};
  for (const auto& settings : invoke.app.config().app.windows)
    if (settings.label != invoke.window_label && invoke.app.get_window(settings.label)) labels.push_back(settings.label);
  auto& state = menu_state(invoke.app);
  std::shared_ptr<MenuEntry> previous;
  {
    std::lock_guard lock(state.lock);
    // The answer is the application menu set before, not the menus that the windows were showing.
    previous = std::exchange(state.app_menu, *menu);
    for (const auto& label : labels) state.window_menus[label] = *menu;
  }
  // Stands after the block because refresh_window_menus takes the same lock.
  refresh_window_menus(invoke.app);
  return previous_answer(previous);
}

// Checks that a rid was given, without looking it up, and changes nothing. Both nsapp rows use it,
// so pages can call those commands here and get null.
Result<JsonValue> read_rid_only(const bridge::Invoke& invoke) {
  auto rid = invoke.u32_arg("rid");
  if (!rid) return rid.take_error();
  return JsonValue(nullptr);
}

// A command on one entry whose kind must pass `allowed`.
template <bool (*Allowed)(Kind), class Work>
Result<JsonValue> on_entry(const bridge::Invoke& invoke, Work work) {
  // The test is a template argument, so a command names it where it calls. The target stays held
  // here while the work runs on a plain reference to the entry.
  auto target = target_arg(invoke);
  if (!target) return target.take_error();
  if (!Allowed((*target)->kind)) return kUnexpectedKind;
  return work(**target);
}

Result<JsonValue> text(const bridge::Invoke& invoke) {
  return on_entry<has_text>(invoke, [](MenuEntry& e) -> Result<JsonValue> { return JsonValue(e.text); });
}

Result<JsonValue> set_text(const bridge::Invoke& invoke) {
  return on_entry<has_text>(invoke, [&](MenuEntry& e) -> Result<JsonValue> {
    // Read before the entry is touched, so a refused call keeps the old text and redraws nothing.
    auto text = invoke.string_arg("text");
    if (!text) return text.take_error();
    e.text = *text;
    refresh_window_menus(invoke.app);
    return JsonValue(nullptr);
  });
}

Result<JsonValue> is_enabled(const bridge::Invoke& invoke) {
  return on_entry<has_enabled>(invoke, [](MenuEntry& e) -> Result<JsonValue> { return JsonValue(e.enabled); });
}

// Strict about the type: 1 and "true" are refused.
Result<bool> bool_arg(const bridge::Invoke& invoke, std::string_view name) {
  auto value = invoke.arg(name);
  if (!value) return value.take_error();
  if (!value->is_boolean()) return invoke.invalid_arg(name, bridge::texts::invalid_type(bridge::json_type_name(*value), "a boolean"));
  return value->get<bool>();
}

Result<JsonValue> set_enabled(const bridge::Invoke& invoke) {
  return on_entry<has_enabled>(invoke, [&](MenuEntry& e) -> Result<JsonValue> {
    auto enabled = bool_arg(invoke, "enabled");
    if (!enabled) return enabled.take_error();
    e.enabled = *enabled;
    refresh_window_menus(invoke.app);
    return JsonValue(nullptr);
  });
}

Result<JsonValue> set_accelerator(const bridge::Invoke& invoke) {
  return on_entry<has_accelerator>(invoke, [&](MenuEntry& e) -> Result<JsonValue> {
    // Leaving the argument out clears the accelerator; an unreadable one is refused and the old
    // one stays.
    auto value = invoke.optional_arg("accelerator");
    if (value && !value->is_string())
      return invoke.invalid_arg("accelerator", bridge::texts::invalid_type(bridge::json_type_name(*value), "a string"));
    auto accelerator = accelerator_of(value ? std::optional<std::string>(value->get<std::string>()) : std::nullopt);
    if (!accelerator) return accelerator.take_error();
    e.accelerator = *accelerator;
    refresh_window_menus(invoke.app);
    return JsonValue(nullptr);
  });
}

// The kind is fixed, so the commands for check items need no "kind" argument, and any other kind
// gets the invalid-id error.
Result<std::shared_ptr<MenuEntry>> check_arg(const bridge::Invoke& invoke) {
  auto rid = invoke.u32_arg("rid");
  if (!rid) return rid.take_error();
  return lookup(invoke, *rid, Kind::Check);
}

Result<JsonValue> is_checked(const bridge::Invoke& invoke) {
  auto e = check_arg(invoke);
  if (!e) return e.take_error();
  return JsonValue((*e)->checked);
}

// Sets the state the page names and does not flip it, as a click does in activated. The item's
// handler is not called for it.
Result<JsonValue> set_checked(const bridge::Invoke& invoke) {
  auto e = check_arg(invoke);
  if (!e) return e.take_error();
  auto checked = bool_arg(invoke, "checked");
  if (!checked) return checked.take_error();
  (*e)->checked = *checked;
  refresh_window_menus(invoke.app);
  return JsonValue(nullptr);
}

// The same kinds for which read_fields reads an icon; change the two together, or an item could be
// made with an icon that cannot be replaced later.
bool has_icon(Kind k) { return k == Kind::Icon || k == Kind::Submenu; }

Result<JsonValue> set_icon(const bridge::Invoke& invoke) {
  return on_entry<has_icon>(invoke, [&](MenuEntry& e) -> Result<JsonValue> {
    // Leaving the icon out removes the present one, since icon_of gives an empty optional for a
    // null pointer.
    auto value = invoke.optional_arg("icon");
    auto icon = icon_of(invoke, value ? &*value : nullptr);
    if (!icon) return icon.take_error();
    e.icon = std::move(icon).value();
    refresh_window_menus(invoke.app);
    return JsonValue(nullptr);
  });
}

// With neither a fixed nor a read position, insert_items falls back to the end of the list.
Result<JsonValue> append(const bridge::Invoke& invoke) { return insert_items(invoke, std::nullopt, false); }
Result<JsonValue> prepend(const bridge::Invoke& invoke) { return insert_items(invoke, 0, false); }
Result<JsonValue> insert(const bridge::Invoke& invoke) { return insert_items(invoke, std::nullopt, true); }

// answer_with wraps functions that return a Result, so each of these commands is answered before
// its row returns. The dispatch takes the first row that matches, so a name must stand here once.
constexpr CommandEntry kMenuCommands[] = {
    {"append", answer_with<append>},
    {"create_default", answer_with<create_default>},
    {"get", answer_with<get>},
    {"insert", answer_with<insert>},
    {"is_checked", answer_with<is_checked>},
    {"is_enabled", answer_with<is_enabled>},
    {"items", answer_with<items>},
    {"new", answer_with<new_entry>},
    {"popup", answer_with<popup>},
    {"prepend", answer_with<prepend>},
    {"remove", answer_with<remove>},
    {"remove_at", answer_with<remove_at>},
    {"set_accelerator", answer_with<set_accelerator>},
    {"set_as_app_menu", answer_with<set_as_app_menu>},
    {"set_as_help_menu_for_nsapp", answer_with<read_rid_only>},
    {"set_as_window_menu", answer_with<set_as_window_menu>},
    {"set_as_windows_menu_for_nsapp", answer_with<read_rid_only>},
    {"set_checked", answer_with<set_checked>},
    {"set_enabled", answer_with<set_enabled>},
    {"set_icon", answer_with<set_icon>},
    {"set_text", answer_with<set_text>},
    {"text", answer_with<text>},
};

}  // namespace

std::span<const CommandEntry> menu_commands() { return kMenuCommands; }


}  // namespace harbor::modules
