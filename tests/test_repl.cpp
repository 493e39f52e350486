// SPDX-License-Identifier: MIT
// The repl on a pseudo-terminal: keys typed into it update the candidate
// window on the screen, and every way out gives the terminal back as it was.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>
#include <ostream>
#include <string>

#include "testpaths.h"

namespace {

const char kTool[] = MORVANE_TOOLS_BIN_DIR "/morvane/morvane";
// How long to wait for the screen to show something before giving up.
constexpr int kScreenWaitMs = 30000;

// The repl running on the slave side of a pseudo-terminal. The test keeps the
// slave open too, to read the terminal settings after the repl is gone.
//
// Under job control the repl runs as a shell runs a foreground job: a session
// leader standing in for the shell starts it in a process group of its own
// and gives it the terminal, so that Ctrl-Z really stops it (the system
// discards a stop of an orphaned process group). The stand-in reports the
// repl's pid and each of its stops on a pipe, and ends with its exit status.
class ReplOnTerminal {
 public:
  ReplOnTerminal(const QString &user_dict, bool job_control) {
    struct winsize size = {};
    size.ws_row = 24;
    size.ws_col = 120;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0 || pipe(reports_) != 0)
      return;
    const std::string user = user_dict.toStdString();
    user_ = user;
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, STDIN_FILENO);
      dup2(slave_, STDOUT_FILENO);
      dup2(slave_, STDERR_FILENO);
      close(master_);
      close(slave_);
      close(reports_[0]);
      if (job_control)
        run_as_foreground_job();
      exec_repl(user);
    }
    close(reports_[1]);
    repl_pid_ = pid_;
    if (job_control && !read_report(&repl_pid_, sizeof repl_pid_))
      repl_pid_ = -1;
  }

  ~ReplOnTerminal() {
    if (pid_ > 0 && !exited_) {
      if (repl_pid_ > 0)
        kill(repl_pid_, SIGKILL);
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0)
      close(master_);
    if (slave_ >= 0)
      close(slave_);
    if (reports_[0] >= 0)
      close(reports_[0]);
  }

  bool started() const { return pid_ > 0 && repl_pid_ > 0; }

  // Under job control: true once the repl has stopped.
  bool wait_stopped() {
    char stop = 0;
    return read_report(&stop, 1) && stop == 's';
  }

  // What the screen shows from now on is what wait_for looks at.
  void mark_screen() { mark_ = screen_.size(); }

  // Types the keys; what the screen shows afterwards is looked for by wait_for.
  void type(const std::string &keys) {
    mark_ = screen_.size();
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Gives the terminal another width, as a resized window does (the system
  // signals the repl); what the screen shows afterwards is looked for by wait_for.
  void resize(int columns) {
    mark_ = screen_.size();
    struct winsize size = {};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
  }

  // Reads the screen until text appears after the last keys typed.
  bool wait_for(const QString &text) {
    QDeadlineTimer deadline(kScreenWaitMs);
    while (!screen_.mid(mark_).contains(text)) {
      if (deadline.hasExpired() || !read_some(static_cast<int>(deadline.remainingTime())))
        return false;
    }
    return true;
  }

  // Waits for the repl to end and returns its wait status.
  int wait_exit() {
    int status = 0;
    waitpid(pid_, &status, 0);
    exited_ = true;
    return status;
  }

  struct termios settings() const {
    struct termios now = {};
    tcgetattr(slave_, &now);
    return now;
  }

  pid_t pid() const { return repl_pid_; }
  // Everything shown since the last keys, without the terminal control sequences.
  QString recent_screen() const { return screen_.mid(mark_); }

 private:
  bool read_some(int wait_ms) {
    struct pollfd pfd = {master_, POLLIN, 0};
    if (poll(&pfd, 1, wait_ms) <= 0)
      return false;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0)
      return false;
    raw_.append(buffer, static_cast<int>(n));
    static const QRegularExpression control(QStringLiteral("\x1b\\[[0-9;]*[A-Za-z]|\r"));
    // Only complete characters are decoded; a sequence split by a read waits.
    screen_ = QString::fromUtf8(raw_).remove(control);
    return true;
  }

  [[noreturn]] static void exec_repl(const std::string &user) {
    execl(kTool, kTool, "repl", "--sys-dict", MORVANE_BUNDLED_SYSTEM_DICT, "--user-dict",
          user.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }

  // In the session leader: starts the repl as the terminal's foreground job,
  // reports its pid and stops, and exits as the repl does.
  [[noreturn]] void run_as_foreground_job() {
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      signal(SIGTTOU, SIG_IGN);  // taking the terminal from the background
      tcsetpgrp(STDIN_FILENO, getpid());
      signal(SIGTTOU, SIG_DFL);
      close(reports_[1]);
      exec_repl(user_);
    }
    setpgid(job, job);
    ssize_t ignored = write(reports_[1], &job, sizeof job);
    int status = 0;
    while (waitpid(job, &status, WUNTRACED) == job) {
      if (WIFSTOPPED(status)) {
        ignored = write(reports_[1], "s", 1);
        continue;
      }
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    (void)ignored;
    _exit(127);
  }

  bool read_report(void *data, size_t size) {
    struct pollfd pfd = {reports_[0], POLLIN, 0};
    return poll(&pfd, 1, kScreenWaitMs) > 0 &&
           read(reports_[0], data, size) == static_cast<ssize_t>(size);
  }

  int master_ = -1;
  int slave_ = -1;
  int reports_[2] = {-1, -1};
  std::string user_;
  pid_t pid_ = -1;
  pid_t repl_pid_ = -1;
  bool exited_ = false;
  QByteArray raw_;
  QString screen_;
  int mark_ = 0;
};

class ReplTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_EQ(openpty_settings(&initial_), 0);
    repl_ =
        std::make_unique<ReplOnTerminal>(dir_.filePath(QStringLiteral("user.dict")), job_control_);
    ASSERT_TRUE(repl_->started());
    // Keys typed before raw mode would be discarded when it starts.
    ASSERT_TRUE(repl_->wait_for(QStringLiteral("pinyin: ")))
        << repl_->recent_screen().toStdString();
  }

  // The settings a fresh pseudo-terminal starts with.
  static int openpty_settings(struct termios *settings) {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
      return -1;
    const int result = tcgetattr(slave, settings);
    close(master);
    close(slave);
    return result;
  }

  // Escape leaves: status 0, and the terminal as it was.
  void leave_with_escape() {
    repl_->type("\x1b");
    const int status = repl_->wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expect_settings_restored();
  }

  void expect_settings_restored() {
    const struct termios now = repl_->settings();
    EXPECT_EQ(now.c_lflag, initial_.c_lflag);
    EXPECT_EQ(now.c_iflag, initial_.c_iflag);
    EXPECT_TRUE(now.c_lflag & ICANON);
    EXPECT_TRUE(now.c_lflag & ECHO);
  }

  bool job_control_ = false;
  QTemporaryDir dir_;
  struct termios initial_ = {};
  std::unique_ptr<ReplOnTerminal> repl_;
};

