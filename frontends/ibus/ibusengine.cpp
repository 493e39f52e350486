// SPDX-License-Identifier: MIT
#include "ibusengine.h"

#include <memory>

#include "enginelog.h"
#include "engineopen.h"
#include "keyhandler.h"

namespace {

// The one key handling of the process: the library holds one composition,
// which the engine instances of all input contexts share; focus moving away
// drops it.
std::unique_ptr<KeyHandler> &handler() {
  static std::unique_ptr<KeyHandler> instance;
  return instance;
}

Key translate(guint keyval, guint modifiers) {
  Key key;
  key.release = (modifiers & IBUS_RELEASE_MASK) != 0;
  key.ctrl_alt_super =
      (modifiers & (IBUS_CONTROL_MASK | IBUS_MOD1_MASK | IBUS_SUPER_MASK | IBUS_MOD4_MASK)) != 0;
  key.ctrl = (modifiers & IBUS_CONTROL_MASK) != 0;
  switch (keyval) {
    case IBUS_KEY_space:
      key.kind = KeyKind::Space;
      break;
    case IBUS_KEY_Return:
    case IBUS_KEY_KP_Enter:
      key.kind = KeyKind::Enter;
      break;
    case IBUS_KEY_Escape:
      key.kind = KeyKind::Escape;
      break;
    case IBUS_KEY_BackSpace:
      key.kind = KeyKind::Backspace;
      break;
    case IBUS_KEY_Page_Up:
      key.kind = KeyKind::PageUp;
      break;
    case IBUS_KEY_Page_Down:
      key.kind = KeyKind::PageDown;
      break;
    case IBUS_KEY_Left:
      key.kind = KeyKind::Left;
      break;
    case IBUS_KEY_Right:
      key.kind = KeyKind::Right;
      break;
    case IBUS_KEY_Up:
      key.kind = KeyKind::Up;
      break;
    case IBUS_KEY_Down:
      key.kind = KeyKind::Down;
      break;
    case IBUS_KEY_Shift_L:
    case IBUS_KEY_Shift_R:
      key.kind = KeyKind::Shift;
      break;
    default:
      // Keysyms of printable ASCII are the characters' codes.
      if (keyval > IBUS_KEY_space && keyval <= IBUS_KEY_asciitilde) {
        key.kind = KeyKind::Character;
        key.ch = static_cast<char>(keyval);
      }
  }
  return key;
}

IBusText *ibus_text(const QString &text) {
  return ibus_text_new_from_string(text.toUtf8().constData());
}

void show(IBusEngine *engine) {
  KeyHandler &keys = *handler();
  const QString error = keys.take_error();
  if (!error.isEmpty())
    log_line(QStringLiteral("morvane: ") + error);
  const QString commit = keys.take_commit();
  if (!commit.isEmpty())
    ibus_engine_commit_text(engine, ibus_text(commit));

  const PanelView &view = keys.view();
  if (view.preedit.isEmpty()) {
    ibus_engine_hide_preedit_text(engine);
  } else {
    IBusText *preedit = ibus_text(view.preedit);
    const guint length = ibus_text_get_length(preedit);
    ibus_text_append_attribute(preedit, IBUS_ATTR_TYPE_UNDERLINE, IBUS_ATTR_UNDERLINE_SINGLE, 0,
                               length);
    ibus_engine_update_preedit_text(engine, preedit, length, TRUE);
  }
  if (view.candidates.isEmpty()) {
    ibus_engine_hide_lookup_table(engine);
    return;
  }
  // The table holds the page shown; the key handling keeps the paging.
  IBusLookupTable *table = ibus_lookup_table_new(view.candidates.size(), 0, TRUE, FALSE);
  for (int slot = 0; slot < view.candidates.size(); ++slot) {
    ibus_lookup_table_append_candidate(table, ibus_text(view.candidates[slot]));
    ibus_lookup_table_set_label(table, slot, ibus_text(candidate_label(slot) + QLatin1Char('.')));
  }
  ibus_engine_update_lookup_table(engine, table, TRUE);
}

}  // namespace

struct MorvaneIBusEngine {
  IBusEngine parent;
};

struct MorvaneIBusEngineClass {
  IBusEngineClass parent;
};

G_DEFINE_TYPE(MorvaneIBusEngine, morvane_ibus_engine, IBUS_TYPE_ENGINE)

namespace {

gboolean process_key_event(IBusEngine *engine, guint keyval, guint, guint modifiers) {
  if (!handler())
    return FALSE;
  const int revision = handler()->revision();
  const bool taken = handler()->process(translate(keyval, modifiers));
  if (handler()->revision() != revision)
    show(engine);
  return taken ? TRUE : FALSE;
}

void drop_composition(IBusEngine *engine) {
  if (!handler())
    return;
  handler()->reset();
  show(engine);
}

void candidate_clicked(IBusEngine *engine, guint index, guint, guint) {
  if (!handler())
    return;
  handler()->select(static_cast<int>(index));
  show(engine);
}

void turn_page(IBusEngine *engine, int delta) {
  if (!handler())
    return;
  handler()->turn_page(delta);
  show(engine);
}

void page_up(IBusEngine *engine) {
  turn_page(engine, -1);
}
void page_down(IBusEngine *engine) {
  turn_page(engine, 1);
}

}  // namespace

static void morvane_ibus_engine_init(MorvaneIBusEngine *) {}

static void morvane_ibus_engine_class_init(MorvaneIBusEngineClass *klass) {
  IBusEngineClass *engine = IBUS_ENGINE_CLASS(klass);
  engine->process_key_event = process_key_event;
  engine->focus_out = drop_composition;
  engine->reset = drop_composition;
  engine->disable = drop_composition;
  engine->candidate_clicked = candidate_clicked;
  engine->page_up = page_up;
  engine->page_down = page_down;
  engine->cursor_up = page_up;
  engine->cursor_down = page_down;
}

bool start_morvane_engines(const FrontendSettings &settings, const QString &dict_from_binary) {
  QString error;
  QString warning;
  if (!open_morvane(settings, dict_from_binary, &error, &warning)) {
    log_line(QStringLiteral("morvane: the engine could not be opened, keys pass through: ") +
             error);
    return false;
  }
  if (!warning.isEmpty())
    log_line(QStringLiteral("morvane: ") + warning);
  handler() = std::make_unique<KeyHandler>(settings);
  return true;
}

void stop_morvane_engines() {
  if (!handler())
    return;
  handler().reset();
  close_morvane();
}
