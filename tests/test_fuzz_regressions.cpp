// SPDX-License-Identifier: MIT
// Replays every input that once made a fuzz target fail through the same
// harness function, then checks that the engine still takes a good input: a
// bad input must neither crash nor leave broken process-wide state behind.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>

#include "fuzzpaths.h"
#include "harnesses.h"

namespace {

using morvane_fuzz::Outcome;

QByteArray file_bytes(const QString &path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll();
}

struct FuzzTarget {
  const char *name;  // the target, and the folder of its regression inputs
  Outcome (*run)(const uint8_t *data, size_t size);
  QByteArray (*good_input)();
};

void PrintTo(const FuzzTarget &target, std::ostream *out) {
  *out << target.name;
}

Outcome run_bytes(const FuzzTarget &target, const QByteArray &bytes) {
  return target.run(reinterpret_cast<const uint8_t *>(bytes.constData()),
                    static_cast<size_t>(bytes.size()));
}

const FuzzTarget kTargets[] = {
    {"fuzz_system_dict", morvane_fuzz::run_system_dict_input,
     [] { return file_bytes(MORVANE_FUZZ_TINY_SYSTEM_DICT); }},
    // An empty file is replaced by a fresh user dictionary.
    {"fuzz_user_dict", morvane_fuzz::run_user_dict_input, [] { return QByteArray(); }},
    {"fuzz_pair_model", morvane_fuzz::run_pair_model_input,
     [] { return file_bytes(MORVANE_FUZZ_TINY_PAIR_MODEL); }},
    // Five candidates a page, page 1.
    {"fuzz_search", morvane_fuzz::run_search_input,
     [] { return QByteArray("\x05\x01zhongguoren\nnihao"); }},
};

class FuzzRegressionTest : public testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzRegressionTest, SavedInputsAreHandledAndLeaveTheEngineUsable) {
  const FuzzTarget &target = GetParam();
  const QDir folder(QString(MORVANE_FUZZ_REGRESSIONS_DIR) + "/" + target.name);
  const QStringList names = folder.entryList(QDir::Files, QDir::Name);
  for (const QString &name : names) {
    SCOPED_TRACE(name.toStdString());
    run_bytes(target, file_bytes(folder.filePath(name)));
    EXPECT_EQ(Outcome::kAccepted, run_bytes(target, target.good_input()));
  }
  EXPECT_EQ(Outcome::kAccepted, run_bytes(target, target.good_input()));
}

INSTANTIATE_TEST_SUITE_P(AllTargets, FuzzRegressionTest, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<FuzzTarget> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
