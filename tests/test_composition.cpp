// SPDX-License-Identifier: MIT
// The typing calls over a small dictionary: picks that keep the letters they
// did not cover, undo, commits early and late, and the requests they refuse.
#include <morvane/morvane.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <ostream>
#include <vector>

#include "testdict.h"

namespace {

using Morvane::ComposeInArg;
using Morvane::CompositionOutArg;
using Morvane::Error;

// zhong guo ren reads 中国人 best; 中 alone is a lemma of the list.
const QByteArray kLexicon =
    "中国人 900 zhong guo ren\n中国 800 zhong guo\n中 700 zhong\n种 300 zhong\n"
    "国人 500 guo ren\n国 600 guo\n过 400 guo\n人 600 ren\n任 300 ren\n";

enum class Step { kType, kPick, kUndo, kCommit, kCancel };

struct Action {
  Step step;
  const char *letters;  // kType: the open letters; kPick: the text of the candidate to pick
  bool succeeds;
  const char *fixed;
  const char *open;
  const char *committed;
};

struct CompositionCase {
  const char *name;
  std::vector<Action> actions;
};

std::ostream &operator<<(std::ostream &os, const CompositionCase &c) {
  return os << c.name;
}

class CompositionTest : public testing::TestWithParam<CompositionCase> {
 protected:
  void SetUp() override {
    Morvane::Destroy();
    ASSERT_TRUE(dir_.isValid());
    Morvane::InitArg init;
    init.enablePinyin = true;
    init.sysDictPath = morvane_test::write_test_dict(dir_.path(), kLexicon);
    init.usrDictPath = dir_.filePath(QStringLiteral("user.dict"));
    Error err;
    ASSERT_TRUE(Morvane::Initialize(init, err)) << err.getMsg().toStdString();
  }
  void TearDown() override { Morvane::Destroy(); }

  QTemporaryDir dir_;
};

ComposeInArg request() {
  ComposeInArg in;
  in.imeType = 1;
  in.pageCandsSize = 20;
  return in;
}

TEST_P(CompositionTest, FollowsTheActions) {
  CompositionOutArg out;
  for (const Action &action : GetParam().actions) {
    ComposeInArg in = request();
    Error err;
    bool ok = false;
    switch (action.step) {
      case Step::kType:
        in.spelling = QString::fromUtf8(action.letters);
        ok = Morvane::SetOpenSpelling(in, out, err);
        break;
      case Step::kPick:
        in.candIndex = out.page.candidates.indexOf(QString::fromUtf8(action.letters));
        if (in.candIndex < 0)
          in.candIndex = 99;
        ok = Morvane::PickCandidate(in, out, err);
        break;
      case Step::kUndo:
        ok = Morvane::UndoPick(in, out, err);
        break;
      case Step::kCommit:
        ok = Morvane::CommitComposition(in, out, err);
        break;
      case Step::kCancel:
        ok = Morvane::CancelComposition(in, out, err);
        break;
    }
    ASSERT_EQ(ok, action.succeeds) << err.getMsg().toStdString();
    ASSERT_EQ(bool(err), !action.succeeds);
    EXPECT_EQ(out.fixedText.toStdString(), action.fixed);
    EXPECT_EQ(out.openSpelling.toStdString(), action.open);
    EXPECT_EQ(out.committedText.toStdString(), action.committed);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompositionTest,
    testing::Values(CompositionCase{"PickKeepsTheLettersItDidNotCover",
                                    {{Step::kType, "zhongguoren", true, "", "zhongguoren", ""},
                                     {Step::kPick, "中", true, "中", "guoren", ""},
                                     {Step::kPick, "过", true, "中过", "ren", ""},
                                     {Step::kPick, "任", true, "", "", "中过任"}}},
                    CompositionCase{"UndoOpensThePickedLettersAgain",
                                    {{Step::kType, "zhongguoren", true, "", "zhongguoren", ""},
                                     {Step::kPick, "中", true, "中", "guoren", ""},
                                     {Step::kUndo, "", true, "", "zhongguoren", ""},
                                     {Step::kUndo, "", false, "", "zhongguoren", ""}}},
                    CompositionCase{"EarlyCommitTakesTheFirstCandidateOfTheRest",
                                    {{Step::kType, "zhongguoren", true, "", "zhongguoren", ""},
                                     {Step::kPick, "种", true, "种", "guoren", ""},
                                     {Step::kCommit, "", true, "", "", "种国人"}}},
                    CompositionCase{"OutOfRangePickChangesNothing",
                                    {{Step::kType, "zhongguo", true, "", "zhongguo", ""},
                                     {Step::kPick, "not listed", false, "", "zhongguo", ""},
                                     {Step::kPick, "中", true, "中", "guo", ""}}},
                    CompositionCase{"PickWithoutLettersFails",
                                    {{Step::kPick, "中", false, "", "", ""},
                                     {Step::kCommit, "", false, "", "", ""}}},
                    CompositionCase{"CancelDropsEverything",
                                    {{Step::kType, "zhongguo", true, "", "zhongguo", ""},
                                     {Step::kPick, "中", true, "中", "guo", ""},
                                     {Step::kCancel, "", true, "", "", ""},
                                     {Step::kUndo, "", false, "", "", ""}}}),
    [](const testing::TestParamInfo<CompositionCase> &info) { return info.param.name; });

}  // namespace
