// SPDX-License-Identifier: MIT
#include "terminal.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kEscapeWaitMs = 50;
constexpr char kCtrlC = 0x03;
constexpr char kCtrlD = 0x04;
constexpr char kBackspaceCtrlH = 0x08;
constexpr char kEscape = 0x1b;
constexpr char kDelete = 0x7f;

// What the signal handlers need to put the terminal back and take it again.
int g_raw_fd = -1;
struct termios g_saved_settings;
struct termios g_raw_settings;
struct sigaction g_saved_sigint;
struct sigaction g_saved_sigterm;
struct sigaction g_saved_sigtstp;
struct sigaction g_saved_sigcont;
struct sigaction g_saved_sigwinch;
// Set when the process continued; read_byte then returns kRedrawByte.
volatile sig_atomic_t g_continued = 0;
// Set when the terminal changed its size; read_byte then returns kResizeByte.
volatile sig_atomic_t g_resized = 0;
// SIGCONT and SIGWINCH stay blocked except while read_byte waits, so that
// neither can slip in between the check of its flag and the wait (ppoll
// unblocks them atomically).
sigset_t g_wait_mask;
constexpr int kRedrawByte = -2;
constexpr int kResizeByte = -3;

void restore_and_reraise(int signal_number) {
  tcsetattr(g_raw_fd, TCSANOW, &g_saved_settings);
  const char newline = '\n';
  ssize_t ignored = write(STDOUT_FILENO, &newline, 1);
  (void)ignored;
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void note_resize(int) {
  g_resized = 1;
}

void take_raw_mode_again(int) {
  tcsetattr(g_raw_fd, TCSANOW, &g_raw_settings);
  g_continued = 1;
}

// Gives the terminal back as it was, stops with the default action, and once
// continued takes raw mode again. A stop the system discards (an orphaned
// process group) continues at once.
void stop_in_cooked_mode(int) {
  const int saved_errno = errno;
  tcsetattr(g_raw_fd, TCSANOW, &g_saved_settings);
  // Below the window, so that the shell writes under it.
  const char newlines[] = "\n\n";
  ssize_t ignored = write(STDOUT_FILENO, newlines, 2);
  (void)ignored;
  signal(SIGTSTP, SIG_DFL);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);
  // Continued: SIGTSTP is blocked again when the handler returns.
  struct sigaction action = {};
  action.sa_handler = stop_in_cooked_mode;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
  take_raw_mode_again(SIGCONT);
  errno = saved_errno;
}

// One byte, or -1 at the end of input or when none came within wait_ms (a
// negative wait_ms waits for ever, and returns kRedrawByte when the process
// continued after a stop, kResizeByte when the terminal changed its size).
int read_byte(int fd, int wait_ms) {
  struct pollfd pfd = {fd, POLLIN, 0};
  if (wait_ms >= 0) {
    if (poll(&pfd, 1, wait_ms) <= 0)
      return -1;
  } else {
    for (;;) {
      if (g_continued) {
        g_continued = 0;
        return kRedrawByte;
      }
      if (g_resized) {
        g_resized = 0;
        return kResizeByte;
      }
      if (ppoll(&pfd, 1, nullptr, &g_wait_mask) > 0)
        break;
      if (errno != EINTR)
        return -1;
    }
  }
  unsigned char byte = 0;
  for (;;) {
    const ssize_t n = read(fd, &byte, 1);
    if (n == 1)
      return byte;
    if (n < 0 && errno == EINTR)
      continue;
    return -1;
  }
}