class ReplJobControlTest : public ReplTest {
 protected:
  ReplJobControlTest() { job_control_ = true; }
};

// Ctrl-Z gives the terminal back as it was before the repl stops; when it
// continues (as after fg) it takes raw mode again and draws the window
// afresh, and keys work as before.
TEST_F(ReplJobControlTest, StopGivesTheTerminalBackAndContinueRedrawsInRawMode) {
  repl_->type("zhong");
  ASSERT_TRUE(repl_->wait_for(QStringLiteral("pinyin: zhong\n1.")))
      << repl_->recent_screen().toStdString();
  repl_->type("\x1a");  // Ctrl-Z
  ASSERT_TRUE(repl_->wait_stopped());
  expect_settings_restored();

  repl_->mark_screen();
  ASSERT_EQ(kill(repl_->pid(), SIGCONT), 0);
  ASSERT_TRUE(repl_->wait_for(QStringLiteral("pinyin: zhong\n1.")))
      << repl_->recent_screen().toStdString();
  EXPECT_FALSE(repl_->settings().c_lflag & ICANON);
  EXPECT_FALSE(repl_->settings().c_lflag & ECHO);
  repl_->type("guo");
  ASSERT_TRUE(repl_->wait_for(QStringLiteral("pinyin: zhongguo\n1.")))
      << repl_->recent_screen().toStdString();
  ASSERT_NO_FATAL_FAILURE(leave_with_escape());
}

