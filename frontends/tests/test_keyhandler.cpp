// SPDX-License-Identifier: MIT
// The shared key handling over the library and the bundled dictionary: what
// each key commits and shows, checked against the library's own search.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <vector>

#include "engineopen.h"
#include "keyhandler.h"
#include "testpaths.h"

namespace {

constexpr int kPageSize = 9;

QStringList library_page(const QString &letters, int page = 0) {
  Morvane::SearchInArg in;
  in.imeType = 1;
  in.pageCandsSize = kPageSize;
  in.pageIndex = page;
  in.spelling = letters;
  Morvane::SearchOutArg out;
  Morvane::Error err;
  EXPECT_TRUE(Morvane::SearchByPinyin(in, out, err)) << err.getMsg().toStdString();
  return out.candidates;
}

class KeyHandlerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    user_dir_ = new QTemporaryDir();
    FrontendSettings settings;
    settings.system_dict = QStringLiteral(MORVANE_BUNDLED_SYSTEM_DICT);
    settings.user_dict = user_dir_->filePath(QStringLiteral("user.dict"));
    QString warning;
    opened_ = open_morvane(settings, QString(), &open_error_, &warning);
  }
  static void TearDownTestSuite() {
    close_morvane();
    delete user_dir_;
  }
  void SetUp() override {
    ASSERT_TRUE(opened_) << open_error_.toStdString();
    settings_.page_size = kPageSize;
  }

  // Presses (and releases) the characters; true when every press was taken.
  static bool type(KeyHandler &handler, const char *text) {
    bool taken = true;
    for (const char *ch = text; *ch != '\0'; ++ch)
      taken = handler.process(Key::character(*ch)) && taken;
    return taken;
  }

  static inline QTemporaryDir *user_dir_ = nullptr;
  static inline bool opened_ = false;
  static inline QString open_error_;
  FrontendSettings settings_;
};

TEST_F(KeyHandlerTest, KeysThatEndTheComposition) {
  const QString best = library_page(QStringLiteral("nihao")).value(0);
  struct Case {
    Key key;
    QString committed;
  };
  const std::vector<Case> cases = {
      {Key::press(KeyKind::Space), best},
      {Key::press(KeyKind::Enter), QStringLiteral("nihao")},
      {Key::press(KeyKind::Escape), QString()},
      {Key::character('.'), best + QStringLiteral("。")},
      {Key::character(','), best + QStringLiteral("，")},
  };
  for (const Case &c : cases) {
    settings_.prediction = false;
    KeyHandler handler(settings_);
    ASSERT_TRUE(type(handler, "nihao"));
    EXPECT_EQ(handler.view().preedit, QStringLiteral("ni'hao"));
    EXPECT_EQ(handler.view().candidates, library_page(QStringLiteral("nihao")));
    EXPECT_TRUE(handler.process(c.key));
    EXPECT_EQ(handler.take_commit(), c.committed) << static_cast<int>(c.key.kind);
    EXPECT_TRUE(handler.view().empty());
  }
}

TEST_F(KeyHandlerTest, DigitPickKeepsTheOpenLettersAndBackspaceUndoesIt) {
  KeyHandler handler(settings_);
  ASSERT_TRUE(type(handler, "zhongguoren"));
  const int slot = handler.view().candidates.indexOf(QStringLiteral("中"));
  ASSERT_GE(slot, 0);
  const char digit[] = {candidate_label(slot).at(0).toLatin1(), '\0'};
  ASSERT_TRUE(type(handler, digit));
  EXPECT_EQ(handler.take_commit(), QString());
  EXPECT_EQ(handler.view().preedit, QStringLiteral("中guo'ren"));
  EXPECT_EQ(handler.view().candidates, library_page(QStringLiteral("guoren")));

  EXPECT_TRUE(handler.process(Key::press(KeyKind::Backspace)));
  EXPECT_EQ(handler.view().preedit, QStringLiteral("zhong'guo'ren"));
  EXPECT_EQ(handler.view().candidates, library_page(QStringLiteral("zhongguoren")));

  // Backspace after a letter removes the letter, not the pick.
  ASSERT_TRUE(type(handler, digit));
  ASSERT_TRUE(type(handler, "x"));
  EXPECT_TRUE(handler.process(Key::press(KeyKind::Backspace)));
  EXPECT_EQ(handler.view().preedit, QStringLiteral("中guo'ren"));
  EXPECT_TRUE(handler.process(Key::press(KeyKind::Space)));
  EXPECT_EQ(handler.take_commit(),
            QStringLiteral("中") + library_page(QStringLiteral("guoren")).value(0));
}