// Reads the rest of a sequence that began with Escape and the introducer
// ('[' or 'O'): parameters, then one final byte.
Key read_sequence(int fd) {
  int parameter = 0;
  for (;;) {
    const int byte = read_byte(fd, kEscapeWaitMs);
    if (byte < 0)
      return {KeyKind::kIgnored, 0};
    if (byte >= '0' && byte <= '9') {
      parameter = parameter * 10 + (byte - '0');
      continue;
    }
    if (byte == ';')
      continue;
    switch (byte) {
      case 'C':
        return {KeyKind::kPageForward, 0};
      case 'D':
        return {KeyKind::kPageBack, 0};
      case '~':
        if (parameter == 6)
          return {KeyKind::kPageForward, 0};
        if (parameter == 5)
          return {KeyKind::kPageBack, 0};
        return {KeyKind::kIgnored, 0};
      default:
        return {KeyKind::kIgnored, 0};
    }
  }
}

}  // namespace

RawTerminal::RawTerminal(int fd) : fd_(fd) {
  if (g_raw_fd >= 0 || tcgetattr(fd, &g_saved_settings) != 0)
    return;
  struct termios raw = g_saved_settings;
  // Keys arrive one by one without echo; ISIG stays, so Ctrl-C still stops
  // the process (the handler below restores the settings first), and output
  // processing stays, so a line feed still returns the carriage.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_raw_settings = raw;
  g_raw_fd = fd;
  g_continued = 0;
  g_resized = 0;
  sigset_t waited_for;
  sigemptyset(&waited_for);
  sigaddset(&waited_for, SIGCONT);
  sigaddset(&waited_for, SIGWINCH);
  sigprocmask(SIG_BLOCK, &waited_for, &saved_mask_);
  g_wait_mask = saved_mask_;
  sigdelset(&g_wait_mask, SIGCONT);
  sigdelset(&g_wait_mask, SIGWINCH);
  struct sigaction action = {};
  action.sa_handler = restore_and_reraise;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &g_saved_sigint);
  sigaction(SIGTERM, &action, &g_saved_sigterm);
  action.sa_handler = stop_in_cooked_mode;
  sigaction(SIGTSTP, &action, &g_saved_sigtstp);
  action.sa_handler = take_raw_mode_again;
  sigaction(SIGCONT, &action, &g_saved_sigcont);
  action.sa_handler = note_resize;
  sigaction(SIGWINCH, &action, &g_saved_sigwinch);
  if (tcsetattr(fd, TCSAFLUSH, &raw) != 0) {
    restore_signals();
    return;
  }
  active_ = true;
}

void RawTerminal::restore_signals() {
  sigaction(SIGINT, &g_saved_sigint, nullptr);
  sigaction(SIGTERM, &g_saved_sigterm, nullptr);
  sigaction(SIGTSTP, &g_saved_sigtstp, nullptr);
  sigaction(SIGCONT, &g_saved_sigcont, nullptr);
  sigaction(SIGWINCH, &g_saved_sigwinch, nullptr);
  sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
  g_raw_fd = -1;
}

RawTerminal::~RawTerminal() {
  if (!active_)
    return;
  tcsetattr(fd_, TCSAFLUSH, &g_saved_settings);
  restore_signals();
}

Key read_key(int fd) {
  const int byte = read_byte(fd, -1);
  if (byte == kRedrawByte)
    return {KeyKind::kRedraw, 0};
  if (byte == kResizeByte)
    return {KeyKind::kResize, 0};
  if (byte < 0)
    return {KeyKind::kLeave, 0};
  switch (byte) {
    case kCtrlC:
    case kCtrlD:
      return {KeyKind::kLeave, 0};
    case kBackspaceCtrlH:
    case kDelete:
      return {KeyKind::kBackspace, 0};
    case '\r':
    case '\n':
      return {KeyKind::kEnter, 0};
    case kEscape: {
      const int next = read_byte(fd, kEscapeWaitMs);
      if (next < 0)
        return {KeyKind::kLeave, 0};
      if (next == '[' || next == 'O')
        return read_sequence(fd);
      return {KeyKind::kIgnored, 0};
    }
    default:
      if (byte >= 0x20 && byte < 0x7f)
        return {KeyKind::kCharacter, static_cast<char>(byte)};
      return {KeyKind::kIgnored, 0};
  }
}

int terminal_columns(int fd) {
  struct winsize size = {};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
    return size.ws_col;
  return 80;
}