TEST_F(ReplTest, EveryKeyRedrawsTheWindowAndDigitsPick) {
  // The window of the whole letters, not of a prefix that may show the same first candidate.
  repl_->type("nihao");
  ASSERT_TRUE(repl_->wait_for(QStringLiteral("pinyin: nihao\n1.你好 ")))
      << repl_->recent_screen().toStdString();

  repl_->type("=");
  ASSERT_TRUE(repl_->wait_for(QStringLiteral("[2/"))) << repl_->recent_screen().toStdString();
  repl_->type("\x1b[5~");  // PageUp
  ASSERT_TRUE(repl_->wait_for(QStringLiteral("1.你好 "))) << repl_->recent_screen().toStdString();
  repl_->type("\x1b[C");  // Right
  ASSERT_TRUE(repl_->wait_for(QStringLiteral("[2/"))) << repl_->recent_screen().toStdString();
  repl_->type("[");
  ASSERT_TRUE(repl_->wait_for(QStringLiteral("[1/"))) << repl_->recent_screen().toStdString();

  repl_->type("1");
  ASSERT_TRUE(repl_->wait_for(QStringLiteral("text: 你好")))
      << repl_->recent_screen().toStdString();

  repl_->type("zhongguox\x7f");  // Backspace takes the x back
  ASSERT_TRUE(repl_->wait_for(QStringLiteral("pinyin: zhongguo\n")))
      << repl_->recent_screen().toStdString();
  repl_->type(" ");
  ASSERT_TRUE(repl_->wait_for(QStringLiteral("text: 你好中国")))
      << repl_->recent_screen().toStdString();

  repl_->type("abc\r");  // Enter commits the letters as they are
  ASSERT_TRUE(repl_->wait_for(QStringLiteral("text: 你好中国abc")))
      << repl_->recent_screen().toStdString();

  ASSERT_NO_FATAL_FAILURE(leave_with_escape());
}

// The digit that labels text on the last candidate line of the screen, or 0.
char slot_of(const QString &screen, const QString &text) {
  const QString line = screen.section(QLatin1Char('\n'), -1);
  const QRegularExpression label(QStringLiteral("(\\d)\\.") + QRegularExpression::escape(text) +
                                 QStringLiteral("( |$)"));
  const QRegularExpressionMatch match = label.match(line);
  return match.hasMatch() ? match.captured(1).at(0).toLatin1() : '\0';
}

// The predictions after a commit page like candidates and show which page.
TEST_F(ReplTest, PredictionsShowTheirPageAndTurnIt) {
  repl_->type("zhongguo ");
  ASSERT_TRUE(repl_->wait_for(QStringLiteral("text: 中国")))
      << repl_->recent_screen().toStdString();
  ASSERT_TRUE(repl_->wait_for(QStringLiteral("  [1/"))) << repl_->recent_screen().toStdString();
  EXPECT_TRUE(repl_->recent_screen().contains(QStringLiteral("next: 1.")));
  repl_->type("=");
  EXPECT_TRUE(repl_->wait_for(QStringLiteral("  [2/"))) << repl_->recent_screen().toStdString();
  EXPECT_TRUE(repl_->recent_screen().contains(QStringLiteral("next: 1.")));
}

// The window follows the terminal's width at once, without a key: cut with
// "…" when it narrows, whole again when it widens.
TEST_F(ReplTest, ResizedTerminalRedrawsTheWindowToItsWidth) {
  repl_->type("woshizhongguoren");
  ASSERT_TRUE(repl_->wait_for(QStringLiteral("pinyin: woshizhongguoren\n1.")))
      << repl_->recent_screen().toStdString();
  // No frame at 120 columns is cut, so "…" comes from a redraw at 30.
  repl_->resize(30);
  EXPECT_TRUE(repl_->wait_for(QStringLiteral("…"))) << repl_->recent_screen().toStdString();
  // Everything before the narrow frame has been read: "[1/" is a new frame.
  repl_->resize(120);
  EXPECT_TRUE(repl_->wait_for(QStringLiteral("[1/"))) << repl_->recent_screen().toStdString();
}