TEST_F(KeyHandlerTest, BackspaceOverTheLastLetterEndsTheComposition) {
  KeyHandler handler(settings_);
  ASSERT_TRUE(type(handler, "ni"));
  EXPECT_TRUE(handler.process(Key::press(KeyKind::Backspace)));
  EXPECT_EQ(handler.view().preedit, QStringLiteral("n"));
  EXPECT_TRUE(handler.process(Key::press(KeyKind::Backspace)));
  EXPECT_TRUE(handler.view().empty());
  // With nothing composed Backspace belongs to the application.
  EXPECT_FALSE(handler.process(Key::press(KeyKind::Backspace)));
  EXPECT_EQ(handler.take_commit(), QString());
}

TEST_F(KeyHandlerTest, PagingKeysTurnThePage) {
  const QStringList first = library_page(QStringLiteral("shi"));
  const QStringList second = library_page(QStringLiteral("shi"), 1);
  ASSERT_NE(first, second);
  struct Case {
    Key forward;
    Key back;
  };
  const std::vector<Case> cases = {
      {Key::character('='), Key::character('-')},
      {Key::press(KeyKind::PageDown), Key::press(KeyKind::PageUp)},
      {Key::press(KeyKind::Right), Key::press(KeyKind::Left)},
      {Key::press(KeyKind::Down), Key::press(KeyKind::Up)},
  };
  for (const Case &c : cases) {
    KeyHandler handler(settings_);
    ASSERT_TRUE(type(handler, "shi"));
    EXPECT_FALSE(handler.view().has_prev);
    EXPECT_TRUE(handler.view().has_next);
    EXPECT_TRUE(handler.process(c.back));  // no page before the first
    EXPECT_EQ(handler.view().candidates, first);
    EXPECT_TRUE(handler.process(c.forward));
    EXPECT_EQ(handler.view().candidates, second);
    EXPECT_TRUE(handler.view().has_prev);
    // A digit picks from the page shown.
    EXPECT_TRUE(type(handler, "2"));
    EXPECT_EQ(handler.take_commit(), second.value(1));
  }
}

TEST_F(KeyHandlerTest, ShiftAloneTogglesLatinAndCommitsTheLettersAsTyped) {
  KeyHandler handler(settings_);
  ASSERT_TRUE(type(handler, "ni"));
  EXPECT_FALSE(handler.process(Key::press(KeyKind::Shift)));
  EXPECT_FALSE(handler.process(Key::release_of(KeyKind::Shift)));
  EXPECT_FALSE(handler.chinese_mode());
  EXPECT_EQ(handler.take_commit(), QStringLiteral("ni"));
  EXPECT_TRUE(handler.view().empty());
  EXPECT_FALSE(type(handler, "abc"));
  EXPECT_FALSE(handler.process(Key::character(',')));

  // Shift held for an uppercase letter does not toggle.
  handler.process(Key::press(KeyKind::Shift));
  EXPECT_FALSE(handler.process(Key::character('A')));
  handler.process(Key::release_of(KeyKind::Shift));
  EXPECT_FALSE(handler.chinese_mode());

  handler.process(Key::press(KeyKind::Shift));
  handler.process(Key::release_of(KeyKind::Shift));
  EXPECT_TRUE(handler.chinese_mode());
  EXPECT_TRUE(type(handler, "ni"));
}

TEST_F(KeyHandlerTest, IdleKeysOutsideAComposition) {
  struct Case {
    bool punctuation;
    char ch;
    bool taken;
    QString committed;
  };
  const std::vector<Case> cases = {
      {true, ',', true, QStringLiteral("，")}, {true, '$', true, QStringLiteral("￥")},
      {true, '^', true, QStringLiteral("……")}, {true, '1', false, QString()},
      {true, 'A', false, QString()},           {true, '~', false, QString()},
      {false, ',', false, QString()},          {false, '.', false, QString()},
  };
  for (const Case &c : cases) {
    settings_.punctuation = c.punctuation;
    KeyHandler handler(settings_);
    EXPECT_EQ(handler.process(Key::character(c.ch)), c.taken) << c.ch;
    EXPECT_EQ(handler.take_commit(), c.committed) << c.ch;
  }
}

