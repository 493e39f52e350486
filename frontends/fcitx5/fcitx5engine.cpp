// SPDX-License-Identifier: MIT
#include "fcitx5engine.h"

#include <fcitx-config/iniparser.h>
#include <fcitx-utils/key.h>
#include <fcitx-utils/log.h>
#include <fcitx/addonmanager.h>
#include <fcitx/candidatelist.h>
#include <fcitx/inputcontext.h>
#include <fcitx/inputpanel.h>
#include <fcitx/userinterface.h>

#include <utility>

#include "engineopen.h"

namespace {

const char kConfigFile[] = "conf/morvane.conf";

std::string utf8(const QString &text) {
  return text.toStdString();
}

Key translate(const fcitx::KeyEvent &event) {
  const fcitx::Key key = event.key();
  Key out;
  out.release = event.isRelease();
  out.ctrl_alt_super = key.states().testAny(
      fcitx::KeyStates{fcitx::KeyState::Ctrl, fcitx::KeyState::Alt, fcitx::KeyState::Super});
  out.ctrl = key.states().test(fcitx::KeyState::Ctrl);
  switch (key.sym()) {
    case FcitxKey_space:
      out.kind = KeyKind::Space;
      break;
    case FcitxKey_Return:
    case FcitxKey_KP_Enter:
      out.kind = KeyKind::Enter;
      break;
    case FcitxKey_Escape:
      out.kind = KeyKind::Escape;
      break;
    case FcitxKey_BackSpace:
      out.kind = KeyKind::Backspace;
      break;
    case FcitxKey_Page_Up:
      out.kind = KeyKind::PageUp;
      break;
    case FcitxKey_Page_Down:
      out.kind = KeyKind::PageDown;
      break;
    case FcitxKey_Left:
      out.kind = KeyKind::Left;
      break;
    case FcitxKey_Right:
      out.kind = KeyKind::Right;
      break;
    case FcitxKey_Up:
      out.kind = KeyKind::Up;
      break;
    case FcitxKey_Down:
      out.kind = KeyKind::Down;
      break;
    case FcitxKey_Shift_L:
    case FcitxKey_Shift_R:
      out.kind = KeyKind::Shift;
      break;
    default:
      // Keysyms of printable ASCII are the characters' codes.
      if (key.sym() > FcitxKey_space && key.sym() <= FcitxKey_asciitilde) {
        out.kind = KeyKind::Character;
        out.ch = static_cast<char>(key.sym());
      }
  }
  return out;
}

// One candidate of the page shown; choosing it with the mouse picks its slot.
class PageCandidate : public fcitx::CandidateWord {
 public:
  PageCandidate(MorvaneFcitxEngine *engine, int slot, const QString &text)
      : fcitx::CandidateWord(fcitx::Text(utf8(text))), engine_(engine), slot_(slot) {}
  void select(fcitx::InputContext *ic) const override { engine_->select(ic, slot_); }

 private:
  MorvaneFcitxEngine *engine_;
  int slot_;
};

// The page of candidates the shared key handling shows; the panel's page
// buttons turn it through the handling too.
class PageList : public fcitx::CandidateList, public fcitx::PageableCandidateList {
 public:
  PageList(MorvaneFcitxEngine *engine, fcitx::InputContext *ic, const PanelView &view)
      : engine_(engine), ic_(ic), has_prev_(view.has_prev), has_next_(view.has_next) {
    setPageable(this);
    for (int slot = 0; slot < view.candidates.size(); ++slot) {
      words_.push_back(std::make_unique<PageCandidate>(engine, slot, view.candidates[slot]));
      labels_.emplace_back(utf8(candidate_label(slot) + QStringLiteral(". ")));
    }
  }

  const fcitx::Text &label(int idx) const override { return labels_.at(idx); }
  const fcitx::CandidateWord &candidate(int idx) const override { return *words_.at(idx); }
  int size() const override { return static_cast<int>(words_.size()); }
  int cursorIndex() const override { return 0; }
  fcitx::CandidateLayoutHint layoutHint() const override {
    return fcitx::CandidateLayoutHint::Horizontal;
  }

  bool hasPrev() const override { return has_prev_; }
  bool hasNext() const override { return has_next_; }
  void prev() override { engine_->turn_page(ic_, -1); }
  void next() override { engine_->turn_page(ic_, 1); }
  bool usedNextBefore() const override { return true; }

 private:
  MorvaneFcitxEngine *engine_;
  fcitx::InputContext *ic_;
  bool has_prev_;
  bool has_next_;
  std::vector<std::unique_ptr<PageCandidate>> words_;
  std::vector<fcitx::Text> labels_;
};

}  // namespace

