// SPDX-License-Identifier: MIT
// Paths that are not regular files are refused at once with a message that
// says what they are, and names that are not UTF-8 open: through the
// exported interface and through both tools, which take their arguments as
// the bytes the system gives them.
#include <morvane/morvane.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testdict.h"
#include "testpaths.h"

namespace {

const QByteArray kLexicon = "中 900 zhong\n国 800 guo\n中国 990 zhong guo\n";
// A name that is not UTF-8: a Latin-1 e acute and a lone 0xFF byte.
const QByteArray kNotUtf8 = "caf\xe9-\xff";

class PathTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    system_dict_ = morvane_test::write_test_dict(dir_.path(), kLexicon);
    ASSERT_FALSE(system_dict_.isEmpty());
    folder_ = QFile::encodeName(dir_.path());
  }
  void TearDown() override {
    Morvane::Destroy();
    // QTemporaryDir cannot remove names that are not UTF-8.
    for (const QByteArray &path : made_)
      ::unlink(path.constData());
  }

  // The message of an Initialize over the system dictionary at path.
  QString initialize(const QByteArray &system_path, const QByteArray &user_path, bool *opened) {
    Morvane::InitArg init;
    init.enablePinyin = true;
    init.sysDictPath = Morvane::PathFromBytes(system_path);
    init.usrDictPath = Morvane::PathFromBytes(user_path);
    Morvane::Error err;
    *opened = Morvane::Initialize(init, err);
    return err.getMsg();
  }

  // Runs a command line given as bytes through the shell; its output and status.
  static std::string run_shell(const QByteArray &command, int *status) {
    FILE *pipe = ::popen((command + " 2>&1").constData(), "r");
    std::string output;
    char buffer[4096];
    for (size_t n; pipe != nullptr && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      output.append(buffer, n);
    *status = pipe != nullptr ? ::pclose(pipe) : -1;
    return output;
  }

  QTemporaryDir dir_;
  QString system_dict_;
  QByteArray folder_;
  std::vector<QByteArray> made_;  // files the test made under names that are not UTF-8
};

struct BadPath {
  const char *name;
  QByteArray (*make)(const QByteArray &folder);  // the path, made in the folder
  const char *message;
};

const BadPath kBadPaths[] = {
    {"Fifo",
     [](const QByteArray &folder) {
       const QByteArray path = folder + "/fifo.dict";
       EXPECT_EQ(::mkfifo(path.constData(), 0600), 0);
       return path;
     },
     "is a FIFO, not a regular file"},
    {"Directory",
     [](const QByteArray &folder) {
       const QByteArray path = folder + "/folder.dict";
       EXPECT_EQ(::mkdir(path.constData(), 0700), 0);
       return path;
     },
     "is a directory, not a regular file"},
    {"Socket",
     [](const QByteArray &folder) {
       const QByteArray path = folder + "/socket.dict";
       sockaddr_un address = {};
       address.sun_family = AF_UNIX;
       std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.constData());
       const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
       EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
       ::close(fd);
       return path;
     },
     "is a socket, not a regular file"},
    {"CharacterDevice", [](const QByteArray &) { return QByteArray("/dev/null"); },
     "is a character device, not a regular file"},
    {"Missing", [](const QByteArray &folder) { return folder + "/missing.dict"; },
     "cannot be opened: No such file or directory"},
};

// Each refusal comes at once (a FIFO without a writer would otherwise block
// for ever) and names what the path is, through the library and both tools.
TEST_F(PathTest, PathsThatAreNotRegularFilesAreRefusedAtOnceAndNamed) {
  for (const BadPath &bad : kBadPaths) {
    SCOPED_TRACE(bad.name);
    const QByteArray path = bad.make(folder_);
    bool opened = true;
    const QString message = initialize(path, folder_ + "/user.dict", &opened);
    EXPECT_FALSE(opened);
    EXPECT_TRUE(message.contains(QString::fromUtf8(path) + " " + bad.message))
        << message.toStdString();

    int status = 0;
    const std::string info =
        run_shell(QByteArray("'" MORVANE_DICT_TOOL "' info '") + path + "'", &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(info.find(bad.message), std::string::npos) << info;
    const std::string search =
        run_shell(QByteArray("'" MORVANE_TOOLS_BIN_DIR "/morvane/morvane' search --sys-dict '") +
                      path + "' --user-dict '" + folder_ + "/user.dict' zhongguo",
                  &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(search.find(bad.message), std::string::npos) << search;
  }
}

// A system and a user dictionary whose names are not UTF-8 open, and the user
// dictionary is created under exactly those bytes.
TEST_F(PathTest, NamesThatAreNotUtf8Open) {
  const QByteArray system_path = folder_ + "/" + kNotUtf8 + ".dict";
  const QByteArray user_path = folder_ + "/user-" + kNotUtf8 + ".dict";
  made_ = {system_path, user_path, user_path + ".lock"};
  ASSERT_EQ(::rename(QFile::encodeName(system_dict_).constData(), system_path.constData()), 0);
  EXPECT_EQ(Morvane::PathFromBytes(system_path).size(), system_path.size());

  bool opened = false;
  const QString message = initialize(system_path, user_path, &opened);
  ASSERT_TRUE(opened) << message.toStdString();
  Morvane::SearchInArg in;
  in.imeType = 1;
  in.pageCandsSize = 5;
  in.spelling = QStringLiteral("zhongguo");
  Morvane::SearchOutArg out;
  Morvane::Error err;
  EXPECT_TRUE(Morvane::SearchByPinyin(in, out, err));
  EXPECT_EQ(out.candidates.value(0), QStringLiteral("中国"));
  Morvane::Destroy();
  EXPECT_EQ(::access(user_path.constData(), F_OK), 0);

  int status = 0;
  const std::string info =
      run_shell(QByteArray("'" MORVANE_DICT_TOOL "' info '") + system_path + "'", &status);
  EXPECT_EQ(status, 0) << info;
  EXPECT_NE(info.find("valid: yes"), std::string::npos) << info;
  const std::string search =
      run_shell(QByteArray("'" MORVANE_TOOLS_BIN_DIR "/morvane/morvane' search --sys-dict '") +
                    system_path + "' --user-dict '" + user_path + "' zhongguo",
                &status);
  EXPECT_EQ(status, 0) << search;
  EXPECT_NE(search.find("candidates: 中国"), std::string::npos) << search;
  const std::string listing = run_shell(QByteArray("'" MORVANE_DICT_TOOL "' user --sys-dict '") +
                                            system_path + "' '" + user_path + "' list",
                                        &status);
  EXPECT_EQ(status, 0) << listing;
}

}  // namespace