TEST_F(KeyHandlerTest, PredictionsFollowACommitUnlessTurnedOff) {
  for (const bool prediction : {true, false}) {
    settings_.prediction = prediction;
    KeyHandler handler(settings_);
    ASSERT_TRUE(type(handler, "nihao"));
    ASSERT_TRUE(handler.process(Key::press(KeyKind::Space)));
    EXPECT_FALSE(handler.take_commit().isEmpty());
    EXPECT_EQ(handler.view().predictions, prediction);
    EXPECT_TRUE(handler.view().preedit.isEmpty());
    if (!prediction) {
      EXPECT_TRUE(handler.view().candidates.isEmpty());
      continue;
    }
    ASSERT_FALSE(handler.view().candidates.isEmpty());
    const QString predicted = handler.view().candidates.value(0);
    EXPECT_TRUE(type(handler, "1"));
    EXPECT_EQ(handler.take_commit(), predicted);
    // A letter ends the predictions and starts a composition.
    EXPECT_TRUE(type(handler, "ma"));
    EXPECT_FALSE(handler.view().predictions);
    EXPECT_EQ(handler.view().preedit, QStringLiteral("ma"));
  }
}

TEST_F(KeyHandlerTest, CtrlPeriodTogglesChinesePunctuation) {
  Key toggle = Key::character('.');
  toggle.ctrl = toggle.ctrl_alt_super = true;
  for (const bool setting : {true, false}) {
    settings_.punctuation = setting;
    KeyHandler handler(settings_);
    EXPECT_EQ(handler.chinese_punctuation(), setting);
    for (const bool on : {setting, !setting, setting}) {
      EXPECT_EQ(handler.process(Key::character(',')), on) << setting;
      EXPECT_EQ(handler.take_commit(), on ? QStringLiteral("，") : QString()) << setting;
      EXPECT_TRUE(handler.process(toggle));
      EXPECT_EQ(handler.chinese_punctuation(), !on);
    }
  }
}

TEST(Punctuation, QuotesAlternateEachOnItsOwn) {
  Punctuation punctuation;
  const std::vector<std::pair<char, QString>> sequence = {
      {'"', QStringLiteral("“")}, {'\'', QStringLiteral("‘")}, {'"', QStringLiteral("”")},
      {'"', QStringLiteral("“")}, {'\'', QStringLiteral("’")}, {'x', QString()},
  };
  for (const auto &[key, text] : sequence)
    EXPECT_EQ(punctuation.convert(key), text) << key;
}

TEST(FrontendSettings, PageSizeIsKeptToTheLabels) {
  const std::vector<std::pair<int, int>> cases = {{-3, 1}, {0, 1},   {1, 1},
                                                  {9, 9},  {10, 10}, {11, 10}};
  for (const auto &[given, used] : cases) {
    FrontendSettings settings;
    settings.page_size = given;
    EXPECT_EQ(settings.clamped_page_size(), used) << given;
  }
}

TEST(FrontendSettings, ListedNamesDropBlanksAndEmptyNames) {
  const std::vector<std::pair<QString, QStringList>> cases = {
      {"", {}},
      {"z=zh", {"z=zh"}},
      {" z=zh , n=l,,an=ang ", {"z=zh", "n=l", "an=ang"}},
      {", ,", {}},
  };
  for (const auto &[setting, names] : cases)
    EXPECT_EQ(listed_names(setting), names) << setting.toStdString();
}

TEST(FrontendSettings, DefaultUserDictionaryFollowsXdgDataHome) {
  QTemporaryDir home;
  const QByteArray saved = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
  EXPECT_EQ(effective_user_dict(FrontendSettings()), home.filePath("morvane/user.dict"));
  FrontendSettings chosen;
  chosen.user_dict = QStringLiteral("elsewhere.dict");
  EXPECT_EQ(effective_user_dict(chosen), QStringLiteral("elsewhere.dict"));
  qputenv("XDG_DATA_HOME", saved);
}

}  // namespace