TEST_F(ReplTest, PickKeepsTheLettersItDidNotCoverAndBackspaceUndoesIt) {
  repl_->type("zhongguoren");
  ASSERT_TRUE(repl_->wait_for(QStringLiteral("pinyin: zhongguoren\n1.")))
      << repl_->recent_screen().toStdString();
  ASSERT_TRUE(repl_->wait_for(QStringLiteral("[1/"))) << repl_->recent_screen().toStdString();
  const char slot = slot_of(repl_->recent_screen(), QStringLiteral("中"));
  ASSERT_NE(slot, '\0') << repl_->recent_screen().toStdString();

  repl_->type(std::string(1, slot));
  ASSERT_TRUE(repl_->wait_for(QStringLiteral("pinyin: 中 guoren\n1.")))
      << repl_->recent_screen().toStdString();
  repl_->type("\x7f");
  ASSERT_TRUE(repl_->wait_for(QStringLiteral("pinyin: zhongguoren\n1.")))
      << repl_->recent_screen().toStdString();
  repl_->type(std::string(1, slot));
  ASSERT_TRUE(repl_->wait_for(QStringLiteral("pinyin: 中 guoren\n")))
      << repl_->recent_screen().toStdString();
  repl_->type("\r");  // Enter commits every letter as typed
  ASSERT_TRUE(repl_->wait_for(QStringLiteral("text: zhongguoren")))
      << repl_->recent_screen().toStdString();
}

// The text labelled by digit on the last candidate line of the screen.
QString text_at(const QString &screen, char digit) {
  const QString line = screen.section(QLatin1Char('\n'), -1);
  const QRegularExpression label(QStringLiteral("(^| )%1\\.(\\S+)").arg(digit));
  return label.match(line).captured(2);
}

TEST_F(ReplTest, WhatWasPickedComesFirstInTheNextRun) {
  repl_->type("shishi");
  ASSERT_TRUE(repl_->wait_for(QStringLiteral("pinyin: shishi\n1.")))
      << repl_->recent_screen().toStdString();
  ASSERT_TRUE(repl_->wait_for(QStringLiteral("[1/"))) << repl_->recent_screen().toStdString();
  const QString second = text_at(repl_->recent_screen(), '2');
  ASSERT_EQ(second.size(), 2) << repl_->recent_screen().toStdString();
  ASSERT_NE(text_at(repl_->recent_screen(), '1'), second);

  repl_->type("2");
  ASSERT_TRUE(repl_->wait_for(QStringLiteral("text: ") + second))
      << repl_->recent_screen().toStdString();
  repl_->type("\x1b");
  const int status = repl_->wait_exit();
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  ReplOnTerminal again(dir_.filePath(QStringLiteral("user.dict")), false);
  ASSERT_TRUE(again.started());
  ASSERT_TRUE(again.wait_for(QStringLiteral("pinyin: "))) << again.recent_screen().toStdString();
  again.type("shishi");
  EXPECT_TRUE(again.wait_for(QStringLiteral("pinyin: shishi\n1.") + second + QLatin1Char(' ')))
      << again.recent_screen().toStdString();
  again.type("\x1b");
  again.wait_exit();
}

struct ExitCase {
  const char *name;
  const char *keys;  // typed to leave; empty: SIGTERM is sent instead
  int signal;        // the signal that ends the repl, 0 for a normal exit
};

// Test names show the case's name, not its bytes.
void PrintTo(const ExitCase &test_case, std::ostream *os) {
  *os << test_case.name;
}

class ReplExitTest : public ReplTest, public testing::WithParamInterface<ExitCase> {};

TEST_P(ReplExitTest, TerminalSettingsComeBack) {
  repl_->type("zhong");
  ASSERT_TRUE(repl_->wait_for(QStringLiteral("1.")));
  if (GetParam().keys[0] != '\0')
    repl_->type(GetParam().keys);
  else
    kill(repl_->pid(), SIGTERM);
  const int status = repl_->wait_exit();
  if (GetParam().signal == 0) {
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  } else {
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), GetParam().signal);
  }
  expect_settings_restored();
}

INSTANTIATE_TEST_SUITE_P(
    Repl, ReplExitTest,
    testing::Values(ExitCase{"Escape", "\x1b", 0}, ExitCase{"CtrlD", "\x04", 0},
                    ExitCase{"CtrlC", "\x03", SIGINT}, ExitCase{"Sigterm", "", SIGTERM}),
    [](const testing::TestParamInfo<ExitCase> &info) { return std::string(info.param.name); });

}  // namespace