FrontendSettings to_frontend_settings(const MorvaneFcitxConfig &config) {
  FrontendSettings settings;
  settings.page_size = *config.pageSize;
  settings.prediction = *config.prediction;
  settings.punctuation = *config.punctuation;
  settings.user_dict = QString::fromStdString(*config.userDict);
  settings.system_dict = QString::fromStdString(*config.systemDict);
  settings.fuzzy = listed_names(QString::fromStdString(*config.fuzzyPairs));
  settings.corrections = listed_names(QString::fromStdString(*config.corrections));
  return settings;
}

MorvaneFcitxEngine::MorvaneFcitxEngine(fcitx::Instance *instance) : instance_(instance) {
  reloadConfig();
}

MorvaneFcitxEngine::~MorvaneFcitxEngine() {
  close_engine();
}

void MorvaneFcitxEngine::open_engine() {
  const FrontendSettings settings = to_frontend_settings(config_);
  QString error;
  QString warning;
  if (!open_morvane(settings, QStringLiteral(MORVANE_FCITX5_DICT_FROM_ADDON), &error, &warning)) {
    FCITX_ERROR() << "morvane: the engine could not be opened, keys pass through: " << utf8(error);
    return;
  }
  if (!warning.isEmpty())
    FCITX_WARN() << "morvane: " << utf8(warning);
  engine_open_ = true;
  handler_ = std::make_unique<KeyHandler>(settings);
}

void MorvaneFcitxEngine::close_engine() {
  handler_.reset();
  if (engine_open_)
    close_morvane();
  engine_open_ = false;
}

void MorvaneFcitxEngine::reloadConfig() {
  fcitx::readAsIni(config_, kConfigFile);
  close_engine();
  open_engine();
}

void MorvaneFcitxEngine::setConfig(const fcitx::RawConfig &raw) {
  config_.load(raw, true);
  fcitx::safeSaveAsIni(config_, kConfigFile);
  close_engine();
  open_engine();
}

void MorvaneFcitxEngine::keyEvent(const fcitx::InputMethodEntry &, fcitx::KeyEvent &event) {
  if (!handler_)
    return;
  const int revision = handler_->revision();
  const bool chinese = handler_->chinese_mode();
  const bool taken = handler_->process(translate(event));
  if (handler_->revision() != revision)
    show(event.inputContext());
  // Shift alone switched between Chinese and Latin: say so, as fcitx5 does
  // for a switch of input method (the sub mode reads 中 or A).
  if (handler_->chinese_mode() != chinese)
    instance_->showInputMethodInformation(event.inputContext());
  if (taken)
    event.filterAndAccept();
}

void MorvaneFcitxEngine::select(fcitx::InputContext *ic, int slot) {
  if (!handler_)
    return;
  handler_->select(slot);
  show(ic);
}

void MorvaneFcitxEngine::turn_page(fcitx::InputContext *ic, int delta) {
  if (!handler_)
    return;
  handler_->turn_page(delta);
  show(ic);
}

void MorvaneFcitxEngine::activate(const fcitx::InputMethodEntry &, fcitx::InputContextEvent &) {}

void MorvaneFcitxEngine::deactivate(const fcitx::InputMethodEntry &entry,
                                    fcitx::InputContextEvent &event) {
  reset(entry, event);
}

void MorvaneFcitxEngine::reset(const fcitx::InputMethodEntry &, fcitx::InputContextEvent &event) {
  if (!handler_)
    return;
  handler_->reset();
  show(event.inputContext());
}

std::string MorvaneFcitxEngine::subMode(const fcitx::InputMethodEntry &, fcitx::InputContext &) {
  if (!handler_)
    return "off";
  return handler_->chinese_mode() ? "中" : "A";
}

void MorvaneFcitxEngine::log_errors() {
  const QString error = handler_->take_error();
  if (!error.isEmpty())
    FCITX_WARN() << "morvane: " << utf8(error);
}

void MorvaneFcitxEngine::show(fcitx::InputContext *ic) {
  log_errors();
  const QString commit = handler_->take_commit();
  if (!commit.isEmpty())
    ic->commitString(utf8(commit));

  const PanelView &view = handler_->view();
  fcitx::InputPanel &panel = ic->inputPanel();
  panel.reset();
  if (!view.preedit.isEmpty()) {
    fcitx::Text preedit(utf8(view.preedit), fcitx::TextFormatFlag::Underline);
    preedit.setCursor(static_cast<int>(preedit.textLength()));
    if (ic->capabilityFlags().test(fcitx::CapabilityFlag::Preedit))
      panel.setClientPreedit(preedit);
    else
      panel.setPreedit(preedit);
  }
  if (!view.candidates.isEmpty())
    panel.setCandidateList(std::make_unique<PageList>(this, ic, view));
  ic->updatePreedit();
  ic->updateUserInterface(fcitx::UserInterfaceComponent::InputPanel);
}

fcitx::AddonInstance *MorvaneFcitxEngineFactory::create(fcitx::AddonManager *manager) {
  return new MorvaneFcitxEngine(manager->instance());
}

FCITX_ADDON_FACTORY(MorvaneFcitxEngineFactory);
