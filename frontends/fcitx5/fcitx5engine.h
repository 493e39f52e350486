// SPDX-License-Identifier: MIT
// The fcitx5 input method "morvane": translates fcitx5's key events into the
// shared key handling and shows its panel through fcitx5's input panel.
#pragma once

#include <fcitx/addonfactory.h>
#include <fcitx/addoninstance.h>
#include <fcitx/inputmethodengine.h>
#include <fcitx/instance.h>

#include <memory>
#include <string>

#include "fcitx5config.h"
#include "keyhandler.h"

class MorvaneFcitxEngine : public fcitx::InputMethodEngineV2 {
 public:
  explicit MorvaneFcitxEngine(fcitx::Instance *instance);
  ~MorvaneFcitxEngine() override;

  void keyEvent(const fcitx::InputMethodEntry &entry, fcitx::KeyEvent &event) override;
  void activate(const fcitx::InputMethodEntry &entry, fcitx::InputContextEvent &event) override;
  void deactivate(const fcitx::InputMethodEntry &entry, fcitx::InputContextEvent &event) override;
  void reset(const fcitx::InputMethodEntry &entry, fcitx::InputContextEvent &event) override;
  std::string subMode(const fcitx::InputMethodEntry &entry, fcitx::InputContext &ic) override;

  const fcitx::Configuration *getConfig() const override { return &config_; }
  void setConfig(const fcitx::RawConfig &raw) override;
  void reloadConfig() override;

  // A candidate of the panel was chosen with the mouse.
  void select(fcitx::InputContext *ic, int slot);
  void turn_page(fcitx::InputContext *ic, int delta);

 private:
  void open_engine();
  void close_engine();
  void show(fcitx::InputContext *ic);
  void log_errors();

  fcitx::Instance *instance_;
  MorvaneFcitxConfig config_;
  std::unique_ptr<KeyHandler> handler_;  // null while the engine could not be opened
  bool engine_open_ = false;
};

class MorvaneFcitxEngineFactory : public fcitx::AddonFactory {
 public:
  fcitx::AddonInstance *create(fcitx::AddonManager *manager) override;
};
